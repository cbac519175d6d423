/*
 * Reads and changes which projects or tasks employees are assigned to, with one set of functions
 * for both kinds. TableOf turns the account type into fixed table and column names that are joined
 * into the SQL, while employee and account IDs are passed separately as bound values. Nothing is
 * kept between calls; each function works directly on the connection it is given.
 */
#include "admin/account_data.h"

#include <stdexcept>

namespace hw {
namespace {

struct AssignmentTable {
    const char* table;
    const char* column;
};

// Clients, and values outside the enum, leave the switch and throw. Callers build their SQL from
// the result, so the exception comes before a statement is run.
AssignmentTable TableOf(TAccountType type)
{
    switch (type) {
    case TAccountType::atProject:
        return {"EmployeeProjects", "ProjectID"};
    case TAccountType::atTask:
        return {"EmployeeTasks", "TaskID"};
    case TAccountType::atClient:
        break;
    }
    throw std::invalid_argument("Clients are not assigned to employees");
}

std::vector<std::string> Column(const db::Rows& rows, const std::string& column)
{
    std::vector<std::string> values;
    for (const db::Row& row : rows)
        values.push_back(row.Text(column));
    return values;
}

// Both IDs are bound: the employee first, then the account.
std::string AssignmentCondition(TAccountType type)
{
    // The leading space lets this follow a table name directly: atTask gives " WHERE
    // EmployeeID=:employee AND TaskID=:account".
    return std::string(" WHERE EmployeeID=:employee AND ") + TableOf(type).column + "=:account";
}

}  // namespace

std::vector<std::string> EmployeeIDs(db::Connection& db)
{
    return Column(db.Query("SELECT EmployeeID FROM Employees ORDER BY EmployeeID"), "EmployeeID");
}

std::vector<std::string> AssignableAccounts(db::Connection& db, TAccountType type)
{
    if (type == TAccountType::atProject)
        return Column(db.Query("SELECT ProjectID FROM Projects WHERE Active=1 ORDER BY ProjectID"), "ProjectID");
    // Reached for every type but atProject, without asking TableOf.
    return Column(db.Query("SELECT TaskID FROM Tasks ORDER BY TaskID"), "TaskID");
}

std::vector<std::pair<std::string, std::string>> Assignments(db::Connection& db, TAccountType type)
{
    const AssignmentTable t = TableOf(type);
    std::vector<std::pair<std::string, std::string>> pairs;
    // Sorted by employee alone, so the order of accounts within one employee is not fixed.
    for (const db::Row& row :
         db.Query(std::string("SELECT EmployeeID,") + t.column + " FROM " + t.table + " ORDER BY EmployeeID"))
        pairs.emplace_back(row.Text("EmployeeID"), row.Text(t.column));
    return pairs;
}

void AssignAccount(db::Connection& db, TAccountType type, const std::string& employeeID, const std::string& account)
{
    const AssignmentTable t = TableOf(type);
    // Rate is selected only to see whether a row exists; its value is not read.
    if (!db.Query(std::string("SELECT Rate FROM ") + t.table + AssignmentCondition(type), {employeeID, account})
             .empty())
        return;
    db.Execute(std::string("INSERT INTO ") + t.table + " (EmployeeID," + t.column + ") VALUES(:employee,:account)",
               {employeeID, account});
}

void RemoveAssignment(db::Connection& db, TAccountType type, const std::string& employeeID, const std::string& account)
{
    // The whole row goes, its rate included, so assigning the same account again does not bring
    // the old rate back. If no row matches, nothing is deleted.
    db.Execute(std::string("DELETE FROM ") + TableOf(type).table + AssignmentCondition(type), {employeeID, account});
}

}  // namespace hw
