/*
 * Checks the two halves of noticing stale reads. WrittenTable reduces a statement to a table name,
 * an empty text for a read or "*" for a write of unknown target. TableVersions takes such a name
 * in Bump and raises the numbers that Version and Versions report.
 */
#include "data/db/table_versions.h"

#include <gtest/gtest.h>

namespace hw::db {
namespace {

// The table a statement writes decides which kept reads are dropped: a write taken for a read
// would leave stale lists, so every form the code and the report templates use is here.
TEST(WrittenTable, NamesTheTableOfAWriteAndNothingForAReads)
{
    struct Case {
        const char* sql;
        const char* table;
    };
    // A named table comes back in lower case without quotes or schema, so dbo.Actions gives
    // "actions". A DELETE without FROM is still a write, but falls to "*".
    const Case cases[] = {
        {"SELECT TaskID FROM Tasks", ""},
        {"  select * from EmployeeTime WHERE Comments='INSERT INTO Tasks'", ""},
        {"-- a comment\nSELECT 1", ""},
        {"WITH RECURSIVE n(i) AS (SELECT 1) SELECT i FROM n", ""},
        {"SHOW fsync", ""},
        {"INSERT INTO Tasks (TaskID) VALUES ('t')", "tasks"},
        {"insert into \"Tasks\" (TaskID) VALUES ('t')", "tasks"},
        {"INSERT OR REPLACE INTO [Projects] VALUES (1)", "projects"},
        {"INSERT IGNORE INTO `Clients` VALUES (1)", "clients"},
        {"/* why */ UPDATE Projects SET Active=0", "projects"},
        {"UPDATE OR IGNORE Phases SET Active=0", "phases"},
        {"UPDATE dbo.Actions SET Active=0", "actions"},
        {"DELETE FROM EmployeeTasks WHERE EmployeeID='e1'", "employeetasks"},
        {"TRUNCATE TABLE Holidays", "holidays"},
        {"MERGE INTO Clients c USING x ON (1=1)", "clients"},
        {"WITH gone AS (SELECT 1) DELETE FROM Tasks", "*"},
        {"DELETE Tasks", "*"},
        {"CREATE TABLE Tasks2 (a INT)", "*"},
        {"PRAGMA foreign_keys=ON", "*"},
        {"", "*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrittenTable(c.sql), c.table) << c.sql;
}

TEST(TableVersions, MoveWithWritesOfTheirTableOrOfUnknownTablesOnly)
{
    TableVersions versions;
    EXPECT_EQ(versions.Version("db1", "Tasks"), 0u);
    // The bump uses the lower-case name while the reads ask for "Tasks", so case must not matter.
    versions.Bump("db1", "tasks");
    EXPECT_EQ(versions.Versions("db1", {"Tasks", "Projects"}), (std::vector<std::uint64_t>{1, 0}));
    EXPECT_EQ(versions.Version("db2", "Tasks"), 0u) << "another database";
    // An unknown table moves both numbers: Tasks from 1 to 2, and Projects, not bumped by name,
    // from 0 to 1.
    versions.Bump("db1", "*");
    EXPECT_EQ(versions.Versions("db1", {"Tasks", "Projects"}), (std::vector<std::uint64_t>{2, 1}));
}

}  // namespace
}  // namespace hw::db
