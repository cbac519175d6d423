#include "data/db/table_versions.h"

#include <cctype>

#include <fmt/format.h>

#include "base/ascii.h"
#include "data/db/driver_text.h"

namespace hw::db {
namespace {

// Reads the words of a statement's head: keywords and names, with quotes and brackets taken
// off, blanks and comments skipped. Enough to find the table of a write statement.
class Words {
public:
    explicit Words(std::string_view sql) : sql_(sql) {}

    // The next word, lower case; empty at the end or at anything that is not a word.
    std::string Next()
    {
        SkipBlanks();
        if (at_ >= sql_.size())
            return {};
        const char open = sql_[at_];
        if (open == '"' || open == '`' || open == '[') {
            const char close = open == '[' ? ']' : open;
            const std::size_t end = sql_.find(close, at_ + 1);
            if (end == std::string_view::npos)
                return {};
            std::string word = AsciiLowerCase(sql_.substr(at_ + 1, end - at_ - 1));
            at_ = end + 1;
            return word;
        }
        const std::size_t begin = at_;
        while (at_ < sql_.size() && (std::isalnum(static_cast<unsigned char>(sql_[at_])) || sql_[at_] == '_' ||
                                     sql_[at_] == '$' || sql_[at_] == '#'))
            ++at_;
        return AsciiLowerCase(sql_.substr(begin, at_ - begin));
    }

    // A name that may carry a schema ("dbo.Clients"): the last part.
    std::string Name()
    {
        std::string name = Next();
        while (at_ < sql_.size() && sql_[at_] == '.') {
            ++at_;
            name = Next();
        }
        return name;
    }

    // Whether the word occurs anywhere from here on (inside literals too: a false "yes" only
    // costs a reader its cached rows).
    bool Contains(std::string_view word) const
    {
        Words rest = *this;
        while (!rest.AtEnd()) {
            const std::size_t before = rest.at_;
            if (rest.Next() == word)
                return true;
            if (rest.at_ == before)
                ++rest.at_;  // punctuation or a quote: step over it
        }
        return false;
    }

    bool AtEnd() const { return at_ >= sql_.size(); }

private:
    void SkipBlanks()
    {
        for (;;) {
            while (at_ < sql_.size() && std::isspace(static_cast<unsigned char>(sql_[at_])))
                ++at_;
            if (sql_.substr(at_, 2) == "--") {
                const std::size_t end = sql_.find('\n', at_);
                at_ = end == std::string_view::npos ? sql_.size() : end + 1;
            } else if (sql_.substr(at_, 2) == "/*") {
                const std::size_t end = sql_.find("*/", at_ + 2);
                at_ = end == std::string_view::npos ? sql_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    std::string_view sql_;
    std::size_t at_ = 0;
};

}  // namespace

std::string DatabaseIdentity(const ConnectionSettings& settings)
{
    const std::string backend = BackendName(settings.protocol);
    if (backend == "sqlite3")
        return backend + ":" + SqliteFilePath(settings);
    return fmt::format("{}://{}:{}/{}", backend, settings.host, settings.port, settings.database);
}

std::string WrittenTable(std::string_view sql)
{
    Words words(sql);
    const std::string verb = words.Next();
    if (verb == "select" || verb == "show" || verb == "explain" || verb == "values")
        return {};
    if (verb == "with") {
        // A common table expression leads a read unless a write follows it.
        for (const char* write : {"insert", "update", "delete", "merge"}) {
            if (words.Contains(write))
                return "*";
        }
        return {};
    }
    const auto known = [](std::string table) { return table.empty() ? std::string("*") : table; };
    if (verb == "insert" || verb == "replace" || verb == "merge") {
        std::string word = words.Next();
        if (word == "or") {  // INSERT OR REPLACE INTO t
            words.Next();
            word = words.Next();
        }
        if (word == "ignore")  // INSERT IGNORE INTO t
            word = words.Next();
        return word == "into" ? known(words.Name()) : "*";
    }
    if (verb == "update") {
        std::string table = words.Name();
        if (table == "or") {  // UPDATE OR IGNORE t
            words.Next();
            table = words.Name();
        }
        return known(table);
    }
    if (verb == "delete")
        return words.Next() == "from" ? known(words.Name()) : "*";
    if (verb == "truncate") {
        Words rest = words;
        return rest.Next() == "table" ? known(rest.Name()) : known(words.Name());
    }
    return "*";
}

TableVersions& TableVersions::Shared()
{
    static TableVersions versions;
    return versions;
}

void TableVersions::Bump(const std::string& database, const std::string& table)
{
    std::lock_guard lock(mutex_);
    auto found = databases_.find(database);
    if (found == databases_.end())
        found = databases_.emplace(database, Database{}).first;
    if (table == "*")
        ++found->second.everyTable;
    else
        ++found->second.tables[table];
}

std::uint64_t TableVersions::VersionLocked(const Database& db, std::string_view table) const
{
    const auto found = db.tables.find(table);
    return db.everyTable + (found == db.tables.end() ? 0 : found->second);
}

std::uint64_t TableVersions::Version(const std::string& database, std::string_view table) const
{
    std::lock_guard lock(mutex_);
    const auto found = databases_.find(database);
    return found == databases_.end() ? 0 : VersionLocked(found->second, AsciiLowerCase(table));
}

std::vector<std::uint64_t> TableVersions::Versions(const std::string& database,
                                                   const std::vector<std::string>& tables) const
{
    std::vector<std::uint64_t> versions;
    versions.reserve(tables.size());
    std::lock_guard lock(mutex_);
    const auto found = databases_.find(database);
    for (const std::string& table : tables)
        versions.push_back(found == databases_.end() ? 0 : VersionLocked(found->second, AsciiLowerCase(table)));
    return versions;
}

}  // namespace hw::db
