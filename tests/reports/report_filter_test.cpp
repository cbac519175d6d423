// The report and billing filters: which pick-lists a template's SQL enables, and conditions that
// run on every database and select exactly the chosen rows (the report fixture: six time rows
// in the week of 4 March 2024, three for client C1 and three for C2).
#include <gtest/gtest.h>

#include "data/datetime.h"
#include "report_fixture.h"
#include "report_sql/report_filter.h"
#include "report_sql/sql_text.h"

namespace hw::test {
namespace {

TEST(ReportFilters, EnabledByTheTablesTheSqlNames)
{
    struct Case {
        const char* sql;
        bool administrator, manager;
        EnabledFilters expected;  // division, employee, client, project, task, status
    };
    const Case cases[] = {
        {"SELECT * FROM Clients", true, true, {false, false, true, false, false, false}},
        {"SELECT * FROM Tasks", true, true, {false, false, false, true, true, false}},
        {"SELECT * FROM Employees", true, true, {true, true, false, false, false, false}},
        {"SELECT * FROM Employees", false, true, {false, true, false, false, false, false}},
        {"SELECT * FROM EmployeeTime", true, true, {false, true, true, true, true, true}},
        {"SELECT * FROM EmployeeTime", false, false, {false, false, true, true, true, true}},
        {"SELECT * FROM Invoices i JOIN Projects p ON p.ClientID=i.ClientID",
         true,
         false,
         {true, false, true, true, false, false}},
    };
    for (const Case& c : cases) {
        EnabledFilters on = FiltersForSql(c.sql, c.administrator, c.manager);
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(on.division, c.expected.division);
        EXPECT_EQ(on.employee, c.expected.employee);
        EXPECT_EQ(on.client, c.expected.client);
        EXPECT_EQ(on.project, c.expected.project);
        EXPECT_EQ(on.task, c.expected.task);
        EXPECT_EQ(on.status, c.expected.status);
    }
}

class ReportFilterDb : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { LoadReportFixture(db.Connection()); }

    ReportChoice Manager()
    {
        ReportChoice choice;
        choice.protocol = db.Connection().Protocol();
        choice.managerLevel = true;
        choice.from = EncodeDate(2024, 3, 4);
        choice.to = EncodeDate(2024, 3, 10);
        choice.fromText = "04/03/2024";
        choice.toText = "10/03/2024";
        return choice;
    }

    // The rows the report's SQL gives with the condition inserted.
    size_t RowsOf(const std::string& sql, const std::string& condition)
    {
        return db.Connection().Query(InsertFilter(sql, condition)).size();
    }

    TestDatabase db{GetParam()};
};

const char* const kTimeJoinClients =
    "SELECT e.EmployeeID, e.Hours FROM EmployeeTime e JOIN Clients c ON c.ClientID = e.ClientID";

TEST_P(ReportFilterDb, ChosenValuesNarrowOnlyWhereTheTablesFit)
{
    ReportChoice choice = Manager();
    choice.client = "C1";
    choice.employee = "EMP1";
    // A report on clients only: the employee does not apply, no dates either.
    Filter clients = ReportFilter("SELECT ClientID, Name FROM Clients", choice);
    EXPECT_EQ(clients.condition, "ClientID = 'C1'");
    EXPECT_EQ(clients.description, "For period 04/03/2024 to 10/03/2024, Client: C1");
    EXPECT_EQ(RowsOf("SELECT ClientID, Name FROM Clients", clients.condition), 1u);

    // Time joined to clients: the client through the Clients alias, the employee through the time.
    Filter joined = ReportFilter(kTimeJoinClients, choice);
    EXPECT_EQ(joined.condition.rfind("e.EmployeeID = 'EMP1' AND c.ClientID = 'C1' AND WorkDate Between ", 0), 0u)
        << joined.condition;
    EXPECT_EQ(RowsOf(kTimeJoinClients, joined.condition), 2u);

    choice.employee.clear();
    choice.from = choice.to = EncodeDate(2024, 3, 8);  // From equal to To
    EXPECT_EQ(RowsOf(kTimeJoinClients, ReportFilter(kTimeJoinClients, choice).condition), 1u);
}

TEST_P(ReportFilterDb, UsersBelowManagerGetOnlyTheirOwnRows)
{
    ReportChoice choice = Manager();
    choice.managerLevel = false;
    choice.employee = "EMP2";
    choice.division = "D1";
    Filter filter = ReportFilter("SELECT * FROM EmployeeTime", choice);
    EXPECT_EQ(RowsOf("SELECT * FROM EmployeeTime", filter.condition), 2u);
    EXPECT_NE(filter.description.find("Employee: EMP2"), std::string::npos);
    EXPECT_EQ(filter.description.find("Division"), std::string::npos);
}

// A template whose own condition holds OR: the user's filter still holds for every row.
TEST_P(ReportFilterDb, AnOrInTheTemplateDoesNotWidenAUsersOwnRows)
{
    const std::string sql = "SELECT * FROM EmployeeTime WHERE EmployeeID='EMP1' OR EmployeeID='EMP2' ORDER BY ID";
    ReportChoice choice = Manager();
    choice.managerLevel = false;
    choice.employee = "EMP2";
    const Filter filter = ReportFilter(sql, choice);
    const db::Rows rows = db.Connection().Query(InsertFilter(sql, filter.condition));
    EXPECT_EQ(rows.size(), 2u);
    for (const db::Row& row : rows)
        EXPECT_EQ(row.Text("EmployeeID"), "EMP2");
}

TEST_P(ReportFilterDb, ManagerWithoutEmployeeGetsTheDivisionsEmployees)
{
    db.Connection().Execute("INSERT INTO Divisions (DivisionID, Description) VALUES ('D2', 'Sales')");
    db.Connection().Execute("UPDATE Employees SET DivisionID='D2' WHERE EmployeeID='EMP3'");
    ReportChoice choice = Manager();
    choice.division = "D1";
    choice.divisionEmployees = [](const std::string& division) {
        return division == "D1" ? "EmployeeID='EMP1' OR EmployeeID='EMP2'" : "";
    };
    Filter filter = ReportFilter("SELECT * FROM EmployeeTime", choice);
    EXPECT_NE(filter.condition.find("(EmployeeID='EMP1' OR EmployeeID='EMP2')"), std::string::npos);
    EXPECT_EQ(RowsOf("SELECT * FROM EmployeeTime", filter.condition), 5u);
    // Employees carry the division themselves.
    EXPECT_EQ(RowsOf("SELECT * FROM Employees", ReportFilter("SELECT * FROM Employees", choice).condition), 2u);
}

TEST_P(ReportFilterDb, TypedValuesStayLiterals)
{
    ReportChoice choice = Manager();
    choice.client = "C1' OR '1'='1";
    EXPECT_EQ(RowsOf("SELECT * FROM EmployeeTime", ReportFilter("SELECT * FROM EmployeeTime", choice).condition), 0u);
}

TEST_P(ReportFilterDb, BillingFilterKnowsClientAndDates)
{
    BillingChoice choice;
    choice.protocol = db.Connection().Protocol();
    choice.client = "C2";
    choice.from = EncodeDate(2024, 3, 4);
    choice.to = EncodeDate(2024, 3, 7);
    Filter time = BillingFilter("EmployeeTime", choice);
    EXPECT_EQ(RowsOf("SELECT * FROM EmployeeTime", time.condition), 2u);  // 6 and 7 March
    choice.allOutstanding = true;
    EXPECT_EQ(RowsOf("SELECT * FROM EmployeeTime", BillingFilter("EmployeeTime", choice).condition), 3u);
    // A report's select list gives the alias of the client column.
    EXPECT_EQ(BillingFilter("SELECT t.ClientID, t.Hours FROM EmployeeTime t", choice).condition, "t.ClientID = 'C2'");
}

HW_INSTANTIATE_DATABASE_TESTS(ReportFilterDb);

}  // namespace
}  // namespace hw::test
