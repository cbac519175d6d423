#include "server/schema_upgrade_steps.h"

namespace hw {

db::UpgradeDataSteps SchemaUpgradeDataSteps(const TConfig& /*cfg*/)
{
    // Version 2 adds the version table only; later versions add their data steps here.
    return {};
}

}  // namespace hw
