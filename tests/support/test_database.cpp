/*
 * Creates a database for each TestDatabase object, installs the schema in it and removes it again.
 * SQLite gets a temporary folder, while a server gets a database with a random name, created and
 * dropped over a separate short connection to the maintenance settings. Either folder_ or name_ is
 * filled, and the removal picks its way by that. The port variables decide both which protocols
 * TestProtocols offers and where ServerSettings connects.
 */
#include "support/test_database.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include <fmt/format.h>

#include "data/db/pool.h"
#include "data/db/schema.h"

namespace hw::test {
namespace {

// An unset variable and an empty one look the same to all callers.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

bool AllDatabasesRequired()
{
    return Env("HOURWISE_TEST_REQUIRE_ALL_DATABASES") == "1";
}

// Any protocol other than postgresql gets the MySQL variable, so sqlite must be handled before
// this is called.
const char* PortVariable(const std::string& protocol)
{
    return protocol == "postgresql" ? "HOURWISE_TEST_PG_PORT" : "HOURWISE_TEST_MYSQL_PORT";
}

std::string UniqueName()
{
    std::random_device random;
    std::uniform_int_distribution<unsigned long long> bits;
    // Pads 64 random bits to 16 hex digits: 255 gives hw_t_00000000000000ff. Lowercase letters,
    // digits and underscores need no quoting in the SQL below.
    return fmt::format("hw_t_{:016x}", bits(random));
}

std::string MakeTempFolder()
{
    std::string base = Env("TMPDIR");
    if (base.empty())
        base = "/tmp";
    std::string pattern = base + "/hourwise-db-XXXXXX";
    // mkdtemp replaces the six X in place, so afterwards the pattern holds the path of the new
    // folder.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("Cannot create a temporary folder under " + base);
    return pattern;
}

db::ConnectionSettings ServerSettings(const std::string& protocol)
{
    std::string port = Env(PortVariable(protocol));
    if (port.empty())
        throw std::runtime_error(
            fmt::format("No {} test server: set {}, HOURWISE_TEST_DB_USER and HOURWISE_TEST_DB_PASSWORD "
                        "(scripts/testdb.sh start prints them)",
                        protocol, PortVariable(protocol)));
    db::ConnectionSettings s;
    s.protocol = protocol;
    s.host = "127.0.0.1";
    s.port = std::stoi(port);
    s.user = Env("HOURWISE_TEST_DB_USER");
    s.password = Env("HOURWISE_TEST_DB_PASSWORD");
    // PostgreSQL connects only to an existing database, hence its standard one; MySQL accepts a
    // connection without any.
    s.database = protocol == "postgresql" ? "postgres" : "";
    return s;
}

}  // namespace

std::vector<std::string> TestProtocols()
{
    std::vector<std::string> protocols{"sqlite"};
    for (const char* server : {"postgresql", "mysql"}) {
        // When all are required, a server without a port is listed too; its tests then fail in
        // ServerSettings, which throws.
        if (!Env(PortVariable(server)).empty() || AllDatabasesRequired())
            protocols.emplace_back(server);
    }
    return protocols;
}

std::string SchemaDir()
{
    std::string source = Env("HOURWISE_SOURCE_DIR");
    // The environment wins; otherwise the macro of the same name, set at build time, gives the
    // folder.
    if (source.empty())
        source = HOURWISE_SOURCE_DIR;
    return source + "/schema";
}

std::string ProtocolName(const ::testing::TestParamInfo<std::string>& info)
{
    return info.param;
}

TestDatabase::TestDatabase(const std::string& protocol, int schemaVersion) : protocol_(protocol)
{
    if (protocol == "sqlite") {
        folder_ = MakeTempFolder();
        settings_.protocol = protocol;
        settings_.database = "hourwise.db";  // relative: lands in the data folder
        settings_.dataFolder = folder_ + "/";
    } else {
        maintenance_ = ServerSettings(protocol);
        name_ = UniqueName();
        settings_ = maintenance_;
        settings_.database = name_;
        CreateServerDatabase();
    }
    // A constructor that throws gets no destructor call, so the new database is removed here. The
    // connection closes first, because an open one can block the drop.
    try {
        connection_ = db::Open(settings_);
        db::InstallSchema(*connection_, SchemaDir(), schemaVersion);
    } catch (...) {
        connection_.reset();
        DropServerDatabase();
        throw;
    }
}

TestDatabase::~TestDatabase()
{
    connection_.reset();
    // Sessions of the test gave their connections back to the process's pool; they go before
    // their database does.
    db::ConnectionPool::Shared().CloseIdle();
    DropServerDatabase();
}

std::unique_ptr<db::Connection> TestDatabase::Connect() const
{
    return db::Open(settings_);
}

void TestDatabase::CreateServerDatabase()
{
    std::unique_ptr<db::Connection> admin = db::Open(maintenance_);
    // PostgreSQL allows an encoding and locale that differ from the template's only with
    // template0. Both branches choose collations that compare by code, so text sorts alike on
    // either server.
    if (protocol_ == "postgresql")
        admin->Execute("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    else
        admin->Execute("CREATE DATABASE " + name_ + " CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin");
}

// Runs in the destructor and during error handling, where a second exception would end the
// process, so failures are only printed.
void TestDatabase::DropServerDatabase() noexcept
{
    try {
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_);
        } else if (!name_.empty()) {
            std::unique_ptr<db::Connection> admin = db::Open(maintenance_);
            // FORCE ends connections that are still open, which would otherwise make PostgreSQL
            // refuse the drop.
            admin->Execute("DROP DATABASE IF EXISTS " + name_ + (protocol_ == "postgresql" ? " WITH (FORCE)" : ""));
        }
    } catch (const std::exception& e) {
        // A database left behind only costs space on a throwaway server; say so and go on.
        std::fprintf(stderr, "Could not remove the test database %s: %s\n",
                     folder_.empty() ? name_.c_str() : folder_.c_str(), e.what());
    }
}

}  // namespace hw::test
