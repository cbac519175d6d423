#include "server/schema_upgrade_steps.h"

#include "data/lookups/account_changes.h"
#include "timesheet/period_upgrade.h"

namespace hw {
namespace {

// Version 4: an Administrator account that still has the installation's initial password (as
// a hash record, or as the plain value older installations stored) must choose another at its
// next login, as a newly made one does.
void MarkInitialAdministratorPassword(db::Connection& db, const std::string& initialPassword)
{
    const db::Rows rows = db.Query("SELECT Password FROM Employees WHERE EmployeeID='Administrator'");
    if (rows.empty())
        return;
    const std::string stored = rows.front().Text("Password");
    if (stored == initialPassword || PasswordMatches(stored, initialPassword))
        db.Execute("UPDATE Employees SET MustChangePassword=1 WHERE EmployeeID='Administrator'");
}

}  // namespace

db::UpgradeDataSteps SchemaUpgradeDataSteps(const TConfig& cfg)
{
    db::UpgradeDataSteps steps;
    steps[3] = [options = PeriodUpgradeOptionsOf(cfg)](db::Connection& c) { FillTimesheetPeriods(c, options); };
    steps[4] = [initial = cfg.InitialAdminPassword](db::Connection& c) {
        MarkInitialAdministratorPassword(c, initial);
    };
    return steps;
}

}  // namespace hw
