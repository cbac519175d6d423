#pragma once
// Password hash records: the stored form of Employees.Password. A record is an Argon2id PHC
// string ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"); anything else is a plain stored value.
#include <string>

namespace hw {

// Hashing costs about 64 MiB and a noticeable fraction of a second; callers keep it off I/O
// threads. At most a few run at once (a process-wide limit inside).
std::string HashPassword(const std::string& password);
bool IsPasswordHashRecord(const std::string& stored);
bool VerifyPasswordHash(const std::string& record, const std::string& password);

}  // namespace hw
