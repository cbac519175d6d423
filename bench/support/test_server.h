#pragma once
// The throwaway PostgreSQL server of scripts/testdb.sh as the benchmarks find it: through the
// variables the script prints (HOURWISE_TEST_PG_PORT, HOURWISE_TEST_DB_USER,
// HOURWISE_TEST_DB_PASSWORD), the server on 127.0.0.1.
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "data/db/connection.h"

namespace hw::bench {

inline std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

// The settings for `database` on that server; none when the variables name no server.
inline std::optional<db::ConnectionSettings> TestPostgres(const std::string& database)
{
    const std::string port = Env("HOURWISE_TEST_PG_PORT");
    if (port.empty())
        return std::nullopt;
    db::ConnectionSettings s;
    s.protocol = "postgresql";
    s.host = "127.0.0.1";
    s.port = std::stoi(port);
    s.user = Env("HOURWISE_TEST_DB_USER");
    s.password = Env("HOURWISE_TEST_DB_PASSWORD");
    s.database = database;
    return s;
}

// The machine's load average (1, 5 and 15 minutes), to print beside figures: other work on a
// shared machine moves them.
inline std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// How durable the PostgreSQL server behind `c` is, in one line for the figures. The throwaway
// server of scripts/testdb.sh runs without fsync and without synchronous commits: its writes
// cost less than on a server that waits for the disk at every commit.
inline std::string PostgresDurability(db::Connection& c)
{
    const auto setting = [&c](const std::string& name) { return c.Query("SHOW " + name).front().Text(name); };
    const std::string fsync = setting("fsync");
    const std::string synchronousCommit = setting("synchronous_commit");
    const bool durable = fsync == "on" && synchronousCommit != "off";
    return "PostgreSQL fsync=" + fsync + ", synchronous_commit=" + synchronousCommit +
           ", full_page_writes=" + setting("full_page_writes") +
           (durable ? " (durable: every commit waits for the disk)"
                    : " (NOT durable, a throwaway test server: commits do not wait for the disk, so writes cost less "
                      "here than on a production server)");
}

}  // namespace hw::bench
