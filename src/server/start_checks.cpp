/*
 * Runs two start-up checks on the configured database and returns their findings as text, without
 * logging anything itself. The first opens a connection of its own that closes on return; the
 * second looks only at the file's mode bits.
 */
#include "server/start_checks.h"

#include <sys/stat.h>

#include <exception>
#include <memory>

#include "data/db/connection.h"
#include "data/db/driver_text.h"
#include "data/lookups/login.h"
#include "session/connection_settings.h"

namespace hw {

std::vector<std::string> HashPlainPasswordsAtStart(const TConfig& cfg)
{
    std::unique_ptr<db::Connection> connection;
    try {
        connection = db::Open(ConnectionSettingsOf(cfg));
    } catch (const std::exception&) {
        return {};
    }
    try {
        const int hashed = HashPlainPasswords(*connection);
        if (hashed == 0)
            return {};
        return {"Stored " + std::to_string(hashed) + " plain password(s) as hash records."};
    } catch (const std::exception& e) {
        return {"Could not hash the stored plain passwords: " + db::DriverMessageOf(e)};
    }
}

std::string DatabaseFileWarning(const TConfig& cfg)
{
    if (db::BackendName(cfg.Protocol) != "sqlite3")
        return {};
    const std::string path = db::SqliteFilePath(ConnectionSettingsOf(cfg));
    struct stat info {};
    // An in-memory database has no file to look at, and a file not created yet has no mode.
    if (path.empty() || path == ":memory:" || ::stat(path.c_str(), &info) != 0)
        return {};
    // One group or other bit is enough: mode 0640 leaves 0040 and warns, 0600 leaves 0 and does
    // not.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return {};
    return "Warning: the database file " + path +
           " can be read by other accounts of this machine. Make it private: chmod 600 " + path;
}

}  // namespace hw
