/*
 * Fills the pick-lists that pages offer and turns their items back into IDs. IDsInFirstColumn
 * decides throughout whether an item is an ID or a name; the lookups from text to ID follow the
 * same switch, so an item must be looked up in the mode it was listed in. Client, action, phase,
 * project and task lists go through the shared read cache under a key built from their inputs,
 * while the other lists are read anew on each call. Statements run on the connection from Db(),
 * which throws db::Error when there is none.
 */
#include "data/lookups/datafns.h"

#include <fmt/format.h>

#include "data/datefns.h"
#include "data/db/read_cache.h"
#include "data/dialect.h"
#include "data/lookups/invoice_number.h"

namespace hw {
namespace {

// Statements select the ID first and the name or description second.
constexpr std::size_t kIdColumn = 0;
constexpr std::size_t kNameColumn = 1;

// Conditions are joined by " AND "; an empty text means no WHERE clause.
void AddCondition(std::string& conditions, const std::string& condition)
{
    // Pieces are joined as they stand, so a condition with OR in it has to come in its own
    // parentheses.
    if (!conditions.empty())
        conditions += " AND ";
    conditions += condition;
}

// The item of each row is the column at this position of the statement's select list.
void AddItems(PickList& list, const db::Rows& rows, std::size_t column)
{
    // Appends without an empty first item, which is why the employee lists, filled straight from
    // here, start with an employee.
    list.reserve(list.size() + rows.size());
    for (const db::Row& row : rows)
        list.push_back(row.Text(column));
}

// Replaces the whole list: the empty no-selection item, then one item per row.
void ReplaceList(PickList& list, const db::Rows& rows, std::size_t column)
{
    list.clear();
    // Counting rows from 0, row r of the result sits at index r + 1, since index 0 stands for no
    // selection.
    list.emplace_back();
    AddItems(list, rows, column);
}

// The same with the ID of each item beside it; in ID display the items are the IDs.
void ReplaceKeyedList(KeyedPickList& list, const db::Rows& rows, bool idDisplay)
{
    list.items.clear();
    list.ids.clear();
    // Both lists start with the empty item and take the rows in the same order, so items[i]
    // belongs to ids[i]; in ID display ids stays empty.
    ReplaceList(list.items, rows, idDisplay ? kIdColumn : kNameColumn);
    if (!idDisplay)
        ReplaceList(list.ids, rows, kIdColumn);
}

std::size_t KeyedBytes(const KeyedPickList& list)
{
    return db::TextsBytes(list.items) + db::TextsBytes(list.ids);
}

// A text inside a cache key, with its length first, so that no two sets of texts give one key.
std::string KeyPart(const std::string& text)
{
    // The texts 7 and AB, joined by a bar, become 1:7|2:AB; a bar inside a text cannot be taken
    // for the joint.
    return fmt::format("{}:{}", text.size(), text);
}

// The statement of a phase list failed: the list stays empty, and nothing is kept.
struct PhaseListFailed {};

}  // namespace

// A null connection is accepted here and is noticed by Db() on the first statement.
DataFns::DataFns(db::Connection* db, TConfig& cfg, SessionState& state) : db_(db), cfg_(cfg), state_(state) {}

db::Connection& DataFns::Db()
{
    // Being a db::Error, a missing connection is handled like a failed statement wherever those
    // are caught.
    if (db_ == nullptr)
        throw db::Error("There is no connection to the database.");
    return *db_;
}

const std::string& DataFns::Protocol()
{
    return Db().Protocol();
}

bool DataFns::IdDisplay() const
{
    return cfg_.IDsInFirstColumn;
}

std::string DataFns::FirstText(const std::string& sql, const std::string& column)
{
    // Only the first row counts, and the lookups give no order, so of two records with one name
    // either may answer. A missing record and an empty column both come out as empty text.
    const db::Rows rows = Db().Query(sql);
    return rows.empty() ? std::string() : rows.front().Text(column);
}

bool DataFns::AnyRow(const std::string& sql)
{
    return !Db().Query(sql).empty();
}

// --- Pick-lists ---

// The lists of the reference tables are read once for the process and kept while nothing was
// written to the tables they come from (db::ReadCache); the key names everything a list depends
// on besides those tables.
PickList DataFns::KeptList(const std::string& key, const std::vector<std::string>& tables,
                           const std::function<PickList()>& read)
{
    // The display mode changes items and sort order, and SQLTrue is part of the statement text, so
    // both belong in the key: names|, the SQLTrue text, then for example |clients|true.
    const std::string options = (IdDisplay() ? "ids|" : "names|") + cfg_.SQLTrue + "|";
    return *db::ReadCache::Shared().Get<PickList>(Db(), options + key, tables, read, db::TextsBytes);
}

KeyedPickList DataFns::KeptKeyedList(const std::string& key, const std::vector<std::string>& tables,
                                     const std::function<KeyedPickList()>& read)
{
    const std::string options = (IdDisplay() ? "ids|" : "names|") + cfg_.SQLTrue + "|";
    return *db::ReadCache::Shared().Get<KeyedPickList>(Db(), options + key, tables, read, KeyedBytes);
}

void DataFns::LoadClientList(PickList& list, bool activeOnly)
{
    // A condition that shapes the statement must show in the key as well, or the lists of active
    // and of all clients would answer for each other.
    list = KeptList(fmt::format("clients|{}", activeOnly), {"Clients"}, [&] {
        std::string sql = "SELECT ClientID,Name,Active FROM Clients";
        if (activeOnly)
            sql += " WHERE Active=" + cfg_.SQLTrue;
        sql += IdDisplay() ? " ORDER BY ClientID" : " ORDER BY Name";
        PickList items;
        ReplaceList(items, Db().Query(sql), IdDisplay() ? kIdColumn : kNameColumn);
        return items;
    });
}

void DataFns::LoadDivisionList(PickList& list)
{
    std::string sql = "SELECT DivisionID,Description,AdminID FROM Divisions\n";
    sql += IdDisplay() ? " ORDER BY DivisionID" : " ORDER BY Description";
    ReplaceList(list, Db().Query(sql), IdDisplay() ? kIdColumn : kNameColumn);
}

void DataFns::LoadActionList(PickList& list, bool activeOnly)
{
    // Without a connection the list keeps what it had and no error is raised.
    if (!IsConnected())
        return;
    list = KeptList(fmt::format("actions|{}", activeOnly), {"Actions"}, [&] {
        std::string sql = "SELECT ActionID,Description FROM Actions\n";
        if (activeOnly)
            sql += "WHERE Active=" + cfg_.SQLTrue + "\n";
        sql += IdDisplay() ? "ORDER BY ActionID" : "ORDER BY Description";
        PickList items;
        ReplaceList(items, Db().Query(sql), IdDisplay() ? kIdColumn : kNameColumn);
        return items;
    });
}

void DataFns::LoadAdministratorList(PickList& list)
{
    // Cleared before the statement, so a failure leaves no items at all, not even the empty one.
    list.clear();
    try {
        std::string sql = "SELECT EmployeeID,Name FROM Employees WHERE Active=" + cfg_.SQLTrue + " AND " +
                          LevelColumn(Protocol()) + "='A'";
        sql += IdDisplay() ? " ORDER BY EmployeeID" : " ORDER BY Name";
        ReplaceList(list, Db().Query(sql), IdDisplay() ? kIdColumn : kNameColumn);
    } catch (const db::Error&) {
        // A page that offers administrators stays usable with an empty list; nothing is shown.
    }
}

void DataFns::LoadManagerList(PickList& list)
{
    // Only one column is selected, so it is read at position 0 in either mode, and the same column
    // sorts the list.
    const std::string column = IdDisplay() ? "EmployeeID" : "Name";
    const std::string level = LevelColumn(Protocol());
    const std::string sql = "SELECT " + column + " FROM Employees WHERE Active=" + cfg_.SQLTrue + " AND (" + level +
                            "='T' or " + level + "='M' or " + level + "='A') ORDER BY " + column;
    ReplaceList(list, Db().Query(sql), 0);
}

void DataFns::LoadPhaseList(PickList& list, const std::string& taskID, bool activeOnly)
{
    if (!IsConnected())
        return;
    KeyedPickList keyed;
    // A failed phase statement comes back as an empty list and empties the caller's list too; an
    // error from the task check passes through and leaves it as it was.
    LoadPhaseList(keyed, taskID, activeOnly);
    list = std::move(keyed.items);
}

void DataFns::LoadPhaseList(KeyedPickList& list, const std::string& taskID, bool activeOnly)
{
    if (!IsConnected())
        return;
    list = {};
    const std::string key = fmt::format("phases|{}|{}", activeOnly, KeyPart(taskID));
    try {
        // Tasks is named beside Phases because TaskExists reads it: a task created later can
        // change the list.
        list = KeptKeyedList(key, {"Phases", "Tasks"}, [&] {
            std::string conditions;
            if (activeOnly)
                AddCondition(conditions, "Active=" + cfg_.SQLTrue);
            // An empty or unknown task adds no condition, so phases of every task are listed; a
            // known one gets its own phases and those tied to no task.
            if (TaskExists(taskID)) {
                const std::string id = SqlTextLiteral(taskID);
                AddCondition(conditions, "(TaskID=" + id + " OR TaskID IS NULL OR TaskID='')");
            }
            std::string sql = "SELECT PhaseID,Description FROM Phases\n";
            if (!conditions.empty())
                sql += "WHERE " + conditions + "\n";
            sql += IdDisplay() ? "ORDER BY PhaseID" : "ORDER BY Description";
            KeyedPickList items;
            // The error changes its type here so that the outer handler catches this statement
            // only; a db::Error from TaskExists still reaches the caller.
            try {
                ReplaceKeyedList(items, Db().Query(sql), IdDisplay());
            } catch (const db::Error&) {
                throw PhaseListFailed{};  // not kept for others
            }
            return items;
        });
    } catch (const PhaseListFailed&) {
        // The phase is optional on every row; an empty list lets the user go on without one.
    }
}

void DataFns::LoadProjectList(PickList& list, const std::string& clientID, const std::string& employeeID,
                              bool overtimeOnly, bool activeOnly)
{
    KeyedPickList keyed;
    try {
        LoadProjectList(keyed, clientID, employeeID, overtimeOnly, activeOnly);
    } catch (const db::Error&) {
        // Even the empty first item counts as progress; with nothing gathered the caller's list
        // keeps its old content.
        if (!keyed.items.empty())  // as far as it got
            list = std::move(keyed.items);
        throw;
    }
    list = std::move(keyed.items);
}

void DataFns::LoadProjectList(KeyedPickList& list, const std::string& clientID, const std::string& employeeID,
                              bool overtimeOnly, bool activeOnly)
{
    const bool limited = cfg_.LimitProjectsByEmployee;
    // Clients is read by the existence and overtime checks, Employees by the level check, so a
    // write to any of them has to renew the list.
    std::vector<std::string> tables = {"Projects", "Clients"};
    if (limited)
        tables.insert(tables.end(), {"EmployeeProjects", "Employees"});
    // The employee enters the key only when the limit is on; otherwise all employees share one
    // kept list.
    const std::string key = fmt::format("projects|{}|{}|{}|{}|{}", limited, overtimeOnly, activeOnly,
                                        KeyPart(limited ? employeeID : std::string()), KeyPart(clientID));
    // Declared outside the reader so that the rows gathered before an exception are still at hand
    // in the handler; a failed read itself yields no value to keep.
    KeyedPickList started;
    try {
        list = KeptKeyedList(key, tables, [&] {
            ReadProjectList(started, clientID, employeeID, overtimeOnly, activeOnly);
            return started;
        });
    } catch (const db::Error&) {
        // An overtime lookup that fails after the statement leaves the list as far as it got.
        if (!started.items.empty())
            list = std::move(started);
        throw;
    }
}

void DataFns::ReadProjectList(KeyedPickList& list, const std::string& clientID, const std::string& employeeID,
                              bool overtimeOnly, bool activeOnly)
{
    std::string conditions;
    if (activeOnly)
        AddCondition(conditions, "Active=" + cfg_.SQLTrue);
    std::string sql;
    // Administrators are exempt from the limit; others get only the projects joined to them in
    // EmployeeProjects.
    if (cfg_.LimitProjectsByEmployee && !IsAdministrator(UserLevelOf(GetSecurityLevel(employeeID)))) {
        sql =
            "SELECT P.ProjectID,Description,ClientID FROM Projects P JOIN EmployeeProjects E "
            "ON(P.ProjectID=E.ProjectID)";
        AddCondition(conditions, "EmployeeID=" + SqlTextLiteral(employeeID));
    } else {
        // The alias P stays although nothing is joined, because the ORDER BY below names
        // P.ProjectID for both statements.
        sql = "SELECT ProjectID,Description,ClientID FROM Projects P";
    }
    // A client ID that names no client filters nothing.
    if (!clientID.empty() && ClientExists(clientID)) {
        const std::string id = SqlTextLiteral(clientID);
        AddCondition(conditions, "(ClientID=" + id + " OR ClientID IS NULL OR ClientID='')");
    }
    if (!conditions.empty())
        sql += "\n WHERE " + conditions;
    sql += IdDisplay() ? "\n ORDER BY P.ProjectID" : "\n ORDER BY Description";

    const db::Rows rows = Db().Query(sql);
    list.items.reserve(rows.size() + 1);
    list.items.emplace_back();
    if (!IdDisplay())
        list.ids.emplace_back();
    // With overtimeOnly a project whose client has no record is left out, as ClientAllowsOvertime
    // answers false for it.
    for (const db::Row& row : rows) {
        // A project of no client passes: an empty client ID allows overtime.
        if (overtimeOnly && !ClientAllowsOvertime(row.Text(2)))
            continue;
        list.items.push_back(row.Text(IdDisplay() ? kIdColumn : kNameColumn));
        if (!IdDisplay())
            list.ids.push_back(row.Text(kIdColumn));
    }
}

void DataFns::LoadTaskList(PickList& list, const std::string& projectID, const std::string& employeeID, bool activeOnly)
{
    if (!IsConnected())
        return;
    KeyedPickList keyed;
    // An exception passes before the assignment, so the caller's list keeps its old items; unlike
    // projects, no partial list is handed over.
    LoadTaskList(keyed, projectID, employeeID, activeOnly);
    list = std::move(keyed.items);
}

void DataFns::LoadTaskList(KeyedPickList& list, const std::string& projectID, const std::string& employeeID,
                           bool activeOnly)
{
    if (!IsConnected())
        return;
    const bool limited = cfg_.LimitTasksByEmployee;
    std::vector<std::string> tables = {"Tasks", "Projects"};
    if (limited)
        tables.insert(tables.end(), {"EmployeeTasks", "Employees"});
    const std::string key = fmt::format("tasks|{}|{}|{}|{}", limited, activeOnly,
                                        KeyPart(limited ? employeeID : std::string()), KeyPart(projectID));
    list = KeptKeyedList(key, tables, [&] {
        std::string conditions;
        if (activeOnly)
            AddCondition(conditions, "Active=" + cfg_.SQLTrue);
        std::string sql;
        // An employee with no record has an empty level and is limited like every level other than
        // A.
        if (limited && GetSecurityLevel(employeeID) != "A") {
            sql = "SELECT T.TaskID,Description FROM Tasks T JOIN EmployeeTasks E ON(T.TaskID=E.TaskID)";
            AddCondition(conditions, "Active=" + cfg_.SQLTrue + " AND EmployeeID=" + SqlTextLiteral(employeeID));
        } else {
            sql = "SELECT TaskID,Description FROM Tasks T";
        }
        // Tasks tied to no project are offered under every project; an empty or unknown project
        // filters nothing.
        if (ProjectExists(projectID)) {
            const std::string id = SqlTextLiteral(projectID);
            AddCondition(conditions, "(ProjectID=" + id + " OR ProjectID IS NULL OR ProjectID='')");
        }
        if (!conditions.empty())
            sql += "\n WHERE " + conditions;
        sql += IdDisplay() ? "\n ORDER BY T.TaskID" : "\n ORDER BY Description";
        KeyedPickList items;
        ReplaceKeyedList(items, Db().Query(sql), IdDisplay());
        return items;
    });
}

std::string DataFns::EmployeeListStatement(bool activeOnly, bool managesEmployees)
{
    // The statement depends on the logged-in user, so its result must not be shared between
    // sessions.
    const std::string me = SqlTextLiteral(state_.LoginID);
    const UserLevel level = state_.SecurityLevel;
    std::string conditions;
    if (activeOnly)
        AddCondition(conditions, "Active=" + cfg_.SQLTrue);
    // Users who are neither administrators nor managers find only themselves.
    if (!IsAdministrator(level) && !IsManagerLevel(level))
        AddCondition(conditions, "EmployeeID=" + me);
    // Manager M1 with employees gets ((Manager='M1') OR (EmployeeID='M1')); a manager without any
    // gets no restriction by person.
    if (managesEmployees)
        AddCondition(conditions, "((Manager=" + me + ") OR (EmployeeID=" + me + "))");

    std::string sql = "SELECT EmployeeID,Name," + LevelColumn(Protocol()) + " FROM Employees\n";
    if (!conditions.empty())
        sql += "WHERE " + conditions + "\n";
    sql += IdDisplay() ? "ORDER BY EmployeeID" : "ORDER BY Name";
    return sql;
}

void DataFns::LoadEmployeeList(PickList& list, bool activeOnly)
{
    list.clear();
    // This check stands before the try: its error reaches the caller, with the list already empty.
    const bool managesEmployees = ManagesEmployees(activeOnly);
    try {
        AddItems(list, Db().Query(EmployeeListStatement(activeOnly, managesEmployees)),
                 IdDisplay() ? kIdColumn : kNameColumn);
    } catch (const db::Error&) {
        // The page keeps working with whatever could be listed; nothing is shown.
    }
}

void DataFns::LoadEmployees(PickList& list, bool activeOnly)
{
    list.clear();
    try {
        // Inside the try, so a failed check also ends in an empty list and leaves EmployeesChanged
        // as it was for another attempt.
        const bool managesEmployees = ManagesEmployees(activeOnly);
        AddItems(list, Db().Query(EmployeeListStatement(activeOnly, managesEmployees)),
                 IdDisplay() ? kIdColumn : kNameColumn);
        // Only a list that was really reloaded answers the request to reload it.
        state_.EmployeesChanged = false;
    } catch (const db::Error&) {
        // The page keeps working with whatever could be listed; nothing is shown.
    }
}

// --- Lookups: pick-list text to ID ---

std::string DataFns::GetClientID(const std::string& text)
{
    // In ID display the text already is the ID and goes back unchecked, without a statement.
    if (IdDisplay())
        return text;
    return FirstText("SELECT ClientID FROM Clients WHERE Name=" + SqlTextLiteral(text), "ClientID");
}

std::string DataFns::GetProjectID(const std::string& text)
{
    if (IdDisplay())
        return text;
    return FirstText("SELECT ProjectID FROM Projects WHERE Description=" + SqlTextLiteral(text), "ProjectID");
}

std::string DataFns::GetTaskID(const std::string& text)
{
    if (IdDisplay())
        return text;
    return FirstText("SELECT TaskID FROM Tasks WHERE Description=" + SqlTextLiteral(text), "TaskID");
}

std::string DataFns::GetPhaseID(const std::string& text)
{
    // An empty item is the no-selection entry; it gives no ID and needs no connection.
    if (text.empty() || IdDisplay())
        return text;
    return FirstText("SELECT PhaseID FROM Phases WHERE Description=" + SqlTextLiteral(text), "PhaseID");
}

std::string DataFns::GetActionID(const std::string& text)
{
    if (text.empty() || IdDisplay())
        return text;
    return FirstText("SELECT ActionID FROM Actions WHERE Description=" + SqlTextLiteral(text), "ActionID");
}

std::string DataFns::GetDivisionID(const std::string& text)
{
    if (text.empty() || IdDisplay())
        return text;
    return FirstText("SELECT DivisionID FROM Divisions WHERE Description=" + SqlTextLiteral(text), "DivisionID");
}

std::string DataFns::GetEmployeeID(const std::string& text)
{
    if (text.empty() || IdDisplay())
        return text;
    return FirstText("SELECT EmployeeID FROM Employees WHERE Name=" + SqlTextLiteral(text), "EmployeeID");
}

// --- Lookups: ID to a column of the record ---

std::string DataFns::GetClientName(const std::string& clientID)
{
    // No ID, no statement: an empty reference gives empty text even without a connection.
    if (clientID.empty())
        return {};
    return FirstText("SELECT Name FROM Clients WHERE ClientID=" + SqlTextLiteral(clientID), "Name");
}

std::string DataFns::GetProjectDescription(const std::string& projectID)
{
    if (projectID.empty())
        return {};
    return FirstText("SELECT Description FROM Projects WHERE ProjectID=" + SqlTextLiteral(projectID), "Description");
}

std::string DataFns::GetTaskDescription(const std::string& taskID)
{
    if (taskID.empty())
        return {};
    return FirstText("SELECT Description FROM Tasks WHERE TaskID=" + SqlTextLiteral(taskID), "Description");
}

std::string DataFns::GetDivisionDescription(const std::string& divisionID)
{
    return FirstText("SELECT Description FROM Divisions WHERE DivisionID=" + SqlTextLiteral(divisionID), "Description");
}

std::string DataFns::GetEmployeeName(const std::string& employeeID)
{
    return FirstText("SELECT Name FROM Employees WHERE EmployeeID=" + SqlTextLiteral(employeeID), "Name");
}

std::string DataFns::GetProjectOfTask(const std::string& taskID)
{
    if (taskID.empty())
        return {};
    return FirstText("SELECT ProjectID FROM Tasks WHERE TaskID=" + SqlTextLiteral(taskID), "ProjectID");
}

std::string DataFns::GetTaskOfPhase(const std::string& phaseID)
{
    if (phaseID.empty())
        return {};
    return FirstText("SELECT TaskID FROM Phases WHERE PhaseID=" + SqlTextLiteral(phaseID), "TaskID");
}

std::string DataFns::GetClientOfProject(const std::string& projectID)
{
    if (projectID.empty())
        return {};
    // Two steps: the reference stored with the project, then its record in Clients, whose own
    // spelling of the ID is returned.
    const std::string clientID =
        FirstText("SELECT ClientID FROM Projects WHERE ProjectID=" + SqlTextLiteral(projectID), "ClientID");
    // A project whose client was never created (or has none) belongs to no client.
    return FirstText("SELECT ClientID FROM Clients WHERE ClientID=" + SqlTextLiteral(clientID), "ClientID");
}

std::string DataFns::GetEmployeeDivision(const std::string& employeeID)
{
    // This account name is answered without a statement, whether or not an employee record carries
    // it.
    if (employeeID == "Administrator")
        return {};
    return FirstText("SELECT DivisionID FROM Employees WHERE EmployeeID=" + SqlTextLiteral(employeeID), "DivisionID");
}

std::string DataFns::GetEmployeeEMail(const std::string& employeeID)
{
    if (employeeID.empty())
        return {};
    return FirstText("SELECT EMail FROM Employees WHERE EmployeeID=" + SqlTextLiteral(employeeID), "EMail");
}

int DataFns::GetEmployeeType(const std::string& employeeID)
{
    const db::Rows rows = Db().Query("SELECT Type FROM Employees WHERE EmployeeID=" + SqlTextLiteral(employeeID));
    // 0 stands both for a missing employee and for a stored type 0.
    return rows.empty() ? 0 : static_cast<int>(rows.front().Int("Type"));
}

std::string DataFns::GetSecurityLevel(const std::string& employeeID)
{
    const std::string level = LevelColumn(Protocol());
    // The statement uses the protocol's spelling of the reserved column, but the result is read
    // under the plain name Level.
    return FirstText("SELECT " + level + " FROM Employees WHERE EmployeeID=" + SqlTextLiteral(employeeID), "Level");
}

// --- Lookups: flags ---

bool DataFns::ClientAllowsOvertime(const std::string& clientID)
{
    if (clientID.empty())
        return true;
    const db::Rows rows = Db().Query("SELECT AllowOvertime FROM Clients WHERE ClientID=" + SqlTextLiteral(clientID));
    // A client that has no record allows no overtime, unlike an empty client ID.
    return !rows.empty() && rows.front().Bool("AllowOvertime");
}

bool DataFns::ClientExists(const std::string& clientID)
{
    // Active is selected but not looked at: an inactive client exists too.
    return !clientID.empty() && AnyRow("SELECT Active FROM Clients WHERE ClientID=" + SqlTextLiteral(clientID));
}

bool DataFns::ProjectExists(const std::string& projectID)
{
    return !projectID.empty() && AnyRow("SELECT Active FROM Projects WHERE ProjectID=" + SqlTextLiteral(projectID));
}

bool DataFns::TaskExists(const std::string& taskID)
{
    return !taskID.empty() && AnyRow("SELECT Active FROM Tasks WHERE TaskID=" + SqlTextLiteral(taskID));
}

bool DataFns::ManagesEmployees(bool activeOnly)
{
    // Only manager level is asked about, so others get false without a statement.
    if (!IsManagerLevel(state_.SecurityLevel))
        return false;
    std::string sql = "SELECT Active FROM Employees WHERE Manager=" + SqlTextLiteral(state_.LoginID);
    // With activeOnly a manager whose employees are all inactive counts as managing none.
    if (activeOnly)
        sql += "\n AND Active=" + cfg_.SQLTrue;
    return AnyRow(sql);
}

// --- Report and timesheet helpers ---

std::string DataFns::GetDivisionEmployeeFilter(const std::string& divisionID)
{
    const db::Rows rows = Db().Query("SELECT EmployeeID FROM Employees WHERE DivisionID=" + SqlTextLiteral(divisionID));
    // Employees E1 and E2 give EmployeeID='E1' OR EmployeeID='E2'. There are no outer parentheses,
    // so they must be added before joining it with AND; a division without employees gives an
    // empty text.
    std::string filter;
    for (const db::Row& row : rows) {
        if (!filter.empty())
            filter += " OR ";
        filter += "EmployeeID=" + SqlTextLiteral(row.Text("EmployeeID"));
    }
    return filter;
}

double DataFns::GetSickDaysTaken(const std::string& employeeID)
{
    // Guards the division at the end; with a day length of 0 the answer is 0 days.
    if (cfg_.HoursPerDay == 0)
        return 0;
    // The span is the current calendar year, and BETWEEN includes both its first and its last day.
    const int year = YearNumber(Today());
    const std::string& protocol = Protocol();
    const std::string sql = "SELECT SUM(Hours) AS SickHours FROM EmployeeTime WHERE BillingType=2 AND EmployeeID=" +
                            SqlTextLiteral(employeeID) + " AND WorkDate BETWEEN " +
                            SqlDateLiteral(protocol, EncodeDate(year, 1, 1)) + " AND " +
                            SqlDateLiteral(protocol, EncodeDate(year, 12, 31));
    const db::Rows rows = Db().Query(sql);
    const double hours = rows.empty() ? 0 : rows.front().Float("SickHours");
    // 12 hours at 8 hours per day give 1.5 days.
    return hours / cfg_.HoursPerDay;
}

std::string DataFns::NextInvoiceNumber()
{
    // Qualified because the plain name would find this member function, which takes no arguments.
    return hw::NextInvoiceNumber(Db(), cfg_.InvoicePrefix);
}

}  // namespace hw
