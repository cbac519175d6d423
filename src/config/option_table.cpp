// The rows of the saved options and the two walks over them (read and write).
#include "config/option_table.h"

#include <stdexcept>

#include "config/config.h"
#include "config/folders.h"
#include "config/ini_file.h"
#include "config/scramble.h"

namespace hw {
namespace {

// Section names are part of the file format: changing one makes reads miss the stored values and
// fall back to the defaults. The same section may occur in several files, as "Options" does in all
// three, so a row is placed by its file and section together.
constexpr const char* kMailOptions = "MailOptions";
constexpr const char* kOptions = "Options";
constexpr const char* kSettings = "Settings";
constexpr const char* kDefaults = "Defaults";
// Appended straight to DataPath or AppPath, so both must already end with a delimiter. The slash
// at its own end lets the joined path equal the one ResolveReportsPath returns.
constexpr const char* kReportsFolderName = "Reports/";

// Written as "Build" by a row that has no field. It must stay a double, because WriteRow takes the
// default of such a row as one.
constexpr double kBuild = 5.01;

using enum OptionFile;
using enum OptionForm;

// One function address for each member, which serves two ends: calling it with a TConfig gives the
// pointer to the member, and OptionRowWith compares the addresses to find the row of a member.
template <auto Member>
constexpr auto Field = &OptionFieldOf<Member>;

// --- the rules ---

void EmptyMeansDefault(const OptionRow& row, TConfig& cfg)
{
    // Fits Text rows only; on another form std::get throws std::bad_variant_access. The
    // replacement is the row's fixed default, as DefaultText does not ask a defaultIn rule.
    std::string& text = *std::get<std::string*>(row.field(cfg));
    if (text.empty())
        text = DefaultText(row);
}

void ZeroMeansDefault(const OptionRow& row, TConfig& cfg)
{
    // Runs after ReadRow has narrowed the value to 16 bits, so it also catches numbers whose low
    // bits are all zero: 65536 for WebServerPort becomes 0 in the field and then 8888 here.
    uint16_t& word = *std::get<uint16_t*>(row.field(cfg));
    if (word == 0)
        word = static_cast<uint16_t>(std::get<int>(row.defaultValue));
}

constexpr OptionRule kDefaultWhenEmpty{.afterRead = EmptyMeansDefault};
// The terms: an empty one, read or typed, is the default word.
constexpr OptionRule kTerm{.afterRead = EmptyMeansDefault, .afterEntry = EmptyMeansDefault};
// Acts on reading only. The row that uses it must have the form Word and an int default, since
// ZeroMeansDefault takes exactly these types out of the variants.
constexpr OptionRule kDefaultWhenZero{.afterRead = ZeroMeansDefault};

// The two functions must stay each other's inverse: the field holds the plain text, and only the
// value handed to the file is scrambled. Changing one alone would make passwords that are already
// stored come back wrong.
constexpr OptionRule kScrambled{
    .fromFile = [](const TConfig&, const std::string& stored) { return UnscrambleText(stored); },
    .toFile = [](const TConfig&, const std::string& value) { return ScrambleText(value); },
};
// Works like kScrambled but with the other pair of functions. The two rules are not
// interchangeable, because a stored value can only be read back by the partner of the function
// that wrote it.
constexpr OptionRule kEnciphered{
    .fromFile = [](const TConfig&, const std::string& stored) { return DecipherText(stored); },
    .toFile = [](const TConfig&, const std::string& value) { return EncipherText(value); },
};

// An empty password in the file is the built-in one; only another one names a setup password.
constexpr OptionRule kAdminPassword{
    .afterRead =
        [](const OptionRow& row, TConfig& cfg) {
            // The default has to be filled in before the comparison. The other way round, an empty
            // password would differ from the built-in one and be taken for a named setup password.
            // Typing the built-in password into the file also leaves the flag false.
            EmptyMeansDefault(row, cfg);
            cfg.InitialAdminPasswordNamed = cfg.InitialAdminPassword != TConfig::kBuiltInAdminPassword;
        },
};

constexpr OptionRule kAtLeastOneRow{
    .afterRead =
        [](const OptionRow&, TConfig& cfg) {
            // A stored 0 is raised to 1, not to the row's default of 10, which applies only when
            // the key is missing. The check kRowCount accepts 0, so such a value can reach the
            // file.
            if (cfg.TimesheetRows == 0)
                cfg.TimesheetRows = 1;
        },
};

// A width is either none (0) or room for ten characters at least.
constexpr OptionRule kWidthOfTenOrMore{
    .afterRead =
        [](const OptionRow&, TConfig& cfg) {
            // Stored widths of 1 to 9 become 10; 0 keeps its meaning of no width, and 10 or more
            // stay as they are. So 4 is read as 10 and 12 as 12.
            if (cfg.TimesheetAccountColumnWidth >= 1 && cfg.TimesheetAccountColumnWidth <= 9)
                cfg.TimesheetAccountColumnWidth = 10;
        },
};

// Daily comments take the place of the comments column (DailyComments is read first).
constexpr OptionRule kHiddenByDailyComments{
    .afterRead = [](const OptionRow&,
                    TConfig& cfg) { cfg.HideCommentsColumn = cfg.HideCommentsColumn || cfg.DailyComments; },
};

// On in installations whose options were never saved (new ones); off where saved options lack
// it, so that an upgrade does not change what is billed.
constexpr OptionRule kApprovedOnlyWhenNew{
    .defaultIn = [](const IniFile& ini) -> OptionDefault { return !ini.ValueExists(kOptions, "HoursPerWeek"); },
};

// An empty or vanished folder falls back to the reports folder of the data folder, then of the
// program folder, then to the data folder's even though it is missing. The default folder is
// stored as empty text, so the installation can move.
std::string ResolveReportsPath(const TConfig& cfg, const std::string& stored)
{
    // DataPath and AppPath must be set in the configuration before the shared options are read.
    // The table cannot supply DataPath, as its row is written but not read.
    std::string path = stored;
    // The fallback changes the field, not just this lookup. After a stored folder has vanished,
    // the next save therefore writes the fallback, and the earlier path is gone from the file even
    // if the folder comes back later.
    if (path.empty() || !DirectoryExists(path)) {
        const std::string dataReports = cfg.DataPath + kReportsFolderName;
        const std::string appReports = cfg.AppPath + kReportsFolderName;
        // The data folder is asked first, so when both folders hold reports, those of the data
        // folder win over the ones in the program folder.
        if (DirectoryExists(dataReports))
            path = dataReports;
        else if (DirectoryExists(appReports))
            path = appReports;
        else
            path = dataReports;
    }
    // The delimiter is added whichever way the path was found, so the field has one form. With the
    // data folder "/srv/tb/", a stored "/srv/tb/Reports" becomes "/srv/tb/Reports/", which
    // StoredReportsPath then recognises as the default.
    return IncludeTrailingPathDelimiter(path);
}

std::string StoredReportsPath(const TConfig& cfg, const std::string& path)
{
    // An exact text comparison, which relies on the trailing delimiter that ResolveReportsPath
    // adds. Only the data folder's reports count as the default; the fallback in the program
    // folder is stored with its full path.
    if (path == cfg.DataPath + kReportsFolderName)
        return "";
    // The delimiter dropped here is put back by ResolveReportsPath at the next read, so the path
    // survives a save and a read unchanged.
    return ExcludeTrailingPathDelimiter(path);
}

constexpr OptionRule kReportsFolder{.fromFile = ResolveReportsPath, .toFile = StoredReportsPath};

// The reminder run owns its lock and last check: a save keeps what the file holds now rather than
// this session's copy, so that it neither clears a running reminder's lock nor moves its last
// check back. (Saves of the shared options run under the SharedOptionsLock.)
constexpr OptionRule kKeptFromFile{
    .beforeWrite =
        [](const OptionRow& row, TConfig& cfg, const IniFile& ini) {
            // The reference goes into the configuration itself, so a save also brings this
            // session's copy up to date with the file. The rule is meant for rows whose field is a
            // double, here the two of form Moment.
            double& moment = *std::get<double*>(row.field(cfg));
            // The session's own value is passed as the default and so is used when the file has no
            // entry yet. For the rule to work, the IniFile given to WriteOptions must already hold
            // the current content of the file, not start out empty.
            moment = ini.ReadDateTime(row.section, row.key, moment);
        },
};

// The checks of the configuration page, with their messages.
constexpr OptionCheck kMinimumBill{.form = EntryForm::Hours,
                                   .notValid = "is not a valid number of hours.",
                                   .inRange = [](double hours) { return hours < 24; },
                                   .refusal = "You cannot have a minimum bill time of 24 or more hours."};
// Shared by HoursPerWeek and MaxHoursPerWeek. The limit is 7 times 24 and is itself allowed: 168
// passes and 168.5 is refused.
constexpr OptionCheck kHoursOfAWeek{.form = EntryForm::Hours,
                                    .notValid = "is not a valid number of hours.",
                                    .inRange = [](double hours) { return hours <= 168; },
                                    .refusal = "You cannot have more than 168 hours in a work week."};
// Here 24 itself is accepted, unlike in kMinimumBill, where the value must stay below 24.
constexpr OptionCheck kHoursOfADay{.form = EntryForm::Hours,
                                   .notValid = "is not a valid number of hours.",
                                   .inRange = [](double hours) { return hours <= 24; },
                                   .refusal = "You cannot have more than 24 hours in a day."};
// The form Digits has no upper bound of its own, so the range does that work and also keeps the
// value within the 16-bit field. An entry of 70000 is of the form and gets the refusal about 365
// days; "abc" gets the notValid text.
constexpr OptionCheck kSickDays{.form = EntryForm::Digits,
                                .notValid = "is not a valid number of days.",
                                .inRange = [](double days) { return days < 366; },
                                .refusal = "You cannot have more than 365 sick days in a year."};
// Any text passes the form FirstNumber, which leaves the range as the only test here. That is why
// there is no notValid text: it could not be shown.
constexpr OptionCheck kRoundingFactor{.form = EntryForm::FirstNumber,
                                      .inRange = [](double factor) { return factor != 0; },
                                      .refusal = "You cannot have have a rounding factor of 0."};
// 52 passes and 53 is refused. As with the sick days, the range rather than the form keeps the
// number small enough for the Word field.
constexpr OptionCheck kPastWeeks{.form = EntryForm::Digits,
                                 .notValid = "is not a valid number of weeks.",
                                 .inRange = [](double weeks) { return weeks < 53; },
                                 .refusal = "You cannot have more than 52 weeks in a year."};
// No range and no refusal are needed: the form Word already limits the entry to digits up to
// 65535, and RefusalOf uses the notValid text for whatever fails that. A check that gains an
// inRange must gain a refusal too, as that is the text translated then.
constexpr OptionCheck kRowCount{.form = EntryForm::Word, .notValid = "is not a valid number of rows."};
// The entry is put in front of the text, so 70000 gives "70000 is not a valid SMTP port."
constexpr OptionCheck kSmtpPort{.form = EntryForm::Word, .notValid = "is not a valid SMTP port."};
// Without a notValid text, RefusalOf shows the refusal by itself and does not repeat the entry. An
// empty entry is accepted, so the address can be cleared.
constexpr OptionCheck kFromAddress{.form = EntryForm::EmailAddress,
                                   .refusal = "The entered default email address is not a valid email address."};

// clang-format off
constexpr OptionRow kTable[] = {
    // The machine options file: the database connection and the web port of this server.
    {.file = Machine, .section = kOptions, .key = "DataPath", .form = Text, .field = Field<&TConfig::DataPath>, .transfer = Transfer::WriteOnly},
    {.file = Machine, .section = kOptions, .key = "IPAddr", .form = Text, .field = Field<&SavedOptions::IPAddress>, .defaultValue = "127.0.0.1", .rule = &kDefaultWhenEmpty},
    {.file = Machine, .section = kOptions, .key = "Port", .form = Text, .field = Field<&SavedOptions::ServerPort>, .defaultValue = "0"},
    {.file = Machine, .section = kOptions, .key = "Protocol", .form = Text, .field = Field<&SavedOptions::Protocol>, .defaultValue = "mysql"},
    {.file = Machine, .section = kOptions, .key = "DataBaseName", .form = Text, .field = Field<&SavedOptions::DataBaseName>, .defaultValue = "tbhw"},
    {.file = Machine, .section = kOptions, .key = "DBUserName", .form = Text, .field = Field<&SavedOptions::DBUserName>, .defaultValue = "root"},
    {.file = Machine, .section = kOptions, .key = "DBPassword", .form = Text, .field = Field<&SavedOptions::DBPassword>, .rule = &kScrambled},
    {.file = Machine, .section = kOptions, .key = "WebServerPort", .form = Word, .field = Field<&SavedOptions::WebServerPort>, .defaultValue = 8888, .rule = &kDefaultWhenZero},
    {.file = Machine, .section = kOptions, .key = "MailCAFile", .form = Text, .field = Field<&TMail::CAFile>, .transfer = Transfer::ReadOnly},
    {.file = Machine, .section = kOptions, .key = "InitialAdminPassword", .form = Text, .field = Field<&SavedOptions::InitialAdminPassword>, .defaultValue = TConfig::kBuiltInAdminPassword, .transfer = Transfer::ReadOnly, .rule = &kAdminPassword},
    {.file = Machine, .section = kOptions, .key = "TypedLoginID", .form = Flag, .field = Field<&SavedOptions::TypedLoginID>, .defaultValue = false, .transfer = Transfer::ReadOnly},

    // The shared options file of the data folder: the mail settings, then the options.
    {.file = Shared, .section = kMailOptions, .key = "LastCheck", .form = Moment, .field = Field<&TMail::dteLastCheck>, .defaultValue = 0.0, .rule = &kKeptFromFile},
    {.file = Shared, .section = kMailOptions, .key = "Lock", .form = Moment, .field = Field<&TMail::tsLock>, .defaultValue = 0.0, .rule = &kKeptFromFile},
    {.file = Shared, .section = kMailOptions, .key = "SendEmailReminders", .form = Flag, .field = Field<&SavedOptions::SendEmailReminders>, .defaultValue = false},
    {.file = Shared, .section = kMailOptions, .key = "EmailOnApproved", .form = Flag, .field = Field<&SavedOptions::EmailOnApproved>, .defaultValue = false},
    {.file = Shared, .section = kMailOptions, .key = "HostAddress", .form = Text, .field = Field<&TMail::HostAddress>, .defaultValue = "mail"},
    {.file = Shared, .section = kMailOptions, .key = "UseMAPI", .form = Flag, .field = Field<&TMail::UseMAPI>, .defaultValue = false},
    {.file = Shared, .section = kMailOptions, .key = "Authentication", .form = Flag, .field = Field<&TMail::Authentication>, .defaultValue = false},
    {.file = Shared, .section = kMailOptions, .key = "EMailLoginID", .form = Text, .field = Field<&TMail::EMailLoginID>},
    {.file = Shared, .section = kMailOptions, .key = "EMailPassword", .form = Text, .field = Field<&TMail::EMailPassword>, .rule = &kEnciphered},
    {.file = Shared, .section = kMailOptions, .key = "DefaultFromEMailAddress", .form = Text, .field = Field<&TMail::From>, .check = &kFromAddress},
    {.file = Shared, .section = kMailOptions, .key = "SMTPPort", .form = Word, .field = Field<&TMail::SMTPPort>, .defaultValue = 25, .check = &kSmtpPort},

    {.file = Shared, .section = kOptions, .key = "EmployeeTerm", .form = Text, .field = Field<&SavedOptions::EmployeeTerm>, .defaultValue = "Employee", .rule = &kTerm},
    {.file = Shared, .section = kOptions, .key = "ProjectTerm", .form = Text, .field = Field<&SavedOptions::ProjectTerm>, .defaultValue = "Project", .rule = &kTerm},
    {.file = Shared, .section = kOptions, .key = "ClientTerm", .form = Text, .field = Field<&SavedOptions::ClientTerm>, .defaultValue = "Client", .rule = &kTerm},
    {.file = Shared, .section = kOptions, .key = "TaskTerm", .form = Text, .field = Field<&SavedOptions::TaskTerm>, .defaultValue = "Task", .rule = &kTerm},
    {.file = Shared, .section = kOptions, .key = "ActionTerm", .form = Text, .field = Field<&SavedOptions::ActionTerm>, .defaultValue = "Action", .rule = &kTerm},
    {.file = Shared, .section = kOptions, .key = "PhaseTerm", .form = Text, .field = Field<&SavedOptions::PhaseTerm>, .defaultValue = "Phase", .rule = &kTerm},
    {.file = Shared, .section = kOptions, .key = "DefaultPrevWeek", .form = Flag, .field = Field<&SavedOptions::DefaultPrevWeek>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "PastTimeEntryPeriod", .form = Word, .field = Field<&SavedOptions::PastTimeEntryPeriod>, .defaultValue = 0, .check = &kPastWeeks},
    {.file = Shared, .section = kOptions, .key = "TimesheetRows", .form = Word, .field = Field<&SavedOptions::TimesheetRows>, .defaultValue = 10, .rule = &kAtLeastOneRow, .check = &kRowCount},
    {.file = Shared, .section = kOptions, .key = "TimesheetAccountColumnWidth", .form = Word, .field = Field<&SavedOptions::TimesheetAccountColumnWidth>, .defaultValue = 0, .rule = &kWidthOfTenOrMore},
    {.file = Shared, .section = kOptions, .key = "ManagersApproveTimesheets", .form = Flag, .field = Field<&SavedOptions::ManagersApproveTimesheets>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "ManagersEditTimesheets", .form = Flag, .field = Field<&SavedOptions::ManagersEditTimesheets>, .defaultValue = true},
    {.file = Shared, .section = kOptions, .key = "DayOfWeek", .form = Word, .field = Field<&SavedOptions::StartOfWeek>, .defaultValue = 1},
    {.file = Shared, .section = kOptions, .key = "TimesheetEntryPeriod", .form = Word, .field = Field<&SavedOptions::TimesheetEntryPeriod>, .defaultValue = 1},
    {.file = Shared, .section = kOptions, .key = "NoHolidaysOnWeekends", .form = Flag, .field = Field<&SavedOptions::NoHolidaysOnWeekends>, .defaultValue = true},
    {.file = Shared, .section = kOptions, .key = "DailyComments", .form = Flag, .field = Field<&SavedOptions::DailyComments>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "HideEquipment", .form = Flag, .field = Field<&SavedOptions::HideEquipment>, .defaultValue = true},
    {.file = Shared, .section = kOptions, .key = "HideClientColumn", .form = Flag, .field = Field<&SavedOptions::HideClientColumn>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "HideProjectColumn", .form = Flag, .field = Field<&SavedOptions::HideProjectColumn>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "HideTaskColumn", .form = Flag, .field = Field<&SavedOptions::HideTaskColumn>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "HidePhaseColumn", .form = Flag, .field = Field<&SavedOptions::HidePhaseColumn>, .defaultValue = true},
    {.file = Shared, .section = kOptions, .key = "HideActionColumn", .form = Flag, .field = Field<&SavedOptions::HideActionColumn>, .defaultValue = true},
    {.file = Shared, .section = kOptions, .key = "HideCommentsColumn", .form = Flag, .field = Field<&SavedOptions::HideCommentsColumn>, .defaultValue = false, .rule = &kHiddenByDailyComments},
    {.file = Shared, .section = kOptions, .key = "ForceProject", .form = Flag, .field = Field<&SavedOptions::ForceProject>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "ForceTask", .form = Flag, .field = Field<&SavedOptions::ForceTask>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "ForceClient", .form = Flag, .field = Field<&SavedOptions::ForceClient>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "ForcePhase", .form = Flag, .field = Field<&SavedOptions::ForcePhase>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "ForceAction", .form = Flag, .field = Field<&SavedOptions::ForceAction>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "ManualTaskEntry", .form = Flag, .field = Field<&SavedOptions::ManualTaskEntry>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "ManualPhaseEntry", .form = Flag, .field = Field<&SavedOptions::ManualPhaseEntry>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "MinBill", .form = Number, .field = Field<&SavedOptions::MinimumBillingIncrement>, .defaultValue = 0.0, .check = &kMinimumBill},
    {.file = Shared, .section = kOptions, .key = "HoursPerWeek", .form = Number, .field = Field<&SavedOptions::HoursPerWeek>, .defaultValue = 40.0, .check = &kHoursOfAWeek},
    {.file = Shared, .section = kOptions, .key = "MaxHoursPerWeek", .form = Number, .field = Field<&SavedOptions::MaxHoursPerWeek>, .defaultValue = 0.0, .check = &kHoursOfAWeek},
    {.file = Shared, .section = kOptions, .key = "EnforceMaxHoursPerWeek", .form = Flag, .field = Field<&SavedOptions::EnforceMaxHoursPerWeek>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "HoursPerDay", .form = Number, .field = Field<&SavedOptions::HoursPerDay>, .defaultValue = 8.0, .check = &kHoursOfADay},
    {.file = Shared, .section = kOptions, .key = "MaxSickDays", .form = Word, .field = Field<&SavedOptions::MaxSickDays>, .defaultValue = 3, .check = &kSickDays},
    {.file = Shared, .section = kOptions, .key = "UseWindowsLogin", .form = Flag, .field = Field<&SavedOptions::UseWindowsLogin>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "UserCanChangeAccounts", .form = Flag, .field = Field<&SavedOptions::UserCanChangeAccounts>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "IDInPullDowns", .form = Flag, .field = Field<&SavedOptions::IDsInFirstColumn>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "HideIDColumn", .form = Flag, .field = Field<&SavedOptions::HideIDColumn>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "AllowUserReporting", .form = Flag, .field = Field<&SavedOptions::AllowUserReporting>, .defaultValue = true},
    {.file = Shared, .section = kOptions, .key = "LimitProjectsByEmployee", .form = Flag, .field = Field<&SavedOptions::LimitProjectsByEmployee>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "LimitTasksByEmployee", .form = Flag, .field = Field<&SavedOptions::LimitTasksByEmployee>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "AutoBackup", .form = Flag, .field = Field<&SavedOptions::AutoBackup>, .defaultValue = true},
    {.file = Shared, .section = kOptions, .key = "BackupTimerInterval", .form = Word, .field = Field<&SavedOptions::BackupTimerInterval>, .defaultValue = 60},
    {.file = Shared, .section = kOptions, .key = "Round", .form = Number, .field = Field<&SavedOptions::Round>, .defaultValue = 0.001, .check = &kRoundingFactor},
    {.file = Shared, .section = kOptions, .key = "InvoicePrefix", .form = Text, .field = Field<&SavedOptions::InvoicePrefix>},
    {.file = Shared, .section = kOptions, .key = "InvoiceApprovedTimeOnly", .form = Flag, .field = Field<&SavedOptions::InvoiceApprovedTimeOnly>, .defaultValue = true, .rule = &kApprovedOnlyWhenNew},
    {.file = Shared, .section = kOptions, .key = "ReportsPath", .form = Text, .field = Field<&SavedOptions::ReportsPath>, .rule = &kReportsFolder},
    {.file = Shared, .section = kOptions, .key = "Rounding", .form = Flag, .field = Field<&SavedOptions::Rounding>, .defaultValue = true},
    {.file = Shared, .section = kOptions, .key = "RoundUp", .form = Flag, .field = Field<&SavedOptions::RoundUp>, .defaultValue = false},
    {.file = Shared, .section = kOptions, .key = "Language", .form = Text, .field = Field<&SavedOptions::Language>, .defaultValue = "English"},
    {.file = Shared, .section = kSettings, .key = "Build", .form = Number, .defaultValue = kBuild, .transfer = Transfer::WriteOnly},

    // The user options file of the user data folder.
    {.file = User, .section = kDefaults, .key = "ShowTips", .form = Flag, .field = Field<&SavedOptions::ShowTips>, .defaultValue = true},
    {.file = User, .section = kDefaults, .key = "StartingTip", .form = Word, .field = Field<&SavedOptions::StartingTip>, .defaultValue = 1},
    {.file = User, .section = kDefaults, .key = "LastLogin", .form = Text, .field = Field<&SavedOptions::LastLogin>, .defaultValue = "Administrator"},
    {.file = User, .section = kDefaults, .key = "LastTable", .form = Word, .field = Field<&SavedOptions::LastTable>, .defaultValue = 0},
    {.file = User, .section = kDefaults, .key = "LastTableTab", .form = Word, .field = Field<&SavedOptions::LastTableTab>, .defaultValue = 0},
    {.file = User, .section = kDefaults, .key = "DefaultToPreviousWeeksTimesheet", .form = Flag, .field = Field<&SavedOptions::DefaultToPreviousWeeksTimesheet>, .defaultValue = false},
    {.file = User, .section = kDefaults, .key = "IncludePreviousData", .form = Flag, .field = Field<&SavedOptions::IncludePreviousData>, .defaultValue = false},
    {.file = User, .section = kOptions, .key = "NewExpenseRecordAfterSave", .form = Flag, .field = Field<&SavedOptions::NewExpenseRecordAfterSave>, .defaultValue = false},
    {.file = User, .section = kOptions, .key = "ClearFieldsOnNewExpenseRecord", .form = Flag, .field = Field<&SavedOptions::ClearFieldsOnNewExpenseRecord>, .defaultValue = false},
};
// clang-format on

OptionDefault DefaultOf(const OptionRow& row, const IniFile& ini)
{
    // A defaultIn rule takes precedence over the default in the row. For InvoiceApprovedTimeOnly,
    // a file that already has HoursPerWeek gives false although the row says true; a file without
    // it gives true.
    return row.rule && row.rule->defaultIn ? row.rule->defaultIn(ini) : row.defaultValue;
}

// The default must hold the type that belongs to the form: const char* for Text, bool for Flag,
// int for Word, double for Number and Moment. A mismatch compiles but throws
// std::bad_variant_access when the row is read. The row must have a field, too, since it is called
// without a test.
void ReadRow(const OptionRow& row, TConfig& cfg, const IniFile& ini)
{
    const OptionDefault defaultValue = DefaultOf(row, ini);
    const OptionField field = row.field(cfg);
    switch (row.form) {
    case Text: {
        // A default used for a missing key goes through fromFile just like a stored text. A row
        // with such a rule therefore needs its default in the form the file would hold, for
        // example scrambled, not plain.
        const std::string stored = ini.ReadString(row.section, row.key, std::get<const char*>(defaultValue));
        *std::get<std::string*>(field) = row.rule && row.rule->fromFile ? row.rule->fromFile(cfg, stored) : stored;
        break;
    }
    case Flag:
        *std::get<bool*>(field) = ini.ReadBool(row.section, row.key, std::get<bool>(defaultValue));
        break;
    case Word:
        // The field keeps the low 16 bits of what the file holds.
        *std::get<uint16_t*>(field) =
            static_cast<uint16_t>(ini.ReadInteger(row.section, row.key, std::get<int>(defaultValue)));
        break;
    case Number:
        *std::get<double*>(field) = ini.ReadFloat(row.section, row.key, std::get<double>(defaultValue));
        break;
    // Number and Moment both fill a double; the form alone decides whether the file's text is read
    // as a plain number or as a date and time. WriteRow must make the same choice for the value to
    // be readable again.
    case Moment:
        *std::get<double*>(field) = ini.ReadDateTime(row.section, row.key, std::get<double>(defaultValue));
        break;
    }
    // Runs once the field is filled, so the rule sees the converted and narrowed value. It may
    // also use fields of rows further up the table, as HideCommentsColumn does with DailyComments;
    // rows further down have not been read at that point.
    if (row.rule && row.rule->afterRead)
        row.rule->afterRead(row, cfg);
}

// The configuration is not const here because a beforeWrite rule may change the field before it is
// written.
void WriteRow(const OptionRow& row, TConfig& cfg, IniFile& ini)
{
    // A row without a field writes its default as a constant, and that default must be a double.
    // The test has to come first, because the code below calls row.field.
    if (!row.field) {
        ini.WriteFloat(row.section, row.key, std::get<double>(row.defaultValue));
        return;
    }
    // Has to run before the value is written: kKeptFromFile reads the moment now in the file into
    // the field, and the write below then puts that same moment back instead of the session's
    // older copy.
    if (row.rule && row.rule->beforeWrite)
        row.rule->beforeWrite(row, cfg, ini);
    const OptionField field = row.field(cfg);
    switch (row.form) {
    case Text: {
        const std::string& value = *std::get<std::string*>(field);
        // toFile returns a separate text, so the field keeps its plain value; after a save the
        // passwords in the configuration are still usable as they are.
        ini.WriteString(row.section, row.key, row.rule && row.rule->toFile ? row.rule->toFile(cfg, value) : value);
        break;
    }
    case Flag:
        ini.WriteBool(row.section, row.key, *std::get<bool*>(field));
        break;
    case Word:
        ini.WriteInteger(row.section, row.key, *std::get<uint16_t*>(field));
        break;
    case Number:
        ini.WriteFloat(row.section, row.key, *std::get<double*>(field));
        break;
    case Moment:
        ini.WriteDateTime(row.section, row.key, *std::get<double*>(field));
        break;
    }
}

}  // namespace

// The table is a constant with static lifetime, so the span and references to its rows stay valid
// while the program runs. The rows come in table order, which is also the order of reading and
// writing.
std::span<const OptionRow> OptionTable()
{
    return kTable;
}

// Finds the row by the address of its field function, the same &OptionFieldOf<Member> that Field
// names in the table. The reference points into the static table and may be kept.
const OptionRow& OptionRowWith(OptionField (*field)(TConfig&))
{
    for (const OptionRow& row : kTable) {
        // Comparing addresses needs no TConfig. Should a member ever be given two rows, the one
        // further up is returned.
        if (row.field == field)
            return row;
    }
    // Reached when a member has no row in the table, which is a mistake in the program rather than
    // in an options file; hence a logic_error instead of an empty result.
    throw std::logic_error("The field is no option of the options table");
}

std::string DefaultText(const OptionRow& row)
{
    // For Text rows only: with a default of another type std::get throws std::bad_variant_access.
    // A default that a rule works out from the file is not considered here.
    return std::get<const char*>(row.defaultValue);
}

// Fills only the fields whose rows belong to the given file, so each of the three files needs its
// own call. Table order matters, because an afterRead rule may build on a row read earlier.
// Reading the shared file also needs the data and program folders to be set, for the reports path.
void ReadOptions(OptionFile file, TConfig& cfg, const IniFile& ini)
{
    for (const OptionRow& row : kTable) {
        // Skipping WriteOnly rows is required for "Build", which has no field for ReadRow to fill.
        // It also leaves DataPath as the caller set it, whatever the machine file says.
        if (row.file == file && row.transfer != Transfer::WriteOnly)
            ReadRow(row, cfg, ini);
    }
}

// May change the configuration as well as the file: when the shared options are written, LastCheck
// and Lock take over the values that the file holds.
void WriteOptions(OptionFile file, TConfig& cfg, IniFile& ini)
{
    for (const OptionRow& row : kTable) {
        // ReadOnly rows such as MailCAFile and InitialAdminPassword are passed over, so this walk
        // neither adds these keys to the file nor replaces what was entered there by hand. In
        // particular, the setup password is not written out in clear text.
        if (row.file == file && row.transfer != Transfer::ReadOnly)
            WriteRow(row, cfg, ini);
    }
}

}  // namespace hw
