#pragma once
// Row lines: how one grid row of the timesheet travels between the database and the page.
//
// A row line is a text of C + 1 fields separated by ";" (C = the grid's comment column),
// read and written with GetDelimitedField and SetDelimitedField:
//   fields 0..4      ClientID, ProjectID, TaskID, PhaseID, ActionID
//   fields 5..C - 1  hours of the period's days in date order (field 5 + n is day start + n),
//                    empty when none
//   field C          the row's comment
// A blank line is C semicolons.
#include <string>
#include <string_view>
#include <vector>

#include "data/datetime.h"
#include "data/format_settings.h"

namespace hw {

// One stored time entry (a row of EmployeeTime) with the columns the timesheet uses.
struct TimeEntry {
    std::string clientID;
    std::string projectID;
    std::string taskID;
    std::string phaseID;
    std::string actionID;
    DateTime workDate = 0;
    double hours = 0;
    std::string comments;
};

struct RowLineShape {
    int commentsColumn = 12;  // C
    int timesheetRows = 10;   // the number of data rows of the grid
};

constexpr char kRowLineDelimiter = ';';
constexpr int kFirstDayField = 5;

std::string BlankRowLine(int commentsColumn);

// Field 5 + dayOffset of the line.
std::string DayField(const std::string& line, int dayOffset);
// Writes the hours text of the day dayOffset days after the period start. A day that has no
// column in the grid (before the start, or at or beyond the comment column, as when a monthly
// grid made for a shorter month shows a longer one) is not written, so hours never land in the
// comment; the result is then false.
bool SetDayField(std::string& line, int dayOffset, int commentsColumn, const std::string& text);

// Groups stored entries, in the order the database returned them, into row lines: at least
// timesheetRows lines, blank where unused. Consecutive entries with the same client, project,
// task, phase, action and comment share a line; each change of that key starts the next line.
// Unless withoutHours, the hours of entries of one line and day are added up and written in
// the shortest general form with the regional decimal separator. Lines beyond timesheetRows
// are kept; the page shows the first timesheetRows.
std::vector<std::string> GroupEntriesIntoRowLines(const std::vector<TimeEntry>& entries, DateTime periodStart,
                                                  const RowLineShape& shape, bool withoutHours,
                                                  const FormatSettings& fs);

// The lines of a text as a text editor shows them: "\r\n", "\n" and "\r" end a line, and a
// line break at the very end adds no empty line.
std::vector<std::string> SplitTextLines(std::string_view text);

// Row lines from the text of the default timesheet file: each line's fields
// ClientID;ProjectID;TaskID;Comment go to fields 0, 1, 2 and C; further fields are ignored.
// Blank lines are appended up to timesheetRows lines.
std::vector<std::string> DefaultTimesheetRowLines(std::string_view text, const RowLineShape& shape);

}  // namespace hw
