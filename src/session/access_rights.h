#pragma once
// What each user may change: the one rule of the server, asked by every page and event that
// opens a page or writes a record (docs/admin-guide.md, "Who may change what", holds the same
// table for people). The question is the user's level (and the option UserCanChangeAccounts),
// the table, the action, the record's relation to the user (their own, of an employee they
// manage, or another's) and, for creating and editing, the field.
//
//   const Actor actor = ActorOf(user);
//   if (!MayDo(actor, {Surface::RecordPage, "Employees", RecordAction::Edit, Relation::Managed, "Rate"}))
//       ...refuse
//
// The rule reads nothing: whoever asks finds the relation (RelationOf) and passes it. Levels are
// those of the session, which are read again at each request (session/access_snapshot.h).
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/user_level.h"
#include "data/db/connection.h"
#include "session/navigation.h"

namespace hw {

class TIWUserSession;

// Who is acting: the level of the session, and the option that lets users below A keep the
// account records.
struct Actor {
    UserLevel level = UserLevel::User;
    bool userCanChangeAccounts = false;
};
// The logged-in user of the session, with the rights of the moment.
Actor ActorOf(const TIWUserSession& user);

// Where a change is made. The data manager's Detail tab shows any table; its form tabs show one
// table each.
enum class Surface { RecordPage, DataManagerDetail, DataManagerForm };

// Rename is a change of a record's key.
enum class RecordAction { View, Create, Edit, Rename, Delete };

// The record's relation to the acting user: the user's own employee record (or row), one of an
// employee who reports to them, or any other (every record that belongs to no employee).
enum class Relation { Own, Managed, Other };

// One question to the rule.
struct RecordRight {
    Surface surface = Surface::RecordPage;
    std::string_view table;
    RecordAction action = RecordAction::View;
    Relation relation = Relation::Other;
    // For Create and Edit: the column ("" asks whether the action is open at all, for any field).
    std::string_view column = {};
    // The row carries an invoice number (time and expense rows): billed rows are kept as billed.
    bool invoiced = false;
};

bool MayDo(const Actor& actor, const RecordRight& right);

// Whether the user may open a page of that kind at all.
bool MayOpenPage(const Actor& actor, PageKind kind);

// The Administrator account always exists, at level A and active: it is never renamed or
// deleted, and its Level and Active are not changed, whoever asks.
bool FixedOnAdministratorAccount(RecordAction action, std::string_view column);
inline constexpr std::string_view kAdministratorAccount = "Administrator";

// The relation of an employee's record to the logged-in user `loginID`: Own for their own ID,
// Managed when the employee's Manager is that user, Other otherwise (an unknown ID included).
Relation RelationOf(db::Connection& db, const std::string& loginID, const std::string& employeeID);

// "You may not change this field: Rate" and its kin, for the messages of refused changes.
inline constexpr const char* kMayNotChangeField = "You may not change this field:";
inline constexpr const char* kMayNotOpenPage = "You may not open this page.";

}  // namespace hw
