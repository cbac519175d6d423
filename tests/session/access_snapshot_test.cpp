// Rights are those of the moment: an option switched off or a level lowered by an administrator
// takes effect at the user's next request, and an account deactivated, deleted or given a
// password by someone else loses its sessions there, while the session that changed its own
// password goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/navigation.h"
#include "session_fixture.h"

namespace hw::test {
namespace {

using Items = std::vector<std::string>;

constexpr const char* kAccountChanged = "Your session has ended because your account was changed. Please log in again.";

// The string parameter is handed to the session fixture to choose the database; the macro at the
// end of the file supplies the values.
class AccessSnapshotTest : public ::testing::TestWithParam<std::string> {
protected:
    AccessSnapshotTest() : fixture_(GetParam()) { Options(false); }

    // Rewrites the shared options. Tests also call it while sessions are open, to see whether
    // those sessions notice the change.
    void Options(bool userCanChangeAccounts)
    {
        fixture_.SaveSharedOptions([&](TConfig& cfg) {
            cfg.UserCanChangeAccounts = userCanChangeAccounts;
            cfg.IDsInFirstColumn = true;
        });
    }

    std::unique_ptr<web::TestDriver> LoggedIn(const std::string& id)
    {
        auto browser = fixture_.Browser();
        SessionFixture::LogIn(*browser, id, "pw");
        // Throws because ASSERT macros cannot be used in a function that returns a value. The
        // exception fails the test before it goes on with a browser that is not logged in.
        if (browser->PageName() != "frmTimesheet")
            throw std::runtime_error("login failed for " + id);
        return browser;
    }

    // An administrator changes the employee's record on the employee page.
    void AdministratorChanges(const std::string& id, const std::function<void(web::TestDriver&)>& change)
    {
        // A separate browser session, so the session under test learns of the change only through
        // the database. The callback runs between Edit and Save and needs to fill in only the
        // fields it changes.
        auto admin = fixture_.LoggedIn("Administrator", UserLevel::Administrator, PageKind::ManageEmployees);
        admin->Select("cboEmployee", id);
        admin->Change("cboEmployee");
        admin->Click("btnEdit");
        change(*admin);
        admin->Click("btnSave");
        // The streamed text is evaluated only when the assertion fails, so front() is never called
        // on an empty list.
        ASSERT_TRUE(admin->Messages().empty()) << admin->Messages().front();
    }

    SessionFixture fixture_;
};

TEST_P(AccessSnapshotTest, AnOptionSwitchedOffTakesEffectAtTheNextRequest)
{
    fixture_.AddEmployee("u1", "pw");
    Options(true);
    auto user = LoggedIn("u1");
    user->Click("ManageClients1");
    ASSERT_EQ(user->PageName(), "frmManageClients");

    // The user is already on the clients page when the right is withdrawn. The next click there
    // must be refused and lead back to the timesheet, and opening the page again from the menu
    // must fail too.
    Options(false);
    user->Click("btnNew");
    EXPECT_EQ(user->PageName(), "frmTimesheet");
    EXPECT_EQ(user->Messages(), Items{"You may not open this page."});
    user->ClearMessages();
    user->Click("ManageClients1");
    EXPECT_EQ(user->PageName(), "frmTimesheet");
    // No client row exists, so the refused click on btnNew stored nothing.
    EXPECT_TRUE(fixture_.Db().Query("SELECT ClientID FROM Clients").empty());
}

TEST_P(AccessSnapshotTest, ALevelLoweredTakesEffectAtTheNextRequest)
{
    fixture_.AddEmployee("m1", "pw", UserLevel::Manager);
    auto manager = LoggedIn("m1");
    manager->Click("btnData");
    ASSERT_EQ(manager->PageName(), "frmTables");

    // The manager's page was opened under the old level and stays open meanwhile, so the clicks
    // below are the first requests after the change.
    AdministratorChanges("m1", [](web::TestDriver& admin) { admin.Select("cboLevel", "U"); });
    manager->ClearMessages();
    manager->Select("rgTableList", "Clients");
    manager->Click("rgTableList");
    EXPECT_EQ(manager->PageName(), "frmTimesheet");
    EXPECT_EQ(manager->Messages(), Items{"You may not open this page."});
    // The level held in the session must be refreshed as well, not just the page refused.
    EXPECT_EQ(SessionFixture::User(*manager).state.SecurityLevel, UserLevel::User);
}

TEST_P(AccessSnapshotTest, ADeactivatedOrDeletedAccountLosesItsSessionsAtTheNextRequest)
{
    fixture_.AddEmployee("u2", "pw");
    fixture_.AddEmployee("u3", "pw");
    auto deactivated = LoggedIn("u2");
    auto deleted = LoggedIn("u3");

    AdministratorChanges("u2", [](web::TestDriver& admin) { admin.Check("chkActive", false); });
    // Deletion does not go through the Edit and Save steps of AdministratorChanges, so it gets its
    // own administrator session.
    auto admin = fixture_.LoggedIn("Administrator", UserLevel::Administrator, PageKind::ManageEmployees);
    admin->Select("cboEmployee", "u3");
    admin->Change("cboEmployee");
    admin->Click("btnDelete");
    ASSERT_TRUE(fixture_.Db().Query("SELECT EmployeeID FROM Employees WHERE EmployeeID='u3'").empty());

    // One session returns with a click and the other by only rendering its page; either kind of
    // request must notice the change.
    deactivated->Click("Reports1");
    EXPECT_TRUE(deactivated->Ended());
    EXPECT_EQ(deactivated->EndText(), kAccountChanged);
    deleted->RenderPage();
    EXPECT_TRUE(deleted->Ended());
    EXPECT_EQ(deleted->EndText(), kAccountChanged);
}

TEST_P(AccessSnapshotTest, APasswordSetBySomeoneElseEndsTheSessionsButOnesOwnChangeKeepsIt)
{
    fixture_.AddEmployee("u4", "pw");
    auto first = LoggedIn("u4");
    AdministratorChanges("u4", [](web::TestDriver& admin) { admin.Set("edtPassword", "Set-by-admin-1"); });
    first->Click("Reports1");
    EXPECT_TRUE(first->Ended());
    // A fresh browser has no earlier session, so staying on the login page shows that the old
    // password itself is refused.
    auto stale = fixture_.Browser();
    SessionFixture::LogIn(*stale, "u4", "pw");
    EXPECT_EQ(stale->PageName(), "frmLogin") << "the old password still works";

    // Two sessions of the user; one changes the password on the employee page.
    Options(true);
    // The option has to be on by now, or the user could not open the employee page to change the
    // password.
    auto browser = fixture_.Browser();
    SessionFixture::LogIn(*browser, "u4", "Set-by-admin-1");
    ASSERT_EQ(browser->PageName(), "frmTimesheet");
    auto other = fixture_.Browser();
    // Logged in before the change, so this session rests on the password that is about to be
    // replaced.
    SessionFixture::LogIn(*other, "u4", "Set-by-admin-1");
    browser->Click("ManageEmployees1");
    ASSERT_EQ(browser->PageName(), "frmManageEmployees");
    browser->Click("btnEdit");
    browser->Set("edtPassword", "Own-choice-2");
    // The password in force, which the administrator set above, goes in along with the new one.
    browser->Set("edtCurrentPassword", "Set-by-admin-1");
    browser->Click("btnSave");
    ASSERT_TRUE(browser->Messages().empty()) << browser->Messages().front();

    // The first request after saving is where a session with a changed account would end. The one
    // that made the change must pass it, while the user's other session ends at its own next
    // request.
    browser->Click("btnOK");
    EXPECT_FALSE(browser->Ended());
    EXPECT_EQ(browser->PageName(), "frmTimesheet");
    other->Click("Reports1");
    EXPECT_TRUE(other->Ended());
}

HW_INSTANTIATE_DATABASE_TESTS(AccessSnapshotTest);

}  // namespace
}  // namespace hw::test
