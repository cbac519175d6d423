// The submission and approval workflow of the timesheet page: submit, approve (the whole period
// or, in project-approval mode, one project for everyone), reject, and the notification mails.
// The rules and statements are in PeriodOperations; every handler checks the user's rights
// itself, whatever the buttons and menu entries show.
#include <algorithm>

#include "data/textfns.h"
#include "mail/outbox.h"
#include "timesheet/timesheet_columns.h"
#include "session/user_session.h"
#include "timesheet/timesheet_page.h"
#include "session/navigation.h"
#include "timesheet/period.h"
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
    return IsAdministrator(user_.state.SecurityLevel) ||
           (user_.state.SecurityLevel == UserLevel::Manager && cfg_.ManagersApproveTimesheets);
}

// Administrators act for everyone; a manager only for the employees the employee list offers
// them; anyone else only for themselves, and not in a period closed to them.
bool TfrmTimesheet::MayActForShownEmployee()
{
    if (IsAdministrator(user_.state.SecurityLevel))
        return true;
    if (user_.state.SecurityLevel == UserLevel::Manager) {
        PickList visible;
        fns_.LoadEmployees(visible, true);
        const std::string shown = NamesShown() ? fns_.GetEmployeeName(user_.state.EmployeeID) : user_.state.EmployeeID;
        return std::find(visible.begin(), visible.end(), shown) != visible.end();
    }
    return user_.state.EmployeeID == user_.state.LoginID && !IsPastPeriodLocked();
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
    if (!IsAdministrator(user_.state.SecurityLevel))
        Sheet().SetEnabled(false);
}

// --- The period's operations ---

PeriodOperations TfrmTimesheet::Operations()
{
    return PeriodOperations(fns_, {user_.state.LoginID, user_.state.SecurityLevel},
                            [this](const std::string& text) { return Translated(text); });
}

PeriodKey TfrmTimesheet::ShownPeriod() const
{
    return {user_.state.EmployeeID, dte, PeriodEnd()};
}

bool TfrmTimesheet::Accepted(const PeriodResult& result, const std::string& kept)
{
    if (result.Done())
        return true;
    std::string message = result.message;
    if (result.outcome == PeriodOutcome::Stale) {
        if (!kept.empty())
            message += " " + kept;
        message += " " + Translated("Press Reload timesheet to see what is stored now.");
        Get<web::Button>("btnReloadPeriod").SetVisible(true);
    }
    Session().ShowMessage(message);
    return false;
}

// A fresh page for the same period: it loads what is stored, and the browser, which kept the
// entries typed here, offers to restore them.
void TfrmTimesheet::btnReloadPeriodClick()
{
    ShowPage(Session(), PageKind::Timesheet);
}

std::string TfrmTimesheet::GridSnapshot()
{
    std::string snapshot;
    for (int row = 1; row <= dataRows_; ++row) {
        for (int col = kClientCol; col <= kActionCol; ++col)
            snapshot += RowList(row, col).Key() + '\x1f';
        for (int col = kFirstDayCol; col <= commentsColumn_; ++col)
            snapshot += TrimText(CellBox(row, col).Text()) + '\x1f';
        snapshot += '\x1e';
    }
    return snapshot;
}

void TfrmTimesheet::RememberStoredGrid()
{
    storedGrid_ = GridSnapshot();
}

// --- Actions ---

// Changes still in the grid are saved first, with the save's checks and messages: what is
// submitted is always what the page shows.
void TfrmTimesheet::SubmitTimesheet()
{
    if (user_.state.EmployeeID.empty() || Refused(MayActForShownEmployee()))
        return;
    if (Get<web::ImageButton>("btnSave").Visible() && GridSnapshot() != storedGrid_ && !SaveTimeSheet())
        return;
    const PeriodResult result = Operations().Submit(ShownPeriod(), loadedVersion_);
    if (!Accepted(result))
        return;
    loadedVersion_ = result.version;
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

// In project mode the project approved is the one the list shows now, never one chosen before
// the list was filled again.
void TfrmTimesheet::ApproveTimesheet()
{
    if (user_.state.EmployeeID.empty() || Refused(IsApprover() && MayActForShownEmployee()))
        return;
    const bool projectMode = ProjectMode();
    PeriodResult result;
    if (projectMode) {
        const std::string shown = Get<web::ComboBox>("cboApproveProject").Text();
        user_.state.ApproveProject = shown.empty() ? std::string() : fns_.GetProjectID(shown);
        result = Operations().ApproveProject(user_.state.ApproveProject, user_.state.EmployeeID, dte, PeriodEnd());
    } else {
        result = Operations().Approve(ShownPeriod(), loadedVersion_);
    }
    if (!Accepted(result))
        return;
    if (!projectMode)
        loadedVersion_ = result.version;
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
    if (user_.state.EmployeeID.empty() || Refused(IsAdministratorOrManager() && MayActForShownEmployee()))
        return;
    const PeriodResult result = Operations().Reject(ShownPeriod(), loadedVersion_);
    if (!Accepted(result))
        return;
    loadedVersion_ = result.version;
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

// The mail goes to the shown employee's address; without one nothing is queued and nothing
// said. It is queued in the outbox, never sent while the user waits; an address that cannot be
// used or a failure of the queue is shown (where asked) and logged.
void TfrmTimesheet::SendWorkflowMail(const std::string& subject, const std::string& body, bool showFailure)
{
    const std::string recipient = TrimText(fns_.GetEmployeeEMail(user_.state.EmployeeID));
    if (recipient.empty())
        return;
    std::string failure;
    if (const std::string problem = RecipientProblem(recipient); !problem.empty()) {
        failure =
            Translated("The mail was not sent: an address cannot be read in") + " " + recipient + " (" + problem + ").";
    } else {
        try {
            QueueMail(fns_.Db(), OutboxMail{recipient, "", "", subject, body, /*readReceipt=*/true}, Now());
            NudgeOutbox();
            return;
        } catch (const db::Error& e) {
            failure = Translated("The mail could not be queued:") + " " + e.what();
        }
    }
    cfg_.AppendToErrorLog(failure);
    if (showFailure)
        Session().ShowMessage(failure);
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
    // What was chosen before is gone with the list's items: nothing is chosen now.
    user_.state.ApproveProject.clear();
    if (on) {
        PickList items;
        fns_.LoadProjectList(items, "", user_.state.LoginID, SelectedBillingType() == kOvertimeItem, true);
        projects.SetItems(std::move(items));
    }
}

void TfrmTimesheet::cboApproveProjectAsyncClick()
{
    user_.state.ApproveProject = fns_.GetProjectID(Get<web::ComboBox>("cboApproveProject").Text());
}

}  // namespace hw
