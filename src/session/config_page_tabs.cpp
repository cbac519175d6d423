// The controls of the configuration page's tabs, with their captions and hints.
#include "session/config_network_page.h"
#include "web/basic_controls.h"
#include "web/grid.h"
#include "web/tab_control.h"

namespace hw {
namespace {

// Returns the box by reference, so that a caller can go on to set OnAsyncClick on the very control
// held by the tab. Without a hint argument the hint is set to the empty text.
web::CheckBox& AddCheck(web::Region& tab, const char* name, const char* caption, const char* hint = "")
{
    auto& box = tab.Add<web::CheckBox>(name, caption);
    box.SetHint(hint);
    return box;
}

// A labelled edit; `unit` ("hours", "days", "weeks") follows the field.
web::Edit& AddEdit(web::Region& tab, const std::string& name, const char* label, const char* hint,
                   const char* unit = nullptr)
{
    // substr(3) drops the "edt" of the name: "edtHoursPerDay" gives the label "lblHoursPerDay". A
    // name shorter than three characters would throw std::out_of_range. The label refers to its
    // field by name, which is why it can be added before the field exists.
    tab.Add<web::Label>("lbl" + name.substr(3), label).SetFocusControl(name);
    auto& edit = tab.Add<web::Edit>(name);
    edit.SetHint(hint);
    // With a unit a second label follows, such as "lblHoursPerDayUnit" reading "hours". The
    // nullptr default leaves it out, as for "edtRoundingFactor".
    if (unit)
        tab.Add<web::Label>("lbl" + name.substr(3) + "Unit", unit);
    // The edit is returned rather than a label, so a chained SetMaxLength acts on the field also
    // when a unit label was added after it.
    return edit;
}

// Room for longer entries only costs the server memory and the option files their shape.
constexpr int kMaxNumberLength = 20;
constexpr int kMaxTextLength = 255;
constexpr int kMaxInvoicePrefixLength = 6;

}  // namespace

// Like the other Build methods here, this one sets up names, captions, hints, limits and handlers
// but puts no option value into a control. Values have to be loaded after the controls exist.
void TfrmConfig::BuildGeneralTab(web::Region& tab)
{
    AddCheck(tab, "chkIDInPullDowns", "IDs in first column", "Show IDs before description in pull-down lists");
    AddCheck(tab, "chkLimitProjectsByEmployee", "Limit projects by employee",
             "Employees can select only those projects to which they have been assigned");
    AddCheck(tab, "chkLimitTasksByEmployee", "Limit tasks by employee",
             "Employees can select only those tasks to which they have been assigned");
    // The length limit counts characters. It says nothing about the text being a number or lying
    // in a sensible range, so whoever reads the field has to parse and check it.
    AddEdit(tab, "edtMinimumBillingIncrement",
            "Minimum billing increment:", "Minimum amount of time that can be charged", "hours")
        .SetMaxLength(kMaxNumberLength);
    tab.Add<web::Label>("lblSecurityOptions", "Security options");
    AddCheck(tab, "chkUserCanChangeAccounts", "Allow users to change accounts",
             "Allow users to view and edit account types");
    tab.Add<web::Label>("lblLanguage", "Language:").SetFocusControl("cboLanguage");
    // No entries are set at this point, unlike the week start list, whose seven entries are fixed.
    tab.Add<web::ComboBox>("cboLanguage").SetHint("Language to use");
}

void TfrmConfig::BuildIntervalsTab(web::Region& tab)
{
    AddEdit(tab, "edtHoursPerWeek", "Hours per week:", "Number of hours in the work week", "hours")
        .SetMaxLength(kMaxNumberLength);
    AddEdit(tab, "edtMaxHoursPerWeek", "Maximum hours per week:", "", "hours").SetMaxLength(kMaxNumberLength);
    // The bare caption makes sense only next to the maximum hours field added just before it, so
    // the two belong together when controls are moved.
    AddCheck(tab, "chkEnforceMaxHoursPerWeek", "Enforce");
    AddEdit(tab, "edtHoursPerDay", "Hours per day:", "Usual number of hours in a day", "hours")
        .SetMaxLength(kMaxNumberLength);
    AddEdit(tab, "edtMaxSickDays", "Maximum sick days per year:", "Maxiumun number of sick days an employee can take",
            "days")
        .SetMaxLength(kMaxNumberLength);
}

void TfrmConfig::BuildReportTab(web::Region& tab)
{
    auto& rounding = tab.Add<web::RadioGroup>("rgRounding", "Rounding");
    // The order fixes the position of each choice: Up is first, Down second, None third. Code that
    // reads or stores the choice by position depends on it, so a new choice belongs at the end.
    rounding.SetItems({"Up", "Down", "None"});
    rounding.SetHint("How totals on reports are rounded");
    // The lambda holds a plain pointer to the page, so the control must not be clicked after the
    // page is gone. The same goes for the other handlers set in these methods.
    rounding.OnAsyncClick = [this](web::Control&) { rgRoundingClick(); };
    AddEdit(tab, "edtRoundingFactor", "Round Time By:", "The degree of rounding on reports")
        .SetMaxLength(kMaxNumberLength);
    // The prefix is free text with a much tighter limit than the other text fields: six characters
    // instead of 255.
    AddEdit(tab, "edtInvoicePrefix", "Invoice prefix:", "Characters to be inserted in front of an invoice number")
        .SetMaxLength(kMaxInvoicePrefixLength);
    AddCheck(tab, "chkInvoiceApprovedTimeOnly", "Invoices bill approved time only",
             "If checked, an invoice takes only time whose timesheet has been approved");
}

void TfrmConfig::BuildTimesheetTab(web::Region& tab)
{
    // Label and list are added by hand because AddEdit makes text fields only. The focus name must
    // match the name given to the combo box below.
    tab.Add<web::Label>("lblWeekStart", "Week Start:").SetFocusControl("cboWeekStart");
    auto& weekStart = tab.Add<web::ComboBox>("cboWeekStart");
    // Sunday is the first entry, so counted from zero Sunday is 0, Monday 1 and Saturday 6.
    // Reordering the names would change what a position means.
    weekStart.SetItems({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
    weekStart.SetHint("Day on which your work week starts");
    AddEdit(tab, "edtTimesheetRows", "Timesheet rows:", "Number of rows shown in timesheet entry grid")
        .SetMaxLength(kMaxNumberLength);
    // The label has no colon because label, field and unit read as one sentence: "Allow past
    // timesheet entry for 2 weeks".
    AddEdit(tab, "edtPastTimeEntryPeriod", "Allow past timesheet entry for",
            "Number of previous weeks employees can enter time for", "weeks")
        .SetMaxLength(kMaxNumberLength);
    AddCheck(tab, "chkManagersApproveTimesheets", "Managers can approve timesheets",
             "If checked, managers can approve timesheets just like administrators");
    AddCheck(tab, "chkManagersEditTimesheets", "Managers can edit approved timesheets");
    // Pairs the word used in the control's name and hint with the finished caption, which spells
    // the column in lower case and so cannot be put together from the same word.
    struct HideBox {
        const char* column;
        const char* caption;
    };
    // The six boxes differ just in these two texts. A further column needs one more entry here,
    // and its control name follows from the first text.
    for (const HideBox box : {HideBox{"Client", "Hide client column"}, HideBox{"Project", "Hide project column"},
                              HideBox{"Task", "Hide task column"}, HideBox{"Phase", "Hide phase column"},
                              HideBox{"Action", "Hide action column"}, HideBox{"Comments", "Hide comments column"}}) {
        // A std::string is needed for the joins below, since two character pointers cannot be
        // added. "Client" gives the name "chkHideClientColumn" and a hint that starts "If checked,
        // the Client column".
        const std::string column = box.column;
        // The joined texts are temporaries that live until the end of this statement, so their
        // c_str() pointers are valid during the call but not afterwards.
        AddCheck(tab, ("chkHide" + column + "Column").c_str(), box.caption,
                 ("If checked, the " + column + " column will not be visible on the timesheet entry form").c_str());
    }
    AddCheck(tab, "chkForceClient", "Force Client", "Require a client to be selected before billing can start");
    AddCheck(tab, "chkForceProject", "Force Project", "Require a project to be selected before billing can start");
    AddCheck(tab, "chkForceTask", "Force Task", "Require a task to be selected before billing can start");
    // This box and the two after it pass no hint and get the empty default.
    AddCheck(tab, "chkForcePhase", "Force Phase");
    AddCheck(tab, "chkForceAction", "Force Action");
    AddCheck(tab, "chkNoHolidaysOnWeekends", "No holidays on weekends");
    tab.Add<web::RadioGroup>("rgTimesheetEntryPeriod", "Timesheet Entry Period")
        .SetItems({"Daily", "Weekly", "Bi-weekly", "Monthly"});
}

void TfrmConfig::BuildDefaultTimesheetTab(web::Region& tab)
{
    // The assignment works on the box itself because AddCheck returns a reference; the click is
    // passed on to the page's own method.
    AddCheck(tab, "chkDefaultToPreviousWeeksTimesheet", "Default to previous week's timesheet",
             "If checked, new timesheets will default to show the project list used for the employee's previous week "
             "timesheet")
        .OnAsyncClick = [this](web::Control&) { chkDefaultToPreviousWeeksTimesheetAsyncClick(); };
    AddCheck(tab, "chkIncludePreviousData", "Include previous data",
             "If Checked, new timesheets will default to show the project data used for the employee's previous week "
             "timesheet");
    tab.Add<web::Label>("lblDefaultTimesheet", "Default Timesheet");
    // Rows and their pick-lists are built once the options and the connection are known.
    tab.Add<web::Grid>("sgTimesheet", 1, 4).SetFixedRows(1);
}

void TfrmConfig::BuildTermsTab(web::Region& tab)
{
    // Each word serves three times: as the label's caption and as the ending of both control
    // names. "Client" gives "lblClient" and "edtClient", so changing a word here also renames its
    // controls.
    for (const char* term : {"Employee", "Client", "Project", "Task", "Action", "Phase"}) {
        const std::string name = term;
        tab.Add<web::Label>("lbl" + name, term).SetFocusControl("edt" + name);
        tab.Add<web::Edit>("edt" + name).SetMaxLength(kMaxTextLength);
    }
    auto& restore = tab.Add<web::Button>("btnRestoreDefaults", "Restore defaults");
    restore.SetHint("Revert back to default terms");
    restore.OnAsyncClick = [this](web::Control&) { btnRestoreDefaultsClick(); };
}

void TfrmConfig::BuildEMailTab(web::Region& tab)
{
    // This box and the approval box below share one handler. The lambdas drop the clicked control,
    // so the handler cannot tell from its arguments which of the two was clicked and has to go by
    // the state of the boxes.
    AddCheck(tab, "chkSendEmailReminders", "Send e-mail reminders for late timesheets",
             "If checked, e-mail reminders will be sent out to users that have not entered their previous week's "
             "timesheet and managers will be alerted to timesheets that have not yet been submitted")
        .OnAsyncClick = [this](web::Control&) { chkSendEmailRemindersAsyncClick(); };
    AddCheck(tab, "chkEmailOnApproved", "Send e-mail on approved timesheet",
             "If checked, e-mail notification will be sent out to users that have had their timesheet approved")
        .OnAsyncClick = [this](web::Control&) { chkSendEmailRemindersAsyncClick(); };
    AddCheck(tab, "chkUseMAPI", "Use MAPI to send e-mails",
             "If checked all e-mail will be sent using your default MAPI compliant mail program")
        .OnAsyncClick = [this](web::Control&) { chkUseMAPIAsyncClick(); };
    AddCheck(tab, "chkAuthentication", "Use password authentication",
             "Check this box if your mail server requires password notification before sending mail")
        .OnAsyncClick = [this](web::Control&) { chkAuthenticationAsyncClick(); };
    AddEdit(tab, "edtEmailLoginID", "Login ID:", "Authentication login ID").SetMaxLength(kMaxTextLength);
    // Kept in a reference because two settings follow. No stored password is put into the field
    // here.
    auto& password = AddEdit(tab, "edtEmailPassword", "Password:", "Authentication password");
    password.SetPassword(true);
    password.SetMaxLength(kMaxTextLength);
    AddCheck(tab, "chkClearEmailPassword", "Clear stored password", "Check to remove the stored password when saving");
    AddEdit(tab, "edtSMTPHost", "SMTP Mail Host:", "Address of the SMTP mail host").SetMaxLength(kMaxTextLength);
    AddEdit(tab, "edtSMTPPort", "SMTP Mail Port:", "SMTP mail port").SetMaxLength(kMaxNumberLength);
    // Built by hand because the label's name is shorter than the field's: AddEdit would have
    // called it "lblDefaultFromEMailAddress".
    tab.Add<web::Label>("lblDefaultFrom", "Default from address:").SetFocusControl("edtDefaultFromEMailAddress");
    auto& from = tab.Add<web::Edit>("edtDefaultFromEMailAddress");
    from.SetHint("The default e-mail address in the from field of any e-mails sent");
    from.SetMaxLength(kMaxTextLength);
    tab.Add<web::Button>("btnTestEmail", "Test Email").OnAsyncClick = [this](web::Control&) { btnTestEmailClick(); };
}

}  // namespace hw
