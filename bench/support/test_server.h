#pragma once
// The throwaway PostgreSQL server of scripts/testdb.sh as the benchmarks find it: through the
// variables the script prints (HOURWISE_TEST_PG_PORT, HOURWISE_TEST_DB_USER,
// HOURWISE_TEST_DB_PASSWORD), the server on 127.0.0.1.
#include <cstdlib>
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

}  // namespace hw::bench
