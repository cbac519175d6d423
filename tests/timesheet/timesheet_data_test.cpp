/*
 * Runs loading, state checks, saving, deleting and the selection lists of the timesheet against a
 * real test database, once for each database the fixtures are instantiated with. Tests put rows
 * straight into the tables, then read through TimesheetData or write through PeriodOperations, and
 * compare grid lines or the stored entries as text. Settings and session state live in the
 * fixture, and the data functions see later changes to them. The layout is the exception: it is
 * handed over when Data() is called, so the comments column and row count must be set before that.
 */
#include "timesheet/period_operations.h"
#include "timesheet/timesheet_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/text_file.h"
#include "data/datefns.h"
#include "data/dialect.h"
#include "data/textfns.h"
#include "support/test_database.h"

namespace hw {
namespace {

const DateTime kMonday = EncodeDate(2019, 1, 14);  // the week shown in most tests

// Offsets 0 to 6 are the shown week; -1 and 7 are the nearest days outside it, which the tests use
// to check both ends.
DateTime Day(int offset)
{
    return IncDay(kMonday, offset);
}

std::string Field(const std::string& line, int k)
{
    return GetDelimitedField(line, ';', k);
}

// A folder of its own for the user's files, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "hw-tsdata-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer; afterwards pattern holds the real folder name.
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("Cannot create a temporary folder");
        // The trailing slash matters, because file names are appended to this path directly.
        path_ = pattern + "/";
    }
    ~TempFolder()
    {
        // The overload with an error code does not throw for a file system error, which a
        // destructor must not let out.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Passes every statement through, except that the Execute call number failAt throws as a
// failing database would.
class FailingConnection : public db::Connection {
public:
    // Borrows inner, which must outlive this object. The count starts at 1 and runs over both
    // Execute overloads together; queries and transaction calls are not counted.
    FailingConnection(db::Connection& inner, int failAt) : inner_(inner), failAt_(failAt) {}
    db::Rows Query(const std::string& sql) override { return inner_.Query(sql); }
    long long Execute(const std::string& sql) override
    {
        // Throws before the statement reaches the database, so the failing statement has no effect
        // but those before it have run. The count goes on past failAt, so exactly one call fails.
        if (++executed_ == failAt_)
            throw db::Error("forced failure of: " + sql);
        return inner_.Execute(sql);
    }
    db::Rows Query(const std::string& sql, const db::Values& values) override { return inner_.Query(sql, values); }
    long long Execute(const std::string& sql, const db::Values& values) override
    {
        if (++executed_ == failAt_)
            throw db::Error("forced failure of: " + sql);
        return inner_.Execute(sql, values);
    }
    // Transaction calls go to the real connection, so a rollback after the forced failure undoes
    // what earlier statements did there.
    void Begin() override { inner_.Begin(); }
    void Commit() override { inner_.Commit(); }
    void Rollback() override { inner_.Rollback(); }
    const std::string& Protocol() const override { return inner_.Protocol(); }
    long long StatementCount() const override { return inner_.StatementCount(); }

private:
    db::Connection& inner_;
    int failAt_;
    int executed_ = 0;
};

// A stored time entry as a test writes it directly.
struct Stored {
    // Tests name just the members they care about, as in {.date = Day(1), .hours = 2}. Designated
    // initializers must follow the declaration order, so moving a member breaks those calls.
    std::string employee = "e1";
    DateTime date = kMonday;
    std::string client = "c1";
    std::string project = "p1";
    std::string task = "t1";
    double hours = 1;
    std::string comments = "";
    int billingType = 0;
    bool submitted = false;
    bool approved = false;
    // The flag that approval in project mode looks at; approved alone is not enough there.
    bool projectApproved = false;
};

// A week of the billing type to save.
struct SaveInput {
    DateTime start = 0;
    // Inclusive: for a week this is the Sunday, six days after start.
    DateTime last = 0;
    int billingType = 0;
    std::vector<TimeEntry> entries;
};

class TimesheetDataTest : public testing::TestWithParam<std::string> {
protected:
    // Sets up e1 looking at their own weekly timesheet. The tests change single settings from
    // here.
    TimesheetDataTest() : database_(GetParam()), cfg_(FormatSettings::Invariant())
    {
        cfg_.UserDataPath = folder_.Path();
        cfg_.DataPath = folder_.Path();
        state_.LoginID = "e1";
        state_.EmployeeID = "e1";
        cfg_.TimesheetEntryPeriod = 1;
        cfg_.StartOfWeek = 1;
        // Five account fields and seven days put the comment in field 12. A test with a longer
        // period must change this before it calls Data().
        state_.cCommentsColumn = 12;
        cfg_.TimesheetRows = 4;
    }

    db::Connection& Db() { return database_.Connection(); }
    const std::string& Protocol() { return Db().Protocol(); }

    // The data functions on the test database, or on another connection to it.
    TimesheetData Data(db::Connection* connection = nullptr, const FormatSettings& fs = FormatSettings::Invariant())
    {
        // The fixture keeps each DataFns until the test ends, so it outlives the TimesheetData
        // returned here. Holding them by pointer keeps their addresses fixed when the vector
        // grows.
        fns_.push_back(std::make_unique<DataFns>(connection ? connection : &Db(), cfg_, state_));
        TimesheetData data(*fns_.back(), fs);
        data.SetLayout({state_.cCommentsColumn, cfg_.TimesheetRows});
        return data;
    }

    void Store(const Stored& s)
    {
        // Writes the row without going through the code under test, so a test's starting state
        // does not depend on saving. Phase and action are stored as empty text, not NULL.
        Db().Execute(
            "INSERT INTO EmployeeTime (EmployeeID,WorkDate,ClientID,ProjectID,TaskID,PhaseID,"
            "ActionID,Hours,Comments,Submitted,Approved,ProjectApproved,BillingType) VALUES(" +
            SqlTextLiteral(s.employee) + "," + SqlDateLiteral(Protocol(), s.date) + "," + SqlTextLiteral(s.client) +
            "," + SqlTextLiteral(s.project) + "," + SqlTextLiteral(s.task) + ",'',''," + SqlHoursLiteral(s.hours) +
            "," + SqlTextLiteral(s.comments) + "," + (s.submitted ? "1" : "0") + "," + (s.approved ? "1" : "0") + "," +
            (s.projectApproved ? "1" : "0") + "," + SqlIntegerLiteral(s.billingType) + ")");
    }

    // Saves the week of e1 as an administrator, through the period operations, at the version
    // stored; throws what the database threw.
    void SavePeriod(const SaveInput& input, db::Connection* connection = nullptr)
    {
        DataFns fns(connection ? connection : &Db(), cfg_, state_);
        PeriodOperations operations(fns, {"Administrator", UserLevel::Administrator});
        const PeriodKey period{state_.EmployeeID, input.start, input.last};
        const PeriodResult result =
            operations.Save(period, operations.Record(period).version, {input.billingType, input.entries});
        // A failed ASSERT leaves just this helper, not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(result.Done()) << result.message;
    }

    void AddHoliday(DateTime d)
    {
        Db().Execute("INSERT INTO Holidays (HolidayDate,DivisionID) VALUES(" + SqlDateLiteral(Protocol(), d) +
                     ",'d1')");
    }

    // Every stored entry as one sorted text, to compare whole table states.
    std::vector<std::string> StoredEntries()
    {
        // One entry reads, for example, e1|2019-01-14|c1|p1|t1|||8.00|new|10|0: employee, date,
        // the five account ids (phase and action empty here), hours, comment, the submitted and
        // approved flags (10 is submitted, not approved) and the billing type. ProjectApproved is
        // not part of it.
        std::vector<std::string> entries;
        for (const db::Row& r :
             Db().Query("SELECT EmployeeID,WorkDate,ClientID,ProjectID,TaskID,PhaseID,ActionID,Hours,"
                        "Comments,Submitted,Approved,BillingType FROM EmployeeTime")) {
            std::string text = r.Text("EmployeeID") + "|" + DateToSqlText(*r.Date("WorkDate"));
            // NULL is spelled out so that it differs from empty text, which would otherwise look
            // the same in a comparison.
            for (const char* column : {"ClientID", "ProjectID", "TaskID", "PhaseID", "ActionID"})
                text += "|" + (r.IsNull(column) ? std::string("NULL") : r.Text(column));
            text += "|" + FloatToSqlText(r.Float("Hours")) + "|" + r.Text("Comments") + "|" +
                    std::to_string(r.Int("Submitted")) + std::to_string(r.Int("Approved")) + "|" +
                    std::to_string(r.Int("BillingType"));
            entries.push_back(text);
        }
        // The query names no order, so the database may return the rows in any; expected lists
        // must be sorted in the same way.
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    void WriteUserFile(const std::string& name, const std::string& bytes)
    {
        // Binary mode keeps CR LF and UTF-16 bytes exactly as given. The temporary stream closes
        // at the end of the statement, so the file is complete before a test loads it.
        std::ofstream(folder_.Path() + name, std::ios::binary) << bytes;
    }

    std::vector<std::string> Load(TimesheetData& data, int billingType, bool projectMode, DateTime start,
                                  bool* found = nullptr)
    {
        std::vector<std::string> rows;
        // The result tells whether the period itself has stored entries. It is false when the rows
        // were copied from the previous period or came from the default timesheet file.
        const bool result = data.BuildTimesheetRows(rows, billingType, projectMode, false, false, start);
        if (found)
            *found = result;
        return rows;
    }

    // Members are destroyed in reverse order, so the DataFns objects in fns_ go first, before the
    // settings, the state and the database they were built on.
    test::TestDatabase database_;
    TempFolder folder_;
    TConfig cfg_;
    SessionState state_;
    std::vector<std::unique_ptr<DataFns>> fns_;
};

std::string Blank(int commentsColumn = 12)
{
    return BlankRowLine(commentsColumn);
}

// --- Loading ---

TEST_P(TimesheetDataTest, LoadsTheShownEmployeesPeriodOfOneBillingType)
{
    // The first four entries share account and comment but are stored out of date order. They
    // still make one line, with Tuesday as 2 + 3.5 = 5.5.
    Store({.date = Day(0), .hours = 8, .comments = "work"});
    Store({.date = Day(2), .hours = 4.5, .comments = "work"});
    Store({.date = Day(1), .hours = 2, .comments = "work"});
    Store({.date = Day(1), .hours = 3.5, .comments = "work"});
    Store({.date = Day(3), .task = "t2", .hours = 1, .comments = "other"});
    Store({.date = Day(6), .client = "c2", .hours = 3});
    // Outside: the days around the week, another billing type, another employee.
    Store({.date = Day(-1), .hours = 9});
    Store({.date = Day(7), .hours = 9});
    Store({.date = Day(0), .hours = 9, .billingType = 2});
    Store({.employee = "e2", .date = Day(0), .project = "p2", .hours = 6});

    // Three entry lines are expected and a fourth blank one, as the grid has four rows. The two
    // empty fields after the task are phase and action, so Monday's 8 is in field 5 and Sunday's 3
    // in field 11.
    TimesheetData data = Data();
    bool found = false;
    EXPECT_EQ(Load(data, 0, false, kMonday, &found),
              (std::vector<std::string>{"c1;p1;t1;;;8;5.5;4.5;;;;;work", "c1;p1;t2;;;;;;1;;;;other",
                                        "c2;p1;t1;;;;;;;;;3;", Blank()}));
    EXPECT_TRUE(found);

    // In project mode the project's entries of every employee.
    state_.ApproveProject = "p2";
    // The session still names e1, yet the 6 hours of e2 appear: in project mode ApproveProject
    // selects the entries, not the employee.
    EXPECT_EQ(Load(data, 0, true, kMonday, &found)[0], "c1;p2;t1;;;6;;;;;;;");
    EXPECT_TRUE(found);
}

TEST_P(TimesheetDataTest, MonthlyPeriodRunsToTheMonthsLastDay)
{
    cfg_.TimesheetEntryPeriod = 3;
    // 5 + 31 days = 36. It is set before Data(), which passes the layout on.
    state_.cCommentsColumn = 36;
    Store({.date = EncodeDate(2019, 1, 1), .hours = 1});
    Store({.date = EncodeDate(2019, 1, 31), .hours = 7.5});
    // One day past the month. It has offset 31, so its field would be 36, that of the comment.
    Store({.date = EncodeDate(2019, 2, 1), .hours = 9});

    TimesheetData data = Data();
    const auto rows = Load(data, 0, false, EncodeDate(2019, 1, 1));
    EXPECT_EQ(Field(rows[0], 5), "1");
    EXPECT_EQ(Field(rows[0], 35), "7.5");
    EXPECT_EQ(rows[1], Blank(36));
}

TEST_P(TimesheetDataTest, EmptyPeriodCopiesThePreviousPeriodsRows)
{
    cfg_.DefaultToPreviousWeeksTimesheet = true;
    // Monday and Friday of the week before. They keep their weekday when copied: with hours
    // included, 8 goes to field 5 and 2 to field 9.
    Store({.date = Day(-7), .hours = 8, .comments = "prev"});
    Store({.date = Day(-3), .hours = 2, .comments = "prev"});
    TimesheetData data = Data();

    const struct {
        bool includePreviousData;
        std::string firstLine;
    } cases[] = {
        {false, "c1;p1;t1;;;;;;;;;;prev"},
        {true, "c1;p1;t1;;;8;;;;2;;;prev"},
    };
    for (const auto& c : cases) {
        // Changed after data was created; the next load must follow the new value.
        cfg_.IncludePreviousData = c.includePreviousData;
        // Starts as the opposite of the expected result, so the check fails if the load does not
        // set it.
        bool found = true;
        const auto rows = Load(data, 0, false, kMonday, &found);
        EXPECT_FALSE(found);
        EXPECT_EQ(rows, (std::vector<std::string>{c.firstLine, Blank(), Blank(), Blank()}))
            << "IncludePreviousData " << c.includePreviousData;
    }

    // Without the option the previous week is not looked at.
    cfg_.DefaultToPreviousWeeksTimesheet = false;
    // The temporary folder holds no default timesheet file in this test, so nothing else fills the
    // rows.
    EXPECT_EQ(Load(data, 0, false, kMonday), std::vector<std::string>(4, Blank()));
}

TEST_P(TimesheetDataTest, WithoutEntriesTheDefaultTimesheetFileGivesTheRows)
{
    // As the options page writes it: UTF-16 with a byte-order mark and CR LF; and an older file
    // in Windows-1252.
    const struct {
        // Written to the file byte for byte. In the second case the byte E9 is é in Windows-1252,
        // but followed by CR it is not valid UTF-8, so the reader has to recognise the older
        // encoding.
        std::string bytes;
        std::vector<std::string> rows;
    } cases[] = {
        {EncodeText("c1;p1;t1;\"semi;colon \"\"quoted\"\" Ærø\"\r\nc2;;;plain\r\n", TextEncoding::Utf16LeBom),
         {"c1;p1;t1;;;;;;;;;;\"semi;colon \"\"quoted\"\" Ærø\"", "c2;;;;;;;;;;;;plain", Blank(), Blank()}},
        {"c3;p3;;caf\xe9\r\n", {"c3;p3;;;;;;;;;;;café", Blank(), Blank(), Blank()}},
    };
    TimesheetData data = Data();
    // No previous week is stored here, so with the option on, the load finds nothing to copy and
    // must go on to the file.
    for (const bool previousWeekFirst : {false, true}) {
        cfg_.DefaultToPreviousWeeksTimesheet = previousWeekFirst;
        for (const auto& c : cases) {
            // Replaces the file of the case before. The same TimesheetData is used throughout, so
            // each load must read the file again.
            WriteUserFile("DefaultTimeSheet.csv", c.bytes);
            bool found = true;
            EXPECT_EQ(Load(data, 0, false, kMonday, &found), c.rows);
            EXPECT_FALSE(found);
        }
    }
}

TEST_P(TimesheetDataTest, HolidayHoursAreProposedForUnbookedHolidays)
{
    AddHoliday(Day(1));  // Tuesday
    AddHoliday(Day(3));  // Thursday, on which the employee booked regular time
    AddHoliday(Day(5));  // Saturday
    Store({.date = Day(3), .hours = 4});
    FormatSettings comma;
    comma.decimalSeparator = ',';
    // The comma shows that proposed hours follow the regional settings: 8,00 with two decimals,
    // while the stored 4 hours further down appear as plain 4.
    TimesheetData data = Data(nullptr, comma);

    const auto days = [](const std::string& line) {
        std::vector<std::string> fields;
        for (int k = 5; k < 12; ++k)
            fields.push_back(Field(line, k));
        return fields;
    };
    using Days = std::vector<std::string>;
    // Just Tuesday is filled: Thursday already has an entry, though of another billing type, and
    // Saturday is skipped until NoHolidaysOnWeekends is turned off.
    EXPECT_EQ(days(Load(data, 1, false, kMonday)[0]), (Days{"", "8,00", "", "", "", "", ""}));
    cfg_.NoHolidaysOnWeekends = false;
    EXPECT_EQ(days(Load(data, 1, false, kMonday)[0]), (Days{"", "8,00", "", "", "", "8,00", ""}));
    // Only for holiday hours, and not in project mode.
    EXPECT_EQ(days(Load(data, 0, false, kMonday)[0]), (Days{"", "", "", "4", "", "", ""}));
    EXPECT_EQ(days(Load(data, 1, true, kMonday)[0]), Days(7, ""));
}

TEST_P(TimesheetDataTest, HolidayProposalSitsOnThePreviousWeeksFirstRow)
{
    cfg_.DefaultToPreviousWeeksTimesheet = true;
    cfg_.HoursPerDay = 7.5;
    Store({.date = Day(-7), .hours = 8, .comments = "prev", .billingType = 1});
    AddHoliday(Day(4));  // Friday of the shown week

    TimesheetData data = Data();
    bool found = true;
    const auto rows = Load(data, 1, false, kMonday, &found);
    EXPECT_FALSE(found);
    // Friday is offset 4, so 7.50 stands in field 9. The 8 hours of the previous Monday are not
    // copied, only its account and comment, and found is false because a proposal is not a stored
    // entry.
    EXPECT_EQ(rows[0], "c1;p1;t1;;;;;;;7.50;;;prev");
}

// --- State of a period ---

TEST_P(TimesheetDataTest, StateTestsReadTheFlagsOfTheSevenDaysFromTheStart)
{
    // Each row sets one flag. Sunday's approved row is the last of the seven days. The two rows
    // after it lie a day outside at either end and would make billing type 3 submitted if they
    // were counted.
    Store({.date = Day(1), .project = "p1", .submitted = true});
    Store({.date = Day(6), .project = "p2", .billingType = 3, .approved = true});
    Store({.date = Day(7), .project = "p2", .billingType = 3, .submitted = true});
    Store({.date = Day(-1), .project = "p2", .billingType = 3, .submitted = true});
    Store({.employee = "e2", .date = Day(2), .project = "p2", .projectApproved = true});

    const struct {
        int billingType;
        bool projectMode;
        const char* employee;
        const char* project;
        // In project mode the chosen employee plays no part: e1 with p2 counts as approved through
        // the row of e2, and e2 with p1 as submitted through the row of e1.
        bool approved;
        bool submitted;
    } cases[] = {
        // clang-format off
        {0, false, "e1", "", false, true},
        {3, false, "e1", "", true, false},
        {1, false, "e1", "", false, false},
        {0, false, "e2", "", false, false},
        {0, false, "", "", false, true},  // no employee chosen: the logged-in user (e1)
        {0, true, "e1", "p2", true, false},
        {3, true, "e1", "p2", false, false},  // Approved alone does not approve a project
        {0, true, "e2", "p1", false, true},
        // clang-format on
    };
    TimesheetData data = Data();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "billing type " << c.billingType << ", project mode " << c.projectMode
                                        << ", " << c.employee << c.project);
        // data was created before the loop, so it has to pick up employee and project from the
        // shared state on each call.
        state_.EmployeeID = c.employee;
        state_.ApproveProject = c.project;
        EXPECT_EQ(data.IsTimesheetApproved(c.billingType, c.projectMode, kMonday), c.approved);
        EXPECT_EQ(data.IsTimesheetSubmitted(c.billingType, c.projectMode, kMonday), c.submitted);
    }
}

TEST_P(TimesheetDataTest, UnbookedHolidayNeedsAHolidayAndNoEntryOfTheEmployee)
{
    AddHoliday(Day(1));
    AddHoliday(Day(2));
    // Zero hours of another billing type still count as an entry, so Wednesday is not unbooked.
    // The row of e2 on Tuesday does not book that day for e1.
    Store({.date = Day(2), .hours = 0, .billingType = 2});
    Store({.employee = "e2", .date = Day(1)});
    TimesheetData data = Data();
    EXPECT_TRUE(data.IsUnbookedHoliday(Day(1)));
    EXPECT_FALSE(data.IsUnbookedHoliday(Day(2)));
    EXPECT_FALSE(data.IsUnbookedHoliday(Day(3)));

    // The database does hold Tuesday as an unbooked holiday; without a connection the answer is
    // simply false.
    DataFns unconnected(nullptr, cfg_, state_);
    EXPECT_FALSE(TimesheetData(unconnected, FormatSettings::Invariant()).IsUnbookedHoliday(Day(1)));
}

// --- Saving and deleting ---

SaveInput WeekToSave(std::vector<TimeEntry> entries)
{
    // Leaves the billing type at 0, so a save replaces just the week's entries of type 0.
    SaveInput input;
    input.start = kMonday;
    input.last = Day(6);
    input.entries = std::move(entries);
    return input;
}

// Phase and action stay unset and are stored as empty text, so a saved cell reads
// ...|t1|||8.00|... in StoredEntries().
TimeEntry Cell(int day, double hours, std::string comment = "", std::string task = "t1")
{
    TimeEntry e;
    e.clientID = "c1";
    e.projectID = "p1";
    e.taskID = std::move(task);
    e.workDate = Day(day);
    e.hours = hours;
    e.comments = std::move(comment);
    return e;
}

TEST_P(TimesheetDataTest, SaveReplacesThePeriodAndLoadsBackUnchanged)
{
    // The week is submitted: the saved rows stay so.
    Store({.date = Day(0), .hours = 5, .comments = "old", .submitted = true});
    Store({.date = Day(6), .task = "t9", .hours = 5, .submitted = true});
    const std::vector<std::string> untouched = {
        "e1|2019-01-13|c1|p1|t1|||1.00||00|0",  // the day before
        "e1|2019-01-14|c1|p1|t1|||2.00||00|2",  // another billing type
        "e2|2019-01-15|c1|p1|t1|||3.00||00|0",  // another employee
    };
    Store({.date = Day(-1), .hours = 1});
    Store({.date = Day(0), .hours = 2, .billingType = 2});
    Store({.employee = "e2", .date = Day(1), .hours = 3});

    // These values hold what could break on the way: an apostrophe for the SQL text, semicolons
    // and quotes for the grid line, characters outside ASCII, and a backslash, which some
    // databases read as an escape.
    TimeEntry awkward;
    awkward.clientID = "O'Brien;\"x\"";
    awkward.projectID = "<b>&amp;</b>";
    awkward.taskID = "Ærøskøbing東京";
    awkward.phaseID = "😀\"";
    awkward.actionID = "a;";
    awkward.workDate = Day(2);
    awkward.hours = 7.25;
    awkward.comments = "semi;colon \"quoted\" <i>html</i> Ærø 東京 😀 back\\slash";
    // Same account and comment as awkward, so both load into one line. An entry of zero hours is
    // stored as a row of its own and not dropped.
    TimeEntry zero = awkward;
    zero.workDate = Day(4);
    zero.hours = 0;
    SaveInput input = WeekToSave({Cell(0, 8, "new"), awkward, zero});

    TimesheetData data = Data();
    SavePeriod(input);

    std::vector<std::string> expected = untouched;
    // The flags 10 carry over the submitted state of the replaced rows, although the saved entries
    // say nothing about it.
    expected.push_back("e1|2019-01-14|c1|p1|t1|||8.00|new|10|0");
    const std::string awkwardKey = "O'Brien;\"x\"|<b>&amp;</b>|Ærøskøbing東京|😀\"|a;";
    expected.push_back("e1|2019-01-16|" + awkwardKey + "|7.25|" + awkward.comments + "|10|0");
    expected.push_back("e1|2019-01-18|" + awkwardKey + "|0.00|" + awkward.comments + "|10|0");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(StoredEntries(), expected);

    const auto rows = Load(data, 0, false, kMonday);
    // Which line comes first depends on how the database sorts: by byte value the capital O
    // precedes c, without regard to case c1 precedes O'Brien. The test accepts both orders.
    const int awkwardLine = Field(rows[0], 0) == "c1" ? 1 : 0;
    const std::string& line = rows[awkwardLine];
    EXPECT_EQ(Field(line, 0), awkward.clientID);
    EXPECT_EQ(Field(line, 1), awkward.projectID);
    EXPECT_EQ(Field(line, 2), awkward.taskID);
    EXPECT_EQ(Field(line, 3), awkward.phaseID);
    EXPECT_EQ(Field(line, 4), awkward.actionID);
    EXPECT_EQ(Field(line, 7), "7.25");
    // Friday shows 0 rather than an empty field, so an entry of zero hours can be told from no
    // entry.
    EXPECT_EQ(Field(line, 9), "0");
    EXPECT_EQ(Field(line, 12), awkward.comments);
    EXPECT_EQ(rows[1 - awkwardLine], "c1;p1;t1;;;8;;;;;;;new");
    EXPECT_TRUE(data.IsTimesheetSubmitted(0, false, kMonday));
    EXPECT_FALSE(data.IsTimesheetApproved(0, false, kMonday));
}

TEST_P(TimesheetDataTest, UnbookedHolidaysAreBookedOnce)
{
    AddHoliday(Day(0));  // Monday, which the grid books
    AddHoliday(Day(2));  // Wednesday
    AddHoliday(Day(5));  // Saturday
    SaveInput input = WeekToSave({Cell(0, 8)});

    // Monday is a holiday too, but the grid has an entry on it, and Saturday is a weekend day.
    // That leaves Wednesday, booked with billing type 1, the default 8 hours and no account.
    const std::vector<std::string> expected = {
        "e1|2019-01-14|c1|p1|t1|||8.00||00|0",
        "e1|2019-01-16||||||8.00||00|1",
    };
    SavePeriod(input);
    EXPECT_EQ(StoredEntries(), expected);
    // A save replaces entries of its own billing type alone, so Wednesday's holiday entry of type
    // 1 is still there and makes the day count as booked.
    SavePeriod(input);
    EXPECT_EQ(StoredEntries(), expected) << "saving again adds no second holiday entry";

    // With no hours per day nothing is booked.
    Db().Execute("DELETE FROM EmployeeTime");
    // The table was emptied first, since the holiday entry from the saves before would otherwise
    // still be there and hide the effect.
    cfg_.HoursPerDay = 0;
    SavePeriod(input);
    EXPECT_EQ(StoredEntries(), (std::vector<std::string>{expected[0]}));
}

TEST_P(TimesheetDataTest, FailedSaveLeavesTheStoredPeriodAsItWas)
{
    // A holiday on a day without a cell, so that the save has a holiday insert that can fail.
    AddHoliday(Day(2));
    Store({.date = Day(0), .hours = 5, .comments = "kept"});
    Store({.date = Day(1), .task = "t2", .hours = 6, .comments = "kept"});
    const std::vector<std::string> before = StoredEntries();
    const SaveInput input = WeekToSave({Cell(0, 1), Cell(1, 2), Cell(3, 3, "", "t3")});

    // Statements in order: the delete, the inserts (one statement), the holiday insert, the
    // period's row.
    for (const int failAt : {1, 2, 3, 4}) {
        SCOPED_TRACE(testing::Message() << "statement " << failAt << " fails");
        // A new wrapper starts the count again for each pass. From failAt = 2 on, the delete has
        // already run on the real database, so the old entries are there afterwards only if the
        // transaction was rolled back.
        FailingConnection failing(Db(), failAt);
        EXPECT_THROW(SavePeriod(input, &failing), db::Error);
        EXPECT_EQ(StoredEntries(), before);
    }

    // The connection stays usable: the same save succeeds afterwards.
    SavePeriod(input);
    // Three cells and Wednesday's holiday make four; the two old entries are gone.
    EXPECT_EQ(StoredEntries().size(), 4u);
}

// A month of many rows goes in a few statements of many rows each, every row stored as given.
TEST_P(TimesheetDataTest, SaveWritesManyEntriesInFewStatements)
{
    // Gives every entry its own comment and spreads them over the week, with a new task after each
    // seven. For k = 137 that is day 4, 2 hours, comment "row 137" and task t19.
    std::vector<TimeEntry> entries;
    for (int k = 0; k < 250; ++k)
        entries.push_back(Cell(k % 7, 1 + k % 8, "row " + std::to_string(k), "t" + std::to_string(k / 7)));
    const long long before = Db().StatementCount();
    SavePeriod(WeekToSave(entries));
    // One insert per entry would need at least 250 statements. Counting from before the save
    // leaves out those of the setup.
    EXPECT_LT(Db().StatementCount() - before, 20);

    const std::vector<std::string> stored = StoredEntries();
    ASSERT_EQ(stored.size(), entries.size());
    for (const TimeEntry& entry : {entries.front(), entries[137], entries.back()}) {
        const std::string text = "e1|" + DateToSqlText(entry.workDate) + "|c1|p1|" + entry.taskID + "|||" +
                                 FloatToSqlText(entry.hours) + "|" + entry.comments + "|00|0";
        EXPECT_TRUE(std::find(stored.begin(), stored.end(), text) != stored.end()) << text;
    }
}

TEST_P(TimesheetDataTest, SaveRefusedByTheDatabaseChangesNothing)
{
    if (GetParam() == "sqlite")
        GTEST_SKIP() << "SQLite does not enforce column lengths";
    Store({.date = Day(0), .hours = 5, .comments = "kept"});
    const std::vector<std::string> before = StoredEntries();
    TimeEntry tooLong = Cell(2, 1);
    tooLong.projectID = "a-project-id-longer-than-fifteen";

    // The refused entry stands between two good ones, so the test covers rows before and after it
    // as well as the delete of the old Monday entry.
    EXPECT_THROW(SavePeriod(WeekToSave({Cell(0, 1), tooLong, Cell(4, 1)})), db::Error);
    EXPECT_EQ(StoredEntries(), before);
}

TEST_P(TimesheetDataTest, DeletePeriodRemovesOnlyThatPeriodAndBillingType)
{
    Store({.date = Day(0)});
    Store({.date = Day(6), .billingType = 3});
    Store({.date = Day(6), .billingType = 0});
    Store({.date = Day(7)});
    Store({.employee = "e2", .date = Day(1)});
    DataFns fns(&Db(), cfg_, state_);
    PeriodOperations operations(fns, {"e1", UserLevel::User});
    ASSERT_TRUE(operations.Delete({"e1", kMonday, Day(6)}, 0, 0).Done());
    // Both entries of type 0 on the first and the last day are gone, so the period includes its
    // two ends. The type 3 entry on that same Sunday stays.
    EXPECT_EQ(StoredEntries(), (std::vector<std::string>{
                                   "e1|2019-01-20|c1|p1|t1|||1.00||00|3",
                                   "e1|2019-01-21|c1|p1|t1|||1.00||00|0",
                                   "e2|2019-01-15|c1|p1|t1|||1.00||00|0",
                               }));
}

TEST_P(TimesheetDataTest, SickHoursOutsidePeriodCountTheRestOfThisYear)
{
    const int year = YearNumber(Today());
    // Early June keeps the period well away from both ends of the year, so there are days of the
    // same year before and after it.
    const DateTime start = EncodeDate(year, 6, 3);
    const DateTime last = IncDay(start, 6);
    // The amounts are powers of two, so a wrong total shows which rows were counted. The right
    // ones are 1 January and 31 December: 1 + 2 = 3. Both days of the period, the neighbouring
    // years, the other billing type and e2 must stay out.
    Store({.date = EncodeDate(year, 1, 1), .hours = 1, .billingType = 2});
    Store({.date = EncodeDate(year, 12, 31), .hours = 2, .billingType = 2});
    Store({.date = start, .hours = 4, .billingType = 2});
    Store({.date = last, .hours = 4, .billingType = 2});
    Store({.date = EncodeDate(year - 1, 12, 31), .hours = 8, .billingType = 2});
    Store({.date = EncodeDate(year + 1, 1, 1), .hours = 16, .billingType = 2});
    Store({.date = EncodeDate(year, 1, 2), .hours = 32, .billingType = 0});
    Store({.employee = "e2", .date = EncodeDate(year, 1, 2), .hours = 64, .billingType = 2});

    TimesheetData data = Data();
    EXPECT_DOUBLE_EQ(data.SickHoursOutsidePeriod("e1", start, last), 3);
    EXPECT_DOUBLE_EQ(data.SickHoursOutsidePeriod("nobody", start, last), 0);
}

// --- Maps built with the page ---

class TimesheetMapsTest : public TimesheetDataTest {
protected:
    void SetUp() override
    {
        // The name of the level column is looked up by protocol, as it can differ between
        // databases.
        const std::string level = LevelColumn(Protocol());
        // c3, p5, t3, h3 and a3 are inactive. p3 has no client, and p4 names a client that does
        // not exist. For clients, tasks, phases and actions the names sort in the opposite order
        // to the ids, so a list in the wrong order is noticed. e1 is assigned p2 and t2; boss has
        // no assignments.
        const std::vector<std::string> statements = {
            "INSERT INTO Clients (ClientID,Name,Active,AllowOvertime) VALUES('c1','Zeta',1,1)",
            "INSERT INTO Clients (ClientID,Name,Active,AllowOvertime) VALUES('c2','Alpha',1,0)",
            "INSERT INTO Clients (ClientID,Name,Active,AllowOvertime) VALUES('c3','Old',0,1)",
            "INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES('p1','Build','c1',1)",
            "INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES('p2','Audit','c2',1)",
            "INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES('p3','Common',NULL,1)",
            "INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES('p4','Orphan','cX',1)",
            "INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES('p5','Gone','c1',0)",
            "INSERT INTO Tasks (TaskID,Description,ProjectID,Active) VALUES('t1','Design','p1',1)",
            "INSERT INTO Tasks (TaskID,Description,ProjectID,Active) VALUES('t2','Check','p2',1)",
            "INSERT INTO Tasks (TaskID,Description,ProjectID,Active) VALUES('t3','Gone','p1',0)",
            "INSERT INTO Phases (PhaseID,Description,TaskID,Active) VALUES('h1','Start','t1',1)",
            "INSERT INTO Phases (PhaseID,Description,TaskID,Active) VALUES('h2','End','',1)",
            "INSERT INTO Phases (PhaseID,Description,TaskID,Active) VALUES('h3','Gone','',0)",
            "INSERT INTO Actions (ActionID,Description,Active) VALUES('a1','Write',1)",
            "INSERT INTO Actions (ActionID,Description,Active) VALUES('a2','Call',1)",
            "INSERT INTO Actions (ActionID,Description,Active) VALUES('a3','Gone',0)",
            "INSERT INTO Employees (EmployeeID,Name,Active," + level + ") VALUES('e1','Carl',1,'U')",
            "INSERT INTO Employees (EmployeeID,Name,Active," + level + ") VALUES('boss','Boss',1,'A')",
            "INSERT INTO EmployeeProjects (EmployeeID,ProjectID) VALUES('e1','p2')",
            "INSERT INTO EmployeeTasks (EmployeeID,TaskID) VALUES('e1','t2')",
        };
        for (const std::string& sql : statements)
            Db().Execute(sql);
    }

    static std::vector<std::string> Ids(const AccountMap& map)
    {
        // Keeps the order of the map, so comparing the result checks the sorting as well as the
        // selection.
        std::vector<std::string> ids;
        for (const auto& pair : map.names)
            ids.push_back(pair.first);
        return ids;
    }
};

using Items = std::vector<std::string>;
using Names = IdNameMap;

TEST_P(TimesheetMapsTest, ListActiveRecordsByIdOrByName)
{
    TimesheetData data = Data();
    // One option decides both the order of the lists and whether the items show ids or names.
    cfg_.IDsInFirstColumn = true;
    AccountMap clients = data.LoadClientMap();
    EXPECT_EQ(clients.names, (Names{{"c1", "Zeta"}, {"c2", "Alpha"}}));
    // items starts with an empty choice that names does not have, so the positions differ by one:
    // c2 is items[2] but names[1].
    EXPECT_EQ(clients.items, (Items{"", "c1", "c2"}));
    EXPECT_EQ(data.LoadProjectMap(0).items, (Items{"", "p1", "p2", "p3", "p4"}));
    EXPECT_EQ(data.LoadTaskMap().items, (Items{"", "t1", "t2"}));
    EXPECT_EQ(data.LoadPhaseMap().names, (Names{{"h1", "Start"}, {"h2", "End"}}));
    EXPECT_EQ(data.LoadActionMap().items, (Items{"", "a1", "a2"}));

    cfg_.IDsInFirstColumn = false;
    clients = data.LoadClientMap();
    EXPECT_EQ(clients.names, (Names{{"c2", "Alpha"}, {"c1", "Zeta"}}));
    EXPECT_EQ(clients.items, (Items{"", "Alpha", "Zeta"}));
    EXPECT_EQ(NameOf(clients.names, "c1"), "Zeta");
    // c3 is stored but inactive, so it is not in the map, and an id that is not in the map gives
    // an empty name.
    EXPECT_EQ(NameOf(clients.names, "c3"), "");
    EXPECT_EQ(data.LoadProjectMap(0).items, (Items{"", "Audit", "Build", "Common", "Orphan"}));
    EXPECT_EQ(data.LoadTaskMap().names, (Names{{"t2", "Check"}, {"t1", "Design"}}));
    EXPECT_EQ(data.LoadPhaseMap().items, (Items{"", "End", "Start"}));
    EXPECT_EQ(data.LoadActionMap().items, (Items{"", "Call", "Write"}));
}

TEST_P(TimesheetMapsTest, OvertimeAndAssignmentsNarrowTheProjectsAndTasks)
{
    cfg_.IDsInFirstColumn = true;
    TimesheetData data = Data();
    // Overtime: clients that allow it, and projects of no client; an unknown client does not.
    EXPECT_EQ(Ids(data.LoadProjectMap(3)), (Items{"p1", "p3"}));
    // p2 drops out because its client does not allow overtime, and p4 because its client is
    // unknown. The empty first item stays.
    EXPECT_EQ(data.LoadProjectMap(3).items, (Items{"", "p1", "p3"}));

    cfg_.LimitProjectsByEmployee = true;
    cfg_.LimitTasksByEmployee = true;
    EXPECT_EQ(Ids(data.LoadProjectMap(0)), (Items{"p2"}));
    // Both limits apply together: p2, the one project assigned to e1, belongs to a client without
    // overtime, so nothing remains.
    EXPECT_EQ(Ids(data.LoadProjectMap(3)), (Items{}));
    EXPECT_EQ(Ids(data.LoadTaskMap()), (Items{"t2"}));
    state_.EmployeeID = "boss";  // level A sees everything
    // The limits are still switched on and boss has no assignment rows, yet every active project
    // is listed.
    EXPECT_EQ(Ids(data.LoadProjectMap(0)), (Items{"p1", "p2", "p3", "p4"}));
    EXPECT_EQ(Ids(data.LoadTaskMap()), (Items{"t1", "t2"}));
}

HW_INSTANTIATE_DATABASE_TESTS(TimesheetDataTest);
// A derived fixture is a test suite of its own in GoogleTest, so instantiating TimesheetDataTest
// does not run the tests written for this one.
HW_INSTANTIATE_DATABASE_TESTS(TimesheetMapsTest);

}  // namespace
}  // namespace hw
