#pragma once
// The data work of schema upgrades that needs the installation's options or business rules
// (filling a new table from the rows already stored), by the version it belongs to.
#include "config/config.h"
#include "data/db/schema.h"

namespace hw {

db::UpgradeDataSteps SchemaUpgradeDataSteps(const TConfig& cfg);

}  // namespace hw
