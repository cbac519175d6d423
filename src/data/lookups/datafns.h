#pragma once
// Pick-lists and lookups of the reference tables (clients, projects, tasks, phases, actions,
// divisions, employees) for one session.
//
// The option IDsInFirstColumn decides what a pick-list shows: on, every list shows the records'
// IDs sorted by ID ("ID display"); off, it shows names (clients, employees) or descriptions (all
// other tables) sorted by them ("name display"). The Get...ID lookups turn a shown text back into
// an ID: in ID display they return the text itself without touching the database.
//
// The lookups go to the database at every call. The lists of clients, projects, tasks, phases
// and actions are read once for the process and kept until one of their tables is written
// (db::ReadCache; a change made outside the process shows within a minute). Database failures
// arrive as db::Error; which functions let them through and which swallow them is written at
// each function.
#include <functional>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/session_state.h"
#include "data/db/connection.h"

namespace hw {

// The items of a combo box.
using PickList = std::vector<std::string>;

// A pick-list with the ID of each item, so that a page knows which record a chosen item stands
// for without looking its text up (two records may share a name). `ids` is empty where the items
// are the IDs themselves (ID display); otherwise it holds one ID per item, "" for the empty item.
struct KeyedPickList {
    PickList items;
    PickList ids;
    bool operator==(const KeyedPickList&) const = default;
};

class DataFns {
public:
    // db may be null: the session has no open connection yet (the login page can show before
    // the database is reachable).
    DataFns(db::Connection* db, TConfig& cfg, SessionState& state);

    bool IsConnected() const { return db_ != nullptr; }
    // Follows the session when it connects again (null: no connection).
    void SetConnection(db::Connection* db) { db_ = db; }
    TConfig& Config() { return cfg_; }
    // Who is logged in, with which rights, and whose timesheet is shown.
    SessionState& State() { return state_; }
    // The open connection; throws db::Error when there is none.
    db::Connection& Db();
    // The protocol of the open connection, which decides the dialect of every statement.
    const std::string& Protocol();

    // --- Pick-lists. Each replaces the whole list; all but LoadEmployeeList put an empty item
    // (no selection) first. ---

    // Failures propagate; a failing statement leaves the list as it was.
    void LoadClientList(PickList& list, bool activeOnly);
    void LoadDivisionList(PickList& list);
    void LoadManagerList(PickList& list);  // active employees of level T, M or A
    // Without a connection: returns without touching the list. Failures propagate.
    void LoadActionList(PickList& list, bool activeOnly);
    // Active employees of level A. A failing statement is swallowed: the list is left empty.
    void LoadAdministratorList(PickList& list);
    // Phases of the task (when it exists) and phases of no task. Without a connection: returns
    // untouched. A failing statement is swallowed: the list is left empty.
    void LoadPhaseList(PickList& list, const std::string& taskID, bool activeOnly);
    void LoadPhaseList(KeyedPickList& list, const std::string& taskID, bool activeOnly);
    // Projects of the client (when it exists) and projects of no client; with
    // LimitProjectsByEmployee only those assigned to employeeID (unless employeeID is level A);
    // with overtimeOnly only those whose client allows overtime. Failures propagate; a failing
    // statement leaves the list as it was.
    void LoadProjectList(PickList& list, const std::string& clientID, const std::string& employeeID, bool overtimeOnly,
                         bool activeOnly);
    void LoadProjectList(KeyedPickList& list, const std::string& clientID, const std::string& employeeID,
                         bool overtimeOnly, bool activeOnly);
    // Tasks of the project (when it exists) and tasks of no project; with LimitTasksByEmployee
    // only active tasks assigned to employeeID (unless employeeID is level A). Without a
    // connection: returns untouched. Failures propagate; a failing statement leaves the list.
    void LoadTaskList(PickList& list, const std::string& projectID, const std::string& employeeID, bool activeOnly);
    void LoadTaskList(KeyedPickList& list, const std::string& projectID, const std::string& employeeID,
                      bool activeOnly);
    // The employees the logged-in user may pick, no empty item: level A, and M or T managing
    // nobody, see everyone; M or T managing somebody see those and themselves; anyone else sees
    // only themselves. A failing statement is swallowed: the list keeps what was added.
    void LoadEmployeeList(PickList& list, bool activeOnly);
    // The same list for the session's employee pick-lists; also clears EmployeesChanged once
    // the list is loaded. Every failure is swallowed.
    void LoadEmployees(PickList& list, bool activeOnly);

    // --- Lookups: one row of one statement; failures propagate. ---

    // Pick-list text -> ID. ID display: the text itself. Unknown text: empty. GetClientID,
    // GetProjectID and GetTaskID have no shortcut for an empty text.
    std::string GetClientID(const std::string& text);
    std::string GetProjectID(const std::string& text);
    std::string GetTaskID(const std::string& text);
    std::string GetPhaseID(const std::string& text);
    std::string GetActionID(const std::string& text);
    std::string GetDivisionID(const std::string& text);
    std::string GetEmployeeID(const std::string& text);

    // ID -> shown text or a column of the record; unknown: empty.
    std::string GetClientName(const std::string& clientID);
    std::string GetProjectDescription(const std::string& projectID);
    std::string GetTaskDescription(const std::string& taskID);
    std::string GetDivisionDescription(const std::string& divisionID);
    std::string GetEmployeeName(const std::string& employeeID);
    std::string GetProjectOfTask(const std::string& taskID);
    std::string GetTaskOfPhase(const std::string& phaseID);
    // Empty when the project is unknown or its client does not exist.
    std::string GetClientOfProject(const std::string& projectID);
    std::string GetEmployeeDivision(const std::string& employeeID);  // "Administrator": empty
    std::string GetEmployeeEMail(const std::string& employeeID);
    int GetEmployeeType(const std::string& employeeID);  // unknown: 0
    // The whole Level value of the employee; empty when there is no such employee.
    std::string GetSecurityLevel(const std::string& employeeID);

    bool ClientAllowsOvertime(const std::string& clientID);  // empty ID: true; unknown: false
    bool ClientExists(const std::string& clientID);
    bool ProjectExists(const std::string& projectID);
    bool TaskExists(const std::string& taskID);
    // True when the logged-in user is level M or T and somebody (active, with activeOnly) has
    // them as Manager.
    bool ManagesEmployees(bool activeOnly);

    // "EmployeeID='e1' OR EmployeeID='e2'" for the employees of the division; empty for none.
    std::string GetDivisionEmployeeFilter(const std::string& divisionID);
    // A new invoice with the next number of the option InvoicePrefix (see invoice_number.h).
    std::string NextInvoiceNumber();
    // Sick-day hours booked in the current calendar year, in days of HoursPerDay.
    double GetSickDaysTaken(const std::string& employeeID);

private:
    bool IdDisplay() const;
    PickList KeptList(const std::string& key, const std::vector<std::string>& tables,
                      const std::function<PickList()>& read);
    KeyedPickList KeptKeyedList(const std::string& key, const std::vector<std::string>& tables,
                                const std::function<KeyedPickList()>& read);
    void ReadProjectList(KeyedPickList& items, const std::string& clientID, const std::string& employeeID,
                         bool overtimeOnly, bool activeOnly);
    std::string FirstText(const std::string& sql, const std::string& column);
    bool AnyRow(const std::string& sql);
    std::string EmployeeListStatement(bool activeOnly, bool managesEmployees);

    db::Connection* db_;
    TConfig& cfg_;
    SessionState& state_;
};

}  // namespace hw
