#pragma once
// Row-by-row reading on a SOCI MySQL/MariaDB connection. SOCI's MySQL driver stores a whole
// result in the client before the first row is read; this cursor uses the client library's
// unbuffered reading (mysql_use_result) on the same connection instead, so that the client
// holds one row at a time however long the result is.
#include <memory>
#include <string>

#include "data/db/connection.h"

namespace soci {
class session;
}

namespace hw::db {

// Runs `sql` (already in the MySQL dialect) on the session, which must be a "mysql" SOCI
// session. The connection runs no other statement until the cursor is gone; destroying it
// before the end reads out the rest of the result. Throws Error when the statement fails.
std::unique_ptr<Cursor> OpenMySqlStream(soci::session& session, const std::string& sql, const std::string& protocol);

}  // namespace hw::db
