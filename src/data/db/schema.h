#pragma once
// Creating the tables of the system and loading the demonstration records, from the script files
// of the schema folder (sqlite.sql, postgresql.sql, mysql.sql, demo.sql).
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

// Creates every table, index and trigger in the database of the connection. When the database
// already holds the tables it fails with an Error and changes nothing. Runs in one transaction
// on SQLite and PostgreSQL; MariaDB commits each table as it is created.
void InstallSchema(Connection& c, const std::string& schemaDir);

// Inserts the demonstration records of demo.sql in one transaction. Their passwords are empty.
void LoadDemoData(Connection& c, const std::string& schemaDir);

// A column name as the schema spells it ("employeeid" -> "EmployeeID"), so that results read
// alike whichever database folded the names; a name the schema does not know stays as it is.
std::string CanonicalColumnName(const std::string& name);

}  // namespace hw::db
