#pragma once
// Carries a changed record ID into the tables that name it. IDs of clients, projects, tasks,
// phases, actions, divisions and employees are typed by users and may be changed; the other
// tables store them as plain text, so a rename rewrites every stored reference. The cascade never
// touches the record's own key: the caller updates the record afterwards (an employee's other
// employees' Manager is a reference like any other).
//
// The statements run on the connection as given; the caller runs the cascade and the record's own
// update in one transaction, so that a failure leaves every table as it was.
#include <span>
#include <string>
#include <string_view>

#include "data/db/connection.h"

namespace hw {

enum class RecordKind { Action, Client, Division, Employee, Phase, Project, Task };

struct CascadeTarget {
    std::string_view table;
    std::string_view column;
};

// The tables and columns a rename of that kind rewrites, in the order they run: every column
// that holds an ID of that kind (for employees also Employees.Manager, Divisions.AdminID, the
// LoginID of Audit and Users and TimesheetPeriods.ChangedByLoginID).
std::span<const CascadeTarget> CascadeTargets(RecordKind kind);

// Runs "UPDATE table SET column = new WHERE column = old" for each target, with both IDs bound. A statement that
// changes no row is not an error; a failing one throws db::Error and the rest do not run.
void ChangeRecordID(db::Connection& db, RecordKind kind, const std::string& oldID, const std::string& newID);

inline void ChangeActionID(db::Connection& db, const std::string& oldID, const std::string& newID)
{
    ChangeRecordID(db, RecordKind::Action, oldID, newID);
}
inline void ChangeClientID(db::Connection& db, const std::string& oldID, const std::string& newID)
{
    ChangeRecordID(db, RecordKind::Client, oldID, newID);
}
inline void ChangeDivisionID(db::Connection& db, const std::string& oldID, const std::string& newID)
{
    ChangeRecordID(db, RecordKind::Division, oldID, newID);
}
inline void ChangeEmployeeID(db::Connection& db, const std::string& oldID, const std::string& newID)
{
    ChangeRecordID(db, RecordKind::Employee, oldID, newID);
}
inline void ChangePhaseID(db::Connection& db, const std::string& oldID, const std::string& newID)
{
    ChangeRecordID(db, RecordKind::Phase, oldID, newID);
}
inline void ChangeProjectID(db::Connection& db, const std::string& oldID, const std::string& newID)
{
    ChangeRecordID(db, RecordKind::Project, oldID, newID);
}
inline void ChangeTaskID(db::Connection& db, const std::string& oldID, const std::string& newID)
{
    ChangeRecordID(db, RecordKind::Task, oldID, newID);
}

}  // namespace hw
