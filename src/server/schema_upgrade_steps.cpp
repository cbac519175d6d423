/*
 * Attaches the timesheet period filling to step 3, with its options derived from cfg before the
 * step runs.
 */
#include "server/schema_upgrade_steps.h"

#include "timesheet/period_upgrade.h"

namespace hw {

db::UpgradeDataSteps SchemaUpgradeDataSteps(const TConfig& cfg)
{
    db::UpgradeDataSteps steps;
    steps[3] = [options = PeriodUpgradeOptionsOf(cfg)](db::Connection& c) { FillTimesheetPeriods(c, options); };
    return steps;
}

}  // namespace hw
