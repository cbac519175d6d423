#include "data/lookups/rename_cascade.h"

#include "data/dialect.h"

namespace hw {
namespace {

// Every column of every table that holds an ID of the kind, archived time included; the delete
// triggers of the schema refuse to delete a record while any of them still names it.
constexpr CascadeTarget kAction[] = {
    {"EmployeeTime", "ActionID"}, {"EmployeeTimeArchive", "ActionID"}, {"EquipmentTime", "ActionID"}};
constexpr CascadeTarget kClient[] = {{"EmployeeTime", "ClientID"},  {"EmployeeTimeArchive", "ClientID"},
                                     {"EquipmentTime", "ClientID"}, {"Estimates", "ClientID"},
                                     {"Expenses", "ClientID"},      {"Invoices", "ClientID"},
                                     {"Projects", "ClientID"}};
constexpr CascadeTarget kDivision[] = {
    {"Employees", "DivisionID"}, {"Holidays", "DivisionID"}, {"Projects", "DivisionID"}};
// An employee ID is held under other names too: a division's administrator (AdminID), an
// employee's manager (Manager), the login of whoever acted in an audit line, logged in or changed
// a timesheet period last (LoginID, ChangedByLoginID).
constexpr CascadeTarget kEmployee[] = {{"Audit", "EmployeeID"},
                                       {"Audit", "LoginID"},
                                       {"Divisions", "AdminID"},
                                       {"EmployeeProjects", "EmployeeID"},
                                       {"EmployeeTasks", "EmployeeID"},
                                       {"EmployeeTime", "EmployeeID"},
                                       {"EmployeeTimeArchive", "EmployeeID"},
                                       {"Employees", "Manager"},
                                       {"Estimates", "EmployeeID"},
                                       {"Expenses", "EmployeeID"},
                                       {"LeaveRequests", "EmployeeID"},
                                       {"TimesheetPeriods", "EmployeeID"},
                                       {"TimesheetPeriods", "ChangedByLoginID"},
                                       {"Users", "LoginID"}};
constexpr CascadeTarget kPhase[] = {
    {"EmployeeTime", "PhaseID"}, {"EmployeeTimeArchive", "PhaseID"}, {"EquipmentTime", "PhaseID"}};
constexpr CascadeTarget kProject[] = {{"EmployeeTime", "ProjectID"},  {"EmployeeTimeArchive", "ProjectID"},
                                      {"EquipmentTime", "ProjectID"}, {"EmployeeProjects", "ProjectID"},
                                      {"Estimates", "ProjectID"},     {"Expenses", "ProjectID"},
                                      {"Tasks", "ProjectID"}};
constexpr CascadeTarget kTask[] = {{"EmployeeTime", "TaskID"},  {"EmployeeTimeArchive", "TaskID"},
                                   {"EquipmentTime", "TaskID"}, {"EmployeeTasks", "TaskID"},
                                   {"Estimates", "TaskID"},     {"Expenses", "TaskID"},
                                   {"Phases", "TaskID"}};

// Audit is a reserved word in some dialects.
std::string TableName(const db::Connection& db, std::string_view table)
{
    return table == "Audit" ? AuditTable(db.Protocol()) : std::string(table);
}

}  // namespace

std::span<const CascadeTarget> CascadeTargets(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Action:
        return kAction;
    case RecordKind::Client:
        return kClient;
    case RecordKind::Division:
        return kDivision;
    case RecordKind::Employee:
        return kEmployee;
    case RecordKind::Phase:
        return kPhase;
    case RecordKind::Project:
        return kProject;
    case RecordKind::Task:
        return kTask;
    }
    return {};
}

void ChangeRecordID(db::Connection& db, RecordKind kind, const std::string& oldID, const std::string& newID)
{
    const std::string oldValue = SqlTextLiteral(oldID);
    const std::string newValue = SqlTextLiteral(newID);
    for (const CascadeTarget& target : CascadeTargets(kind)) {
        const std::string column(target.column);
        db.Execute("UPDATE " + TableName(db, target.table) + " SET " + column + " = " + newValue + " WHERE " + column +
                   " = " + oldValue);
    }
}

}  // namespace hw
