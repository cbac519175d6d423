#pragma once
// What this process has written to each table of each database, as a counter per table: what was
// read from a table can be reused for as long as the table's counter has not moved. Every write
// statement that runs through a connection of this layer moves the counter of the table it
// writes, once when it runs and again when its transaction ends (committed or rolled back), so a
// reader that read between the two cannot keep what it saw. A statement whose table cannot be
// told (DDL, a procedure, an unusual form) moves every counter of its database.
//
// Writes from outside the process (another server on the same database, an SQL tool) move
// nothing here; ReadCache bounds how long it trusts a counter for that reason. docs/database.md
// says how several servers would share the counters through the database.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "data/db/connection.h"

namespace hw::db {

// Names a database across connections: the same file, or the same database on the same server.
std::string DatabaseIdentity(const ConnectionSettings& settings);

// The table a statement writes, lower case and without quotes or schema: "employeetime" for
// "INSERT INTO EmployeeTime ...". Empty for a statement that only reads (SELECT, WITH ... SELECT,
// SHOW, EXPLAIN, VALUES); "*" for a write whose table cannot be told.
std::string WrittenTable(std::string_view sql);

class TableVersions {
public:
    static TableVersions& Shared();

    // A write to `table` (as WrittenTable gives it; "*" is every table) of the database.
    void Bump(const std::string& database, const std::string& table);
    // The counter of a table; it only grows. Tables never written are at 0.
    std::uint64_t Version(const std::string& database, std::string_view table) const;
    // The counters of several tables at once, in the order given.
    std::vector<std::uint64_t> Versions(const std::string& database, const std::vector<std::string>& tables) const;

private:
    struct Database {
        std::uint64_t everyTable = 0;  // moved by writes of unknown tables
        std::map<std::string, std::uint64_t, std::less<>> tables;
    };
    std::uint64_t VersionLocked(const Database& db, std::string_view table) const;

    mutable std::mutex mutex_;
    std::map<std::string, Database, std::less<>> databases_;
};

}  // namespace hw::db
