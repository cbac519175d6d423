// The frame between the pages: rights by level, where each control leads, what survives the
// move, help windows, logout and the end of the session.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session_fixture.h"

namespace hw::test {
namespace {

using Items = std::vector<std::string>;

// Every test builds its own fixture, so each starts with a fresh SQLite database, a fresh web
// application and employee numbers from 1. Most tests go through LoggedIn, which uses the real
// login page. The levels checked are therefore those the program derives from the employee's
// record, not values planted in the session.
class NavigationTest : public ::testing::Test {
protected:
    NavigationTest() : fixture_("sqlite") {}

    // A browser logged in as a new employee of that level, on the timesheet page.
    std::unique_ptr<web::TestDriver> LoggedIn(const std::string& level)
    {
        // Each call makes a new employee, user1, then user2 and so on, so a loop can log in at
        // several levels without adding the same ID twice.
        const std::string id = "user" + std::to_string(++employees_);
        fixture_.AddEmployee(id, "pw", UserLevelOf(level));
        auto browser = fixture_.Browser();
        SessionFixture::LogIn(*browser, id, "pw");
        // A refused login does not throw by itself, the browser just stays off the timesheet page.
        // An exception stops the test here, since gtest's ASSERT macros cannot be used in a
        // function that returns a value.
        if (browser->PageName() != "frmTimesheet")
            throw std::runtime_error("login failed for " + id);
        return browser;
    }

    static bool Enabled(web::TestDriver& browser, const char* name)
    {
        return browser.Get<web::MenuItem>(name).Enabled();
    }

    SessionFixture fixture_;
    int employees_ = 0;
};

// The timesheet page wires the File entries through the menu's answer: each member is the
// entry of its name, so a page that uses one acts on the entry the user sees.
TEST_F(NavigationTest, TheTimesheetMenuHandsBackItsFileEntries)
{
    // The page factory below fills this while the browser builds its start page. It is declared
    // before the browser so that it outlives the page that the factory creates.
    std::optional<TimesheetMenu> menu;
    auto browser = fixture_.LoggedIn("Administrator", UserLevel::Administrator, [&menu](web::WebSession& session) {
        auto page = std::make_unique<AppPage>(session, "frmTimesheet");
        menu.emplace(AddTimesheetMenu(*page, *page));
        return page;
    });
    // Without this check, a factory that never ran would make the dereferences below undefined.
    ASSERT_TRUE(menu.has_value());
    const std::pair<const web::Control*, const char*> entries[] = {
        {&menu->IWMenu1, "IWMenu1"},
        {&menu->SaveTimesheet1, "SaveTimesheet1"},
        {&menu->ApproveTimesheet1, "ApproveTimesheet1"},
        {&menu->SubmitTimesheet1, "SubmitTimesheet1"},
        {&menu->ApproveProjects1, "ApproveProjects1"},
        {&menu->RejectTimesheet1, "RejectTimesheet1"},
        {&menu->ClearTimesheet1, "ClearTimesheet1"},
        {&menu->DeleteTimesheet1, "DeleteTimesheet1"},
    };
    // Addresses are compared, so a copy of an entry, or two members swapped, fails even if the
    // entries look the same.
    for (const auto& [entry, name] : entries)
        EXPECT_EQ(entry, &browser->Get<web::Control>(name)) << name;
    EXPECT_TRUE(menu->ApproveProjects1.Checkable());
}

TEST_F(NavigationTest, RightsFollowTheLevelAndTheAccountsOption)
{
    // The option matters for level U: without it both groups are closed, with it the records open
    // but the data manager stays closed. M and A have both groups with the option off. An empty
    // level and T get the same rights as U.
    struct Case {
        std::string level;
        bool userCanChangeAccounts;
        bool dataManager;  // btnData shown, DataManager1 and ManageUserTasks1 enabled
        bool records;      // Billing1, the record editors and ManageUserProjects1 enabled
    };
    const Case cases[] = {
        {"U", false, false, false}, {"", false, false, false}, {"T", false, false, false},
        {"U", true, false, true},   {"M", false, true, true},  {"A", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level '" + c.level + "', accounts option " + std::to_string(c.userCanChangeAccounts));
        // Saved before the login so that the new session starts with it. Each round writes the
        // value again, so the true of the fourth case does not carry over into the M and A cases.
        fixture_.SaveSharedOptions([&](TConfig& cfg) { cfg.UserCanChangeAccounts = c.userCanChangeAccounts; });
        auto browser = LoggedIn(c.level);

        EXPECT_EQ(browser->Get<web::ImageButton>("btnData").Visible(), c.dataManager);
        EXPECT_EQ(Enabled(*browser, "DataManager1"), c.dataManager);
        EXPECT_EQ(Enabled(*browser, "ManageUserTasks1"), c.dataManager);
        for (const char* entry :
             {"Billing1", "ManageActions1", "ManageClients1", "ManageDivisions1", "ManageEmployees1", "ManagePhases1",
              "ManageProjects1", "ManageTasks1", "ManageUserProjects1"})
            EXPECT_EQ(Enabled(*browser, entry), c.records) << entry;
        // These entries are open at each level in the table, whatever the option says.
        for (const char* entry : {"Options1", "Reports1", "Logout1", "Exit1", "HourwiseHelp1", "AboutHourwiseWeb1"})
            EXPECT_TRUE(Enabled(*browser, entry)) << entry;

        // The button bar is built anew on each page, so btnData is checked on the reports page and
        // on the billing page too, not just on the timesheet.
        browser->Click("btnReports");
        ASSERT_EQ(browser->PageName(), "frmReports");
        EXPECT_EQ(browser->Get<web::ImageButton>("btnData").Visible(), c.dataManager);
        // Billing can be reached only in the rows with records. The way there leads back over the
        // timesheet page, whose menu holds Billing1. The U row with the option on is the telling
        // one: the billing page opens, yet btnData stays hidden on it.
        if (c.records) {
            browser->Click("btnTimesheet");
            browser->Click("Billing1");
            ASSERT_EQ(browser->PageName(), "frmBilling");
            EXPECT_EQ(browser->Get<web::ImageButton>("btnData").Visible(), c.dataManager);
        }
    }
}

TEST_F(NavigationTest, AUserCannotForceTheWayToClosedPages)
{
    // The option is on, so this user has the widest rights that level U can get, and what is
    // refused below is closed to U in any case.
    fixture_.SaveSharedOptions([](TConfig& cfg) { cfg.UserCanChangeAccounts = true; });
    auto browser = LoggedIn("U");

    for (const char* closed : {"DataManager1", "ManageUserTasks1", "btnData"}) {
        // The driver sends the click although the entry is disabled or the button hidden. The
        // refusal has to come from the server side, and the page must not change.
        EXPECT_EQ(browser->Click(closed).status, web::EventStatus::Refused) << closed;
        EXPECT_EQ(browser->PageName(), "frmTimesheet") << closed;
    }
    // ManageUserTasks1, refused above, leads an administrator to this same page. The page is
    // therefore open to this user, but only through the projects entry.
    browser->Click("ManageUserProjects1");
    EXPECT_EQ(browser->PageName(), "frmManageEmployeeAccounts");
}

TEST_F(NavigationTest, EachControlLeadsToItsPage)
{
    struct Case {
        // Clicked in order, starting from the timesheet page. Only the page after the last click
        // is compared, so {"btnReports", "btnData"} tests the button bar of the reports page.
        Items clicks;
        std::string page;
    };
    const Case cases[] = {
        {{"btnOptions"}, "frmConfig"},
        {{"Options1"}, "frmConfig"},
        {{"btnData"}, "frmTables"},
        {{"DataManager1"}, "frmTables"},
        {{"btnReports"}, "frmReports"},
        {{"Reports1"}, "frmReports"},
        {{"Billing1"}, "frmBilling"},
        {{"ManageActions1"}, "frmManageActions"},
        {{"ManageDivisions1"}, "frmManageDivisions"},
        {{"ManageEmployees1"}, "frmManageEmployees"},
        {{"ManagePhases1"}, "frmManagePhases"},
        {{"ManageProjects1"}, "frmManageProjects"},
        {{"ManageTasks1"}, "frmManageTasks"},
        {{"ManageUserTasks1"}, "frmManageEmployeeAccounts"},
        {{"btnReports", "btnData"}, "frmTables"},
        {{"btnData", "btnReports"}, "frmReports"},
        {{"btnData", "btnOptions"}, "frmConfig"},
        {{"Billing1", "btnData"}, "frmTables"},
        {{"Billing1", "btnOptions"}, "frmConfig"},
        {{"btnOptions", "BitBtn2"}, "frmTimesheet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks.back());
        // A new login for each case, so that no case depends on the page where the one before it
        // ended.
        auto browser = LoggedIn("A");
        for (const std::string& click : c.clicks)
            browser->Click(click);
        EXPECT_EQ(browser->PageName(), c.page);
        EXPECT_EQ(browser->Messages(), Items{});
    }
}

TEST_F(NavigationTest, EnterTimesheetStartsAtTheCurrentPeriodAndEditorsReturnToTheLastOne)
{
    struct Case {
        std::string open;
        std::string back;
        DateTime expected;
    };
    // A nonzero date tells a kept period from a reset one. After the first three rows the state
    // must hold 0, after the two editors still 45000.
    const DateTime shown = 45000;
    const Case cases[] = {
        {"btnReports", "btnTimesheet", 0},  {"Billing1", "btnTimesheet", 0},         {"btnData", "btnTimesheets", 0},
        {"ManageClients1", "btnOK", shown}, {"ManageUserProjects1", "btnOK", shown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open + " then " + c.back);
        auto browser = LoggedIn("A");
        browser->Click(c.open);
        // Set after the page is open, so that only the control that leads back can change it
        // before the check.
        SessionFixture::User(*browser).state.TimeSheetDate = shown;
        browser->Click(c.back);
        EXPECT_EQ(browser->PageName(), "frmTimesheet");
        EXPECT_EQ(SessionFixture::User(*browser).state.TimeSheetDate, c.expected);
    }
}

TEST_F(NavigationTest, HelpOpensANewWindowAndThePageStays)
{
    struct Case {
        Items clicks;  // to reach the page
        std::string help;
        std::string file;
    };
    const Case cases[] = {
        {{}, "IWImageFile1", "timesheet.html"},
        {{}, "HourwiseHelp1", "start.html"},
        {{"btnReports"}, "IWImageFile1", "/Files/reporting.html"},
        {{"btnData"}, "IWImageFile1", "/Files/datamanager.html"},
        {{"Billing1"}, "btnHelp", "billing.html"},
        {{"btnOptions"}, "BitBtn3", "configuration.html"},
        {{"ManageClients1"}, "btnHelp", "manage_clients.html"},
        {{"ManageTasks1"}, "btnHelp", "manage_tasks.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto browser = LoggedIn("A");
        for (const std::string& click : c.clicks)
            browser->Click(click);
        const std::string page = browser->PageName();
        // Drops what the clicks on the way here queued, so that the list below holds the help
        // window alone.
        browser->ClearCommands();

        const web::EventResult result = browser->Click(c.help);

        EXPECT_FALSE(result.pageSwitched);
        EXPECT_EQ(browser->PageName(), page);
        EXPECT_EQ(browser->NewWindows(), Items{c.file});
    }
}

TEST_F(NavigationTest, VendorEntriesOpenWebAddressesInANewWindow)
{
    auto browser = LoggedIn("U");
    for (const char* entry : {"CommonQuestions1", "HourwiseOnTheWeb1", "TallybrookWebsite1", "PurchaseInformation1"}) {
        // One browser serves all four entries. Without clearing, the second round would also count
        // the first window.
        browser->ClearCommands();
        browser->Click(entry);
        const Items windows = browser->NewWindows();
        // Stops the test before windows[0] is read from an empty list.
        ASSERT_EQ(windows.size(), 1u) << entry;
        EXPECT_EQ(windows[0].rfind("https://", 0), 0u) << entry;
        EXPECT_EQ(browser->PageName(), "frmTimesheet");
    }
}

TEST_F(NavigationTest, AboutShowsTheNameAndTheBuildOnTwoLines)
{
    auto browser = LoggedIn("U");
    browser->Click("AboutHourwiseWeb1");
    // One message holding a line break, not two messages.
    EXPECT_EQ(browser->Messages(), Items{"Hourwise Web\nBuild 5.010"});
}

TEST_F(NavigationTest, LogoutShowsTheLoginPageOfTheSameSessionForTheNextUser)
{
    fixture_.AddEmployee("second", "pw2", UserLevel::Manager);
    auto browser = LoggedIn("A");
    // Kept from before the logout, to show that the login page belongs to the same session and not
    // to a new one.
    const std::string id = browser->Session().Id();

    browser->Click("Logout1");

    ASSERT_EQ(browser->PageName(), "frmLogin");
    EXPECT_EQ(browser->Session().Id(), id);
    // The administrator's ID and level must both be gone before anyone else logs in, since the
    // session object lives on.
    EXPECT_EQ(SessionFixture::User(*browser).state.LoginID, "");
    EXPECT_EQ(SessionFixture::User(*browser).state.SecurityLevel, UserLevel::User);

    // Manager differs both from the administrator who left and from the User level set by the
    // logout, so a level left over from either would show.
    SessionFixture::LogIn(*browser, "second", "pw2");
    EXPECT_EQ(browser->PageName(), "frmTimesheet");
    EXPECT_EQ(SessionFixture::User(*browser).state.LoginID, "second");
    EXPECT_EQ(SessionFixture::User(*browser).state.SecurityLevel, UserLevel::Manager);
}

TEST_F(NavigationTest, TheLogoutPictureAndExitEndTheSession)
{
    // The same btnClose is tried on four pages, because each page builds its own bar. Exit1 exists
    // in the menu of the timesheet page.
    for (const Items& clicks : {Items{"btnClose"}, Items{"Exit1"}, Items{"btnReports", "btnClose"},
                                Items{"btnData", "btnClose"}, Items{"Billing1", "btnClose"}}) {
        SCOPED_TRACE(clicks.front());
        auto browser = LoggedIn("A");
        for (const std::string& click : clicks)
            browser->Click(click);
        // Read after the session has ended: the driver still holds the session, while the
        // application must no longer find it under this ID.
        const std::string id = browser->Session().Id();

        EXPECT_TRUE(browser->Ended());
        EXPECT_EQ(browser->EndText(), "Goodbye!");
        EXPECT_EQ(fixture_.App().FindSession(id), nullptr);
    }
}

}  // namespace
}  // namespace hw::test
