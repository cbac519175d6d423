/*
 * Turns the options object into the settings for a database connection, copying the fields
 * unchanged except for the port, which is parsed from text and checked.
 */
#include "session/connection_settings.h"

#include <charconv>

namespace hw {

db::ConnectionSettings ConnectionSettingsOf(const TConfig& cfg)
{
    db::ConnectionSettings s;
    s.protocol = cfg.Protocol;
    s.host = cfg.IPAddress;
    // An empty port counts as 0. The conditional yields a temporary string, which the reference
    // keeps alive.
    const std::string& port = cfg.ServerPort.empty() ? std::string("0") : cfg.ServerPort;
    int value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is no digit: "3306x" ends early and is refused.
    if (ec != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535)
        throw db::Error("The database port \"" + cfg.ServerPort + "\" is not a valid port number.");
    s.port = value;
    s.database = cfg.DataBaseName;
    s.user = cfg.DBUserName;
    s.password = cfg.DBPassword;
    s.dataFolder = cfg.DataPath;
    return s;
}

}  // namespace hw
