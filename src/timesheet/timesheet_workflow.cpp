// The submission and approval workflow of the timesheet page, saving and deleting included. The
// rules and statements are in PeriodOperations; this decides what is offered, gathers what the
// grid holds and shows the outcome.
#include "timesheet/timesheet_workflow.h"

#include <algorithm>

#include "data/datefns.h"
#include "data/textfns.h"
#include "mail/outbox.h"
#include "session/app_page.h"
#include "timesheet/period.h"
#include "timesheet/timesheet_columns.h"

namespace hw {
namespace {

constexpr const char* kNotLoadedMessage = "The timesheet could not be loaded. Load it again before saving.";

}  // namespace

TimesheetWorkflow::TimesheetWorkflow(AppPage& page, const TimesheetControls& ui, Parts parts,
                                     const FormatSettings& formats, GridPeriod& period)
    : page_(page), ui_(ui), parts_(parts), formats_(formats), period_(period)
{}

// The employee whose period is shown.
const std::string& TimesheetWorkflow::ShownEmployee() const
{
    return page_.State().EmployeeID;
}

// --- Rights ---

bool TimesheetWorkflow::IsApprover() const
{
    const TConfig& cfg = page_.Options();
    return IsAdministrator(page_.State().SecurityLevel) ||
           (page_.State().SecurityLevel == UserLevel::Manager && cfg.ManagersApproveTimesheets);
}

bool TimesheetWorkflow::IsAdministratorOrManager() const
{
    const UserLevel level = page_.State().SecurityLevel;
    return level == UserLevel::Administrator || level == UserLevel::Manager;
}

// Administrators act for everyone; a manager only for the employees the employee list offers
// them; anyone else only for themselves, and not in a period closed to them.
bool TimesheetWorkflow::MayActForShownEmployee()
{
    if (IsAdministrator(page_.State().SecurityLevel))
        return true;
    if (page_.State().SecurityLevel == UserLevel::Manager) {
        DataFns& fns = page_.Data();
        PickList visible;
        fns.LoadEmployees(visible, true);
        const std::string shown = parts_.grid.NamesShown() ? fns.GetEmployeeName(ShownEmployee()) : ShownEmployee();
        return std::find(visible.begin(), visible.end(), shown) != visible.end();
    }
    return ShownEmployee() == page_.State().LoginID && !IsPastPeriodLocked();
}

// Periods that start more than PastTimeEntryPeriod weeks before the current week are closed to
// everyone but administrators and managers.
bool TimesheetWorkflow::IsPastPeriodLocked() const
{
    const TConfig& cfg = page_.Options();
    if (cfg.PastTimeEntryPeriod == 0 || IsAdministratorOrManager())
        return false;
    const DateTime firstOpen = IncDay(WeekStartOn(cfg.StartOfWeek + 1, Today()), -7 * cfg.PastTimeEntryPeriod);
    return firstOpen > period_.start;
}

bool TimesheetWorkflow::Refused(bool allowed)
{
    if (!allowed)
        page_.Session().ShowMessage(page_.Tr("You are not allowed to do this."));
    return !allowed;
}

bool TimesheetWorkflow::ProjectMode() const
{
    return ui_.menu.ApproveProjects1.Checked();
}

// --- The period's state ---

void TimesheetWorkflow::ReadState(int billingType)
{
    const bool projectMode = ProjectMode();
    ReadPeriodState(projectMode);
    if (projectMode) {
        bApproved = parts_.data.IsTimesheetApproved(billingType, projectMode, period_.start);
        bSubmitted = parts_.data.IsTimesheetSubmitted(billingType, projectMode, period_.start);
    }
}

// The state of the whole period, all billing types: one period is submitted, approved or billed
// as a whole, whichever billing type is shown. Its version is what the next step compares.
void TimesheetWorkflow::ReadPeriodState(bool projectMode)
{
    ui_.btnReloadPeriod.SetVisible(false);
    periodState_ = {};
    loadedVersion_ = 0;
    if (ShownEmployee().empty() || projectMode) {
        bApproved = bSubmitted = false;
        return;
    }
    PeriodOperations operations = Operations();
    loadedVersion_ = operations.Record(ShownPeriod()).version;
    periodState_ = operations.State(ShownPeriod());
    bApproved = periodState_.approved;
    bSubmitted = periodState_.submitted;
}

void TimesheetWorkflow::OfferWorkflowControls(bool found)
{
    const TConfig& cfg = page_.Options();
    const UserLevel level = page_.State().SecurityLevel;
    const bool projectMode = ProjectMode();
    const bool stored = bSubmitted || bApproved;
    web::ImageButton& save = ui_.btnSave;
    web::ImageButton& submit = ui_.btnSubmit;
    web::ImageButton& approve = ui_.btnApprove;

    submit.SetVisible(!(stored || projectMode));
    save.SetVisible(
        !(stored && (level == UserLevel::User || (level == UserLevel::Manager && !cfg.ManagersEditTimesheets))));
    // A manager approves only where the installation lets managers approve.
    approve.SetVisible(((found || periodState_.rows > 0) && level == UserLevel::Administrator) ||
                       (!bApproved && level == UserLevel::Manager && cfg.ManagersApproveTimesheets));
    ui_.menu.ApproveTimesheet1.SetEnabled(approve.Visible());

    std::string readOnlyReason;
    if (!save.Visible()) {
        readOnlyReason = bApproved ? "This timesheet has been approved and can no longer be changed."
                                   : "This timesheet has been submitted and can no longer be changed.";
    }
    // Billed time is never changed from here, by anyone: its invoice would no longer match.
    if (!periodState_.invoice.empty()) {
        save.SetVisible(false);
        readOnlyReason = page_.Tr("This timesheet holds time billed on invoice") + " " + periodState_.invoice + " " +
                         page_.Tr("and can no longer be changed.");
    }
    if (IsPastPeriodLocked()) {
        save.SetVisible(false);
        submit.SetVisible(false);
        page_.Session().ShowMessage(page_.Tr("You are not allowed to enter timesheets for this date."));
        readOnlyReason = "Timesheets for this date can no longer be entered.";
    }
    ui_.menu.SaveTimesheet1.SetEnabled(save.Visible());
    ui_.menu.SubmitTimesheet1.SetEnabled(submit.Visible());
    parts_.grid.ShowReadOnly(readOnlyReason.empty() ? std::string() : page_.Tr(readOnlyReason));
}

std::string TimesheetWorkflow::StatusText() const
{
    if (ProjectMode() && bApproved)
        return page_.Tr("Project approved");
    if (bApproved)
        return page_.Tr("Approved");
    if (bSubmitted)
        return page_.Tr("Submitted");
    return page_.Tr("UnSubmitted");
}

void TimesheetWorkflow::ShowStatus()
{
    ui_.lblStatusBar.SetCaption(StatusText());
}

void TimesheetWorkflow::RememberStoredGrid()
{
    storedGrid_ = parts_.grid.Snapshot();
}

// --- The period's operations ---

PeriodOperations TimesheetWorkflow::Operations()
{
    return PeriodOperations(page_.Data(), {page_.State().LoginID, page_.State().SecurityLevel},
                            [this](const std::string& text) { return page_.Tr(text); });
}

DateTime TimesheetWorkflow::PeriodEnd() const
{
    return PeriodStartingAt(page_.Options().TimesheetEntryPeriod, period_.start).last;
}

PeriodKey TimesheetWorkflow::ShownPeriod() const
{
    return {ShownEmployee(), period_.start, PeriodEnd()};
}

bool TimesheetWorkflow::Accepted(const PeriodResult& result, const std::string& kept)
{
    if (result.Done())
        return true;
    std::string message = result.message;
    if (result.outcome == PeriodOutcome::Stale) {
        if (!kept.empty())
            message += " " + kept;
        message += " " + page_.Tr("Press Reload timesheet to see what is stored now.");
        ui_.btnReloadPeriod.SetVisible(true);
    }
    page_.Session().ShowMessage(message);
    return false;
}

// --- Saving, clearing, deleting ---

// A save first checks every row, in grid order, and stops at the first broken rule with its
// message and nothing written. Only then are the period's stored entries replaced, in one
// transaction, by one entry per filled day cell.
bool TimesheetWorkflow::SaveTimeSheet()
{
    if (!period_.loaded) {
        page_.Session().ShowMessage(page_.Tr(kNotLoadedMessage));
        return false;
    }
    if (IsAdministratorOrManager() && ShownEmployee().empty()) {
        page_.Session().ShowMessage(page_.Tr("You must select an employee before saving."));
        return false;
    }
    const std::vector<AccountIds> ids = parts_.cascade.ShownIdsOfRows();
    if (const Result<void> checked = parts_.entries.Check(ids); !checked) {
        page_.Session().ShowMessage(checked.Message());
        return false;
    }

    PeriodSave save;
    save.billingType = period_.billingType;  // the type the grid holds, whatever was posted since
    save.entries = parts_.entries.Collect(ids);
    const PeriodResult result = Operations().Save(ShownPeriod(), loadedVersion_, save);
    if (!Accepted(result, page_.Tr("Nothing was saved; your entries are kept in this browser.")))
        return false;
    loadedVersion_ = result.version;
    parts_.cascade.RememberStored(ids);
    ui_.lblStatusBar.SetCaption(page_.Tr("Saved"));
    RememberStoredGrid();
    parts_.grid.MarkGridClean();
    return true;
}

void TimesheetWorkflow::ClearTimesheet()
{
    parts_.cascade.ForgetLoadedAccounts();
    period_.hiddenLines.clear();
    parts_.grid.ClearCells();
}

void TimesheetWorkflow::DeleteTimesheet()
{
    const PeriodResult result = Operations().Delete(ShownPeriod(), loadedVersion_, period_.billingType);
    if (!Accepted(result))
        return;
    loadedVersion_ = result.version;
    ClearTimesheet();
    parts_.grid.UpdateTimeSheetTotals();
    ReadPeriodState(false);
    ShowStatus();
    RememberStoredGrid();
    parts_.grid.MarkGridClean();
}

// Deleting is offered exactly where saving is; the menu entry asks first.
void TimesheetWorkflow::DeleteTimesheet1Click()
{
    if (!ui_.btnSave.Visible())
        return;
    if (!period_.loaded) {
        page_.Session().ShowMessage(page_.Tr(kNotLoadedMessage));
        return;
    }
    DeleteTimesheet();
}

// --- Submitting, approving, rejecting ---

// Changes still in the grid are saved first, with the save's checks and messages: what is
// submitted is always what the page shows.
void TimesheetWorkflow::SubmitTimesheet()
{
    if (ShownEmployee().empty() || Refused(MayActForShownEmployee()))
        return;
    if (ui_.btnSave.Visible() && parts_.grid.Snapshot() != storedGrid_ && !SaveTimeSheet())
        return;
    const PeriodResult result = Operations().Submit(ShownPeriod(), loadedVersion_);
    if (!Accepted(result))
        return;
    loadedVersion_ = result.version;
    parts_.grid.LockBelowAdministrator();
    bSubmitted = true;
    ui_.lblStatusBar.SetCaption(page_.Tr("Submitted"));

    ui_.btnSubmit.SetVisible(false);
    ui_.menu.SubmitTimesheet1.SetEnabled(false);
    ui_.menu.ApproveTimesheet1.SetEnabled(IsApprover());
    ui_.btnApprove.SetVisible(IsApprover());
    ui_.btnRejectTimesheet.SetVisible(IsAdministratorOrManager());
    ui_.menu.RejectTimesheet1.SetEnabled(IsAdministratorOrManager());
}

// In project mode the project approved is the one the list shows now, never one chosen before
// the list was filled again.
void TimesheetWorkflow::ApproveTimesheet()
{
    if (ShownEmployee().empty() || Refused(IsApprover() && MayActForShownEmployee()))
        return;
    TConfig& cfg = page_.Options();
    const bool projectMode = ProjectMode();
    PeriodResult result;
    if (projectMode) {
        const std::string shown = ui_.cboApproveProject.Text();
        page_.State().ApproveProject = shown.empty() ? std::string() : page_.Data().GetProjectID(shown);
        result = Operations().ApproveProject(page_.State().ApproveProject, ShownEmployee(), period_.start, PeriodEnd());
    } else {
        result = Operations().Approve(ShownPeriod(), loadedVersion_);
    }
    if (!Accepted(result))
        return;
    if (!projectMode)
        loadedVersion_ = result.version;
    bApproved = true;
    parts_.grid.LockBelowAdministrator();
    ui_.lblStatusBar.SetCaption(page_.Tr(projectMode ? "Project approved" : "Approved"));

    if (cfg.EmailOnApproved) {
        SendWorkflowMail(page_.Tr("Timesheet approved"),
                         page_.Tr("This is a notification that your timesheet for the week starting") + " " +
                             FormatShortDate(period_.start, formats_) + " " + page_.Tr("has been approved."),
                         MailFailure::Logged);
    }
}

void TimesheetWorkflow::RejectTimesheet()
{
    if (ShownEmployee().empty() || Refused(IsAdministratorOrManager() && MayActForShownEmployee()))
        return;
    const PeriodResult result = Operations().Reject(ShownPeriod(), loadedVersion_);
    if (!Accepted(result))
        return;
    loadedVersion_ = result.version;
    bSubmitted = false;
    bApproved = false;
    if (page_.Options().SendEmailReminders) {
        SendWorkflowMail(page_.Tr("Rejected Timesheet"),
                         page_.Tr("The timesheet you submitted for the week of") + " " +
                             FormatShortDate(period_.start, formats_) + " " + page_.Tr("has been rejected."),
                         MailFailure::Shown);
    }
    parts_.grid.LockBelowAdministrator();
    ui_.lblStatusBar.SetCaption(page_.Tr("Rejected"));

    ui_.btnRejectTimesheet.SetVisible(false);
    ui_.menu.RejectTimesheet1.SetEnabled(false);
    ui_.btnSubmit.SetVisible(true);
    ui_.menu.SubmitTimesheet1.SetEnabled(true);
}

// The mail goes to the shown employee's address; without one nothing is queued and nothing
// said. It is queued in the outbox, never sent while the user waits; an address that cannot be
// used or a failure of the queue is shown (where asked) and logged.
void TimesheetWorkflow::SendWorkflowMail(const std::string& subject, const std::string& body, MailFailure failureIs)
{
    DataFns& fns = page_.Data();
    const std::string recipient = TrimText(fns.GetEmployeeEMail(ShownEmployee()));
    if (recipient.empty())
        return;
    std::string failure;
    if (const std::string problem = RecipientProblem(recipient); !problem.empty()) {
        failure =
            page_.Tr("The mail was not sent: an address cannot be read in") + " " + recipient + " (" + problem + ").";
    } else {
        try {
            QueueMail(fns.Db(), OutboxMail{recipient, "", "", subject, body, /*readReceipt=*/true}, Now());
            NudgeOutbox();
            return;
        } catch (const db::Error& e) {
            failure = page_.Tr("The mail could not be queued:") + " " + e.what();
        }
    }
    page_.Options().AppendToErrorLog(failure);
    if (failureIs == MailFailure::Shown)
        page_.Session().ShowMessage(failure);
}

// --- Project-approval mode ---

void TimesheetWorkflow::ApproveProjects1Click()
{
    if (Refused(IsAdministratorOrManager()))
        return;
    TConfig& cfg = page_.Options();
    web::MenuItem& item = ui_.menu.ApproveProjects1;
    item.SetChecked(!item.Checked());
    const bool on = item.Checked();
    ui_.lblEmployee.SetCaption((on ? cfg.ProjectTerm : cfg.EmployeeTerm) + ":");
    ui_.cboEmployee.SetVisible(!on);
    ui_.btnSave.SetVisible(!on);
    ui_.cboApproveProject.SetVisible(on);
    // What was chosen before is gone with the list's items: nothing is chosen now.
    page_.State().ApproveProject.clear();
    if (on) {
        PickList items;
        page_.Data().LoadProjectList(items, "", page_.State().LoginID, period_.billingType == kOvertimeHours, true);
        ui_.cboApproveProject.SetItems(std::move(items));
    }
}

void TimesheetWorkflow::cboApproveProjectAsyncClick()
{
    page_.State().ApproveProject = page_.Data().GetProjectID(ui_.cboApproveProject.Text());
}

}  // namespace hw
