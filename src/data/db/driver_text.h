#pragma once
// How connection settings and statement texts are put into the words of each database driver.
// Pure text functions: nothing here opens a connection.
#include <string>
#include <string_view>

#include "data/db/connection.h"

namespace hw::db {

// The driver that serves a protocol name, compared case-sensitively like the dialect families:
// "mysql*" -> "mysql", "postgresql*" -> "postgresql", "firebird*" and "interbase*" -> "firebird",
// "mssql", "ado", "sybase", "db2" and "oracle*" -> "odbc", "sqlite*" -> "sqlite3".
// Throws Error naming the protocol when none fits.
std::string BackendName(const std::string& protocol);

// The file of an sqlite database: a relative name is taken inside the data folder.
std::string SqliteFilePath(const ConnectionSettings& settings);

// The connect string of the protocol's driver, each value quoted by that driver's own rules so
// that passwords holding blanks, quotes or backslashes arrive intact. Port 0 leaves the port to
// the driver. Throws Error when a value cannot be expressed for the driver at all.
std::string ConnectString(const ConnectionSettings& settings);

// The statement as the MySQL driver layer must receive it. That layer looks for ":name"
// placeholders and, while doing so, takes a backslash before a quote inside a text literal for
// an escape; the server (with NO_BACKSLASH_ESCAPES) does not. A text that ends in a backslash
// would make the two disagree about where literals end, and the layer would cut the statement
// short at the next colon. Such literals (a quote after an odd run of backslashes) are sent in
// the equivalent form _utf8mb4 X'<hex>'; all others pass unchanged. Comments, which may hold a
// lone quote, are dropped.
std::string MySqlStatementText(const std::string& sql);

// A driver message as one readable line: the driver layer's own preambles, the echo of the
// statement text and the position markers are dropped, and the password (when given) is
// blanked out wherever it appears, also in its percent-encoded form.
std::string CleanDriverMessage(const std::string& message, const std::string& password = "");

}  // namespace hw::db
