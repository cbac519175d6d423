#pragma once
// The timesheet page: one period (a day, a week, two weeks or a month) of one employee's time of
// one billing type, entered on a grid with one row per client, project, task, phase and action,
// one column per day of the period, a comment column and a totals row.
//
// The page owns its controls and three parts, and wires the controls' events to them:
//   TimesheetGrid      the grid's cells, titles, dates and totals (timesheet_grid.h)
//   RowCascade         the lists of each row following each other (row_cascade.h)
//   TimesheetWorkflow  save, delete, submit, approve and reject (timesheet_workflow.h), with
//                      GridEntries checking and reading the grid for a save
// The page itself loads a period and follows the period header: the date, the employee and the
// billing type.
//
// The page is created anew every time it is shown; what must survive a move to another page
// lives in the session state (TimeSheetDate, BillingType, EmployeeID).
#include <functional>
#include <optional>
#include <string>

#include "data/datetime.h"
#include "data/format_settings.h"
#include "session/app_page.h"
#include "timesheet/grid_period.h"
#include "timesheet/row_cascade.h"
#include "timesheet/timesheet_columns.h"
#include "timesheet/timesheet_controls.h"
#include "timesheet/timesheet_data.h"
#include "timesheet/timesheet_entries.h"
#include "timesheet/timesheet_grid.h"
#include "timesheet/timesheet_workflow.h"
#include "web/page.h"
#include "web/web_session.h"

namespace hw {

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

    // The workflow. Each checks the user's rights itself.
    void SubmitTimesheet();
    void ApproveTimesheet();
    void RejectTimesheet();

private:
    // --- creation ---
    TimesheetControls BuildControls();
    void WireHandlers();
    void LoadBillingTypeCaptions();
    void ShowInitialDate();
    void FillEmployeeList();
    void SetCreationRights();

    // --- handlers ---
    void btnSaveAsyncClick();
    void btnLoadAsyncClick();
    void rgBillingTypeClick();
    void DateEdit1AsyncChange();
    void dtpPeriodAsyncChange();
    void StepPeriod(int direction);
    void cboEmployeeChange();
    void btnReloadPeriodClick();

    std::optional<DateTime> DateShown() const;

    const TimesheetControls ui_;
    FormatSettings formatSettings;
    TimesheetData data_;
    GridPeriod period_;
    TimesheetGrid grid_;
    RowCascade cascade_;
    GridEntries entries_;
    TimesheetWorkflow workflow_;

    // The last date accepted from DateEdit1, and its text. Loads read this, never the box's
    // posted text: a date reaches the page only through the date box's own change event, which
    // checks it and rebuilds the page for a month of another length.
    DateTime shownDate_ = 0;
    std::string dateText_;
};

// Called after each rendering of the timesheet page while SendEmailReminders is on: the server
// installs a hook that wakes its reminder timer (it must not do the check itself, which would
// hold the page). Until then none is installed and nothing runs. An empty function removes it.
using TimesheetReminderHook = std::function<void(web::WebSession&)>;
void SetTimesheetReminderHook(TimesheetReminderHook hook);

}  // namespace hw
