/*
 * Searches and edits SQL as plain text, without parsing it. InsertFilter and AppendCondition put
 * conditions together, SelectListPrefix and JoinTableAlias find the qualifier a column needs, and
 * WithReportParameter fills in a value. Searches run on a copy with changed case; it keeps its
 * length, so positions found in it also fit the original.
 */
#include "report_sql/sql_text.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/ascii.h"
#include "data/dialect.h"

namespace hw {
namespace {

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Words that follow a table where it has no alias of its own.
bool IsClauseWord(std::string_view word)
{
    // The words are in lower case because JoinTableAlias compares them with text it has
    // lower-cased.
    static constexpr std::array<std::string_view, 14> kWords = {"join",  "inner",  "left",    "right", "full",
                                                                "outer", "cross",  "on",      "where", "group",
                                                                "order", "having", "natural", "using"};
    return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The word at or after `pos` (which may lie past the end: a table named last has nothing after).
std::string WordAt(const std::string& text, size_t& pos)
{
    // `pos` is moved past the word that is returned, so a second call gives the next word, as
    // needed after "as".
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    if (pos >= text.size()) {
        pos = text.size();
        return {};
    }
    size_t end = text.find(' ', pos);
    std::string word = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end;
    return word;
}

}  // namespace

// Neither side gets parentheses, so a condition that contains OR must bring its own.
std::string AppendCondition(const std::string& a, const std::string& b)
{
    if (b.empty())
        return a;
    if (a.empty())
        return b;
    return a + " AND " + b;
}

std::string InsertFilter(const std::string& sql, const std::string& filter)
{
    if (filter.empty())
        return sql;
    const std::string upper = Upper(sql);
    const size_t where = upper.find("WHERE ");
    size_t at = std::string::npos;
    // The keywords are tried in the order SQL requires of these clauses, so the first one found is
    // where the WHERE part ends.
    for (const char* keyword : {"GROUP BY ", "HAVING ", "ORDER BY "}) {
        at = upper.find(keyword);
        if (at != std::string::npos)
            break;
    }
    if (where == std::string::npos && at == std::string::npos)
        return sql + " WHERE " + filter;
    if (at == std::string::npos)
        at = sql.size();
    if (where == std::string::npos || where > at)
        return sql.substr(0, at) + (where == std::string::npos ? " WHERE " : " AND ") + filter + " " + sql.substr(at);
    // The template's own condition is put in parentheses: an OR in it would otherwise reach past
    // the filter ("a OR b AND own rows" keeps every row of a).
    const size_t start = where + 6;
    std::string condition = sql.substr(start, at - start);
    while (!condition.empty() && (condition.back() == ' ' || condition.back() == '\n' || condition.back() == '\r' ||
                                  condition.back() == '\t'))
        condition.pop_back();
    // "select * from T where a=1 or b=2 order by c" with filter F becomes "select * from T where
    // (a=1 or b=2) AND F order by c".
    return sql.substr(0, start) + "(" + condition + ") AND " + filter + " " + sql.substr(at);
}

std::string SelectList(const std::string& sql)
{
    const std::string lower = AsciiLowerCase(sql);
    size_t select = lower.find("select ");
    if (select == std::string::npos)
        return {};
    size_t start = select + 7;
    size_t from = lower.find("from", start);
    return sql.substr(start, from == std::string::npos ? std::string::npos : from - start);
}

std::string SelectListPrefix(const std::string& sql, const std::string& column)
{
    const std::string list = AsciiLowerCase(SelectList(sql));
    size_t dot = list.find("." + AsciiLowerCase(column));
    if (dot == std::string::npos)
        return {};
    // Walks back from the dot to the blank or comma before it: in "e.clientid, c.name" the result
    // for ClientID is "e.". A column listed without a qualifier gives an empty prefix.
    size_t start = dot;
    while (start > 0 && list[start - 1] != ' ' && list[start - 1] != ',')
        --start;
    return list.substr(start, dot + 1 - start);
}

std::string JoinTableAlias(const std::string& sql, const std::string& tables)
{
    // Every line break counts as a blank, whichever order CR and LF come in.
    std::string text = AsciiLowerCase(sql);
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    // With no join the column needs no qualifier.
    if (text.find(" join ") == std::string::npos)
        return {};
    size_t begin = 0;
    // Names are tried in the order of `tables`, not of the SQL: for "Clients,EmployeeTime" and
    // "from EmployeeTime t join Clients c on ..." the result is "c.".
    while (begin <= tables.size()) {
        size_t comma = tables.find(',', begin);
        std::string table = tables.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        begin = comma == std::string::npos ? tables.size() + 1 : comma + 1;
        // An empty name would be found at position 0 of any text.
        if (table.empty())
            continue;
        size_t at = text.find(AsciiLowerCase(table));
        if (at == std::string::npos)
            continue;
        // Steps over the name and one character after it; for a name at the very end this lies
        // past the text, which WordAt allows.
        size_t pos = at + table.size() + 1;
        std::string alias = WordAt(text, pos);
        if (alias == "as")
            alias = WordAt(text, pos);
        // "from EmployeeTime join ...": the table is its own qualifier.
        if (alias.empty() || IsClauseWord(alias))
            alias = table.substr(table.find_first_not_of(' '));
        return alias + ".";
    }
    return {};
}

// Replaces :p1 outside quotes. With X1, "id = :p1 and n = ':p1'" becomes "id = 'X1' and n =
// ':p1'". The value goes straight to the output and is not searched again.
std::string WithReportParameter(const std::string& sql, const std::string& value)
{
    std::string out;
    bool inLiteral = false;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        // A doubled quote inside a literal flips the flag twice and so leaves it unchanged.
        if (c == '\'')
            inLiteral = !inLiteral;
        // The character after the 1 must not continue the word, so :p10 is left alone.
        if (!inLiteral && c == ':' && i + 2 < sql.size() && (sql[i + 1] == 'p' || sql[i + 1] == 'P') &&
            sql[i + 2] == '1' && (i + 3 >= sql.size() || !IsWordChar(sql[i + 3]))) {
            out += SqlTextLiteral(value);
            // Together with the loop's own step this skips the three characters of ":p1".
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace hw
