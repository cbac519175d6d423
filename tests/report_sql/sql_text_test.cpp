// The SQL text helpers the report and billing pages build their filters with.
#include <gtest/gtest.h>

#include "data/dialect.h"
#include "report_sql/sql_text.h"

namespace hw {
namespace {

TEST(SqlText, AppendCondition)
{
    EXPECT_EQ(AppendCondition("", ""), "");
    EXPECT_EQ(AppendCondition("a=1", ""), "a=1");
    EXPECT_EQ(AppendCondition("", "b=2"), "b=2");
    EXPECT_EQ(AppendCondition("a=1", "b=2"), "a=1 AND b=2");
}

TEST(SqlText, InsertFilter)
{
    struct Case {
        const char* sql;
        const char* filter;
        const char* expected;
    };
    const Case cases[] = {
        {"select * from t", "", "select * from t"},
        {"select * from t", "a=1", "select * from t WHERE a=1"},
        {"select * from t where b=2", "a=1", "select * from t where (b=2) AND a=1 "},
        {"select * from t order by x", "a=1", "select * from t  WHERE a=1 order by x"},
        {"select * from t where b=2 order by x", "a=1", "select * from t where (b=2) AND a=1 order by x"},
        // The template's OR stays inside its own condition.
        {"select * from t where b=2 or c=3 order by x", "a=1", "select * from t where (b=2 or c=3) AND a=1 order by x"},
        {"select * from t WHERE b=2 OR\nc=3 group by d", "a=1",
         "select * from t WHERE (b=2 OR\nc=3) AND a=1 group by d"},
        {"select c, sum(h) from t group by c having sum(h)>1 order by c", "a=1",
         "select c, sum(h) from t  WHERE a=1 group by c having sum(h)>1 order by c"},
        {"select c from t having c>1", "a=1", "select c from t  WHERE a=1 having c>1"},
        // A keyword followed by a line break is not found: the filter goes to the end.
        {"select * from t\nwhere\nb=2", "a=1", "select * from t\nwhere\nb=2 WHERE a=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InsertFilter(c.sql, c.filter), c.expected) << c.sql;
}

TEST(SqlText, TemplateSqlWithFilterAsTheDatabaseSeesIt)
{
    const std::string sql =
        RewriteReportSql("postgresql", "SELECT * FROM EmployeeTime WHERE Approved=True ORDER BY WorkDate");
    EXPECT_EQ(InsertFilter(sql, "ClientID = 'C1'"),
              "select * from employeetime where (approved=1) AND ClientID = 'C1' order by workdate");
}

TEST(SqlText, SelectListAndPrefix)
{
    EXPECT_EQ(SelectList("SELECT e.Invoice, e.ClientID FROM Expenses e"), "e.Invoice, e.ClientID ");
    EXPECT_EQ(SelectList("no query here"), "");
    EXPECT_EQ(SelectListPrefix("select e.invoice, x.clientid from expenses e", "Invoice"), "e.");
    EXPECT_EQ(SelectListPrefix("select e.invoice,x.ClientID from expenses e", "ClientID"), "x.");
    EXPECT_EQ(SelectListPrefix("select invoice from expenses", "Invoice"), "");
    EXPECT_EQ(SelectListPrefix("expenses", "ClientID"), "");
}

TEST(SqlText, JoinTableAlias)
{
    const std::string sql = "select * from employeetime t join clients c on c.clientid = t.clientid";
    // The list's order decides, not the order in the SQL.
    EXPECT_EQ(JoinTableAlias(sql, "Clients,EmployeeTime"), "c.");
    EXPECT_EQ(JoinTableAlias(sql, "EmployeeTime,Clients"), "t.");
    EXPECT_EQ(JoinTableAlias(sql, "Projects,Tasks"), "");
    // Without a join there is nothing to qualify.
    EXPECT_EQ(JoinTableAlias("select * from employeetime t", "EmployeeTime"), "");
    // The last entry of the list counts too; line breaks of either order are blanks.
    EXPECT_EQ(JoinTableAlias("select *\r\nfrom employees\r\ne join\r\nx y on 1=1", "Audit,Employees"), "e.");
    EXPECT_EQ(JoinTableAlias("select * from employees AS e join x y on 1=1", "Employees"), "e.");
    // A table without an alias qualifies its columns by its own name.
    EXPECT_EQ(JoinTableAlias("select * from employeetime join clients c on 1=1", "EmployeeTime"), "EmployeeTime.");
    // So does a table that ends the text.
    EXPECT_EQ(JoinTableAlias("select * from employeetime t natural join clients", "Clients"), "Clients.");
    EXPECT_EQ(JoinTableAlias("select * from employeetime t natural join clients ", "Clients"), "Clients.");
}

}  // namespace
}  // namespace hw
