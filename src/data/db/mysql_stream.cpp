/*
 * Runs one MySQL statement directly on the connection of a SOCI session and hands out its rows one
 * at a time, without holding the whole result in memory. OpenMySqlStream builds the cursor and
 * runs the statement, which fixes the column names and types; each Next then fetches one row and
 * converts its values by those types. The connection is borrowed from the session, so the session
 * must outlive the cursor. Until the rows are read to the end or the cursor is destroyed, that
 * connection cannot run another statement.
 */
#include "data/db/mysql_stream.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <soci/mysql/soci-mysql.h>
#include <soci/soci.h>

#include "data/db/driver_text.h"
#include "data/db/schema.h"

namespace hw::db {
namespace {

bool IsFloatingType(enum_field_types type)
{
    return type == MYSQL_TYPE_DECIMAL || type == MYSQL_TYPE_NEWDECIMAL || type == MYSQL_TYPE_FLOAT ||
           type == MYSQL_TYPE_DOUBLE;
}

bool IsDateType(enum_field_types type)
{
    return type == MYSQL_TYPE_DATE || type == MYSQL_TYPE_DATETIME || type == MYSQL_TYPE_TIMESTAMP ||
           type == MYSQL_TYPE_NEWDATE;
}

// The text protocol sends every value as text; it is brought to the form the buffered road
// gives (connection.cpp's ValueText), so that a report reads the same values either way:
// numbers in their shortest form, dates without a time of midnight or fractions of a second.
std::string NormalisedText(const char* data, unsigned long length, enum_field_types type)
{
    std::string text(data, length);
    if (IsFloatingType(type)) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // Only a text that parses as a number to its last character is rewritten, so "1.50"
        // becomes "1.5"; anything else falls through unchanged.
        if (end != text.c_str() && *end == '\0')
            return fmt::format("{}", value);
    } else if (IsDateType(type)) {
        // Without a dot, find gives npos and the whole text stays. "2024-03-01 00:00:00.000000" is
        // first cut to 19 characters, then to "2024-03-01".
        text = text.substr(0, text.find('.'));
        if (text.size() == 19 && text.compare(10, 9, " 00:00:00") == 0)
            text.resize(10);
    }
    return text;
}

class MySqlStream final : public Cursor {
public:
    MySqlStream(MYSQL* connection, std::string protocol) : connection_(connection), protocol_(std::move(protocol)) {}

    ~MySqlStream() override
    {
        // Frees the result; the client library reads out the rows not yet read.
        if (result_ != nullptr)
            mysql_free_result(result_);
    }

    // The cursor owns result_; a copy would free it a second time.
    MySqlStream(const MySqlStream&) = delete;
    MySqlStream& operator=(const MySqlStream&) = delete;

    void Run(const std::string& sql)
    {
        if (mysql_real_query(connection_, sql.data(), sql.size()) != 0)
            Fail();
        result_ = mysql_use_result(connection_);
        if (result_ == nullptr) {
            // A null result is ambiguous: a non-zero field count means the statement should have
            // produced columns, so fetching them failed.
            if (mysql_field_count(connection_) != 0)
                Fail();
            return;  // a statement without rows
        }
        const unsigned count = mysql_num_fields(result_);
        const MYSQL_FIELD* fields = mysql_fetch_fields(result_);
        auto names = std::make_shared<std::vector<std::string>>();
        for (unsigned i = 0; i < count; ++i) {
            names->push_back(CanonicalColumnName(std::string(fields[i].name, fields[i].name_length)));
            types_.push_back(fields[i].type);
        }
        columns_ = std::move(names);
    }

    const Row* Next() override
    {
        if (result_ == nullptr)
            return nullptr;
        MYSQL_ROW row = mysql_fetch_row(result_);
        if (row == nullptr) {
            // A null row means either the end or a broken read, and only the error number tells
            // them apart. Number and text are taken before the result is freed, while they still
            // belong to this fetch.
            const bool failed = mysql_errno(connection_) != 0;
            const std::string message = failed ? mysql_error(connection_) : "";
            mysql_free_result(result_);
            result_ = nullptr;
            if (failed)
                throw Error(CleanDriverMessage(message));
            return nullptr;
        }
        // The lengths hold for this row only, and let values contain zero bytes.
        const unsigned long* lengths = mysql_fetch_lengths(result_);
        std::vector<std::optional<std::string>> values;
        values.reserve(types_.size());
        for (std::size_t i = 0; i < types_.size(); ++i) {
            if (row[i] == nullptr)
                values.emplace_back();
            else
                values.emplace_back(NormalisedText(row[i], lengths[i], types_[i]));
        }
        // Replaces the previous row, so a pointer from an earlier Next must not be used after this
        // call.
        current_.emplace(columns_, std::move(values), protocol_);
        return &*current_;
    }

private:
    [[noreturn]] void Fail() { throw Error(CleanDriverMessage(mysql_error(connection_))); }

    MYSQL* connection_;
    std::string protocol_;
    MYSQL_RES* result_ = nullptr;
    std::shared_ptr<const std::vector<std::string>> columns_;
    std::vector<enum_field_types> types_;
    std::optional<Row> current_;
};

}  // namespace

std::unique_ptr<Cursor> OpenMySqlStream(soci::session& session, const std::string& sql, const std::string& protocol)
{
    // The cast is unchecked: the session must have been opened with the MySQL backend.
    auto* backend = static_cast<soci::mysql_session_backend*>(session.get_backend());
    auto cursor = std::make_unique<MySqlStream>(backend->conn_, protocol);
    cursor->Run(sql);
    return cursor;
}

}  // namespace hw::db
