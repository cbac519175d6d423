/*
 * Hands out values read earlier while their tables' write counters and their age allow it. Get
 * asks Find first; on a miss it takes a Snapshot, runs the read and gives both to Keep, which
 * compares the counters again before storing. One mutex guards the map and its byte total, and is
 * not held during the read.
 */
#include "data/db/read_cache.h"

#include "data/db/table_versions.h"

namespace hw::db {

ReadCache& ReadCache::Shared()
{
    static ReadCache cache;
    return cache;
}

ReadCache::Snapshot ReadCache::Take(const std::string& database, const std::vector<std::string>& tables) const
{
    return {TableVersions::Shared().Versions(database, tables), Clock::now()};
}

std::shared_ptr<const void> ReadCache::Find(const std::string& fullKey, const std::string& database,
                                            const std::vector<std::string>& tables)
{
    const Snapshot now = Take(database, tables);
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(fullKey);
    if (found == entries_.end())
        return nullptr;
    const Entry& entry = found->second;
    // The versions follow the order of the tables, so an entry kept for a different list counts as
    // a miss.
    if (entry.tables == tables && entry.read.versions == now.versions && now.at - entry.read.at < maxAge_)
        return entry.value;
    bytes_ -= entry.bytes;
    entries_.erase(found);
    return nullptr;
}

void ReadCache::Keep(const std::string& fullKey, const Snapshot& before, const std::vector<std::string>& tables,
                     std::shared_ptr<const void> value, std::size_t bytes)
{
    // A write that ran meanwhile may or may not be in what was read: keep nothing then.
    const std::string database = fullKey.substr(0, fullKey.find('\n'));
    if (TableVersions::Shared().Versions(database, tables) != before.versions)
        return;
    std::lock_guard lock(mutex_);
    if (bytes > maxBytes_)
        return;
    if (bytes_ + bytes > maxBytes_) {
        entries_.clear();
        bytes_ = 0;
    }
    // Two sessions that missed at once both keep their value: the later replaces the earlier,
    // whose bytes come off first.
    auto [it, inserted] = entries_.try_emplace(fullKey);
    if (!inserted)
        bytes_ -= it->second.bytes;
    it->second = Entry{database, tables, before, std::move(value), bytes};
    bytes_ += bytes;
}

void ReadCache::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    bytes_ = 0;
}

std::size_t ReadCache::Bytes() const
{
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::size_t TextsBytes(const std::vector<std::string>& texts)
{
    std::size_t bytes = sizeof(texts);
    // Up to 15 characters count as lying inside the string object; a text of 20 adds 21 bytes,
    // with its closing null.
    for (const std::string& text : texts)
        bytes += sizeof(std::string) + (text.size() > 15 ? text.size() + 1 : 0);
    return bytes;
}

}  // namespace hw::db
