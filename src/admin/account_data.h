#pragma once
// The statements of the employee account page: the employees, the accounts that can be assigned,
// and the assignments of projects (EmployeeProjects) or tasks (EmployeeTasks) to employees.
#include <string>
#include <utility>
#include <vector>

#include "data/db/connection.h"

namespace hw {

// The kind of account the page manages; it is opened with atProject or atTask.
enum class TAccountType { atClient, atProject, atTask };

// Every employee ID, active or not, in ID order.
std::vector<std::string> EmployeeIDs(db::Connection& db);
// What can be assigned: the active projects, or every task, in ID order.
std::vector<std::string> AssignableAccounts(db::Connection& db, TAccountType type);
// (EmployeeID, account ID) of every assignment, in employee order.
std::vector<std::pair<std::string, std::string>> Assignments(db::Connection& db, TAccountType type);
// Stores the assignment unless it exists; only the two keys are written, an existing row (with
// its rate) stays as it is.
void AssignAccount(db::Connection& db, TAccountType type, const std::string& employeeID, const std::string& account);
void RemoveAssignment(db::Connection& db, TAccountType type, const std::string& employeeID, const std::string& account);

}  // namespace hw
