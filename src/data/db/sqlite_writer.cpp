#include "data/db/sqlite_writer.h"

#include <cstdio>
#include <map>

#include <soci/soci.h>

#include "data/db/connection.h"

namespace hw::db {
namespace {

// How often the checkpointing thread looks for committed writes.
constexpr std::chrono::milliseconds kCheckpointInterval{200};

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<SqliteFile>> files;
};

Registry& Files()
{
    static Registry registry;
    return registry;
}

}  // namespace

std::shared_ptr<SqliteFile> SqliteFile::For(const std::string& identity, const std::string& connectString)
{
    Registry& registry = Files();
    std::lock_guard lock(registry.mutex);
    std::weak_ptr<SqliteFile>& slot = registry.files[identity];
    std::shared_ptr<SqliteFile> file = slot.lock();
    if (!file) {
        file = std::shared_ptr<SqliteFile>(new SqliteFile(connectString));
        slot = file;
    }
    return file;
}

SqliteFile::SqliteFile(std::string connectString) : connectString_(std::move(connectString))
{
    checkpointer_ = std::thread([this] { CheckpointLoop(); });
}

SqliteFile::~SqliteFile()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    checkpointer_.join();
}

bool SqliteFile::AcquireWrite(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    if (turn_.wait_for(lock, timeout, [&] { return serving_ == ticket; }))
        return true;
    // Those queued behind must not wait for a ticket nobody holds any more.
    abandoned_.insert(ticket);
    return false;
}

void SqliteFile::ReleaseWrite()
{
    {
        std::lock_guard lock(mutex_);
        ++serving_;
        while (abandoned_.erase(serving_) != 0)
            ++serving_;
    }
    turn_.notify_all();
}

void SqliteFile::Committed()
{
    {
        std::lock_guard lock(mutex_);
        ++commits_;
    }
    work_.notify_one();
}

// Moves committed pages of the log into the database file while there are any. PASSIVE copies
// what it can without waiting for anybody; what a reader still needs stays for the next round.
void SqliteFile::CheckpointLoop()
{
    std::unique_ptr<soci::session> session;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        work_.wait(lock, [&] { return stopping_ || commits_ > 0; });
        if (stopping_)
            break;
        commits_ = 0;
        lock.unlock();
        try {
            if (!session) {
                session = std::make_unique<soci::session>("sqlite3", connectString_);
                *session << "PRAGMA busy_timeout=0";
            }
            *session << "PRAGMA wal_checkpoint(PASSIVE)";
        } catch (const std::exception& e) {
            // The next commit tries again; the log only grows meanwhile.
            std::fprintf(stderr, "SQLite checkpoint: %s\n", e.what());
            session.reset();
        }
        lock.lock();
        work_.wait_for(lock, kCheckpointInterval, [&] { return stopping_; });
    }
}

SqliteWriteTurn::SqliteWriteTurn(SqliteFile* file, std::chrono::milliseconds timeout) : file_(file)
{
    if (file_ != nullptr && !file_->AcquireWrite(timeout))
        throw Error("database is locked");
}

SqliteWriteTurn::~SqliteWriteTurn()
{
    if (file_ != nullptr)
        file_->ReleaseWrite();
}

}  // namespace hw::db
