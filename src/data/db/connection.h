#pragma once
// The session's database connection: open by protocol name, statements as text, rows read by
// column name. One small interface so that a pool can replace it later without touching pages.
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/datetime.h"

namespace hw::db {

// The one error type of the database layer; carries the driver's message as the user sees it.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database cannot be reached: a connection could not be opened, or it broke under a
// statement. What users see is one plain sentence; the driver's words are for the error log.
class Unavailable : public Error {
public:
    explicit Unavailable(std::string driverMessage) : Error(kText), driverMessage_(std::move(driverMessage)) {}
    const std::string& DriverMessage() const { return driverMessage_; }

    static constexpr const char* kText = "The database is not available right now. Please try again in a moment.";

private:
    std::string driverMessage_;
};

// The driver's words of a failure: those of Unavailable, else the message itself.
std::string DriverMessageOf(const std::exception& failure);

struct ConnectionSettings {
    std::string protocol;  // "sqlite", "postgresql", "mysql-5", ...
    std::string host;
    int port = 0;          // 0 = the driver's default
    std::string database;  // for sqlite a file path; relative paths resolve against dataFolder
    std::string user;
    std::string password;
    std::string dataFolder;  // with trailing separator
};

// One result row. Columns are found by name without regard to letter case, or by their position
// in the statement's select list (0 first): code that reads many rows of a statement it wrote
// reads by position, which costs no search.
class Row {
public:
    Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<std::optional<std::string>> values,
        std::string protocol);

    bool Has(const std::string& column) const;
    bool IsNull(const std::string& column) const;
    std::string Text(const std::string& column) const;              // null -> ""
    double Float(const std::string& column) const;                  // null -> 0
    long long Int(const std::string& column) const;                 // null -> 0
    std::optional<DateTime> Date(const std::string& column) const;  // null -> nullopt
    bool Bool(const std::string& column) const;                     // by the protocol's rule
    // The same by position; a position past the last column throws Error.
    bool IsNull(std::size_t column) const;
    std::string Text(std::size_t column) const;
    double Float(std::size_t column) const;
    long long Int(std::size_t column) const;
    std::optional<DateTime> Date(std::size_t column) const;
    bool Bool(std::size_t column) const;
    const std::vector<std::string>& Columns() const { return *columns_; }

private:
    std::size_t IndexOf(const std::string& column) const;
    const std::optional<std::string>& At(std::size_t column) const;
    std::string ColumnName(std::size_t column) const;
    std::shared_ptr<const std::vector<std::string>> columns_;
    std::vector<std::optional<std::string>> values_;
    std::string protocol_;
};

using Rows = std::vector<Row>;

// A value bound to a placeholder of a statement: text, a whole number, a number or null. What a
// user typed goes to the database this way, never pasted into the statement text. Flags are
// bound as 1 and 0, the way the schema stores them.
class Value {
public:
    Value() = default;  // null
    Value(std::nullptr_t) {}
    Value(std::string text) : value_(std::move(text)) {}
    Value(const char* text) : value_(std::string(text)) {}
    Value(std::string_view text) : value_(std::string(text)) {}
    Value(bool flag) : value_(flag ? 1LL : 0LL) {}
    Value(int number) : value_(static_cast<long long>(number)) {}
    Value(long number) : value_(static_cast<long long>(number)) {}
    Value(long long number) : value_(number) {}
    Value(double number) : value_(number) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
    const std::variant<std::monostate, std::string, long long, double>& Get() const { return value_; }
    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::monostate, std::string, long long, double> value_;
};

using Values = std::vector<Value>;

// The rows of a running query, read one at a time.
class Cursor {
public:
    virtual ~Cursor() = default;
    // The next row, or nullptr after the last; the row stays valid until the next call.
    // Throws Error when the driver fails while reading.
    virtual const Row* Next() = 0;
};

class Connection {
public:
    virtual ~Connection() = default;
    // Runs a statement that returns rows and reads them all.
    virtual Rows Query(const std::string& sql) = 0;
    // Runs a statement that returns rows and hands them out one at a time, so that a long
    // result is not copied into memory in full (reports read thousands of rows this way). The
    // connection must outlive the cursor; other statements may run while it is open.
    virtual std::unique_ptr<Cursor> OpenCursor(const std::string& sql);
    // Like OpenCursor, but the client holds at most `batchRows` rows of the result at a time
    // on every database (docs/database.md says how each driver does it). No other statement
    // may run on this connection until the cursor is gone: a report reads its sub-queries on
    // a second connection. Closing the cursor early may read out the rest of the result.
    virtual std::unique_ptr<Cursor> OpenStreamingCursor(const std::string& sql, std::size_t batchRows);
    // Runs a statement without rows; returns the number of rows it changed.
    virtual long long Execute(const std::string& sql) = 0;
    // The same with bound values: placeholders are written ":name" (any name, each used once)
    // and take `values` in the order they appear, as in
    //   db.Query("SELECT Name FROM Clients WHERE ClientID=:id", {typedId});
    // The statement texts without placeholders keep the functions above; report SQL too.
    virtual Rows Query(const std::string& sql, const Values& values) = 0;
    virtual long long Execute(const std::string& sql, const Values& values) = 0;
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual const std::string& Protocol() const = 0;
    // Statements run since the connection opened (for benchmarks).
    virtual long long StatementCount() const = 0;
    // Names the database (DatabaseIdentity of table_versions.h): connections to the same
    // database give the same text. Empty when the connection cannot tell; what is read through
    // it is then never kept for others (ReadCache).
    virtual std::string Identity() const { return {}; }
    // Whether the connection still reaches its server, asked with the cheapest round trip the
    // driver has; false when it does not (the connection is then of no further use).
    virtual bool Alive() { return true; }
};

// Opens a connection; throws Unavailable with the driver's message and the protocol named.
std::unique_ptr<Connection> Open(const ConnectionSettings& settings);

// Commits on Commit(); rolls back when left without a commit.
class Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Connection& c_;
    bool done_ = false;
};

}  // namespace hw::db
