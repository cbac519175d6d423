// Invoice numbers: the prefix and a counter that keeps counting past 9999, numbers still carried
// by billed rows skipped, and two sessions on their own connections never given the same number.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "data/lookups/invoice_number.h"
#include "support/test_database.h"

namespace hw::test {
namespace {

class InvoiceNumbers : public ::testing::TestWithParam<std::string> {
protected:
    void Add(const std::string& number)
    {
        db.Connection().Execute("INSERT INTO Invoices (Invoice) VALUES (:n)", {number});
    }
    TestDatabase db{GetParam()};
};

TEST_P(InvoiceNumbers, CountOnPerPrefixAsNumbers)
{
    db::Connection& c = db.Connection();
    EXPECT_EQ(NextInvoiceNumber(c, "INV"), "INV0001");
    Add("INV0041");
    EXPECT_EQ(NextInvoiceNumber(c, "INV"), "INV0042");
    Add("INV9999");
    Add("OTHER7777");
    Add("INV12ab");  // typed by hand: not a counter
    EXPECT_EQ(NextInvoiceNumber(c, "INV"), "INV10000");
    // "INV9999" is greater in text order than "INV10000"; the counter still goes on.
    EXPECT_EQ(NextInvoiceNumber(c, "INV"), "INV10001");
    EXPECT_EQ(NextInvoiceNumber(c, ""), "0001");
    EXPECT_EQ(c.Query("SELECT Invoice FROM Invoices WHERE Invoice='INV10001' AND InvoiceDate IS NOT NULL").size(), 1u);
}

TEST_P(InvoiceNumbers, NumberOfADeletedInvoiceIsNotGivenAgain)
{
    db::Connection& c = db.Connection();
    Add("B0005");
    c.Execute("INSERT INTO EmployeeTime (EmployeeID, WorkDate, Hours, Invoice) VALUES ('E', '2024-03-04', 1, 'B0006')");
    c.Execute("INSERT INTO Expenses (EmployeeID, ExpenseDate, Amount, Invoice) VALUES ('E', '2024-03-04', 1, 'B0007')");
    EXPECT_EQ(NextInvoiceNumber(c, "B"), "B0008");
}

TEST_P(InvoiceNumbers, ConcurrentSessionsNeverShareANumber)
{
    constexpr int kPerSession = 12;
    std::vector<std::string> numbers[2];
    std::vector<std::thread> sessions;
    for (int s = 0; s < 2; ++s) {
        sessions.emplace_back([this, s, &numbers] {
            std::unique_ptr<db::Connection> own = db.Connect();
            for (int i = 0; i < kPerSession; ++i)
                numbers[s].push_back(NextInvoiceNumber(*own, "C"));
        });
    }
    for (std::thread& t : sessions)
        t.join();
    std::set<std::string> all(numbers[0].begin(), numbers[0].end());
    all.insert(numbers[1].begin(), numbers[1].end());
    EXPECT_EQ(all.size(), 2u * kPerSession);
    EXPECT_EQ(*all.begin(), "C0001");
    EXPECT_EQ(*all.rbegin(), "C0024");
    EXPECT_EQ(db.Connection().Query("SELECT Invoice FROM Invoices").size(), 2u * kPerSession);
}

HW_INSTANTIATE_DATABASE_TESTS(InvoiceNumbers);

}  // namespace
}  // namespace hw::test
