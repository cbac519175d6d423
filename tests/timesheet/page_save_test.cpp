// Saving, clearing and deleting on the timesheet page: the checks in their order with their
// messages, what is stored per cell, holidays, sick days, odd IDs and names, and that a save
// either writes the whole period or nothing.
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

using PageSaveTest = TimesheetPageTest;

// Chooses the entries of a row by their shown texts (empty: left alone).
void ChooseRow(web::TestDriver& browser, int row, const std::string& client, const std::string& project,
               const std::string& task = "")
{
    const std::string r = std::to_string(row);
    if (!client.empty())
        browser.Select("cboClient_" + r, client);
    if (!project.empty())
        browser.Select("cboProject_" + r, project);
    if (!task.empty())
        browser.Select("cboTask_" + r, task);
}

std::vector<std::string> SaveAndMessages(web::TestDriver& browser)
{
    browser.ClearMessages();
    browser.Click("btnSave");
    return browser.Messages();
}

TEST_P(PageSaveTest, EachBrokenRuleStopsTheSaveWithItsMessage)
{
    struct Case {
        const char* name;
        std::function<void(TConfig&)> options;
        std::function<void(web::TestDriver&)> fill;
        std::string message;
    };
    const Case cases[] = {
        {"required project, named by its term",
         [](TConfig& cfg) {
             cfg.ForceProject = true;
             cfg.ForceClient = true;
             cfg.ProjectTerm = "Job";
         },
         [](web::TestDriver& b) { b.Set("edtCell_2_5", "8"); }, "You must enter a Job for every timesheet entry."},
        {"required task", [](TConfig& cfg) { cfg.ForceTask = true; },
         [](web::TestDriver& b) {
             ChooseRow(b, 1, "Zeta Corp", "Build");
             b.Set("edtCell_1_6", "1");
         },
         "You must enter a Task for every timesheet entry."},
        {"required client", [](TConfig& cfg) { cfg.ForceClient = true; },
         [](web::TestDriver& b) {
             ChooseRow(b, 3, "", "Common");
             b.Set("edtCell_3_5", "2");
         },
         "You must enter a Client for every timesheet entry."},
        {"two rows of one client, project and task", [](TConfig& cfg) { cfg.HidePhaseColumn = false; },
         [](web::TestDriver& b) {
             ChooseRow(b, 1, "Zeta Corp", "Build", "Design");
             b.Select("cboPhase_1", "Start");
             ChooseRow(b, 4, "Zeta Corp", "Build", "Design");
             b.Select("cboPhase_4", "Finish");
         },
         "You cannot have more than one timesheet entry with the same Client Project and Task."},
        {"an employee that could not be resolved", [](TConfig& cfg) { cfg.EmployeeID.clear(); },
         [](web::TestDriver& b) { b.Set("edtCell_1_5", "8"); }, "You must select an employee before saving."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup = [&c](TIWUserSession& user) { c.options(user.cfg); };
        auto browser = Open("boss", "M");
        c.fill(*browser);
        EXPECT_EQ(SaveAndMessages(*browser), std::vector<std::string>{c.message});
        EXPECT_TRUE(StoredEntries("boss").empty());
        EXPECT_EQ(browser->Get<web::Label>("lblStatusBar").Caption(), "UnSubmitted");
    }
}

TEST_P(PageSaveTest, RowsWithoutHoursAndDistinctTasksAreAccepted)
{
    setup = [](TIWUserSession& user) { user.cfg.ForceProject = true; };
    auto browser = Open();
    ChooseRow(*browser, 1, "Zeta Corp", "");  // no project, but no hours either
    ChooseRow(*browser, 2, "Zeta Corp", "Build", "Design");
    ChooseRow(*browser, 3, "Zeta Corp", "Build", "General");
    browser->Set("edtCell_2_5", "1");
    browser->Set("edtCell_3_5", "2");
    EXPECT_TRUE(SaveAndMessages(*browser).empty());
    EXPECT_EQ(StoredEntries().size(), 2u);
    EXPECT_EQ(browser->Get<web::Label>("lblStatusBar").Caption(), "Saved");
}

TEST_P(PageSaveTest, ARecordDeletedSinceThePageWasDrawnIsNotValid)
{
    setup = [](TIWUserSession& user) {
        user.cfg.IDsInFirstColumn = true;
        user.cfg.ClientTerm = "Customer";
    };
    auto browser = Open();
    Exec("DELETE FROM Clients WHERE ClientID='c9'");
    ChooseRow(*browser, 2, "c9", "");
    EXPECT_EQ(SaveAndMessages(*browser), std::vector<std::string>{"c9 is not a valid Customer."});
    EXPECT_TRUE(StoredEntries().empty());
}

TEST_P(PageSaveTest, CellsAreStoredAsEnteredWithinTheLimits)
{
    setup = [](TIWUserSession& user) { user.cfg.MinimumBillingIncrement = 0.25; };
    auto browser = Open();
    ChooseRow(*browser, 1, "Zeta Corp", "Build", "Design");
    browser->Set("edtComment_1", "work");
    browser->Set("edtCell_1_5", "30");
    browser->Set("edtCell_1_6", Number("0.1"));
    browser->Set("edtCell_1_7", " ");
    browser->Set("edtCell_1_8", "0");
    browser->Set("edtCell_1_9", Number("7.5"));
    ASSERT_TRUE(SaveAndMessages(*browser).empty());

    EXPECT_EQ(CellText(*browser, 1, 5), "24");
    EXPECT_EQ(CellText(*browser, 1, 6), Number("0.25"));
    EXPECT_EQ(CellText(*browser, 1, 8), Number("0.25"));
    const std::vector<Stored> stored = StoredEntries();
    ASSERT_EQ(stored.size(), 4u);
    const std::vector<std::pair<DateTime, double>> expected{
        {Day(0), 24}, {Day(1), 0.25}, {Day(3), 0.25}, {Day(4), 7.5}};
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].date, expected[i].first);
        EXPECT_DOUBLE_EQ(stored[i].hours, expected[i].second);
        EXPECT_EQ(stored[i].client + stored[i].project + stored[i].task, "c1p1t1");
        EXPECT_EQ(stored[i].comments, "work");
        EXPECT_EQ(stored[i].billingType, 0);
    }
}

TEST_P(PageSaveTest, SavingReplacesThePeriodAndKeepsItsState)
{
    Store(Stored().On(Day(0)).Hours(8).Submitted(true));
    Store(Stored().On(Day(1)).Hours(3).Type(3).Submitted(true));  // another billing type
    Store(Stored().On(Day(7)).Hours(5));                          // the next week
    setup = [](TIWUserSession& user) { user.cfg.EmployeeID = "e1"; };
    auto browser = Open("boss", "M");
    browser->Set("edtCell_1_5", "");
    browser->Set("edtCell_1_6", "6");
    ASSERT_TRUE(SaveAndMessages(*browser).empty());

    const std::vector<Stored> stored = StoredEntries();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].date, Day(1));
    EXPECT_DOUBLE_EQ(stored[0].hours, 6);
    EXPECT_TRUE(stored[0].submitted);
    EXPECT_EQ(stored[1].date, Day(7));
    EXPECT_EQ(stored[2].billingType, 3);
}

TEST_P(PageSaveTest, UnbookedHolidaysAreBookedOnce)
{
    Exec("INSERT INTO Holidays (HolidayDate) VALUES (" + SqlDateLiteral(Db().Protocol(), Day(2)) + ")");
    auto browser = Open();
    ChooseRow(*browser, 1, "Zeta Corp", "Build", "Design");
    browser->Set("edtCell_1_5", "8");
    ASSERT_TRUE(SaveAndMessages(*browser).empty());
    ASSERT_TRUE(SaveAndMessages(*browser).empty());

    const std::vector<Stored> stored = StoredEntries();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].billingType, 1);
    EXPECT_EQ(stored[1].date, Day(2));
    EXPECT_DOUBLE_EQ(stored[1].hours, 8);
}

TEST_P(PageSaveTest, SickDaysAreJudgedOnTheWholeGridAlike)
{
    const DateTime week = WeekStartOn(2, EncodeDate(YearNumber(Today()), 6, 12));
    const auto openSickWeek = [&] {
        setup = [](TIWUserSession& user) {
            user.cfg.MaxSickDays = 3;
            user.BillingType = 2;
        };
        auto browser = Open("e1", "U", week);
        ChooseRow(*browser, 1, "Zeta Corp", "Build", "Design");
        ChooseRow(*browser, 2, "Alpha Ltd", "Audit", "Test");
        browser->Set("edtCell_1_5", "8");
        browser->Set("edtCell_1_6", "8");
        browser->Set("edtCell_2_7", "8");
        return browser;
    };
    const std::vector<std::string> usedUp{"You have already used up all your sick days for this year."};

    // Three days in two rows: within the allowance, and still so when saved again.
    auto browser = openSickWeek();
    EXPECT_TRUE(SaveAndMessages(*browser).empty());
    EXPECT_TRUE(SaveAndMessages(*browser).empty());
    browser->Set("edtCell_2_8", "4");
    EXPECT_EQ(SaveAndMessages(*browser), usedUp);

    // Sick hours stored elsewhere in the year count as well.
    Store(Stored().On(IncDay(week, -21)).Hours(4).Type(2));
    auto again = openSickWeek();
    EXPECT_EQ(SaveAndMessages(*again), usedUp);
    EXPECT_DOUBLE_EQ(StoredEntries()[1].hours + StoredEntries()[2].hours + StoredEntries()[3].hours, 24);
}

TEST_P(PageSaveTest, OddIdsAndNamesSurviveTheRoundTrip)
{
    const std::string comment = "it's \"fine\"; <script>x</script> \xC3\xBC\xE2\x82\xAC";
    for (const bool ids : {false, true}) {
        SCOPED_TRACE(ids ? "IDs shown" : "names shown");
        Exec("DELETE FROM EmployeeTime");
        setup = [ids](TIWUserSession& user) { user.cfg.IDsInFirstColumn = ids; };
        auto browser = Open();
        const std::string client = ids ? kOddClient : kOddClientName;
        const std::string project = ids ? kOddProject : kOddProjectName;
        browser->Select("cboClient_1", client);
        browser->Change("cboClient_1");
        ChooseRow(*browser, 1, "", project);
        browser->Set("edtComment_1", comment);
        browser->Set("edtCell_1_5", "8");
        ASSERT_TRUE(SaveAndMessages(*browser).empty());

        const std::vector<Stored> stored = StoredEntries();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].client, kOddClient);
        EXPECT_EQ(stored[0].project, kOddProject);
        EXPECT_EQ(stored[0].comments, comment);

        auto reopened = Open();
        EXPECT_EQ(List(*reopened, "cboClient_1").Text(), client);
        EXPECT_EQ(List(*reopened, "cboProject_1").Text(), project);
        EXPECT_EQ(CellText(*reopened, 1, 12), comment);
        EXPECT_EQ(CellText(*reopened, 1, 5), "8");
        const std::string html = reopened->RenderPage();
        for (const char* raw : {"<script>x", "; <b>", "; <i>", ";<i>", ";<p>"})
            EXPECT_EQ(html.find(raw), std::string::npos) << raw;
        EXPECT_NE(html.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
    }
}

// The stored period stays as it was when a statement of the save fails.
TEST_P(PageSaveTest, ASaveThatFailsPartWayLeavesThePeriodAsItWas)
{
    const std::string protocol = Db().Protocol();
    if (protocol == "sqlite") {
        Exec(
            "CREATE TRIGGER refuse_boom BEFORE INSERT ON EmployeeTime WHEN NEW.Comments = 'boom' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    } else if (protocol == "postgresql") {
        Exec(
            "CREATE FUNCTION refuse_boom() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF NEW.Comments = 'boom' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$");
        Exec("CREATE TRIGGER refuse_boom BEFORE INSERT ON EmployeeTime FOR EACH ROW EXECUTE FUNCTION refuse_boom()");
    } else {
        Exec(
            "CREATE TRIGGER refuse_boom BEFORE INSERT ON EmployeeTime FOR EACH ROW BEGIN "
            "IF NEW.Comments = 'boom' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END");
    }
    Store(Stored().On(Day(0)).Hours(8).Comment("kept"));
    auto browser = Open();
    browser->Set("edtCell_1_6", "2");
    ChooseRow(*browser, 2, "Alpha Ltd", "Audit", "Test");
    browser->Set("edtComment_2", "boom");
    browser->Set("edtCell_2_5", "1");
    const std::vector<std::string> messages = SaveAndMessages(*browser);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("refused"), std::string::npos);

    const std::vector<Stored> stored = StoredEntries();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].comments, "kept");
    EXPECT_DOUBLE_EQ(stored[0].hours, 8);
    EXPECT_EQ(browser->Get<web::Label>("lblStatusBar").Caption(), "UnSubmitted");
}

TEST_P(PageSaveTest, StoredRowsBeyondTheGridAreKeptWhenSaving)
{
    Store(Stored().On(Day(0)).Accounts("c1", "p1", "t1").Hours(1));
    Store(Stored().On(Day(0)).Accounts("c2", "p2", "t2").Hours(2));
    Store(Stored().On(Day(1)).Accounts("c2", "p3", "t3").Hours(3).Comment("a;b"));
    setup = [](TIWUserSession& user) { user.cfg.TimesheetRows = 2; };
    auto browser = Open();
    browser->Set("edtCell_1_5", "4");
    ASSERT_TRUE(SaveAndMessages(*browser).empty());

    const std::vector<Stored> stored = StoredEntries();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_DOUBLE_EQ(stored[0].hours, 4);
    EXPECT_EQ(stored[2].project, "p3");
    EXPECT_EQ(stored[2].comments, "a;b");
    EXPECT_DOUBLE_EQ(stored[2].hours, 3);
}

TEST_P(PageSaveTest, AccountsOfHiddenColumnsAreKeptWhenSaving)
{
    // The phase and action columns are hidden by default.
    Store(Stored().On(Day(0)).Accounts("c1", "p1", "t1").Hours(1));
    Exec("UPDATE EmployeeTime SET PhaseID='h1', ActionID='a1'");
    auto browser = Open();
    browser->Set("edtCell_1_6", "3");
    ASSERT_TRUE(SaveAndMessages(*browser).empty());

    const std::vector<Stored> stored = StoredEntries();
    ASSERT_EQ(stored.size(), 2u);
    for (const Stored& entry : stored) {
        EXPECT_EQ(entry.phase, "h1");
        EXPECT_EQ(entry.action, "a1");
    }

    // A row filled anew after clearing has no hidden accounts.
    browser->Click("ClearTimesheet1");
    ChooseRow(*browser, 1, "Zeta Corp", "Build", "Design");
    browser->Set("edtCell_1_5", "2");
    ASSERT_TRUE(SaveAndMessages(*browser).empty());
    for (const Stored& entry : StoredEntries()) {
        EXPECT_EQ(entry.phase, "");
        EXPECT_EQ(entry.action, "");
    }
}

TEST_P(PageSaveTest, TheGridIsSavedUnderTheBillingTypeItHolds)
{
    // A billing type posted along with a date change (no click on the billing types) loads that
    // type's grid; the save must store the grid under that type, not under the session's.
    Store(Stored().On(Day(0)).Accounts("c1", "p1", "t1").Hours(8).Type(2));
    Store(Stored().On(Day(0)).Accounts("c2", "p2", "t2").Hours(1).Type(0));
    auto browser = Open("e1", "U", Day(7));
    browser->SelectIndex("rgBillingType", 2);
    browser->Set("DateEdit1", DateText(kMonday));
    browser->Change("DateEdit1");
    ASSERT_EQ(CellText(*browser, 1, 5), "8");
    ASSERT_TRUE(SaveAndMessages(*browser).empty());

    const std::vector<Stored> stored = StoredEntries();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].billingType, 0);
    EXPECT_DOUBLE_EQ(stored[0].hours, 1);
    EXPECT_EQ(stored[1].billingType, 2);
    EXPECT_DOUBLE_EQ(stored[1].hours, 8);
}

TEST_P(PageSaveTest, AfterALoadThatFailedNothingIsSavedOrDeleted)
{
    Store(Stored().On(Day(0)).Hours(8));
    auto browser = Open("e1", "U", Day(7));
    Exec("ALTER TABLE EmployeeTime RENAME TO EmployeeTimeAway");
    browser->Set("DateEdit1", DateText(kMonday));
    browser->Change("DateEdit1");  // the load fails; its error is shown
    Exec("ALTER TABLE EmployeeTimeAway RENAME TO EmployeeTime");
    ASSERT_FALSE(browser->Messages().empty());

    const std::vector<std::string> refused = {"The timesheet could not be loaded. Load it again before saving."};
    EXPECT_EQ(SaveAndMessages(*browser), refused);
    browser->ClearMessages();
    browser->Click("DeleteTimesheet1");
    EXPECT_EQ(browser->Messages(), refused);
    ASSERT_EQ(StoredEntries().size(), 1u);
    EXPECT_DOUBLE_EQ(StoredEntries()[0].hours, 8);

    // Loading again makes the page whole.
    browser->Change("DateEdit1");
    EXPECT_EQ(CellText(*browser, 1, 5), "8");
    EXPECT_TRUE(SaveAndMessages(*browser).empty());
}

TEST_P(PageSaveTest, ClearAndDeleteFromTheMenu)
{
    Store(Stored().On(Day(0)).Hours(8));
    Store(Stored().On(Day(0)).Hours(2).Type(3));
    auto browser = Open();
    browser->Click("ClearTimesheet1");
    EXPECT_EQ(CellText(*browser, 1, 5), "");
    EXPECT_EQ(List(*browser, "cboClient_1").ItemIndex(), 0);
    EXPECT_EQ(StoredEntries().size(), 2u);

    browser->Click("DeleteTimesheet1");
    const std::vector<Stored> stored = StoredEntries();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].billingType, 3);

    // Where saving is not offered, deleting does nothing.
    Exec("DELETE FROM EmployeeTime");
    Store(Stored().On(Day(0)).Hours(8).Submitted(true));
    auto user = Open();
    ASSERT_FALSE(Shown(*user, "btnSave"));
    user->Click("DeleteTimesheet1");
    EXPECT_EQ(StoredEntries().size(), 1u);
    EXPECT_EQ(CellText(*user, 1, 5), "8");
}

HW_INSTANTIATE_DATABASE_TESTS(PageSaveTest);

}  // namespace
}  // namespace hw::test
