#pragma once
// A bounded pool of database connections shared by every session of the process. Sessions do
// not own a connection: each request leases one when it runs its first statement and gives it
// back when it ends, so the number of open connections is set by the pool (and by how many
// requests run at once), not by the number of sessions.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/db/connection.h"

namespace hw::db {

struct PoolLimits {
    int maxConnections = 20;                        // open connections, leased or idle
    std::chrono::milliseconds leaseTimeout{30000};  // waiting for a free connection
    std::chrono::seconds idleTimeout{60};           // idle connections older than this close
    // A connection idle this long is asked whether it still reaches its server before it is
    // lent (the server may have restarted or dropped it meanwhile); a dead one is replaced.
    std::chrono::milliseconds checkIdleAfter{5000};
    // A request whose connection cannot be had (none opens) tries again this many times, this
    // long apart, before it fails: nothing of it has reached the database yet.
    int connectRetries = 1;
    std::chrono::milliseconds connectRetryPause{500};
};

class ConnectionPool {
public:
    // Opens a connection for the settings; the default is db::Open. Tests may count opens.
    using Opener = std::function<std::unique_ptr<Connection>(const ConnectionSettings&)>;

    explicit ConnectionPool(PoolLimits limits = {}, Opener opener = {});
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // The pool of the server process.
    static ConnectionPool& Shared();

    void SetLimits(PoolLimits limits);
    PoolLimits Limits() const;

    // An idle connection with these settings, else a new one. Waits while every connection is
    // leased; throws Error when none comes free within the lease time-out, Unavailable when the
    // open fails. A connection idle longer than checkIdleAfter is checked first; when it is dead,
    // it and the older idle ones of the same settings are closed and the next is tried.
    std::unique_ptr<Connection> Take(const ConnectionSettings& settings);
    // Gives a taken connection back; a connection that failed is closed instead of kept.
    void Give(const ConnectionSettings& settings, std::unique_ptr<Connection> connection, bool healthy);
    // Closes the idle connections (all of them, or those idle longer than the time-out).
    void CloseIdle(bool all = true);

    int OpenCount() const;      // leased + idle
    int LeasedCount() const;    // taken and not yet given back
    int PeakOpenCount() const;  // the most open at once since the start or ResetPeak
    void ResetPeak();

private:
    struct Idle {
        std::string key;
        std::unique_ptr<Connection> connection;
        std::chrono::steady_clock::time_point since;
    };

    std::unique_ptr<Connection> TakeIdle(const std::string& key, bool& check);
    std::unique_ptr<Connection> TakeOrOpen(const std::string& key, const ConnectionSettings& settings, bool& check);
    void DropOlderIdle(const std::string& key, std::vector<std::unique_ptr<Connection>>& closing);
    void CloseExpired(std::chrono::steady_clock::time_point now, std::vector<std::unique_ptr<Connection>>& closing);
    bool MakeRoom(std::vector<std::unique_ptr<Connection>>& closing);

    Opener opener_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    PoolLimits limits_;
    std::vector<Idle> idle_;  // oldest first
    int leased_ = 0;
    int opening_ = 0;
    int peak_ = 0;
};

// The session's connection: the interface of Connection over the pool. The first statement of
// a request takes a connection; Release gives it back (rolling back a transaction left open), so
// that no transaction spans two requests.
class PooledConnection final : public Connection {
public:
    // onTake runs each time a connection is taken from the pool (to arrange the release);
    // onUnavailable is told the driver's words each time the database cannot be reached (for the
    // error log: users read Unavailable's plain sentence).
    PooledConnection(ConnectionPool& pool, ConnectionSettings settings, std::function<void()> onTake = {},
                     std::function<void(const std::string&)> onUnavailable = {});
    ~PooledConnection() override;

    Rows Query(const std::string& sql) override;
    // The cursor reads from the leased connection: it must not outlive the request.
    std::unique_ptr<Cursor> OpenCursor(const std::string& sql) override;
    long long Execute(const std::string& sql) override;
    Rows Query(const std::string& sql, const Values& values) override;
    long long Execute(const std::string& sql, const Values& values) override;
    void Begin() override;
    void Commit() override;
    void Rollback() override;
    const std::string& Protocol() const override { return settings_.protocol; }
    long long StatementCount() const override { return statementCount_; }
    std::string Identity() const override { return identity_; }

    // Gives the connection back to the pool; true when a transaction was left open (and rolled
    // back).
    bool Release();
    bool Holding() const { return held_ != nullptr; }

private:
    Connection& Held();
    template <class Step>
    auto Run(Step step) -> decltype(step(std::declval<Connection&>()));

    ConnectionPool& pool_;
    ConnectionSettings settings_;
    std::string identity_;
    std::function<void()> onTake_;
    std::function<void(const std::string&)> onUnavailable_;
    std::unique_ptr<Connection> held_;
    bool failed_ = false;
    bool inTransaction_ = false;
    long long statementCount_ = 0;
};

}  // namespace hw::db
