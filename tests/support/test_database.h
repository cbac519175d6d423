#pragma once
// Throwaway databases for tests: SQLite always, PostgreSQL and MariaDB when a test server is
// configured through the environment:
//   HOURWISE_TEST_PG_PORT, HOURWISE_TEST_MYSQL_PORT   ports of the servers on 127.0.0.1
//   HOURWISE_TEST_DB_USER, HOURWISE_TEST_DB_PASSWORD  an account that may create databases
//   HOURWISE_TEST_REQUIRE_ALL_DATABASES=1             a missing server fails the tests instead
//                                                      of leaving them out
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/db/connection.h"
#include "data/db/schema.h"

namespace hw::test {

// The protocols to run database tests against: "sqlite", plus "postgresql" and "mysql" when
// their servers are configured (or required).
std::vector<std::string> TestProtocols();

// A fresh, uniquely named database with the schema installed (at the program's version, or at
// an older one for upgrade tests); dropped with the object. Safe to use from tests running in
// parallel processes.
class TestDatabase {
public:
    // Throws when the protocol's test server is not configured or cannot be reached.
    explicit TestDatabase(const std::string& protocol, int schemaVersion = db::kSchemaVersion);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const db::ConnectionSettings& Settings() const { return settings_; }
    // A new connection of its own to the database.
    std::unique_ptr<db::Connection> Connect() const;
    // The connection the database was set up with, kept open for the test.
    db::Connection& Connection() { return *connection_; }

private:
    void CreateServerDatabase();
    void DropServerDatabase() noexcept;

    std::string protocol_;
    std::string name_;
    std::string folder_;  // the SQLite file's folder
    db::ConnectionSettings settings_;
    db::ConnectionSettings maintenance_;  // where CREATE and DROP DATABASE run
    std::unique_ptr<db::Connection> connection_;
};

// The schema folder of the source tree.
std::string SchemaDir();

// Names the instances of a test parameterised over TestProtocols() by their protocol.
std::string ProtocolName(const ::testing::TestParamInfo<std::string>& info);

}  // namespace hw::test

// Runs a TEST_P suite once per protocol of TestProtocols(), e.g. Databases/RoundTrip.Text/mysql.
#define HW_INSTANTIATE_DATABASE_TESTS(Suite)                                                     \
    INSTANTIATE_TEST_SUITE_P(Databases, Suite, ::testing::ValuesIn(::hw::test::TestProtocols()), \
                             ::hw::test::ProtocolName)
