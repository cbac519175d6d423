#pragma once
// Protocol families and the renderings of values into SQL statement text.
#include <string>

#include "data/datetime.h"

namespace hw {

bool IsOracleProtocol(const std::string& protocol);     // first six characters "oracle"
bool IsSqlServerProtocol(const std::string& protocol);  // exactly "mssql" or "ado"
bool IsMySqlProtocol(const std::string& protocol);      // first five characters "mysql"
// Families told apart only where their SQL differs: typed date literals and report SQL.
bool IsSqliteProtocol(const std::string& protocol);      // first six characters "sqlite"
bool IsPostgreSqlProtocol(const std::string& protocol);  // first ten characters "postgresql"

// Single quotes doubled, NUL bytes dropped. Backslashes stay as they are: the connection runs
// MySQL with NO_BACKSLASH_ESCAPES, and PostgreSQL (standard_conforming_strings) and the
// other databases take them literally in standard string literals.
std::string SqlTextLiteral(const std::string& text);
std::string SqlIntegerLiteral(long long value);
std::string SqlHoursLiteral(double hours);  // FloatToSqlText; "null" for infinities and NaN
std::string SqlDateLiteral(const std::string& protocol, DateTime d);
std::string SqlDateTimeLiteral(const std::string& protocol, DateTime t);
// DATE 'yyyy-MM-dd'; the Oracle to_date form; the plain quoted date for SQLite, which has no
// typed literal and stores dates as that text.
std::string SqlTypedDateLiteral(const std::string& protocol, DateTime d);
std::string SqlNullDate();  // "null"

// The reserved identifiers of the schema: Level (Employees) and Audit.
std::string LevelColumn(const std::string& protocol);
std::string AuditTable(const std::string& protocol);

// Whether boolean columns are read as booleans (SQL Server family) or as integers.
bool ReadsBooleansNatively(const std::string& protocol);

// Rewrites report SQL for the protocol. Outside single-quoted literals the text is lower-cased
// (ASCII letters only) and every "true" and "false", in any case, also inside longer words,
// becomes 1 and 0; literals keep their text. Then the canonical EXTRACT(WEEK|MONTH|DAYOFWEEK
// FROM x) (weekday 1 = Monday ... 7 = Sunday) becomes: SQL Server datepart(...) for the fixed
// WorkDate forms; MySQL WEEKDAY(WorkDate)=n for the fixed weekday tests, (weekday(x)+1) for
// the others, week(x,3) for the ISO week, and table names back in the schema's spelling
// (MariaDB compares them with case); PostgreSQL extract(isodow from x) for the weekday; SQLite
// strftime forms for weekday, ISO week, month, year and day. The replacement expressions go in
// with their own case.
std::string RewriteReportSql(const std::string& protocol, const std::string& sql);

}  // namespace hw
