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

class PoolTest : public ::testing::TestWithParam<std::string> {
protected:
    PoolTest() : db_(GetParam()) {}

    // A pool that counts the connections it opens.
    ConnectionPool MakePool(int max, std::chrono::milliseconds leaseTimeout = 10s)
    {
        return ConnectionPool({max, leaseTimeout, 60s}, [this](const ConnectionSettings& s) {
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
                    ++failures;
                }
                mine.Release();  // the end of the request
            }
        });
    }
    users.clear();

    EXPECT_EQ(failures, 0);
    EXPECT_LE(pool.PeakOpenCount(), 3);
    EXPECT_LE(opened_, 3) << "idle connections are reused, not reopened";
    EXPECT_EQ(pool.LeasedCount(), 0);
}

TEST_P(PoolTest, ATransactionLeftOpenIsRolledBackWhenTheRequestEnds)
{
    ConnectionPool pool = MakePool(1);
    PooledConnection session(pool, db_.Settings());
    session.Begin();
    session.Execute("INSERT INTO Clients (ClientID, Name, Active) VALUES ('LEFTOPEN', 'x', 1)");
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

    PooledConnection waiting(pool, db_.Settings());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(waiting.Query("SELECT COUNT(*) AS N FROM Employees"), Error);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);

    EXPECT_THROW(holder.Query("SELECT no_such_column FROM Employees"), Error);
    holder.Release();
    EXPECT_EQ(pool.OpenCount(), 0) << "a connection whose statement failed may be broken";
    EXPECT_EQ(waiting.Query("SELECT COUNT(*) AS N FROM Employees").size(), 1u);
}

HW_INSTANTIATE_DATABASE_TESTS(PoolTest);

}  // namespace
}  // namespace hw::db
