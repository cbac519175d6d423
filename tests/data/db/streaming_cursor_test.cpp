// Long results read in batches (OpenStreamingCursor) on every database.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/db/connection.h"
#include "support/test_database.h"

namespace hw::db {
namespace {

using Values = std::vector<std::optional<std::string>>;

class StreamingCursorTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        database_ = std::make_unique<test::TestDatabase>(GetParam());
        // Texts, decimals, dates, nulls and small whole numbers: every kind of value a report
        // reads; more rows than a batch.
        Transaction transaction(Db());
        for (int i = 0; i < kRows; ++i)
            Db().Execute(
                fmt::format("INSERT INTO Employees (EmployeeID, Name, Rate, StartDate, EndDate, Active) "
                            "VALUES ('E{:05}', 'Name ''{}''', {}, '2024-03-{:02}', {}, {})",
                            i, i, i * 0.25, i % 28 + 1, i % 2 == 0 ? "NULL" : "'2025-01-31'", i % 2));
        transaction.Commit();
    }

    Connection& Db() { return database_->Connection(); }

    static Values ValuesOf(const Row& row)
    {
        Values values;
        for (std::size_t i = 0; i < row.Columns().size(); ++i)
            values.push_back(row.IsNull(i) ? std::nullopt : std::optional<std::string>(row.Text(i)));
        return values;
    }

    static constexpr int kRows = 1203;
    static constexpr const char* kSql =
        "SELECT EmployeeID, Name, Rate, StartDate, EndDate, Active FROM Employees ORDER BY EmployeeID";
    std::unique_ptr<test::TestDatabase> database_;
};

// Whatever the batch size, the rows, their order, their column names and their values are
// those of an ordinary query; the connection serves other statements again afterwards.
TEST_P(StreamingCursorTest, ReadsTheRowsOfAnOrdinaryQueryInBatches)
{
    std::vector<Values> expected;
    for (const Row& row : Db().Query(kSql))
        expected.push_back(ValuesOf(row));
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kRows));
    const std::vector<std::string> columns = Db().Query(kSql).front().Columns();

    for (std::size_t batch : {std::size_t{1}, std::size_t{7}, std::size_t{1000}, std::size_t{5000}}) {
        std::vector<Values> read;
        {
            std::unique_ptr<Cursor> cursor = Db().OpenStreamingCursor(kSql, batch);
            while (const Row* row = cursor->Next()) {
                if (read.empty()) {
                    EXPECT_EQ(row->Columns(), columns) << "batch " << batch;
                }
                read.push_back(ValuesOf(*row));
            }
            EXPECT_EQ(cursor->Next(), nullptr);
        }
        EXPECT_EQ(read, expected) << "batch " << batch;
        EXPECT_EQ(Db().Query("SELECT COUNT(*) AS n FROM Employees").front().Int("n"), kRows);
    }
}

// A report that is cancelled stops reading part-way: the connection must still work.
TEST_P(StreamingCursorTest, CursorClosedEarlyLeavesTheConnectionUsable)
{
    {
        std::unique_ptr<Cursor> cursor = Db().OpenStreamingCursor(kSql, 100);
        for (int i = 0; i < 150; ++i)
            ASSERT_NE(cursor->Next(), nullptr);
    }
    EXPECT_EQ(Db().Query("SELECT COUNT(*) AS n FROM Employees").front().Int("n"), kRows);
    Transaction transaction(Db());
    Db().Execute("UPDATE Employees SET Name='changed' WHERE EmployeeID='E00000'");
    transaction.Commit();
    EXPECT_EQ(Db().Query("SELECT Name FROM Employees WHERE EmployeeID='E00000'").front().Text("Name"), "changed");
}

TEST_P(StreamingCursorTest, FailingStatementThrowsTheDriversError)
{
    EXPECT_THROW(
        {
            std::unique_ptr<Cursor> cursor = Db().OpenStreamingCursor("SELECT Nope FROM Employees", 10);
            cursor->Next();
        },
        Error);
    EXPECT_EQ(Db().Query("SELECT COUNT(*) AS n FROM Employees").front().Int("n"), kRows);
}

HW_INSTANTIATE_DATABASE_TESTS(StreamingCursorTest);

}  // namespace
}  // namespace hw::db
