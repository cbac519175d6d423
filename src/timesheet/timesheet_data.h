#pragma once
// The data side of the timesheet page: the ID=name maps and pick-lists built when the page is
// created, the state tests and row lines of a loaded period. Saving and deleting a period are
// PeriodOperations'. Every statement runs on the session's connection (through DataFns) and
// concerns the employee named by the options' EmployeeID.
//
// Database failures arrive as db::Error; nothing here catches them.
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "data/datetime.h"
#include "data/format_settings.h"
#include "data/lookups/datafns.h"
#include "timesheet/row_lines.h"

namespace hw {

// ID -> name (clients) or description (the other tables), one pair per record, in statement
// order.
using IdNameMap = std::vector<std::pair<std::string, std::string>>;

// One account kind as the page needs it: the names for showing an ID, and the combo box items.
struct AccountMap {
    IdNameMap names;
    // An empty item first (no selection), then one per record: its ID when IDsInFirstColumn is
    // on, otherwise its name or description.
    PickList items;
    // With names shown: the ID of each item ("" for the empty one). Empty when the items are IDs.
    PickList ids;
};

// IDs of the five account tables, in the grid's column order: clients, projects, tasks, phases,
// actions.
using AccountIdSets = std::array<std::set<std::string>, 5>;

// The name of the first pair with this ID; empty when there is none.
std::string NameOf(const IdNameMap& map, const std::string& id);

class TimesheetData {
public:
    // fs: the regional formats in which hours are shown in the grid.
    TimesheetData(DataFns& fns, const FormatSettings& fs);

    // --- The maps and pick-lists built when the page is created; one statement per kind. The
    // page builds only those whose column is not hidden. Active records only. ---
    AccountMap LoadClientMap();
    // With LimitProjectsByEmployee only the projects assigned to the shown employee (unless that
    // employee is level A); for billing type 3 (overtime) only projects whose client allows
    // overtime, and projects of no client.
    AccountMap LoadProjectMap(int billingType);
    // With LimitTasksByEmployee only the tasks assigned to the shown employee (unless level A).
    AccountMap LoadTaskMap();
    AccountMap LoadPhaseMap();
    AccountMap LoadActionMap();

    // --- State of the period starting at dte. In project mode they concern the options'
    // ApproveProject instead of the shown employee. Both look at the seven days from dte,
    // whatever the entry period. ---
    bool IsTimesheetApproved(int billingType, bool projectMode, DateTime dte);
    bool IsTimesheetSubmitted(int billingType, bool projectMode, DateTime dte);

    // True when d is a holiday (of any division) and the shown employee has no entry of any
    // billing type on d. False without an open connection.
    bool IsUnbookedHoliday(DateTime d);

    // The grid the row lines are made for: its comment column and number of data rows. Set by
    // the page that shows them, so that the lines always fit the page that reads them.
    void SetLayout(const RowLineShape& shape) { shape_ = shape; }
    const RowLineShape& Layout() const { return shape_; }

    // Fills rows with the row lines of the period starting at s for billing type n and returns
    // true when the database holds entries of that period. Without entries, rows holds the
    // previous period's lines (DefaultToPreviousWeeksTimesheet, unless fallback; its hours only
    // with IncludePreviousData) or the default timesheet file's lines or blank lines. For
    // billing type 1 unbooked holidays get HoursPerDay on the first line. The row lines follow
    // the layout set with SetLayout.
    bool BuildTimesheetRows(std::vector<std::string>& rows, int n, bool projectMode, bool fallback, bool withoutHours,
                            DateTime s);

    // Sick hours (billing type 2) stored for the employee in the current calendar year, leaving
    // out the days dte..last. The sick-day check adds the sick hours of the grid being saved,
    // so saving the same week twice is judged alike.
    double SickHoursOutsidePeriod(const std::string& employeeID, DateTime dte, DateTime last);

    // The IDs among `ids` that name a record of their table, active or not: one statement for
    // all five tables, however many rows are saved.
    AccountIdSets ExistingAccounts(const AccountIdSets& ids);

    // The description of a phase or action of any state; empty when there is none. For stored
    // accounts that the lists (active records only) do not hold.
    std::string PhaseDescription(const std::string& phaseID);
    std::string ActionDescription(const std::string& actionID);

private:
    const std::string& Protocol();
    std::string DateLiteral(DateTime d);
    std::string ShownEmployeeCondition(bool projectMode) const;
    bool AnyRow(const std::string& sql);
    AccountMap LoadMap(const std::string& sql, const std::vector<std::string>& tables);
    void AddItem(AccountMap& map) const;
    AccountMap ReadOvertimeProjects(const std::string& sql);
    std::vector<TimeEntry> LoadEntries(int n, bool projectMode, DateTime s, DateTime last);
    std::vector<std::string> DefaultRowLines(const RowLineShape& shape);
    void ProposeHolidayHours(std::vector<std::string>& rows, DateTime s, DateTime last);
    bool HolidayMayBeBooked(DateTime d) const;

    DataFns& fns_;
    TConfig& cfg_;
    FormatSettings fs_;
    RowLineShape shape_;
};

}  // namespace hw
