#pragma once
// The data half of logging in: the Administrator account, the list of IDs that may log in, the
// password check, and the hashing of plain stored passwords.
#include <string>

#include "data/lookups/datafns.h"

namespace hw {

// Results of CheckLogin.
inline constexpr int kLoginAccepted = 1;
inline constexpr int kLoginWrongPassword = 0;
inline constexpr int kLoginUnknownID = -1;

// The account "Administrator" always exists, active, with level "A": creates it (with the hash
// record of cfg.InitialAdminPassword, to be changed at its first login) when missing, and sets
// its level back to "A" and makes it active when changed. Failures propagate as db::Error.
void EnsureAdministratorAccount(DataFns& fns);

// Ensures the Administrator account, then replaces list with the IDs of the active employees,
// ordered by ID (IDs only, whatever IDsInFirstColumn says), and clears the session's EmployeesChanged.
// Returns the failure's message for a message box, or an empty text; after a failure the list
// keeps what was added before it.
[[nodiscard]] std::string LoadLoginList(DataFns& fns, PickList& list);

// Checks the password typed for loginID (leading and trailing blanks are ignored) against the
// stored hash record; a stored value that is not a hash record matches nothing, and an inactive
// employee cannot log in (kLoginUnknownID). A matching record of older hashing costs is replaced
// by one of today's. On kLoginAccepted sets the session's LoginID and SecurityLevel (the first letter
// of Level, "U" when empty). Database failures propagate as db::Error, except the password
// upgrade, whose failure goes to the error log only; PasswordHashBusy when too many logins are
// hashing.
int CheckLogin(DataFns& fns, const std::string& loginID, const std::string& password);

// Replaces every stored password that is not a hash record by the hash record of its text, in one
// transaction (the server does it when it starts); returns how many. Empty values stay empty.
int HashPlainPasswords(db::Connection& db);

}  // namespace hw
