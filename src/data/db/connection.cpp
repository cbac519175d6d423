#include "data/db/connection.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <set>
#include <string_view>

#include <fmt/format.h>
#include <soci/soci.h>

#include "base/ascii.h"
#include "data/db/driver_text.h"
#include "data/db/mysql_stream.h"
#include "data/db/schema.h"
#include "data/db/sqlite_writer.h"
#include "data/db/table_versions.h"
#include "data/dialect.h"

namespace hw::db {
namespace {

// ---- Reading values ---------------------------------------------------------------------------

std::string DateText(const std::tm& t)
{
    std::string text = fmt::format("{:04}-{:02}-{:02}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    if (t.tm_hour != 0 || t.tm_min != 0 || t.tm_sec != 0)
        text += fmt::format(" {:02}:{:02}:{:02}", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// Every value of a result becomes text here, whatever type the driver reports for it: numbers
// in their exact shortest form with ".", dates in ISO form. Binary columns are not read.
std::optional<std::string> ValueText(const soci::row& row, std::size_t i)
{
    if (row.get_indicator(i) == soci::i_null)
        return std::nullopt;
    switch (row.get_properties(i).get_data_type()) {
    case soci::dt_string:
        return row.get<std::string>(i);
    case soci::dt_double:
        return fmt::format("{}", row.get<double>(i));
    case soci::dt_integer:
        return std::to_string(row.get<int>(i));
    case soci::dt_long_long:
        return std::to_string(row.get<long long>(i));
    case soci::dt_unsigned_long_long:
        return std::to_string(row.get<unsigned long long>(i));
    case soci::dt_date:
        return DateText(row.get<std::tm>(i));
    case soci::dt_blob:
    case soci::dt_xml:
        break;
    }
    return std::nullopt;
}

std::shared_ptr<const std::vector<std::string>> ColumnNames(const soci::row& row)
{
    auto names = std::make_shared<std::vector<std::string>>();
    for (std::size_t i = 0; i < row.size(); ++i)
        names->push_back(CanonicalColumnName(row.get_properties(i).get_name()));
    return names;
}

// ---- Parsing texts ----------------------------------------------------------------------------

std::optional<double> ParseDouble(const std::string& text)
{
    double value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || begin == end)
        return std::nullopt;
    return value;
}

bool ReadNumber(const std::string& text, size_t& pos, size_t digits, int& out)
{
    if (pos + digits > text.size())
        return false;
    const auto value = ParseDigits(std::string_view(text).substr(pos, digits), digits);
    if (!value)
        return false;
    pos += digits;
    out = *value;
    return true;
}

bool ReadChar(const std::string& text, size_t& pos, char expected)
{
    if (pos >= text.size() || text[pos] != expected)
        return false;
    ++pos;
    return true;
}

// Milliseconds from a fraction such as ".25" or ".250123"; digits past the third are dropped.
bool ReadMilliseconds(const std::string& text, size_t& pos, int& ms)
{
    ms = 0;
    if (!ReadChar(text, pos, '.'))
        return true;
    int scale = 100;
    size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        ms += (text[pos] - '0') * scale;
        scale /= 10;
        ++pos;
    }
    return pos > start;
}

// "yyyy-MM-dd", optionally followed by " hh:mm", ":ss" and a fraction ("T" also separates).
std::optional<DateTime> ParseIsoDateTime(const std::string& text)
{
    size_t pos = 0;
    int year = 0, month = 0, day = 0;
    if (!ReadNumber(text, pos, 4, year) || !ReadChar(text, pos, '-') || !ReadNumber(text, pos, 2, month) ||
        !ReadChar(text, pos, '-') || !ReadNumber(text, pos, 2, day))
        return std::nullopt;
    std::optional<DateTime> date = TryEncodeDate(year, month, day);
    if (!date || pos == text.size())
        return date;

    int hour = 0, minute = 0, second = 0, ms = 0;
    if (!(ReadChar(text, pos, ' ') || ReadChar(text, pos, 'T')) || !ReadNumber(text, pos, 2, hour) ||
        !ReadChar(text, pos, ':') || !ReadNumber(text, pos, 2, minute))
        return std::nullopt;
    if (ReadChar(text, pos, ':') && (!ReadNumber(text, pos, 2, second) || !ReadMilliseconds(text, pos, ms)))
        return std::nullopt;
    if (pos != text.size() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return EncodeDateTime(year, month, day, hour, minute, second, ms);
}

// ---- Bound values ---------------------------------------------------------------------------

// Keeps the bound values at fixed addresses while their statement lives: the driver reads them
// when the statement runs.
class BoundValues {
public:
    void BindTo(soci::details::prepare_temp_type& statement, const Values& values)
    {
        for (const Value& value : values) {
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, std::monostate>) {
                        texts_.emplace_back();
                        statement, soci::use(texts_.back(), indicators_.emplace_back(soci::i_null));
                    } else if constexpr (std::is_same_v<T, std::string>) {
                        statement, soci::use(texts_.emplace_back(v));
                    } else if constexpr (std::is_same_v<T, long long>) {
                        statement, soci::use(integers_.emplace_back(v));
                    } else {
                        statement, soci::use(floats_.emplace_back(v));
                    }
                },
                value.Get());
        }
    }

private:
    std::deque<std::string> texts_;
    std::deque<long long> integers_;
    std::deque<double> floats_;
    std::deque<soci::indicator> indicators_;
};

// ---- The connection ---------------------------------------------------------------------------

// The first connection of a driver loads it and initialises its client library, which not every
// client library allows from two threads at once; later connections open in parallel.
void OpenSession(soci::session& session, const std::string& backend, const std::string& connectString)
{
    static std::mutex mutex;
    static std::set<std::string> initialised;
    std::unique_lock lock(mutex);
    if (initialised.count(backend) != 0) {
        lock.unlock();
        session.open(backend, connectString);
        return;
    }
    session.open(backend, connectString);
    initialised.insert(backend);
}

// Reads a SOCI rowset as it is fetched; the driver's own buffering is the only copy.
class SociCursor final : public Cursor {
public:
    SociCursor(soci::rowset<soci::row> rows, std::string protocol)
        : rows_(std::move(rows)), it_(rows_.begin()), protocol_(std::move(protocol))
    {}

    const Row* Next() override
    {
        if (ended_)
            return nullptr;  // past the end the iterator must not move
        try {
            if (started_)
                ++it_;
            started_ = true;
            if (it_ == rows_.end()) {
                ended_ = true;
                return nullptr;
            }
            const soci::row& row = *it_;
            if (!columns_)
                columns_ = ColumnNames(row);
            std::vector<std::optional<std::string>> values;
            values.reserve(row.size());
            for (std::size_t i = 0; i < row.size(); ++i)
                values.push_back(ValueText(row, i));
            current_.emplace(columns_, std::move(values), protocol_);
            return &*current_;
        } catch (const soci::soci_error& e) {
            throw Error(CleanDriverMessage(e.get_error_message()));
        }
    }

private:
    soci::rowset<soci::row> rows_;
    soci::rowset<soci::row>::const_iterator it_;
    std::string protocol_;
    bool started_ = false;
    bool ended_ = false;
    std::shared_ptr<const std::vector<std::string>> columns_;
    std::optional<Row> current_;
};

// A PostgreSQL server-side cursor read in batches: the driver stores each FETCH's rows whole,
// so a batch is all the client holds. The cursor lives in a transaction (its own, unless one is
// open), which also gives every batch the same snapshot of the data.
class PostgresStream final : public Cursor {
public:
    PostgresStream(soci::session& session, const std::string& sql, std::string protocol, std::size_t batchRows,
                   bool ownTransaction)
        : session_(session),
          protocol_(std::move(protocol)),
          fetch_(fmt::format("FETCH FORWARD {} FROM hw_stream", std::max<std::size_t>(batchRows, 1))),
          ownTransaction_(ownTransaction)
    {
        if (ownTransaction_)
            session_.begin();
        try {
            session_ << ("DECLARE hw_stream NO SCROLL CURSOR FOR " + sql);
        } catch (...) {
            if (ownTransaction_)
                session_.rollback();
            throw;
        }
    }

    ~PostgresStream() override
    {
        try {
            batch_.reset();
            if (ownTransaction_)
                session_.rollback();  // only read: ending it closes the cursor too
            else
                session_ << "CLOSE hw_stream";
        } catch (const soci::soci_error& e) {
            std::fprintf(stderr, "Closing a database cursor failed: %s\n", e.what());
        }
    }

    PostgresStream(const PostgresStream&) = delete;
    PostgresStream& operator=(const PostgresStream&) = delete;

    const Row* Next() override
    {
        while (!ended_) {
            if (batch_) {
                if (const Row* row = batch_->Next()) {
                    ++inBatch_;
                    return row;
                }
                // A short batch was the last one.
                ended_ = inBatch_ == 0;
                batch_.reset();
                continue;
            }
            try {
                batch_ = std::make_unique<SociCursor>(soci::rowset<soci::row>(session_.prepare << fetch_), protocol_);
            } catch (const soci::soci_error& e) {
                throw Error(CleanDriverMessage(e.get_error_message()));
            }
            inBatch_ = 0;
        }
        return nullptr;
    }

private:
    soci::session& session_;
    std::string protocol_;
    std::string fetch_;
    bool ownTransaction_;
    std::unique_ptr<SociCursor> batch_;
    std::size_t inBatch_ = 0;
    bool ended_ = false;
};

// The whole result read at once, for connections without a cursor of their own.
class RowsCursor final : public Cursor {
public:
    explicit RowsCursor(Rows rows) : rows_(std::move(rows)) {}
    const Row* Next() override { return next_ < rows_.size() ? &rows_[next_++] : nullptr; }

private:
    Rows rows_;
    size_t next_ = 0;
};

// A missing SQLite database file is made readable by the server's account alone before SQLite
// opens it: SQLite would create it with the umask's mode (often readable by every account), and
// gives its journal and WAL files the mode of the database file.
void CreatePrivateFile(const std::string& path)
{
    if (path.empty() || path == ":memory:")
        return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    // An existing file keeps its mode; any other failure is SQLite's to report.
}

class SociConnection final : public Connection {
public:
    explicit SociConnection(const ConnectionSettings& settings)
        : protocol_(settings.protocol), backend_(BackendName(settings.protocol)), identity_(DatabaseIdentity(settings))
    {
        std::string connectString = ConnectString(settings);
        if (backend_ == "sqlite3")
            CreatePrivateFile(SqliteFilePath(settings));
        if (backend_ == "sqlite3" && settings.database != ":memory:")
            sqliteFile_ = SqliteFile::For(identity_, connectString);
        try {
            OpenSession(session_, backend_, connectString);
            PrepareSession();
        } catch (const soci::soci_error& e) {
            throw Unavailable(settings.protocol + ": " + CleanDriverMessage(e.get_error_message(), settings.password));
        }
    }

    Rows Query(const std::string& sql) override { return Query(sql, {}); }

    long long Execute(const std::string& sql) override { return Execute(sql, {}); }

    Rows Query(const std::string& sql, const Values& values) override
    {
        ++statementCount_;
        const WriteNote note(*this, WrittenTable(sql));
        const SqliteWriteTurn turn(note.TurnNeeded() ? sqliteFile_.get() : nullptr, kWriteTurnTimeout);
        return Guarded([&] {
            BoundValues bound;
            soci::details::prepare_temp_type prepared = (session_.prepare << DriverText(sql));
            bound.BindTo(prepared, values);
            soci::rowset<soci::row> result(prepared);
            Rows rows;
            std::shared_ptr<const std::vector<std::string>> columns;
            for (const soci::row& row : result) {
                if (!columns)
                    columns = ColumnNames(row);
                std::vector<std::optional<std::string>> values;
                values.reserve(row.size());
                for (std::size_t i = 0; i < row.size(); ++i)
                    values.push_back(ValueText(row, i));
                rows.emplace_back(columns, std::move(values), protocol_);
            }
            return rows;
        });
    }

    std::unique_ptr<Cursor> OpenCursor(const std::string& sql) override
    {
        ++statementCount_;
        return Guarded([&]() -> std::unique_ptr<Cursor> {
            soci::rowset<soci::row> rows = (session_.prepare << DriverText(sql));
            return std::make_unique<SociCursor>(std::move(rows), protocol_);
        });
    }

    std::unique_ptr<Cursor> OpenStreamingCursor(const std::string& sql, std::size_t batchRows) override
    {
        if (backend_ == "mysql") {
            ++statementCount_;
            return OpenMySqlStream(session_, DriverText(sql), protocol_);
        }
        if (backend_ == "postgresql") {
            ++statementCount_;
            return Guarded([&]() -> std::unique_ptr<Cursor> {
                return std::make_unique<PostgresStream>(session_, sql, protocol_, batchRows, !inTransaction_);
            });
        }
        // SQLite's driver steps through the result one row at a time already.
        return OpenCursor(sql);
    }

    long long Execute(const std::string& sql, const Values& values) override
    {
        ++statementCount_;
        const WriteNote note(*this, WrittenTable(sql));
        const SqliteWriteTurn turn(note.TurnNeeded() ? sqliteFile_.get() : nullptr, kWriteTurnTimeout);
        return Guarded([&] {
            BoundValues bound;
            soci::details::prepare_temp_type prepared = (session_.prepare << DriverText(sql));
            bound.BindTo(prepared, values);
            soci::statement statement(prepared);
            statement.execute(true);
            return statement.get_affected_rows();
        });
    }

    void Begin() override
    {
        if (inTransaction_)
            throw Error("A transaction is already open on this connection.");
        // SQLite takes the write lock at once, so that a transaction that reads before it writes
        // cannot fail later because another connection wrote in between; the writers of this
        // process take their turn for it in arrival order.
        if (sqliteFile_ && !sqliteFile_->AcquireWrite(kWriteTurnTimeout))
            throw Error("database is locked");
        try {
            Guarded([&] {
                if (backend_ == "sqlite3")
                    session_ << "BEGIN IMMEDIATE";
                else
                    session_.begin();
            });
        } catch (...) {
            if (sqliteFile_)
                sqliteFile_->ReleaseWrite();
            throw;
        }
        inTransaction_ = true;
    }

    void Commit() override
    {
        const TransactionEnd end(*this);
        Guarded([&] { session_.commit(); });
        if (sqliteFile_)
            sqliteFile_->Committed();
    }

    void Rollback() override
    {
        const TransactionEnd end(*this);
        Guarded([&] { session_.rollback(); });
    }

    const std::string& Protocol() const override { return protocol_; }
    long long StatementCount() const override { return statementCount_; }
    std::string Identity() const override { return identity_; }

private:
    // A write statement moves its table's counter when it has run (whether it succeeded or
    // not), and again when its transaction ends: readers between the two keep nothing.
    class WriteNote {
    public:
        WriteNote(SociConnection& c, std::string table) : c_(c), table_(std::move(table)) {}
        ~WriteNote()
        {
            if (table_.empty())
                return;
            TableVersions::Shared().Bump(c_.identity_, table_);
            if (c_.inTransaction_)
                c_.writtenInTransaction_.push_back(table_);
            else if (c_.sqliteFile_)
                c_.sqliteFile_->Committed();
        }
        // A write outside a transaction takes the turn to write for itself.
        bool TurnNeeded() const { return !table_.empty() && !c_.inTransaction_; }
        WriteNote(const WriteNote&) = delete;
        WriteNote& operator=(const WriteNote&) = delete;

    private:
        SociConnection& c_;
        std::string table_;
    };

    // Ends the transaction on every way out: its writes counted again, the turn to write given
    // back.
    class TransactionEnd {
    public:
        explicit TransactionEnd(SociConnection& c) : c_(c), open_(c.inTransaction_) {}
        ~TransactionEnd()
        {
            c_.inTransaction_ = false;
            for (const std::string& table : c_.writtenInTransaction_)
                TableVersions::Shared().Bump(c_.identity_, table);
            c_.writtenInTransaction_.clear();
            if (open_ && c_.sqliteFile_)
                c_.sqliteFile_->ReleaseWrite();
        }
        TransactionEnd(const TransactionEnd&) = delete;
        TransactionEnd& operator=(const TransactionEnd&) = delete;

    private:
        SociConnection& c_;
        bool open_;
    };

    // Runs one step on the driver, turning its failures into the error types of this layer: a
    // failure after which the connection no longer reaches its server is Unavailable.
    template <class Step>
    auto Guarded(Step step) -> decltype(step())
    {
        try {
            return step();
        } catch (const soci::soci_error& e) {
            const std::string message = CleanDriverMessage(e.get_error_message());
            if (e.get_error_category() == soci::soci_error::connection_error || !session_.is_connected())
                throw Unavailable(protocol_ + ": " + message);
            throw Error(message);
        }
    }

public:
    // The drivers' own check: an empty statement on PostgreSQL, a ping on MariaDB.
    bool Alive() override { return session_.is_connected(); }

private:
    std::string DriverText(const std::string& sql) const { return backend_ == "mysql" ? MySqlStatementText(sql) : sql; }

    // Settings every statement of the system relies on; a failure here fails the connect.
    void PrepareSession()
    {
        if (backend_ == "sqlite3") {
            std::string journalMode;
            session_ << "PRAGMA journal_mode=WAL", soci::into(journalMode);
            session_ << "PRAGMA busy_timeout=10000";
            // The file's checkpointing thread moves the log, not the commit of a request.
            if (sqliteFile_)
                session_ << "PRAGMA wal_autocheckpoint=0";
        } else if (backend_ == "postgresql") {
            // A server may default to other date styles or to backslash escapes in literals;
            // dates must come back in ISO form and doubled quotes must be the only escape.
            session_ << "SET DateStyle = 'ISO, YMD'";
            session_ << "SET standard_conforming_strings = on";
        } else if (backend_ == "mysql") {
            // Doubled single quotes must be the only escape and double quotes must delimit
            // names, as in every other database; the server's other modes are kept.
            session_ << "SET NAMES utf8mb4";
            session_ << "SET SESSION sql_mode = TRIM(BOTH ',' FROM CONCAT(@@SESSION.sql_mode, "
                        "',ANSI_QUOTES,NO_BACKSLASH_ESCAPES'))";
        }
    }

    // How long a writer of this process waits for its turn; SQLite's busy time-out for writers
    // of other processes is the same.
    static constexpr std::chrono::milliseconds kWriteTurnTimeout{10000};

    std::string protocol_;
    std::string backend_;
    std::string identity_;
    std::shared_ptr<SqliteFile> sqliteFile_;
    soci::session session_;
    long long statementCount_ = 0;
    bool inTransaction_ = false;
    std::vector<std::string> writtenInTransaction_;
};

}  // namespace

// ---- Row --------------------------------------------------------------------------------------

Row::Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<std::optional<std::string>> values,
         std::string protocol)
    : columns_(std::move(columns)), values_(std::move(values)), protocol_(std::move(protocol))
{}

// Names come back in the schema's spelling (CanonicalColumnName), which is how the code writes
// them too: the exact comparison finds them, and letter case is only looked at when it fails.
std::size_t Row::IndexOf(const std::string& column) const
{
    const std::vector<std::string>& columns = *columns_;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == column)
            return i;
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        if (EqualsIgnoreCase(columns[i], column))
            return i;
    }
    throw Error(fmt::format("The result has no column \"{}\".", column));
}

const std::optional<std::string>& Row::At(std::size_t column) const
{
    if (column >= values_.size())
        throw Error(fmt::format("The result has no column {} (it has {}).", column + 1, values_.size()));
    return values_[column];
}

bool Row::Has(const std::string& column) const
{
    for (const std::string& name : *columns_) {
        if (EqualsIgnoreCase(name, column))
            return true;
    }
    return false;
}

bool Row::IsNull(const std::string& column) const
{
    return IsNull(IndexOf(column));
}

std::string Row::Text(const std::string& column) const
{
    return Text(IndexOf(column));
}

double Row::Float(const std::string& column) const
{
    return Float(IndexOf(column));
}

long long Row::Int(const std::string& column) const
{
    return Int(IndexOf(column));
}

std::optional<DateTime> Row::Date(const std::string& column) const
{
    return Date(IndexOf(column));
}

bool Row::Bool(const std::string& column) const
{
    return Bool(IndexOf(column));
}

bool Row::IsNull(std::size_t column) const
{
    return !At(column).has_value();
}

std::string Row::Text(std::size_t column) const
{
    return At(column).value_or(std::string());
}

double Row::Float(std::size_t column) const
{
    const std::optional<std::string>& value = At(column);
    if (!value || value->empty())
        return 0;
    std::optional<double> number = ParseDouble(*value);
    if (!number)
        throw Error(fmt::format("Column \"{}\" holds \"{}\", which is not a number.", ColumnName(column), *value));
    return *number;
}

long long Row::Int(std::size_t column) const
{
    const std::optional<std::string>& value = At(column);
    if (!value || value->empty())
        return 0;
    long long whole = 0;
    auto [ptr, ec] = std::from_chars(value->data(), value->data() + value->size(), whole);
    if (ec == std::errc() && ptr == value->data() + value->size())
        return whole;
    return std::llround(Float(column));
}

std::optional<DateTime> Row::Date(std::size_t column) const
{
    const std::optional<std::string>& value = At(column);
    if (!value || value->empty())
        return std::nullopt;
    std::optional<DateTime> date = ParseIsoDateTime(*value);
    if (!date)
        throw Error(fmt::format("Column \"{}\" holds \"{}\", which is not a date.", ColumnName(column), *value));
    return date;
}

bool Row::Bool(std::size_t column) const
{
    const std::optional<std::string>& value = At(column);
    if (!value || value->empty())
        return false;
    if (ReadsBooleansNatively(protocol_)) {
        if (EqualsIgnoreCase(*value, "true"))
            return true;
        if (EqualsIgnoreCase(*value, "false"))
            return false;
    }
    return Float(column) != 0;
}

std::string Row::ColumnName(std::size_t column) const
{
    return column < columns_->size() ? (*columns_)[column] : std::to_string(column + 1);
}

std::unique_ptr<Cursor> Connection::OpenCursor(const std::string& sql)
{
    return std::make_unique<RowsCursor>(Query(sql));
}

std::unique_ptr<Cursor> Connection::OpenStreamingCursor(const std::string& sql, std::size_t)
{
    return OpenCursor(sql);
}

// ---- Opening and transactions -----------------------------------------------------------------

std::unique_ptr<Connection> Open(const ConnectionSettings& settings)
{
    return std::make_unique<SociConnection>(settings);
}

std::string DriverMessageOf(const std::exception& failure)
{
    if (const auto* unavailable = dynamic_cast<const Unavailable*>(&failure))
        return unavailable->DriverMessage();
    return failure.what();
}

Transaction::Transaction(Connection& c) : c_(c)
{
    c_.Begin();
}

Transaction::~Transaction()
{
    if (done_)
        return;
    try {
        c_.Rollback();
    } catch (const Error& e) {
        // A destructor must not throw; the database discards the open transaction with the
        // connection anyway.
        std::fprintf(stderr, "Rolling back a transaction failed: %s\n", e.what());
    }
}

void Transaction::Commit()
{
    c_.Commit();
    done_ = true;
}

}  // namespace hw::db
