#pragma once
// What a save of the timesheet grid stores: every row checked in grid order (the first broken
// rule stops the save with its message and nothing written), then one entry per filled day cell,
// and the stored rows the grid had no room for as they were loaded.
#include <string>
#include <vector>

#include "base/result.h"
#include "data/format_settings.h"
#include "timesheet/grid_period.h"
#include "timesheet/row_cascade.h"
#include "timesheet/row_lines.h"
#include "timesheet/timesheet_data.h"
#include "timesheet/timesheet_grid.h"

namespace hw {

class AppPage;

class GridEntries {
public:
    GridEntries(AppPage& page, TimesheetGrid& grid, TimesheetData& data, const FormatSettings& formats,
                const GridPeriod& period);

    // Checks every row of the grid (`ids`: their accounts, in grid order). A cell above 24
    // hours is set to 24 on the way; its text stays so even when a later check refuses. The
    // sick-day allowance is checked by the save itself, inside its transaction.
    Result<void> Check(const std::vector<AccountIds>& ids);
    // The entries of the checked grid, and those of the rows it had no room for. Hours below the
    // minimum billing increment are raised to it, and the cell shows the raised value.
    std::vector<TimeEntry> Collect(const std::vector<AccountIds>& ids);

private:
    AccountIdSets ExistingShownAccounts(const std::vector<AccountIds>& ids);
    Result<void> CheckRow(int row, const std::vector<AccountIds>& ids, const AccountIdSets& existing);
    Result<void> CheckRequiredAccounts(const AccountIds& ids) const;
    Result<void> CheckAccountsExist(const AccountIds& ids, const AccountIdSets& existing);
    // Whether any day cell of the row holds more than 0 hours.
    Result<bool> CheckDayCells(int row);
    std::string UnreadableHoursMessage(int row, int col) const;
    double HoursToStore(double hours) const;
    void AddHiddenEntries(std::vector<TimeEntry>& entries) const;

    AppPage& page_;
    TimesheetGrid& grid_;
    TimesheetData& data_;
    const FormatSettings& formats_;
    const GridPeriod& period_;
};

}  // namespace hw
