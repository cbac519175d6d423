/*
 * Checks that SQL is shaped for the database family that a protocol string names. The string is
 * compared as typed, so "oracle" gets to_date and quoted identifiers while "Oracle" gets the
 * general forms. The first tests cover the family checks, the literals and the identifiers; the
 * last two feed report SQL through RewriteReportSql and compare the whole output, in which letter
 * case and spacing count.
 */
#include "data/dialect.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace hw {
namespace {

TEST(Dialect, ProtocolFamiliesCompareTheNameAsTyped)
{
    struct Case {
        const char* protocol;
        bool oracle, sqlServer, mySql;
    };
    // Oracle and MySQL match by prefix, so "oracle-9i" and "mysqld-5" belong, whereas SQL Server
    // needs exactly "mssql" or "ado", and "mssql2" falls out.
    const std::vector<Case> cases = {
        {"oracle", true, false, false}, {"oracle-9i", true, false, false},   {"Oracle", false, false, false},
        {"oracl", false, false, false}, {"mssql", false, true, false},       {"ado", false, true, false},
        {"MSSQL", false, false, false}, {"mssql2", false, false, false},     {"sybase", false, false, false},
        {"mysql", false, false, true},  {"mysql-4.1", false, false, true},   {"mysqld-5", false, false, true},
        {"MySQL", false, false, false}, {"postgresql", false, false, false}, {"", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOracleProtocol(c.protocol), c.oracle) << c.protocol;
        EXPECT_EQ(IsSqlServerProtocol(c.protocol), c.sqlServer) << c.protocol;
        EXPECT_EQ(IsMySqlProtocol(c.protocol), c.mySql) << c.protocol;
    }
}

TEST(Dialect, TextAndNumberLiterals)
{
    struct Case {
        std::string text, literal;
    };
    // Quotes are doubled and the result is wrapped: two quotes become four, plus the outer pair
    // makes six. Backslashes stay single and a NUL character is dropped. The explicit length 3 is
    // needed because a plain C string would end at that NUL.
    const std::vector<Case> cases = {
        {"O'Brien", "'O''Brien'"},
        {"", "''"},
        {"''", "''''''"},
        {"a\\b", "'a\\b'"},
        {std::string("x\0y", 3), "'xy'"},
        {"M\xc3\xbcller", "'M\xc3\xbcller'"},
        {"'; DROP TABLE Employees; --", "'''; DROP TABLE Employees; --'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SqlTextLiteral(c.text), c.literal);

    EXPECT_EQ(SqlIntegerLiteral(-5), "-5");
    EXPECT_EQ(SqlIntegerLiteral(0), "0");
    // The smallest value has no positive counterpart in long long, so negating it before printing
    // the digits would overflow.
    EXPECT_EQ(SqlIntegerLiteral(LLONG_MIN), "-9223372036854775808");
    // Hours carry two decimals and a point, without grouping, whatever the regional settings.
    EXPECT_EQ(SqlHoursLiteral(7.5), "7.50");
    EXPECT_EQ(SqlHoursLiteral(1234.5), "1234.50");
    EXPECT_EQ(SqlNullDate(), "null");
}

TEST(Dialect, DateLiteralsPerFamily)
{
    // The time is there to show what each literal drops: date literals lose all of it, and
    // Oracle's date and time literal loses the 250 milliseconds.
    const DateTime t = EncodeDateTime(2018, 12, 29, 14, 5, 9, 250);
    // Oracle gets the same long format mask for a bare date as for a date with a time.
    const std::string toDate = "to_date('2018-12-29','YYYY-MM-DD HH24:MI:SS')";
    struct Case {
        const char* protocol;
        std::string date, typedDate, dateTime;
    };
    const std::vector<Case> cases = {
        {"postgresql", "'2018-12-29'", "DATE '2018-12-29'", "'2018-12-29 14:05:09.250'"},
        {"mssql", "'2018-12-29'", "DATE '2018-12-29'", "'2018-12-29 14:05:09.250'"},
        {"mysql-5", "'2018-12-29'", "DATE '2018-12-29'", "'2018-12-29 14:05:09.250'"},
        {"Oracle", "'2018-12-29'", "DATE '2018-12-29'", "'2018-12-29 14:05:09.250'"},
        // SQLite has no typed literal; the plain text compares with its stored dates.
        {"sqlite", "'2018-12-29'", "'2018-12-29'", "'2018-12-29 14:05:09.250'"},
        {"oracle", toDate, toDate, "to_date('2018-12-29 14:05:09','YYYY-MM-DD HH24:MI:SS')"},
        {"oracle-9i", toDate, toDate, "to_date('2018-12-29 14:05:09','YYYY-MM-DD HH24:MI:SS')"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SqlDateLiteral(c.protocol, t), c.date) << c.protocol;
        EXPECT_EQ(SqlTypedDateLiteral(c.protocol, t), c.typedDate) << c.protocol;
        EXPECT_EQ(SqlDateTimeLiteral(c.protocol, t), c.dateTime) << c.protocol;
    }
}

TEST(Dialect, ReservedIdentifiersAndBooleanReading)
{
    struct Case {
        const char* protocol;
        const char* level;
        const char* audit;
        bool nativeBooleans;
    };
    // LEVEL and AUDIT are reserved words in Oracle and must be quoted there. Quoting also makes
    // Oracle compare the case, so the spelling has to match the schema exactly.
    const std::vector<Case> cases = {
        {"oracle", "\"Level\"", "\"Audit\"", false}, {"oracle-9i", "\"Level\"", "\"Audit\"", false},
        {"mssql", "Level", "Audit", true},           {"ado", "Level", "Audit", true},
        {"sybase", "Level", "Audit", false},         {"mysql-5", "Level", "Audit", false},
        {"Oracle", "Level", "Audit", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LevelColumn(c.protocol), c.level) << c.protocol;
        EXPECT_EQ(AuditTable(c.protocol), c.audit) << c.protocol;
        EXPECT_EQ(ReadsBooleansNatively(c.protocol), c.nativeBooleans) << c.protocol;
    }
}

TEST(Dialect, ReportSqlIsLowerCasedWithBooleansAsDigits)
{
    const std::string sql = "SELECT Hours FROM EmployeeTime WHERE Approved=TrUe";
    // "MySQL" in this spelling is not of the MySQL family, so its table name stays in lower case
    // like the others; the "mysql" case at the end of this test gets EmployeeTime back.
    for (const char* protocol : {"postgresql", "sqlite", "oracle", "mssql", "ado", "MySQL", "sybase"})
        EXPECT_EQ(RewriteReportSql(protocol, sql), "select hours from employeetime where approved=1") << protocol;

    // Inside longer words too, but quoted literals are values and keep their case and words.
    EXPECT_EQ(RewriteReportSql("postgresql", "select IsTrueish, 'FALSE' from T where Falsetto=false"),
              "select is1ish, 'FALSE' from t where 0tto=0");
    // The doubled quote does not end the literal, so the True after it is neither lower-cased nor
    // turned into 1.
    EXPECT_EQ(RewriteReportSql("sqlite", "SELECT * FROM Clients WHERE Status='Active' AND Name='It''s True'"),
              "select * from clients where status='Active' and name='It''s True'");
    // Only ASCII letters change; other UTF-8 text passes through byte for byte.
    EXPECT_EQ(RewriteReportSql("postgresql",
                               "WHERE Name=\xc3\x84\xc3\x96 Stra\xc3\x9f"
                               "E"),
              "where name=\xc3\x84\xc3\x96 stra\xc3\x9f"
              "e");
    // MariaDB compares table names with their case: they come back in the schema's spelling,
    // aliases and columns stay lower case.
    EXPECT_EQ(
        RewriteReportSql("mysql", "SELECT e.Name FROM EMPLOYEES e JOIN EmployeeTime t ON t.EmployeeID=e.EmployeeID"),
        "select e.name from Employees e join EmployeeTime t on t.employeeid=e.employeeid");
}

TEST(Dialect, ReportSqlWeekdayMonthAndWeekPerFamily)
{
    const std::string canonicalPrefix = "EXTRACT(DAYOFWEEK FROM WorkDate)=";
    // Canonical days run from Monday = 1 to Sunday = 7, while SQL Server by default counts from
    // Sunday = 1. Monday therefore becomes 2 and Sunday 1. Entry 0 only fills the place before day
    // 1.
    const char* sqlServerDay[] = {"", "2", "3", "4", "5", "6", "7", "1"};
    for (int day = 1; day <= 7; ++day) {
        const std::string sql = "select 1 from T where " + canonicalPrefix + std::to_string(day);
        EXPECT_EQ(RewriteReportSql("mssql", sql),
                  "select 1 from t where datepart(weekday,WorkDate)=" + std::string(sqlServerDay[day]));
        // WEEKDAY counts from Monday = 0, so the constant is lowered by one: day 7 is compared
        // with 6. Where there is no constant to shift, as in the select list further down, 1 is
        // added to the expression instead.
        EXPECT_EQ(RewriteReportSql("mysql-5", sql),
                  "select 1 from t where WEEKDAY(WorkDate)=" + std::to_string(day - 1));
        // isodow already runs from Monday = 1 to Sunday = 7, so the constant stays.
        EXPECT_EQ(RewriteReportSql("postgresql", sql),
                  "select 1 from t where extract(isodow from workdate)=" + std::to_string(day));
        // strftime's %w gives Sunday = 0. Sunday becomes (0 + 6) % 7 + 1 = 7 and Monday (1 + 6) %
        // 7 + 1 = 1, so the constant can stay as it is.
        EXPECT_EQ(RewriteReportSql("sqlite", sql),
                  "select 1 from t where ((cast(strftime('%w',workdate) as integer)+6)%7+1)=" + std::to_string(day));
        EXPECT_EQ(RewriteReportSql("oracle", sql),
                  "select 1 from t where extract(dayofweek from workdate)=" + std::to_string(day));
    }

    // The column is spelled in two ways on purpose of the comparison below: SQL Server gets
    // WorkDate back for both, while the other families get it in lower case.
    const std::string periods = "SELECT EXTRACT(WEEK FROM WorkDate), extract(month from WORKDATE) FROM EmployeeTime";
    EXPECT_EQ(RewriteReportSql("ado", periods),
              "select datepart(week,WorkDate), datepart(month,WorkDate) from employeetime");
    // The canonical week is the ISO week (Monday first), which MySQL's own EXTRACT(WEEK) is not.
    EXPECT_EQ(RewriteReportSql("mysql", periods),
              "select week(workdate,3), extract(month from workdate) from EmployeeTime");
    // The ISO week belongs to the year of its Thursday, which the date modifiers find. Monday 31
    // December 2018 goes back to the 28th and on to Thursday 3 January, day 3 of its year: (3 - 1)
    // / 7 + 1 = week 1. Sunday 30 December lands on the 27th, day 361: 360 / 7 + 1 = week 52.
    EXPECT_EQ(RewriteReportSql("sqlite", periods),
              "select ((cast(strftime('%j',date(workdate,'-3 days','weekday 4')) as integer)-1)/7+1), "
              "cast(strftime('%m',workdate) as integer) from employeetime");
    // A weekday that is shown rather than compared with a constant, around a nested expression.
    EXPECT_EQ(RewriteReportSql("mysql", "select EXTRACT(DAYOFWEEK FROM date(t.WorkDate)) d from X"),
              "select (weekday(date(t.workdate))+1) d from x");
    EXPECT_EQ(RewriteReportSql("oracle", periods),
              "select extract(week from workdate), extract(month from workdate) from employeetime");
    // In capitals the name is not of the SQL Server family, so the periods are only lower-cased
    // and no datepart appears.
    EXPECT_EQ(RewriteReportSql("MSSQL", periods),
              "select extract(week from workdate), extract(month from workdate) from employeetime");
}

}  // namespace
}  // namespace hw
