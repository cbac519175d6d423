// The connection pool on real databases: the number of open connections is the pool's, not the
// number of users; a transaction never outlives its lease; a full pool answers in bounded time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "data/db/pool.h"
#include "support/test_database.h"

namespace hw::db {
namespace {

using namespace std::chrono_literals;

// Pools under test open their own connections from db_'s settings, while checks and kills go
// through db_'s own connection, which takes no lease and leaves opened_ alone.
class PoolTest : public ::testing::TestWithParam<std::string> {
protected:
    PoolTest() : db_(GetParam()) {}

    // A pool that counts the connections it opens.
    ConnectionPool MakePool(int max, std::chrono::milliseconds leaseTimeout = 10s,
                            std::chrono::milliseconds checkIdleAfter = 5s)
    {
        // The count goes up before Open runs, so an attempt that throws is counted too; the test
        // with the unreachable database relies on that. The opener captures this, so a pool must
        // not outlive the fixture.
        return ConnectionPool({max, leaseTimeout, 60s, checkIdleAfter, 1, 50ms}, [this](const ConnectionSettings& s) {
            ++opened_;
            return Open(s);
        });
    }

    long long Count(const std::string& id)
    {
        return db_.Connection().Query("SELECT COUNT(*) AS N FROM Clients WHERE ClientID = '" + id + "'").at(0).Int("N");
    }

    test::TestDatabase db_;
    std::atomic<int> opened_ = 0;
};

TEST_P(PoolTest, ManyUsersShareAFewConnections)
{
    ConnectionPool pool = MakePool(3);
    std::atomic<int> failures = 0;
    std::vector<std::jthread> users;
    for (int u = 0; u < 12; ++u) {
        users.emplace_back([&] {
            PooledConnection mine(pool, db_.Settings());
            for (int request = 0; request < 10; ++request) {
                try {
                    if (mine.Query("SELECT COUNT(*) AS N FROM Employees").size() != 1)
                        ++failures;
                } catch (const Error&) {
                    // An exception leaving a thread function ends the whole process, so a refused
                    // or failed request is counted here instead.
                    ++failures;
                }
                // Without this a user would keep its connection through all ten requests while
                // others wait. The object stays usable: its next Query takes a new lease.
                mine.Release();  // the end of the request
            }
        });
    }
    // Destroying a jthread joins it, so after this line the counters are final and the users'
    // connection objects are gone.
    users.clear();

    EXPECT_EQ(failures, 0);
    EXPECT_LE(pool.PeakOpenCount(), 3);
    // Stricter than the peak: a pool that closed and reopened connections one at a time could keep
    // its peak at 3 while this count climbed towards 120.
    EXPECT_LE(opened_, 3) << "idle connections are reused, not reopened";
    EXPECT_EQ(pool.LeasedCount(), 0);
}

TEST_P(PoolTest, ATransactionLeftOpenIsRolledBackWhenTheRequestEnds)
{
    // With room for one connection, next must get the one session used; opened_ staying at 1
    // confirms it.
    ConnectionPool pool = MakePool(1);
    PooledConnection session(pool, db_.Settings());
    session.Begin();
    session.Execute("INSERT INTO Clients (ClientID, Name, Active) VALUES ('LEFTOPEN', 'x', 1)");
    // Release tells whether it found a transaction still open: true here after Begin without a
    // commit, false below for the plain insert, which stands by itself.
    EXPECT_TRUE(session.Release());
    EXPECT_EQ(Count("LEFTOPEN"), 0);

    // The connection serves the next request with no transaction of the last one on it.
    PooledConnection next(pool, db_.Settings());
    next.Execute("INSERT INTO Clients (ClientID, Name, Active) VALUES ('NEXT', 'x', 1)");
    EXPECT_FALSE(next.Release());
    EXPECT_EQ(Count("NEXT"), 1);
    EXPECT_EQ(opened_, 1);
}

TEST_P(PoolTest, AFullPoolRefusesAfterItsWaitAndAFailedStatementClosesItsConnection)
{
    ConnectionPool pool = MakePool(1, 200ms);
    PooledConnection holder(pool, db_.Settings());
    holder.Query("SELECT COUNT(*) AS N FROM Employees");

    // Construction takes no lease, so it does not throw on a full pool; the 200 ms wait belongs to
    // the first statement.
    PooledConnection waiting(pool, db_.Settings());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(waiting.Query("SELECT COUNT(*) AS N FROM Employees"), Error);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);

    EXPECT_THROW(holder.Query("SELECT no_such_column FROM Employees"), Error);
    holder.Release();
    EXPECT_EQ(pool.OpenCount(), 0) << "a connection whose statement failed may be broken";
    // The closed connection freed the pool's one slot, so the same object that was refused above
    // now gets a connection.
    EXPECT_EQ(waiting.Query("SELECT COUNT(*) AS N FROM Employees").size(), 1u);
}

// The server's own number for the connection, and how another connection ends it.
struct ServerSide {
    const char* idQuery;
    std::string (*kill)(long long id);
    const char* aliveQuery;  // counts the connection while the server still has it
};

// Any protocol but postgresql gets the MySQL statements, so callers must turn sqlite away first.
// The alive query ends at the equals sign for the id to be appended.
ServerSide ServerSideOf(const std::string& protocol)
{
    if (protocol == "postgresql")
        return {"SELECT pg_backend_pid() AS P",
                [](long long id) { return "SELECT pg_terminate_backend(" + std::to_string(id) + ")"; },
                "SELECT COUNT(*) AS N FROM pg_stat_activity WHERE pid = "};
    return {"SELECT CONNECTION_ID() AS P", [](long long id) { return "KILL " + std::to_string(id); },
            "SELECT COUNT(*) AS N FROM information_schema.PROCESSLIST WHERE ID = "};
}

class KilledConnectionTest : public PoolTest {
protected:
    // Ends the connection that `session` last held, from the test's own connection, and waits
    // until the server has let it go.
    void KillUnder(PooledConnection& session)
    {
        const ServerSide side = ServerSideOf(GetParam());
        // The id has to be read while the connection is leased; the release then puts it back
        // idle, so the kill strikes it inside the pool.
        const long long id = session.Query(side.idQuery).at(0).Int("P");
        session.Release();
        db_.Connection().Execute(side.kill(id));
        // The kill may return before the server has dropped the session. Up to 100 looks, 50 ms
        // apart, allow it about five seconds.
        for (int i = 0; i < 100; ++i) {
            if (db_.Connection().Query(side.aliveQuery + std::to_string(id)).at(0).Int("N") == 0)
                return;
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << "the server kept connection " << id;
    }
};

TEST_P(KilledConnectionTest, AConnectionIdleForAWhileIsCheckedAndReplacedWithoutAFailedRequest)
{
    if (GetParam() == "sqlite")
        GTEST_SKIP() << "a file has no server to drop the connection";
    // An idle limit of 0 ms makes the returned connection due for a check on its next use, so the
    // break is found before the query is sent.
    ConnectionPool pool = MakePool(2, 10s, 0ms);
    PooledConnection session(pool, db_.Settings());
    KillUnder(session);
    ASSERT_EQ(opened_, 1);

    EXPECT_EQ(session.Query("SELECT COUNT(*) AS N FROM Employees").size(), 1u);
    EXPECT_EQ(opened_, 2);
    session.Release();
    EXPECT_EQ(pool.OpenCount(), 1) << "the dead connection is closed, not kept";
}

TEST_P(KilledConnectionTest, AStatementSentOnADeadConnectionFailsWithThePlainMessageAndIsNotSentAgain)
{
    if (GetParam() == "sqlite")
        GTEST_SKIP() << "a file has no server to drop the connection";
    // Used again at once, the connection is not checked: its first statement meets the break.
    ConnectionPool pool = MakePool(2, 10s, 1h);
    std::vector<std::string> logged;
    PooledConnection session(pool, db_.Settings(), {}, [&](const std::string& line) { logged.push_back(line); });
    KillUnder(session);

    try {
        session.Execute("INSERT INTO Clients (ClientID, Name, Active) VALUES ('ONCE', 'x', 1)");
        ADD_FAILURE() << "the statement on a dead connection succeeded";
    } catch (const Unavailable& unavailable) {
        EXPECT_STREQ(unavailable.what(), "The database is not available right now. Please try again in a moment.");
        EXPECT_FALSE(unavailable.DriverMessage().empty());
    }
    EXPECT_EQ(logged.size(), 1u) << "the driver's words go to the log";
    session.Release();
    // A repeat on a new connection would have succeeded and left a count of 1.
    EXPECT_EQ(Count("ONCE"), 0) << "a statement that may have reached the server is not sent again";
    // The next request gets a new connection.
    EXPECT_EQ(session.Query("SELECT COUNT(*) AS N FROM Employees").size(), 1u);
}

HW_INSTANTIATE_DATABASE_TESTS(KilledConnectionTest);

TEST_P(PoolTest, ADatabaseThatCannotBeReachedIsTriedOnceMoreThenNamedPlainly)
{
    ConnectionSettings settings = db_.Settings();
    // SQLite can create a missing file but not a missing folder, hence the path; the servers get
    // the name of a database that does not exist.
    settings.database = GetParam() == "sqlite" ? "no/such/folder/x.db" : "hw_no_such_database";
    ConnectionPool pool = MakePool(2);
    std::vector<std::string> logged;
    PooledConnection session(pool, settings, {}, [&](const std::string& line) { logged.push_back(line); });
    try {
        session.Query("SELECT COUNT(*) AS N FROM Employees");
        ADD_FAILURE() << "a missing database answered";
    } catch (const Unavailable& unavailable) {
        EXPECT_STREQ(unavailable.what(), "The database is not available right now. Please try again in a moment.");
        EXPECT_NE(unavailable.DriverMessage().find(GetParam()), std::string::npos) << unavailable.DriverMessage();
    }
    EXPECT_EQ(opened_, 2) << "one retry: nothing had reached the database";
    EXPECT_EQ(logged.size(), 2u);
}

HW_INSTANTIATE_DATABASE_TESTS(PoolTest);

}  // namespace
}  // namespace hw::db
