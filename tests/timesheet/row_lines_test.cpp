/*
 * Checks how time entries, and the text of a default timesheet, become the semicolon-separated
 * lines that fill the timesheet grid. A line has account fields 0 to 4, one field per day from
 * field 5 on, and the comment in field C. The tests build entries as day offsets from one fixed
 * Monday, pass them on with a layout {C, number of rows}, and then compare whole lines or read
 * single fields back. They share constants and helpers but no changing state, so their order does
 * not matter.
 */
#include "timesheet/row_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/datefns.h"
#include "data/textfns.h"

namespace hw {
namespace {

// A Monday, so offset k lands in field 5 + k: Monday in field 5, Sunday in field 11, just before
// the comment at C = 12.
const DateTime kMonday = EncodeDate(2019, 1, 14);

// Reads through GetDelimitedField rather than by cutting at each semicolon, because a value that
// itself holds a semicolon or a quote is stored quoted.
std::string Field(const std::string& line, int k)
{
    return GetDelimitedField(line, ';', k);
}

// The defaults give entries one common account and comment, so they merge into one line unless a
// test changes something. Phase and action are fixed.
TimeEntry Entry(int dayOffset, double hours, std::string comments = "note", std::string client = "c1",
                std::string project = "p1", std::string task = "t1")
{
    TimeEntry e;
    e.clientID = std::move(client);
    e.projectID = std::move(project);
    e.taskID = std::move(task);
    e.phaseID = "h1";
    e.actionID = "a1";
    e.workDate = IncDay(kMonday, dayOffset);
    e.hours = hours;
    e.comments = std::move(comments);
    return e;
}

// The day fields 5 .. C - 1 of a line, "" where empty.
std::vector<std::string> DayFields(const std::string& line, int commentsColumn)
{
    std::vector<std::string> days;
    for (int k = 5; k < commentsColumn; ++k)
        days.push_back(Field(line, k));
    return days;
}

const FormatSettings kDot = FormatSettings::Invariant();

FormatSettings Comma()
{
    FormatSettings fs;
    fs.decimalSeparator = ',';
    return fs;
}

TEST(GroupEntriesIntoRowLines, OneLinePerKeyWithHoursUnderTheirDays)
{
    // Monday 8 and Wednesday 4.5; Tuesday 2 and 3.5 add up.
    const std::vector<TimeEntry> entries = {Entry(0, 8), Entry(1, 2), Entry(1, 3.5), Entry(2, 4.5)};
    // {12, 3} means C = 12 (five account fields and seven days) and three rows. The false keeps
    // the hours in the lines.
    const auto rows = GroupEntriesIntoRowLines(entries, kMonday, {12, 3}, false, kDot);

    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "c1;p1;t1;h1;a1;8;5.5;4.5;;;;;note");
    // Thirteen empty fields need twelve separators, so a blank line is C semicolons.
    EXPECT_EQ(rows[1], std::string(12, ';'));
    EXPECT_EQ(rows[2], std::string(12, ';'));
}

TEST(GroupEntriesIntoRowLines, WritesSumsWithTheRegionalSeparator)
{
    // In binary floating point 0.1 + 0.2 is slightly more than 0.3. The field must still read 0,3,
    // without the trailing digits.
    const auto rows = GroupEntriesIntoRowLines({Entry(1, 2), Entry(1, 3.5), Entry(3, 0.1), Entry(3, 0.2)}, kMonday,
                                               {12, 1}, false, Comma());
    EXPECT_EQ(DayFields(rows[0], 12), (std::vector<std::string>{"", "5,5", "", "0,3", "", "", ""}));
}

TEST(GroupEntriesIntoRowLines, ChangeOfKeyOrCommentStartsTheNextLine)
{
    // The database orders by account only; a comment that changes back starts yet another line.
    const std::vector<TimeEntry> entries = {
        Entry(0, 1, "first"),
        Entry(1, 2, "second"),
        Entry(2, 3, "first"),
        Entry(0, 4, "first", "c1", "p1", "t2"),
        Entry(0, 5, "first", "c2", "p1", "t2"),
    };
    const auto rows = GroupEntriesIntoRowLines(entries, kMonday, {12, 10}, false, kDot);

    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], "c1;p1;t1;h1;a1;1;;;;;;;first");
    EXPECT_EQ(rows[1], "c1;p1;t1;h1;a1;;2;;;;;;second");
    EXPECT_EQ(rows[2], "c1;p1;t1;h1;a1;;;3;;;;;first");
    // This entry has the comment of the line before it and differs in the task alone; the next one
    // differs from this in the client alone.
    EXPECT_EQ(rows[3], "c1;p1;t2;h1;a1;4;;;;;;;first");
    EXPECT_EQ(rows[4], "c2;p1;t2;h1;a1;5;;;;;;;first");
    EXPECT_EQ(rows[5], std::string(12, ';'));
}

TEST(GroupEntriesIntoRowLines, PlacesDaysOfLongerPeriods)
{
    // Bi-weekly: the eighth day is the first column of the second week.
    auto rows = GroupEntriesIntoRowLines({Entry(7, 6)}, kMonday, {19, 1}, false, kDot);
    // Field 5 + 7 = 12 would be the comment in a weekly grid; with fourteen days C moves to 5 + 14
    // = 19.
    EXPECT_EQ(Field(rows[0], 12), "6");
    EXPECT_EQ(Field(rows[0], 19), "note");

    // Monthly, a grid made for a 31-day month: the 31st is field 35, the comment field 36.
    const DateTime jan1 = EncodeDate(2019, 1, 1);
    TimeEntry last = Entry(0, 7.5);
    last.workDate = EncodeDate(2019, 1, 31);
    rows = GroupEntriesIntoRowLines({last}, jan1, {36, 1}, false, kDot);
    EXPECT_EQ(Field(rows[0], 35), "7.5");
    EXPECT_EQ(Field(rows[0], 36), "note");
}

TEST(GroupEntriesIntoRowLines, DayWithoutAColumnNeverOverwritesTheComment)
{
    // A monthly grid made for a 30-day month (C = 35) showing a 31-day month.
    const DateTime jan1 = EncodeDate(2019, 1, 1);
    TimeEntry first = Entry(0, 1);
    first.workDate = jan1;
    TimeEntry last = Entry(0, 7.5);
    last.workDate = EncodeDate(2019, 1, 31);
    // The 31st has offset 30 and would need field 35, which is the comment here. Its 7.5 hours are
    // left out of the line, and no field 36 is added.
    const auto rows = GroupEntriesIntoRowLines({first, last}, jan1, {35, 1}, false, kDot);

    EXPECT_EQ(Field(rows[0], 5), "1");
    EXPECT_EQ(Field(rows[0], 35), "note");
    EXPECT_EQ(Field(rows[0], 36), "");
}

TEST(GroupEntriesIntoRowLines, WithoutHoursKeepsAccountsAndComments)
{
    const auto rows = GroupEntriesIntoRowLines({Entry(0, 8), Entry(2, 4, "other")}, kMonday, {12, 2}, true, kDot);
    EXPECT_EQ(rows[0], "c1;p1;t1;h1;a1;;;;;;;;note");
    EXPECT_EQ(rows[1], "c1;p1;t1;h1;a1;;;;;;;;other");
}

TEST(GroupEntriesIntoRowLines, KeepsLinesBeyondTheGridRows)
{
    std::vector<TimeEntry> entries;
    for (int i = 0; i < 5; ++i)
        entries.push_back(Entry(i % 7, 1, "n" + std::to_string(i)));
    // The row count is a minimum: two lines more than the grid holds still come back, so no entry
    // is lost.
    const auto rows = GroupEntriesIntoRowLines(entries, kMonday, {12, 3}, false, kDot);

    ASSERT_EQ(rows.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Field(rows[i], 12), "n" + std::to_string(i));
}

TEST(GroupEntriesIntoRowLines, NoEntriesGiveBlankLines)
{
    const auto rows = GroupEntriesIntoRowLines({}, kMonday, {6, 4}, false, kDot);
    EXPECT_EQ(rows, std::vector<std::string>(4, ";;;;;;"));
}

TEST(GroupEntriesIntoRowLines, AwkwardValuesComeBackUnchanged)
{
    const std::vector<std::string> texts = {
        "a;b", "say \"hi\"", "\"quoted\"", "<b>&amp;</b>", "Ærø 東京 😀", "O'Brien", "x\"",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const auto rows =
            GroupEntriesIntoRowLines({Entry(4, 2, text, text, text, text)}, kMonday, {12, 1}, false, kDot);
        EXPECT_EQ(Field(rows[0], 0), text);
        EXPECT_EQ(Field(rows[0], 1), text);
        EXPECT_EQ(Field(rows[0], 2), text);
        // Offset 4 is field 9. It reads correctly only if no semicolon inside the three texts
        // before it was taken for a separator.
        EXPECT_EQ(Field(rows[0], 9), "2");
        EXPECT_EQ(Field(rows[0], 12), text);
    }
}

TEST(SetDayField, WritesOnlyDaysThatHaveAColumn)
{
    // With C = 12 the valid offsets are 0 to 6. Offset 7 would hit the comment and -1 the last
    // account field, so both are refused and the line stays as it was.
    std::string line = BlankRowLine(12);
    EXPECT_TRUE(SetDayField(line, 6, 12, "8.00"));
    EXPECT_FALSE(SetDayField(line, 7, 12, "9"));
    EXPECT_FALSE(SetDayField(line, -1, 12, "9"));
    EXPECT_EQ(line, ";;;;;;;;;;;8.00;");
    EXPECT_EQ(DayField(line, 6), "8.00");
}

TEST(SplitTextLines, BreaksLikeATextEditor)
{
    // CR LF, LF and CR each end one line. A break at the very end opens no further line, so "\n"
    // is one empty line while "" is none.
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\n", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitTextLines(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(DefaultTimesheetRowLines, TakesAccountsAndCommentAndPadsToTheGrid)
{
    const std::string text =
        "c1;p1;t1;plain comment\r\n"
        "c2;p2;;\"semi;colon \"\"quoted\"\"\";ignored;fields\r\n"
        ";;;\r\n";
    // Each text line is client, project, task and comment. The first three keep their places, the
    // fourth moves to field C, and further fields are ignored.
    const auto rows = DefaultTimesheetRowLines(text, {12, 5});

    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "c1;p1;t1;;;;;;;;;;plain comment");
    EXPECT_EQ(Field(rows[1], 0), "c2");
    EXPECT_EQ(Field(rows[1], 1), "p2");
    EXPECT_EQ(Field(rows[1], 2), "");
    EXPECT_EQ(Field(rows[1], 12), "semi;colon \"quoted\"");
    for (int k = 3; k < 12; ++k)
        EXPECT_EQ(Field(rows[1], k), "") << k;
    EXPECT_EQ(rows[2], BlankRowLine(12));
    EXPECT_EQ(rows[4], BlankRowLine(12));
}

TEST(DefaultTimesheetRowLines, KeepsEveryLineOfALongFile)
{
    const auto rows = DefaultTimesheetRowLines("a;;;1\nb;;;2\nc;;;3\n", {6, 2});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], "c;;;;;;3");
}

}  // namespace
}  // namespace hw
