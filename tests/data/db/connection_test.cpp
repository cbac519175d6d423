/*
 * Runs connections against real test databases, with the protocol name as the test parameter. A
 * ConnectionTest gets its database in SetUp and works through the connection from Db(), opening a
 * further one with Connect() where data must be seen or written from outside. The connecting tests
 * start from the Settings of a test database, change single values and let ConnectFailure turn the
 * outcome of Open into a text to compare. ServerTest covers the protocols other than sqlite,
 * because it creates users and changes server defaults.
 */
#include "data/db/connection.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/db/read_cache.h"
#include "data/dialect.h"
#include "support/test_database.h"

namespace hw::db {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::string Lowered(std::string text)
{
    // Goes byte by byte. The cast comes first because std::tolower is undefined for negative
    // values, which bytes of UTF-8 text are where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// GetParam() is the protocol name. googletest makes a new fixture object for each test, so rows
// written by one test do not come from the same TestDatabase object as those of another; the row
// counts below rely on starting with empty tables.
class ConnectionTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { database_ = std::make_unique<test::TestDatabase>(GetParam()); }

    Connection& Db() { return database_->Connection(); }

    // Returns all rows found, not the first one, so that a caller can tell a missing row from a
    // duplicate before reading it.
    Rows ClientRow(const std::string& id)
    {
        return Db().Query("SELECT ClientID, Name, Contact FROM Clients WHERE ClientID=" + SqlTextLiteral(id));
    }

    std::unique_ptr<test::TestDatabase> database_;
};

// Texts go into statements only through SqlTextLiteral; they must come back exactly as typed
// and be found again by the same literal.
TEST_P(ConnectionTest, TextsRoundTripExactly)
{
    struct Case {
        const char* id;
        const char* name;
    };
    const Case cases[] = {
        {"obrien", "O'Brien"},
        {"path", "C:\\temp\\x"},
        // A backslash just before the closing quote, then a literal holding ":" in the same
        // statement: the MySQL driver layer would otherwise cut the statement at the colon.
        {"trail\\", "ends in \\"},
        {"quotes'\"", "''both'' \"kinds\""},
        {"aero", "Ærøskøbing"},
        {"tokyo", "東京"},
        {"emoji", "Timesheet ✅ 🕒"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        // Contact puts a colon into a literal that follows the name, so each text is also tried
        // with a colon behind it in the same statement.
        Db().Execute("INSERT INTO Clients (ClientID, Name, Contact, Active) VALUES (" + SqlTextLiteral(c.id) + "," +
                     SqlTextLiteral(c.name) + ",'10:30',1)");
        Rows rows = ClientRow(c.id);
        // ASSERT leaves the test here when nothing was found, because rows[0] below needs a row.
        ASSERT_EQ(rows.size(), 1u) << c.id;
        EXPECT_EQ(rows[0].Text("ClientID"), c.id);
        EXPECT_EQ(rows[0].Text("Name"), c.name);
        EXPECT_EQ(rows[0].Text("Contact"), "10:30");
    }
}

// What a user types reaches the database as a bound value: it comes back exactly, is found again
// by a bound condition, and never changes what the statement does.
TEST_P(ConnectionTest, BoundValuesRoundTripAndNeverBecomeSql)
{
    const std::string texts[] = {
        "O'Brien",
        "C:\\temp\\x",
        "ends in \\",
        "''both'' \"kinds\"",
        "x'); DELETE FROM Clients; --",
        ":id looks bound",
        "?",
        "Ærøskøbing",
        "東京 🕒",
        "",
    };
    int n = 0;
    for (const std::string& text : texts) {
        // Numbers the ids c1 to c10, so that the texts, among them the empty one, need not serve
        // as keys.
        const std::string id = "c" + std::to_string(++n);
        // Values are given in the order of the placeholders. nullptr is stored as NULL and true as
        // a set flag, which the reads below confirm.
        EXPECT_EQ(
            Db().Execute("INSERT INTO Clients (ClientID, Name, Contact, Active) VALUES (:id, :name, :contact, :active)",
                         {id, text, nullptr, true}),
            1);
        // The condition names :name before :id, so the values are given as text, then id: the
        // order of appearance in this statement counts, not that of the insert.
        Rows rows = Db().Query("SELECT ClientID, Name, Contact, Active FROM Clients WHERE Name=:name AND ClientID=:id",
                               {text, id});
        ASSERT_EQ(rows.size(), 1u) << text;
        EXPECT_EQ(rows[0].Text("Name"), text);
        EXPECT_TRUE(rows[0].IsNull("Contact"));
        EXPECT_TRUE(rows[0].Bool("Active"));
    }
    // Ten texts must leave ten rows. Had the text with DELETE in it run as SQL, rows stored
    // earlier would be gone.
    EXPECT_EQ(Db().Query("SELECT ClientID FROM Clients").size(), std::size(texts));

    // Whole numbers and numbers keep their value; an update reports the rows it changed.
    const std::string insert = "INSERT INTO EmployeeTime (EmployeeID, WorkDate, Hours, BillingType) VALUES (:e, " +
                               SqlDateLiteral(Db().Protocol(), EncodeDate(2019, 1, 14)) + ", :h, :t)";
    // The billing type is bound once as an int and once as a long long; the query for 3 must find
    // both rows.
    Db().Execute(insert, {"e1", 7.25, 3});
    Db().Execute(insert, {"e1", 1.5, 3LL});
    Rows rows = Db().Query("SELECT Hours, BillingType FROM EmployeeTime WHERE BillingType=:t ORDER BY Hours", {3});
    ASSERT_EQ(rows.size(), 2u);
    // Sorted by Hours, 1.5 is in rows[0] and 7.25 in rows[1].
    EXPECT_DOUBLE_EQ(rows[1].Float("Hours"), 7.25);
    EXPECT_EQ(rows[1].Int("BillingType"), 3);
    // Neither row holds 2.0 yet, so the result is 2 whether a driver counts rows matched or rows
    // changed.
    EXPECT_EQ(Db().Execute("UPDATE EmployeeTime SET Hours=:h WHERE EmployeeID=:e", {2.0, "e1"}), 2);
    EXPECT_EQ(Db().Execute("UPDATE EmployeeTime SET Hours=:h WHERE EmployeeID=:e", {2.0, "nobody"}), 0);
}

// One employee row covers a date, a NULL date, a number, both flag values and columns left out of
// the insert; a user row adds a date with a time of day.
TEST_P(ConnectionTest, ReadsDatesNumbersFlagsAndNulls)
{
    Db().Execute(
        "INSERT INTO Employees (EmployeeID, Name, Rate, StartDate, EndDate, FullTime, "
        "Active) VALUES ('e1', 'Ann', 1234.5, " +
        SqlDateLiteral(GetParam(), EncodeDate(2018, 12, 29)) + ", NULL, 0, 1)");
    Db().Execute("INSERT INTO Users (LoginID, LastIn) VALUES ('ann', '2018-12-29 14:05:09')");

    Row employee = Db().Query("SELECT * FROM Employees WHERE EmployeeID='e1'").at(0);
    EXPECT_EQ(employee.Text("StartDate"), "2018-12-29");
    EXPECT_EQ(employee.Date("StartDate"), EncodeDate(2018, 12, 29));
    EXPECT_TRUE(employee.IsNull("EndDate"));
    // A NULL date reads as no value, so callers must check before they dereference it.
    EXPECT_EQ(employee.Date("EndDate"), std::nullopt);
    EXPECT_DOUBLE_EQ(employee.Float("Rate"), 1234.5);
    EXPECT_DOUBLE_EQ(employee.Float("PayRate"), 0);  // the column's default
    EXPECT_TRUE(employee.Bool("Active"));
    EXPECT_FALSE(employee.Bool("FullTime"));
    EXPECT_FALSE(employee.IsNull("ShiftID"));  // unwritten text is empty, not NULL
    EXPECT_EQ(employee.Text("ShiftID"), "");

    Row user = Db().Query("SELECT LastIn FROM Users").at(0);
    EXPECT_NEAR(*user.Date("LastIn"), EncodeDateTime(2018, 12, 29, 14, 5, 9), 1e-8);
}

TEST_P(ConnectionTest, SumsHoursAndReadsTheSumOfNoRowsAsZero)
{
    // The hours are put into the SQL as text, so the database gets the decimals as written: 7.50 +
    // 0.25 + 8.00 = 15.75.
    for (const char* hours : {"7.50", "0.25", "8.00"})
        Db().Execute(std::string("INSERT INTO EmployeeTime (EmployeeID, WorkDate, Hours) "
                                 "VALUES ('e1', '2018-12-29', ") +
                     hours + ")");
    Row sum = Db().Query("SELECT SUM(Hours) AS Total FROM EmployeeTime").at(0);
    EXPECT_DOUBLE_EQ(sum.Float("Total"), 15.75);

    // SUM without GROUP BY gives one row even when nothing matches, so at(0) is valid; the value
    // in it is NULL, which Float reads as 0.
    Row none = Db().Query("SELECT SUM(Hours) AS Total FROM EmployeeTime WHERE 1=0").at(0);
    EXPECT_TRUE(none.IsNull("total"));
    EXPECT_DOUBLE_EQ(none.Float("TOTAL"), 0);
}

// PostgreSQL folds unquoted names to lower case, so the spelling of the schema has to be restored
// for Columns() to give the same list on each database.
TEST_P(ConnectionTest, ColumnsReadInAnyCaseAndListInTheSchemasSpelling)
{
    Db().Execute("INSERT INTO Actions (ActionID, Description, Active) VALUES ('a1', 'Write', 1)");
    Row row = Db().Query("SELECT ActionID, Description, Active FROM Actions").at(0);
    EXPECT_EQ(row.Columns(), (std::vector<std::string>{"ActionID", "Description", "Active"}));
    for (const char* name : {"actionid", "ACTIONID", "ActionId"})
        EXPECT_EQ(row.Text(name), "a1") << name;
}

TEST_P(ConnectionTest, RolledBackTransactionLeavesNothing)
{
    {
        // The inner block matters: the rollback comes from the destructor of Transaction at its
        // closing brace, as Commit was not called.
        Transaction transaction(Db());
        Db().Execute("INSERT INTO Actions (ActionID) VALUES ('gone')");
        EXPECT_EQ(Db().Query("SELECT ActionID FROM Actions").size(), 1u);
    }  // left without Commit
    // This also shows that the first transaction has ended, since Begin throws while one is open.
    Db().Begin();
    Db().Execute("INSERT INTO Actions (ActionID) VALUES ('also gone')");
    Db().Rollback();
    {
        Transaction transaction(Db());
        EXPECT_EQ(Db().Execute("INSERT INTO Actions (ActionID) VALUES ('kept')"), 1);
        // The refused Begin must leave the open transaction as it was, because the Commit after it
        // still has to store 'kept'.
        EXPECT_THROW(Db().Begin(), Error);  // no nesting
        transaction.Commit();
    }
    // Reads through a second connection, which sees committed rows and not what Db() might still
    // hold open.
    Rows rows = database_->Connect()->Query("SELECT ActionID FROM Actions");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Text("ActionID"), "kept");
}

TEST_P(ConnectionTest, FailedStatementCarriesTheDriversMessage)
{
    try {
        Db().Query("SELECT Missing FROM NoSuchTable");
        ADD_FAILURE() << "the statement ran";
    } catch (const Error& e) {
        EXPECT_THAT(Lowered(e.what()), HasSubstr("nosuchtable"));  // PostgreSQL folds the name
    }
}

TEST_P(ConnectionTest, CountsStatements)
{
    // Compared with a count taken first, so statements run while the database was set up do not
    // matter.
    long long before = Db().StatementCount();
    Db().Query("SELECT ActionID FROM Actions");
    Db().Execute("DELETE FROM Actions");
    EXPECT_EQ(Db().StatementCount(), before + 2);
}

// What is read through ReadCache is handed out again until a write to one of its tables, by
// any connection of the process, in or out of a transaction; then it is read anew.
TEST_P(ConnectionTest, KeptReadsLastUntilTheirTableIsWritten)
{
    ReadCache cache;
    int reads = 0;
    // Stands for a costly read: the counter tells whether a list came from the cache or from the
    // database.
    const std::function<std::vector<std::string>()> read = [&] {
        ++reads;
        std::vector<std::string> ids;
        for (const Row& row : Db().Query("SELECT ActionID FROM Actions ORDER BY ActionID"))
            ids.push_back(row.Text(0));
        return ids;
    };
    // Returns a copy of the kept list, so a result stays valid after a later write makes the cache
    // read again.
    const auto actions = [&] { return *cache.Get(Db(), "actions", {"Actions"}, read); };
    const std::unique_ptr<Connection> other = database_->Connect();
    // Both connections must give the same Identity, as the cache has to see that a write by one
    // concerns what was read through the other.
    EXPECT_EQ(other->Identity(), Db().Identity());

    EXPECT_TRUE(actions().empty());
    EXPECT_TRUE(actions().empty());
    // An empty list is kept like any other; being empty must not count as not yet read.
    EXPECT_EQ(reads, 1);

    other->Execute("INSERT INTO Actions (ActionID, Description, Active) VALUES ('a1', 'Write', 1)");
    EXPECT_EQ(actions(), (std::vector<std::string>{"a1"}));
    // A write to Clients leaves the kept list alone, as it was registered for Actions; reads stays
    // at 2.
    Db().Execute("INSERT INTO Clients (ClientID, Name, Active) VALUES ('c1', 'Other table', 1)");
    EXPECT_EQ(actions(), (std::vector<std::string>{"a1"}));
    EXPECT_EQ(reads, 2);

    {
        Transaction transaction(*other);
        other->Execute("UPDATE Actions SET ActionID='a2'");
        transaction.Commit();
    }
    EXPECT_EQ(actions(), (std::vector<std::string>{"a2"}));
    {
        Transaction transaction(*other);
        other->Execute("DELETE FROM Actions");
    }  // rolled back
    // The list is the same after the rollback, yet it was read again. The reads are: first use 1,
    // after the insert 2, after the committed update 3, after the rolled back delete 4.
    EXPECT_EQ(actions(), (std::vector<std::string>{"a2"}));
    EXPECT_EQ(reads, 4);
}

HW_INSTANTIATE_DATABASE_TESTS(ConnectionTest);

// ---- Connecting -------------------------------------------------------------------------------

// The driver's words of a failed open, which go to the log; users read the plain sentence.
std::string ConnectFailure(const ConnectionSettings& settings)
{
    try {
        Open(settings);
    } catch (const Unavailable& e) {
        EXPECT_STREQ(e.what(), "The database is not available right now. Please try again in a moment.");
        return e.DriverMessage();
    } catch (const Error& e) {
        return e.what();  // the settings name no driver at all
    }
    // Matches none of the failures expected below, so an open that succeeds by mistake fails the
    // comparison.
    return "connected";
}

class ConnectTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ConnectTest, FailureNamesTheProtocolAndTheDriversReason)
{
    test::TestDatabase database(GetParam());
    ConnectionSettings settings = database.Settings();
    // An sqlite database is a file without password or port, so the failure is forced with a
    // folder that does not exist, and the server cases are skipped.
    if (GetParam() == "sqlite") {
        settings.dataFolder = "/nonexistent-hourwise-folder/";
        EXPECT_EQ(ConnectFailure(settings), "sqlite: unable to open database file");
        return;
    }
    settings.password = "Wrong-Password-4711";
    std::string wrongPassword = ConnectFailure(settings);
    EXPECT_THAT(wrongPassword, StartsWith(GetParam() + ": "));
    // The servers word it differently: PostgreSQL speaks of password authentication, MySQL and
    // MariaDB of access denied.
    EXPECT_THAT(Lowered(wrongPassword), AnyOf(HasSubstr("password"), HasSubstr("denied")));
    // The message goes to the log, so the password must not be in it.
    EXPECT_THAT(wrongPassword, Not(HasSubstr(settings.password)));

    // The wrong password stays in the settings; it plays no part, as the connection is refused
    // before any login.
    settings.port = 1;  // nothing listens there on 127.0.0.1
    std::string closedPort = ConnectFailure(settings);
    EXPECT_THAT(closedPort, StartsWith(GetParam() + ": "));
    EXPECT_THAT(Lowered(closedPort), AnyOf(HasSubstr("refused"), HasSubstr("can't connect")));
}

HW_INSTANTIATE_DATABASE_TESTS(ConnectTest);

// The list is empty when sqlite is the one protocol under test.
std::vector<std::string> ServerProtocols()
{
    std::vector<std::string> protocols = test::TestProtocols();
    protocols.erase(std::remove(protocols.begin(), protocols.end(), "sqlite"), protocols.end());
    return protocols;
}

class ServerTest : public ::testing::TestWithParam<std::string> {};

// A password with blanks, both quotes and backslashes must reach the server intact.
TEST_P(ServerTest, PasswordWithQuotesAndBackslashesWorks)
{
    test::TestDatabase database(GetParam());
    // Users belong to the server and not to one database, so the name is derived from that of the
    // test database to keep runs from clashing.
    const std::string role = "hw_r_" + database.Settings().database.substr(5);
    // Also ends in a blank and holds "=" and "%20", which would change if a layer trimmed it,
    // split it into key and value or decoded it like a URI.
    const std::string password = "a b'c\\d\"e=f%20 ";
    auto admin = database.Connect();
    if (GetParam() == "postgresql") {
        admin->Execute("CREATE ROLE " + role + " LOGIN PASSWORD " + SqlTextLiteral(password));
    } else {
        admin->Execute("CREATE USER '" + role + "'@'%' IDENTIFIED BY " + SqlTextLiteral(password));
        // A new MySQL user has no rights on the database and could not open it without this grant.
        admin->Execute("GRANT SELECT ON " + database.Settings().database + ".* TO '" + role + "'@'%'");
    }

    ConnectionSettings settings = database.Settings();
    settings.user = role;
    settings.password = password;
    // The result is kept as text and compared at the end, so that the user is dropped even when
    // the connection fails.
    std::string outcome;
    try {
        outcome = Open(settings)->Query("SELECT 1 AS One").at(0).Text("One");
    } catch (const Error& e) {
        outcome = e.what();
    }
    admin->Execute(GetParam() == "postgresql" ? "DROP ROLE " + role : "DROP USER '" + role + "'@'%'");
    EXPECT_EQ(outcome, "1");
}

// Servers configured with other date styles, backslash escapes or quoting rules must not change
// what the statements of the system mean.
TEST_P(ServerTest, ServerDefaultsDoNotChangeStatements)
{
    test::TestDatabase database(GetParam());
    if (GetParam() == "postgresql") {
        auto admin = database.Connect();
        const std::string alter = "ALTER DATABASE " + database.Settings().database;
        // With this style PostgreSQL would write the date below as 29/12/2018, not 2018-12-29.
        admin->Execute(alter + " SET DateStyle = 'SQL, DMY'");
        // When off, a backslash in a plain literal starts an escape, so the \t in C:\temp would
        // become a tab. Settings made by ALTER DATABASE hold for sessions opened later, hence the
        // new connection below.
        admin->Execute(alter + " SET standard_conforming_strings = off");
    }                             // MariaDB's own defaults already take backslashes as escapes and "..." as text
    auto c = database.Connect();  // takes the database's defaults
    c->Execute("INSERT INTO Clients (ClientID, Name) VALUES ('c1', " + SqlTextLiteral("C:\\temp\\ 'x'") + ")");
    c->Execute("INSERT INTO Holidays (HolidayDate) VALUES (" + SqlDateLiteral(GetParam(), EncodeDate(2018, 12, 29)) +
               ")");
    EXPECT_EQ(c->Query("SELECT Name FROM Clients").at(0).Text("Name"), "C:\\temp\\ 'x'");
    EXPECT_EQ(c->Query("SELECT HolidayDate FROM Holidays").at(0).Text("HolidayDate"), "2018-12-29");
    if (GetParam() == "mysql") {
        // By default MySQL takes "ClientID" as a text and would return the word itself; c1 shows
        // that it was read as a column name.
        EXPECT_EQ(c->Query("SELECT \"ClientID\" AS C FROM Clients").at(0).Text("C"), "c1");
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerTest, ::testing::ValuesIn(ServerProtocols()), test::ProtocolName);
// Without this googletest reports a failure when ServerProtocols() is empty and the suite has no
// tests to run.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ServerTest);

TEST(Open, UnknownProtocolNamesItself)
{
    ConnectionSettings settings;
    settings.protocol = "xyz";
    // The message has no protocol prefix, as it does not come from a driver.
    EXPECT_EQ(ConnectFailure(settings), "Unknown database protocol \"xyz\"");
}

}  // namespace
}  // namespace hw::db
