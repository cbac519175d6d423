#pragma once
// What a session's rights are read from — the option files and the logged-in employee's record —
// and the version they were read at. Each request compares the session's version with the
// current one and reads again only what changed, so that an option switched off or a level
// lowered by an administrator takes effect at the user's next request, and an account that was
// deactivated, deleted or given a new password by someone else loses its sessions.
//
// The versions are this process's: the option files by their size, time and inode (a saved
// file is written anew, so every writer is seen), the employee records by a count of the changes
// made through the pages (NoteAccountsChanged). Options kept in a database for several
// instances would give their versions here instead.
#include <cstdint>
#include <optional>
#include <string>

#include "config/config.h"
#include "config/session_state.h"
#include "config/user_level.h"
#include "data/db/connection.h"

namespace hw {

struct AccessVersion {
    std::uint64_t options = 0;
    std::uint64_t accounts = 0;
    friend bool operator==(const AccessVersion&, const AccessVersion&) = default;
};

// The versions as they are now, for the option files of `cfg`.
AccessVersion CurrentAccessVersion(const TConfig& cfg);

// Every page that writes an employee record (level, manager, password, active) says so here,
// after its transaction.
void NoteAccountsChanged();

// The part of an employee's record that rights and sessions depend on.
struct AccountRecord {
    UserLevel level = UserLevel::User;
    bool active = false;
    bool mustChangePassword = false;
    std::uint64_t passwordStamp = 0;  // changes whenever the stored password does

    friend bool operator==(const AccountRecord&, const AccountRecord&) = default;
};

// The record of that employee; nullopt when there is none. Failures propagate as db::Error.
std::optional<AccountRecord> ReadAccountRecord(db::Connection& db, const std::string& employeeID);

// One session's snapshot: the version it was read at and the logged-in employee's record.
class AccessSnapshot {
public:
    enum class Outcome {
        Unchanged,    // nothing that rights depend on changed
        Changed,      // the user's level or UserCanChangeAccounts changed: pages look again
        AccountGone,  // the account was deleted, deactivated or given a password by someone else
    };

    // Starts at the options as the session has just read them.
    void Start(const TConfig& cfg) { version_.options = CurrentAccessVersion(cfg).options; }

    // Brings the session's options and level up to date (see the top of this file). `db` is
    // null without a connection. A failure to read leaves the snapshot as it was, so that the
    // next request tries again, and propagates.
    Outcome Refresh(TConfig& cfg, SessionState& state, db::Connection* db);

    // The logged-in employee's record as read last; nullopt before the first read after login.
    const std::optional<AccountRecord>& Account() const { return account_; }
    // A new login (or logout): the record is read afresh at the next Refresh.
    void ForgetAccount() { account_.reset(); }
    // The user changed their own password: their own session goes on.
    void AcceptOwnPassword(db::Connection& db, const std::string& employeeID);

private:
    AccessVersion version_;
    std::optional<AccountRecord> account_;
};

}  // namespace hw
