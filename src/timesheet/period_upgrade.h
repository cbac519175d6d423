#pragma once
// Filling the table of timesheet periods when an installation is upgraded to it.
#include "config/config.h"
#include "data/db/connection.h"

namespace hw {

// Gives every period that holds approved time a row with the charge its approval already made
// to banked time, so that approving it again after the upgrade does not charge it a second time.
// Before the upgrade an approval charged HoursPerWeek less the hours beyond it among the seven
// days from the period's start (all billing types); that is the charge recorded. Periods are
// those of the options (TimesheetEntryPeriod, StartOfWeek).
struct PeriodUpgradeOptions {
    int timesheetEntryPeriod = 1;
    int startOfWeek = 1;
    double hoursPerWeek = 40;
};
PeriodUpgradeOptions PeriodUpgradeOptionsOf(const TConfig& cfg);
void FillTimesheetPeriods(db::Connection& db, const PeriodUpgradeOptions& options);

}  // namespace hw
