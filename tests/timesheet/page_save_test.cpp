// Saving, clearing and deleting on the timesheet page: the checks in their order with their
// messages, what is stored per cell, holidays, sick days, odd IDs and names, and that a save
// either writes the whole period or nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/datefns.h"
#include "data/dialect.h"
#include "data/format_settings.h"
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

// Chooses an entry of a list and reports the change, as the browser does.
void Choose(web::TestDriver& browser, const std::string& list, const std::string& entry)
{
    browser.Select(list, entry);
    browser.Change(list);
}

std::vector<std::string> SaveAndMessages(web::TestDriver& browser)
{
    browser.ClearMessages();
    browser.Click("btnSave");
    return browser.Messages();
}

// Statements of other connections to this test database that wait for a lock. MariaDB shows
// lock waits of InnoDB only to accounts with the PROCESS right; a statement of these tests that
// is still running when looked at is waiting, so running statements are counted there.
long long LockWaits(db::Connection& watcher)
{
    const std::string sql =
        watcher.Protocol() == "postgresql"
            ? "SELECT COUNT(*) AS n FROM pg_stat_activity WHERE datname=current_database() AND wait_event_type='Lock'"
            : "SELECT COUNT(*) AS n FROM information_schema.PROCESSLIST WHERE DB=DATABASE() AND COMMAND='Query' "
              "AND ID<>CONNECTION_ID()";
    return watcher.Query(sql).front().Int("n");
}

// Waits (at most ten seconds) until that many statements wait for a lock.
bool AwaitLockWaits(db::Connection& watcher, long long count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (LockWaits(watcher) < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST_P(PageSaveTest, EachBrokenRuleStopsTheSaveWithItsMessage)
{
    struct Case {
        const char* name;
        std::function<void(TIWUserSession&)> options;
        std::function<void(web::TestDriver&)> fill;
        std::string message;
    };
    const Case cases[] = {
        {"required project, named by its term",
         [](TIWUserSession& user) {
             user.cfg.ForceProject = true;
             user.cfg.ForceClient = true;
             user.cfg.ProjectTerm = "Job";
         },
         [](web::TestDriver& b) { b.Set("edtCell_2_5", "8"); }, "You must enter a Job for every timesheet entry."},
        {"required task", [](TIWUserSession& user) { user.cfg.ForceTask = true; },
         [](web::TestDriver& b) {
             ChooseRow(b, 1, "Zeta Corp", "Build");
             b.Set("edtCell_1_6", "1");
         },
         "You must enter a Task for every timesheet entry."},
        {"required client", [](TIWUserSession& user) { user.cfg.ForceClient = true; },
         [](web::TestDriver& b) {
             ChooseRow(b, 3, "", "Common");
             b.Set("edtCell_3_5", "2");
         },
         "You must enter a Client for every timesheet entry."},
        {"two rows of one client, project and task", [](TIWUserSession& user) { user.cfg.HidePhaseColumn = false; },
         [](web::TestDriver& b) {
             ChooseRow(b, 1, "Zeta Corp", "Build", "Design");
             b.Select("cboPhase_1", "Start");
             ChooseRow(b, 4, "Zeta Corp", "Build", "Design");
             b.Select("cboPhase_4", "Finish");
         },
         "You cannot have more than one timesheet entry with the same Client Project and Task."},
        {"an employee that could not be resolved", [](TIWUserSession& user) { user.state.EmployeeID.clear(); },
         [](web::TestDriver& b) { b.Set("edtCell_1_5", "8"); }, "You must select an employee before saving."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup = [&c](TIWUserSession& user) { c.options(user); };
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

// A chosen entry stands for the record it was listed for, whatever its text: two projects may
// share a description, and a description may change after the page was drawn. The record is
// never looked up by its text, and a record gone since is refused by its ID.
TEST_P(PageSaveTest, EntriesAreSavedAsTheRecordsTheyWereListedFor)
{
    Exec("INSERT INTO Clients (ClientID,Name,Active,AllowOvertime) VALUES ('c5','Beta',1,0)");
    Exec("INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES ('p5','Build','c5',1)");
    Exec("INSERT INTO Tasks (TaskID,Description,ProjectID,Active) VALUES ('t5','Design','p5',1)");
    setup = [](TIWUserSession& user) { user.cfg.HidePhaseColumn = user.cfg.HideActionColumn = false; };
    auto browser = Open();
    Choose(*browser, "cboClient_1", "Beta");
    Choose(*browser, "cboProject_1", "Build");  // Beta's, not Zeta Corp's
    Choose(*browser, "cboTask_1", "Design");
    ASSERT_EQ(List(*browser, "cboTask_1").Key(), "t5");
    Choose(*browser, "cboClient_2", "Zeta Corp");
    Choose(*browser, "cboProject_2", "Build");
    Choose(*browser, "cboTask_2", "Design");
    Choose(*browser, "cboPhase_2", "Start");
    browser->Set("edtCell_1_5", "1");
    browser->Set("edtCell_2_5", "2");
    Exec("UPDATE Projects SET Description='Build again' WHERE ProjectID='p1'");
    Exec("UPDATE Tasks SET Description='Beta design' WHERE TaskID='t5'");

    ASSERT_TRUE(SaveAndMessages(*browser).empty());
    const std::vector<Stored> stored = StoredEntries();
    ASSERT_EQ(stored.size(), 2u);
    // Ordered by client.
    EXPECT_EQ((std::vector<std::string>{stored[0].client, stored[0].project, stored[0].task, stored[0].phase}),
              (std::vector<std::string>{"c1", "p1", "t1", "h1"}));
    EXPECT_EQ((std::vector<std::string>{stored[1].client, stored[1].project, stored[1].task}),
              (std::vector<std::string>{"c5", "p5", "t5"}));

    // Loaded again, each row shows its own record, even where another one has the same text.
    Exec("UPDATE Projects SET Description='Build' WHERE ProjectID='p1'");
    auto reopened = Open();
    const auto accounts = [&reopened](int row) {
        const std::string r = std::to_string(row);
        return List(*reopened, "cboClient_" + r).Key() + "/" + List(*reopened, "cboProject_" + r).Key();
    };
    EXPECT_EQ((std::set<std::string>{accounts(1), accounts(2)}), (std::set<std::string>{"c1/p1", "c5/p5"}));
    EXPECT_TRUE(SaveAndMessages(*reopened).empty());
    EXPECT_EQ(StoredEntries().at(1).project, "p5");

    // Gone since the page was drawn: refused by the ID, nothing written.
    Exec("DELETE FROM EmployeeTime");
    reopened->Select("cboAction_2", "Write");  // a list without a change event
    Exec("DELETE FROM Actions WHERE ActionID='a1'");
    EXPECT_EQ(SaveAndMessages(*reopened), std::vector<std::string>{"a1 is not a valid Action."});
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

// Hours are read with either decimal separator and as h:mm, and the box shows them as read once
// it is left; a text that is not a number of hours is named with its row and day and stops the
// save. Numbers beyond a day are capped alike however many digits they have.
TEST_P(PageSaveTest, TypedHoursAreReadAsMeantOrRefusedByName)
{
    auto browser = Open();
    ChooseRow(*browser, 1, "Zeta Corp", "Build", "Design");
    const std::string otherSeparator = ServerFormatSettings().decimalSeparator == ',' ? "7.5" : "7,5";
    const auto type = [&](const std::string& box, const std::string& text) {
        browser->Set(box, text);
        browser->Change(box);
    };
    type("edtCell_1_5", otherSeparator);
    type("edtCell_1_6", "1:30");
    type("edtCell_1_7", " abc");
    type("edtCell_1_8", "12345678901234567890");
    type("edtCell_1_9", std::string(5000, '9'));
    EXPECT_EQ(CellText(*browser, 1, 5), Number("7.5"));
    EXPECT_EQ(CellText(*browser, 1, 6), Number("1.5"));
    EXPECT_EQ(CellText(*browser, 1, 7), " abc");

    struct Refused {
        std::string text;
        std::string shown;  // as the message names it
    };
    for (const Refused& r : {Refused{" abc", "abc"}, Refused{"1h30", "1h30"}, Refused{"-25", "-25"}}) {
        browser->Set("edtCell_1_7", r.text);
        EXPECT_EQ(SaveAndMessages(*browser),
                  std::vector<std::string>{r.shown + " is not a number of hours. Row 1, We " + DateText(Day(2)) + "."});
        EXPECT_TRUE(StoredEntries().empty());
    }

    browser->Set("edtCell_1_7", "");
    ASSERT_TRUE(SaveAndMessages(*browser).empty());
    EXPECT_EQ(CellText(*browser, 1, 8), "24");
    EXPECT_EQ(CellText(*browser, 1, 9), "24");
    const std::vector<Stored> stored = StoredEntries();
    ASSERT_EQ(stored.size(), 4u);
    const double expected[] = {7.5, 1.5, 24, 24};
    for (std::size_t i = 0; i < stored.size(); ++i)
        EXPECT_DOUBLE_EQ(stored[i].hours, expected[i]);
}

// A comment is limited to the length of its column, in the browser and on the server.
TEST_P(PageSaveTest, CommentsKeepToTheLengthOfTheirColumn)
{
    auto browser = Open();
    EXPECT_NE(browser->RenderPage().find("maxlength=\"255\""), std::string::npos);
    ChooseRow(*browser, 1, "Zeta Corp", "Build", "Design");
    std::string comment;
    for (int i = 0; i < 50000; ++i)
        comment += "\xC3\xA9";  // two bytes, one character
    browser->Set("edtComment_1", comment);
    browser->Set("edtCell_1_5", "8");
    ASSERT_TRUE(SaveAndMessages(*browser).empty());
    const std::vector<Stored> stored = StoredEntries();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].comments, comment.substr(0, 2 * 255));
}

TEST_P(PageSaveTest, SavingReplacesThePeriodAndKeepsItsState)
{
    Store(Stored().On(Day(0)).Hours(8).Submitted(true));
    Store(Stored().On(Day(1)).Hours(3).Type(3).Submitted(true));  // another billing type
    Store(Stored().On(Day(7)).Hours(5));                          // the next week
    setup = [](TIWUserSession& user) { user.state.EmployeeID = "e1"; };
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
            user.state.BillingType = 2;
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

// Two sessions save the same period at once. A third connection holds the holiday table, which
// a save reads after writing its rows, so a save waits there with its rows written but not
// committed while the other one starts. The other save must wait for it; both pages were loaded
// at the same version, so it then finds the period changed and writes nothing: the period ends
// with exactly the winner's entries. Which save wins is not fixed: MariaDB's process list shows
// statements running, not only those waiting for a lock, so the second save may start before the
// first one holds the employee's row.
TEST_P(PageSaveTest, OverlappingSavesOfOnePeriodLeaveOneSavesEntries)
{
    const std::string protocol = Db().Protocol();
    if (protocol == "sqlite")
        GTEST_SKIP() << "SQLite transactions take the write lock when they begin";
    Store(Stored().On(Day(0)).Hours(1).Comment("before"));
    auto first = Open();
    auto second = Open();
    first->Set("edtCell_1_5", "8");
    first->Set("edtComment_1", "first");
    second->Set("edtCell_1_5", "5");
    second->Set("edtComment_1", "second");

    std::unique_ptr<db::Connection> holder = Connect();
    std::unique_ptr<db::Connection> watcher = Connect();
    if (protocol == "postgresql") {
        holder->Begin();
        holder->Execute("LOCK TABLE Holidays IN ACCESS EXCLUSIVE MODE");
    } else {
        holder->Execute("LOCK TABLES Holidays WRITE");
    }
    std::thread firstSave([&] { first->Click("btnSave"); });
    EXPECT_TRUE(AwaitLockWaits(*watcher, 1));
    std::thread secondSave([&] { second->Click("btnSave"); });
    EXPECT_TRUE(AwaitLockWaits(*watcher, 2));
    if (protocol == "postgresql")
        holder->Commit();
    else
        holder->Execute("UNLOCK TABLES");
    firstSave.join();
    secondSave.join();

    const bool firstWon = first->Messages().empty();
    web::TestDriver& winner = firstWon ? *first : *second;
    web::TestDriver& loser = firstWon ? *second : *first;
    EXPECT_TRUE(winner.Messages().empty());
    ASSERT_EQ(loser.Messages().size(), 1u);
    EXPECT_TRUE(loser.Messages()[0].starts_with("This week was saved by e1 at ")) << loser.Messages()[0];
    const std::vector<Stored> stored = StoredEntries();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].comments, firstWon ? "first" : "second");
    EXPECT_DOUBLE_EQ(stored[0].hours, firstWon ? 8 : 5);
}

TEST_P(PageSaveTest, StoredRowsBeyondTheGridAreKeptWhenSavingAndGoWhenCleared)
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

    // The user cleared the period: nothing of it stays stored, the rows not shown included.
    browser->Click("ClearTimesheet1");
    ASSERT_TRUE(SaveAndMessages(*browser).empty());
    EXPECT_TRUE(StoredEntries().empty());
}

// The sick-day check counts the stored rows beyond the grid, which the save writes back.
TEST_P(PageSaveTest, SickDaysCountTheRowsBeyondTheGrid)
{
    const DateTime week = WeekStartOn(2, EncodeDate(YearNumber(Today()), 6, 12));
    Store(Stored().On(week).Accounts("c1", "p1", "t1").Hours(8).Type(2));
    Store(Stored().On(IncDay(week, 1)).Accounts("c2", "p2", "t2").Hours(8).Type(2));
    Store(Stored().On(IncDay(week, 2)).Accounts("c2", "p2", "t2").Hours(8).Type(2));
    setup = [](TIWUserSession& user) {
        user.cfg.MaxSickDays = 3;
        user.cfg.TimesheetRows = 1;
        user.state.BillingType = 2;
    };
    auto browser = Open("e1", "U", week);
    ASSERT_EQ(CellText(*browser, 1, 5), "8");
    EXPECT_TRUE(SaveAndMessages(*browser).empty());  // three days: within the allowance

    browser->Set("edtCell_1_8", "8");  // a fourth day
    EXPECT_EQ(SaveAndMessages(*browser),
              std::vector<std::string>{"You have already used up all your sick days for this year."});
    EXPECT_EQ(StoredEntries().size(), 3u);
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

// A hidden column's account follows the visible ones the user changed in its row: derived where
// the data decides it (a project's client, a task's project, a phase's task), cleared where
// nothing does (the phase of another task), kept where it still fits.
TEST_P(PageSaveTest, AccountsOfHiddenColumnsFollowTheVisibleOnes)
{
    const auto accountsOf = [](const Stored& e) {
        return e.client + "/" + e.project + "/" + e.task + "/" + e.phase + "/" + e.action;
    };
    struct Case {
        const char* name;
        std::function<void(TConfig&)> options;
        int row;  // 1: loaded as c1/p1/t1/h1/a1 on Monday; 2: blank
        std::string list;
        std::string entry;
        std::string accounts;  // client/project/task/phase/action stored for the row
    };
    const auto none = [](TConfig&) {};
    const auto hideClient = [](TConfig& cfg) { cfg.HideClientColumn = true; };
    const Case cases[] = {
        {"another task clears the hidden phase of the old one", none, 1, "cboTask_1", "General", "c1/p1/t3//a1"},
        {"the same task keeps the hidden phase", none, 1, "cboTask_1", "Design", "c1/p1/t1/h1/a1"},
        {"a project of no client keeps the hidden client", hideClient, 1, "cboProject_1", "Common", "c1/p3///a1"},
        {"a project decides the hidden client", hideClient, 2, "cboProject_2", "Audit", "c2/p2///"},
        {"a task decides the hidden project and its client",
         [](TConfig& cfg) {
             cfg.HideClientColumn = true;
             cfg.HideProjectColumn = true;
         },
         2, "cboTask_2", "Test", "c2/p2/t2//"},
        {"a phase decides the hidden task",
         [](TConfig& cfg) {
             cfg.HideTaskColumn = true;
             cfg.HidePhaseColumn = false;
         },
         2, "cboPhase_2", "Finish", "c2/p2/t2/h2/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM EmployeeTime");
        Store(Stored().On(Day(0)).Accounts("c1", "p1", "t1").Hours(1));
        Exec("UPDATE EmployeeTime SET PhaseID='h1', ActionID='a1'");
        setup = [&c](TIWUserSession& user) { c.options(user.cfg); };
        auto browser = Open();
        Choose(*browser, c.list, c.entry);
        browser->Set("edtCell_" + std::to_string(c.row) + "_6", "2");
        ASSERT_TRUE(SaveAndMessages(*browser).empty());
        const std::vector<Stored> stored = StoredEntries();
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(accountsOf(stored.back()), c.accounts);
        EXPECT_EQ(stored.back().date, Day(1));
    }
}

// A stored account that the row's list does not offer (inactive since, or no longer assigned to
// the employee) is offered in that row, and saving again keeps it.
TEST_P(PageSaveTest, StoredAccountsTheListsNoLongerOfferAreKept)
{
    Store(Stored().On(Day(0)).Accounts("c3", "p4", "t3").Hours(1));  // client c3 is inactive
    Store(Stored().On(Day(0)).Accounts("c2", "p2", "t2").Hours(2));  // e1 is not assigned p2 and t2
    Exec("UPDATE Actions SET Active=0");
    Exec("UPDATE EmployeeTime SET ActionID='a1'");
    for (const bool ids : {false, true}) {
        SCOPED_TRACE(ids ? "IDs shown" : "names shown");
        setup = [ids](TIWUserSession& user) {
            user.cfg.IDsInFirstColumn = ids;
            user.cfg.LimitProjectsByEmployee = true;
            user.cfg.LimitTasksByEmployee = true;
            user.cfg.HideActionColumn = false;
        };
        auto browser = Open();
        EXPECT_EQ(List(*browser, "cboClient_1").Text(), ids ? "c2" : "Alpha Ltd");
        EXPECT_EQ(List(*browser, "cboProject_1").Text(), ids ? "p2" : "Audit");
        EXPECT_EQ(List(*browser, "cboTask_1").Text(), ids ? "t2" : "Test");
        EXPECT_EQ(List(*browser, "cboClient_2").Text(), ids ? "c3" : "Old Co");
        EXPECT_EQ(List(*browser, "cboAction_2").Text(), ids ? "a1" : "Write");
        // Only that row's list offers it.
        EXPECT_EQ(List(*browser, "cboClient_3").SelectText(ids ? "c3" : "Old Co"), -1);
        browser->Set("edtCell_1_6", "3");
        ASSERT_TRUE(SaveAndMessages(*browser).empty());

        const std::vector<Stored> stored = StoredEntries();
        ASSERT_EQ(stored.size(), 3u);
        for (const Stored& e : stored) {
            EXPECT_EQ(e.action, "a1");
            EXPECT_EQ(e.client + e.project + e.task, e.client == "c3" ? "c3p4t3" : "c2p2t2");
        }
    }

    // A manager switching to the employee sees the rows with the same accounts.
    setup = [](TIWUserSession& user) { user.cfg.LimitProjectsByEmployee = true; };
    auto manager = Open("boss", "M");
    manager->Select("cboEmployee", "Carl");
    manager->Change("cboEmployee");
    EXPECT_EQ(List(*manager, "cboProject_1").Text(), "Audit");
    EXPECT_EQ(List(*manager, "cboClient_2").Text(), "Old Co");
}

// A billing type or a date posted along with another event has passed none of their rules: the
// page goes on with the billing type and the period it holds, for salaried and hourly employees
// alike, and saves the grid under them.
TEST_P(PageSaveTest, ValuesPostedAlongWithAnotherEventChangeNothing)
{
    for (const std::string employee : {"e1", "e2"}) {  // e2 is hourly
        SCOPED_TRACE(employee);
        Exec("DELETE FROM EmployeeTime");
        Store(Stored().Of(employee).On(Day(0)).Accounts("c1", "p1", "t1").Hours(8).Type(2));
        Store(Stored().Of(employee).On(Day(0)).Accounts("c2", "p2", "t2").Hours(1).Type(0));
        auto browser = Open(employee, "U", Day(7));
        browser->SelectIndex("rgBillingType", 2);
        browser->Set("DateEdit1", DateText(kMonday));
        browser->Change("DateEdit1");
        EXPECT_EQ(CellText(*browser, 1, 5), "1");
        EXPECT_EQ(browser->Get<web::RadioGroup>("rgBillingType").ItemIndex(), 0);
        ASSERT_TRUE(SaveAndMessages(*browser).empty());

        const std::vector<Stored> stored = StoredEntries(employee);
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[0].billingType, 0);
        EXPECT_DOUBLE_EQ(stored[0].hours, 1);
        EXPECT_EQ(stored[1].billingType, 2);
        EXPECT_DOUBLE_EQ(stored[1].hours, 8);
    }

    // A date posted with another event, then a billing-type click: the monthly grid made for
    // February goes on showing February, not a month of another length.
    Exec("DELETE FROM EmployeeTime");
    Store(Stored().On(EncodeDate(2019, 2, 1)).Hours(2).Type(3));
    Store(Stored().On(EncodeDate(2019, 3, 1)).Hours(5).Type(3));
    setup = [](TIWUserSession& user) { user.cfg.TimesheetEntryPeriod = 3; };
    auto monthly = Open("e1", "U", EncodeDate(2019, 2, 10));
    monthly->Set("DateEdit1", DateText(EncodeDate(2019, 3, 5)));
    monthly->Click("ClearTimesheet1");
    monthly->Select("rgBillingType", "Overtime hours");
    monthly->Change("rgBillingType");
    EXPECT_EQ(CellText(*monthly, 1, 5), "2");
    EXPECT_EQ(monthly->Get<web::Edit>("DateEdit1").Text(), DateText(EncodeDate(2019, 2, 10)));
    ASSERT_TRUE(SaveAndMessages(*monthly).empty());
    EXPECT_EQ(StoredEntries().size(), 2u);
}

// A new page for a month of another length that cannot be made leaves the page shown as it was:
// its grid, its date and the layout its loads and saves use.
TEST_P(PageSaveTest, AFailedRebuildForAnotherMonthLeavesThePageWhole)
{
    Store(Stored().On(EncodeDate(2019, 3, 1)).Hours(8).Comment("note"));
    setup = [](TIWUserSession& user) { user.cfg.TimesheetEntryPeriod = 3; };
    auto browser = Open("e1", "U", EncodeDate(2019, 3, 10));
    ASSERT_EQ(Sheet(*browser).ColCount(), 37);

    Exec("ALTER TABLE Clients RENAME TO ClientsAway");
    browser->Set("DateEdit1", DateText(EncodeDate(2019, 2, 10)));
    browser->Change("DateEdit1");  // the page for February fails while building its lists
    Exec("ALTER TABLE ClientsAway RENAME TO Clients");
    ASSERT_EQ(browser->Messages().size(), 1u);
    EXPECT_EQ(browser->Get<web::Edit>("DateEdit1").Text(), DateText(EncodeDate(2019, 3, 10)));
    EXPECT_EQ(User(*browser).state.TimeSheetDate, EncodeDate(2019, 3, 10));

    browser->Click("btnLoad");
    browser->Set("DateEdit1", DateText(EncodeDate(2019, 3, 11)));
    browser->Change("DateEdit1");
    EXPECT_EQ(CellText(*browser, 1, 33), "");
    EXPECT_EQ(CellText(*browser, 1, 36), "note");
    ASSERT_TRUE(SaveAndMessages(*browser).empty());
    const std::vector<Stored> stored = StoredEntries();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].comments, "note");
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
