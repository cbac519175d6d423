#include "data/dialect.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "base/ascii.h"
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

std::string TrimBlanks(const std::string& text)
{
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool MatchesIgnoringCase(std::string_view text, size_t at, std::string_view pattern)
{
    return text.size() - at >= pattern.size() && EqualsIgnoreCase(text.substr(at, pattern.size()), pattern);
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

// Applies `map` to the stretches of SQL outside single-quoted literals; literals (with their
// doubled inner quotes) pass through unchanged. An unclosed literal runs to the end.
template <class Map>
std::string MapOutsideLiterals(const std::string& sql, Map map)
{
    std::string result;
    result.reserve(sql.size());
    size_t pos = 0;
    while (pos < sql.size()) {
        size_t quote = sql.find('\'', pos);
        result += map(sql.substr(pos, quote == std::string::npos ? std::string::npos : quote - pos));
        if (quote == std::string::npos)
            break;
        size_t end = quote + 1;
        while (end < sql.size()) {
            if (sql[end] == '\'' && end + 1 < sql.size() && sql[end + 1] == '\'')
                end += 2;
            else if (sql[end] == '\'')
                break;
            else
                ++end;
        }
        end = std::min(end + 1, sql.size());
        result += sql.substr(quote, end - quote);
        pos = end;
    }
    return result;
}

bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr std::array<std::string_view, 20> kTableNames = {
    "Actions",
    "Audit",
    "Clients",
    "Divisions",
    "EmployeeProjects",
    "EmployeeTasks",
    "Employees",
    "EmployeeTime",
    "EmployeeTimeArchive",
    "Estimates",
    "Expenses",
    "ExpenseTypes",
    "Holidays",
    "Invoices",
    "LeaveRequests",
    "Phases",
    "Projects",
    "Tasks",
    "Users",
    "EquipmentTime",
};

// Whole words that name a table of the schema get the schema's spelling back.
std::string RestoreTableNames(std::string text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        if (!IsWordChar(text[pos])) {
            ++pos;
            continue;
        }
        size_t end = pos;
        while (end < text.size() && IsWordChar(text[end]))
            ++end;
        std::string_view word(text.data() + pos, end - pos);
        for (std::string_view table : kTableNames) {
            if (word.size() == table.size() && MatchesIgnoringCase(word, 0, table)) {
                text.replace(pos, table.size(), table);
                break;
            }
        }
        pos = end;
    }
    return text;
}

// The canonical "extract(unit from expression)" in a database's own words; nullopt keeps it.
using ExtractForm = std::optional<std::string> (*)(std::string_view unit, const std::string& expression);

std::optional<std::string> SqliteExtract(std::string_view unit, const std::string& expression)
{
    // strftime gives text; %w counts from Sunday = 0, the canonical weekday from Monday = 1.
    if (unit == "dayofweek")
        return "((cast(strftime('%w'," + expression + ") as integer)+6)%7+1)";
    // The ISO week: the week (from Monday) that holds the Thursday of the date's week.
    if (unit == "week")
        return "((cast(strftime('%j',date(" + expression + ",'-3 days','weekday 4')) as integer)-1)/7+1)";
    // The ISO week's year is the year of its Thursday; the week starts on the Monday before.
    if (unit == "isoyear")
        return "cast(strftime('%Y',date(" + expression + ",'-3 days','weekday 4')) as integer)";
    if (unit == "weekstart")
        return "date(" + expression + ",'-6 days','weekday 1')";
    const std::pair<std::string_view, std::string_view> formats[] = {{"month", "%m"}, {"year", "%Y"}, {"day", "%d"}};
    for (const auto& [name, format] : formats)
        if (unit == name)
            return "cast(strftime('" + std::string(format) + "'," + expression + ") as integer)";
    return std::nullopt;
}

std::optional<std::string> PostgreSqlExtract(std::string_view unit, const std::string& expression)
{
    // isodow counts 1 = Monday to 7 = Sunday, as the canonical weekday does.
    if (unit == "dayofweek")
        return "extract(isodow from " + expression + ")";
    if (unit == "weekstart")
        return "cast(date_trunc('week'," + expression + ") as date)";
    return std::nullopt;
}

std::optional<std::string> MySqlExtract(std::string_view unit, const std::string& expression)
{
    // Weekday tests against a constant are rewritten by the table before; what is left here
    // (a weekday shown or compared with an expression) counts from Monday = 1 as well.
    if (unit == "dayofweek")
        return "(weekday(" + expression + ")+1)";
    // MySQL's own week starts on Sunday; the canonical (and PostgreSQL's) is the ISO week.
    if (unit == "week")
        return "week(" + expression + ",3)";
    if (unit == "isoyear")
        return "(yearweek(" + expression + ",3) div 100)";
    if (unit == "weekstart")
        return "date_sub(" + expression + ",interval weekday(" + expression + ") day)";
    return std::nullopt;
}

// Rewrites every "extract(unit from expression)" of lower-cased report SQL with `form`.
std::string RewriteExtracts(const std::string& text, ExtractForm form)
{
    std::string result;
    size_t pos = 0;
    constexpr std::string_view kExtract = "extract(";
    while (true) {
        size_t at = text.find(kExtract, pos);
        if (at == std::string::npos || (at > 0 && IsWordChar(text[at - 1]))) {
            if (at == std::string::npos) {
                result += text.substr(pos);
                return result;
            }
            result += text.substr(pos, at + 1 - pos);
            pos = at + 1;
            continue;
        }
        size_t unitStart = at + kExtract.size();
        while (unitStart < text.size() && text[unitStart] == ' ')
            ++unitStart;
        size_t unitEnd = unitStart;
        while (unitEnd < text.size() && IsWordChar(text[unitEnd]))
            ++unitEnd;
        size_t from = text.find_first_not_of(' ', unitEnd);
        size_t close = std::string::npos;
        if (from != std::string::npos && text.compare(from, 5, "from ") == 0) {
            int depth = 1;
            for (size_t k = from + 5; k < text.size(); ++k) {
                if (text[k] == '(')
                    ++depth;
                else if (text[k] == ')' && --depth == 0) {
                    close = k;
                    break;
                }
            }
        }
        std::optional<std::string> replaced;
        if (close != std::string::npos) {
            std::string expression = TrimBlanks(text.substr(from + 5, close - from - 5));
            replaced = form(std::string_view(text).substr(unitStart, unitEnd - unitStart), expression);
        }
        result += text.substr(pos, at - pos);
        if (replaced) {
            result += *replaced;
            pos = close + 1;
        } else {
            result += kExtract;
            pos = at + kExtract.size();
        }
    }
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

bool IsSqliteProtocol(const std::string& protocol)
{
    return protocol.starts_with("sqlite");
}

bool IsPostgreSqlProtocol(const std::string& protocol)
{
    return protocol.starts_with("postgresql");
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
    // SQLite has no typed literal; its dates are stored as 'yyyy-MM-dd' text, which the plain
    // literal compares with correctly.
    if (IsOracleProtocol(protocol) || IsSqliteProtocol(protocol))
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
    // Quoted text literals are values, not SQL: they keep their case and their words.
    std::string text = MapOutsideLiterals(sql, [](std::string part) {
        part = AsciiLowerCase(part);
        part = ReplaceAllIgnoringCase(part, "true", "1");
        return ReplaceAllIgnoringCase(part, "false", "0");
    });
    if (IsSqlServerProtocol(protocol))
        return ApplyReplacements(text, kSqlServerReplacements);
    if (IsMySqlProtocol(protocol)) {
        text = ApplyReplacements(text, kMySqlReplacements);
        text = RewriteExtracts(text, MySqlExtract);
        // MariaDB on Linux compares table names with their case.
        return MapOutsideLiterals(text, RestoreTableNames);
    }
    if (IsSqliteProtocol(protocol))
        return RewriteExtracts(text, SqliteExtract);
    if (IsPostgreSqlProtocol(protocol))
        return RewriteExtracts(text, PostgreSqlExtract);
    return text;
}

}  // namespace hw
