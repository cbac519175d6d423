#pragma once
// The writes every page makes alike when it changes an employee account: the stored form of a
// typed password, and the audit line naming who changed a level, a manager or a password.
#include <string>

#include "data/db/connection.h"

namespace hw {

// The hash record stored for a typed password. Leading and trailing blanks are not part of a
// password (the login ignores them), so they are not hashed either; an empty entry stores no
// password at all (the account cannot log in). May throw PasswordHashBusy.
std::string PasswordRecordOf(const std::string& typed);

// Whether a typed password matches the stored value: only hash records are accepted.
bool PasswordMatches(const std::string& stored, const std::string& typed);

// One Audit line for a change of `employeeID`'s account made by `byLoginID`: "Level changed from
// M to A", "Password set by an administrator". Runs on the caller's connection (and transaction).
void AddAccountAuditLine(db::Connection& db, const std::string& employeeID, const std::string& byLoginID,
                         const std::string& change);

}  // namespace hw
