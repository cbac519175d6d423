/*
 * Runs TConfig's loading and saving against real ini files in a temporary folder tree. Three files
 * share one name and are told apart by folder: machine options, user options and the options
 * shared by an installation. A test typically writes a file and loads it, or saves from one
 * TConfig and loads into a fresh one, so that no value can survive in memory alone. The folders
 * come from environment variables and the current folder, which belong to the whole process, so
 * these tests must not run in parallel threads.
 */
#include "config/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/folders.h"
#include "config/ini_file.h"
#include "config/option_table.h"
#include "config/session_state.h"
#include "config/text_file.h"
#include "test_files.h"

namespace hw {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Gives no lines for a file that does not exist, so a missing log and an empty one look the same
// to the caller. The bytes pass through DecodeText, which takes off a byte order mark that would
// otherwise stick to the first line.
std::vector<std::string> LinesOf(const std::string& path)
{
    std::vector<std::string> lines;
    if (!std::filesystem::exists(path))
        return lines;
    std::istringstream in(DecodeText(ReadBytes(path)).text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Folders of a throwaway installation: Documents and Common Documents point into a temporary
// folder, which is also the current folder (where early error-log lines go).
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("HOURWISE_DOCUMENTS", (root_.Path() + "docs").c_str(), 1);
        ::setenv("HOURWISE_COMMON_DOCUMENTS", (root_.Path() + "common").c_str(), 1);
        // A relative log path lands in the current folder, so a test that went on after a failed
        // change would look for the early log lines in the wrong place.
        ASSERT_EQ(::chdir(root_.Path().c_str()), 0);
    }

    std::string Root() const { return root_.Path(); }
    // The root and the folders built on it end in a separator, so file names are appended
    // directly. The environment variables set above have none at their end, which leaves adding it
    // to the code under test.
    std::string UserData() const { return Root() + "docs/Tallybrook/"; }
    std::string MachineData() const { return Root() + "common/Tallybrook/"; }
    // Lies inside the machine folder, so creating this one creates the machine folder too, and
    // removing "common" clears both.
    std::string Data() const { return MachineData() + "Hourwise/"; }
    std::string App() const { return Root() + "app/"; }

    // Sets the application folder alone; Initialize has to find the others. The format settings
    // decide which decimal separator floats in the ini files use.
    TConfig MakeConfig(const FormatSettings& formats = FormatSettings::Invariant()) const
    {
        TConfig cfg(formats);
        cfg.AppPath = App();
        return cfg;
    }

    // A config whose folders are set as Initialize sets them, without reading any file.
    TConfig WithFolders(const FormatSettings& formats = FormatSettings::Invariant()) const
    {
        TConfig cfg = MakeConfig(formats);
        cfg.UserDataPath = UserData();
        cfg.MachineDataPath = MachineData();
        cfg.DataPath = Data();
        cfg.UserIniFile = UserData() + "TBHourwise.ini";
        cfg.MachineIniFile = MachineData() + "TBHourwise.ini";
        return cfg;
    }

private:
    // GoogleTest builds a new fixture object for each test, so no test sees files written by
    // another.
    TempDir root_;
};

TEST_F(ConfigTest, InitializeReadsEachFileFromItsFolder)
{
    // Each file sets a different key, so a file read from the wrong folder leaves a default behind
    // and fails the test. The DataPath stored here is a decoy: the checks below expect the data
    // folder to follow from the machine folder and not from this key.
    WriteBytes(MachineData() + "TBHourwise.ini", "[Options]\nProtocol=postgresql\nDataPath=/elsewhere/\n");
    WriteBytes(UserData() + "TBHourwise.ini", "[Defaults]\nLastLogin=jane\n");
    WriteBytes(Data() + "TBHourwise.ini", "[Options]\nEmployeeTerm=Worker\n");

    TConfig cfg = MakeConfig();
    cfg.Initialize();

    EXPECT_EQ(cfg.UserDataPath, UserData());
    EXPECT_EQ(cfg.MachineDataPath, MachineData());
    EXPECT_EQ(cfg.DataPath, Data());
    EXPECT_EQ(cfg.Mail.MachineDataPath, MachineData());
    EXPECT_EQ(cfg.MachineIniFile, MachineData() + "TBHourwise.ini");
    EXPECT_EQ(cfg.UserIniFile, UserData() + "TBHourwise.ini");
    EXPECT_EQ(cfg.SharedIniFile(), Data() + "TBHourwise.ini");
    EXPECT_EQ(cfg.ErrorLogFile(), Data() + "TBHErrors.log");
    EXPECT_EQ(cfg.Protocol, "postgresql");
    EXPECT_EQ(cfg.LastLogin, "jane");
    EXPECT_EQ(cfg.EmployeeTerm, "Worker");
    // Before the data folder is known, errors are logged in the current folder. No log there means
    // that finding the folders went without complaint.
    EXPECT_FALSE(std::filesystem::exists(Root() + "TBHErrors.log"));
}

TEST_F(ConfigTest, FreshInstallationGetsDefaultsAndItsFolders)
{
    // With no option file present, what follows is the full set of defaults a new user meets. The
    // reports folder is reported under the data folder although neither exists yet.
    TConfig cfg = MakeConfig();
    cfg.Initialize();

    EXPECT_TRUE(DirectoryExists(UserData()));
    EXPECT_TRUE(DirectoryExists(MachineData()));
    EXPECT_FALSE(DirectoryExists(Data()));  // installed with the system, never created
    EXPECT_EQ(cfg.IPAddress, "127.0.0.1");
    EXPECT_EQ(cfg.ServerPort, "0");
    EXPECT_EQ(cfg.Protocol, "mysql");
    EXPECT_EQ(cfg.DataBaseName, "tbhw");
    EXPECT_EQ(cfg.DBUserName, "root");
    EXPECT_EQ(cfg.DBPassword, "");
    EXPECT_EQ(cfg.WebServerPort, 8888);
    EXPECT_EQ(cfg.InitialAdminPassword, "plumb");
    EXPECT_EQ(cfg.SQLTrue, "1");
    EXPECT_EQ(cfg.SQLFalse, "0");
    EXPECT_EQ(cfg.Mail.HostAddress, "mail");
    EXPECT_EQ(cfg.Mail.SMTPPort, 25);
    EXPECT_EQ(cfg.TimesheetRows, 10);
    EXPECT_EQ(cfg.StartOfWeek, 1);
    EXPECT_DOUBLE_EQ(cfg.HoursPerWeek, 40);
    EXPECT_DOUBLE_EQ(cfg.Round, 0.001);
    EXPECT_TRUE(cfg.ManagersEditTimesheets);
    EXPECT_TRUE(cfg.HidePhaseColumn);
    EXPECT_EQ(cfg.LastLogin, "Administrator");
    EXPECT_EQ(cfg.Language, "English");
    EXPECT_EQ(cfg.ReportsPath, Data() + "Reports/");
    EXPECT_EQ(SessionState{}.SecurityLevel, UserLevel::User);
}

// The defaults are written twice, as the fields' initial values and in the options table: an
// installation without option files must get the same from both.
TEST_F(ConfigTest, MissingFilesGiveTheFieldsInitialValues)
{
    std::filesystem::create_directories(Data() + "Reports");
    TConfig fresh = WithFolders();
    fresh.ReportsPath = Data() + "Reports/";  // resolved from the empty default
    TConfig loaded = WithFolders();
    loaded.LoadMachineOptions();
    loaded.LoadOptions();
    loaded.LoadUserOptions();
    // Walking the table covers a newly added option without a change here. If its default in the
    // table differs from the field's initial value, the message names the key.
    for (const OptionRow& row : OptionTable()) {
        // Rows without a field have no initial value to compare with.
        if (!row.field)
            continue;
        const auto text = [](const OptionField& field) {
            // The field accessor yields a variant of pointers to differing types. Printing the
            // value pointed to turns them into text, so one comparison serves them all.
            return std::visit([](auto* value) { return ::testing::PrintToString(*value); }, field);
        };
        EXPECT_EQ(text(row.field(loaded)), text(row.field(fresh))) << row.key;
    }
}

TEST_F(ConfigTest, WithoutCommonDocumentsTheMachineFolderMovesUnderDocuments)
{
    // The second constructor argument replaces the folder lookup. This one still finds the user's
    // documents but reports no common folder, which the environment set by the fixture could not
    // express.
    TConfig cfg(FormatSettings::Invariant(), [](int csidl) -> std::optional<std::string> {
        if (csidl == CSIDL_PERSONAL)
            return GetSpecialFolder(csidl);
        return std::nullopt;
    });
    // The folder name appears twice in this path because the user data folder takes the place of
    // Common Documents, and the machine folder's own name is then appended to it.
    WriteBytes(UserData() + "Tallybrook/TBHourwise.ini", "[Options]\nDataBaseName=moved\n");
    cfg.Initialize();

    EXPECT_EQ(cfg.MachineDataPath, UserData() + "Tallybrook/");
    EXPECT_EQ(cfg.DataBaseName, "moved");
    // The lookup fails before there is a data folder to log to, so the line lands in the current
    // folder. Comparing the whole list also proves that it is written once.
    EXPECT_EQ(LinesOf(Root() + "TBHErrors.log"), std::vector<std::string>{"Could not locate Common Documents folder"});
}

TEST(SpecialFolders, EnvironmentDecidesAndNothingIsCreated)
{
    struct Case {
        int csidl;
        std::vector<std::pair<const char*, const char*>> environment;
        std::optional<std::string> expected;
    };
    // The program's own variable beats the XDG one, and that beats a path built from HOME. The
    // result ends in exactly one separator whether or not the variable had one: "/srv/docs" gains
    // it, and "/home/u/" does not lead to a double slash. An id other than the two known ones
    // gives no folder.
    const Case cases[] = {
        {CSIDL_PERSONAL, {{"HOURWISE_DOCUMENTS", "/srv/docs"}, {"XDG_DOCUMENTS_DIR", "/x"}}, "/srv/docs/"},
        {CSIDL_PERSONAL, {{"XDG_DOCUMENTS_DIR", "/home/u/Dokumente/"}}, "/home/u/Dokumente/"},
        {CSIDL_PERSONAL, {{"HOME", "/home/u"}}, "/home/u/Documents/"},
        {CSIDL_COMMON_DOCUMENTS,
         {{"HOURWISE_COMMON_DOCUMENTS", "/srv/common"}, {"XDG_DATA_HOME", "/x"}},
         "/srv/common/"},
        {CSIDL_COMMON_DOCUMENTS, {{"XDG_DATA_HOME", "/data"}}, "/data/"},
        {CSIDL_COMMON_DOCUMENTS, {{"HOME", "/home/u/"}}, "/home/u/.local/share/"},
        {7, {{"HOME", "/home/u"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Clears what the previous case or the fixture of another test may have left. HOME is not
        // cleared, so cases that don't set it also show that the more specific variables win over
        // it.
        for (const char* name :
             {"HOURWISE_DOCUMENTS", "XDG_DOCUMENTS_DIR", "HOURWISE_COMMON_DOCUMENTS", "XDG_DATA_HOME"})
            ::unsetenv(name);
        for (const auto& [name, value] : c.environment)
            ::setenv(name, value, 1);
        EXPECT_EQ(GetSpecialFolder(c.csidl), c.expected) << c.csidl;
    }
    // The cases above name folders below this one, and looking them up must not have made them.
    EXPECT_FALSE(std::filesystem::exists("/home/u"));
}

// One row of a load test: the full text of an options file, a reader for the field in question and
// the text expected from it. Readers return strings so that numbers, flags and terms fit in one
// table.
struct LoadCase {
    const char* file;
    std::function<std::string(const TConfig&)> field;
    std::string expected;
};

TEST_F(ConfigTest, SharedOptionsLoadRules)
{
    // The readers use std::to_string, which prints a flag as "1" or "0" and a double with six
    // decimals; hence "7.500000" in the table below.
    auto term = [](const TConfig& c) { return c.EmployeeTerm; };
    auto rows = [](const TConfig& c) { return std::to_string(c.TimesheetRows); };
    auto width = [](const TConfig& c) { return std::to_string(c.TimesheetAccountColumnWidth); };
    auto hideComments = [](const TConfig& c) { return std::to_string(c.HideCommentsColumn); };
    auto hoursPerDay = [](const TConfig& c) { return std::to_string(c.HoursPerDay); };
    auto approvedOnly = [](const TConfig& c) { return std::to_string(c.InvoiceApprovedTimeOnly); };
    // An empty term falls back to its default. A row count of 0 is raised to 1. Column widths from
    // 1 to 9 become 10, but 0 stays 0, so a lower bound applied to every value would break it.
    // DailyComments=1 hides the comments column even if the file says to show it. "7,5" is no
    // number under the invariant format, so the default 8 is used and not 7. Near the end, a lone
    // EmployeeTerm does not count as saved options, but HoursPerWeek does.
    const LoadCase cases[] = {
        {"[Options]\nEmployeeTerm=\n", term, "Employee"},
        {"[Options]\nEmployeeTerm=Staff\n", term, "Staff"},
        {"[Options]\nClientTerm=\nTaskTerm=\n", [](const TConfig& c) { return c.ClientTerm + c.TaskTerm; },
         "ClientTask"},
        {"[Options]\nTimesheetRows=0\n", rows, "1"},
        {"[Options]\nTimesheetRows=25\n", rows, "25"},
        {"[Options]\nTimesheetAccountColumnWidth=1\n", width, "10"},
        {"[Options]\nTimesheetAccountColumnWidth=5\n", width, "10"},
        {"[Options]\nTimesheetAccountColumnWidth=9\n", width, "10"},
        {"[Options]\nTimesheetAccountColumnWidth=0\n", width, "0"},
        {"[Options]\nTimesheetAccountColumnWidth=12\n", width, "12"},
        {"[Options]\nDailyComments=1\nHideCommentsColumn=0\n", hideComments, "1"},
        {"[Options]\nDailyComments=0\nHideCommentsColumn=1\n", hideComments, "1"},
        {"[Options]\nDailyComments=0\nHideCommentsColumn=0\n", hideComments, "0"},
        {"[Options]\nHoursPerDay=7.5\n", hoursPerDay, "7.500000"},
        {"[Options]\nHoursPerDay=7,5\n", hoursPerDay, "8.000000"},  // a comma server's file
        {"[Options]\nIDInPullDowns=1\n", [](const TConfig& c) { return std::to_string(c.IDsInFirstColumn); }, "1"},
        {"[Options]\nDayOfWeek=0\n", [](const TConfig& c) { return std::to_string(c.StartOfWeek); }, "0"},
        {"[Options]\nLanguage=Deutsch\n", [](const TConfig& c) { return c.Language; }, "Deutsch"},
        {"[MailOptions]\nSMTPPort=587\nUseMAPI=1\n",
         [](const TConfig& c) { return std::to_string(c.Mail.SMTPPort) + std::to_string(c.Mail.UseMAPI); }, "5871"},
        {"[MailOptions]\nLock=43466.5\n", [](const TConfig& c) { return std::to_string(c.Mail.tsLock); },
         "43466.500000"},
        // Invoices bill approved time only where the options were never saved (a new
        // installation), not where saved options lack the key (made before it existed).
        {"[Options]\nEmployeeTerm=Staff\n", approvedOnly, "1"},
        {"[Options]\nHoursPerWeek=40\n", approvedOnly, "0"},
        {"[Options]\nHoursPerWeek=40\nInvoiceApprovedTimeOnly=1\n", approvedOnly, "1"},
    };
    for (const LoadCase& c : cases) {
        WriteBytes(Data() + "TBHourwise.ini", c.file);
        // A new config for each row, because a value loaded by the previous row could otherwise
        // pass for the result of this one.
        TConfig cfg = WithFolders();
        cfg.LoadOptions();
        EXPECT_EQ(c.field(cfg), c.expected) << c.file;
    }
}

TEST_F(ConfigTest, MachineOptionsLoadRules)
{
    auto port = [](const TConfig& c) { return std::to_string(c.WebServerPort); };
    // A web port of 0 or one that is not a number gives the default 8888. 65537 is 65536 + 1, so 1
    // is left in 16 bits; as that is not 0, the default does not step in. The server port is kept
    // as text, unlike the web port.
    const LoadCase cases[] = {
        {"[Options]\nIPAddr=\n", [](const TConfig& c) { return c.IPAddress; }, "127.0.0.1"},
        {"[Options]\nIPAddr=db.local\n", [](const TConfig& c) { return c.IPAddress; }, "db.local"},
        {"[Options]\nPort=5432\n", [](const TConfig& c) { return c.ServerPort; }, "5432"},
        {"[Options]\nWebServerPort=0\n", port, "8888"},
        {"[Options]\nWebServerPort=8080\n", port, "8080"},
        {"[Options]\nWebServerPort=65537\n", port, "1"},  // kept in 16 bits
        {"[Options]\nWebServerPort=port\n", port, "8888"},
        {"[Options]\nInitialAdminPassword=s3cret\n", [](const TConfig& c) { return c.InitialAdminPassword; }, "s3cret"},
    };
    for (const LoadCase& c : cases) {
        WriteBytes(MachineData() + "TBHourwise.ini", c.file);
        TConfig cfg = WithFolders();
        cfg.LoadMachineOptions();
        EXPECT_EQ(c.field(cfg), c.expected) << c.file;
    }
}

TEST_F(ConfigTest, ReportsFolderFallsBackToAnExistingOne)
{
    struct Case {
        std::string stored;
        bool dataReportsExists;
        bool appReportsExists;
        std::string expected;
    };
    const std::string own = Root() + "own reports";
    std::filesystem::create_directories(own);
    // The stored folder wins if it exists, with or without its separator. Otherwise the data
    // folder's Reports is taken if it exists, then the application's. If none exists, the result
    // is still the data folder's, as in the last row, whose Windows path names nothing on this
    // system.
    const Case cases[] = {
        {own, true, true, own + "/"},          {own + "/", false, false, own + "/"},
        {"", true, true, Data() + "Reports/"}, {Root() + "removed", false, true, App() + "Reports/"},
        {"", false, true, App() + "Reports/"}, {"C:\\Reports", false, false, Data() + "Reports/"},
    };
    for (const Case& c : cases) {
        // Both candidates are removed first, since a folder created for an earlier row would
        // change which one is found now.
        std::filesystem::remove_all(Data() + "Reports");
        std::filesystem::remove_all(App() + "Reports");
        if (c.dataReportsExists)
            std::filesystem::create_directories(Data() + "Reports");
        if (c.appReportsExists)
            std::filesystem::create_directories(App() + "Reports");
        WriteBytes(Data() + "TBHourwise.ini", "[Options]\nReportsPath=" + c.stored + "\n");
        TConfig cfg = WithFolders();
        cfg.LoadOptions();
        EXPECT_EQ(cfg.ReportsPath, c.expected) << c.stored;
    }
}

TEST_F(ConfigTest, ReportsFolderIsStoredWithoutItsSeparatorOrEmptyWhenDefault)
{
    struct Case {
        std::string reportsPath;
        std::string stored;
    };
    // The default is stored as an empty value, which a later load resolves again instead of being
    // tied to a fixed path. The application's folder is a fallback but not the default, so it is
    // written out.
    const Case cases[] = {
        {Data() + "Reports/", ""},
        {App() + "Reports/", App() + "Reports"},
        {"/srv/reports/", "/srv/reports"},
    };
    std::filesystem::create_directories(Data());
    for (const Case& c : cases) {
        TConfig cfg = WithFolders();
        cfg.ReportsPath = c.reportsPath;
        ASSERT_TRUE(cfg.SaveOptions());
        const IniFile ini = IniFile::Open(cfg.SharedIniFile(), FormatSettings::Invariant());
        // The fallback "?" tells a missing key from one stored empty; with "" as the fallback the
        // first row would pass even if nothing had been written.
        EXPECT_EQ(ini.ReadString("Options", "ReportsPath", "?"), c.stored);
    }
}

// A reminder run may hold its lock while a session saves the options it loaded before.
TEST_F(ConfigTest, SavingKeepsTheReminderRunsLockAndLastCheck)
{
    WriteBytes(Data() + "TBHourwise.ini", "[Options]\nEmployeeTerm=Old\n");
    // This config never reads the file, so its lock and last check are still the initial values
    // when it saves.
    TConfig stale = WithFolders();  // loaded before the run started: no lock, no check
    TConfig run = WithFolders();
    run.Mail.dteLastCheck = 46000;
    run.Mail.tsLock = 46000.5;
    ASSERT_TRUE(run.SaveOptions());

    stale.EmployeeTerm = "Worker";
    // The order of the two saves is the point: this later one must bring in its own term, yet
    // leave the lock and the last check as it finds them in the file. Writing its initial values
    // there would release a lock that the other run still holds.
    ASSERT_TRUE(stale.SaveOptions());

    TConfig reread = WithFolders();
    reread.LoadOptions();
    EXPECT_DOUBLE_EQ(reread.Mail.tsLock, 46000.5);
    EXPECT_DOUBLE_EQ(reread.Mail.dteLastCheck, 46000);
    EXPECT_EQ(reread.EmployeeTerm, "Worker");
}

TEST_F(ConfigTest, SharedOptionsRoundTripAndKeepForeignKeys)
{
    // The config has no field for CustomKey or for the Private section. A save therefore has to
    // edit the existing file; writing a new one from the fields would drop both.
    WriteBytes(Data() + "TBHourwise.ini", "[Options]\nEmployeeTerm=Old\nCustomKey=kept\n[Private]\nNote=also kept\n");
    // The reports folder must exist, because a load replaces a missing one with a fallback and the
    // round trip would then seem to fail.
    std::filesystem::create_directories(Root() + "rep");

    TConfig saved = WithFolders();
    // Holds characters with a meaning in ini files, such as the quote, '=', ';' and brackets, next
    // to a space. The two beyond ASCII are both part of Windows-1252, so the password can come
    // back whole.
    saved.Mail.EMailPassword = "p\u00E4ss word \u20AC\"=;[x]";
    saved.Mail.EMailLoginID = "mailer";
    saved.Mail.From = "time@example.org";
    saved.Mail.HostAddress = "smtp.example.org";
    saved.Mail.SMTPPort = 2525;
    saved.Mail.Authentication = true;
    saved.Mail.dteLastCheck = 43466;
    saved.Mail.tsLock = 43466.123456789;
    saved.SendEmailReminders = true;
    saved.EmployeeTerm = "Mitarbeiter";
    saved.PhaseTerm = "Stage";
    saved.TimesheetRows = 15;
    saved.TimesheetEntryPeriod = 3;
    saved.StartOfWeek = 0;
    saved.HoursPerDay = 7.5;
    saved.MinimumBillingIncrement = 0.25;
    saved.Round = 0.1;
    // This flag and the next are true by default, so they are set to false; a key lost on the way
    // would otherwise read back as expected.
    saved.ManagersEditTimesheets = false;
    saved.HidePhaseColumn = false;
    saved.IDsInFirstColumn = true;
    saved.InvoicePrefix = "INV-";
    saved.ReportsPath = Root() + "rep/";
    saved.Language = "Deutsch";
    ASSERT_TRUE(saved.SaveOptions());

    TConfig loaded = WithFolders();
    loaded.LoadOptions();
    EXPECT_EQ(loaded.Mail.EMailPassword, saved.Mail.EMailPassword);
    EXPECT_EQ(loaded.Mail.EMailLoginID, "mailer");
    EXPECT_EQ(loaded.Mail.From, "time@example.org");
    EXPECT_EQ(loaded.Mail.HostAddress, "smtp.example.org");
    EXPECT_EQ(loaded.Mail.SMTPPort, 2525);
    EXPECT_TRUE(loaded.Mail.Authentication);
    EXPECT_EQ(loaded.Mail.dteLastCheck, 43466);
    // An exact comparison, so the file must hold enough digits to rebuild the same double. Six
    // decimals, for example, would give 43466.123457.
    EXPECT_EQ(loaded.Mail.tsLock, 43466.123456789);
    EXPECT_TRUE(loaded.SendEmailReminders);
    EXPECT_EQ(loaded.EmployeeTerm, "Mitarbeiter");
    EXPECT_EQ(loaded.PhaseTerm, "Stage");
    EXPECT_EQ(loaded.TimesheetRows, 15);
    EXPECT_EQ(loaded.TimesheetEntryPeriod, 3);
    EXPECT_EQ(loaded.StartOfWeek, 0);
    EXPECT_EQ(loaded.HoursPerDay, 7.5);
    EXPECT_EQ(loaded.MinimumBillingIncrement, 0.25);
    EXPECT_EQ(loaded.Round, 0.1);
    EXPECT_FALSE(loaded.ManagersEditTimesheets);
    EXPECT_FALSE(loaded.HidePhaseColumn);
    EXPECT_TRUE(loaded.IDsInFirstColumn);
    EXPECT_EQ(loaded.InvoicePrefix, "INV-");
    EXPECT_EQ(loaded.ReportsPath, Root() + "rep/");
    EXPECT_EQ(loaded.Language, "Deutsch");

    const IniFile file = IniFile::Open(saved.SharedIniFile(), FormatSettings::Invariant());
    EXPECT_EQ(file.ReadString("Options", "CustomKey", ""), "kept");
    EXPECT_EQ(file.ReadString("Private", "Note", ""), "also kept");
    EXPECT_EQ(file.ReadString("Settings", "Build", ""), "5.01");
    // The file must not show the password as typed, although the load above gets it back.
    EXPECT_NE(file.ReadString("MailOptions", "EMailPassword", ""), saved.Mail.EMailPassword);
    struct stat st {};
    ASSERT_EQ(::stat(saved.SharedIniFile().c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner and
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // holds the mail password
}

TEST_F(ConfigTest, SharedOptionsAreWrittenInTheirOrder)
{
    std::filesystem::create_directories(Data());
    TConfig cfg = WithFolders();
    ASSERT_TRUE(cfg.SaveOptions());
    std::vector<std::string> keys;
    // A section line has no '=', so find returns npos and substr keeps the whole line. Blank lines
    // are skipped, which leaves the spacing between sections free to change.
    for (const std::string& line : LinesOf(cfg.SharedIniFile()))
        if (!line.empty())
            keys.push_back(line.substr(0, line.find('=')));
    // Compared as a whole, so a key that is added, dropped or moved fails the test. A new option
    // needs its entry here at the place where it is written.
    const std::vector<std::string> expected = {
        "[MailOptions]",
        "LastCheck",
        "Lock",
        "SendEmailReminders",
        "EmailOnApproved",
        "HostAddress",
        "UseMAPI",
        "Authentication",
        "EMailLoginID",
        "EMailPassword",
        "DefaultFromEMailAddress",
        "SMTPPort",
        "[Options]",
        "EmployeeTerm",
        "ProjectTerm",
        "ClientTerm",
        "TaskTerm",
        "ActionTerm",
        "PhaseTerm",
        "DefaultPrevWeek",
        "PastTimeEntryPeriod",
        "TimesheetRows",
        "TimesheetAccountColumnWidth",
        "ManagersApproveTimesheets",
        "ManagersEditTimesheets",
        "DayOfWeek",
        "TimesheetEntryPeriod",
        "NoHolidaysOnWeekends",
        "DailyComments",
        "HideEquipment",
        "HideClientColumn",
        "HideProjectColumn",
        "HideTaskColumn",
        "HidePhaseColumn",
        "HideActionColumn",
        "HideCommentsColumn",
        "ForceProject",
        "ForceTask",
        "ForceClient",
        "ForcePhase",
        "ForceAction",
        "ManualTaskEntry",
        "ManualPhaseEntry",
        "MinBill",
        "HoursPerWeek",
        "MaxHoursPerWeek",
        "EnforceMaxHoursPerWeek",
        "HoursPerDay",
        "MaxSickDays",
        "UseWindowsLogin",
        "UserCanChangeAccounts",
        "IDInPullDowns",
        "HideIDColumn",
        "AllowUserReporting",
        "LimitProjectsByEmployee",
        "LimitTasksByEmployee",
        "AutoBackup",
        "BackupTimerInterval",
        "Round",
        "InvoicePrefix",
        "InvoiceApprovedTimeOnly",
        "ReportsPath",
        "Rounding",
        "RoundUp",
        "Language",
        "[Settings]",
        "Build",
    };
    EXPECT_EQ(keys, expected);
}

TEST_F(ConfigTest, FloatsFollowTheServerDecimalSeparator)
{
    std::filesystem::create_directories(Data());
    FormatSettings comma = FormatSettings::Invariant();
    comma.decimalSeparator = ',';
    TConfig commaServer = WithFolders(comma);
    commaServer.HoursPerDay = 7.5;
    ASSERT_TRUE(commaServer.SaveOptions());
    // Read as raw lines, because an IniFile opened with the same settings would hide which
    // separator was written. The build number is written as a float as well, so it becomes "5,01"
    // on this server.
    const auto lines = LinesOf(commaServer.SharedIniFile());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "HoursPerDay=7,5"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Build=5,01"), lines.end());

    TConfig sameServer = WithFolders(comma);
    sameServer.LoadOptions();
    EXPECT_EQ(sameServer.HoursPerDay, 7.5);
    // Reads the same file with a decimal point. "7,5" is then no number, so the default 8 applies,
    // not 7 or 75: servers that share this file need the same separator to share its floats.
    TConfig pointServer = WithFolders();
    pointServer.LoadOptions();
    EXPECT_EQ(pointServer.HoursPerDay, 8);
}

TEST_F(ConfigTest, UserOptionsRememberWhoSavedLast)
{
    // The user's options are spread over two sections, and Window is a key the config does not
    // know. The file has no key for IncludePreviousData, which is why it loads as false below.
    WriteBytes(UserData() + "TBHourwise.ini",
               "[Defaults]\nShowTips=0\nLastLogin=jane\nDefaultToPreviousWeeksTimesheet=1\n"
               "Window=kept\n[Options]\nNewExpenseRecordAfterSave=1\n");
    TConfig cfg = WithFolders();
    cfg.LoadUserOptions();
    EXPECT_FALSE(cfg.ShowTips);
    EXPECT_EQ(cfg.LastLogin, "jane");
    EXPECT_TRUE(cfg.DefaultToPreviousWeeksTimesheet);
    EXPECT_FALSE(cfg.IncludePreviousData);
    EXPECT_TRUE(cfg.NewExpenseRecordAfterSave);

    cfg.IncludePreviousData = true;
    // The name passed in is what gets stored as the last login. The config itself loaded "jane",
    // yet the next load gives "bob".
    ASSERT_TRUE(cfg.SaveUserOptions("bob"));
    TConfig reloaded = WithFolders();
    reloaded.LoadUserOptions();
    EXPECT_EQ(reloaded.LastLogin, "bob");
    EXPECT_TRUE(reloaded.IncludePreviousData);
    EXPECT_FALSE(reloaded.ShowTips);
    const IniFile file = IniFile::Open(cfg.UserIniFile, FormatSettings::Invariant());
    EXPECT_EQ(file.ReadString("Defaults", "Window", ""), "kept");
}

TEST_F(ConfigTest, MachineOptionsKeepTheDatabasePasswordScrambled)
{
    WriteBytes(MachineData() + "TBHourwise.ini", "[Options]\nInitialAdminPassword=x\nOther=1\n");
    TConfig cfg = WithFolders();
    // The last character, an omega, is not part of Windows-1252, while the others are. It is there
    // to show what happens to a password that the stored form cannot hold.
    cfg.DBPassword = "S\u00FC\u00DF \u20AC pass\u03A9";
    cfg.Protocol = "postgresql";
    cfg.WebServerPort = 9000;
    ASSERT_TRUE(cfg.SaveMachineOptions());

    const std::string bytes = ReadBytes(cfg.MachineIniFile);
    // Searches the raw bytes for the plain ASCII part of the password, which would be readable in
    // any encoding that keeps ASCII as it is.
    EXPECT_EQ(bytes.find("pass"), std::string::npos);
    const IniFile file = IniFile::Open(cfg.MachineIniFile, FormatSettings::Invariant());
    // The data folder is written to the machine file although Initialize does not take it from
    // there.
    EXPECT_EQ(file.ReadString("Options", "DataPath", ""), Data());
    // This config never loaded the file, so its own initial admin password is still the default.
    // The save must leave the file's "x" alone and not put that default over it.
    EXPECT_EQ(file.ReadString("Options", "InitialAdminPassword", ""), "x");
    EXPECT_EQ(file.ReadString("Options", "Other", ""), "1");
    struct stat st {};
    ASSERT_EQ(::stat(cfg.MachineIniFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TConfig loaded = WithFolders();
    loaded.LoadMachineOptions();
    EXPECT_EQ(loaded.DBPassword, "S\u00FC\u00DF \u20AC pass?");  // outside Windows-1252: lost
    EXPECT_EQ(loaded.Protocol, "postgresql");
    EXPECT_EQ(loaded.WebServerPort, 9000);
}

// A folder in place of an options file makes it unreadable (even for root).
TEST_F(ConfigTest, UnreadableFilesAreLoggedOnceOrReachTheCaller)
{
    struct Case {
        std::string blockedFile;
        bool loadThrows;
    };
    // An unreadable machine or user file is logged and its defaults are used. The shared file is
    // different: Initialize passes the error on, so the caller cannot go on with default options
    // in place of the installation's own.
    const Case cases[] = {
        {MachineData() + "TBHourwise.ini", false},
        {UserData() + "TBHourwise.ini", false},
        {Data() + "TBHourwise.ini", true},
    };
    for (const Case& c : cases) {
        // Clears the blocked folder of the previous case and also the log, which lies below
        // "common"; a line left there would spoil the count.
        std::filesystem::remove_all(Root() + "docs");
        std::filesystem::remove_all(Root() + "common");
        // The log goes to the data folder, which Initialize does not create.
        std::filesystem::create_directories(Data());
        std::filesystem::create_directories(c.blockedFile);

        TConfig cfg = MakeConfig();
        if (c.loadThrows) {
            EXPECT_THROW(cfg.Initialize(), ConfigError);
            continue;
        }
        cfg.Initialize();
        const auto log = LinesOf(Data() + "TBHErrors.log");
        // Asserted and not just expected, because the next line reads log[0]. One line also shows
        // that the same failure is not logged a second time further up.
        ASSERT_EQ(log.size(), 1u) << c.blockedFile;
        EXPECT_NE(log[0].find(c.blockedFile), std::string::npos) << log[0];
        EXPECT_EQ(cfg.Protocol, "mysql");
        EXPECT_EQ(cfg.LastLogin, "Administrator");
    }
}

TEST_F(ConfigTest, SaveFailuresAreLoggedOnceAndKeepTheValues)
{
    struct Case {
        std::string blockedFile;
        std::function<bool(TConfig&)> save;
    };
    // Unlike loading, saving treats the three files alike: the call returns false and throws
    // nothing, for the shared file too.
    const Case cases[] = {
        {MachineData() + "TBHourwise.ini", [](TConfig& c) { return c.SaveMachineOptions(); }},
        {UserData() + "TBHourwise.ini", [](TConfig& c) { return c.SaveUserOptions("bob"); }},
        {Data() + "TBHourwise.ini", [](TConfig& c) { return c.SaveOptions(); }},
    };
    for (const Case& c : cases) {
        // Without this the log would still hold the previous case's line, and the count below
        // would be 2.
        std::filesystem::remove_all(Root() + "docs");
        std::filesystem::remove_all(Root() + "common");
        std::filesystem::create_directories(c.blockedFile);
        std::filesystem::create_directories(Data());

        TConfig cfg = WithFolders();
        // Set to something other than the default "mysql", so a failed save that reset the config
        // would be noticed.
        cfg.Protocol = "firebird";
        EXPECT_FALSE(c.save(cfg));
        EXPECT_EQ(cfg.Protocol, "firebird");
        EXPECT_EQ(LinesOf(Data() + "TBHErrors.log").size(), 1u) << c.blockedFile;
    }
}

}  // namespace
}  // namespace hw
