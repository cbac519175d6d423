// The configuration page's options: filled from the options object, checked in a fixed order,
// copied back on OK; the default timesheet grid; the enabling rules; the test e-mail.
#include <algorithm>
#include <filesystem>
#include <limits>

#include "config/default_timesheet.h"
#include "data/textfns.h"
#include "options/config_page.h"
#include "session/user_session.h"

namespace hw {
namespace {

// Moves option values between the session's options object and the page's controls, mostly through
// tables that bind one option row to one control. Fill shows the values, Valid checks the edits
// and stops at the first refusal, and CopyOne writes a control's entry back, so a bound option
// needs no code of its own in any of the three. The default timesheet grid works beside the
// tables: its rows are read from and written to a file, and its pick-lists narrow from client to
// project to task. Copying assumes the checks have passed, and the grid has to be saved before the
// options are copied.
enum Column { ClientColumn, ProjectColumn, TaskColumn, CommentColumn };

// Held as long long so that CopySmtpPort compares a port before it is narrowed to 16 bits.
constexpr long long kMaxUInt16 = std::numeric_limits<uint16_t>::max();
// Entry indexes of rgRounding. The entry between them, 1, stands for Rounding set with RoundUp
// clear.
constexpr int kRoundingUp = 0;
constexpr int kRoundingNone = 2;
constexpr const char* kTestSender = "hourwise.test@example.com";

// The one sender of the process, shared by all sessions. As a local static it is built on first
// use, so it can be installed from any start-up code; until then it is an empty std::function,
// which btnTestEmailClick tests for.
TestMailSender& InstalledTestMailSender()
{
    static TestMailSender sender;
    return sender;
}

// Gives each row's controls a name of their own: "cboClient" and 3 become "cboClient3".
std::string RowName(const char* prefix, int row)
{
    return prefix + std::to_string(row);
}

// The default of a row as an entry shows it.
std::string DefaultEntry(const OptionRow& row)
{
    return std::visit(
        [](auto value) -> std::string {
            // The choice is made at compile time because std::to_string takes no const char*; a
            // plain if would not compile for text defaults.
            if constexpr (std::is_same_v<decltype(value), const char*>)
                return value;
            else
                return std::to_string(value);
        },
        row.defaultValue);
}

}  // namespace

void SetTestMailSender(TestMailSender sender)
{
    InstalledTestMailSender() = std::move(sender);
}

void TfrmConfig::ShowTabs()
{
    web::TabControl& tabs = ui_.pgcOptions;
    const bool administrator = IsAdministrator(User().state.SecurityLevel);
    for (int index = 0; index < tabs.TabCount(); ++index) {
        // Connection-only mode is decided first, whatever the user's level. Otherwise an
        // administrator sees each tab and other users just the default timesheet.
        const bool shown = ChangeConnectionOnly ? index == Network : (administrator || index == DefaultTimesheet);
        tabs.Tab(index).SetVisible(shown);
    }
    // The active tab is set to one that the loop above left visible.
    if (ChangeConnectionOnly)
        tabs.SetActiveIndex(Network);
    else if (!administrator)
        tabs.SetActiveIndex(DefaultTimesheet);
    else
        tabs.SetActiveIndex(General);
}

void TfrmConfig::FillLanguages()
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed, a Languages folder that cannot be opened gives an empty list
    // instead of an exception, and the page still opens.
    for (const auto& entry : std::filesystem::directory_iterator(Options().DataPath + "Languages", error)) {
        // The list shows file names without their extension: "English.lng" becomes "English".
        if (entry.path().extension() == ".lng")
            names.push_back(entry.path().stem().string());
    }
    // Folder listings come in no fixed order here; sorted, the list reads the same every time.
    std::sort(names.begin(), names.end());
    ui_.general.cboLanguage.SetItems(std::move(names));
}

// Works for any table of bound options. The kind of control is tried first, then the type of the
// field; std::get throws when the two do not fit, so a check box must be bound to a bool and an
// edit to a text, a uint16_t or a double.
void TfrmConfig::Fill(const std::vector<BoundOption>& bound)
{
    TConfig& cfg = Options();
    for (const BoundOption& option : bound) {
        // A pointer into the options object, so the value read here is the very one CopyOne later
        // overwrites.
        const OptionField field = option.row.field(cfg);
        if (auto* box = std::get_if<web::CheckBox*>(&option.control)) {
            (*box)->SetChecked(*std::get<bool*>(field));
        } else if (auto* list = std::get_if<web::ListControl*>(&option.control)) {
            if (const auto* text = std::get_if<std::string*>(&field)) {
                (*list)->SelectText(**text);
            } else {
                // A stored index beyond the list selects nothing: with three entries, 2 selects
                // the last one and 3 becomes -1. Valid can then ask for a choice where the option
                // has a noChoice text.
                const uint16_t index = *std::get<uint16_t*>(field);
                (*list)->SetItemIndex(index < (*list)->Items().size() ? index : -1);
            }
        } else {
            web::Edit& edit = *std::get<web::Edit*>(option.control);
            if (const auto* text = std::get_if<std::string*>(&field))
                edit.SetText(**text);
            else if (const auto* word = std::get_if<uint16_t*>(&field))
                edit.SetText(std::to_string(**word));
            else
                edit.SetText(FloatToDisplayText(*std::get<double*>(field), cfg.Formats()));
        }
    }
}

void TfrmConfig::FillOptions()
{
    const TConfig& cfg = Options();
    // Comes before Fill, which selects the stored language among these entries.
    FillLanguages();
    Fill(options_);
    // Folds two flags into one choice: Rounding off gives 2 whatever RoundUp says, Rounding with
    // RoundUp gives 0, Rounding alone gives 1. CopyOptions unfolds it the same way.
    ui_.report.rgRounding.SetItemIndex(!cfg.Rounding ? kRoundingNone : cfg.RoundUp ? kRoundingUp : 1);
    rgRoundingClick();
    // The stored passwords never go to the browser; an empty field keeps them.
    EnableEMailControls();
    chkDefaultToPreviousWeeksTimesheetAsyncClick();
}

// The grid: a title row and TimesheetRows - 1 rows of client, project and task pick-lists and a
// comment, filled from the default timesheet file.
void TfrmConfig::FillDefaultTimesheet()
{
    TConfig& cfg = Options();
    DataFns& data = Data();
    web::Grid& grid = ui_.defaultTimesheet.sgTimesheet;
    // At least the title row, so a TimesheetRows of 0 or 1 gives a grid without entry rows.
    const int rowCount = std::max<int>(cfg.TimesheetRows, 1);
    grid.Resize(rowCount, 4);
    grid.SetCellText(0, ClientColumn, cfg.ClientTerm);
    grid.SetCellText(0, ProjectColumn, cfg.ProjectTerm);
    grid.SetCellText(0, TaskColumn, cfg.TaskTerm);
    grid.SetCellText(0, CommentColumn, Tr("Comment"));

    std::vector<DefaultTimesheetRow> saved;
    // An unreadable file is logged and the grid opens with blank rows.
    try {
        saved = ReadDefaultTimesheet(cfg.UserDataPath + kDefaultTimesheetFileName);
    } catch (const ConfigError& e) {
        cfg.AppendToErrorLog(e.what());
    }
    // Grows the list but never shortens it, so the index row - 1 below is always valid. With
    // TimesheetRows 8 and 3 saved lines it becomes 8 long, and rows 1 to 7 read entries 0 to 6,
    // the last four of them blank.
    saved.resize(std::max<std::size_t>(saved.size(), static_cast<std::size_t>(rowCount)));
    PickList clients;
    data.LoadClientList(clients, true);
    // The file holds IDs. They are shown as they are or as names, depending on IDsInFirstColumn;
    // an empty ID stays empty without a lookup.
    const auto shown = [&](const std::string& id, std::string (DataFns::*describe)(const std::string&)) {
        return cfg.IDsInFirstColumn || id.empty() ? id : (data.*describe)(id);
    };
    // The entries hold references to the grid's controls, so they are collected anew whenever the
    // rows are built. Grid row n is entry n - 1.
    gridRows_.clear();
    for (int row = 1; row < rowCount; ++row) {
        const DefaultTimesheetRow& line = saved[static_cast<std::size_t>(row - 1)];
        auto& client = grid.SetCellControl<web::ComboBox>(row, ClientColumn, RowName("cboClient", row));
        // The tag carries the grid row to the change handler, which finds the row's other boxes by
        // it.
        client.SetTag(row);
        client.SetAccessibleName(cfg.ClientTerm + ", row " + std::to_string(row));
        client.SetItems(clients);
        client.SelectText(shown(line.clientID, &DataFns::GetClientName));
        client.OnAsyncChange = [this](web::Control& sender) { cboClientAsyncClick(sender.Tag()); };

        PickList projects;
        // The projects offered at opening are those for the saved client, as cboClientAsyncClick
        // later reloads them for a chosen one.
        data.LoadProjectList(projects, line.clientID, User().state.EmployeeID, false, true);
        auto& project = grid.SetCellControl<web::ComboBox>(row, ProjectColumn, RowName("cboProject", row));
        project.SetTag(row);
        project.SetAccessibleName(cfg.ProjectTerm + ", row " + std::to_string(row));
        project.SetItems(std::move(projects));
        project.SelectText(shown(line.projectID, &DataFns::GetProjectDescription));
        project.OnAsyncChange = [this](web::Control& sender) { cboProjectAsyncClick(sender.Tag()); };

        PickList tasks;
        data.LoadTaskList(tasks, line.projectID, User().state.EmployeeID, true);
        auto& task = grid.SetCellControl<web::ComboBox>(row, TaskColumn, RowName("cboTask", row));
        // No change handler here: no other list of the row depends on the task.
        task.SetItems(std::move(tasks));
        task.SetAccessibleName(cfg.TaskTerm + ", row " + std::to_string(row));
        task.SelectText(shown(line.taskID, &DataFns::GetTaskDescription));

        auto& comment = grid.SetCellControl<web::Edit>(row, CommentColumn, RowName("edtComment", row));
        comment.SetText(line.comment);
        comment.SetAccessibleName("Comment, row " + std::to_string(row));
        comment.SetMaxLength(255);
        gridRows_.push_back({client, project, task, comment});
    }
}

// A new client changes which projects are offered, and through them the tasks, so the row's two
// dependent lists are reloaded in that order.
void TfrmConfig::cboClientAsyncClick(int row)
{
    // Rows count from 1 because row 0 is the title; any other number is ignored before it can
    // index gridRows_.
    if (row < 1 || row > static_cast<int>(gridRows_.size()))
        return;
    const GridRow& line = gridRows_[static_cast<std::size_t>(row - 1)];
    DataFns& data = Data();
    const std::string client = line.cboClient.Text();
    PickList projects;
    // The box holds display text while the loader wants an ID, hence the lookup; an empty box
    // passes an empty ID.
    data.LoadProjectList(projects, client.empty() ? "" : data.GetClientID(client), User().state.EmployeeID, false,
                         true);
    line.cboProject.SetItems(std::move(projects));
    // Called directly so that the tasks follow whatever the project box holds after its new list.
    cboProjectAsyncClick(row);
}

// Reloads the tasks of one row from its project text. It runs both when the user changes the
// project and at the end of cboClientAsyncClick.
void TfrmConfig::cboProjectAsyncClick(int row)
{
    if (row < 1 || row > static_cast<int>(gridRows_.size()))
        return;
    const GridRow& line = gridRows_[static_cast<std::size_t>(row - 1)];
    DataFns& data = Data();
    const std::string project = line.cboProject.Text();
    PickList tasks;
    data.LoadTaskList(tasks, project.empty() ? "" : data.GetProjectID(project), User().state.EmployeeID, true);
    line.cboTask.SetItems(std::move(tasks));
}

// Writes one line per grid row, blank rows included, so a line keeps its place when the grid is
// filled again.
void TfrmConfig::SaveDefaultTimesheet()
{
    DataFns& data = Data();
    // Turns a box's text back into the ID the file stores, the reverse of what
    // FillDefaultTimesheet shows; an empty box is stored as an empty ID without a lookup.
    const auto id = [&](const web::ComboBox& box, std::string (DataFns::*lookup)(const std::string&)) {
        const std::string text = box.Text();
        return text.empty() ? std::string() : (data.*lookup)(text);
    };
    std::vector<DefaultTimesheetRow> rows;
    for (const GridRow& line : gridRows_) {
        rows.push_back({id(line.cboClient, &DataFns::GetClientID), id(line.cboProject, &DataFns::GetProjectID),
                        id(line.cboTask, &DataFns::GetTaskID), line.edtComment.Text()});
    }
    // A failed write is logged and not passed on, so the callers go on to copy their options.
    try {
        WriteDefaultTimesheet(Options().UserDataPath + kDefaultTimesheetFileName, rows);
    } catch (const ConfigError& e) {
        Options().AppendToErrorLog(e.what());
    }
}

// The one tab users below A see: the grid's file and its two check boxes (user options).
void TfrmConfig::SaveDefaultTimesheetTab()
{
    SaveDefaultTimesheet();
    for (const BoundOption& option : options_) {
        // Options of other tabs are left as they are, since these users had no way to see or
        // change them.
        if (option.tab == DefaultTimesheet)
            CopyOne(option);
    }
    Options().SaveUserOptions(User().state.LoginID);
}

// Brings up the tab that holds the refused entry along with the message. The result is always
// false, so a check can end with "return Refuse(...)".
bool TfrmConfig::Refuse(Tab tab, const std::string& message)
{
    ui_.pgcOptions.SetActiveIndex(tab);
    Session().ShowMessage(message);
    return false;
}

// Lists, check boxes and edits share one table, but only edits can make the result false. The
// order of the table decides which refusal the user sees first.
bool TfrmConfig::Valid(const std::vector<BoundOption>& bound)
{
    const auto translate = [this](const std::string& text) { return Tr(text); };
    for (const BoundOption& option : bound) {
        if (auto* list = std::get_if<web::ListControl*>(&option.control)) {
            // The false from Refuse is dropped on purpose. If a list without a choice is the only
            // problem, the user gets the message, the first entry is selected and the result is
            // still true.
            if (option.noChoice && (*list)->ItemIndex() < 0) {
                // The choice is corrected and the checks go on after the message.
                Refuse(option.tab, (*list)->Text() + " " + Tr(option.noChoice));
                (*list)->SetItemIndex(0);
            }
            continue;
        }
        auto* edit = std::get_if<web::Edit*>(&option.control);
        // Skips check boxes, rows without a check, and rows whose condition does not hold at the
        // moment.
        if (!edit || !option.row.check || (option.checkedWhen && !(this->*option.checkedWhen)()))
            continue;
        // The default goes into the edit itself, so the check below and the later copy both read
        // it.
        if (option.empty == EmptyEntry::IsTheDefault && (*edit)->Text().empty())
            (*edit)->SetText(DefaultEntry(option.row));
        if (auto refusal = RefusalOf(*option.row.check, (*edit)->Text(), Options().Formats(), translate))
            return Refuse(option.tab, *refusal);
    }
    return true;
}

// The checks of OK before the connection's, in their order; the first failure is shown. The
// language box takes only entries of its list (or none), so the language needs no check.
bool TfrmConfig::OptionsValid()
{
    // The second check runs only when the first passes, so the user is not shown its message on
    // top of a refusal.
    return Valid(options_) && EMailFieldsValid();
}

bool TfrmConfig::SendsMail() const
{
    return ui_.email.chkSendEmailReminders.Checked() || ui_.email.chkEmailOnApproved.Checked();
}

// What sending mail needs besides the fields' own checks.
bool TfrmConfig::EMailFieldsValid()
{
    const EMailTab& email = ui_.email;
    if (SendsMail()) {
        // MAPI needs no SMTP host, but the sender address below is required either way. With both
        // mail boxes clear, neither is asked for.
        if (!email.chkUseMAPI.Checked() && email.edtSMTPHost.field.Text().empty())
            return Refuse(EMail, Tr("You must enter an SMTP mail host."));
        if (email.edtDefaultFromEMailAddress.field.Text().empty())
            return Refuse(EMail, Tr("You must enter a default from email address."));
    }
    return true;
}

// Writes one control's entry into its option. Entries are not checked here, so on OK Valid has to
// run first. A number bound to an edit needs either a copyEntry or a row check, because the form
// used to read the number comes from that check.
void TfrmConfig::CopyOne(const BoundOption& option)
{
    TConfig& cfg = Options();
    const OptionField field = option.row.field(cfg);
    if (auto* box = std::get_if<web::CheckBox*>(&option.control)) {
        *std::get<bool*>(field) = (*box)->Checked();
        return;
    }
    if (auto* list = std::get_if<web::ListControl*>(&option.control)) {
        // A text option takes the entry's text, a number its index. With nothing chosen the number
        // keeps its stored value, as -1 would turn into 65535.
        if (auto* text = std::get_if<std::string*>(&field)) {
            **text = (*list)->Text();
        } else if ((*list)->ItemIndex() >= 0) {
            *std::get<uint16_t*>(field) = static_cast<uint16_t>((*list)->ItemIndex());
        }
        return;
    }
    const std::string entry = std::get<web::Edit*>(option.control)->Text();
    // An option's own copy rule replaces the plain ones entirely, the afterEntry step included.
    if (option.copyEntry) {
        option.copyEntry(entry, cfg);
    } else if (auto* text = std::get_if<std::string*>(&field)) {
        **text = entry;
        // Runs after the text is stored and receives the whole options object, so the rule can
        // work from the new value.
        if (option.row.rule && option.row.rule->afterEntry)
            option.row.rule->afterEntry(option.row, cfg);
    } else if (auto* word = std::get_if<uint16_t*>(&field)) {
        **word =
            static_cast<uint16_t>(static_cast<long long>(EntryValue(option.row.check->form, entry, cfg.Formats())));
    } else {
        *std::get<double*>(field) = EntryValue(option.row.check->form, entry, cfg.Formats());
    }
}

// The part separates mail settings from the rest, so that the test e-mail can copy them without
// touching the other options.
void TfrmConfig::Copy(const std::vector<BoundOption>& bound, Part part)
{
    for (const BoundOption& option : bound) {
        if (option.part == part)
            CopyOne(option);
    }
}

// A port the page cannot use is the default one.
void TfrmConfig::CopySmtpPort(const std::string& entry, TConfig& cfg)
{
    const long long port = FirstIntegerIn(entry);
    // The range is tested before the cast, which would otherwise wrap: 65535 is kept, while 0 and
    // 65536 give the row's default.
    cfg.Mail.SMTPPort = static_cast<uint16_t>(
        port > 0 && port <= kMaxUInt16 ? port : std::get<int>(OptionRowFor<&TMail::SMTPPort>().defaultValue));
}

// Shared by CopyOptions and the test e-mail. The password is not copied through the bound table
// because an empty field means "keep the stored one".
void TfrmConfig::CopyMailFields()
{
    Copy(options_, Part::MailSetting);
    const std::string password = ui_.email.edtEmailPassword.field.Text();
    if (!password.empty())
        Options().Mail.EMailPassword = password;
}

void TfrmConfig::CopyOptions()
{
    // The grid's texts are names or IDs by the display the page was opened with; they are turned
    // into IDs before a changed "IDs in first column" switches the lookups over.
    SaveDefaultTimesheet();
    TConfig& cfg = Options();
    // Leaves out the mail settings, which CopyMailFields copies below.
    Copy(options_, Part::Option);
    const int rounding = ui_.report.rgRounding.ItemIndex();
    // Entry 0 sets both flags, entry 1 only Rounding, entry 2 neither.
    cfg.Rounding = rounding != kRoundingNone;
    cfg.RoundUp = rounding == kRoundingUp;
    CopyMailFields();
    // Comes after CopyMailFields, so a ticked clear box wins over a password typed at the same
    // time.
    if (ui_.email.chkClearEmailPassword.Checked())
        cfg.Mail.EMailPassword.clear();
    // Empties the field once its text is taken, so a later copy does not apply the same password
    // again.
    ui_.email.edtEmailPassword.field.SetText("");
}

// Changes only the texts on the page; the options keep their values until they are copied. Each
// option bound on the Terms tab must be an edit, or std::get throws.
void TfrmConfig::btnRestoreDefaultsClick()
{
    for (const BoundOption& option : options_) {
        if (option.tab == Terms)
            std::get<web::Edit*>(option.control)->SetText(DefaultText(option.row));
    }
}

bool TfrmConfig::RoundingChosen() const
{
    return ui_.report.rgRounding.ItemIndex() != kRoundingNone;
}

// Also called by FillOptions, so the factor's state matches the stored choice as soon as the page
// is filled.
void TfrmConfig::rgRoundingClick()
{
    ui_.report.edtRoundingFactor.SetEnabled(RoundingChosen());
}

// The two ways of prefilling a timesheet exclude each other: taking the previous week opens its
// extra option and disables the grid, and the reverse.
void TfrmConfig::chkDefaultToPreviousWeeksTimesheetAsyncClick()
{
    const bool previous = ui_.defaultTimesheet.chkDefaultToPreviousWeeksTimesheet.Checked();
    ui_.defaultTimesheet.chkIncludePreviousData.SetEnabled(previous);
    ui_.defaultTimesheet.sgTimesheet.SetEnabled(!previous);
}

// The e-mail tab's rules in one place: sending at all, then MAPI, then authentication.
void TfrmConfig::EnableEMailControls()
{
    const EMailTab& email = ui_.email;
    // Each condition includes the one before it, so a later group is never enabled without the
    // earlier ones. With sending and MAPI both ticked, the sender address and the test button are
    // enabled, while host, port, authentication and login are not, even if authentication is
    // ticked.
    const bool sending = SendsMail();
    const bool smtp = sending && !email.chkUseMAPI.Checked();
    const bool login = smtp && email.chkAuthentication.Checked();
    for (web::Control* control :
         std::initializer_list<web::Control*>{&email.chkUseMAPI, &email.edtDefaultFromEMailAddress.label,
                                              &email.edtDefaultFromEMailAddress.field, &email.btnTestEmail})
        control->SetEnabled(sending);
    for (web::Control* control : std::initializer_list<web::Control*>{
             &email.chkAuthentication, &email.edtSMTPHost.label, &email.edtSMTPHost.field, &email.edtSMTPPort.label,
             &email.edtSMTPPort.field})
        control->SetEnabled(smtp);
    for (web::Control* control : std::initializer_list<web::Control*>{
             &email.edtEmailLoginID.label, &email.edtEmailLoginID.field, &email.edtEmailPassword.label,
             &email.edtEmailPassword.field, &email.chkClearEmailPassword})
        control->SetEnabled(login);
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

void TfrmConfig::btnTestEmailClick()
{
    // The sender is handed Options().Mail, so the page's entries have to be copied there first for
    // the test to use what is on screen.
    CopyMailFields();
    // The message goes to the default from address, the one address the page has at hand.
    const TestMail message{kTestSender, ui_.email.edtDefaultFromEMailAddress.field.Text(), "Test please ignore",
                           "Testing Hourwise email setup, please ignore"};
    // Without a recipient nothing is queued and no message appears.
    if (message.to.empty())
        return;
    const TestMailSender& send = InstalledTestMailSender();
    const std::string error =
        send ? send(User().Connection(), Options().Mail, message) : "No mail sender is installed on this server.";
    // An empty text from the sender means the message was queued; anything else is the reason and
    // is shown as it is.
    Session().ShowMessage(error.empty() ? Tr("Test email queued.") : error);
}

}  // namespace hw
