#include "session/access_rights.h"

#include <algorithm>
#include <initializer_list>

#include "data/dialect.h"
#include "session/user_session.h"

namespace hw {
namespace {

bool OneOf(std::string_view value, std::initializer_list<std::string_view> set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

// The account records that users below A may keep with UserCanChangeAccounts.
bool IsAccountTable(std::string_view table)
{
    return OneOf(table, {"Clients", "Projects", "Tasks", "Phases", "Actions"});
}

// What the user may change of their own employee record, and of the records of the employees who
// report to them. Level, Manager, the must-change flag, rates and banked and holiday hours stay
// with the administrators; so does another employee's password.
bool OwnField(std::string_view column)
{
    return column.empty() || OneOf(column, {"Name", "EMail", "Password"});
}

bool ManagedField(std::string_view column)
{
    return column.empty() || OneOf(column, {"EmployeeID", "Name", "DivisionID", "ShiftID", "EMail", "Type", "StartDate",
                                            "EndDate", "Active", "FullTime"});
}

// The levels as the rule sees them: T has a user's rights everywhere but in employee lists.
struct Standing {
    bool administrator;
    bool manager;
    bool accountKeeper;  // below M with UserCanChangeAccounts
};

Standing StandingOf(const Actor& actor)
{
    const bool administrator = IsAdministrator(actor.level);
    const bool manager = actor.level == UserLevel::Manager;
    return {administrator, manager, !administrator && !manager && actor.userCanChangeAccounts};
}

bool EmployeeRecordRight(const Standing& s, const RecordRight& r)
{
    if (s.administrator)
        return true;
    switch (r.action) {
    case RecordAction::View:
        // A manager's list shows the employees they may see; a user's only themselves.
        return s.manager || (s.accountKeeper && r.relation == Relation::Own);
    case RecordAction::Create:
        // A manager makes employees of level U who report to them (the page fixes both).
        return s.manager && r.relation == Relation::Managed && ManagedField(r.column);
    case RecordAction::Edit:
        if (r.relation == Relation::Own) {
            // Everyone may change their own password; the editor's other own fields need the
            // page, which is open to managers and to account keepers.
            if (s.manager || s.accountKeeper)
                return OwnField(r.column);
            return r.column == "Password";
        }
        return s.manager && r.relation == Relation::Managed && ManagedField(r.column);
    case RecordAction::Rename:
    case RecordAction::Delete:
        return false;
    }
    return false;
}

bool RecordPageRight(const Standing& s, const RecordRight& r)
{
    const bool opens = s.administrator || s.manager || s.accountKeeper;
    if (IsAccountTable(r.table)) {
        if (r.action == RecordAction::Rename || r.action == RecordAction::Delete)
            return s.administrator;
        return opens;
    }
    if (r.table == "Divisions")
        return r.action == RecordAction::View ? opens : s.administrator;
    if (r.table == "Employees")
        return EmployeeRecordRight(s, r);
    if (r.table == "EmployeeProjects" || r.table == "EmployeeTasks") {
        // Assignments are made and taken back, never edited: a manager for the employees who
        // report to them and for themselves, an account keeper for themselves.
        if (r.action == RecordAction::View)
            return opens;
        if (r.action != RecordAction::Create && r.action != RecordAction::Delete)
            return false;
        return s.administrator || (s.manager && r.relation != Relation::Other) ||
               (s.accountKeeper && r.relation == Relation::Own);
    }
    return false;
}

// Tables that only administrators see in the data manager.
bool AdministratorsOnlyTable(std::string_view table)
{
    return OneOf(table, {"Actions", "EmployeeProjects", "Employees", "EmployeeTasks", "Estimates", "MailOutbox",
                         "Phases", "Projects", "Users"});
}

bool DataManagerRight(const Standing& s, const RecordRight& r)
{
    if (r.action == RecordAction::View)
        return s.administrator || (s.manager && !AdministratorsOnlyTable(r.table));
    // Keys change only through the record pages' rename, which carries them into every reference.
    if (r.action == RecordAction::Rename)
        return false;
    if (s.administrator)
        return true;
    // Below A the data manager only shows, except the expenses and leave requests of the
    // employees a manager manages (nothing else in the product writes them), while unbilled.
    if (!s.manager || r.surface != Surface::DataManagerForm || r.relation != Relation::Managed || r.invoiced)
        return false;
    if (r.table == "Expenses")
        return !OneOf(r.column, {"ExpenseID", "Invoice"});
    if (r.table == "LeaveRequests")
        return r.column != "ID";
    return false;
}

}  // namespace

Actor ActorOf(const TIWUserSession& user)
{
    return {user.state.SecurityLevel, user.cfg.UserCanChangeAccounts};
}

bool MayDo(const Actor& actor, const RecordRight& right)
{
    const Standing standing = StandingOf(actor);
    if (right.surface == Surface::RecordPage)
        return RecordPageRight(standing, right);
    return DataManagerRight(standing, right);
}

bool MayOpenPage(const Actor& actor, PageKind kind)
{
    const Standing s = StandingOf(actor);
    switch (kind) {
    case PageKind::DataManager:
    case PageKind::ManageEmployeeTasks:
        return s.administrator || s.manager;
    case PageKind::Billing:
    case PageKind::ManageActions:
    case PageKind::ManageClients:
    case PageKind::ManageDivisions:
    case PageKind::ManageEmployees:
    case PageKind::ManagePhases:
    case PageKind::ManageProjects:
    case PageKind::ManageTasks:
    case PageKind::ManageEmployeeProjects:
        return s.administrator || s.manager || s.accountKeeper;
    case PageKind::Login:
    case PageKind::Timesheet:
    case PageKind::Reports:
    case PageKind::Config:
        return true;
    case PageKind::ConnectionSettings:
        // Opened by the login page alone, while the session has no database; never from a menu.
        return false;
    }
    return false;
}

bool FixedOnAdministratorAccount(RecordAction action, std::string_view column)
{
    if (action == RecordAction::Rename || action == RecordAction::Delete)
        return true;
    return action == RecordAction::Edit && (column == "Level" || column == "Active");
}

Relation RelationOf(db::Connection& db, const std::string& loginID, const std::string& employeeID)
{
    if (!loginID.empty() && employeeID == loginID)
        return Relation::Own;
    if (loginID.empty() || employeeID.empty())
        return Relation::Other;
    const db::Rows rows = db.Query("SELECT Manager FROM Employees WHERE EmployeeID=:id", {employeeID});
    return !rows.empty() && rows.front().Text("Manager") == loginID ? Relation::Managed : Relation::Other;
}

}  // namespace hw
