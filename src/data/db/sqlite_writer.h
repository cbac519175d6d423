#pragma once
// What the connections of this process to one SQLite file share: the right to write, taken in
// turn, and a thread that moves the write-ahead log into the database file.
//
// SQLite lets one connection write at a time. Left to itself, a connection that finds the file
// locked sleeps and tries again (the busy time-out), with sleeps that grow: under many writers at
// once a late one may keep losing to others for seconds. Here the writers of the process queue
// for the file in arrival order instead, and SQLite's own waiting is left for writers of other
// processes. The log is checkpointed by a thread of its own (PASSIVE: it never waits for readers
// or writers), so no save pays for moving the log.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace hw::db {

class SqliteFile {
public:
    // The file's shared state, made when the first connection to it opens; the connection
    // string opens the checkpointing connection.
    static std::shared_ptr<SqliteFile> For(const std::string& identity, const std::string& connectString);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    // Waits for this process's turn to write, in arrival order; false when it has not come
    // within the time-out.
    bool AcquireWrite(std::chrono::milliseconds timeout);
    void ReleaseWrite();
    // A write was committed: the checkpointing thread has work.
    void Committed();

private:
    explicit SqliteFile(std::string connectString);
    void CheckpointLoop();

    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
    std::set<std::uint64_t> abandoned_;  // tickets whose holders stopped waiting

    std::string connectString_;
    std::condition_variable work_;
    std::uint64_t commits_ = 0;
    bool stopping_ = false;
    std::thread checkpointer_;
};

// Holds the turn to write for a scope; does nothing for a null file.
class SqliteWriteTurn {
public:
    SqliteWriteTurn(SqliteFile* file, std::chrono::milliseconds timeout);
    ~SqliteWriteTurn();
    SqliteWriteTurn(const SqliteWriteTurn&) = delete;
    SqliteWriteTurn& operator=(const SqliteWriteTurn&) = delete;

private:
    SqliteFile* file_;
};

}  // namespace hw::db
