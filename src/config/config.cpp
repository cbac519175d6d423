#include "config/config.h"

#include <exception>

#include "config/error_log.h"
#include "config/folders.h"
#include "config/ini_file.h"
#include "config/options_lock.h"
#include "config/scramble.h"

namespace hw {
namespace {

constexpr const char* kOptionsFileName = "TBHourwise.ini";
constexpr const char* kErrorLogName = "TBHErrors.log";
constexpr const char* kFolderName = "Tallybrook/";
constexpr const char* kDataFolderName = "Hourwise/";
constexpr const char* kReportsFolderName = "Reports/";

constexpr const char* kMailOptions = "MailOptions";
constexpr const char* kOptions = "Options";
constexpr const char* kSettings = "Settings";
constexpr const char* kDefaults = "Defaults";

constexpr double kBuild = 5.01;

// Word fields keep the low 16 bits of what the file holds.
uint16_t ReadWord(const IniFile& ini, const char* section, const char* key, int defaultValue)
{
    return static_cast<uint16_t>(ini.ReadInteger(section, key, defaultValue));
}

std::string ReadTerm(const IniFile& ini, const char* key, const std::string& defaultWord)
{
    std::string term = ini.ReadString(kOptions, key, defaultWord);
    return term.empty() ? defaultWord : term;
}

// Lines written before the data folder is known go to the current folder.
void AppendToEarlyErrorLog(const std::string& line)
{
    AppendLineToFile(kErrorLogName, line);
}

}  // namespace

TConfig::TConfig() : TConfig(ServerFormatSettings()) {}

TConfig::TConfig(const FormatSettings& formats, FolderLookup folderLookup)
    : formats_(formats), folderLookup_(folderLookup ? folderLookup : &GetSpecialFolder)
{}

std::string TConfig::SharedIniFile() const
{
    return DataPath + kOptionsFileName;
}

std::string TConfig::ErrorLogFile() const
{
    return DataPath + kErrorLogName;
}

void TConfig::AppendToErrorLog(const std::string& line) const
{
    AppendLineToFile(ErrorLogFile(), line);
}

void TConfig::Initialize()
{
    SQLTrue = "1";
    SQLFalse = "0";
    UserDataPath = GetUserDataPath();

    std::string commonDocuments;
    if (auto folder = folderLookup_(CSIDL_COMMON_DOCUMENTS)) {
        commonDocuments = *folder;
    } else {
        AppendToEarlyErrorLog("Could not locate Common Documents folder");
        commonDocuments = UserDataPath;
    }
    MachineDataPath = commonDocuments + kFolderName;
    Mail.MachineDataPath = MachineDataPath;

    MachineIniFile = MachineDataPath + kOptionsFileName;
    UserIniFile = UserDataPath + kOptionsFileName;
    LoadMachineOptions();
    ForceDirectories(MachineDataPath);

    LoadUserOptions();
    LoadOptions();
    LastReportFromDate = 0;
    LastReportToDate = 0;
    // The short date format needs no step here: the server formats (ServerFormatSettings)
    // already carry the month as a number, once for the whole process.
}

std::string TConfig::GetUserDataPath()
{
    std::string documents;
    if (auto folder = folderLookup_(CSIDL_PERSONAL)) {
        documents = *folder;
    } else {
        AppendToEarlyErrorLog("Could not locate My Documents folder");
        documents = "/";
    }
    const std::string path = documents + kFolderName;
    ForceDirectories(path);
    return path;
}

void TConfig::LoadMachineOptions()
{
    // The data folder is always derived, never read. It is set before the file is opened so
    // that a read failure is logged in the data folder.
    DataPath = MachineDataPath + kDataFolderName;
    MachineOptionsError.clear();
    Mail.ErrorLogFile = ErrorLogFile();
    try {
        const IniFile ini = IniFile::Open(MachineIniFile, formats_);
        IPAddress = ini.ReadString(kOptions, "IPAddr", "127.0.0.1");
        if (IPAddress.empty())
            IPAddress = "127.0.0.1";
        ServerPort = ini.ReadString(kOptions, "Port", "0");
        Protocol = ini.ReadString(kOptions, "Protocol", "mysql");
        DataBaseName = ini.ReadString(kOptions, "DataBaseName", "tbhw");
        DBUserName = ini.ReadString(kOptions, "DBUserName", "root");
        DBPassword = UnscrambleText(ini.ReadString(kOptions, "DBPassword", ""));
        WebServerPort = ReadWord(ini, kOptions, "WebServerPort", 8888);
        if (WebServerPort == 0)
            WebServerPort = 8888;
        Mail.CAFile = ini.ReadString(kOptions, "MailCAFile", "");
        InitialAdminPassword = ini.ReadString(kOptions, "InitialAdminPassword", kBuiltInAdminPassword);
        if (InitialAdminPassword.empty())
            InitialAdminPassword = kBuiltInAdminPassword;
        InitialAdminPasswordNamed = InitialAdminPassword != kBuiltInAdminPassword;
    } catch (const std::exception& e) {
        MachineOptionsError = e.what();
        AppendToErrorLog(e.what());
    }
}

bool TConfig::SaveMachineOptions()
{
    try {
        IniFile ini = IniFile::Open(MachineIniFile, formats_);
        ini.WriteString(kOptions, "DataPath", DataPath);
        ini.WriteString(kOptions, "IPAddr", IPAddress);
        ini.WriteString(kOptions, "Port", ServerPort);
        ini.WriteString(kOptions, "Protocol", Protocol);
        ini.WriteString(kOptions, "DataBaseName", DataBaseName);
        ini.WriteString(kOptions, "DBUserName", DBUserName);
        ini.WriteString(kOptions, "DBPassword", ScrambleText(DBPassword));
        ini.WriteInteger(kOptions, "WebServerPort", WebServerPort);
        ini.Save(FileMode::Private);
        return true;
    } catch (const std::exception& e) {
        AppendToErrorLog(e.what());
        return false;
    }
}

void TConfig::LoadOptions()
{
    const IniFile ini = IniFile::Open(SharedIniFile(), formats_);

    Mail.dteLastCheck = ini.ReadDateTime(kMailOptions, "LastCheck", 0);
    Mail.tsLock = ini.ReadDateTime(kMailOptions, "Lock", 0);
    SendEmailReminders = ini.ReadBool(kMailOptions, "SendEmailReminders", false);
    EmailOnApproved = ini.ReadBool(kMailOptions, "EmailOnApproved", false);
    Mail.HostAddress = ini.ReadString(kMailOptions, "HostAddress", "mail");
    Mail.UseMAPI = ini.ReadBool(kMailOptions, "UseMAPI", false);
    Mail.Authentication = ini.ReadBool(kMailOptions, "Authentication", false);
    Mail.EMailLoginID = ini.ReadString(kMailOptions, "EMailLoginID", "");
    Mail.EMailPassword = DecipherText(ini.ReadString(kMailOptions, "EMailPassword", ""));
    Mail.From = ini.ReadString(kMailOptions, "DefaultFromEMailAddress", "");
    Mail.SMTPPort = ReadWord(ini, kMailOptions, "SMTPPort", 25);

    EmployeeTerm = ReadTerm(ini, "EmployeeTerm", "Employee");
    ProjectTerm = ReadTerm(ini, "ProjectTerm", "Project");
    ClientTerm = ReadTerm(ini, "ClientTerm", "Client");
    TaskTerm = ReadTerm(ini, "TaskTerm", "Task");
    ActionTerm = ReadTerm(ini, "ActionTerm", "Action");
    PhaseTerm = ReadTerm(ini, "PhaseTerm", "Phase");

    DefaultPrevWeek = ini.ReadBool(kOptions, "DefaultPrevWeek", false);
    PastTimeEntryPeriod = ReadWord(ini, kOptions, "PastTimeEntryPeriod", 0);
    TimesheetRows = ReadWord(ini, kOptions, "TimesheetRows", 10);
    if (TimesheetRows == 0)
        TimesheetRows = 1;
    TimesheetAccountColumnWidth = ReadWord(ini, kOptions, "TimesheetAccountColumnWidth", 0);
    if (TimesheetAccountColumnWidth >= 1 && TimesheetAccountColumnWidth <= 9)
        TimesheetAccountColumnWidth = 10;
    ManagersApproveTimesheets = ini.ReadBool(kOptions, "ManagersApproveTimesheets", false);
    ManagersEditTimesheets = ini.ReadBool(kOptions, "ManagersEditTimesheets", true);
    StartOfWeek = ReadWord(ini, kOptions, "DayOfWeek", 1);
    TimesheetEntryPeriod = ReadWord(ini, kOptions, "TimesheetEntryPeriod", 1);
    NoHolidaysOnWeekends = ini.ReadBool(kOptions, "NoHolidaysOnWeekends", true);
    DailyComments = ini.ReadBool(kOptions, "DailyComments", false);
    HideEquipment = ini.ReadBool(kOptions, "HideEquipment", true);
    HideClientColumn = ini.ReadBool(kOptions, "HideClientColumn", false);
    HideProjectColumn = ini.ReadBool(kOptions, "HideProjectColumn", false);
    HideTaskColumn = ini.ReadBool(kOptions, "HideTaskColumn", false);
    HidePhaseColumn = ini.ReadBool(kOptions, "HidePhaseColumn", true);
    HideActionColumn = ini.ReadBool(kOptions, "HideActionColumn", true);
    // Daily comments take the place of the comments column.
    HideCommentsColumn = DailyComments || ini.ReadBool(kOptions, "HideCommentsColumn", false);
    ForceProject = ini.ReadBool(kOptions, "ForceProject", false);
    ForceTask = ini.ReadBool(kOptions, "ForceTask", false);
    ForceClient = ini.ReadBool(kOptions, "ForceClient", false);
    ForcePhase = ini.ReadBool(kOptions, "ForcePhase", false);
    ForceAction = ini.ReadBool(kOptions, "ForceAction", false);
    ManualTaskEntry = ini.ReadBool(kOptions, "ManualTaskEntry", false);
    ManualPhaseEntry = ini.ReadBool(kOptions, "ManualPhaseEntry", false);
    MinimumBillingIncrement = ini.ReadFloat(kOptions, "MinBill", 0);
    HoursPerWeek = ini.ReadFloat(kOptions, "HoursPerWeek", 40);
    MaxHoursPerWeek = ini.ReadFloat(kOptions, "MaxHoursPerWeek", 0);
    EnforceMaxHoursPerWeek = ini.ReadBool(kOptions, "EnforceMaxHoursPerWeek", false);
    HoursPerDay = ini.ReadFloat(kOptions, "HoursPerDay", 8);
    MaxSickDays = ReadWord(ini, kOptions, "MaxSickDays", 3);
    UseWindowsLogin = ini.ReadBool(kOptions, "UseWindowsLogin", false);
    UserCanChangeAccounts = ini.ReadBool(kOptions, "UserCanChangeAccounts", false);
    IDsInFirstColumn = ini.ReadBool(kOptions, "IDInPullDowns", false);
    HideIDColumn = ini.ReadBool(kOptions, "HideIDColumn", false);
    AllowUserReporting = ini.ReadBool(kOptions, "AllowUserReporting", true);
    LimitProjectsByEmployee = ini.ReadBool(kOptions, "LimitProjectsByEmployee", false);
    LimitTasksByEmployee = ini.ReadBool(kOptions, "LimitTasksByEmployee", false);
    AutoBackup = ini.ReadBool(kOptions, "AutoBackup", true);
    BackupTimerInterval = ReadWord(ini, kOptions, "BackupTimerInterval", 60);
    Round = ini.ReadFloat(kOptions, "Round", 0.001);
    InvoicePrefix = ini.ReadString(kOptions, "InvoicePrefix", "");
    InvoiceApprovedTimeOnly =
        ini.ReadBool(kOptions, "InvoiceApprovedTimeOnly", !ini.ValueExists(kOptions, "HoursPerWeek"));
    ReportsPath = ResolveReportsPath(ini.ReadString(kOptions, "ReportsPath", ""));
    Rounding = ini.ReadBool(kOptions, "Rounding", true);
    RoundUp = ini.ReadBool(kOptions, "RoundUp", false);

    Language = ini.ReadString(kOptions, "Language", "English");
}

// An empty or vanished folder falls back to the reports folder of the data folder, then of
// the program folder, then to the data folder's even though it is missing.
std::string TConfig::ResolveReportsPath(const std::string& stored) const
{
    std::string path = stored;
    if (path.empty() || !DirectoryExists(path)) {
        const std::string dataReports = DataPath + kReportsFolderName;
        const std::string appReports = AppPath + kReportsFolderName;
        if (DirectoryExists(dataReports))
            path = dataReports;
        else if (DirectoryExists(appReports))
            path = appReports;
        else
            path = dataReports;
    }
    return IncludeTrailingPathDelimiter(path);
}

bool TConfig::SaveOptions()
{
    try {
        // Not in the middle of a reminder run's read and write of its lock.
        const SharedOptionsLock lock(SharedIniFile());
        IniFile ini = IniFile::Open(SharedIniFile(), formats_);

        // The reminder run owns these two: keep what the file holds now rather than this
        // session's copy, so that a save neither clears a running reminder's lock nor moves
        // its last check back.
        Mail.dteLastCheck = ini.ReadDateTime(kMailOptions, "LastCheck", Mail.dteLastCheck);
        Mail.tsLock = ini.ReadDateTime(kMailOptions, "Lock", Mail.tsLock);
        ini.WriteDateTime(kMailOptions, "LastCheck", Mail.dteLastCheck);
        ini.WriteDateTime(kMailOptions, "Lock", Mail.tsLock);
        ini.WriteBool(kMailOptions, "SendEmailReminders", SendEmailReminders);
        ini.WriteBool(kMailOptions, "EmailOnApproved", EmailOnApproved);
        ini.WriteString(kMailOptions, "HostAddress", Mail.HostAddress);
        ini.WriteBool(kMailOptions, "UseMAPI", Mail.UseMAPI);
        ini.WriteBool(kMailOptions, "Authentication", Mail.Authentication);
        ini.WriteString(kMailOptions, "EMailLoginID", Mail.EMailLoginID);
        ini.WriteString(kMailOptions, "EMailPassword", EncipherText(Mail.EMailPassword));
        ini.WriteString(kMailOptions, "DefaultFromEMailAddress", Mail.From);
        ini.WriteInteger(kMailOptions, "SMTPPort", Mail.SMTPPort);

        ini.WriteString(kOptions, "EmployeeTerm", EmployeeTerm);
        ini.WriteString(kOptions, "ProjectTerm", ProjectTerm);
        ini.WriteString(kOptions, "ClientTerm", ClientTerm);
        ini.WriteString(kOptions, "TaskTerm", TaskTerm);
        ini.WriteString(kOptions, "ActionTerm", ActionTerm);
        ini.WriteString(kOptions, "PhaseTerm", PhaseTerm);
        ini.WriteBool(kOptions, "DefaultPrevWeek", DefaultPrevWeek);
        ini.WriteInteger(kOptions, "PastTimeEntryPeriod", PastTimeEntryPeriod);
        ini.WriteInteger(kOptions, "TimesheetRows", TimesheetRows);
        ini.WriteInteger(kOptions, "TimesheetAccountColumnWidth", TimesheetAccountColumnWidth);
        ini.WriteBool(kOptions, "ManagersApproveTimesheets", ManagersApproveTimesheets);
        ini.WriteBool(kOptions, "ManagersEditTimesheets", ManagersEditTimesheets);
        ini.WriteInteger(kOptions, "DayOfWeek", StartOfWeek);
        ini.WriteInteger(kOptions, "TimesheetEntryPeriod", TimesheetEntryPeriod);
        ini.WriteBool(kOptions, "NoHolidaysOnWeekends", NoHolidaysOnWeekends);
        ini.WriteBool(kOptions, "DailyComments", DailyComments);
        ini.WriteBool(kOptions, "HideEquipment", HideEquipment);
        ini.WriteBool(kOptions, "HideClientColumn", HideClientColumn);
        ini.WriteBool(kOptions, "HideProjectColumn", HideProjectColumn);
        ini.WriteBool(kOptions, "HideTaskColumn", HideTaskColumn);
        ini.WriteBool(kOptions, "HidePhaseColumn", HidePhaseColumn);
        ini.WriteBool(kOptions, "HideActionColumn", HideActionColumn);
        ini.WriteBool(kOptions, "HideCommentsColumn", HideCommentsColumn);
        ini.WriteBool(kOptions, "ForceProject", ForceProject);
        ini.WriteBool(kOptions, "ForceTask", ForceTask);
        ini.WriteBool(kOptions, "ForceClient", ForceClient);
        ini.WriteBool(kOptions, "ForcePhase", ForcePhase);
        ini.WriteBool(kOptions, "ForceAction", ForceAction);
        ini.WriteBool(kOptions, "ManualTaskEntry", ManualTaskEntry);
        ini.WriteBool(kOptions, "ManualPhaseEntry", ManualPhaseEntry);
        ini.WriteFloat(kOptions, "MinBill", MinimumBillingIncrement);
        ini.WriteFloat(kOptions, "HoursPerWeek", HoursPerWeek);
        ini.WriteFloat(kOptions, "MaxHoursPerWeek", MaxHoursPerWeek);
        ini.WriteBool(kOptions, "EnforceMaxHoursPerWeek", EnforceMaxHoursPerWeek);
        ini.WriteFloat(kOptions, "HoursPerDay", HoursPerDay);
        ini.WriteInteger(kOptions, "MaxSickDays", MaxSickDays);
        ini.WriteBool(kOptions, "UseWindowsLogin", UseWindowsLogin);
        ini.WriteBool(kOptions, "UserCanChangeAccounts", UserCanChangeAccounts);
        ini.WriteBool(kOptions, "IDInPullDowns", IDsInFirstColumn);
        ini.WriteBool(kOptions, "HideIDColumn", HideIDColumn);
        ini.WriteBool(kOptions, "AllowUserReporting", AllowUserReporting);
        ini.WriteBool(kOptions, "LimitProjectsByEmployee", LimitProjectsByEmployee);
        ini.WriteBool(kOptions, "LimitTasksByEmployee", LimitTasksByEmployee);
        ini.WriteBool(kOptions, "AutoBackup", AutoBackup);
        ini.WriteInteger(kOptions, "BackupTimerInterval", BackupTimerInterval);
        ini.WriteFloat(kOptions, "Round", Round);
        ini.WriteString(kOptions, "InvoicePrefix", InvoicePrefix);
        ini.WriteBool(kOptions, "InvoiceApprovedTimeOnly", InvoiceApprovedTimeOnly);
        ini.WriteString(kOptions, "ReportsPath", StoredReportsPath());
        ini.WriteBool(kOptions, "Rounding", Rounding);
        ini.WriteBool(kOptions, "RoundUp", RoundUp);
        ini.WriteString(kOptions, "Language", Language);

        ini.WriteFloat(kSettings, "Build", kBuild);

        // The file holds the mail password.
        ini.Save(FileMode::Private);
        return true;
    } catch (const std::exception& e) {
        AppendToErrorLog(e.what());
        return false;
    }
}

// The default reports folder is stored as empty text, so the installation can move.
std::string TConfig::StoredReportsPath() const
{
    if (ReportsPath == DataPath + kReportsFolderName)
        return "";
    return ExcludeTrailingPathDelimiter(ReportsPath);
}

void TConfig::LoadUserOptions()
{
    try {
        const IniFile ini = IniFile::Open(UserIniFile, formats_);
        ShowTips = ini.ReadBool(kDefaults, "ShowTips", true);
        StartingTip = ReadWord(ini, kDefaults, "StartingTip", 1);
        LastLogin = ini.ReadString(kDefaults, "LastLogin", "Administrator");
        LastTable = ReadWord(ini, kDefaults, "LastTable", 0);
        LastTableTab = ReadWord(ini, kDefaults, "LastTableTab", 0);
        DefaultToPreviousWeeksTimesheet = ini.ReadBool(kDefaults, "DefaultToPreviousWeeksTimesheet", false);
        IncludePreviousData = ini.ReadBool(kDefaults, "IncludePreviousData", false);
        NewExpenseRecordAfterSave = ini.ReadBool(kOptions, "NewExpenseRecordAfterSave", false);
        ClearFieldsOnNewExpenseRecord = ini.ReadBool(kOptions, "ClearFieldsOnNewExpenseRecord", false);
    } catch (const std::exception& e) {
        AppendToErrorLog(e.what());
    }
}

bool TConfig::SaveUserOptions()
{
    try {
        IniFile ini = IniFile::Open(UserIniFile, formats_);
        ini.WriteBool(kDefaults, "ShowTips", ShowTips);
        ini.WriteInteger(kDefaults, "StartingTip", StartingTip);
        ini.WriteString(kDefaults, "LastLogin", LoginID);
        ini.WriteInteger(kDefaults, "LastTable", LastTable);
        ini.WriteInteger(kDefaults, "LastTableTab", LastTableTab);
        ini.WriteBool(kDefaults, "DefaultToPreviousWeeksTimesheet", DefaultToPreviousWeeksTimesheet);
        ini.WriteBool(kDefaults, "IncludePreviousData", IncludePreviousData);
        ini.WriteBool(kOptions, "NewExpenseRecordAfterSave", NewExpenseRecordAfterSave);
        ini.WriteBool(kOptions, "ClearFieldsOnNewExpenseRecord", ClearFieldsOnNewExpenseRecord);
        ini.Save(FileMode::Normal);
        return true;
    } catch (const std::exception& e) {
        AppendToErrorLog(e.what());
        return false;
    }
}

}  // namespace hw
