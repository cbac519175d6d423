/*
 * Turns time entries, or the text of a default timesheet, into delimited row lines, one per grid
 * row. A line holds five account fields, then the day fields from kFirstDayField, and the comment
 * at commentsColumn. Both builders start from blank lines of that shape and pad the result to the
 * configured number of rows, which is a minimum and not a limit. Entries are merged only with
 * their direct neighbours, so their order decides how many lines result.
 */
#include "timesheet/row_lines.h"

#include <algorithm>

#include "data/textfns.h"

namespace hw {
namespace {

std::string Field(const std::string& line, int index)
{
    return GetDelimitedField(line, kRowLineDelimiter, index);
}

void SetField(std::string& line, int index, const std::string& value)
{
    line = SetDelimitedField(line, value, kRowLineDelimiter, index);
}

// Consecutive entries with the same account and comment fill one row line.
bool SameLineKey(const TimeEntry& a, const TimeEntry& b)
{
    return a.projectID == b.projectID && a.actionID == b.actionID && a.phaseID == b.phaseID && a.taskID == b.taskID &&
           a.clientID == b.clientID && a.comments == b.comments;
}

void WriteKey(std::string& line, const TimeEntry& key, int commentsColumn)
{
    SetField(line, 0, key.clientID);
    SetField(line, 1, key.projectID);
    SetField(line, 2, key.taskID);
    SetField(line, 3, key.phaseID);
    SetField(line, 4, key.actionID);
    SetField(line, commentsColumn, key.comments);
}

// Both times of day are dropped first, so 22:00 to 08:00 the next day counts as 1 and not as a
// fraction cut to 0.
int WholeDaysBetween(DateTime from, DateTime to)
{
    return static_cast<int>(DateOf(to) - DateOf(from));
}

// The running total lives in the line's own text, so it is read and written with the same format
// settings. An entry dated outside the day fields leaves the line unchanged, as SetDayField
// refuses it.
void AddHours(std::string& line, const TimeEntry& entry, DateTime periodStart, int commentsColumn,
              const FormatSettings& fs)
{
    const int dayOffset = WholeDaysBetween(periodStart, entry.workDate);
    const double before = TextToFloatOrZero(DayField(line, dayOffset), fs);
    SetDayField(line, dayOffset, commentsColumn, FloatToDisplayText(before + entry.hours, fs));
}

void PadWithBlankLines(std::vector<std::string>& rows, size_t count, int commentsColumn)
{
    while (rows.size() < count)
        rows.push_back(BlankRowLine(commentsColumn));
}

size_t RowCount(const RowLineShape& shape)
{
    // A negative count becomes zero before the cast, which would otherwise turn it into a huge
    // size.
    return static_cast<size_t>(std::max(shape.timesheetRows, 0));
}

}  // namespace

std::string BlankRowLine(int commentsColumn)
{
    // N delimiters make N + 1 empty fields, so the last index is the comment's.
    return std::string(static_cast<size_t>(std::max(commentsColumn, 0)), kRowLineDelimiter);
}

std::string DayField(const std::string& line, int dayOffset)
{
    if (dayOffset < 0)
        return {};
    return Field(line, kFirstDayField + dayOffset);
}

bool SetDayField(std::string& line, int dayOffset, int commentsColumn, const std::string& text)
{
    const int index = kFirstDayField + dayOffset;
    // Keeps a day from overwriting the accounts before the day fields or the comment after them.
    if (dayOffset < 0 || index >= commentsColumn)
        return false;
    SetField(line, index, text);
    return true;
}

std::vector<std::string> GroupEntriesIntoRowLines(const std::vector<TimeEntry>& entries, DateTime periodStart,
                                                  const RowLineShape& shape, bool withoutHours,
                                                  const FormatSettings& fs)
{
    std::vector<std::string> rows;
    PadWithBlankLines(rows, RowCount(shape), shape.commentsColumn);
    if (entries.empty())
        return rows;

    size_t j = 0;
    // Points into the caller's entries and moves on at each change of key: keys A, A, B, A give
    // three lines.
    const TimeEntry* key = &entries.front();
    PadWithBlankLines(rows, 1, shape.commentsColumn);
    WriteKey(rows[j], *key, shape.commentsColumn);
    for (const TimeEntry& entry : entries) {
        if (!SameLineKey(entry, *key)) {
            key = &entry;
            ++j;
            PadWithBlankLines(rows, j + 1, shape.commentsColumn);
            WriteKey(rows[j], *key, shape.commentsColumn);
        }
        if (!withoutHours)
            AddHours(rows[j], entry, periodStart, shape.commentsColumn, fs);
    }
    return rows;
}

std::vector<std::string> SplitTextLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(begin));
            break;
        }
        lines.emplace_back(text.substr(begin, end - begin));
        // A CR LF pair is one break, so "a\r\n\nb" gives "a", an empty line and "b". A break at
        // the very end adds no line.
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        begin = end + (crlf ? 2 : 1);
    }
    return lines;
}

std::vector<std::string> DefaultTimesheetRowLines(std::string_view text, const RowLineShape& shape)
{
    std::vector<std::string> rows;
    for (const std::string& fileLine : SplitTextLines(text)) {
        std::string line = BlankRowLine(shape.commentsColumn);
        SetField(line, 0, Field(fileLine, 0));
        SetField(line, 1, Field(fileLine, 1));
        SetField(line, 2, Field(fileLine, 2));
        // The fourth field of the text is the comment; phase, action and days stay empty.
        SetField(line, shape.commentsColumn, Field(fileLine, 3));
        rows.push_back(std::move(line));
    }
    PadWithBlankLines(rows, RowCount(shape), shape.commentsColumn);
    return rows;
}

}  // namespace hw
