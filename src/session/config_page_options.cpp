// The configuration page's options: filled from the options object, checked in a fixed order,
// copied back on OK; the default timesheet grid; the enabling rules; the test e-mail.
#include <algorithm>
#include <filesystem>
#include <limits>

#include "config/default_timesheet.h"
#include "data/textfns.h"
#include "data/typed_number.h"
#include "session/config_network_page.h"
#include "session/user_session.h"
#include "web/basic_controls.h"
#include "web/grid.h"
#include "web/tab_control.h"

namespace hw {
namespace {

// Column numbers of sgTimesheet. FillDefaultTimesheet sizes the grid to 4 columns with a literal,
// so a column added here needs that number raised too.
enum Column { ClientColumn, ProjectColumn, TaskColumn, CommentColumn };

// Ties a check box to the option it edits. Because the option is a pointer to member, FillOptions
// and CopyOptions can run the same table in opposite directions, and an entry added to it is both
// shown and copied back.
struct BoolOption {
    const char* box;
    bool TConfig::*option;
};

// Every check box of the options that lives in the options object itself (the mail ones live in
// its TMail).
constexpr BoolOption kBoolOptions[] = {
    {"chkIDInPullDowns", &TConfig::IDsInFirstColumn},
    {"chkLimitProjectsByEmployee", &TConfig::LimitProjectsByEmployee},
    {"chkLimitTasksByEmployee", &TConfig::LimitTasksByEmployee},
    {"chkUserCanChangeAccounts", &TConfig::UserCanChangeAccounts},
    {"chkEnforceMaxHoursPerWeek", &TConfig::EnforceMaxHoursPerWeek},
    {"chkManagersApproveTimesheets", &TConfig::ManagersApproveTimesheets},
    {"chkManagersEditTimesheets", &TConfig::ManagersEditTimesheets},
    {"chkHideClientColumn", &TConfig::HideClientColumn},
    {"chkHideProjectColumn", &TConfig::HideProjectColumn},
    {"chkHideTaskColumn", &TConfig::HideTaskColumn},
    {"chkHidePhaseColumn", &TConfig::HidePhaseColumn},
    {"chkHideActionColumn", &TConfig::HideActionColumn},
    {"chkHideCommentsColumn", &TConfig::HideCommentsColumn},
    {"chkForceClient", &TConfig::ForceClient},
    {"chkForceProject", &TConfig::ForceProject},
    {"chkForceTask", &TConfig::ForceTask},
    {"chkForcePhase", &TConfig::ForcePhase},
    {"chkForceAction", &TConfig::ForceAction},
    {"chkNoHolidaysOnWeekends", &TConfig::NoHolidaysOnWeekends},
    {"chkDefaultToPreviousWeeksTimesheet", &TConfig::DefaultToPreviousWeeksTimesheet},
    {"chkIncludePreviousData", &TConfig::IncludePreviousData},
    {"chkSendEmailReminders", &TConfig::SendEmailReminders},
    {"chkEmailOnApproved", &TConfig::EmailOnApproved},
    {"chkInvoiceApprovedTimeOnly", &TConfig::InvoiceApprovedTimeOnly},
};

// Ties an edit to one of the renameable words. The default word serves twice:
// btnRestoreDefaultsClick puts it in the edit, and CopyOptions falls back on it when the edit was
// left empty.
struct TermOption {
    const char* edit;
    std::string TConfig::*term;
    const char* defaultWord;
};

constexpr TermOption kTerms[] = {
    {"edtEmployee", &TConfig::EmployeeTerm, "Employee"}, {"edtClient", &TConfig::ClientTerm, "Client"},
    {"edtProject", &TConfig::ProjectTerm, "Project"},    {"edtTask", &TConfig::TaskTerm, "Task"},
    {"edtAction", &TConfig::ActionTerm, "Action"},       {"edtPhase", &TConfig::PhaseTerm, "Phase"},
};

// Upper bound, 65535, for numbers stored in the uint16_t options. CopyOptions narrows with a plain
// cast, under which 65536 would wrap to 0, so the range has to be checked before that.
constexpr long long kMaxUInt16 = std::numeric_limits<uint16_t>::max();
// Item indexes of rgRounding, which must match the order of its buttons. Index 1 has no constant:
// it is the remaining case, rounding switched on with RoundUp false.
constexpr int kRoundingUp = 0;
constexpr int kRoundingNone = 2;
constexpr const char* kTestSender = "hourwise.test@example.com";

// Holds the one sender shared by all sessions. As a function-local static it is constructed on
// first use, so it can be installed whatever the initialization order of other units. Until then
// it is an empty std::function, which btnTestEmailClick tests for.
TestMailSender& InstalledTestMailSender()
{
    static TestMailSender sender;
    return sender;
}

// Compares plain ASCII ranges instead of using the locale's character classes, so bytes of
// accented letters fail, as do "+", blanks and "@" itself.
bool IsEmailCharacter(char c)
{
    return c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

// The value of a text of digits, leading zeros and all ("052" is 52); past the columns' nine
// digits it reads as kTooManyDigits.
long long WholeNumberOf(const std::string& digits)
{
    return static_cast<long long>(ReadTypedNumber(digits, FormatSettings{}, NumberForm::Whole).value_or(0));
}

// All digits and within the range of the option's 16-bit field.
bool IsSmallWholeNumber(const std::string& text)
{
    // The digits test comes first, so WholeNumberOf is only asked about text made of digits.
    // "65535" passes and "65536" does not.
    return IsAllDigits(text) && WholeNumberOf(text) <= kMaxUInt16;
}

// Builds the control name of a grid cell, such as "cboClient3" for row 3. FillDefaultTimesheet
// registers the controls under these names, and the click handlers and SaveDefaultTimesheet find
// them again by the same ones, so prefixes must agree in all of them.
std::string RowName(const char* prefix, int row)
{
    return prefix + std::to_string(row);
}

}  // namespace

// Replaces whatever was installed before. Passing an empty function uninstalls it, and the test
// button then reports that no sender is there.
void SetTestMailSender(TestMailSender sender)
{
    InstalledTestMailSender() = std::move(sender);
}

bool IsValidEmailAddress(std::string_view text)
{
    // The split is at the first "@". A second one ends up in the domain part and is turned down by
    // the character check at the end.
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos || text.find("..") != std::string_view::npos)
        return false;
    const std::string_view local = text.substr(0, at);
    const std::string_view domain = text.substr(at + 1);
    if (local.empty() || domain.size() < 4)
        return false;
    // The first dot of the domain counts, so for "b.c.de" the rest measured is "c.de", 4
    // characters long, and not just the last label.
    const std::size_t dot = domain.find('.');
    if (dot == std::string_view::npos || domain.size() - dot - 1 < 2)
        return false;
    return std::all_of(local.begin(), local.end(), IsEmailCharacter) &&
           std::all_of(domain.begin(), domain.end(), IsEmailCharacter);
}

// Decides which tabs this user may see, then opens one of those. The active index has to be set in
// each case, since a tab hidden in the loop must not stay the open one.
void TfrmConfig::ShowTabs()
{
    auto& tabs = Get<web::TabControl>("pgcOptions");
    const bool administrator = IsAdministrator(user_.cfg.SecurityLevel);
    for (int index = 0; index < tabs.TabCount(); ++index) {
        // In connection-only mode the security level plays no part: Network alone is shown, even
        // to an administrator. Otherwise administrators see every tab and other users just the
        // default timesheet.
        const bool shown = ChangeConnectionOnly ? index == Network : (administrator || index == DefaultTimesheet);
        tabs.Tab(index).SetVisible(shown);
    }
    if (ChangeConnectionOnly)
        tabs.SetActiveIndex(Network);
    else if (!administrator)
        tabs.SetActiveIndex(DefaultTimesheet);
    else
        tabs.SetActiveIndex(General);
}

// Offers one entry per ".lng" file in the Languages folder, named by the file without its
// extension: "German.lng" gives "German". CopyOptions stores that same text as the language.
void TfrmConfig::FillLanguages()
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed in, a folder that is absent or cannot be opened yields an empty
    // listing instead of an exception, so the page still opens, with no languages to choose from.
    for (const auto& entry : std::filesystem::directory_iterator(user_.cfg.DataPath + "Languages", error)) {
        if (entry.path().extension() == ".lng")
            names.push_back(entry.path().stem().string());
    }
    // Folder listings come in no fixed order here; sorted, the list reads the same every time.
    std::sort(names.begin(), names.end());
    auto& languages = Get<web::ComboBox>("cboLanguage");
    languages.SetItems(std::move(names));
    languages.SelectText(user_.cfg.Language);
}

void TfrmConfig::FillOptions()
{
    const TConfig& cfg = user_.cfg;
    // The same format settings are used here for display and in OptionsValid and CopyOptions for
    // reading, so a number left untouched is read back by the rules it was written with.
    const FormatSettings& fs = cfg.Formats();
    FillLanguages();
    // Has to come before the enabling calls at the end of this method, because they read the state
    // of boxes that are set here.
    for (const BoolOption& option : kBoolOptions)
        Get<web::CheckBox>(option.box).SetChecked(cfg.*option.option);
    for (const TermOption& term : kTerms)
        Get<web::Edit>(term.edit).SetText(cfg.*term.term);
    Get<web::Edit>("edtMinimumBillingIncrement").SetText(FloatToDisplayText(cfg.MinimumBillingIncrement, fs));
    Get<web::Edit>("edtHoursPerWeek").SetText(FloatToDisplayText(cfg.HoursPerWeek, fs));
    Get<web::Edit>("edtMaxHoursPerWeek").SetText(FloatToDisplayText(cfg.MaxHoursPerWeek, fs));
    Get<web::Edit>("edtHoursPerDay").SetText(FloatToDisplayText(cfg.HoursPerDay, fs));
    Get<web::Edit>("edtMaxSickDays").SetText(std::to_string(cfg.MaxSickDays));
    Get<web::Edit>("edtRoundingFactor").SetText(FloatToDisplayText(cfg.Round, fs));
    Get<web::Edit>("edtInvoicePrefix").SetText(cfg.InvoicePrefix);
    // The list has the days 0 to 6. A stored value beyond that selects nothing (-1), which
    // OptionsValid later notices and replaces with day 0.
    Get<web::ComboBox>("cboWeekStart").SetItemIndex(cfg.StartOfWeek <= 6 ? cfg.StartOfWeek : -1);
    Get<web::Edit>("edtTimesheetRows").SetText(std::to_string(cfg.TimesheetRows));
    Get<web::Edit>("edtPastTimeEntryPeriod").SetText(std::to_string(cfg.PastTimeEntryPeriod));
    // Periods 0 to 3 have a button. Any other stored value, say 7, shows no selection, and
    // CopyOptions then keeps the 7 unless the user picks a button.
    Get<web::RadioGroup>("rgTimesheetEntryPeriod")
        .SetItemIndex(cfg.TimesheetEntryPeriod <= 3 ? cfg.TimesheetEntryPeriod : -1);
    // Two options become one choice: no rounding is 2 whatever RoundUp says, rounding up is 0, and
    // rounding without RoundUp is 1. CopyOptions makes the reverse translation.
    Get<web::RadioGroup>("rgRounding").SetItemIndex(!cfg.Rounding ? kRoundingNone : cfg.RoundUp ? kRoundingUp : 1);
    // Called directly so that the factor's edit is enabled or disabled to match the selection just
    // set, without waiting for a click.
    rgRoundingClick();

    Get<web::CheckBox>("chkUseMAPI").SetChecked(cfg.Mail.UseMAPI);
    Get<web::CheckBox>("chkAuthentication").SetChecked(cfg.Mail.Authentication);
    Get<web::Edit>("edtEmailLoginID").SetText(cfg.Mail.EMailLoginID);
    Get<web::Edit>("edtSMTPHost").SetText(cfg.Mail.HostAddress);
    Get<web::Edit>("edtSMTPPort").SetText(std::to_string(cfg.Mail.SMTPPort));
    Get<web::Edit>("edtDefaultFromEMailAddress").SetText(cfg.Mail.From);
    // The stored passwords never go to the browser; an empty field keeps them.
    EnableEMailControls();
    chkDefaultToPreviousWeeksTimesheetAsyncClick();
}

// Counts the title row too, so the entry rows are 1 to GridRows() - 1. It is the size the grid was
// built with, which may differ from cfg.TimesheetRows once CopyOptions has stored a new number.
int TfrmConfig::GridRows() const
{
    return gridRows_;
}

// The grid: a title row and TimesheetRows - 1 rows of client, project and task pick-lists and a
// comment, filled from the default timesheet file.
void TfrmConfig::FillDefaultTimesheet()
{
    TConfig& cfg = user_.cfg;
    DataFns& data = user_.Data();
    auto& grid = Get<web::Grid>("sgTimesheet");
    // At least the title row remains when TimesheetRows is 0. With 10 the grid has rows 0 to 9, of
    // which 1 to 9 take entries.
    gridRows_ = std::max<int>(cfg.TimesheetRows, 1);
    grid.Resize(gridRows_, 4);
    grid.SetCellText(0, ClientColumn, cfg.ClientTerm);
    grid.SetCellText(0, ProjectColumn, cfg.ProjectTerm);
    grid.SetCellText(0, TaskColumn, cfg.TaskTerm);
    grid.SetCellText(0, CommentColumn, user_.TranslateMessage("Comment"));

    // A file that cannot be read is logged and leaves this list empty, so the user gets a blank
    // grid instead of a page that fails to open.
    std::vector<DefaultTimesheetRow> saved;
    try {
        saved = ReadDefaultTimesheet(cfg.UserDataPath + kDefaultTimesheetFileName);
    } catch (const ConfigError& e) {
        cfg.AppendToErrorLog(e.what());
    }
    // Pads with blank rows so that the index row - 1 below exists for each grid row, however short
    // the file is. The maximum keeps the resize from cutting off rows when the file is longer than
    // the grid.
    saved.resize(std::max<std::size_t>(saved.size(), static_cast<std::size_t>(gridRows_)));
    PickList clients;
    // The client list does not depend on the row, so it is loaded once and given to each row.
    // Projects and tasks depend on the row's own IDs and are loaded inside the loop.
    data.LoadClientList(clients, true);
    // Turns a stored ID into the text for the pick-list: the ID itself when IDs are displayed,
    // otherwise the name looked up with the given DataFns method. An empty ID stays empty and is
    // not looked up.
    const auto shown = [&](const std::string& id, std::string (DataFns::*describe)(const std::string&)) {
        return cfg.IDsInFirstColumn || id.empty() ? id : (data.*describe)(id);
    };
    for (int row = 1; row < gridRows_; ++row) {
        // Grid row 1 holds the first saved row, because row 0 is the title. SaveDefaultTimesheet
        // writes in the same order.
        const DefaultTimesheetRow& line = saved[static_cast<std::size_t>(row - 1)];
        auto& client = grid.SetCellControl<web::ComboBox>(row, ClientColumn, RowName("cboClient", row));
        // The tag carries the row number to the change handler, so one handler serves the client
        // boxes of all rows. The project box below does the same.
        client.SetTag(row);
        client.SetAccessibleName(cfg.ClientTerm + ", row " + std::to_string(row));
        client.SetItems(clients);
        client.SelectText(shown(line.clientID, &DataFns::GetClientName));
        client.OnAsyncChange = [this](web::Control& sender) { cboClientAsyncClick(sender.Tag()); };

        PickList projects;
        data.LoadProjectList(projects, line.clientID, cfg.EmployeeID, false, true);
        auto& project = grid.SetCellControl<web::ComboBox>(row, ProjectColumn, RowName("cboProject", row));
        project.SetTag(row);
        project.SetAccessibleName(cfg.ProjectTerm + ", row " + std::to_string(row));
        project.SetItems(std::move(projects));
        project.SelectText(shown(line.projectID, &DataFns::GetProjectDescription));
        project.OnAsyncChange = [this](web::Control& sender) { cboProjectAsyncClick(sender.Tag()); };

        PickList tasks;
        data.LoadTaskList(tasks, line.projectID, cfg.EmployeeID, true);
        auto& task = grid.SetCellControl<web::ComboBox>(row, TaskColumn, RowName("cboTask", row));
        // The task box gets neither tag nor handler, since no other list in the row depends on it.
        task.SetItems(std::move(tasks));
        task.SetAccessibleName(cfg.TaskTerm + ", row " + std::to_string(row));
        task.SelectText(shown(line.taskID, &DataFns::GetTaskDescription));

        auto& comment = grid.SetCellControl<web::Edit>(row, CommentColumn, RowName("edtComment", row));
        comment.SetText(line.comment);
        comment.SetAccessibleName("Comment, row " + std::to_string(row));
        comment.SetMaxLength(255);
    }
}

// Narrows the row's projects to the newly chosen client, then passes on to the project handler so
// that the tasks follow. The box holds display text, so it is turned into an ID first; an empty
// box passes an empty ID without a lookup.
void TfrmConfig::cboClientAsyncClick(int row)
{
    DataFns& data = user_.Data();
    const std::string client = Get<web::ComboBox>(RowName("cboClient", row)).Text();
    PickList projects;
    data.LoadProjectList(projects, client.empty() ? "" : data.GetClientID(client), user_.cfg.EmployeeID, false, true);
    Get<web::ComboBox>(RowName("cboProject", row)).SetItems(std::move(projects));
    // Must follow the new project list, because the handler reads the project box to decide which
    // tasks to load.
    cboProjectAsyncClick(row);
}

// Reloads the row's tasks for its project. It runs both when the user changes the project and as
// the second step after a change of client.
void TfrmConfig::cboProjectAsyncClick(int row)
{
    DataFns& data = user_.Data();
    const std::string project = Get<web::ComboBox>(RowName("cboProject", row)).Text();
    PickList tasks;
    data.LoadTaskList(tasks, project.empty() ? "" : data.GetProjectID(project), user_.cfg.EmployeeID, true);
    Get<web::ComboBox>(RowName("cboTask", row)).SetItems(std::move(tasks));
}

// Writes the grid to the user's default timesheet file, turning the displayed texts back into IDs.
// A failed write goes to the error log and is not reported to the caller, so saving the other
// options continues.
void TfrmConfig::SaveDefaultTimesheet()
{
    DataFns& data = user_.Data();
    // The reverse of the conversion in FillDefaultTimesheet. Empty boxes give an empty ID and skip
    // the lookup.
    const auto id = [&](const std::string& box, std::string (DataFns::*lookup)(const std::string&)) {
        const std::string text = Get<web::ComboBox>(box).Text();
        return text.empty() ? std::string() : (data.*lookup)(text);
    };
    std::vector<DefaultTimesheetRow> rows;
    // Runs over the rows actually built, not cfg.TimesheetRows, since controls exist only for
    // those.
    for (int row = 1; row < GridRows(); ++row) {
        // Blank rows are written as well, so an entry in row 5 is still in row 5 when the page is
        // next opened.
        rows.push_back({id(RowName("cboClient", row), &DataFns::GetClientID),
                        id(RowName("cboProject", row), &DataFns::GetProjectID),
                        id(RowName("cboTask", row), &DataFns::GetTaskID),
                        Get<web::Edit>(RowName("edtComment", row)).Text()});
    }
    try {
        WriteDefaultTimesheet(user_.cfg.UserDataPath + kDefaultTimesheetFileName, rows);
    } catch (const ConfigError& e) {
        user_.cfg.AppendToErrorLog(e.what());
    }
}

// The one tab users below A see: the grid's file and its two check boxes (user options).
void TfrmConfig::SaveDefaultTimesheetTab()
{
    SaveDefaultTimesheet();
    TConfig& cfg = user_.cfg;
    // Copies these two boxes by name instead of running kBoolOptions, so the options on tabs this
    // user cannot see are left alone.
    cfg.DefaultToPreviousWeeksTimesheet = Get<web::CheckBox>("chkDefaultToPreviousWeeksTimesheet").Checked();
    cfg.IncludePreviousData = Get<web::CheckBox>("chkIncludePreviousData").Checked();
    cfg.SaveUserOptions();
}

// Opens the tab with the offending field before showing the message. It returns false in every
// case so that a check can end with "return Refuse(...)".
bool TfrmConfig::Refuse(Tab tab, const std::string& message)
{
    Get<web::TabControl>("pgcOptions").SetActiveIndex(tab);
    Session().ShowMessage(message);
    return false;
}

// The checks of OK before the connection's, in their order; the first failure is shown.
bool TfrmConfig::OptionsValid()
{
    const FormatSettings& fs = user_.cfg.Formats();
    const auto text = [this](const char* name) { return Get<web::Edit>(name).Text(); };
    // Puts the user's own entry in front of the translated phrase, as in "abc is not a valid
    // number of hours."
    const auto x = [this](const std::string& entry, const char* phrase) {
        return entry + " " + user_.TranslateMessage(phrase);
    };
    // Hours are read as the timesheet reads them ("7,5", "7.5", "7:30").
    const auto hours = [&](const std::string& entry) { return ReadTypedNumber(entry, fs, NumberForm::Hours); };

    // The language box takes only entries of its list (or none), so the language needs no check.
    const std::string increment = text("edtMinimumBillingIncrement");
    // An entry that cannot be read gives an empty optional, so this test has to stand before the
    // dereference in the range check below it.
    if (!hours(increment))
        return Refuse(General, x(increment, "is not a valid number of hours."));
    // Here 24 itself is refused, while hours per day further down may be exactly 24.
    if (*hours(increment) >= 24)
        return Refuse(General, user_.TranslateMessage("You cannot have a minimum bill time of 24 or more hours."));
    for (const char* name : {"edtHoursPerWeek", "edtMaxHoursPerWeek"}) {
        const std::string entry = text(name);
        if (!hours(entry))
            return Refuse(Intervals, x(entry, "is not a valid number of hours."));
        // 168 is 7 days of 24 hours. Exactly 168 is accepted.
        if (*hours(entry) > 168)
            return Refuse(Intervals, user_.TranslateMessage("You cannot have more than 168 hours in a work week."));
    }
    const std::string perDay = text("edtHoursPerDay");
    if (!hours(perDay))
        return Refuse(Intervals, x(perDay, "is not a valid number of hours."));
    if (*hours(perDay) > 24)
        return Refuse(Intervals, user_.TranslateMessage("You cannot have more than 24 hours in a day."));
    const std::string sickDays = text("edtMaxSickDays");
    if (!IsAllDigits(sickDays))
        return Refuse(Intervals, x(sickDays, "is not a valid number of days."));
    if (WholeNumberOf(sickDays) >= 366)
        return Refuse(Intervals, user_.TranslateMessage("You cannot have more than 365 sick days in a year."));
    const int rounding = Get<web::RadioGroup>("rgRounding").ItemIndex();
    // The factor matters only while rounding is on. With no rounding its edit is disabled and a 0
    // in it is let through.
    if (rounding != kRoundingNone && FirstNumberIn(text("edtRoundingFactor"), fs) == 0)
        return Refuse(Reporting, user_.TranslateMessage("You cannot have have a rounding factor of 0."));
    auto& weekStart = Get<web::ComboBox>("cboWeekStart");
    // Without this correction the index -1 would reach CopyOptions, whose cast to uint16_t would
    // store 65535 as the first day of the week.
    if (weekStart.ItemIndex() < 0) {
        // The day is corrected and the save goes on after the message.
        Refuse(Timesheet, x(weekStart.Text(), "is not a valid day."));
        weekStart.SetItemIndex(0);
    }
    const std::string past = text("edtPastTimeEntryPeriod");
    if (!IsAllDigits(past))
        return Refuse(Timesheet, x(past, "is not a valid number of weeks."));
    if (WholeNumberOf(past) >= 53)
        return Refuse(Timesheet, user_.TranslateMessage("You cannot have more than 52 weeks in a year."));
    const std::string rows = text("edtTimesheetRows");
    // No limit of its own beyond the 16-bit field: "65535" is accepted, "65536" is refused before
    // CopyOptions could wrap it to 0.
    if (!IsSmallWholeNumber(rows))
        return Refuse(Timesheet, x(rows, "is not a valid number of rows."));
    return EMailFieldsValid();
}

// The last part of OptionsValid. Port and sender address are checked for form even when no mail is
// to be sent; host and sender become mandatory only when reminders or approval mails are switched
// on.
bool TfrmConfig::EMailFieldsValid()
{
    auto& port = Get<web::Edit>("edtSMTPPort");
    // The default is written into the edit itself, so the user sees it and CopyMailFields reads it
    // from there.
    if (port.Text().empty())
        port.SetText("25");
    if (!IsSmallWholeNumber(port.Text()))
        return Refuse(EMail, port.Text() + " " + user_.TranslateMessage("is not a valid SMTP port."));
    const std::string from = Get<web::Edit>("edtDefaultFromEMailAddress").Text();
    if (!from.empty() && !IsValidEmailAddress(from))
        return Refuse(EMail, user_.TranslateMessage("The entered default email address is not a valid email address."));
    if (Get<web::CheckBox>("chkSendEmailReminders").Checked() || Get<web::CheckBox>("chkEmailOnApproved").Checked()) {
        // MAPI does without an SMTP host, so an empty one is refused only when MAPI is off. The
        // sender address is needed either way.
        if (!Get<web::CheckBox>("chkUseMAPI").Checked() && Get<web::Edit>("edtSMTPHost").Text().empty())
            return Refuse(EMail, user_.TranslateMessage("You must enter an SMTP mail host."));
        if (from.empty())
            return Refuse(EMail, user_.TranslateMessage("You must enter a default from email address."));
    }
    return true;
}

// Shared by OK and the test button. It leaves out the From address, which CopyOptions copies
// separately and the test button uses as the recipient.
void TfrmConfig::CopyMailFields(TMail& mail)
{
    mail.HostAddress = Get<web::Edit>("edtSMTPHost").Text();
    const long long port = FirstIntegerIn(Get<web::Edit>("edtSMTPPort").Text());
    // The test button gets here without the checks of EMailFieldsValid, so the range is enforced
    // again: 0, a negative number or 70000 becomes 25. On OK a "0" passes the check and is turned
    // into 25 here as well.
    mail.SMTPPort = static_cast<uint16_t>(port > 0 && port <= kMaxUInt16 ? port : 25);
    mail.UseMAPI = Get<web::CheckBox>("chkUseMAPI").Checked();
    mail.Authentication = Get<web::CheckBox>("chkAuthentication").Checked();
    mail.EMailLoginID = Get<web::Edit>("edtEmailLoginID").Text();
    auto& password = Get<web::Edit>("edtEmailPassword");
    // FillOptions does not show the stored password, so an empty field means "unchanged" and must
    // not overwrite it. Removing the password takes the chkClearEmailPassword box.
    if (!password.Text().empty())
        mail.EMailPassword = password.Text();
}

// Moves the page's values into the options object and expects OptionsValid to have passed: hours
// that cannot be read would be stored as 0, and the casts to 16 bits do no range check.
void TfrmConfig::CopyOptions()
{
    // The grid's texts are names or IDs by the display the page was opened with; they are turned
    // into IDs before a changed "IDs in first column" switches the lookups over.
    SaveDefaultTimesheet();
    TConfig& cfg = user_.cfg;
    const FormatSettings& fs = cfg.Formats();
    const auto text = [this](const char* name) { return Get<web::Edit>(name).Text(); };
    const auto hours = [&](const char* name) { return ReadTypedNumber(text(name), fs, NumberForm::Hours).value_or(0); };
    cfg.MinimumBillingIncrement = hours("edtMinimumBillingIncrement");
    cfg.HoursPerWeek = hours("edtHoursPerWeek");
    cfg.MaxHoursPerWeek = hours("edtMaxHoursPerWeek");
    cfg.HoursPerDay = hours("edtHoursPerDay");
    cfg.Round = FirstNumberIn(text("edtRoundingFactor"), fs);
    cfg.MaxSickDays = static_cast<uint16_t>(WholeNumberOf(text("edtMaxSickDays")));
    cfg.TimesheetRows = static_cast<uint16_t>(WholeNumberOf(text("edtTimesheetRows")));
    cfg.PastTimeEntryPeriod = static_cast<uint16_t>(WholeNumberOf(text("edtPastTimeEntryPeriod")));
    cfg.StartOfWeek = static_cast<uint16_t>(Get<web::ComboBox>("cboWeekStart").ItemIndex());
    const int period = Get<web::RadioGroup>("rgTimesheetEntryPeriod").ItemIndex();
    // No button selected means the stored period had none to show, so it is kept as it was.
    cfg.TimesheetEntryPeriod = static_cast<uint16_t>(period >= 0 ? period : cfg.TimesheetEntryPeriod);
    const int rounding = Get<web::RadioGroup>("rgRounding").ItemIndex();
    // With no rounding both flags become false, so a RoundUp stored earlier does not survive that
    // choice.
    cfg.Rounding = rounding != kRoundingNone;
    cfg.RoundUp = rounding == kRoundingUp;
    for (const BoolOption& option : kBoolOptions)
        cfg.*option.option = Get<web::CheckBox>(option.box).Checked();
    cfg.Language = Get<web::ComboBox>("cboLanguage").Text();
    cfg.InvoicePrefix = text("edtInvoicePrefix");
    for (const TermOption& term : kTerms) {
        const std::string word = text(term.edit);
        // A term is not left blank: clearing edtClient brings back "Client".
        cfg.*term.term = word.empty() ? term.defaultWord : word;
    }
    CopyMailFields(cfg.Mail);
    // Comes after CopyMailFields so that the tick wins, even over a password typed at the same
    // time.
    if (Get<web::CheckBox>("chkClearEmailPassword").Checked())
        cfg.Mail.EMailPassword.clear();
    // Takes the typed password out of the control once it is stored. The empty field then means
    // "keep it" the next time the page is saved.
    Get<web::Edit>("edtEmailPassword").SetText("");
    cfg.Mail.From = text("edtDefaultFromEMailAddress");
}

// Changes only the edits. The options keep their words until OK runs CopyOptions, so cancelling
// discards the restored defaults.
void TfrmConfig::btnRestoreDefaultsClick()
{
    for (const TermOption& term : kTerms)
        Get<web::Edit>(term.edit).SetText(term.defaultWord);
}

void TfrmConfig::rgRoundingClick()
{
    Get<web::Edit>("edtRoundingFactor").SetEnabled(Get<web::RadioGroup>("rgRounding").ItemIndex() != kRoundingNone);
}

// The two ways of prefilling a week exclude each other: with last week's timesheet as the default
// the grid is disabled and "include previous data" becomes available, and the reverse without it.
// A disabled grid keeps its contents and SaveDefaultTimesheet still writes them.
void TfrmConfig::chkDefaultToPreviousWeeksTimesheetAsyncClick()
{
    const bool previous = Get<web::CheckBox>("chkDefaultToPreviousWeeksTimesheet").Checked();
    Get<web::CheckBox>("chkIncludePreviousData").SetEnabled(previous);
    Get<web::Grid>("sgTimesheet").SetEnabled(!previous);
}

// The e-mail tab's rules in one place: sending at all, then MAPI, then authentication.
void TfrmConfig::EnableEMailControls()
{
    // Each level includes the one before, so login implies smtp and smtp implies sending. With
    // reminders and MAPI both on, the sender address and test button are enabled, while host, port
    // and login stay disabled even if authentication is ticked.
    const bool sending =
        Get<web::CheckBox>("chkSendEmailReminders").Checked() || Get<web::CheckBox>("chkEmailOnApproved").Checked();
    const bool smtp = sending && !Get<web::CheckBox>("chkUseMAPI").Checked();
    const bool login = smtp && Get<web::CheckBox>("chkAuthentication").Checked();
    // The lists mix labels, edits, boxes and a button, so they go through Find, which needs no
    // control type, instead of the typed Get.
    for (const char* name : {"chkUseMAPI", "lblDefaultFrom", "edtDefaultFromEMailAddress", "btnTestEmail"})
        Find(name)->SetEnabled(sending);
    for (const char* name : {"chkAuthentication", "lblSMTPHost", "edtSMTPHost", "lblSMTPPort", "edtSMTPPort"})
        Find(name)->SetEnabled(smtp);
    for (const char* name :
         {"lblEmailLoginID", "edtEmailLoginID", "lblEmailPassword", "edtEmailPassword", "chkClearEmailPassword"})
        Find(name)->SetEnabled(login);
}

void TfrmConfig::chkSendEmailRemindersAsyncClick()
{
    EnableEMailControls();
}

void TfrmConfig::chkUseMAPIAsyncClick()
{
    EnableEMailControls();
}

void TfrmConfig::chkAuthenticationAsyncClick()
{
    EnableEMailControls();
}

// Tries the mail settings as they stand on the page, without waiting for OK. The message goes from
// a fixed sender to the address in the default From field, so the user receives it there.
void TfrmConfig::btnTestEmailClick()
{
    TMail& mail = user_.cfg.Mail;
    CopyMailFields(mail);
    const TestMail message{kTestSender, Get<web::Edit>("edtDefaultFromEMailAddress").Text(), "Test please ignore",
                           "Testing Hourwise email setup, please ignore"};
    // Without an address there is nobody to send to, and the click ends without a message.
    if (message.to.empty())
        return;
    const TestMailSender& send = InstalledTestMailSender();
    // Calling an empty std::function would throw std::bad_function_call, so a missing sender is
    // turned into an error text like those the sender returns.
    const std::string error =
        send ? send(user_.Connection(), mail, message) : "No mail sender is installed on this server.";
    // An empty error means the message was put in the outbox. That is why the text says queued and
    // not sent: delivery happens later.
    Session().ShowMessage(error.empty() ? user_.TranslateMessage("Test email queued.") : error);
}

}  // namespace hw
