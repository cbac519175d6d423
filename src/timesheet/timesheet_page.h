#pragma once
// The timesheet page: one period (a day, a week, two weeks or a month) of one employee's time of
// one billing type, entered on a grid with one row per client, project, task, phase and action,
// one column per day of the period, a comment column and a totals row.
//
// Grid layout (C = the comment column, fixed when the page is created):
//   row 0                     column titles
//   rows 1 .. TimesheetRows   entry rows: lists in columns 0-4, hours in 5 .. C-1, comment in C
//   the last row              totals of the day columns, and of the whole period in column C
//
// The page is created anew every time it is shown; what must survive a move to another page
// lives in the session state (TimeSheetDate, BillingType, EmployeeID).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/datetime.h"
#include "data/format_settings.h"
#include "session/app_page.h"
#include "timesheet/period_operations.h"
#include "timesheet/timesheet_data.h"
#include "web/page.h"
#include "web/web_session.h"

namespace hw {

class TIWUserSession;

namespace web {
class ComboBox;
class Edit;
class Grid;
class Region;
}  // namespace web

// Billing types: the index of rgBillingType and the value stored in EmployeeTime.BillingType.
enum BillingTypeIndex { kRegularHours = 0, kHolidayHours = 1, kSickdayHours = 2, kOvertimeHours = 3 };

class TfrmTimesheet : public AppPage {
public:
    explicit TfrmTimesheet(web::WebSession& session);

    void IWAppFormCreate() override;  // builds the grid and loads the period
    void AfterRender() override;      // runs the reminder hook when reminders are on

    // Loads the period of the date in DateEdit1 for the billing type into the grid and decides
    // which of save, submit and approve are offered.
    void LoadTimeSheet(int wBillingType);
    // Checks the grid and, when every check passes, replaces the period's stored entries of the
    // shown employee and billing type by the grid's. False when a check or the period's rules
    // stopped it (the message has been shown) and nothing was stored.
    bool SaveTimeSheet();
    // Empties the hours and comments and selects the empty entry of every list; nothing stored
    // changes.
    void ClearTimesheet();
    // Deletes the period's stored entries of the shown employee and billing type (refused for
    // approved and invoiced periods) and shows the period's new state.
    void DeleteTimesheet();
    void UpdateTimeSheetTotals();
    // Has the browser submit the page as if the control had been clicked; empty: the page is
    // drawn again from the server's state.
    void RefreshControl(const std::string& ID);

    // The workflow (timesheet_workflow.cpp). Each checks the user's rights itself.
    void SubmitTimesheet();
    void ApproveTimesheet();
    void RejectTimesheet();

private:
    struct AccountIds {
        std::string client, project, task, phase, action;
        bool operator==(const AccountIds&) const = default;
    };
    // The rows' lists built so far, by what they were built for (the account to their left, the
    // shown employee, overtime or not): read once for the page, however often a week is loaded
    // or a row's client changes.
    struct RowListCache {
        std::map<std::string, KeyedPickList> projects, tasks, phases;
    };

    // --- creation (timesheet_page.cpp) ---
    void BuildControls();
    void LoadBillingTypeCaptions();
    void ShowInitialDate();
    void FillEmployeeList();
    void SetCreationRights();
    void WriteHeaderRow();
    void WriteDayTitles();
    void BuildPickLists();
    void CreateRowControls();
    void CreateTotalsControls();

    // --- handlers ---
    void edtCellAsyncChange(web::Edit& box);
    void rgBillingTypeClick();
    void DateEdit1AsyncChange();
    void cboEmployeeChange();
    void cboClientAsyncChange(int row);
    void cboProjectAsyncChange(int row);
    void cboTaskAsyncChange(int row);
    void cboPhaseAsyncChange(int row);
    void SelectParents(int row, const std::string& clientID, const std::string& projectID = {},
                       const std::string& taskID = {});
    void DeleteTimesheet1Click();
    void btnReloadPeriodClick();

    // --- workflow (timesheet_workflow.cpp) ---
    void BindWorkflowControls();
    bool IsApprover() const;
    bool MayActForShownEmployee();
    bool Refused(bool allowed);
    bool ProjectMode() const;
    void LockGridBelowAdministrator();
    void SendWorkflowMail(const std::string& subject, const std::string& body, bool showFailure);
    void ApproveProjects1Click();
    void cboApproveProjectAsyncClick();

    // --- the period's operations (timesheet_workflow.cpp) ---
    PeriodOperations Operations();
    PeriodKey ShownPeriod() const;
    // Shows why a step was not done; for a period changed by someone else also offers to load
    // it again. `kept`: what became of the user's entries. True when the step was done.
    bool Accepted(const PeriodResult& result, const std::string& kept = {});
    // The grid's accounts, hours and comments, to tell whether anything changed since the grid
    // last held what is stored.
    std::string GridSnapshot();
    void RememberStoredGrid();

    // --- loading (timesheet_load.cpp) ---
    std::optional<DateTime> DateShown() const;
    void OfferWorkflowControls(bool found);
    void ShowGridReadOnly(const std::string& reason);
    bool IsPastPeriodLocked() const;
    void ReadPeriodState(bool projectMode);
    std::string StatusText() const;
    void WriteDailyTitle();
    void FillRows(const std::vector<std::string>& lines);
    void FillRow(int row, const std::string& line);
    void SetRowItems(web::ComboBox& list, const KeyedPickList& items);
    void RebuildRowsForEmployee(const std::string& employeeID);

    // --- finding one's way (timesheet_view.cpp) ---
    void BuildViewControls(web::Region& period);
    void DescribeControls();
    void WriteDayDates();
    void ShowPeriodTotal();
    void MarkGridClean();
    void StepPeriod(int direction);
    void dtpPeriodAsyncChange();

    // --- saving (timesheet_save.cpp) ---
    DateTime PeriodEnd() const;
    std::vector<AccountIds> ShownIdsOfRows();
    std::optional<std::string> CheckRows(const std::vector<AccountIds>& ids);
    AccountIdSets ExistingShownAccounts(const std::vector<AccountIds>& ids);
    std::optional<std::string> CheckRow(int row, const std::vector<AccountIds>& ids, const AccountIdSets& existing);
    std::optional<std::string> CheckRequiredAccounts(const AccountIds& ids) const;
    std::optional<std::string> CheckAccountsExist(const AccountIds& ids, const AccountIdSets& existing);
    std::optional<std::string> CheckDayCells(int row, bool& hasHours);
    std::string UnreadableHoursMessage(int row, int col) const;
    double HoursToStore(double hours) const;
    std::vector<TimeEntry> CollectEntries(const std::vector<AccountIds>& ids);
    void AddHiddenEntries(std::vector<TimeEntry>& entries) const;

    // --- row lists (row_cascade.cpp) ---
    const KeyedPickList& ProjectsFor(const std::string& clientID, const std::string& employeeID);
    const KeyedPickList& TasksFor(const std::string& projectID, const std::string& employeeID);
    const KeyedPickList& PhasesFor(const std::string& taskID);
    void ReplaceItemsKeepingChoice(web::ComboBox& list, const KeyedPickList& items);
    std::string ShownClient(const std::string& clientID);
    std::string ShownProject(const std::string& projectID);
    std::string ShownTask(const std::string& taskID);
    std::string ShownPhase(const std::string& phaseID);
    std::string ShownAction(const std::string& actionID);
    std::string ShownText(int col, const std::string& id);
    void SelectAccount(int row, int col, const std::string& id);
    void SelectStored(int row, int col, const std::string& id);
    void KeepStoredChoice(int row, int col, const std::string& previousID);
    // The ID of the entry chosen in a row's list, as the list was built (the browser posts the
    // entry's index); the empty entry stands for no choice and gives no ID.
    std::string ChosenID(int row, int col) const;
    AccountIds IdsOfRow(int row);
    void FollowVisibleAccounts(const AccountIds& loaded, AccountIds& ids);
    std::string ParentOf(int col, const std::string& id);

    // --- grid access ---
    web::Grid& Sheet() const;
    web::ComboBox& RowList(int row, int col) const;
    web::Edit& CellBox(int row, int col) const;  // hours (5 .. C-1) and comment (C)
    web::Edit& TotalBox(int col) const;
    bool ColumnHidden(int col) const;
    bool NamesShown() const;
    bool IsAdministratorOrManager() const;
    int SelectedBillingType() const;
    int TotalsRow() const { return dataRows_ + 1; }
    std::string Translated(const std::string& text) const;

    TIWUserSession& user_;
    TConfig& cfg_;
    DataFns& fns_;
    FormatSettings formatSettings;
    TimesheetData data_;

    // ID -> name or description of every active record, for showing names when IDs are not
    // shown; and the lists of step "pick-lists" that every row starts with.
    IdNameMap slClients, slProjects, slTasks, slPhases, slActions;
    KeyedPickList clientItems_, projectItems_, taskItems_, phaseItems_, actionItems_;

    int dataRows_ = 0;        // TimesheetRows when the page was created
    int commentsColumn_ = 0;  // C
    // The last date accepted from DateEdit1, and its text. Loads read this, never the box's
    // posted text: a date reaches the page only through the date box's own change event, which
    // checks it and rebuilds the page for a month of another length.
    DateTime shownDate_ = 0;
    std::string dateText_;

    DateTime dte = 0;         // first day of the period shown
    bool bApproved = false;   // the period shown is approved
    bool bSubmitted = false;  // the period shown is submitted
    // The period's version when it was loaded or last changed here, what its rows hold, and
    // the grid as it was then.
    long long loadedVersion_ = 0;
    PeriodState periodState_;
    std::string storedGrid_;
    // The billing type the grid holds. It changes only by loading; a billing type reaches the
    // page only through the billing-type click, which applies the hourly rule.
    int shownBillingType_ = 0;
    bool loaded_ = false;     // the grid holds the period dte (false after a failed load)
    int gridGeneration_ = 0;  // counts loads and saves, for the browser's unsaved entries
    // Stored rows of the period beyond the grid's last row: not shown, written back unchanged
    // when the period is saved.
    std::vector<std::string> hiddenLines_;
    // The accounts each data row was loaded with (index = row), kept for the hidden columns.
    std::vector<AccountIds> loadedIds_;
    RowListCache rowLists_;
    // The page's list each row list was last given (rowLists_ or the creation lists), while the
    // row list still holds exactly it.
    std::map<const web::ComboBox*, const KeyedPickList*> listSource_;
};

// Called after each rendering of the timesheet page while SendEmailReminders is on: the server
// installs a hook that wakes its reminder timer (it must not do the check itself, which would
// hold the page). Until then none is installed and nothing runs. An empty function removes it.
using TimesheetReminderHook = std::function<void(web::WebSession&)>;
void SetTimesheetReminderHook(TimesheetReminderHook hook);

}  // namespace hw
