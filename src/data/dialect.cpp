#include "data/dialect.h"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <utility>

#include "data/datefns.h"
#include "data/textfns.h"

namespace hw {

namespace {

constexpr std::string_view kOracleDateMask = ",'YYYY-MM-DD HH24:MI:SS')";

using Replacement = std::pair<std::string_view, std::string_view>;

constexpr std::array<Replacement, 9> kSqlServerReplacements = {{
    {"EXTRACT(WEEK FROM WorkDate)", "datepart(week,WorkDate)"},
    {"EXTRACT(MONTH FROM WorkDate)", "datepart(month,WorkDate)"},
    {"EXTRACT(DAYOFWEEK FROM WorkDate)=1", "datepart(weekday,WorkDate)=2"},
    {"EXTRACT(DAYOFWEEK FROM WorkDate)=2", "datepart(weekday,WorkDate)=3"},
    {"EXTRACT(DAYOFWEEK FROM WorkDate)=3", "datepart(weekday,WorkDate)=4"},
    {"EXTRACT(DAYOFWEEK FROM WorkDate)=4", "datepart(weekday,WorkDate)=5"},
    {"EXTRACT(DAYOFWEEK FROM WorkDate)=5", "datepart(weekday,WorkDate)=6"},
    {"EXTRACT(DAYOFWEEK FROM WorkDate)=6", "datepart(weekday,WorkDate)=7"},
    {"EXTRACT(DAYOFWEEK FROM WorkDate)=7", "datepart(weekday,WorkDate)=1"},
}};

constexpr std::array<Replacement, 7> kMySqlReplacements = {{
    {"EXTRACT(DAYOFWEEK FROM WorkDate)=1", "WEEKDAY(WorkDate)=0"},
    {"EXTRACT(DAYOFWEEK FROM WorkDate)=2", "WEEKDAY(WorkDate)=1"},
    {"EXTRACT(DAYOFWEEK FROM WorkDate)=3", "WEEKDAY(WorkDate)=2"},
    {"EXTRACT(DAYOFWEEK FROM WorkDate)=4", "WEEKDAY(WorkDate)=3"},
    {"EXTRACT(DAYOFWEEK FROM WorkDate)=5", "WEEKDAY(WorkDate)=4"},
    {"EXTRACT(DAYOFWEEK FROM WorkDate)=6", "WEEKDAY(WorkDate)=5"},
    {"EXTRACT(DAYOFWEEK FROM WorkDate)=7", "WEEKDAY(WorkDate)=6"},
}};

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only A-Z change: the bytes of other UTF-8 characters pass through untouched.
std::string AsciiLowerCase(std::string text)
{
    for (char& c : text)
        c = AsciiLower(c);
    return text;
}

bool MatchesIgnoringCase(std::string_view text, size_t at, std::string_view pattern)
{
    if (text.size() - at < pattern.size())
        return false;
    for (size_t k = 0; k < pattern.size(); ++k)
        if (AsciiLower(text[at + k]) != AsciiLower(pattern[k]))
            return false;
    return true;
}

// Replaces every occurrence, left to right; inserted text is not searched again.
std::string ReplaceAllIgnoringCase(const std::string& text, std::string_view pattern, std::string_view replacement)
{
    std::string result;
    result.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        if (MatchesIgnoringCase(text, pos, pattern)) {
            result += replacement;
            pos += pattern.size();
        } else {
            result += text[pos++];
        }
    }
    return result;
}

template <size_t N>
std::string ApplyReplacements(std::string text, const std::array<Replacement, N>& table)
{
    for (const auto& [pattern, replacement] : table)
        text = ReplaceAllIgnoringCase(text, pattern, replacement);
    return text;
}

std::string OracleDate(const std::string& text)
{
    return "to_date(" + SqlTextLiteral(text) + std::string(kOracleDateMask);
}

// "yyyy-mm-dd hh:nn:ss": Oracle's DATE holds no milliseconds.
std::string DateTimeToSecondsText(DateTime t)
{
    const CivilDateTime stamp = DecodeDateTime(t);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", stamp.date.year, stamp.date.month, stamp.date.day,
                       stamp.time.hour, stamp.time.minute, stamp.time.second);
}

std::string QuotedIdentifierFor(const std::string& protocol, std::string_view name)
{
    if (IsOracleProtocol(protocol))
        return fmt::format("\"{}\"", name);
    return std::string(name);
}

}  // namespace

bool IsOracleProtocol(const std::string& protocol)
{
    return protocol.starts_with("oracle");
}

bool IsSqlServerProtocol(const std::string& protocol)
{
    return protocol == "mssql" || protocol == "ado";
}

bool IsMySqlProtocol(const std::string& protocol)
{
    return protocol.starts_with("mysql");
}

std::string SqlTextLiteral(const std::string& text)
{
    std::string literal = "'";
    for (char c : text) {
        // A NUL byte would end the statement early in the C interfaces of the drivers.
        if (c == '\0')
            continue;
        if (c == '\'')
            literal += '\'';
        literal += c;
    }
    literal += '\'';
    return literal;
}

std::string SqlIntegerLiteral(long long value)
{
    return fmt::format("{}", value);
}

std::string SqlHoursLiteral(double hours)
{
    return FloatToSqlText(hours);
}

std::string SqlDateLiteral(const std::string& protocol, DateTime d)
{
    const std::string text = DateToSqlText(d);
    return IsOracleProtocol(protocol) ? OracleDate(text) : SqlTextLiteral(text);
}

std::string SqlDateTimeLiteral(const std::string& protocol, DateTime t)
{
    if (IsOracleProtocol(protocol))
        return OracleDate(DateTimeToSecondsText(t));
    return SqlTextLiteral(DateTimeToSqlText(t));
}

std::string SqlTypedDateLiteral(const std::string& protocol, DateTime d)
{
    if (IsOracleProtocol(protocol))
        return SqlDateLiteral(protocol, d);
    return "DATE " + SqlTextLiteral(DateToSqlText(d));
}

std::string SqlNullDate()
{
    return "null";
}

std::string LevelColumn(const std::string& protocol)
{
    return QuotedIdentifierFor(protocol, "Level");
}

std::string AuditTable(const std::string& protocol)
{
    return QuotedIdentifierFor(protocol, "Audit");
}

bool ReadsBooleansNatively(const std::string& protocol)
{
    return IsSqlServerProtocol(protocol);
}

std::string RewriteReportSql(const std::string& protocol, const std::string& sql)
{
    // Lower-casing is ASCII only; template SQL keeps its keywords and names in ASCII.
    std::string text = AsciiLowerCase(sql);
    text = ReplaceAllIgnoringCase(text, "true", "1");
    text = ReplaceAllIgnoringCase(text, "false", "0");
    if (IsSqlServerProtocol(protocol))
        return ApplyReplacements(text, kSqlServerReplacements);
    if (IsMySqlProtocol(protocol))
        return ApplyReplacements(text, kMySqlReplacements);
    return text;
}

}  // namespace hw
