// Loading a period into the timesheet grid, and the handlers that change what is shown: the
// period date and the shown employee.
#include "data/datefns.h"
#include "data/textfns.h"
#include "session/navigation.h"
#include "session/user_session.h"
#include "timesheet/period.h"
#include "timesheet/timesheet_columns.h"
#include "timesheet/timesheet_page.h"
#include "web/basic_controls.h"
#include "web/grid.h"
#include "web/menu.h"

namespace hw {
namespace {}  // namespace

std::optional<DateTime> TfrmTimesheet::DateShown() const
{
    return ParseShortDate(Get<web::Edit>("DateEdit1").Text(), formatSettings);
}

void TfrmTimesheet::LoadTimeSheet(int wBillingType)
{
    dte = PeriodFor(cfg_.TimesheetEntryPeriod, cfg_.StartOfWeek, shownDate_).start;
    // The date box and the billing types show what is loaded, whatever another event posted.
    Get<web::Edit>("DateEdit1").SetText(dateText_);
    Get<web::RadioGroup>("rgBillingType").SetItemIndex(wBillingType);
    if (cfg_.TimesheetEntryPeriod == kDailyPeriod)
        WriteDailyTitle();
    // Until the load has finished, the grid does not hold the period dte names: a load that
    // fails on the way must not leave a grid that a save would write over that period.
    loaded_ = false;
    hiddenLines_.clear();
    ClearTimesheet();

    const bool projectMode = Get<web::MenuItem>("ApproveProjects1").Checked();
    ReadPeriodState(projectMode);
    if (projectMode) {
        bApproved = data_.IsTimesheetApproved(wBillingType, projectMode, dte);
        bSubmitted = data_.IsTimesheetSubmitted(wBillingType, projectMode, dte);
    }
    std::vector<std::string> lines;
    const bool found = data_.BuildTimesheetRows(lines, wBillingType, projectMode, false, false, dte);
    shownBillingType_ = wBillingType;

    OfferWorkflowControls(found);
    Get<web::Label>("lblStatusBar").SetCaption(StatusText());
    FillRows(lines);
    if (found && !projectMode && lines.size() > static_cast<std::size_t>(dataRows_))
        hiddenLines_.assign(lines.begin() + dataRows_, lines.end());
    UpdateTimeSheetTotals();
    loaded_ = true;
    WriteDayDates();
    RememberStoredGrid();
    MarkGridClean();
}

// The state of the whole period, all billing types: one period is submitted, approved or billed
// as a whole, whichever billing type is shown. Its version is what the next step compares.
void TfrmTimesheet::ReadPeriodState(bool projectMode)
{
    Get<web::Button>("btnReloadPeriod").SetVisible(false);
    periodState_ = {};
    loadedVersion_ = 0;
    if (user_.state.EmployeeID.empty() || projectMode) {
        bApproved = bSubmitted = false;
        return;
    }
    PeriodOperations operations = Operations();
    loadedVersion_ = operations.Record(ShownPeriod()).version;
    periodState_ = operations.State(ShownPeriod());
    bApproved = periodState_.approved;
    bSubmitted = periodState_.submitted;
}

// The one day column of a daily period is titled with the weekday of the day shown.
void TfrmTimesheet::WriteDailyTitle()
{
    const DateTime day = dte != 0 ? dte : shownDate_;
    Sheet().SetCellText(0, kFirstDayCol, WeekdayPrefix(DayOfWeek(day), 2));
}

void TfrmTimesheet::OfferWorkflowControls(bool found)
{
    const UserLevel level = user_.state.SecurityLevel;
    const bool projectMode = Get<web::MenuItem>("ApproveProjects1").Checked();
    const bool stored = bSubmitted || bApproved;
    auto& save = Get<web::ImageButton>("btnSave");
    auto& submit = Get<web::ImageButton>("btnSubmit");
    auto& approve = Get<web::ImageButton>("btnApprove");

    submit.SetVisible(!(stored || projectMode));
    save.SetVisible(
        !(stored && (level == UserLevel::User || (level == UserLevel::Manager && !cfg_.ManagersEditTimesheets))));
    // A manager approves only where the installation lets managers approve.
    approve.SetVisible(((found || periodState_.rows > 0) && level == UserLevel::Administrator) ||
                       (!bApproved && level == UserLevel::Manager && cfg_.ManagersApproveTimesheets));
    Get<web::MenuItem>("ApproveTimesheet1").SetEnabled(approve.Visible());

    std::string readOnlyReason;
    if (!save.Visible()) {
        readOnlyReason = bApproved ? "This timesheet has been approved and can no longer be changed."
                                   : "This timesheet has been submitted and can no longer be changed.";
    }
    // Billed time is never changed from here, by anyone: its invoice would no longer match.
    if (!periodState_.invoice.empty()) {
        save.SetVisible(false);
        readOnlyReason = Translated("This timesheet holds time billed on invoice") + " " + periodState_.invoice + " " +
                         Translated("and can no longer be changed.");
    }
    if (IsPastPeriodLocked()) {
        save.SetVisible(false);
        submit.SetVisible(false);
        Session().ShowMessage(Translated("You are not allowed to enter timesheets for this date."));
        readOnlyReason = "Timesheets for this date can no longer be entered.";
    }
    Get<web::MenuItem>("SaveTimesheet1").SetEnabled(save.Visible());
    Get<web::MenuItem>("SubmitTimesheet1").SetEnabled(submit.Visible());
    ShowGridReadOnly(readOnlyReason.empty() ? std::string() : Translated(readOnlyReason));
}

// Where saving is not offered the grid takes no input, and the reason stands beside the status.
// Clearing is closed too: a cleared grid could be neither filled again nor saved.
void TfrmTimesheet::ShowGridReadOnly(const std::string& reason)
{
    // A workflow step below administrator disables the whole grid; the next load decides anew.
    Sheet().SetEnabled(true);
    const bool readOnly = !reason.empty();
    for (int row = 1; row <= dataRows_; ++row) {
        for (int col = kClientCol; col <= kActionCol; ++col)
            RowList(row, col).SetEnabled(!readOnly);
        for (int col = kFirstDayCol; col <= commentsColumn_; ++col)
            CellBox(row, col).SetReadOnly(readOnly);
    }
    Get<web::MenuItem>("ClearTimesheet1").SetEnabled(!readOnly);
    Get<web::Label>("lblReadOnly").SetCaption(reason);
}

// Periods that start more than PastTimeEntryPeriod weeks before the current week are closed to
// everyone but administrators and managers.
bool TfrmTimesheet::IsPastPeriodLocked() const
{
    if (cfg_.PastTimeEntryPeriod == 0 || IsAdministratorOrManager())
        return false;
    const DateTime firstOpen = IncDay(WeekStartOn(cfg_.StartOfWeek + 1, Today()), -7 * cfg_.PastTimeEntryPeriod);
    return firstOpen > dte;
}

std::string TfrmTimesheet::StatusText() const
{
    const bool projectMode = Get<web::MenuItem>("ApproveProjects1").Checked();
    if (projectMode && bApproved)
        return Translated("Project approved");
    if (bApproved)
        return Translated("Approved");
    if (bSubmitted)
        return Translated("Submitted");
    return Translated("UnSubmitted");
}

void TfrmTimesheet::FillRows(const std::vector<std::string>& lines)
{
    for (int row = 1; row <= dataRows_ && row <= static_cast<int>(lines.size()); ++row)
        FillRow(row, lines[row - 1]);
}

// Each list of the row is rebuilt for the account to its left before its own entry is selected:
// the projects of the row's client, the tasks of its project, the phases of its task.
void TfrmTimesheet::FillRow(int row, const std::string& line)
{
    const auto field = [&line](int k) { return GetDelimitedField(line, kRowLineDelimiter, k); };
    const std::string clientID = field(kClientCol);
    const std::string projectID = field(kProjectCol);
    const std::string taskID = field(kTaskCol);
    if (row >= static_cast<int>(loadedIds_.size()))
        loadedIds_.resize(row + 1);
    loadedIds_[row] = {clientID, projectID, taskID, field(kPhaseCol), field(kActionCol)};

    // The client and action lists never narrow; they lose an entry an earlier load added.
    if (!ColumnHidden(kClientCol))
        SetRowItems(RowList(row, kClientCol), clientItems_);
    if (!ColumnHidden(kActionCol))
        SetRowItems(RowList(row, kActionCol), actionItems_);
    if (!ColumnHidden(kProjectCol))
        SetRowItems(RowList(row, kProjectCol), ProjectsFor(clientID, user_.state.EmployeeID));
    SelectStored(row, kClientCol, clientID);
    if (!ColumnHidden(kTaskCol))
        SetRowItems(RowList(row, kTaskCol), TasksFor(projectID, user_.state.EmployeeID));
    SelectStored(row, kProjectCol, projectID);
    if (!ColumnHidden(kPhaseCol))
        SetRowItems(RowList(row, kPhaseCol), PhasesFor(taskID));
    SelectStored(row, kTaskCol, taskID);
    SelectStored(row, kPhaseCol, field(kPhaseCol));
    SelectStored(row, kActionCol, field(kActionCol));
    for (int col = kFirstDayCol; col <= commentsColumn_; ++col)
        CellBox(row, col).SetText(field(col));
}

// Sets the items unless the list already holds exactly these, so that an unchanged list is not
// sent to the browser again. A list last given these very items (the page's own copy) and not
// changed since holds them without comparing thousands of texts.
void TfrmTimesheet::SetRowItems(web::ComboBox& list, const KeyedPickList& items)
{
    const KeyedPickList*& source = listSource_[&list];
    if (source == &items)
        return;
    if (list.Items() != items.items || list.Keys() != items.ids)
        list.SetItems(items.items, items.ids);
    source = &items;
}

// --- Handlers ---

void TfrmTimesheet::DateEdit1AsyncChange()
{
    auto& box = Get<web::Edit>("DateEdit1");
    const std::optional<DateTime> d = DateShown();
    if (!d) {
        Session().ShowMessage(box.Text() + " " + Translated("is not a valid date."));
        box.SetText(dateText_);
        return;
    }
    const DateTime previousDate = user_.state.TimeSheetDate;
    user_.state.TimeSheetDate = *d;
    // The grid's width is fixed for the life of the page: a month of another length is shown by
    // a page made for it, so that no day of it is left without a column. When that page cannot
    // be made, this one stays and goes on showing its own period.
    if (CommentsColumnFor(cfg_.TimesheetEntryPeriod, *d) != commentsColumn_) {
        try {
            ShowPage(Session(), PageKind::Timesheet);
        } catch (...) {
            user_.state.TimeSheetDate = previousDate;
            box.SetText(dateText_);
            throw;
        }
        return;
    }
    shownDate_ = *d;
    dateText_ = box.Text();
    LoadTimeSheet(SelectedBillingType());
}

void TfrmTimesheet::cboEmployeeChange()
{
    const std::string employeeID = fns_.GetEmployeeID(Get<web::ComboBox>("cboEmployee").Text());
    const bool changed = employeeID != user_.state.EmployeeID;
    user_.state.EmployeeID = employeeID;
    LoadTimeSheet(SelectedBillingType());
    if (changed && (cfg_.LimitProjectsByEmployee || cfg_.LimitTasksByEmployee))
        RebuildRowsForEmployee(employeeID);
    const bool manages = IsAdministratorOrManager();
    Get<web::ImageButton>("btnRejectTimesheet").SetVisible(manages);
    Get<web::MenuItem>("RejectTimesheet1").SetEnabled(manages);
}

}  // namespace hw
