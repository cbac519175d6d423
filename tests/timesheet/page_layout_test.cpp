// The timesheet page as it is created: grid shape and titles per entry period, hidden columns,
// what the lists show, billing-type captions, live totals, refresh, the reminder hook, and the
// way in from the login page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/datefns.h"
#include "session/navigation.h"
#include "session/session_pages.h"
#include "timesheet/page_fixture.h"
#include "timesheet/timesheet_page.h"
#include "web/menu.h"

namespace hw::test {
namespace {

using PageLayoutTest = TimesheetPageTest;

// Columns 0 to 4 hold the accounts and the last one the comment, so the days lie between: with 13
// columns, 5 to 11, seven titles.
std::vector<std::string> DayTitles(web::TestDriver& browser)
{
    const web::Grid& grid = Sheet(browser);
    std::vector<std::string> titles;
    for (int col = 5; col < grid.ColCount() - 1; ++col)
        titles.push_back(grid.CellText(0, col));
    return titles;
}

std::vector<std::string> Repeat(std::vector<std::string> part, int times)
{
    std::vector<std::string> all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Both ends are included: 1 to 28 gives 28 titles, one for each day of February 2019.
std::vector<std::string> Numbers(int from, int to)
{
    std::vector<std::string> all;
    for (int n = from; n <= to; ++n)
        all.push_back(std::to_string(n));
    return all;
}

TEST_P(PageLayoutTest, GridShapeTitlesAndDateFollowTheEntryPeriod)
{
    const std::vector<std::string> monday{"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    struct Case {
        const char* name;
        int entryPeriod;
        int startOfWeek;
        DateTime opened;
        int cols;
        const char* dateLabel;
        std::vector<std::string> dayTitles;
        DateTime dateInBox;
    };
    // The column count is five accounts, the days and one comment column: 5 + 7 + 1 = 13 for a
    // week, 5 + 14 + 1 = 20 for two, 5 + 28 + 1 = 34 for February and 5 + 1 + 1 = 7 for a day.
    // Weekly and bi-weekly periods put the first day of the week in the date box, so a week from
    // Sunday turns Wednesday the 16th into the 13th, Day(-1). Monthly and daily periods keep the
    // date they were opened at.
    const Case cases[] = {
        {"weekly", 1, 1, kWednesday, 13, "Week start date:", monday, kMonday},
        {"weekly from Sunday",
         1,
         0,
         kWednesday,
         13,
         "Week start date:",
         {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"},
         Day(-1)},
        {"bi-weekly", 2, 1, kWednesday, 20, "Week start date:", Repeat(monday, 2), kMonday},
        {"monthly", 3, 1, EncodeDate(2019, 2, 10), 34, "Date:", Numbers(1, 28), EncodeDate(2019, 2, 10)},
        // The one day column is titled with the weekday of the day shown.
        {"daily", 0, 1, kWednesday, 7, "Date:", {"We"}, kWednesday},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Open runs this while the session is being created, so it has to be assigned anew before
        // each Open for the case to take effect.
        setup = [&c](TIWUserSession& user) {
            user.cfg.TimesheetEntryPeriod = static_cast<std::uint16_t>(c.entryPeriod);
            user.cfg.StartOfWeek = static_cast<std::uint16_t>(c.startOfWeek);
            user.cfg.TimesheetRows = 10;
        };
        auto browser = Open("e1", "U", c.opened);
        const web::Grid& grid = Sheet(*browser);
        // Ten entry rows plus the title row and the totals row.
        EXPECT_EQ(grid.RowCount(), 12);
        EXPECT_EQ(grid.ColCount(), c.cols);
        // The session keeps the index of the comment column, which moves with the number of days:
        // 12 for a week, 33 for this February.
        EXPECT_EQ(User(*browser).state.cCommentsColumn, c.cols - 1);
        EXPECT_EQ(DayTitles(*browser), c.dayTitles);
        EXPECT_EQ(browser->Get<web::Label>("lblDate").Caption(), c.dateLabel);
        EXPECT_EQ(browser->Get<web::Edit>("DateEdit1").Text(), DateText(c.dateInBox));
        EXPECT_EQ(browser->PageName(), "frmTimesheet");
        EXPECT_EQ(browser->CurrentPage().Title(), "Timesheet Entry");
    }
}

TEST_P(PageLayoutTest, HeaderAndTotalsRowsUseTheTermsAndGrey)
{
    setup = [](TIWUserSession& user) {
        user.cfg.ProjectTerm = "Job";
        user.cfg.EmployeeTerm = "Staff";
    };
    auto browser = Open("boss", "M");
    const web::Grid& grid = Sheet(*browser);
    // Phase and action are hidden by default. Their titles are empty but they still occupy columns
    // 3 and 4, which is why the first day stands in column 5.
    const std::vector<std::string> expected{"Client", "Job", "Task", "", "", "Mo"};
    for (int col = 0; col < 6; ++col)
        EXPECT_EQ(grid.CellText(0, col), expected[col]) << "column " << col;
    EXPECT_EQ(grid.CellText(0, 12), "Comment");
    EXPECT_EQ(grid.CellText(11, 0), "Totals:");
    // Samples the first, a middle and the last column of the title row (0) and the totals row
    // (11). Entry rows have no colour of their own, as the check on row 1 shows.
    for (int col : {0, 6, 12}) {
        EXPECT_EQ(grid.CellColor(0, col), 0xD3D3D3u);
        EXPECT_EQ(grid.CellColor(11, col), 0xD3D3D3u);
    }
    EXPECT_FALSE(grid.CellColor(1, 0).has_value());
    EXPECT_EQ(browser->Get<web::Label>("lblEmployee").Caption(), "Staff:");
    // Totals are computed, so their cells take no click and their boxes are disabled, while a
    // comment cell in an entry row can be clicked.
    EXPECT_FALSE(grid.CellClickable(11, 5));
    EXPECT_TRUE(grid.CellClickable(1, 12));
    EXPECT_FALSE(browser->Get<web::Edit>("edtTotal_5").Enabled());
}

TEST_P(PageLayoutTest, HiddenColumnsKeepTheirPlaceWithEmptyZeroWidthLists)
{
    setup = [](TIWUserSession& user) {
        user.cfg.HideProjectColumn = true;
        user.cfg.HidePhaseColumn = false;
        user.cfg.HideCommentsColumn = true;
    };
    auto browser = Open();
    const web::Grid& grid = Sheet(*browser);
    // Still 13 with project, action and comments hidden: hiding changes no column index, so code
    // that addresses cells by number works with any choice of columns.
    EXPECT_EQ(grid.ColCount(), 13);
    EXPECT_EQ(grid.CellText(0, 1), "");
    EXPECT_EQ(grid.CellText(0, 3), "Phase");
    // A hidden list lacks even the blank first entry that shown lists have.
    for (int row = 1; row <= 10; ++row) {
        const web::ComboBox& project = List(*browser, "cboProject_" + std::to_string(row));
        EXPECT_EQ(project.Width(), 0);
        EXPECT_TRUE(project.Items().empty());
        EXPECT_EQ(List(*browser, "cboAction_" + std::to_string(row)).Width(), 0);  // hidden by default
    }
    EXPECT_EQ(List(*browser, "cboClient_1").Width(), web::kAutoWidth);
    // No task is chosen in this row, so the list offers the phases of both tasks, sorted by
    // description after the blank entry.
    EXPECT_EQ(List(*browser, "cboPhase_1").Items(), (std::vector<std::string>{"", "Finish", "Start"}));
    // Hidden columns are left out of the drawn table; their lists are still in the page.
    const std::vector<bool> hidden{false, true, false, false, true};
    for (int col = 0; col < 5; ++col)
        EXPECT_EQ(grid.ColumnHidden(col), hidden[col]) << "column " << col;
    const std::string html = browser->RenderPage();
    // These searches depend on the attribute order of the drawn table: right after scope, the
    // hidden project title has "hidden" where the shown phase title has "style". The third one
    // finds the project list by its form name although its cell is hidden.
    EXPECT_NE(html.find("<th id=\"sgTimesheet-0-1\" scope=\"col\" hidden"), std::string::npos);
    EXPECT_NE(html.find("<td id=\"sgTimesheet-1-1\" hidden"), std::string::npos);
    EXPECT_NE(html.find("name=\"cboProject_1\""), std::string::npos);
    EXPECT_NE(html.find("<th id=\"sgTimesheet-0-3\" scope=\"col\" style"), std::string::npos);
    EXPECT_EQ(browser->Get<web::Edit>("edtComment_1").Width(), 0);
    // Column 12 also carries the grand total in the totals row, so only the comment boxes shrink
    // to width 0 and the total keeps its room.
    EXPECT_EQ(browser->Get<web::Edit>("edtTotal_12").Width(), 20);
}

TEST_P(PageLayoutTest, ListsShowNamesOrIdsInTheirOrder)
{
    struct Case {
        bool ids;
        std::vector<std::string> clients;
        std::vector<std::string> employees;
        std::string chosenEmployee;
    };
    // The inactive client c3 "Old Co" is missing from both lists. By ID, Zeta Corp (c1) comes
    // before Alpha Ltd (c2); by name it comes after. The client with the odd name is last by name,
    // as its Greek letters sort after the Latin ones, but first by ID, as a capital O sorts before
    // c.
    const Case cases[] = {
        {false,
         {"", "Alpha Ltd", "Gone Soon", "Zeta Corp", kOddClientName},
         {"Administrator", "Boss", "Carl", "Dora", "Tess"},
         "Carl"},
        {true, {"", kOddClient, "c1", "c2", "c9"}, {"Administrator", "boss", "e1", "e2", "tess"}, "e1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids ? "IDs shown" : "names shown");
        setup = [&c](TIWUserSession& user) {
            user.cfg.IDsInFirstColumn = c.ids;
            // Overrides the employee of the login, so the list must choose the employee whose
            // sheet is shown, Carl, and not the administrator who is logged in.
            user.state.EmployeeID = "e1";
        };
        auto browser = Open("Administrator", "A");
        EXPECT_EQ(List(*browser, "cboClient_3").Items(), c.clients);
        EXPECT_EQ(List(*browser, "cboEmployee").Items(), c.employees);
        EXPECT_EQ(List(*browser, "cboEmployee").Text(), c.chosenEmployee);
    }
}

TEST_P(PageLayoutTest, BillingTypeCaptionsComeFromTheFileWhenThereIsOne)
{
    // Must be written before Open for the page to find it. The third line is blank and "Extra" is
    // the fifth, which covers both special cases in one file.
    WriteFile(DataFolder() + "BillingTypes.txt", "Normal\r\nFeiertag\r\n\r\nMehrarbeit\r\nExtra\r\n");
    auto browser = Open();
    const auto& billingType = browser->Get<web::RadioGroup>("rgBillingType");
    // A blank line keeps its caption; lines after the fourth add no billing type.
    EXPECT_EQ(billingType.Items(), (std::vector<std::string>{"Normal", "Feiertag", "Sickday hours", "Mehrarbeit"}));
    EXPECT_EQ(billingType.ItemIndex(), 0);

    // The session stores the position in the list, not the caption: Mehrarbeit is the fourth
    // entry, so 3. The blank line has to keep its place, or every later caption would stand for
    // the wrong type.
    browser->Select("rgBillingType", "Mehrarbeit");
    browser->Change("rgBillingType");
    EXPECT_EQ(User(*browser).state.BillingType, 3);
}

TEST_P(PageLayoutTest, TextsComeFromTheLanguageFileExceptThoseSetAfterIt)
{
    WriteFile(DataFolder() + "Languages/Deutsch.lng",
              "[Translations]\n"
              "frmTimesheet.lblstat.Caption=Zustand:\n"
              "frmTimesheet.lblDate.Caption=Datum\n"
              "frmTimesheet.btnSave.Hint=Speichern\n"
              "[Messages]\n"
              "Totals:=Summe:\n"
              "Comment=Bemerkung\n"
              "UnSubmitted=Offen\n"
              "Saved=Gespeichert\n"
              "is not a valid date.=ist kein Datum.\n");
    setup = [](TIWUserSession& user) { user.cfg.Language = "Deutsch"; };
    auto browser = Open();
    EXPECT_EQ(browser->Get<web::Label>("lblstat").Caption(), "Zustand:");
    EXPECT_EQ(browser->Get<web::ImageButton>("btnSave").Hint(), "Speichern");
    // The file has "Datum" for this label, but the caption depends on the entry period and is set
    // after the translation, so the file's text does not show.
    EXPECT_EQ(browser->Get<web::Label>("lblDate").Caption(), "Week start date:");
    EXPECT_EQ(Sheet(*browser).CellText(11, 0), "Summe:");
    EXPECT_EQ(Sheet(*browser).CellText(0, 12), "Bemerkung");
    EXPECT_EQ(browser->Get<web::Label>("lblStatusBar").Caption(), "Offen");

    browser->Click("btnSave");
    EXPECT_EQ(browser->Get<web::Label>("lblStatusBar").Caption(), "Gespeichert");
    // The message is what was typed, a space and the translated text, so a translation supplies
    // only the part after the input.
    browser->Set("DateEdit1", "x");
    browser->Change("DateEdit1");
    EXPECT_EQ(browser->Messages(), std::vector<std::string>{"x ist kein Datum."});
}

TEST_P(PageLayoutTest, TotalsFollowEveryHoursChange)
{
    auto browser = Open();
    // Four boxes are filled but only the last raises a change. All totals must still be right, so
    // the values set earlier have to arrive along with that one event.
    browser->Set("edtCell_1_5", "8");
    browser->Set("edtCell_2_5", Number("7.5"));
    browser->Set("edtCell_1_6", "abc");
    browser->Set("edtCell_2_7", "8h");
    browser->Change("edtCell_2_7");
    // Text without a leading number counts as 0 ("abc") and trailing text is ignored ("8h" is 8).
    // Column 12 adds up the days: 15.5 + 0 + 8 = 23.5.
    EXPECT_EQ(CellText(*browser, 11, 5), Number("15.5"));
    EXPECT_EQ(CellText(*browser, 11, 6), "0");
    EXPECT_EQ(CellText(*browser, 11, 7), "8");
    EXPECT_EQ(CellText(*browser, 11, 12), Number("23.5"));
    // Only the changed totals go back to the browser.
    EXPECT_NE(browser->LastAnswer().find("edtTotal_5"), std::string::npos);
    EXPECT_EQ(browser->LastAnswer().find("edtTotal_8"), std::string::npos);
}

TEST_P(PageLayoutTest, RefreshHasTheBrowserDrawThePageAgain)
{
    auto browser = Open();
    // Drops the scripts left over from opening the page, so the comparison below covers the click
    // alone.
    browser->ClearCommands();
    browser->Click("btnLoad");
    EXPECT_EQ(browser->Scripts(), (std::vector<std::string>{"SubmitClick(\"\", \"\", false);"}));
}

TEST_P(PageLayoutTest, TheReminderHookRunsAfterRenderingOnlyWhenRemindersAreOn)
{
    int runs = 0;
    // The hook is set outside any session and stays in place for both passes; the option of each
    // session decides whether it runs.
    SetTimesheetReminderHook([&runs](web::WebSession&) { ++runs; });
    for (const bool reminders : {false, true}) {
        runs = 0;
        setup = [reminders](TIWUserSession& user) { user.cfg.SendEmailReminders = reminders; };
        auto browser = Open();
        browser->RenderPage();
        EXPECT_EQ(runs, reminders ? 2 : 0);  // the driver's first drawing and this one
    }
    // The hook holds a reference to the local runs. Left in place, it would write to a dead
    // variable when a later test draws a page with reminders on.
    SetTimesheetReminderHook({});
}

TEST_P(PageLayoutTest, LoggingInOpensThisPageAtTheCurrentPeriod)
{
    // Goes through the real login page instead of Open, so the stored password hash and the move
    // to the timesheet are tested as well.
    auto started = Fixture().Browser();
    web::TestDriver& browser = *started;
    browser.Select("cboLogin", "e1");
    browser.Set("edtPassword", "secret");
    browser.Click("btnOK");
    // An assertion, not an expectation: the lines below look up controls that exist only on the
    // timesheet page.
    ASSERT_TRUE(browser.PageIs<TfrmTimesheet>());
    // The 2 makes the week start on Monday, whereas the StartOfWeek option uses 1 for the same
    // day.
    EXPECT_EQ(browser.Get<web::Edit>("DateEdit1").Text(), DateText(WeekStartOn(2, Today())));
    EXPECT_FALSE(Shown(browser, "cboEmployee"));

    // Today's title, and only it, is marked for eyes and for screen readers.
    const web::Grid& grid = browser.Get<web::Grid>("sgTimesheet");
    // The loop checks that each title has both marks or neither; the count then makes sure that
    // exactly one has them.
    int marked = 0;
    for (int col = 5; col < grid.ColCount() - 1; ++col) {
        const bool today = grid.CellCurrent(0, col) == "date";
        EXPECT_EQ(grid.CellCssClass(0, col), today ? "hw-today" : "") << "column " << col;
        EXPECT_TRUE(today || grid.CellCurrent(0, col).empty()) << "column " << col;
        marked += today;
    }
    EXPECT_EQ(marked, 1);
    const std::string html = browser.RenderPage();
    const std::size_t at = html.find("aria-current=\"date\"");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(html.find("aria-current", at + 1), std::string::npos);
    // Looking backwards from the attribute, the nearest "<" is also the nearest "<th", so the
    // attribute sits inside a title's own tag and not in an element within it.
    EXPECT_EQ(html.rfind("<th", at), html.rfind("<", at)) << "on a column title";
}

// TEST_P bodies run only for the parameters an instantiation supplies, and GetParam hands these to
// the page fixture. New tests of this suite need no further registration.
HW_INSTANTIATE_DATABASE_TESTS(PageLayoutTest);

}  // namespace
}  // namespace hw::test
