#include "server/schema_upgrade_steps.h"

#include "data/lookups/account_changes.h"

namespace hw {
namespace {

// Version 3: an Administrator account that still has the installation's initial password (as
// a hash record, or as the plain value older installations stored) must choose another at its
// next login, as a newly made one does.
void MarkInitialAdministratorPassword(db::Connection& db, const TConfig& cfg)
{
    const db::Rows rows = db.Query("SELECT Password FROM Employees WHERE EmployeeID='Administrator'");
    if (rows.empty())
        return;
    const std::string stored = rows.front().Text("Password");
    if (stored == cfg.InitialAdminPassword || PasswordMatches(stored, cfg.InitialAdminPassword))
        db.Execute("UPDATE Employees SET MustChangePassword=1 WHERE EmployeeID='Administrator'");
}

}  // namespace

db::UpgradeDataSteps SchemaUpgradeDataSteps(const TConfig& cfg)
{
    return {{3, [&cfg](db::Connection& db) { MarkInitialAdministratorPassword(db, cfg); }}};
}

}  // namespace hw
