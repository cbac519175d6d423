#pragma once
// The data half of logging in: the Administrator account, the list of IDs that may log in, and
// the password check with its upgrade of plain stored passwords to hash records.
#include <string>

#include "data/lookups/datafns.h"

namespace hw {

// Results of CheckLogin.
inline constexpr int kLoginAccepted = 1;
inline constexpr int kLoginWrongPassword = 0;
inline constexpr int kLoginUnknownID = -1;

// The account "Administrator" always exists with level "A": creates it (active, with the hash
// record of cfg.InitialAdminPassword) when missing and sets its level back to "A" when changed.
// Failures propagate as db::Error.
void EnsureAdministratorAccount(DataFns& fns);

// Ensures the Administrator account, then replaces list with the IDs of the active employees,
// ordered by ID (IDs only, whatever IDsInFirstColumn says), and clears cfg.EmployeesChanged.
// Returns the failure's message for a message box, or an empty text; after a failure the list
// keeps what was added before it.
[[nodiscard]] std::string LoadLoginList(DataFns& fns, PickList& list);

// Checks the password typed for loginID (leading and trailing blanks are ignored). A stored plain
// password that matches is replaced by its hash record, and so is a matching record of older
// hashing costs. On kLoginAccepted sets cfg.LoginID and cfg.SecurityLevel (the first letter of
// Level, "U" when empty). Database failures propagate as db::Error, except the password upgrade,
// whose failure goes to the error log only; PasswordHashBusy when too many logins are hashing.
int CheckLogin(DataFns& fns, const std::string& loginID, const std::string& password);

}  // namespace hw
