#pragma once
// What was read from tables that are rarely written (clients, projects, tasks, ...), kept for
// the whole process: every session's pages offer the same lists, and reading 5,000 tasks again
// for each page costs more than the page. A kept value is handed out only while none of the
// tables it was read from has been written (TableVersions counts the writes of this process) and
// for at most a minute, which bounds how long a change made outside the process (another server,
// an SQL tool) stays unseen. Bounded in size; when full it starts afresh.
//
//   auto tasks = db::ReadCache::Shared().Get<PickList>(db, "tasks|" + sql, {"Tasks"}, [&] {
//       return ReadTheTasks(db, sql);
//   });
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/db/connection.h"

namespace hw::db {

class ReadCache {
public:
    using Clock = std::chrono::steady_clock;

    explicit ReadCache(std::size_t maxBytes = 64u << 20, std::chrono::seconds maxAge = std::chrono::seconds(60))
        : maxBytes_(maxBytes), maxAge_(maxAge)
    {}

    static ReadCache& Shared();

    // The value kept for `key` on c's database when it is still good, else read() run now and its
    // result kept (unless a table was written while it ran). A connection that cannot name its
    // database (Connection::Identity empty) gets read() every time. `bytes` tells what a value
    // costs in memory, for the bound.
    template <class T>
    std::shared_ptr<const T> Get(Connection& c, const std::string& key, const std::vector<std::string>& tables,
                                 const std::function<T()>& read,
                                 const std::function<std::size_t(const T&)>& bytes = nullptr)
    {
        const std::string database = c.Identity();
        if (database.empty())
            return std::make_shared<const T>(read());
        const std::string fullKey = database + '\n' + key;
        if (auto kept = Find(fullKey, database, tables))
            return std::static_pointer_cast<const T>(kept);
        const Snapshot before = Take(database, tables);
        auto value = std::make_shared<const T>(read());
        Keep(fullKey, before, tables, value, bytes ? bytes(*value) : sizeof(T));
        return value;
    }

    void Clear();
    std::size_t Bytes() const;

private:
    struct Snapshot {
        std::vector<std::uint64_t> versions;
        Clock::time_point at;
    };
    struct Entry {
        std::string database;
        std::vector<std::string> tables;
        Snapshot read;
        std::shared_ptr<const void> value;
        std::size_t bytes = 0;
    };

    std::shared_ptr<const void> Find(const std::string& fullKey, const std::string& database,
                                     const std::vector<std::string>& tables);
    Snapshot Take(const std::string& database, const std::vector<std::string>& tables) const;
    void Keep(const std::string& fullKey, const Snapshot& before, const std::vector<std::string>& tables,
              std::shared_ptr<const void> value, std::size_t bytes);

    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::size_t bytes_ = 0;
    std::size_t maxBytes_;
    std::chrono::seconds maxAge_;
};

// What a list of texts costs in memory, for ReadCache's bound.
std::size_t TextsBytes(const std::vector<std::string>& texts);

}  // namespace hw::db
