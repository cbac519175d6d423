#include "data/lookups/rename_cascade.h"

#include "data/dialect.h"

namespace hw {
namespace {

constexpr CascadeTarget kAction[] = {{"EmployeeTime", "ActionID"}, {"EquipmentTime", "ActionID"}};
constexpr CascadeTarget kClient[] = {{"EmployeeTime", "ClientID"}, {"EquipmentTime", "ClientID"},
                                     {"Estimates", "ClientID"},    {"Expenses", "ClientID"},
                                     {"Invoices", "ClientID"},     {"Projects", "ClientID"}};
constexpr CascadeTarget kDivision[] = {
    {"Employees", "DivisionID"}, {"Holidays", "DivisionID"}, {"Projects", "DivisionID"}};
// Divisions name their administrator in AdminID; every other table in EmployeeID.
constexpr CascadeTarget kEmployee[] = {
    {"Audit", "EmployeeID"},         {"Divisions", "AdminID"},       {"EmployeeProjects", "EmployeeID"},
    {"EmployeeTasks", "EmployeeID"}, {"EmployeeTime", "EmployeeID"}, {"Estimates", "EmployeeID"},
    {"Expenses", "EmployeeID"}};
constexpr CascadeTarget kPhase[] = {{"EmployeeTime", "PhaseID"}, {"EquipmentTime", "PhaseID"}};
constexpr CascadeTarget kProject[] = {{"EmployeeTime", "ProjectID"},     {"EquipmentTime", "ProjectID"},
                                      {"EmployeeProjects", "ProjectID"}, {"Estimates", "ProjectID"},
                                      {"Expenses", "ProjectID"},         {"Tasks", "ProjectID"}};
constexpr CascadeTarget kTask[] = {{"EmployeeTime", "TaskID"}, {"EquipmentTime", "TaskID"}, {"EmployeeTasks", "TaskID"},
                                   {"Estimates", "TaskID"},    {"Expenses", "TaskID"},      {"Phases", "TaskID"}};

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
