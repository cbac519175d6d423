/*
 * Turns rows of four text fields into semicolon-separated lines and back, and moves that text to
 * and from disk. Parsing and formatting work purely on strings; the read and write functions wrap
 * them with the decoding, encoding and file access of the text-file module. Quoting is applied
 * here on writing, while GetDelimitedField takes the fields apart on reading.
 */
#include "config/default_timesheet.h"

#include <algorithm>

#include "config/text_file.h"
#include "data/textfns.h"

namespace hw {
namespace {

constexpr char kDelimiter = ';';

std::string FieldText(std::string value)
{
    // Breaks go before any quoting, because the parser cuts at '\n' without looking at quotes. CR
    // LF inside a field becomes two blanks.
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    if (value.find_first_of(";\"") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (char c : value) {
        // Doubling keeps an inner quote apart from the closing one: a"b;c is written as "a""b;c".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

std::vector<DefaultTimesheetRow> ParseDefaultTimesheet(const std::string& text)
{
    std::vector<DefaultTimesheetRow> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a break runs to the end of the text; start then lands past the size
        // and ends the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A blank line is pushed too, so there is one row per line.
        rows.push_back({GetDelimitedField(line, kDelimiter, 0), GetDelimitedField(line, kDelimiter, 1),
                        GetDelimitedField(line, kDelimiter, 2), GetDelimitedField(line, kDelimiter, 3)});
        start = end + 1;
    }
    return rows;
}

std::string FormatDefaultTimesheet(const std::vector<DefaultTimesheetRow>& rows)
{
    std::string text;
    for (const DefaultTimesheetRow& row : rows) {
        text += FieldText(row.clientID) + kDelimiter + FieldText(row.projectID) + kDelimiter + FieldText(row.taskID) +
                kDelimiter + FieldText(row.comment) + "\r\n";
    }
    return text;
}

std::vector<DefaultTimesheetRow> ReadDefaultTimesheet(const std::string& path)
{
    const std::optional<std::string> bytes = ReadFileIfExists(path);
    if (!bytes)
        return {};
    return ParseDefaultTimesheet(DecodeText(*bytes).text);
}

void WriteDefaultTimesheet(const std::string& path, const std::vector<DefaultTimesheetRow>& rows)
{
    WriteFileAtomic(path, EncodeText(FormatDefaultTimesheet(rows), TextEncoding::Utf16LeBom), FileMode::Normal);
}

}  // namespace hw
