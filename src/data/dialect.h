#pragma once
// Protocol families and the renderings of values into SQL statement text.
#include <string>

#include "data/datetime.h"

namespace hw {

bool IsOracleProtocol(const std::string& protocol);     // first six characters "oracle"
bool IsSqlServerProtocol(const std::string& protocol);  // exactly "mssql" or "ado"
bool IsMySqlProtocol(const std::string& protocol);      // first five characters "mysql"

// Single quotes doubled, NUL bytes dropped. Backslashes stay as they are: the connection runs
// MySQL with NO_BACKSLASH_ESCAPES, and PostgreSQL (standard_conforming_strings) and the
// other databases take them literally in standard string literals.
std::string SqlTextLiteral(const std::string& text);
std::string SqlIntegerLiteral(long long value);
std::string SqlHoursLiteral(double hours);  // FloatToSqlText; "null" for infinities and NaN
std::string SqlDateLiteral(const std::string& protocol, DateTime d);
std::string SqlDateTimeLiteral(const std::string& protocol, DateTime t);
std::string SqlTypedDateLiteral(const std::string& protocol, DateTime d);
std::string SqlNullDate();  // "null"

// The reserved identifiers of the schema: Level (Employees) and Audit.
std::string LevelColumn(const std::string& protocol);
std::string AuditTable(const std::string& protocol);

// Whether boolean columns are read as booleans (SQL Server family) or as integers.
bool ReadsBooleansNatively(const std::string& protocol);

// Rewrites the canonical week, month and weekday expressions of report SQL for the protocol.
// The whole text is lower-cased first (ASCII letters only) and every "true" and "false", in
// any case and anywhere, becomes 1 and 0; the replacement expressions go in with their own case.
std::string RewriteReportSql(const std::string& protocol, const std::string& sql);

}  // namespace hw
