#pragma once
// Password hash records: the stored form of Employees.Password. A record is an Argon2id PHC
// string ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"); anything else is a plain stored value.
#include <stdexcept>
#include <string>

namespace hw {

// Thrown by HashPassword and VerifyPasswordHash when as many hashes as the process allows are
// running and waiting already: the caller answers at once (what() is the text for the user)
// instead of holding its request thread for a turn.
class PasswordHashBusy : public std::runtime_error {
public:
    PasswordHashBusy() : std::runtime_error("The server is busy. Please try again in a moment.") {}
};

// Hashing costs 19 MiB and a few tens of milliseconds; callers keep it off I/O threads. At most
// a few run at once and a few more wait for them (a process-wide limit inside); past that the
// call throws PasswordHashBusy.
std::string HashPassword(const std::string& password);
// Sets the limit from the number of request threads, so that hashing and waiting for it always
// leave two of them free (one thread: one hash, nobody waits). Default: for 8 threads, 4 hashes
// running and 2 waiting.
void SetPasswordHashThreads(int requestThreads);
bool IsPasswordHashRecord(const std::string& stored);
// Records made with other costs (older ones: 64 MiB) stay verifiable: a record names its own.
bool VerifyPasswordHash(const std::string& record, const std::string& password);
// True for a record whose costs differ from those HashPassword uses now: after a successful
// verification it is worth replacing by a new record of the same password.
bool PasswordHashNeedsUpgrade(const std::string& record);

}  // namespace hw
