/*
 * Decides from the table names in a template's SQL which filters apply, and turns the user's
 * choices into a condition and a description. ReportFilter and BillingFilter each create one
 * FilterBuilder, hand it the choices that suit the SQL and call Finish last. The builder gathers
 * everything in a single Filter, whose conditions are joined with AND. The SQL is only searched
 * here, not changed. FiltersForSql tests for the same client, project, task and employee tables as
 * ReportFilter, so those word lists have to change together.
 */
#include "report_sql/report_filter.h"

#include <algorithm>
#include <initializer_list>

#include "base/ascii.h"
#include "data/dialect.h"
#include "data/textfns.h"
#include "report_sql/sql_text.h"

namespace hw {
namespace {

// Table names are found as plain substrings of the lower-cased SQL (an alias or column that
// contains a table name counts too), the rule the shipped templates are written for.
bool Mentions(const std::string& s, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char* word) { return s.find(word) != std::string::npos; });
}

std::string Tr(const std::function<std::string(const std::string&)>& translate, const std::string& text)
{
    // Without a translation function the text is used as it stands; calling an empty std::function
    // would throw.
    return translate ? translate(text) : text;
}

class FilterBuilder {
public:
    // The SQL is lower-cased once here, so the words passed to Mentions must be in lower case to
    // be found.
    FilterBuilder(std::string sql, std::function<std::string(const std::string&)> translate)
        : s_(AsciiLowerCase(sql)), translate_(std::move(translate))
    {}

    bool Mentions(std::initializer_list<const char*> words) const { return hw::Mentions(s_, words); }

    // alias of the first listed table the query joins, then column = 'value'
    void AddEquals(const char* tables, const char* column, const std::string& value)
    {
        // The order of `tables` decides whose alias is used when several of them are joined.
        // Without a join there is no prefix, and the condition is just "ClientID = 'C1'".
        Add(JoinTableAlias(s_, tables) + column + " = " + SqlTextLiteral(value));
    }
    // Takes the qualifier from the SELECT list instead of the joins: with "select i.ClientID, ..."
    // the condition becomes "i.ClientID = 'C1'".
    void AddPrefixedEquals(const char* column, const std::string& value)
    {
        Add(SelectListPrefix(s_, column) + column + " = " + SqlTextLiteral(value));
    }
    void Add(const std::string& condition) { filter_.condition = AppendCondition(filter_.condition, condition); }
    void Describe(const char* label, const std::string& value)
    {
        filter_.description = JoinNonEmpty(filter_.description, ", ", Tr(translate_, label) + " " + value);
    }
    // Both bounds must already be SQL literals, as nothing is quoted here. BETWEEN includes both
    // ends.
    void AddBetween(const char* column, const std::string& from, const std::string& to)
    {
        Add(std::string(column) + " Between " + from + " And " + to);
    }

    // Puts the period in front of the descriptions gathered so far, as in "For period 1/1 to 1/7,
    // Client: C1". It changes the stored description, so a second call would add the period again.
    Filter Finish(const std::string& fromText, const std::string& toText)
    {
        std::string period = Tr(translate_, "For period") + " " + fromText + " " + Tr(translate_, "to") + " " + toText;
        filter_.description = JoinNonEmpty(period, ", ", filter_.description);
        return filter_;
    }

private:
    std::string s_;
    std::function<std::string(const std::string&)> translate_;
    Filter filter_;
};

void AddEmployeeOrDivision(FilterBuilder& b, const ReportChoice& choice)
{
    bool employeeTables = b.Mentions(
        {"employeetime", "audit", "employeeprojects", "employees", "employeetasks", "estimates", "expenses"});
    // Users below manager level only ever see their own rows, whatever tables the report names.
    if (!choice.managerLevel || (!choice.employee.empty() && employeeTables)) {
        // For users below manager level the condition is added even if the employee ID is empty;
        // skipping it would open the report to all rows. The return below means that a chosen
        // employee takes precedence over a division.
        b.AddEquals(
            "Audit,EmployeeProjects,Employees,EmployeeTasks,EmployeeTime,EmployeeTimeArchive,Equipment,"
            "Estimate,Expenses,LeaveRequests",
            "EmployeeID", choice.employee);
        b.Describe("Employee:", choice.employee);
        return;
    }
    if (choice.division.empty())
        return;
    if (b.Mentions({"employees", "divisions", "holidays", "projects"})) {
        // The blank before "Users" is part of the name that JoinTableAlias searches for, so that
        // name matches only after a blank.
        b.AddEquals("Config,Divisions,Employees,Holidays, Users", "DivisionID", choice.division);
        b.Describe("Division:", choice.division);
    } else if (b.Mentions({"employeetime", "audit", "employeeprojects", "employeetasks", "expenses"})) {
        // These tables are filtered by the division's employees instead of a DivisionID. The list
        // is joined with OR, so it goes into parentheses before other conditions are added with
        // AND.
        std::string employees = choice.divisionEmployees ? choice.divisionEmployees(choice.division) : "";
        if (!employees.empty())
            b.Add("(" + employees + ")");
        b.Describe("Division:", choice.division);
    }
}

}  // namespace

// For "select * from EmployeeTime" and a manager who is not the administrator, everything but the
// division is switched on.
EnabledFilters FiltersForSql(const std::string& sql, bool administratorLogin, bool managerLevel)
{
    const std::string s = AsciiLowerCase(sql);
    EnabledFilters on;
    on.division = administratorLogin && Mentions(s, {"divisions", "employees", "holidays", "projects"});
    on.employee = managerLevel && Mentions(s, {"employeetime", "audit", "employeeprojects", "employees",
                                               "employeetasks", "estimates", "expenses"});
    on.client = Mentions(s, {"clients", "employeetime", "estimates", "expenses", "invoices", "projects"});
    on.project = Mentions(s, {"employeeprojects", "employeetime", "estimates", "expenses", "projects", "tasks"});
    on.task = Mentions(s, {"employeetasks", "employeetime", "estimates", "expenses", "tasks"});
    on.status = Mentions(s, {"employeetime"});
    return on;
}

Filter ReportFilter(const std::string& sql, const ReportChoice& choice)
{
    // For the bare name "EmployeeTime" and employee E1 the result is "EmployeeID = 'E1' AND
    // WorkDate Between ... And ...", without prefixes because nothing is joined.
    FilterBuilder b(sql, choice.translate);
    AddEmployeeOrDivision(b, choice);
    if (!choice.client.empty() &&
        b.Mentions({"clients", "employeetime", "estimates", "expenses", "invoices", "projects"})) {
        b.AddEquals("Clients,EmployeeTime,EmployeeTimeArchive,EquipmentTime,Estimate,Expenses,Invoices,Projects",
                    "ClientID", choice.client);
        b.Describe("Client:", choice.client);
    }
    if (!choice.project.empty() &&
        b.Mentions({"employeeprojects", "employeetime", "estimates", "expenses", "projects", "tasks"})) {
        b.AddEquals("EmployeeProjects,EmployeeTime,EmployeeTimeArchive,EquipmentTime,Estimate,Expenses,Projects,Tasks",
                    "ProjectID", choice.project);
        b.Describe("Project:", choice.project);
    }
    if (!choice.task.empty() && b.Mentions({"employeetasks", "employeetime", "estimates", "expenses", "tasks"})) {
        b.AddEquals("EmployeeTasks,EmployeeTime,EmployeeTimeArchive,EquipmentTime,Estimate,Expenses,Tasks", "TaskID",
                    choice.task);
        b.Describe("Task:", choice.task);
    }
    const std::string& p = choice.protocol;
    // The three date tests are independent: SQL that mentions both invoices and expenses must
    // satisfy both ranges.
    if (b.Mentions({"employeetime"}))
        b.AddBetween("WorkDate", SqlDateLiteral(p, choice.from), SqlDateLiteral(p, choice.to));
    if (b.Mentions({"invoices"}))
        b.AddBetween("InvoiceDate", SqlTypedDateLiteral(p, choice.from), SqlTypedDateLiteral(p, choice.to));
    if (b.Mentions({"expenses"}))
        b.AddBetween("ExpenseDate", SqlTypedDateLiteral(p, choice.from), SqlTypedDateLiteral(p, choice.to));
    return b.Finish(choice.fromText, choice.toText);
}

Filter BillingFilter(const std::string& sql, const BillingChoice& choice)
{
    FilterBuilder b(sql, choice.translate);
    if (!choice.client.empty() &&
        b.Mentions({"clients", "employeetime", "estimates", "expenses", "invoices", "projects"})) {
        b.AddPrefixedEquals("ClientID", choice.client);
        b.Describe("Client:", choice.client);
    }
    // With all outstanding rows wanted, no date condition is added and only the client narrows the
    // result.
    if (!choice.allOutstanding) {
        const std::string& p = choice.protocol;
        std::string from = SqlTypedDateLiteral(p, choice.from);
        std::string to = SqlTypedDateLiteral(p, choice.to);
        if (b.Mentions({"invoices"}))
            b.AddBetween("InvoiceDate", from, to);
        if (b.Mentions({"expenses"}))
            b.AddBetween("ExpenseDate", from, to);
        if (b.Mentions({"employeetime"}))
            b.AddBetween("WorkDate", from, to);
    }
    return b.Finish(choice.fromText, choice.toText);
}

}  // namespace hw
