// The submission and approval workflow of the timesheet page: submit, approve (the whole week
// or, in project-approval mode, one project for everyone), reject, and the notification mails.
// The statements are in WorkflowData; every handler checks the user's rights itself, whatever
// the buttons and menu entries show.
#include <algorithm>

#include "data/textfns.h"
#include "mail/mail_sender.h"
#include "session/user_session.h"
#include "timesheet/timesheet_page.h"
#include "timesheet/workflow_data.h"
#include "web/basic_controls.h"
#include "web/grid.h"
#include "web/menu.h"

namespace hw {
namespace {

constexpr int kOvertimeItem = 3;

}  // namespace

void TfrmTimesheet::BindWorkflowControls()
{
    const auto bind = [this](const char* button, const char* menuItem, void (TfrmTimesheet::*action)()) {
        Get<web::ImageButton>(button).OnAsyncClick = [this, action](web::Control&) { (this->*action)(); };
        Get<web::MenuItem>(menuItem).OnAsyncClick = [this, action](web::Control&) { (this->*action)(); };
    };
    bind("btnSubmit", "SubmitTimesheet1", &TfrmTimesheet::SubmitTimesheet);
    bind("btnApprove", "ApproveTimesheet1", &TfrmTimesheet::ApproveTimesheet);
    bind("btnRejectTimesheet", "RejectTimesheet1", &TfrmTimesheet::RejectTimesheet);
    Get<web::MenuItem>("ApproveProjects1").OnAsyncClick = [this](web::Control&) { ApproveProjects1Click(); };
    Get<web::ComboBox>("cboApproveProject").OnAsyncChange = [this](web::Control&) { cboApproveProjectAsyncClick(); };
}

// --- Rights ---

bool TfrmTimesheet::IsApprover() const
{
    return IsAdministrator(cfg_.SecurityLevel) ||
           (cfg_.SecurityLevel == UserLevel::Manager && cfg_.ManagersApproveTimesheets);
}

// Administrators act for everyone; a manager only for the employees the employee list offers
// them; anyone else only for themselves, and not in a period closed to them.
bool TfrmTimesheet::MayActForShownEmployee()
{
    if (IsAdministrator(cfg_.SecurityLevel))
        return true;
    if (cfg_.SecurityLevel == UserLevel::Manager) {
        PickList visible;
        fns_.LoadEmployees(visible, true);
        const std::string shown = NamesShown() ? fns_.GetEmployeeName(cfg_.EmployeeID) : cfg_.EmployeeID;
        return std::find(visible.begin(), visible.end(), shown) != visible.end();
    }
    return cfg_.EmployeeID == cfg_.LoginID && !IsPastPeriodLocked();
}

bool TfrmTimesheet::Refused(bool allowed)
{
    if (!allowed)
        Session().ShowMessage(Translated("You are not allowed to do this."));
    return !allowed;
}

bool TfrmTimesheet::ProjectMode() const
{
    return Get<web::MenuItem>("ApproveProjects1").Checked();
}

// Below administrator, a sheet that has left the employee's hands is shown read-only.
void TfrmTimesheet::LockGridBelowAdministrator()
{
    if (!IsAdministrator(cfg_.SecurityLevel))
        Sheet().SetEnabled(false);
}

// --- Actions ---

void TfrmTimesheet::SubmitTimesheet()
{
    if (cfg_.EmployeeID.empty() || Refused(MayActForShownEmployee()))
        return;
    WorkflowData workflow(fns_);
    const double total = workflow.WeekTotal(cfg_.EmployeeID, dte);
    if (cfg_.MaxHoursPerWeek > 0 && total > cfg_.MaxHoursPerWeek && cfg_.EnforceMaxHoursPerWeek) {
        Session().ShowMessage(Translated("You have entered more hours than are allowed."));
        return;
    }
    workflow.Submit(cfg_.EmployeeID, dte, Translated("submitted timesheet"));
    LockGridBelowAdministrator();
    bSubmitted = true;
    Get<web::Label>("lblStatusBar").SetCaption(Translated("Submitted"));

    Get<web::ImageButton>("btnSubmit").SetVisible(false);
    Get<web::MenuItem>("SubmitTimesheet1").SetEnabled(false);
    Get<web::MenuItem>("ApproveTimesheet1").SetEnabled(IsApprover());
    Get<web::ImageButton>("btnApprove").SetVisible(IsApprover());
    Get<web::ImageButton>("btnRejectTimesheet").SetVisible(IsAdministratorOrManager());
    Get<web::MenuItem>("RejectTimesheet1").SetEnabled(IsAdministratorOrManager());
}

void TfrmTimesheet::ApproveTimesheet()
{
    if (cfg_.EmployeeID.empty() || Refused(IsApprover() && MayActForShownEmployee()))
        return;
    const bool projectMode = ProjectMode();
    // Without a chosen project the condition would name the rows of no project of everyone.
    if (projectMode && cfg_.ApproveProject.empty())
        return;
    WorkflowData workflow(fns_);
    workflow.Approve(cfg_.EmployeeID, projectMode ? cfg_.ApproveProject : std::string(), dte,
                     Translated("approved timesheet"));
    bApproved = true;
    LockGridBelowAdministrator();
    Get<web::Label>("lblStatusBar").SetCaption(Translated(projectMode ? "Project approved" : "Approved"));

    if (cfg_.EmailOnApproved) {
        SendWorkflowMail(Translated("Timesheet approved"),
                         Translated("This is a notification that your timesheet for the week starting") + " " +
                             FormatShortDate(dte, formatSettings) + " " + Translated("has been approved."),
                         false);
    }
}

void TfrmTimesheet::RejectTimesheet()
{
    if (cfg_.EmployeeID.empty() || Refused(IsAdministratorOrManager() && MayActForShownEmployee()))
        return;
    WorkflowData workflow(fns_);
    workflow.Reject(cfg_.EmployeeID, dte, Translated("rejected timesheet"));
    bSubmitted = false;
    bApproved = false;
    if (cfg_.SendEmailReminders) {
        SendWorkflowMail(Translated("Rejected Timesheet"),
                         Translated("The timesheet you submitted for the week of") + " " +
                             FormatShortDate(dte, formatSettings) + " " + Translated("has been rejected."),
                         true);
    }
    LockGridBelowAdministrator();
    Get<web::Label>("lblStatusBar").SetCaption(Translated("Rejected"));

    Get<web::ImageButton>("btnRejectTimesheet").SetVisible(false);
    Get<web::MenuItem>("RejectTimesheet1").SetEnabled(false);
    Get<web::ImageButton>("btnSubmit").SetVisible(true);
    Get<web::MenuItem>("SubmitTimesheet1").SetEnabled(true);
}

// The mail goes to the shown employee's address; without one nothing is sent and nothing said.
void TfrmTimesheet::SendWorkflowMail(const std::string& subject, const std::string& body, bool showFailure)
{
    const std::string recipient = fns_.GetEmployeeEMail(cfg_.EmployeeID);
    if (TrimText(recipient).empty())
        return;
    TMail& mail = cfg_.Mail;
    mail.Too = recipient;
    mail.CC.clear();
    mail.Attachment.clear();
    mail.Subject = subject;
    mail.Body = body;
    if (!SendEmail(mail) && showFailure)
        Session().ShowMessage(mail.ErrorMessage);
}

// --- Project-approval mode ---

void TfrmTimesheet::ApproveProjects1Click()
{
    if (Refused(IsAdministratorOrManager()))
        return;
    auto& item = Get<web::MenuItem>("ApproveProjects1");
    item.SetChecked(!item.Checked());
    const bool on = item.Checked();
    auto& projects = Get<web::ComboBox>("cboApproveProject");
    Get<web::Label>("lblEmployee").SetCaption((on ? cfg_.ProjectTerm : cfg_.EmployeeTerm) + ":");
    Get<web::ComboBox>("cboEmployee").SetVisible(!on);
    Get<web::ImageButton>("btnSave").SetVisible(!on);
    projects.SetVisible(on);
    if (on) {
        PickList items;
        fns_.LoadProjectList(items, "", cfg_.LoginID, SelectedBillingType() == kOvertimeItem, true);
        projects.SetItems(std::move(items));
    }
}

void TfrmTimesheet::cboApproveProjectAsyncClick()
{
    cfg_.ApproveProject = fns_.GetProjectID(Get<web::ComboBox>("cboApproveProject").Text());
}

}  // namespace hw
