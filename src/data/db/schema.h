#pragma once
// Creating the tables of the system, upgrading them to the program's version and loading the
// demonstration records, from the script files of the schema folder: the base scripts
// (sqlite.sql, postgresql.sql, mysql.sql) make version 1; upgrades/<family>/NNN-name.sql each
// raise the version to NNN; demo.sql holds the demonstration records.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/db/connection.h"

namespace hw::db {

// "sqlite.sql", "postgresql.sql" or "mysql.sql" for the protocol's family; Error for the others.
std::string SchemaFileName(const std::string& protocol);

// The statements of a script. A line that holds only "-- go" ends a statement (trigger bodies
// hold semicolons, so ";" cannot); lines that begin with "--" are comments and are dropped, and
// so is one ";" at the end of a statement.
std::vector<std::string> SplitScript(const std::string& script);

// The schema version this program reads and writes. Raise it with each new upgrade script.
constexpr int kSchemaVersion = 5;

// Creates every table, index and trigger in the database of the connection, at the program's
// version (or at `version`, for testing upgrades). When the database already holds the tables it
// fails with an Error and changes nothing. Runs in one transaction on SQLite and PostgreSQL;
// MariaDB commits each table as it is created.
void InstallSchema(Connection& c, const std::string& schemaDir);
void InstallSchema(Connection& c, const std::string& schemaDir, int version);

// The version of the database's schema: 0 when it holds no tables of the system, 1 for the base
// tables alone, else what the SchemaVersion table says.
int SchemaVersionOf(Connection& c);

// Work an upgrade step needs beyond its script (filling a new table from the old ones), by the
// version it belongs to; it runs after that version's script, in the same transaction.
using UpgradeDataSteps = std::map<int, std::function<void(Connection&)>>;

struct UpgradeResult {
    int from = 0;
    int to = 0;
};

// Raises the schema from its version to the program's, step by step. On SQLite and PostgreSQL
// every step runs in one transaction, so a failure changes nothing; MariaDB commits DDL as it
// goes, so there the version is written after each step and a failed step names itself (the
// steps before it stay done). Throws Error on a failure, on a database without the tables, and
// on a schema newer than the program.
UpgradeResult UpgradeSchema(Connection& c, const std::string& schemaDir, const UpgradeDataSteps& dataSteps = {});

// The upgrade scripts of the protocol's family, by version.
std::map<int, std::string> UpgradeScriptFiles(const std::string& protocol, const std::string& schemaDir);

// Inserts the demonstration records of demo.sql in one transaction. Their passwords are empty.
void LoadDemoData(Connection& c, const std::string& schemaDir);

// A column name as the schema spells it ("employeeid" -> "EmployeeID"), so that results read
// alike whichever database folded the names; a name the schema does not know stays as it is.
std::string CanonicalColumnName(const std::string& name);

}  // namespace hw::db
