#include "data/db/driver_text.h"

#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace hw::db {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool IsOdbcProtocol(const std::string& protocol)
{
    return protocol == "mssql" || protocol == "ado" || protocol == "sybase" || protocol == "db2" ||
           StartsWith(protocol, "oracle");
}

// ---- PostgreSQL -------------------------------------------------------------------------------

bool IsUriUnreserved(unsigned char c)
{
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string PercentEncode(const std::string& value)
{
    std::string out;
    for (unsigned char c : value) {
        if (IsUriUnreserved(c))
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

// SOCI 4.0's PostgreSQL driver re-splits a key=value string at blanks and drops its quotes
// before libpq sees it, so a password with a blank cannot survive that form. libpq also takes a
// URI; with every value percent-encoded it holds no blank or quote, and the driver passes it on
// unchanged.
std::string PostgresConnectString(const ConnectionSettings& s)
{
    std::vector<std::pair<std::string, std::string>> parameters;
    auto add = [&](const char* key, const std::string& value) {
        if (!value.empty())
            parameters.emplace_back(key, value);
    };
    add("host", s.host);
    if (s.port > 0)
        add("port", std::to_string(s.port));
    add("dbname", s.database);
    add("user", s.user);
    add("password", s.password);
    add("client_encoding", "UTF8");
    add("connect_timeout", "15");

    std::string out = "postgresql://?";
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (i > 0)
            out += '&';
        out += parameters[i].first + '=' + PercentEncode(parameters[i].second);
    }
    return out;
}

// ---- MySQL / MariaDB --------------------------------------------------------------------------

// The MySQL driver of SOCI reads key='value' with a backslash escaping the next character.
std::string MySqlQuoted(const std::string& value)
{
    std::string out = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

std::string MySqlConnectString(const ConnectionSettings& s)
{
    std::string out;
    auto add = [&](const char* key, const std::string& value) {
        if (value.empty())
            return;
        if (!out.empty())
            out += ' ';
        out += std::string(key) + '=' + value;
    };
    add("host", s.host.empty() ? "" : MySqlQuoted(s.host));
    if (s.port > 0)
        add("port", std::to_string(s.port));
    add("db", s.database.empty() ? "" : MySqlQuoted(s.database));
    add("user", s.user.empty() ? "" : MySqlQuoted(s.user));
    add("password", s.password.empty() ? "" : MySqlQuoted(s.password));
    add("charset", "utf8mb4");
    add("connect_timeout", "15");
    return out;
}

// ---- Firebird ---------------------------------------------------------------------------------

bool HasBlank(const std::string& value)
{
    for (unsigned char c : value) {
        if (std::isspace(c) != 0)
            return true;
    }
    return false;
}

// The Firebird driver takes a value bare up to the next blank, or inside double quotes with no
// way to escape a double quote.
std::string FirebirdValue(const char* what, const std::string& value)
{
    bool needsQuotes = value.empty() || HasBlank(value) || value.front() == '"';
    if (!needsQuotes)
        return value;
    if (value.find('"') != std::string::npos)
        throw Error(
            fmt::format("The {} cannot be passed to the Firebird driver: it holds both a "
                        "blank and a double quote.",
                        what));
    return '"' + value + '"';
}

std::string FirebirdConnectString(const ConnectionSettings& s)
{
    std::string service = s.database;
    if (!s.host.empty()) {
        std::string server = s.host;
        if (s.port > 0)
            server += '/' + std::to_string(s.port);
        service = server + ':' + s.database;
    }
    std::string out = "service=" + FirebirdValue("database name", service);
    if (!s.user.empty())
        out += " user=" + FirebirdValue("user name", s.user);
    if (!s.password.empty())
        out += " password=" + FirebirdValue("password", s.password);
    return out + " charset=UTF8";
}

// ---- ODBC -------------------------------------------------------------------------------------

// ODBC values are wrapped in braces (a closing brace doubled) when they hold a character that
// would otherwise end or open them.
std::string OdbcValue(const std::string& value)
{
    bool needsBraces = value.find_first_of(";{}=") != std::string::npos ||
                       (!value.empty() && (std::isspace(static_cast<unsigned char>(value.front())) ||
                                           std::isspace(static_cast<unsigned char>(value.back()))));
    if (!needsBraces)
        return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    return out + "}";
}

std::string OdbcDefaultDriver(const std::string& protocol)
{
    if (protocol == "mssql" || protocol == "ado")
        return "ODBC Driver 18 for SQL Server";
    if (protocol == "sybase")
        return "FreeTDS";
    if (protocol == "db2")
        return "IBM DB2 ODBC DRIVER";
    return "Oracle";
}

// A database setting that already reads like an ODBC connection string ("DSN=...;" or
// "DRIVER=...;...") is used as it stands; otherwise a DSN-less string is built around the
// protocol's usual driver.
std::string OdbcConnectString(const ConnectionSettings& s)
{
    std::string out;
    auto add = [&](const char* key, const std::string& value) {
        if (value.empty())
            return;
        if (!out.empty() && out.back() != ';')
            out += ';';
        out += std::string(key) + '=' + OdbcValue(value);
    };
    if (s.database.find('=') != std::string::npos) {
        out = s.database;
    } else {
        out = "DRIVER={" + OdbcDefaultDriver(s.protocol) + "}";
        bool sqlServer = s.protocol == "mssql" || s.protocol == "ado";
        if (sqlServer && s.port > 0) {
            add("SERVER", s.host + ',' + std::to_string(s.port));
        } else {
            add("SERVER", s.host);
            if (s.port > 0)
                add("PORT", std::to_string(s.port));
        }
        add("DATABASE", s.database);
    }
    add("UID", s.user);
    add("PWD", s.password);
    return out;
}

// ---- SQLite -----------------------------------------------------------------------------------

// The SQLite driver takes db=<path>, or db="<path>" for a path with blanks.
std::string SqliteConnectString(const ConnectionSettings& s)
{
    std::string path = SqliteFilePath(s);
    if (path.find('"') != std::string::npos)
        throw Error("The sqlite database path cannot hold a double quote: " + path);
    if (HasBlank(path))
        return "db=\"" + path + "\"";
    return "db=" + path;
}

// ---- Statement text for MySQL -----------------------------------------------------------------

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Index just past a quoted run that starts at `start` (the opening quote), where a doubled quote
// stands for one; the end of the text when the run is not closed.
size_t EndOfQuoted(const std::string& sql, size_t start)
{
    char quote = sql[start];
    size_t i = start + 1;
    while (i < sql.size()) {
        if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return sql.size();
}

size_t EndOfLine(const std::string& sql, size_t start)
{
    size_t end = sql.find('\n', start);
    return end == std::string::npos ? sql.size() : end;
}

bool IsLineCommentStart(const std::string& sql, size_t i)
{
    if (sql[i] == '#')
        return true;
    return sql.compare(i, 2, "--") == 0 &&
           (i + 2 == sql.size() || std::isspace(static_cast<unsigned char>(sql[i + 2])) != 0);
}

std::string LiteralValue(const std::string& literal)
{
    std::string value;
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        value += literal[i];
        if (literal[i] == '\'')
            ++i;  // the second of a doubled quote
    }
    return value;
}

// The driver layer takes a quote after an odd run of backslashes for an escaped quote; only
// such literals need another form.
bool HasEscapedLookingQuote(const std::string& literal)
{
    for (size_t i = 1; i < literal.size(); ++i) {
        if (literal[i] != '\'')
            continue;
        size_t backslashes = 0;
        while (backslashes < i && literal[i - 1 - backslashes] == '\\')
            ++backslashes;
        if (backslashes % 2 == 1)
            return true;
    }
    return false;
}

std::string HexLiteral(const std::string& value)
{
    std::string out = "_utf8mb4 X'";
    for (unsigned char c : value)
        out += fmt::format("{:02X}", c);
    return out + "'";
}

// ---- Messages ---------------------------------------------------------------------------------

// Preambles of the driver layer in front of the database's own words.
constexpr std::array kPreambles = {
    std::string_view("Cannot establish connection to the database."),
    std::string_view("Cannot prepare statement."),
    std::string_view("Cannot execute query."),
    std::string_view("Fatal error."),
    std::string_view("ERROR:"),
};

// Lines that quote the statement back or point into it.
bool IsEchoLine(std::string_view line)
{
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return true;
    line = line.substr(first);
    return StartsWith(line, "LINE ") || StartsWith(line, "QUERY:") || StartsWith(line, "CONTEXT:") ||
           StartsWith(line, "STATEMENT:") || line.find_first_not_of("^ ") == std::string_view::npos;
}

std::string DropEchoLines(const std::string& message)
{
    std::string out;
    size_t start = 0;
    while (start <= message.size()) {
        size_t end = message.find('\n', start);
        if (end == std::string::npos)
            end = message.size();
        std::string_view line(message.data() + start, end - start);
        if (!IsEchoLine(line))
            out += std::string(line) + ' ';
        start = end + 1;
    }
    return out;
}

std::string CollapseBlanks(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (std::isspace(c) != 0) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += static_cast<char>(c);
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// "sqlite3_statement_backend::loadOne: " and its like name the driver's function, not the fault.
std::string DropFunctionPrefix(const std::string& text)
{
    size_t colons = text.find("::");
    if (colons == std::string::npos)
        return text;
    size_t end = text.find(": ", colons + 2);
    if (end == std::string::npos)
        return text;
    for (size_t i = 0; i < end; ++i) {
        if (!IsIdentifierChar(text[i]) && text[i] != ':')
            return text;
    }
    return text.substr(end + 2);
}

std::string DropPreambles(std::string text)
{
    bool dropped = true;
    while (dropped) {
        dropped = false;
        text = DropFunctionPrefix(text);
        for (std::string_view preamble : kPreambles) {
            if (StartsWith(text, preamble)) {
                text = CollapseBlanks(text.substr(preamble.size()));
                dropped = true;
            }
        }
    }
    return text;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    if (what.empty())
        return;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

std::string BackendName(const std::string& protocol)
{
    if (StartsWith(protocol, "mysql"))
        return "mysql";
    if (StartsWith(protocol, "postgresql"))
        return "postgresql";
    if (StartsWith(protocol, "firebird") || StartsWith(protocol, "interbase"))
        return "firebird";
    if (IsOdbcProtocol(protocol))
        return "odbc";
    if (StartsWith(protocol, "sqlite"))
        return "sqlite3";
    throw Error(fmt::format("Unknown database protocol \"{}\"", protocol));
}

std::string SqliteFilePath(const ConnectionSettings& settings)
{
    const std::string& name = settings.database;
    if (name.empty() || name.front() == '/' || name == ":memory:" || settings.dataFolder.empty())
        return name;
    std::string folder = settings.dataFolder;
    if (folder.back() != '/')
        folder += '/';
    return folder + name;
}

std::string ConnectString(const ConnectionSettings& settings)
{
    std::string backend = BackendName(settings.protocol);
    if (backend == "postgresql")
        return PostgresConnectString(settings);
    if (backend == "mysql")
        return MySqlConnectString(settings);
    if (backend == "firebird")
        return FirebirdConnectString(settings);
    if (backend == "odbc")
        return OdbcConnectString(settings);
    return SqliteConnectString(settings);
}

std::string MySqlStatementText(const std::string& sql)
{
    std::string out;
    size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        size_t end = i + 1;
        if (c == '\'') {
            end = EndOfQuoted(sql, i);
            std::string literal = sql.substr(i, end - i);
            bool prefixed = i > 0 && IsIdentifierChar(sql[i - 1]);  // N'..', X'..', _utf8mb4'..'
            bool closed = literal.size() >= 2 && literal.back() == '\'';
            if (!prefixed && closed && HasEscapedLookingQuote(literal))
                out += HexLiteral(LiteralValue(literal));
            else
                out += literal;
        } else if (c == '"' || c == '`') {
            end = EndOfQuoted(sql, i);
            out.append(sql, i, end - i);
        } else if (IsLineCommentStart(sql, i)) {
            end = EndOfLine(sql, i);  // a comment may hold a lone quote; the server ignores it
            out += ' ';
        } else if (sql.compare(i, 2, "/*") == 0 && sql.compare(i, 3, "/*!") != 0 && sql.compare(i, 3, "/*+") != 0) {
            size_t close = sql.find("*/", i + 2);
            end = close == std::string::npos ? sql.size() : close + 2;
            out += ' ';
        } else {
            out += c;
        }
        i = end;
    }
    return out;
}

std::string CleanDriverMessage(const std::string& message, const std::string& password)
{
    std::string text = DropPreambles(CollapseBlanks(DropEchoLines(message)));
    if (!password.empty()) {
        ReplaceAll(text, password, "***");
        ReplaceAll(text, PercentEncode(password), "***");
    }
    return text;
}

}  // namespace hw::db
