#include "data/db/pool.h"

#include "data/db/table_versions.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>

#include <fmt/format.h>

namespace hw::db {
namespace {

// Connections are interchangeable only when every setting matches; the separator cannot occur
// in a setting read from an options file line.
std::string KeyOf(const ConnectionSettings& s)
{
    return fmt::format("{}\n{}\n{}\n{}\n{}\n{}\n{}", s.protocol, s.host, s.port, s.database, s.user, s.password,
                       s.dataFolder);
}

}  // namespace

ConnectionPool::ConnectionPool(PoolLimits limits, Opener opener)
    : opener_(opener ? std::move(opener) : Opener([](const ConnectionSettings& s) { return Open(s); })), limits_(limits)
{}

ConnectionPool::~ConnectionPool()
{
    CloseIdle(true);
}

ConnectionPool& ConnectionPool::Shared()
{
    // Never destroyed: closing connections while the process exits could run after the
    // drivers' own static objects are gone. The server closes the idle ones as it stops.
    static ConnectionPool* pool = new ConnectionPool;
    return *pool;
}

void ConnectionPool::SetLimits(PoolLimits limits)
{
    std::lock_guard lock(mutex_);
    limits_ = limits;
    if (limits_.maxConnections < 1)
        limits_.maxConnections = 1;
    freed_.notify_all();
}

PoolLimits ConnectionPool::Limits() const
{
    std::lock_guard lock(mutex_);
    return limits_;
}

std::unique_ptr<Connection> ConnectionPool::TakeIdle(const std::string& key, bool& check)
{
    // The most recently used connection first: it is the least likely to have been dropped by
    // the server, and the old ones are left to expire.
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
        if (it->key == key) {
            check = std::chrono::steady_clock::now() - it->since >= limits_.checkIdleAfter;
            std::unique_ptr<Connection> connection = std::move(it->connection);
            idle_.erase(std::next(it).base());
            return connection;
        }
    }
    return nullptr;
}

void ConnectionPool::CloseExpired(std::chrono::steady_clock::time_point now,
                                  std::vector<std::unique_ptr<Connection>>& closing)
{
    while (!idle_.empty() && now - idle_.front().since >= limits_.idleTimeout) {
        closing.push_back(std::move(idle_.front().connection));
        idle_.erase(idle_.begin());
    }
}

// At the limit, an idle connection with other settings makes way for a new one.
bool ConnectionPool::MakeRoom(std::vector<std::unique_ptr<Connection>>& closing)
{
    const int open = leased_ + opening_ + static_cast<int>(idle_.size());
    if (open < limits_.maxConnections)
        return true;
    if (idle_.empty())
        return false;
    closing.push_back(std::move(idle_.front().connection));
    idle_.erase(idle_.begin());
    return true;
}

// The idle connections of these settings are all older than one found dead: after a restart of
// the server they are dead too.
void ConnectionPool::DropOlderIdle(const std::string& key, std::vector<std::unique_ptr<Connection>>& closing)
{
    for (auto it = idle_.begin(); it != idle_.end();) {
        if (it->key == key) {
            closing.push_back(std::move(it->connection));
            it = idle_.erase(it);
        } else {
            ++it;
        }
    }
}

std::unique_ptr<Connection> ConnectionPool::Take(const ConnectionSettings& settings)
{
    const std::string key = KeyOf(settings);
    for (;;) {
        bool check = false;
        std::unique_ptr<Connection> connection = TakeOrOpen(key, settings, check);
        bool alive = !check;
        if (check) {
            try {
                alive = connection->Alive();
            } catch (const std::exception&) {
                alive = false;
            }
        }
        if (alive)
            return connection;
        std::vector<std::unique_ptr<Connection>> closing;
        closing.push_back(std::move(connection));
        std::lock_guard lock(mutex_);
        --leased_;
        DropOlderIdle(key, closing);
        freed_.notify_one();
    }
}

std::unique_ptr<Connection> ConnectionPool::TakeOrOpen(const std::string& key, const ConnectionSettings& settings,
                                                       bool& check)
{
    // Connections are closed outside the lock: closing one may wait for the server.
    std::vector<std::unique_ptr<Connection>> closing;
    std::unique_lock lock(mutex_);
    CloseExpired(std::chrono::steady_clock::now(), closing);
    const auto deadline = std::chrono::steady_clock::now() + limits_.leaseTimeout;
    for (;;) {
        if (std::unique_ptr<Connection> connection = TakeIdle(key, check)) {
            ++leased_;
            return connection;
        }
        if (MakeRoom(closing))
            break;
        if (freed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            if (std::unique_ptr<Connection> connection = TakeIdle(key, check)) {
                ++leased_;
                return connection;
            }
            if (MakeRoom(closing))
                break;
            throw Error(fmt::format("The database is busy: all {} connections are in use. Please try again.",
                                    limits_.maxConnections));
        }
    }
    ++opening_;
    peak_ = std::max(peak_, leased_ + opening_ + static_cast<int>(idle_.size()));
    lock.unlock();
    closing.clear();

    std::unique_ptr<Connection> connection;
    try {
        connection = opener_(settings);
    } catch (...) {
        lock.lock();
        --opening_;
        freed_.notify_one();
        throw;
    }
    lock.lock();
    --opening_;
    ++leased_;
    return connection;
}

void ConnectionPool::Give(const ConnectionSettings& settings, std::unique_ptr<Connection> connection, bool healthy)
{
    std::unique_ptr<Connection> closing;
    {
        std::lock_guard lock(mutex_);
        --leased_;
        if (healthy && connection != nullptr)
            idle_.push_back({KeyOf(settings), std::move(connection), std::chrono::steady_clock::now()});
        else
            closing = std::move(connection);
        freed_.notify_one();
    }
}

void ConnectionPool::CloseIdle(bool all)
{
    std::vector<std::unique_ptr<Connection>> closing;
    std::lock_guard lock(mutex_);
    if (all) {
        for (Idle& idle : idle_)
            closing.push_back(std::move(idle.connection));
        idle_.clear();
    } else {
        CloseExpired(std::chrono::steady_clock::now(), closing);
    }
    freed_.notify_all();
}

int ConnectionPool::OpenCount() const
{
    std::lock_guard lock(mutex_);
    return leased_ + opening_ + static_cast<int>(idle_.size());
}

int ConnectionPool::LeasedCount() const
{
    std::lock_guard lock(mutex_);
    return leased_;
}

int ConnectionPool::PeakOpenCount() const
{
    std::lock_guard lock(mutex_);
    return peak_;
}

void ConnectionPool::ResetPeak()
{
    std::lock_guard lock(mutex_);
    peak_ = leased_ + opening_ + static_cast<int>(idle_.size());
}

// ---- PooledConnection --------------------------------------------------------------------------

// An unknown protocol names no database: nothing read through it is kept for others, and
// opening it fails later with the driver's message.
static std::string IdentityOf(const ConnectionSettings& settings)
{
    try {
        return DatabaseIdentity(settings);
    } catch (const Error&) {
        return {};
    }
}

PooledConnection::PooledConnection(ConnectionPool& pool, ConnectionSettings settings, std::function<void()> onTake,
                                   std::function<void(const std::string&)> onUnavailable)
    : pool_(pool),
      settings_(std::move(settings)),
      identity_(IdentityOf(settings_)),
      onTake_(std::move(onTake)),
      onUnavailable_(std::move(onUnavailable))
{}

PooledConnection::~PooledConnection()
{
    Release();
}

// Nothing of the request has reached the database while no connection is held, so a failure
// to get one may be tried again; a statement that failed is never sent twice.
Connection& PooledConnection::Held()
{
    if (held_ != nullptr)
        return *held_;
    const PoolLimits limits = pool_.Limits();
    for (int attempt = 0;; ++attempt) {
        try {
            held_ = pool_.Take(settings_);
            break;
        } catch (const Unavailable& unavailable) {
            if (onUnavailable_)
                onUnavailable_(unavailable.DriverMessage());
            if (attempt >= limits.connectRetries)
                throw;
        }
        std::this_thread::sleep_for(limits.connectRetryPause);
    }
    failed_ = false;
    if (onTake_)
        onTake_();
    return *held_;
}

// A connection whose statement failed may be broken (the server went away); it is not handed
// to the next request.
template <class Step>
auto PooledConnection::Run(Step step) -> decltype(step(std::declval<Connection&>()))
{
    Connection& connection = Held();
    try {
        return step(connection);
    } catch (const Unavailable& unavailable) {
        failed_ = true;
        if (onUnavailable_)
            onUnavailable_(unavailable.DriverMessage());
        throw;
    } catch (...) {
        failed_ = true;
        throw;
    }
}

Rows PooledConnection::Query(const std::string& sql)
{
    ++statementCount_;
    return Run([&](Connection& c) { return c.Query(sql); });
}

long long PooledConnection::Execute(const std::string& sql)
{
    ++statementCount_;
    return Run([&](Connection& c) { return c.Execute(sql); });
}

std::unique_ptr<Cursor> PooledConnection::OpenCursor(const std::string& sql)
{
    ++statementCount_;
    return Run([&](Connection& c) { return c.OpenCursor(sql); });
}

Rows PooledConnection::Query(const std::string& sql, const Values& values)
{
    ++statementCount_;
    return Run([&](Connection& c) { return c.Query(sql, values); });
}

long long PooledConnection::Execute(const std::string& sql, const Values& values)
{
    ++statementCount_;
    return Run([&](Connection& c) { return c.Execute(sql, values); });
}

void PooledConnection::Begin()
{
    Run([](Connection& c) { c.Begin(); });
    inTransaction_ = true;
}

void PooledConnection::Commit()
{
    inTransaction_ = false;
    Run([](Connection& c) { c.Commit(); });
}

void PooledConnection::Rollback()
{
    inTransaction_ = false;
    Run([](Connection& c) { c.Rollback(); });
}

bool PooledConnection::Release()
{
    if (held_ == nullptr)
        return false;
    const bool leftOpen = inTransaction_;
    if (leftOpen) {
        inTransaction_ = false;
        try {
            held_->Rollback();
        } catch (const Error& e) {
            failed_ = true;
            std::fprintf(stderr, "Rolling back a transaction left open failed: %s\n", e.what());
        }
    }
    pool_.Give(settings_, std::move(held_), !failed_);
    failed_ = false;
    return leftOpen;
}

}  // namespace hw::db
