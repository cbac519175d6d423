// The controls of the configuration page's tabs, with their captions and hints, and the options
// each control shows.
#include "options/config_page.h"

namespace hw {
namespace {

// Adds the box to the tab and hands back a reference, so that the caller can attach a click
// handler and put the box into the struct of its tab. The hint defaults to an empty string rather
// than null, because SetHint is called either way; boxes such as chkForcePhase rely on that.
web::CheckBox& AddCheck(web::Region& tab, const char* name, const char* caption, const char* hint = "")
{
    auto& box = tab.Add<web::CheckBox>(name, caption);
    box.SetHint(hint);
    return box;
}

// A labelled edit; `unit` ("hours", "days", "weeks") follows the field.
web::LabelledField<web::Edit> AddEdit(web::Region& tab, const std::string& name, const char* label, const char* hint,
                                      const char* unit = nullptr)
{
    // The label's name comes from the edit's name with its three-letter prefix cut off:
    // "edtHoursPerWeek" gives "lblHoursPerWeek". A name shorter than three characters would make
    // substr throw std::out_of_range.
    auto edit = web::AddLabelled<web::Edit>(tab, "lbl" + name.substr(3), label, name);
    edit.field.SetHint(hint);
    // A null unit means that no second label is made. With "hours", edtHoursPerWeek also gets
    // "lblHoursPerWeekUnit", so an edit must not be named in a way that collides with another
    // edit's unit label.
    if (unit)
        tab.Add<web::Label>("lbl" + name.substr(3) + "Unit", unit);
    return edit;
}

// Room for longer entries only costs the server memory and the option files their shape.
constexpr int kMaxNumberLength = 20;
// The limit for free text: the terms, the login ID, the password, the mail host and the default
// sender address.
constexpr int kMaxTextLength = 255;
constexpr int kMaxInvoicePrefixLength = 6;

// Lets a tab set the limit and keep only the edit in one expression. The LabelledField is taken by
// value, yet the returned reference stays valid, because `field` is itself a reference to the
// control in the tab and not a copy of it.
web::Edit& WithMaxLength(web::LabelledField<web::Edit> edit, int length)
{
    // This limits the number of characters and nothing else. Whether the entry is a number, and in
    // what range, is not looked at while the controls are built.
    edit.field.SetMaxLength(length);
    return edit.field;
}

}  // namespace

// Builds the whole page and returns references to its controls. The Build functions work on the
// tab they are given and do not read ui_, so they can run before ui_ has been set; BindOptions
// reads ui_ and has to come later.
TfrmConfig::Controls TfrmConfig::BuildControls()
{
    auto& tabs = Add<web::TabControl>("pgcOptions");
    // The initializers of a braced list are evaluated from first to last, so each tab is added and
    // filled before the next one and the tabs are created in the order written here. C++ also
    // requires designated members to follow their order of declaration, so moving a tab means
    // moving its member in Controls too.
    return Controls{
        .pgcOptions = tabs,
        .general = BuildGeneralTab(tabs.AddTab("tabGeneral", "General")),
        .intervals = BuildIntervalsTab(tabs.AddTab("tabIntervals", "Intervals")),
        .report = BuildReportTab(tabs.AddTab("tabReport", "Reporting")),
        .timesheet = BuildTimesheetTab(tabs.AddTab("tabTimesheet", "Timesheet")),
        .defaultTimesheet = BuildDefaultTimesheetTab(tabs.AddTab("tabDefaultTimesheet", "Default Timesheet")),
        .terms = BuildTermsTab(tabs.AddTab("tabTerms", "Terms")),
        .email = BuildEMailTab(tabs.AddTab("tabEMail", "E-Mail")),
        .network = BuildNetworkTab(tabs.AddTab("tabNetwork", "Network")),
    };
}

// Like the other Build functions, this one creates the controls in the order of its statements and
// then returns them by position. A new control needs a member in GeneralTab, a place in the return
// list and, if it shows an option, a row in BindOptions.
TfrmConfig::GeneralTab TfrmConfig::BuildGeneralTab(web::Region& tab)
{
    auto& ids =
        AddCheck(tab, "chkIDInPullDowns", "IDs in first column", "Show IDs before description in pull-down lists");
    auto& projects = AddCheck(tab, "chkLimitProjectsByEmployee", "Limit projects by employee",
                              "Employees can select only those projects to which they have been assigned");
    auto& tasks = AddCheck(tab, "chkLimitTasksByEmployee", "Limit tasks by employee",
                           "Employees can select only those tasks to which they have been assigned");
    auto& increment =
        WithMaxLength(AddEdit(tab, "edtMinimumBillingIncrement",
                              "Minimum billing increment:", "Minimum amount of time that can be charged", "hours"),
                      kMaxNumberLength);
    // This label is a heading without a control of its own. It is not returned, because nothing
    // has to reach it afterwards.
    tab.Add<web::Label>("lblSecurityOptions", "Security options");
    auto& accounts = AddCheck(tab, "chkUserCanChangeAccounts", "Allow users to change accounts",
                              "Allow users to view and edit account types");
    // The list gets no items at this point, unlike the week start list, whose seven days are
    // fixed. Items have to be set before a language can be shown or chosen.
    auto language = web::AddLabelled<web::ComboBox>(tab, "lblLanguage", "Language:", "cboLanguage");
    language.field.SetHint("Language to use");
    // The order must be that of the members of GeneralTab. Several of them are check boxes, so
    // swapping two would still compile, and BindOptions would then tie each of the two options to
    // the wrong box.
    return {ids, projects, tasks, increment, accounts, language.field};
}

TfrmConfig::IntervalsTab TfrmConfig::BuildIntervalsTab(web::Region& tab)
{
    auto& perWeek =
        WithMaxLength(AddEdit(tab, "edtHoursPerWeek", "Hours per week:", "Number of hours in the work week", "hours"),
                      kMaxNumberLength);
    auto& maxPerWeek =
        WithMaxLength(AddEdit(tab, "edtMaxHoursPerWeek", "Maximum hours per week:", "", "hours"), kMaxNumberLength);
    // Belongs to the maximum just above it and is created right after that edit, with the short
    // caption "Enforce". It is an option of its own, with its own row in BindOptions.
    auto& enforce = AddCheck(tab, "chkEnforceMaxHoursPerWeek", "Enforce");
    auto& perDay = WithMaxLength(
        AddEdit(tab, "edtHoursPerDay", "Hours per day:", "Usual number of hours in a day", "hours"), kMaxNumberLength);
    auto& sickDays = WithMaxLength(AddEdit(tab, "edtMaxSickDays", "Maximum sick days per year:",
                                           "Maxiumun number of sick days an employee can take", "days"),
                                   kMaxNumberLength);
    // Three of the four edits hold hours and one holds days, but all have the same type, so only
    // their position here tells them apart.
    return {perWeek, maxPerWeek, enforce, perDay, sickDays};
}

TfrmConfig::ReportTab TfrmConfig::BuildReportTab(web::Region& tab)
{
    auto& rounding = tab.Add<web::RadioGroup>("rgRounding", "Rounding");
    rounding.SetItems({"Up", "Down", "None"});
    rounding.SetHint("How totals on reports are rounded");
    // The handler is only stored here and runs on a click. It captures `this`, so the page must
    // outlive the radio group. The control passed to it is not used, because the page's method
    // takes no argument.
    rounding.OnAsyncClick = [this](web::Control&) { rgRoundingClick(); };
    auto& factor = WithMaxLength(
        AddEdit(tab, "edtRoundingFactor", "Round Time By:", "The degree of rounding on reports"), kMaxNumberLength);
    // The shorter limit applies to the prefix alone: seven characters cannot be set as the length
    // here without changing kMaxInvoicePrefixLength.
    auto& prefix = WithMaxLength(
        AddEdit(tab, "edtInvoicePrefix", "Invoice prefix:", "Characters to be inserted in front of an invoice number"),
        kMaxInvoicePrefixLength);
    auto& approvedOnly = AddCheck(tab, "chkInvoiceApprovedTimeOnly", "Invoices bill approved time only",
                                  "If checked, an invoice takes only time whose timesheet has been approved");
    return {rounding, factor, prefix, approvedOnly};
}

TfrmConfig::TimesheetTab TfrmConfig::BuildTimesheetTab(web::Region& tab)
{
    // Binding a plain reference to `field` of a temporary works because `field` is a reference to
    // the control, which the tab keeps after the temporary is gone.
    auto& weekStart = web::AddLabelled<web::ComboBox>(tab, "lblWeekStart", "Week Start:", "cboWeekStart").field;
    // The days are listed from Sunday to Saturday regardless of the chosen language. The row for
    // StartOfWeek in BindOptions has its own message for the case that none of them is chosen.
    weekStart.SetItems({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
    weekStart.SetHint("Day on which your work week starts");
    auto& rows = WithMaxLength(
        AddEdit(tab, "edtTimesheetRows", "Timesheet rows:", "Number of rows shown in timesheet entry grid"),
        kMaxNumberLength);
    auto& past = WithMaxLength(AddEdit(tab, "edtPastTimeEntryPeriod", "Allow past timesheet entry for",
                                       "Number of previous weeks employees can enter time for", "weeks"),
                               kMaxNumberLength);
    auto& approve = AddCheck(tab, "chkManagersApproveTimesheets", "Managers can approve timesheets",
                             "If checked, managers can approve timesheets just like administrators");
    // Managers have two separate rights, approving timesheets and editing approved ones. Neither
    // box is tied to the other here, so each can be ticked alone.
    auto& edit = AddCheck(tab, "chkManagersEditTimesheets", "Managers can edit approved timesheets");
    // Makes the name and the hint of a box from one word: "Client" gives "chkHideClientColumn" and
    // a hint about the Client column. Both strings are temporaries that live until AddCheck
    // returns, so their c_str() pointers must not be kept beyond that call. The lambda captures
    // `tab` by reference and is used only inside this function.
    const auto hide = [&](const std::string& column, const char* caption) -> web::CheckBox& {
        return AddCheck(
            tab, ("chkHide" + column + "Column").c_str(), caption,
            ("If checked, the " + column + " column will not be visible on the timesheet entry form").c_str());
    };
    auto& hideClient = hide("Client", "Hide client column");
    auto& hideProject = hide("Project", "Hide project column");
    auto& hideTask = hide("Task", "Hide task column");
    auto& hidePhase = hide("Phase", "Hide phase column");
    auto& hideAction = hide("Action", "Hide action column");
    auto& hideComments = hide("Comments", "Hide comments column");
    // The boxes from here to chkForceAction cover client, project, task, phase and action. Unlike
    // the Hide boxes they have no entry for comments, and they are written out singly because
    // their hints differ or are left empty.
    auto& forceClient =
        AddCheck(tab, "chkForceClient", "Force Client", "Require a client to be selected before billing can start");
    auto& forceProject =
        AddCheck(tab, "chkForceProject", "Force Project", "Require a project to be selected before billing can start");
    auto& forceTask =
        AddCheck(tab, "chkForceTask", "Force Task", "Require a task to be selected before billing can start");
    auto& forcePhase = AddCheck(tab, "chkForcePhase", "Force Phase");
    auto& forceAction = AddCheck(tab, "chkForceAction", "Force Action");
    auto& noHolidays = AddCheck(tab, "chkNoHolidaysOnWeekends", "No holidays on weekends");
    auto& period = tab.Add<web::RadioGroup>("rgTimesheetEntryPeriod", "Timesheet Entry Period");
    // The captions are given in one list, so the group is bound as one option,
    // TimesheetEntryPeriod, and not as four.
    period.SetItems({"Daily", "Weekly", "Bi-weekly", "Monthly"});
    // The longest of the positional lists. Eleven of its boxes are the Hide and Force ones, where
    // a slip in the order compiles without a word and makes one option steer another's column or
    // rule; compare it with the declaration of TimesheetTab after each change.
    return {weekStart,    rows,      past,       approve,     edit,         hideClient,
            hideProject,  hideTask,  hidePhase,  hideAction,  hideComments, forceClient,
            forceProject, forceTask, forcePhase, forceAction, noHolidays,   period};
}

TfrmConfig::DefaultTimesheetTab TfrmConfig::BuildDefaultTimesheetTab(web::Region& tab)
{
    auto& previous = AddCheck(tab, "chkDefaultToPreviousWeeksTimesheet", "Default to previous week's timesheet",
                              "If checked, new timesheets will default to show the project list used for the "
                              "employee's previous week timesheet");
    // Only this box has a click handler; chkIncludePreviousData below has none. A click on the
    // first is thus the page's chance to react to the choice between last week's timesheet and the
    // default one.
    previous.OnAsyncClick = [this](web::Control&) { chkDefaultToPreviousWeeksTimesheetAsyncClick(); };
    auto& previousData = AddCheck(tab, "chkIncludePreviousData", "Include previous data",
                                  "If Checked, new timesheets will default to show the project data used for the "
                                  "employee's previous week timesheet");
    tab.Add<web::Label>("lblDefaultTimesheet", "Default Timesheet");
    // Rows and their pick-lists are built once the options and the connection are known.
    auto& grid = tab.Add<web::Grid>("sgTimesheet", 1, 4);
    grid.SetFixedRows(1);
    // The grid is returned with the two boxes but has no row in BindOptions, so its contents need
    // handling apart from the options that are bound one to one.
    return {previous, previousData, grid};
}

TfrmConfig::TermsTab TfrmConfig::BuildTermsTab(web::Region& tab)
{
    // One word serves as caption and as the stem of both names: "Employee" gives the label
    // "lblEmployee" with the text "Employee" and the edit "edtEmployee". Changing the word
    // therefore renames the controls as well.
    const auto term = [&](const std::string& name) -> web::Edit& {
        auto& edit = web::AddLabelled<web::Edit>(tab, "lbl" + name, name, "edt" + name).field;
        edit.SetMaxLength(kMaxTextLength);
        return edit;
    };
    // The calls run from left to right, so this line fixes both the order in which the edits are
    // created and the member each one fills. The struct is built before the button so that the
    // button follows the edits in the tab.
    TermsTab terms{term("Employee"), term("Client"), term("Project"), term("Task"), term("Action"), term("Phase")};
    auto& restore = tab.Add<web::Button>("btnRestoreDefaults", "Restore defaults");
    restore.SetHint("Revert back to default terms");
    // The button is not part of TermsTab. It is reached only through this handler, which leaves
    // the work to the page.
    restore.OnAsyncClick = [this](web::Control&) { btnRestoreDefaultsClick(); };
    return terms;
}

TfrmConfig::EMailTab TfrmConfig::BuildEMailTab(web::Region& tab)
{
    auto& reminders = AddCheck(tab, "chkSendEmailReminders", "Send e-mail reminders for late timesheets",
                               "If checked, e-mail reminders will be sent out to users that have not entered their "
                               "previous week's timesheet and managers will be alerted to timesheets that have not "
                               "yet been submitted");
    reminders.OnAsyncClick = [this](web::Control&) { chkSendEmailRemindersAsyncClick(); };
    auto& onApproved = AddCheck(tab, "chkEmailOnApproved", "Send e-mail on approved timesheet",
                                "If checked, e-mail notification will be sent out to users that have had their "
                                "timesheet approved");
    // Both notification boxes run the same method. It gets no argument, so it cannot tell which
    // box was clicked and has to look at the state of the controls itself.
    onApproved.OnAsyncClick = [this](web::Control&) { chkSendEmailRemindersAsyncClick(); };
    auto& mapi = AddCheck(tab, "chkUseMAPI", "Use MAPI to send e-mails",
                          "If checked all e-mail will be sent using your default MAPI compliant mail program");
    mapi.OnAsyncClick = [this](web::Control&) { chkUseMAPIAsyncClick(); };
    auto& authentication =
        AddCheck(tab, "chkAuthentication", "Use password authentication",
                 "Check this box if your mail server requires password notification before sending mail");
    authentication.OnAsyncClick = [this](web::Control&) { chkAuthenticationAsyncClick(); };
    // Login ID, password, host, port and sender are returned as whole LabelledFields and not as
    // bare edits, so their labels stay paired with them. That is why BindOptions takes the address
    // of `.field` for these rows.
    auto loginID = AddEdit(tab, "edtEmailLoginID", "Login ID:", "Authentication login ID");
    loginID.field.SetMaxLength(kMaxTextLength);
    auto password = AddEdit(tab, "edtEmailPassword", "Password:", "Authentication password");
    // Marks the edit as a password entry. Neither this edit nor the box that clears the stored
    // password has a row in BindOptions, so a loop over those rows does not reach them.
    password.field.SetPassword(true);
    password.field.SetMaxLength(kMaxTextLength);
    auto& clearPassword = AddCheck(tab, "chkClearEmailPassword", "Clear stored password",
                                   "Check to remove the stored password when saving");
    auto host = AddEdit(tab, "edtSMTPHost", "SMTP Mail Host:", "Address of the SMTP mail host");
    host.field.SetMaxLength(kMaxTextLength);
    auto port = AddEdit(tab, "edtSMTPPort", "SMTP Mail Port:", "SMTP mail port");
    port.field.SetMaxLength(kMaxNumberLength);
    // AddEdit is not used here because it would derive the label name "lblDefaultFromEMailAddress"
    // from the edit, while this label is called "lblDefaultFrom".
    auto from =
        web::AddLabelled<web::Edit>(tab, "lblDefaultFrom", "Default from address:", "edtDefaultFromEMailAddress");
    from.field.SetHint("The default e-mail address in the from field of any e-mails sent");
    from.field.SetMaxLength(kMaxTextLength);
    auto& test = tab.Add<web::Button>("btnTestEmail", "Test Email");
    test.OnAsyncClick = [this](web::Control&) { btnTestEmailClick(); };
    // Eleven members of three kinds: boxes, labelled fields and the button. The kinds guard
    // against some mix-ups, but not between two boxes or two fields, such as host and port.
    return {reminders, onApproved, mapi, authentication, loginID, password, clearPassword, host, port, from, test};
}

// The options each control shows, in the order OK checks them.
std::vector<TfrmConfig::BoundOption> TfrmConfig::BindOptions() const
{
    // The rows returned below hold pointers to the controls that ui_ refers to. They own nothing,
    // so the list must not be used after the page's controls are gone.
    const GeneralTab& general = ui_.general;
    const IntervalsTab& intervals = ui_.intervals;
    const ReportTab& report = ui_.report;
    // The rows for this tab are not quite in the order of the screen: PastTimeEntryPeriod comes
    // before TimesheetRows, although the rows edit is created first. With entries in both that
    // fail, the past period is the one met first.
    const TimesheetTab& timesheet = ui_.timesheet;
    const TermsTab& terms = ui_.terms;
    const EMailTab& email = ui_.email;
    using S = SavedOptions;
    // A plain row gives the tab, the option and the control. The option is named by a member
    // pointer, so a misspelt one does not compile. Rows that need more name their extra members.
    // Round is tied to the factor edit and checked only when RoundingChosen holds; rgRounding has
    // no row itself. StartOfWeek supplies the text for a missing choice. The SMTP port treats an
    // empty entry as the default and has its own copy function. Part::MailSetting marks rows as
    // mail settings. Moving a row changes which failing entry is met first.
    return {
        {General, OptionRowFor<&S::IDsInFirstColumn>(), &general.chkIDInPullDowns},
        {General, OptionRowFor<&S::LimitProjectsByEmployee>(), &general.chkLimitProjectsByEmployee},
        {General, OptionRowFor<&S::LimitTasksByEmployee>(), &general.chkLimitTasksByEmployee},
        {General, OptionRowFor<&S::MinimumBillingIncrement>(), &general.edtMinimumBillingIncrement},
        {General, OptionRowFor<&S::UserCanChangeAccounts>(), &general.chkUserCanChangeAccounts},
        {General, OptionRowFor<&S::Language>(), &general.cboLanguage},
        {Intervals, OptionRowFor<&S::HoursPerWeek>(), &intervals.edtHoursPerWeek},
        {Intervals, OptionRowFor<&S::MaxHoursPerWeek>(), &intervals.edtMaxHoursPerWeek},
        {Intervals, OptionRowFor<&S::EnforceMaxHoursPerWeek>(), &intervals.chkEnforceMaxHoursPerWeek},
        {Intervals, OptionRowFor<&S::HoursPerDay>(), &intervals.edtHoursPerDay},
        {Intervals, OptionRowFor<&S::MaxSickDays>(), &intervals.edtMaxSickDays},
        {.tab = Reporting,
         .row = OptionRowFor<&S::Round>(),
         .control = &report.edtRoundingFactor,
         .checkedWhen = &TfrmConfig::RoundingChosen},
        {Reporting, OptionRowFor<&S::InvoicePrefix>(), &report.edtInvoicePrefix},
        {Reporting, OptionRowFor<&S::InvoiceApprovedTimeOnly>(), &report.chkInvoiceApprovedTimeOnly},
        {.tab = Timesheet,
         .row = OptionRowFor<&S::StartOfWeek>(),
         .control = &timesheet.cboWeekStart,
         .noChoice = "is not a valid day."},
        {Timesheet, OptionRowFor<&S::PastTimeEntryPeriod>(), &timesheet.edtPastTimeEntryPeriod},
        {Timesheet, OptionRowFor<&S::TimesheetRows>(), &timesheet.edtTimesheetRows},
        {Timesheet, OptionRowFor<&S::TimesheetEntryPeriod>(), &timesheet.rgTimesheetEntryPeriod},
        {Timesheet, OptionRowFor<&S::ManagersApproveTimesheets>(), &timesheet.chkManagersApproveTimesheets},
        {Timesheet, OptionRowFor<&S::ManagersEditTimesheets>(), &timesheet.chkManagersEditTimesheets},
        {Timesheet, OptionRowFor<&S::HideClientColumn>(), &timesheet.chkHideClientColumn},
        {Timesheet, OptionRowFor<&S::HideProjectColumn>(), &timesheet.chkHideProjectColumn},
        {Timesheet, OptionRowFor<&S::HideTaskColumn>(), &timesheet.chkHideTaskColumn},
        {Timesheet, OptionRowFor<&S::HidePhaseColumn>(), &timesheet.chkHidePhaseColumn},
        {Timesheet, OptionRowFor<&S::HideActionColumn>(), &timesheet.chkHideActionColumn},
        {Timesheet, OptionRowFor<&S::HideCommentsColumn>(), &timesheet.chkHideCommentsColumn},
        {Timesheet, OptionRowFor<&S::ForceClient>(), &timesheet.chkForceClient},
        {Timesheet, OptionRowFor<&S::ForceProject>(), &timesheet.chkForceProject},
        {Timesheet, OptionRowFor<&S::ForceTask>(), &timesheet.chkForceTask},
        {Timesheet, OptionRowFor<&S::ForcePhase>(), &timesheet.chkForcePhase},
        {Timesheet, OptionRowFor<&S::ForceAction>(), &timesheet.chkForceAction},
        {Timesheet, OptionRowFor<&S::NoHolidaysOnWeekends>(), &timesheet.chkNoHolidaysOnWeekends},
        {DefaultTimesheet, OptionRowFor<&S::DefaultToPreviousWeeksTimesheet>(),
         &ui_.defaultTimesheet.chkDefaultToPreviousWeeksTimesheet},
        {DefaultTimesheet, OptionRowFor<&S::IncludePreviousData>(), &ui_.defaultTimesheet.chkIncludePreviousData},
        {Terms, OptionRowFor<&S::EmployeeTerm>(), &terms.edtEmployee},
        {Terms, OptionRowFor<&S::ClientTerm>(), &terms.edtClient},
        {Terms, OptionRowFor<&S::ProjectTerm>(), &terms.edtProject},
        {Terms, OptionRowFor<&S::TaskTerm>(), &terms.edtTask},
        {Terms, OptionRowFor<&S::ActionTerm>(), &terms.edtAction},
        {Terms, OptionRowFor<&S::PhaseTerm>(), &terms.edtPhase},
        {EMail, OptionRowFor<&S::SendEmailReminders>(), &email.chkSendEmailReminders},
        {EMail, OptionRowFor<&S::EmailOnApproved>(), &email.chkEmailOnApproved},
        {EMail, OptionRowFor<&TMail::UseMAPI>(), &email.chkUseMAPI, Part::MailSetting},
        {EMail, OptionRowFor<&TMail::Authentication>(), &email.chkAuthentication, Part::MailSetting},
        {EMail, OptionRowFor<&TMail::EMailLoginID>(), &email.edtEmailLoginID.field, Part::MailSetting},
        {EMail, OptionRowFor<&TMail::HostAddress>(), &email.edtSMTPHost.field, Part::MailSetting},
        {.tab = EMail,
         .row = OptionRowFor<&TMail::SMTPPort>(),
         .control = &email.edtSMTPPort.field,
         .part = Part::MailSetting,
         .empty = EmptyEntry::IsTheDefault,
         .copyEntry = CopySmtpPort},
        {EMail, OptionRowFor<&TMail::From>(), &email.edtDefaultFromEMailAddress.field},
    };
}

}  // namespace hw
