#pragma once
#include "config/config.h"
#include "data/db/connection.h"

namespace hw {

// The connection settings held by the options object. A port that is not a whole number in
// 0..65535 throws db::Error naming it.
db::ConnectionSettings ConnectionSettingsOf(const TConfig& cfg);

}  // namespace hw
