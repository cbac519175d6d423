// Loading periods on the timesheet page: what the grid shows, which actions are offered per
// level and state, the past-period lock, hourly employees, the employee switch and the date box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/datefns.h"
#include "data/dialect.h"
#include "timesheet/page_fixture.h"
#include "timesheet/timesheet_page.h"
#include "web/menu.h"

namespace hw::test {
namespace {

using PageLoadTest = TimesheetPageTest;

TEST_P(PageLoadTest, StoredEntriesFillTheRowsWithTheirAccounts)
{
    // Entries that agree in accounts and comment share a row: these two fill row 1 in columns 5
    // and 7, Monday and Wednesday. The next one has other accounts and starts row 2, in column 6
    // for Tuesday.
    Store(Stored().On(Day(0)).Hours(8).Comment("first"));
    Store(Stored().On(Day(2)).Hours(4.5).Comment("first"));
    Store(Stored().On(Day(1)).Accounts("c2", "p2", "t2").Hours(2));
    Store(Stored().On(Day(7)).Hours(9));  // next week
    auto browser = Open();

    EXPECT_EQ(List(*browser, "cboClient_1").Text(), "Zeta Corp");
    EXPECT_EQ(List(*browser, "cboProject_1").Text(), "Build");
    EXPECT_EQ(List(*browser, "cboTask_1").Text(), "Design");
    EXPECT_EQ(CellText(*browser, 1, 5), "8");
    EXPECT_EQ(CellText(*browser, 1, 7), Number("4.5"));
    EXPECT_EQ(CellText(*browser, 1, 12), "first");
    EXPECT_EQ(List(*browser, "cboClient_2").Text(), "Alpha Ltd");
    EXPECT_EQ(CellText(*browser, 2, 6), "2");
    // The first row without entries: its client list stands on the blank entry and its hours are
    // empty, not 0.
    EXPECT_EQ(List(*browser, "cboClient_3").ItemIndex(), 0);
    EXPECT_EQ(CellText(*browser, 3, 5), "");
    // The row's project list holds its client's projects and those of no client.
    EXPECT_EQ(List(*browser, "cboProject_2").Items(), (std::vector<std::string>{"", "Audit", "Common"}));
    // 8 + 4.5 + 2 = 14.5. The 9 hours of the following Monday are outside the week and must not
    // count.
    EXPECT_EQ(CellText(*browser, 11, 12), Number("14.5"));
    EXPECT_EQ(browser->Get<web::Label>("lblStatusBar").Caption(), "UnSubmitted");
}

TEST_P(PageLoadTest, AnEmptyPeriodIsPrefilledFromThePreviousPeriodOrTheDefaultFile)
{
    // Fields are separated by semicolons. The last one is quoted because it contains a semicolon
    // itself, and a doubled quote inside it stands for one, so it reads: note; with "quotes".
    WriteFile(UserDataFolder() + "DefaultTimeSheet.csv", "c2;p2;t2;\"note; with \"\"quotes\"\"\"\n");
    Store(Stored().On(Day(-7)).Hours(6).Comment("last week"));
    struct Case {
        bool previousWeek;
        bool includeData;
        std::string client;
        std::string monday;
        std::string comment;
    };
    // The file is used when the previous week is not asked for; otherwise the accounts and comment
    // of the 6-hour entry win over the file. Its hours come along only with IncludePreviousData,
    // so Monday is blank in the second case and 6 in the third. A line of the file carries no
    // hours at all.
    const Case cases[] = {
        {false, false, "Alpha Ltd", "", "note; with \"quotes\""},
        {true, false, "Zeta Corp", "", "last week"},
        {true, true, "Zeta Corp", "6", "last week"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client + " " + c.monday);
        setup = [&c](TIWUserSession& user) {
            user.cfg.DefaultToPreviousWeeksTimesheet = c.previousWeek;
            user.cfg.IncludePreviousData = c.includeData;
        };
        auto browser = Open();
        EXPECT_EQ(List(*browser, "cboClient_1").Text(), c.client);
        EXPECT_EQ(CellText(*browser, 1, 5), c.monday);
        EXPECT_EQ(CellText(*browser, 1, 12), c.comment);
        EXPECT_EQ(browser->Get<web::Label>("lblStatusBar").Caption(), "UnSubmitted");
    }
}

TEST_P(PageLoadTest, HolidayHoursAreProposedForUnbookedHolidays)
{
    // Two holidays in the shown week, a Tuesday (column 6) and a Saturday (column 10), so that the
    // weekend rule can be seen next to the normal case.
    Exec("INSERT INTO Holidays (HolidayDate) VALUES (" + SqlDateLiteral(Db().Protocol(), Day(1)) + ")");
    Exec("INSERT INTO Holidays (HolidayDate) VALUES (" + SqlDateLiteral(Db().Protocol(), Day(5)) + ")");
    auto browser = Open();
    // The page opens on regular hours; the proposal appears once the grid is loaded for the
    // holiday type. Proposed hours have two decimals, "8.00", where stored ones show as "8".
    browser->Select("rgBillingType", "Holiday hours");
    browser->Change("rgBillingType");
    EXPECT_EQ(CellText(*browser, 1, 6), Number("8.00"));
    EXPECT_EQ(CellText(*browser, 1, 10), "");  // Saturday, while NoHolidaysOnWeekends is on
    EXPECT_EQ(User(*browser).state.BillingType, 1);
}

// What loading offers, by level and by the state of the stored week.
TEST_P(PageLoadTest, SaveSubmitAndApproveAreOfferedByLevelAndState)
{
    // The first group of flags describes the stored entry, the second the two options for
    // managers, the third the actions the page should offer.
    struct Case {
        const char* name;
        std::string level;
        bool store, submitted, approved;
        bool managersEdit, managersApprove;
        bool save, submit, approve;
        const char* status;
    };
    // Submitting is offered only while the week is open. A submitted week is closed to its user,
    // but a manager who may edit can still save it. A manager who may approve is offered that
    // while the week is submitted and no longer once it is approved, whereas the administrator
    // still has it then, even with the option for managers off. Level T may save an approved week
    // but cannot approve, although the option is on.
    const Case cases[] = {
        {"user, open", "U", true, false, false, true, false, true, true, false, "UnSubmitted"},
        {"user, submitted", "U", true, true, false, true, false, false, false, false, "Submitted"},
        {"manager who edits, submitted", "M", true, true, false, true, false, true, false, false, "Submitted"},
        {"manager who may not edit, approved", "M", true, false, true, false, false, false, false, false, "Approved"},
        {"manager who approves, submitted", "M", true, true, false, true, true, true, false, true, "Submitted"},
        {"manager who approves, approved", "M", true, false, true, true, true, true, false, false, "Approved"},
        {"administrator, nothing stored", "A", false, false, false, true, false, true, true, false, "UnSubmitted"},
        {"administrator, approved", "A", true, false, true, true, false, true, false, true, "Approved"},
        {"level T, approved", "T", true, false, true, true, true, true, false, false, "Approved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one database, so the entry of the case before would otherwise still be
        // in the week.
        Exec("DELETE FROM EmployeeTime");
        if (c.store)
            Store(Stored().Submitted(c.submitted).Approved(c.approved));
        setup = [&c](TIWUserSession& user) {
            user.cfg.ManagersEditTimesheets = c.managersEdit;
            user.cfg.ManagersApproveTimesheets = c.managersApprove;
            // Managers and administrators would otherwise see their own empty week instead of that
            // of e1, to whom the stored entry belongs.
            user.state.EmployeeID = "e1";
        };
        // The level comes from the argument and not from the employee's record: boss is stored as
        // M but also serves for the A and T cases.
        auto browser = Open(c.level == "U" ? "e1" : "boss", c.level);
        EXPECT_EQ(Shown(*browser, "btnSave"), c.save);
        EXPECT_EQ(Shown(*browser, "btnSubmit"), c.submit);
        EXPECT_EQ(Shown(*browser, "btnApprove"), c.approve);
        // Each action has a button and a menu item. The button is hidden and the item disabled,
        // and both have to follow the same decision.
        EXPECT_EQ(browser->Get<web::MenuItem>("SaveTimesheet1").Enabled(), c.save);
        EXPECT_EQ(browser->Get<web::MenuItem>("SubmitTimesheet1").Enabled(), c.submit);
        EXPECT_EQ(browser->Get<web::MenuItem>("ApproveTimesheet1").Enabled(), c.approve);
        EXPECT_EQ(browser->Get<web::Label>("lblStatusBar").Caption(), c.status);
        // The employee list and rejecting depend on the level alone: they are there for A and M in
        // whatever state the week is, and for neither U nor T.
        const bool manages = c.level == "A" || c.level == "M";
        EXPECT_EQ(Shown(*browser, "cboEmployee"), manages);
        EXPECT_EQ(Shown(*browser, "btnRejectTimesheet"), manages);
        EXPECT_EQ(browser->Get<web::MenuItem>("RejectTimesheet1").Enabled(), manages);
        EXPECT_FALSE(Shown(*browser, "cboApproveProject"));
    }
}

TEST_P(PageLoadTest, PeriodsTooFarBackAreClosedToUsers)
{
    const DateTime thisWeek = WeekStartOn(2, Today());
    struct Case {
        std::string level;
        int weeksBack;
        bool locked;
    };
    // With a limit of 2, the week two weeks back is still open and the one three weeks back is
    // closed. The limit holds for U and T but not for managers.
    for (const Case& c : {Case{"U", 2, false}, Case{"U", 3, true}, Case{"T", 3, true}, Case{"M", 3, false}}) {
        SCOPED_TRACE(c.level + " " + std::to_string(c.weeksBack));
        setup = [](TIWUserSession& user) { user.cfg.PastTimeEntryPeriod = 2; };
        auto browser = Open(c.level == "M" ? "boss" : "e1", c.level, IncDay(thisWeek, -7 * c.weeksBack));
        const std::vector<std::string> lockMessage{"You are not allowed to enter timesheets for this date."};
        // Compares the whole list of messages, so an open period must produce none at all.
        EXPECT_EQ(browser->Messages(), c.locked ? lockMessage : std::vector<std::string>{});
        EXPECT_EQ(Shown(*browser, "btnSave"), !c.locked);
        EXPECT_EQ(Shown(*browser, "btnSubmit"), !c.locked);
        EXPECT_EQ(browser->Get<web::MenuItem>("SaveTimesheet1").Enabled(), !c.locked);
        // The grid is still filled.
        EXPECT_EQ(Sheet(*browser).RowCount(), 12);
    }
}

TEST_P(PageLoadTest, HourlyEmployeesEnterRegularHoursOnly)
{
    // The three entries have different hours, so a single cell tells whose sheet and which type
    // the grid shows: 8 is Carl's sick time, 5 Dora's regular and 3 her sick time. Type is the
    // position in the list of billing types.
    Store(Stored().Of("e1").Hours(8).Type(2));
    Store(Stored().Of("e2").Accounts("c2", "p2", "t2").Hours(5).Type(0));
    Store(Stored().Of("e2").Accounts("c2", "p2", "t2").Hours(3).Type(2));

    // A salaried employee's choice reloads the grid for that billing type.
    auto browser = Open("boss", "M");
    browser->Select("cboEmployee", "Carl");
    browser->Change("cboEmployee");
    browser->Select("rgBillingType", "Sickday hours");
    browser->Change("rgBillingType");
    EXPECT_TRUE(browser->Messages().empty());
    EXPECT_EQ(CellText(*browser, 1, 5), "8");
    EXPECT_EQ(User(*browser).state.BillingType, 2);

    // Switched to an hourly employee, the grid still shows sick hours; choosing another type
    // than regular hours is refused and brings back regular hours, grid included.
    browser->Select("cboEmployee", "Dora");
    browser->Change("cboEmployee");
    EXPECT_EQ(CellText(*browser, 1, 5), "3");
    browser->Select("rgBillingType", "Holiday hours");
    browser->Change("rgBillingType");
    EXPECT_EQ(browser->Messages(), (std::vector<std::string>{"Hourly employees can only enter regular hours."}));
    // The refusal has to reset three things together: the chosen button, the type in the session
    // and the grid, where Dora's 5 regular hours replace the 3 sick ones. If one were left behind,
    // the page would show one type while working on another.
    EXPECT_EQ(browser->Get<web::RadioGroup>("rgBillingType").ItemIndex(), 0);
    EXPECT_EQ(User(*browser).state.BillingType, 0);
    EXPECT_EQ(CellText(*browser, 1, 5), "5");
}

TEST_P(PageLoadTest, AManagerSeesAnotherEmployeesWeek)
{
    Store(Stored().Of("boss").Hours(1));
    Store(Stored().Of("e1").Accounts("c2", "p2", "t2").Hours(7).Submitted(true));
    auto browser = Open("boss", "M");
    // A manager's list holds the manager and the employees who report to him. Administrator and
    // Tess, who do not, are missing.
    EXPECT_EQ(List(*browser, "cboEmployee").Items(), (std::vector<std::string>{"Boss", "Carl", "Dora"}));
    EXPECT_EQ(CellText(*browser, 1, 5), "1");

    browser->Select("cboEmployee", "Carl");
    browser->Change("cboEmployee");
    // The switch changes the employee in the session, not only the grid. Accounts, hours and
    // status then all come from Carl's week.
    EXPECT_EQ(User(*browser).state.EmployeeID, "e1");
    EXPECT_EQ(List(*browser, "cboClient_1").Text(), "Alpha Ltd");
    EXPECT_EQ(CellText(*browser, 1, 5), "7");
    EXPECT_EQ(browser->Get<web::Label>("lblStatusBar").Caption(), "Submitted");
    EXPECT_TRUE(Shown(*browser, "btnRejectTimesheet"));
}

TEST_P(PageLoadTest, AnEmployeeSwitchRebuildsTheRowListsForTheirAssignments)
{
    setup = [](TIWUserSession& user) {
        // With the client column hidden, the project lists depend on the employee's assignments
        // alone and not on a chosen client.
        user.cfg.LimitProjectsByEmployee = true;
        user.cfg.HideClientColumn = true;
    };
    auto browser = Open("boss", "M");
    // The one entry is the blank one.
    EXPECT_EQ(List(*browser, "cboProject_1").Items().size(), 1u);  // boss has no projects assigned

    browser->Select("cboEmployee", "Carl");
    browser->Change("cboEmployee");
    // Every row has a list of its own, so all ten are checked, including those without an entry.
    // "Common" belongs to no client but is not assigned to Carl, so it stays out.
    for (int row = 1; row <= 10; ++row)
        EXPECT_EQ(List(*browser, "cboProject_" + std::to_string(row)).Items(), (std::vector<std::string>{"", "Build"}));
}

TEST_P(PageLoadTest, ADateThatIsNoDateLeavesThePageAsItWas)
{
    Store(Stored().On(Day(0)).Hours(8));
    Store(Stored().On(Day(7)).Hours(3));
    auto browser = Open();
    // Typed but not saved. Loading the week again after the bad date would lose it, so finding it
    // below shows that the grid was left alone.
    browser->Set("edtCell_1_6", "2");
    browser->Set("DateEdit1", "31.02.<b>");
    browser->Change("DateEdit1");
    // The message repeats the input exactly as typed, markup included, while the box goes back to
    // the last valid date.
    EXPECT_EQ(browser->Messages(), (std::vector<std::string>{"31.02.<b> is not a valid date."}));
    EXPECT_EQ(browser->Get<web::Edit>("DateEdit1").Text(), DateText(kMonday));
    EXPECT_EQ(CellText(*browser, 1, 5), "8");
    EXPECT_EQ(CellText(*browser, 1, 6), "2");

    // A real date moves to its week and is remembered for the next time the page opens.
    browser->ClearMessages();
    // Day(9) is Wednesday the 23rd, in the week whose Monday has the 3 hours. After a change the
    // box keeps the day that was typed, whereas opening the page shows the first day of the week;
    // the session remembers the typed day too.
    browser->Set("DateEdit1", DateText(Day(9)));
    browser->Change("DateEdit1");
    EXPECT_TRUE(browser->Messages().empty());
    EXPECT_EQ(CellText(*browser, 1, 5), "3");
    EXPECT_EQ(browser->Get<web::Edit>("DateEdit1").Text(), DateText(Day(9)));
    EXPECT_EQ(User(*browser).state.TimeSheetDate, Day(9));
}

TEST_P(PageLoadTest, AMonthOfAnotherLengthGetsAGridOfItsOwn)
{
    // A day that February has no column for: the 31st belongs in column 5 + 30 = 35.
    Store(Stored().On(EncodeDate(2019, 3, 31)).Hours(4));
    setup = [](TIWUserSession& user) { user.cfg.TimesheetEntryPeriod = 3; };
    auto browser = Open("e1", "U", EncodeDate(2019, 2, 10));
    ASSERT_EQ(Sheet(*browser).ColCount(), 34);

    browser->Set("DateEdit1", DateText(EncodeDate(2019, 3, 5)));
    browser->Change("DateEdit1");
    // 5 + 31 + 1 = 37 columns instead of 34. The grid is looked up again after the change because
    // the new month has one of its own. The checks below read column 35, so the test stops here if
    // the size is wrong.
    ASSERT_EQ(Sheet(*browser).ColCount(), 37);
    EXPECT_EQ(Sheet(*browser).CellText(0, 35), "31");
    EXPECT_EQ(CellText(*browser, 1, 35), "4");
    EXPECT_EQ(browser->Get<web::Edit>("DateEdit1").Text(), DateText(EncodeDate(2019, 3, 5)));
}

TEST_P(PageLoadTest, ADefaultPreviousWeekMovesBackOnlyOnAFreshOpen)
{
    setup = [](TIWUserSession& user) {
        user.cfg.DefaultPrevWeek = true;
        user.cfg.UserCanChangeAccounts = true;  // opens the record editors
        // Replaces the date Open has just set. With 0 the page has no remembered date and starts
        // from today, moved back one week.
        user.state.TimeSheetDate = 0;
    };
    auto fresh = Open();
    EXPECT_EQ(fresh->Get<web::Edit>("DateEdit1").Text(), DateText(WeekStartOn(2, IncDay(Today(), -7))));

    // Applies to the next session only; the browser opened first keeps its settings and is used
    // again below.
    setup = [](TIWUserSession& user) { user.cfg.DefaultPrevWeek = true; };
    // The date here is remembered, so the option must not move it: the box shows the Monday of
    // that same week.
    auto remembered = Open("e1", "U", kWednesday);
    EXPECT_EQ(remembered->Get<web::Edit>("DateEdit1").Text(), DateText(kMonday));

    // Back from an editor, the page shows the week it showed when it was left.
    fresh->Click("ManageClients1");
    // The click on btnOK below is meant for the editor's button, so the test must not go on if
    // another page is shown.
    ASSERT_EQ(fresh->PageName(), "frmManageClients");
    fresh->Click("btnOK");
    ASSERT_EQ(fresh->PageName(), "frmTimesheet");
    // The page is opened again with the option still on. By now the session holds a date, and
    // moving that back as well would end up one week too early.
    EXPECT_EQ(fresh->Get<web::Edit>("DateEdit1").Text(), DateText(WeekStartOn(2, IncDay(Today(), -7))));
}

// Where saving is not offered the grid takes no input, and the reason stands beside the status.
TEST_P(PageLoadTest, APeriodThatCannotBeSavedIsShownReadOnlyWithTheReason)
{
    // Puts the states in neighbouring weeks: the shown week is submitted, the next approved, and
    // the one from Day(14) has no entry and stays open.
    Store(Stored().On(Day(0)).Hours(8).Submitted(true));
    Store(Stored().On(Day(7)).Hours(8).Approved(true));
    const DateTime thisWeek = WeekStartOn(2, Today());
    struct Case {
        const char* name;
        DateTime shown;
        int pastWeeks;  // PastTimeEntryPeriod
        std::string reason;
    };
    // A past period of 0 sets no limit, which is why the weeks of 2019 can be open at all. The
    // last case is three weeks back with a limit of 2, and it is closed by its date alone, without
    // any stored entry.
    const Case cases[] = {
        {"open", Day(14), 0, ""},
        {"submitted", kMonday, 0, "This timesheet has been submitted and can no longer be changed."},
        {"approved", Day(7), 0, "This timesheet has been approved and can no longer be changed."},
        {"too far back", IncDay(thisWeek, -21), 2, "Timesheets for this date can no longer be entered."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup = [&c](TIWUserSession& user) { user.cfg.PastTimeEntryPeriod = static_cast<std::uint16_t>(c.pastWeeks); };
        auto browser = Open("e1", "U", c.shown);
        // An empty reason marks the case that can be edited; all expectations below derive from
        // it.
        const bool readOnly = !c.reason.empty();
        EXPECT_EQ(browser->Get<web::Label>("lblReadOnly").Caption(), c.reason);
        EXPECT_EQ(Shown(*browser, "btnSave"), !readOnly);
        EXPECT_EQ(browser->Get<web::MenuItem>("ClearTimesheet1").Enabled(), !readOnly);
        // Takes the corners of the grid: the first hours cell and the last one (row 10, column
        // 11), a comment, and lists in the first and last row. Text boxes become read-only,
        // whereas lists are disabled.
        for (const char* box : {"edtCell_1_5", "edtCell_10_11", "edtComment_1"})
            EXPECT_EQ(browser->Get<web::Edit>(box).ReadOnly(), readOnly) << box;
        for (const char* list : {"cboClient_1", "cboTask_10"})
            EXPECT_EQ(browser->Get<web::ComboBox>(list).Enabled(), !readOnly) << list;

        // What a browser posts into the grid anyway is not taken.
        const std::string before = CellText(*browser, 1, 5);
        // The test driver fills the box even if it is read-only, so the server has to refuse the
        // value. In the submitted week the 8 stays, in the one too far back the cell stays empty.
        browser->Set("edtCell_1_5", "3");
        browser->Change("edtCell_1_5");
        EXPECT_EQ(CellText(*browser, 1, 5), readOnly ? before : "3");
    }

    // Moving to a period that can be saved opens the grid again.
    setup = {};
    // Setup is cleared first because the last case left a limit of 2 weeks in it, which would
    // close these dates as well.
    auto browser = Open("e1", "U", kMonday);
    browser->Set("DateEdit1", DateText(Day(14)));
    browser->Change("DateEdit1");
    // Whether input is taken is decided again whenever a period is loaded, so moving from the
    // submitted week to an open one has to lift the lock and remove the reason.
    EXPECT_FALSE(browser->Get<web::Edit>("edtCell_1_5").ReadOnly());
    EXPECT_TRUE(browser->Get<web::ComboBox>("cboClient_1").Enabled());
    EXPECT_EQ(browser->Get<web::Label>("lblReadOnly").Caption(), "");
}

HW_INSTANTIATE_DATABASE_TESTS(PageLoadTest);

}  // namespace
}  // namespace hw::test
