/*
 * Checks the text work around the database drivers without opening a connection: what is sent to a
 * driver, what comes back from it, and the names and scripts of the schema. The functions under
 * test take text or settings and return text, so the tests compare results with exact strings,
 * often from a table of cases. Input that cannot be expressed for a driver, or names no known
 * protocol, must throw Error.
 */
#include "data/db/driver_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/db/schema.h"

namespace hw::db {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What follows the family name, such as a version, does not change the backend: mysql-5 and
// mysqld-5 both give mysql. Several families share one backend; interbase goes with firebird, and
// mssql, ado, sybase, db2 and oracle go through odbc.
TEST(BackendName, FollowsTheProtocolFamilies)
{
    struct Case {
        const char* protocol;
        const char* backend;
    };
    const Case cases[] = {
        {"mysql", "mysql"},
        {"mysql-5", "mysql"},
        {"mysqld-5", "mysql"},
        {"postgresql", "postgresql"},
        {"postgresql-8", "postgresql"},
        {"firebird-2.0", "firebird"},
        {"interbase-6", "firebird"},
        {"mssql", "odbc"},
        {"ado", "odbc"},
        {"sybase", "odbc"},
        {"db2", "odbc"},
        {"oracle-9i", "odbc"},
        {"sqlite", "sqlite3"},
        {"sqlite3", "sqlite3"},
        {"sqlite-3", "sqlite3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BackendName(c.protocol), c.backend) << c.protocol;
}

TEST(BackendName, UnknownProtocolNamesItself)
{
    // Names are matched with their case: "MySQL" is refused although "mysql" is known. The empty
    // name is refused too and appears as "" in the message.
    for (const char* protocol : {"xyz", "MySQL", "", "Oracle"}) {
        try {
            BackendName(protocol);
            ADD_FAILURE() << "accepted \"" << protocol << "\"";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unknown database protocol \"") + protocol + "\"");
        }
    }
}

// Host, port, user and folder are fixed, so a case shows just what varies. The folder ends in a
// slash, and a relative sqlite name such as hw.db is expected right behind it.
ConnectionSettings Settings(const char* protocol, const char* database, const char* password)
{
    ConnectionSettings s;
    s.protocol = protocol;
    s.host = "db.example";
    s.port = 3050;
    s.database = database;
    s.user = "ann";
    s.password = password;
    s.dataFolder = "/srv/hourwise/";
    return s;
}

// The drivers that the test servers cannot reach are checked on the text they receive; the
// PostgreSQL and MariaDB forms are proved by connecting (connection_test.cpp).
TEST(ConnectString, QuotesEachValueByTheDriversRules)
{
    struct Case {
        ConnectionSettings settings;
        const char* expected;
    };
    // Port 0 means none was set, so SERVER carries the host alone.
    ConnectionSettings noPort = Settings("mssql", "Time", "p;w}d");
    noPort.port = 0;
    // Quoting differs by driver. For sqlite and Firebird a blank brings double quotes, while a"b\c
    // has none and goes bare. ODBC wraps a value with special characters in braces and doubles a
    // closing one, so p;w}d becomes {p;w}}d}. A database given as DSN=... takes the place of
    // driver, server and database name.
    const Case cases[] = {
        {Settings("sqlite", "hw.db", ""), "db=/srv/hourwise/hw.db"},
        {Settings("sqlite", "/var/lib/my data/hw.db", ""), "db=\"/var/lib/my data/hw.db\""},
        {Settings("firebird-2.0", "/data/hw.fdb", "two words"),
         "service=db.example/3050:/data/hw.fdb user=ann password=\"two words\" charset=UTF8"},
        {Settings("interbase-6", "hw", "a\"b\\c"), "service=db.example/3050:hw user=ann password=a\"b\\c charset=UTF8"},
        {noPort,
         "DRIVER={ODBC Driver 18 for SQL Server};SERVER=db.example;DATABASE=Time;UID=ann;"
         "PWD={p;w}}d}"},
        {Settings("db2", "DSN=Payroll", "plain"), "DSN=Payroll;UID=ann;PWD=plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectString(c.settings), c.expected) << c.settings.protocol;
}

TEST(ConnectString, RefusesWhatTheDriverCannotTake)
{
    // The blank calls for surrounding quotes, and the quote inside would end them early, so no
    // form is left; a quote without a blank is accepted above.
    EXPECT_THROW(ConnectString(Settings("firebird", "hw", "blank and \"quote\"")), Error);
    EXPECT_THROW(ConnectString(Settings("sqlite", "odd\"name.db", "")), Error);
}

TEST(MySqlStatementText, SendsLiteralsWithABackslashBeforeAQuoteInHex)
{
    struct Case {
        const char* sql;
        const char* expected;
    };
    // A single backslash before a quote turns the whole literal into hex: a\''b is sent as 61 5C
    // 27 62, with the doubled quote as one. Two backslashes before the closing quote leave the
    // literal as it is. The _utf8mb4 prefix is needed because MySQL takes a bare hex literal as
    // binary. Comments shrink to one blank, so that the apostrophe in "it's" does not open a
    // literal.
    const Case cases[] = {
        {"SELECT 'C:\\temp\\' AS a, '10:30' AS b", "SELECT _utf8mb4 X'433A5C74656D705C' AS a, '10:30' AS b"},
        {"VALUES('a\\''b')", "VALUES(_utf8mb4 X'615C2762')"},
        {"VALUES('C:\\temp\\x', 'two\\\\', 'O''Brien')", "VALUES('C:\\temp\\x', 'two\\\\', 'O''Brien')"},
        {"SELECT N'a\\b', \"Don't\" FROM t", "SELECT N'a\\b', \"Don't\" FROM t"},
        {"SELECT 1 -- it's a comment\n, '\\'", "SELECT 1  \n, _utf8mb4 X'5C'"},
        {"SELECT /* don't */ 2", "SELECT   2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MySqlStatementText(c.sql), c.expected) << c.sql;
}

TEST(CleanDriverMessage, KeepsTheDatabasesWordsOnOneLine)
{
    struct Case {
        const char* message;
        const char* expected;
    };
    // What the client library puts in front is cut, up to "ERROR:" or the function name, and so
    // are the LINE and CONTEXT parts. Remaining line breaks and tabs become one blank, as between
    // "refused" and "Is the server". A message with nothing to cut passes unchanged.
    const Case cases[] = {
        {"Cannot prepare statement. Fatal error. ERROR:  relation \"nosuch\" does not exist\n"
         "LINE 1: select * from nosuch\n                      ^\n",
         "relation \"nosuch\" does not exist"},
        {"Cannot execute query. Fatal error. ERROR:  Client is still used by other records\n"
         "CONTEXT:  PL/pgSQL function hw_refuse_client_delete() line 3 at RAISE\n",
         "Client is still used by other records"},
        {"sqlite3_statement_backend::loadOne: UNIQUE constraint failed: Clients.ClientID",
         "UNIQUE constraint failed: Clients.ClientID"},
        {"Cannot establish connection to the database.\nconnection to server at \"::1\", port 1 "
         "failed: Connection refused\n\tIs the server running on that host?\n",
         "connection to server at \"::1\", port 1 failed: Connection refused Is the server "
         "running on that host?"},
        {"Access denied for user 'ann'@'localhost' (using password: YES)",
         "Access denied for user 'ann'@'localhost' (using password: YES)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanDriverMessage(c.message), c.expected);
}

TEST(CleanDriverMessage, BlanksThePassword)
{
    // The password must go in both forms, as typed and with the blank written as %20, while the
    // words around it stay readable.
    std::string message = CleanDriverMessage(
        "Expected '=' in Firebird connection string \"service=x password=\"s3 cret\"\" and "
        "URI password=s3%20cret",
        "s3 cret");
    EXPECT_THAT(message, Not(HasSubstr("s3 cret")));
    EXPECT_THAT(message, Not(HasSubstr("s3%20cret")));
    EXPECT_THAT(message, HasSubstr("Firebird connection string"));
}

TEST(SplitScript, SeparatesAtGoLinesAndDropsComments)
{
    // Only a "-- go" line separates, also with blanks around it; the semicolons in the header
    // comment and in the trigger body do not. Each piece loses its last semicolon and its comment
    // lines, and the empty piece between the last two separators gives no statement.
    const std::string script =
        "-- header; with a semicolon\n"
        "CREATE TABLE A (X INTEGER);\n"
        "-- go\n"
        "CREATE TRIGGER T BEFORE DELETE ON A\n"
        "BEGIN\n"
        "  -- inside\n"
        "  SELECT 1;\n"
        "END;\n"
        "  -- go  \n"
        "\n"
        "-- go\n";
    EXPECT_EQ(SplitScript(script),
              (std::vector<std::string>{"CREATE TABLE A (X INTEGER)",
                                        "CREATE TRIGGER T BEFORE DELETE ON A\nBEGIN\n  SELECT 1;\nEND"}));
}

TEST(SchemaFileName, ByFamily)
{
    EXPECT_EQ(SchemaFileName("sqlite"), "sqlite.sql");
    EXPECT_EQ(SchemaFileName("postgresql-8"), "postgresql.sql");
    EXPECT_EQ(SchemaFileName("mysql-4.1"), "mysql.sql");
    try {
        // Firebird is a known backend but has no schema file, so this throws, and the message must
        // give the protocol as it was passed, version included.
        SchemaFileName("firebird-2.0");
        ADD_FAILURE() << "firebird has no schema file";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("firebird-2.0"));
    }
}

TEST(CanonicalColumnName, RestoresTheSchemasSpelling)
{
    EXPECT_EQ(CanonicalColumnName("employeeid"), "EmployeeID");
    EXPECT_EQ(CanonicalColumnName("LEVEL"), "Level");
    // A name the schema does not have, such as an alias in a query, comes back unchanged.
    EXPECT_EQ(CanonicalColumnName("total_hours"), "total_hours");
}

}  // namespace
}  // namespace hw::db
