#include "session/access_snapshot.h"

#include <sys/stat.h>

#include <atomic>
#include <functional>

#include "data/dialect.h"

namespace hw {
namespace {

std::atomic<std::uint64_t> accountChanges{1};

std::uint64_t Mix(std::uint64_t seed, std::uint64_t value)
{
    // boost::hash_combine's step, widened to 64 bits.
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4));
}

// A file's version: a saved options file is a new file (written aside and renamed), so its inode
// changes with every save; size and time catch an editor that writes in place.
std::uint64_t FileVersion(std::uint64_t seed, const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return Mix(seed, 0);
    seed = Mix(seed, static_cast<std::uint64_t>(info.st_ino));
    seed = Mix(seed, static_cast<std::uint64_t>(info.st_size));
    seed = Mix(seed, static_cast<std::uint64_t>(info.st_mtim.tv_sec));
    return Mix(seed, static_cast<std::uint64_t>(info.st_mtim.tv_nsec));
}

// The options as the session reads them at its start: machine, user and shared files.
void ReloadOptions(TConfig& cfg)
{
    cfg.LoadMachineOptions();
    cfg.LoadUserOptions();
    cfg.LoadOptions();
}

}  // namespace

AccessVersion CurrentAccessVersion(const TConfig& cfg)
{
    std::uint64_t options = 1;
    for (const std::string& file : {cfg.MachineIniFile, cfg.UserIniFile, cfg.SharedIniFile()})
        options = FileVersion(options, file);
    return {options, accountChanges.load()};
}

void NoteAccountsChanged()
{
    ++accountChanges;
}

std::optional<AccountRecord> ReadAccountRecord(db::Connection& db, const std::string& employeeID)
{
    const db::Rows rows = db.Query("SELECT " + LevelColumn(db.Protocol()) +
                                       ",Active,Password,MustChangePassword FROM Employees WHERE EmployeeID=:id",
                                   {employeeID});
    if (rows.empty())
        return std::nullopt;
    const db::Row& row = rows.front();
    AccountRecord record;
    record.level = UserLevelOf(row.Text("Level"));
    record.active = row.Bool("Active");
    record.mustChangePassword = row.Bool("MustChangePassword");
    record.passwordStamp = std::hash<std::string>{}(row.Text("Password"));
    return record;
}

AccessSnapshot::Outcome AccessSnapshot::Refresh(TConfig& cfg, SessionState& state, db::Connection* db)
{
    const AccessVersion now = CurrentAccessVersion(cfg);
    const UserLevel level = state.SecurityLevel;
    const bool userCanChangeAccounts = cfg.UserCanChangeAccounts;
    if (now.options != version_.options)
        ReloadOptions(cfg);
    const bool loggedIn = !state.LoginID.empty() && db != nullptr;
    if (loggedIn && (now.accounts != version_.accounts || !account_)) {
        const std::optional<AccountRecord> record = ReadAccountRecord(*db, state.LoginID);
        if (!record || !record->active || (account_ && account_->passwordStamp != record->passwordStamp))
            return Outcome::AccountGone;
        state.SecurityLevel = record->level;
        account_ = record;
    }
    version_ = now;
    // Pages were built for the rights the session had; they look again only when those changed.
    const bool changed = state.SecurityLevel != level || cfg.UserCanChangeAccounts != userCanChangeAccounts;
    return changed ? Outcome::Changed : Outcome::Unchanged;
}

void AccessSnapshot::AcceptOwnPassword(db::Connection& db, const std::string& employeeID)
{
    if (std::optional<AccountRecord> record = ReadAccountRecord(db, employeeID))
        account_ = record;
}

}  // namespace hw
