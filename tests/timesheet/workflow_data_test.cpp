// The workflow's statements against every test database: which rows each step marks, banked
// time, audit rows, one transaction per step, and two sessions approving at once.
#include "timesheet/workflow_data.h"

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/datefns.h"
#include "data/dialect.h"
#include "data/textfns.h"
#include "support/test_database.h"

namespace hw {
namespace {

const DateTime kMonday = EncodeDate(2019, 1, 14);

DateTime Day(int offset)
{
    return IncDay(kMonday, offset);
}

// One session's view of the test database: its own connection, options and data functions.
struct SessionData {
    SessionData(const test::TestDatabase& database) : connection(database.Connect()), fns(connection.get(), cfg) {}
    TConfig cfg;
    std::unique_ptr<db::Connection> connection;
    DataFns fns;
    WorkflowData workflow{fns};
};

struct Flags {
    bool submitted = false, approved = false, projectApproved = false;
    bool operator==(const Flags&) const = default;
};

class WorkflowDataTest : public testing::TestWithParam<std::string> {
protected:
    WorkflowDataTest() : database_(GetParam()), session_(database_)
    {
        for (const char* id : {"e1", "e2"})
            AddEmployee(id, 10);
    }

    void Exec(const std::string& sql) { database_.Connection().Execute(sql); }
    void AddEmployee(const std::string& id, double banked)
    {
        Exec("INSERT INTO Employees (EmployeeID,Name,Level,Active,BankedTime) VALUES (" + SqlTextLiteral(id) + "," +
             SqlTextLiteral(id) + ",'U',1," + FloatToSqlText(banked) + ")");
    }
    // A row of 'id' on the day, of the project and billing type; returns its ID column value.
    void Store(const std::string& id, DateTime day, double hours, const std::string& project = "p1", int type = 0,
               bool submitted = false, bool approved = false, bool projectApproved = false)
    {
        Exec(
            "INSERT INTO EmployeeTime (EmployeeID,WorkDate,ProjectID,Hours,BillingType,Submitted,Approved,"
            "ProjectApproved) VALUES (" +
            SqlTextLiteral(id) + "," + SqlDateLiteral(GetParam(), day) + "," + SqlTextLiteral(project) + "," +
            FloatToSqlText(hours) + "," + std::to_string(type) + "," + (submitted ? "1" : "0") + "," +
            (approved ? "1" : "0") + "," + (projectApproved ? "1" : "0") + ")");
    }
    Flags FlagsOf(const std::string& id, DateTime day, const std::string& project = "p1")
    {
        const db::Rows rows = database_.Connection().Query(
            "SELECT Submitted,Approved,ProjectApproved FROM EmployeeTime WHERE EmployeeID=" + SqlTextLiteral(id) +
            " AND ProjectID=" + SqlTextLiteral(project) + " AND WorkDate=" + SqlDateLiteral(GetParam(), day));
        EXPECT_EQ(rows.size(), 1u);
        if (rows.empty())
            return {};
        return {rows[0].Int("Submitted") == 1, rows[0].Int("Approved") == 1, rows[0].Int("ProjectApproved") == 1};
    }
    double Banked(const std::string& id) { return session_.workflow.BankedTime(id); }
    // In the order written (the table has no key; every database here returns insertion order).
    std::vector<std::string> AuditStates(const std::string& id)
    {
        std::vector<std::string> states;
        for (const db::Row& row :
             database_.Connection().Query("SELECT EmployeeID,LoginID,TimesheetDate,State FROM " +
                                          AuditTable(GetParam()) + " WHERE EmployeeID=" + SqlTextLiteral(id))) {
            EXPECT_EQ(row.Text("LoginID"), GetWindowsUserName());
            EXPECT_EQ(row.Text("TimesheetDate"), "2019-01-14");
            states.push_back(row.Text("State"));
        }
        return states;
    }

    test::TestDatabase database_;
    SessionData session_;
};

TEST_P(WorkflowDataTest, ApprovalAdjustsBankedTimeOnceWithTheWeeksOvertime)
{
    struct Case {
        double hoursPerWeek, regular, overtime, expected;
    };
    // All billing types count towards the week's total.
    const Case cases[] = {{40, 30, 15, -25}, {40, 30, 0, -30}, {0, 30, 15, 10}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "b" + std::to_string(n++);
        SCOPED_TRACE(id);
        AddEmployee(id, 10);
        Store(id, Day(0), c.regular);
        if (c.overtime > 0)
            Store(id, Day(2), c.overtime, "p1", 3);
        Store(id, Day(7), 99);  // the next week: outside the window
        session_.cfg.HoursPerWeek = c.hoursPerWeek;

        EXPECT_TRUE(session_.workflow.Approve(id, "", kMonday, "approved timesheet"));
        EXPECT_DOUBLE_EQ(Banked(id), c.expected);
        EXPECT_EQ(FlagsOf(id, Day(0)), (Flags{false, true, false}));
        EXPECT_EQ(FlagsOf(id, Day(7)), Flags{});
        // A second approval of the same week (a double click, another manager) counts nothing.
        EXPECT_FALSE(session_.workflow.Approve(id, "", kMonday, "approved timesheet"));
        EXPECT_DOUBLE_EQ(Banked(id), c.expected);
        EXPECT_EQ(AuditStates(id), (std::vector<std::string>{"approved timesheet", "approved timesheet"}));
    }
}

TEST_P(WorkflowDataTest, ProjectApprovalMarksTheProjectForEveryoneAndChargesTheShownEmployee)
{
    Store("e1", Day(1), 8, "p1", 0, true);
    Store("e2", Day(3), 6, "p1");
    Store("e1", Day(2), 5, "p2");
    Store("e2", Day(8), 4, "p1");  // the next week

    EXPECT_TRUE(session_.workflow.Approve("e1", "p1", kMonday, "approved timesheet"));
    EXPECT_EQ(FlagsOf("e1", Day(1)), (Flags{true, false, true}));  // Submitted and Approved stay
    EXPECT_EQ(FlagsOf("e2", Day(3)), (Flags{false, false, true}));
    EXPECT_EQ(FlagsOf("e1", Day(2), "p2"), Flags{});
    EXPECT_EQ(FlagsOf("e2", Day(8)), Flags{});
    EXPECT_DOUBLE_EQ(Banked("e1"), -30);  // HoursPerWeek only, no overtime in project mode
    EXPECT_DOUBLE_EQ(Banked("e2"), 10);

    EXPECT_FALSE(session_.workflow.Approve("e1", "p1", kMonday, "approved timesheet"));
    EXPECT_DOUBLE_EQ(Banked("e1"), -30);
}

TEST_P(WorkflowDataTest, SubmitApproveRejectSubmitRoundTrip)
{
    Store("e1", Day(0), 8, "p1", 0, false, false, true);
    Store("e1", Day(6), 2, "p1", 2);  // another billing type, last day of the window
    Store("e1", Day(7), 8);           // the next week
    auto& workflow = session_.workflow;

    workflow.Submit("e1", kMonday, "submitted timesheet");
    EXPECT_EQ(FlagsOf("e1", Day(0)), (Flags{true, false, true}));
    EXPECT_EQ(FlagsOf("e1", Day(6)), (Flags{true, false, false}));
    workflow.Approve("e1", "", kMonday, "approved timesheet");
    EXPECT_EQ(FlagsOf("e1", Day(6)), (Flags{true, true, false}));
    workflow.Reject("e1", kMonday, "rejected timesheet");
    EXPECT_EQ(FlagsOf("e1", Day(0)), (Flags{false, false, true}));  // ProjectApproved stays
    EXPECT_EQ(FlagsOf("e1", Day(6)), Flags{});
    workflow.Submit("e1", kMonday, "submitted timesheet");
    EXPECT_EQ(FlagsOf("e1", Day(6)), (Flags{true, false, false}));
    EXPECT_EQ(FlagsOf("e1", Day(7)), Flags{});

    EXPECT_EQ(AuditStates("e1"), (std::vector<std::string>{"submitted timesheet", "approved timesheet",
                                                           "rejected timesheet", "submitted timesheet"}));
}

TEST_P(WorkflowDataTest, AFailedStepLeavesNoHalfApprovedPeriod)
{
    Store("e1", Day(0), 45);
    Exec("DROP TABLE " + AuditTable(GetParam()));
    EXPECT_THROW(session_.workflow.Approve("e1", "", kMonday, "approved timesheet"), db::Error);
    EXPECT_EQ(FlagsOf("e1", Day(0)), Flags{});
    EXPECT_DOUBLE_EQ(Banked("e1"), 10);
}

// Two sessions on their own connections approve at the same moment.
TEST_P(WorkflowDataTest, ConcurrentApprovalsKeepBankedTimeExact)
{
    Store("e1", Day(0), 40);
    Store("e1", Day(7), 40);
    Store("e2", Day(0), 40);
    SessionData first(database_), second(database_);
    const auto together = [&](auto a, auto b) {
        std::latch start(2);
        std::thread one([&] {
            start.arrive_and_wait();
            a();
        });
        std::thread two([&] {
            start.arrive_and_wait();
            b();
        });
        one.join();
        two.join();
    };
    // Two weeks of e1: both count.
    together([&] { first.workflow.Approve("e1", "", kMonday, "approved timesheet"); },
             [&] { second.workflow.Approve("e1", "", Day(7), "approved timesheet"); });
    EXPECT_DOUBLE_EQ(Banked("e1"), 10 - 40 - 40);
    // The same week of e2 twice: it counts once.
    together([&] { first.workflow.Approve("e2", "", kMonday, "approved timesheet"); },
             [&] { second.workflow.Approve("e2", "", kMonday, "approved timesheet"); });
    EXPECT_DOUBLE_EQ(Banked("e2"), 10 - 40);
}

HW_INSTANTIATE_DATABASE_TESTS(WorkflowDataTest);

}  // namespace
}  // namespace hw
