/*
 * Carries out the database setup jobs of the command line and checks whether a database's schema
 * version suits this program. Each entry point loads the machine configuration from the program
 * folder and derives its connection settings from that. The three Run functions write progress to
 * out and failures to err, and return 0 or 1 as the exit status; SchemaRefusal returns a text
 * instead, empty when it has no objection. RunPrepareDefault can be repeated, because it keeps an
 * existing options file, shared files and SQLite database and adds only what is absent.
 */
#include "server/setup_commands.h"

#include <filesystem>
#include <ostream>
#include <utility>
#include <vector>

#include "config/config.h"
#include "config/folders.h"
#include "data/db/connection.h"
#include "data/db/schema.h"
#include "data/dialect.h"
#include "data/password_hash.h"
#include "server/schema_upgrade_steps.h"
#include "session/connection_settings.h"

namespace fs = std::filesystem;

namespace hw {
namespace {

// Relative on purpose: RunPrepareDefault places such a name under the data folder.
constexpr const char* kDefaultDatabaseFile = "hourwise.db";

// Known passwords of the demo accounts, for trying the system out (listed in docs/database.md).
const std::vector<std::pair<std::string, std::string>> kDemoPasswords = {
    {"Administrator", "plumb"}, {"manager", "manager"}, {"alice", "alice"}, {"bob", "bob"}, {"carol", "carol"}};

// Stores hashes, not the passwords themselves. It only updates rows, so the demo employees must be
// loaded first; an ID without a row is passed over silently.
void SetDemoPasswords(db::Connection& connection, std::ostream& out)
{
    for (const auto& [id, password] : kDemoPasswords) {
        connection.Execute("UPDATE Employees SET Password=" + SqlTextLiteral(HashPassword(password)) +
                           " WHERE EmployeeID=" + SqlTextLiteral(id));
    }
    out << "Demo accounts: Administrator/plumb, manager/manager, alice/alice, bob/bob (carol/carol is inactive)\n";
}

TConfig LoadMachineConfig(const std::string& programFolder)
{
    TConfig cfg;
    // The trailing delimiter lets callers append a folder name directly: "/opt/app" becomes
    // "/opt/app/", and then "/opt/app/schema".
    cfg.AppPath = IncludeTrailingPathDelimiter(programFolder);
    cfg.Initialize();
    return cfg;
}

// Copies the files of share/<folder> that the data folder does not have yet; files an
// administrator changed are left alone.
int InstallSharedFolder(const fs::path& from, const fs::path& to, std::ostream& err)
{
    // Returns the number of files copied, or -1 once the error has been written to err. Files
    // copied before a failure stay, and the next run skips them.
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) {
        err << "Could not create " << to.string() << ": " << ec.message() << "\n";
        return -1;
    }
    int copied = 0;
    // A missing source folder is no error: the target folder has been created by now and the count
    // is 0.
    if (!fs::is_directory(from))
        return 0;
    for (const auto& entry : fs::directory_iterator(from)) {
        if (!entry.is_regular_file())
            continue;
        fs::path target = to / entry.path().filename();
        // Skipped files are not counted: with three source files and one already in place, the
        // result is 2.
        if (fs::exists(target))
            continue;
        fs::copy_file(entry.path(), target, ec);
        if (ec) {
            err << "Could not copy " << entry.path().string() << ": " << ec.message() << "\n";
            return -1;
        }
        ++copied;
    }
    return copied;
}

}  // namespace

int RunInitDatabase(const std::string& programFolder, bool withDemo, std::ostream& out, std::ostream& err)
{
    try {
        TConfig cfg = LoadMachineConfig(programFolder);
        auto connection = db::Open(ConnectionSettingsOf(cfg));
        db::InstallSchema(*connection, cfg.AppPath + "schema");
        out << "Created the tables in database \"" << cfg.DataBaseName << "\" (" << cfg.Protocol << ").\n";
        if (withDemo) {
            db::LoadDemoData(*connection, cfg.AppPath + "schema");
            SetDemoPasswords(*connection, out);
            out << "Loaded the demo data.\n";
        }
        return 0;
    } catch (const std::exception& e) {
        err << "hourwise --init-db: " << db::DriverMessageOf(e) << "\n";
        return 1;
    }
}

int RunUpgradeDatabase(const std::string& programFolder, std::ostream& out, std::ostream& err)
{
    try {
        TConfig cfg = LoadMachineConfig(programFolder);
        auto connection = db::Open(ConnectionSettingsOf(cfg));
        // The steps are passed along so that the upgrade can also fill new tables from stored
        // rows; equal from and to versions mean that nothing had to change.
        db::UpgradeResult result = db::UpgradeSchema(*connection, cfg.AppPath + "schema", SchemaUpgradeDataSteps(cfg));
        if (result.from == result.to)
            out << "The schema of database \"" << cfg.DataBaseName << "\" is at version " << result.to
                << " already; nothing to do.\n";
        else
            out << "Upgraded the schema of database \"" << cfg.DataBaseName << "\" from version " << result.from
                << " to " << result.to << ".\n";
        return 0;
    } catch (const std::exception& e) {
        err << "hourwise --upgrade-db: " << db::DriverMessageOf(e) << "\n";
        return 1;
    }
}

// Tells an operator why this program cannot work with the schema version found. The advice depends
// on the direction: were kSchemaVersion 3, a database at 4 would call for a newer program and one
// at 2 for the upgrade command.
std::string SchemaRefusal(const std::string& programFolder)
{
    std::unique_ptr<db::Connection> connection;
    try {
        connection = db::Open(ConnectionSettingsOf(LoadMachineConfig(programFolder)));
    } catch (const std::exception&) {
        // A database that cannot be opened is not a version mismatch, so it yields no refusal
        // here. The try covers only the opening; an exception from SchemaVersionOf reaches the
        // caller.
        return {};
    }
    const int version = db::SchemaVersionOf(*connection);
    if (version == 0 || version == db::kSchemaVersion)
        return {};
    if (version > db::kSchemaVersion)
        return "The database's schema is version " + std::to_string(version) + ", newer than this program's version " +
               std::to_string(db::kSchemaVersion) + ": run a newer Hourwise.";
    return "The database's schema is version " + std::to_string(version) + "; this program needs version " +
           std::to_string(db::kSchemaVersion) +
           ". Stop every Hourwise server on this database, back it up, and run: hourwise --upgrade-db";
}

int RunPrepareDefault(const std::string& programFolder, std::ostream& out, std::ostream& err)
{
    try {
        TConfig cfg = LoadMachineConfig(programFolder);
        // Defaults are written only when there is no options file. They are set in cfg itself, so
        // the rest of this function works with them too; with an existing file its own protocol
        // decides what follows.
        if (!fs::exists(cfg.MachineIniFile)) {
            cfg.Protocol = "sqlite";
            cfg.DataBaseName = kDefaultDatabaseFile;
            cfg.IPAddress = "";
            cfg.ServerPort = "0";
            cfg.DBUserName = "";
            cfg.DBPassword = "";
            if (!cfg.SaveMachineOptions()) {
                err << "Could not write the machine options file " << cfg.MachineIniFile << "\n";
                return 1;
            }
            out << "Wrote the machine options file " << cfg.MachineIniFile << " (protocol sqlite).\n";
        } else {
            out << "Machine options file " << cfg.MachineIniFile << " kept (protocol " << cfg.Protocol << ").\n";
        }

        const fs::path share = fs::path(cfg.AppPath) / "share";
        for (const char* folder : {"Languages", "Reports"}) {
            int copied = InstallSharedFolder(share / folder, fs::path(cfg.DataPath) / folder, err);
            // InstallSharedFolder has already reported the reason, so only the status is left to
            // return.
            if (copied < 0)
                return 1;
            out << "Data folder " << cfg.DataPath << folder << "/ ready (" << copied << " file(s) installed).\n";
        }

        // Other protocols end here with success: the shared folders are ready, but creating the
        // tables is left to a separate command.
        if (cfg.Protocol != "sqlite") {
            out << "The database is not the embedded default; create its tables with hourwise --init-db.\n";
            return 0;
        }
        fs::path file = cfg.DataBaseName;
        // This must name the same file that db::Open uses below, or the existence check and the
        // clean-up would look in the wrong place. With DataPath "/data/", "hourwise.db" becomes
        // "/data/hourwise.db".
        if (file.is_relative())
            file = fs::path(cfg.DataPath) / file;
        // Existence alone decides; the contents are not examined, which is why a failed creation
        // must not leave a file behind.
        if (fs::exists(file)) {
            out << "Database " << file.string() << " kept.\n";
            return 0;
        }
        try {
            // The connection is local to the try block, so it is destroyed before the handler
            // deletes the files it was using.
            auto connection = db::Open(ConnectionSettingsOf(cfg));
            db::InstallSchema(*connection, cfg.AppPath + "schema");
        } catch (...) {
            // A half-made database file would be "kept" by the next run: remove it.
            std::error_code ignored;
            // SQLite may keep "-wal" and "-shm" files beside the database, so they go too. The
            // error_code overloads keep a failed removal from replacing the original exception,
            // which is rethrown for the outer handler to report.
            fs::remove(file, ignored);
            fs::remove(file.string() + "-wal", ignored);
            fs::remove(file.string() + "-shm", ignored);
            throw;
        }
        out << "Created the database " << file.string() << " with its tables.\n";
        return 0;
    } catch (const std::exception& e) {
        err << "hourwise --prepare-default: " << db::DriverMessageOf(e) << "\n";
        return 1;
    }
}

}  // namespace hw
