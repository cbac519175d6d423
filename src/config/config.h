#pragma once
// The options object: one per browser session. It knows the folders of the installation, the
// machine options (database connection, web port), the shared options of every session and
// the per-user options, and reads and writes the three option files.
//
// Fields start at the defaults of their option, so an object whose files are missing or
// unreadable behaves like a fresh installation.
#include <cstdint>
#include <optional>
#include <string>

#include "config/config_error.h"
#include "config/mail_settings.h"
#include "config/user_level.h"
#include "data/datetime.h"
#include "data/format_settings.h"

namespace hw {

// The options the three option files hold. Every member is a row of the options table
// (config/option_table.cpp), which gives its file, key and default; the defaults here are the
// same, so that an object whose files are missing behaves like a fresh installation. Anything
// that is not saved lives elsewhere: TConfig for derived folders, the session for its state.
struct SavedOptions {
    // Machine options: the database connection and the web port.
    std::string ServerPort = "0";  // database server port; "0" = the driver's default
    std::string Protocol = "mysql";
    std::string DataBaseName = "tbhw";
    std::string DBUserName = "root";
    std::string DBPassword;  // clear text in memory; scrambled in the machine options file
    std::string IPAddress = "127.0.0.1";
    uint16_t WebServerPort = 8888;
    // Password given to the Administrator account when the system creates it. Read from the
    // machine options file, never written.
    std::string InitialAdminPassword = "plumb";
    // The login page asks for a typed login ID instead of listing every active employee's ID
    // (machine option TypedLoginID=1).
    bool TypedLoginID = false;

    // Shared options.
    std::string ActionTerm = "Action";
    std::string EmployeeTerm = "Employee";
    std::string ClientTerm = "Client";
    std::string PhaseTerm = "Phase";
    std::string ProjectTerm = "Project";
    std::string TaskTerm = "Task";

    std::string InvoicePrefix;
    // Invoices bill approved time only. On in installations whose options were never saved (new
    // ones); off where saved options lack it, so that an upgrade does not change what is billed.
    bool InvoiceApprovedTimeOnly = true;
    std::string ReportsPath;
    std::string Language = "English";

    uint16_t BackupTimerInterval = 60;
    uint16_t TimesheetEntryPeriod = 1;  // 0 daily, 1 weekly, 2 bi-weekly, 3 monthly
    uint16_t PastTimeEntryPeriod = 0;
    uint16_t MaxSickDays = 3;
    uint16_t TimesheetRows = 10;
    uint16_t TimesheetAccountColumnWidth = 0;
    uint16_t StartOfWeek = 1;  // 0 Sunday, 1 Monday ... 6 Saturday

    double HoursPerWeek = 40;
    double MaxHoursPerWeek = 0;
    double HoursPerDay = 8;
    double Round = 0.001;
    double MinimumBillingIncrement = 0;

    bool SendEmailReminders = false;
    bool EmailOnApproved = false;
    bool EnforceMaxHoursPerWeek = false;
    bool AutoBackup = true;
    bool NoHolidaysOnWeekends = true;
    bool DailyComments = false;
    bool HideEquipment = true;
    bool HideClientColumn = false;
    bool HideProjectColumn = false;
    bool HideTaskColumn = false;
    bool HidePhaseColumn = true;
    bool HideActionColumn = true;
    bool HideCommentsColumn = false;
    bool ManualTaskEntry = false;
    bool ManualPhaseEntry = false;
    bool ForceTask = false;
    bool ForceProject = false;
    bool ForceClient = false;
    bool ForcePhase = false;
    bool ForceAction = false;
    bool UseWindowsLogin = false;
    bool AllowUserReporting = true;
    bool UserCanChangeAccounts = false;
    bool ManagersApproveTimesheets = false;
    bool ManagersEditTimesheets = true;
    bool LimitProjectsByEmployee = false;
    bool LimitTasksByEmployee = false;
    bool IDsInFirstColumn = false;
    bool HideIDColumn = false;
    bool Rounding = true;
    bool RoundUp = false;
    bool DefaultPrevWeek = false;

    // User options.
    std::string LastLogin = "Administrator";  // the login that saved the user options last
    uint16_t StartingTip = 1;
    uint16_t LastTable = 0;
    uint16_t LastTableTab = 0;
    bool ShowTips = true;
    bool DefaultToPreviousWeeksTimesheet = false;
    bool IncludePreviousData = false;
    bool NewExpenseRecordAfterSave = false;
    bool ClearFieldsOnNewExpenseRecord = false;
};

class TConfig : public SavedOptions {
public:
    // Finds a shell folder (see config/folders.h); nullopt when it cannot be determined.
    using FolderLookup = std::optional<std::string> (*)(int csidl);

    // Uses the process-wide server formats (ServerFormatSettings()) and the real folders.
    TConfig();
    // For callers (tests, tools) that need other regional formats or folders.
    explicit TConfig(const FormatSettings& formats, FolderLookup folderLookup = nullptr);

    // Sets up folders, file names and every option. Set AppPath before calling it.
    void Initialize();

    // Documents + "Tallybrook/", created when missing.
    std::string GetUserDataPath();

    // Machine options file. Failures become one error-log line; fields not yet read keep
    // their values, and MachineOptionsError tells the failure. Save returns false when the
    // file could not be written.
    void LoadMachineOptions();
    bool SaveMachineOptions();

    // Shared options file in the data folder. LoadOptions throws ConfigError when the file
    // exists but cannot be read; a missing file gives the defaults.
    void LoadOptions();
    bool SaveOptions();

    // User options file in the user data folder; guarded like the machine options.
    void LoadUserOptions();
    // LastLogin becomes loginID, the login of the session that saves.
    bool SaveUserOptions(const std::string& loginID);

    // DataPath + "TBHourwise.ini".
    std::string SharedIniFile() const;
    // DataPath + "TBHErrors.log"; "TBHErrors.log" in the current folder while DataPath is
    // still unknown.
    std::string ErrorLogFile() const;
    // Appends one line to the error log (never throws; a lost line is not reported).
    void AppendToErrorLog(const std::string& line) const;

    // Regional formats used for numbers in the option files and for dates shown to users.
    const FormatSettings& Formats() const { return formats_; }

    TMail Mail;  // its settings are saved options too (rows of the options table)

    std::string SQLTrue = "1";
    std::string SQLFalse = "0";

    // Folders and files, derived in Initialize.
    std::string UserIniFile;
    std::string MachineIniFile;
    std::string DataPath;
    std::string AppPath;
    std::string MachineDataPath;
    std::string UserDataPath;

    // The machine options file names an InitialAdminPassword of its own (not empty, not the
    // built-in one). Only then does it also serve as the setup password of the connection-only
    // configuration page: a password every installation shares guards nothing.
    bool InitialAdminPasswordNamed = false;
    // Why the machine options file exists but could not be read; empty when it was read or is
    // missing. Such a server runs no page: its defaults are not its settings.
    std::string MachineOptionsError;

    static constexpr const char* kBuiltInAdminPassword = "plumb";

private:
    FormatSettings formats_;
    FolderLookup folderLookup_;
};

}  // namespace hw
