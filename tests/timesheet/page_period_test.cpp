// The timesheet page and the period's version: a page that is no longer what is stored writes
// nothing, Submit saves what the page shows first, Delete asks and shows the new state, project
// approval approves the project the page shows, and billed time stays as billed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/dialect.h"
#include "timesheet/page_fixture.h"
#include "timesheet/timesheet_page.h"
#include "web/menu.h"

namespace hw::test {
namespace {

class PagePeriodTest : public TimesheetPageTest {
protected:
    std::string Status(web::TestDriver& browser) { return browser.Get<web::Label>("lblStatusBar").Caption(); }
    double Banked(const std::string& id)
    {
        return Db().Query("SELECT BankedTime FROM Employees WHERE EmployeeID=" + SqlTextLiteral(id))[0].Float(
            "BankedTime");
    }
    // Hours typed into a day box of the first row, as a person leaves it.
    static void Type(web::TestDriver& browser, int col, const std::string& hours)
    {
        const std::string box = "edtCell_1_" + std::to_string(col);
        browser.Set(box, hours);
        browser.Change(box);
    }
    std::vector<double> HoursOfE1()
    {
        std::vector<double> hours;
        for (const Stored& entry : StoredEntries())
            hours.push_back(entry.hours);
        return hours;
    }
    std::vector<std::string> AuditLogins()
    {
        std::vector<std::string> logins;
        for (const db::Row& row : Db().Query("SELECT LoginID FROM " + AuditTable(Db().Protocol())))
            logins.push_back(row.Text("LoginID"));
        return logins;
    }
    std::unique_ptr<web::TestDriver> ManagerOnCarl(const std::string& login = "boss", const std::string& level = "M")
    {
        auto manager = Open(login, level);
        manager->Select("cboEmployee", "Carl");
        manager->Change("cboEmployee");
        return manager;
    }
};

// The employee had the week open while the manager approved it: Save writes nothing, says who
// approved it, keeps the entries for the browser and offers a page that shows what is stored.
TEST_P(PagePeriodTest, AStalePageSavesNothingAndSaysWhoChangedThePeriod)
{
    setup = [](TIWUserSession& user) { user.cfg.ManagersApproveTimesheets = true; };
    Store(Stored().On(kMonday).Hours(8).Submitted(true));
    Exec("UPDATE EmployeeTime SET Submitted=0");  // opened before it was submitted
    auto employee = Open("e1", "U");
    const std::string draft = employee->Get<web::Label>("lblDraft").Caption();
    Exec("UPDATE EmployeeTime SET Submitted=1");
    auto manager = ManagerOnCarl();
    manager->Click("btnApprove");
    ASSERT_EQ(Status(*manager), "Approved");
    const double banked = Banked("e1");

    Type(*employee, 6, "5");
    employee->ClearMessages();
    employee->Click("btnSave");
    ASSERT_EQ(employee->Messages().size(), 1u);
    const std::string message = employee->Messages()[0];
    EXPECT_TRUE(message.starts_with("This week was approved by boss at ")) << message;
    EXPECT_NE(message.find("after you opened it. Nothing was saved; your entries are kept in this browser."),
              std::string::npos)
        << message;
    EXPECT_NE(Status(*employee), "Saved");
    EXPECT_EQ(employee->Get<web::Label>("lblDraft").Caption(), draft) << "the typed entries stay a draft";
    EXPECT_EQ(CellText(*employee, 1, 6), "5");
    EXPECT_EQ(HoursOfE1(), std::vector<double>{8});
    EXPECT_TRUE(StoredEntries()[0].approved);
    EXPECT_DOUBLE_EQ(Banked("e1"), banked);

    ASSERT_TRUE(Shown(*employee, "btnReloadPeriod"));
    employee->Click("btnReloadPeriod");
    EXPECT_EQ(Status(*employee), "Approved");
    EXPECT_FALSE(Shown(*employee, "btnSave"));
    EXPECT_EQ(CellText(*employee, 1, 6), "");
}

// The same week in two tabs: the second save does not undo the first.
TEST_P(PagePeriodTest, TheSameWeekInTwoTabsKeepsTheFirstTabsChanges)
{
    Store(Stored().On(kMonday).Hours(8));
    auto first = Open("e1", "U");
    auto second = Open("e1", "U");
    Type(*first, 6, "4");
    first->Click("btnSave");
    ASSERT_EQ(Status(*first), "Saved");
    Type(*second, 7, "3");
    second->ClearMessages();
    second->Click("btnSave");
    ASSERT_EQ(second->Messages().size(), 1u);
    EXPECT_TRUE(second->Messages()[0].starts_with("This week was saved by e1 at ")) << second->Messages()[0];
    EXPECT_EQ(HoursOfE1(), (std::vector<double>{8, 4}));
}

// Thursday changed from 1.5 to 2 and Submit pressed without saving: 2 is saved and submitted.
// A change that breaks a rule stops the submission with the save's message.
TEST_P(PagePeriodTest, SubmitSavesWhatThePageShowsFirst)
{
    Store(Stored().On(Day(3)).Hours(1.5));
    auto employee = Open("e1", "U");
    Type(*employee, 8, "2");
    employee->Click("btnSubmit");
    EXPECT_EQ(Status(*employee), "Submitted");
    ASSERT_EQ(StoredEntries().size(), 1u);
    EXPECT_DOUBLE_EQ(StoredEntries()[0].hours, 2);
    EXPECT_TRUE(StoredEntries()[0].submitted);

    Exec("DELETE FROM EmployeeTime");
    auto next = Open("e1", "U", Day(9));
    Type(*next, 5, "abc");
    next->ClearMessages();
    next->Click("btnSubmit");
    ASSERT_EQ(next->Messages().size(), 1u);
    EXPECT_NE(next->Messages()[0].find("is not a number of hours"), std::string::npos) << next->Messages()[0];
    EXPECT_NE(Status(*next), "Submitted");
    EXPECT_TRUE(StoredEntries().empty());
    EXPECT_EQ(AuditLogins(), std::vector<std::string>{"e1"}) << "only the first week's submission";
}

// The audit names the person who acted, not the server's account.
TEST_P(PagePeriodTest, TheAuditNamesWhoActed)
{
    setup = [](TIWUserSession& user) { user.cfg.ManagersApproveTimesheets = true; };
    Store(Stored().On(kMonday).Hours(8));
    Open("e1", "U")->Click("btnSubmit");
    auto manager = ManagerOnCarl();
    manager->Click("btnApprove");
    manager->Click("btnRejectTimesheet");
    EXPECT_EQ(AuditLogins(), (std::vector<std::string>{"e1", "boss", "boss"}));
}

// Delete Timesheet asks first, then shows the period's new state; approved and billed periods
// are not deleted.
TEST_P(PagePeriodTest, DeleteAsksFirstAndIsRefusedForApprovedOrBilledPeriods)
{
    Store(Stored().On(kMonday).Hours(8).Submitted(true));
    auto admin = ManagerOnCarl("Administrator", "A");
    EXPECT_FALSE(admin->Get<web::MenuItem>("DeleteTimesheet1").Confirmation().empty());
    admin->Click("DeleteTimesheet1");
    EXPECT_TRUE(StoredEntries().empty());
    EXPECT_EQ(Status(*admin), "UnSubmitted");

    Store(Stored().On(Day(7)).Hours(8).Approved(true));
    admin->Click("btnNextPeriod");
    ASSERT_EQ(Status(*admin), "Approved");
    admin->ClearMessages();
    admin->Click("DeleteTimesheet1");
    EXPECT_EQ(admin->Messages(), std::vector<std::string>{"This timesheet has been approved and cannot be deleted."});
    EXPECT_EQ(StoredEntries().size(), 1u);
    EXPECT_EQ(Status(*admin), "Approved");
}

// Time billed on an invoice is read-only for everyone, and says on which invoice.
TEST_P(PagePeriodTest, ABilledPeriodIsReadOnlyAndNamesItsInvoice)
{
    Store(Stored().On(kMonday).Hours(8).Approved(true));
    Exec("UPDATE EmployeeTime SET Invoice='0002'");
    auto admin = ManagerOnCarl("Administrator", "A");
    EXPECT_FALSE(Shown(*admin, "btnSave"));
    EXPECT_EQ(admin->Get<web::Label>("lblReadOnly").Caption(),
              "This timesheet holds time billed on invoice 0002 and can no longer be changed.");
    auto& page = dynamic_cast<TfrmTimesheet&>(admin->CurrentPage());
    EXPECT_FALSE(page.SaveTimeSheet());
    EXPECT_EQ(Db().Query("SELECT Invoice FROM EmployeeTime")[0].Text("Invoice"), "0002");
}

// Project mode switched off and on again empties the project list: Approve approves nothing
// until a project is chosen again.
TEST_P(PagePeriodTest, ProjectApprovalApprovesOnlyTheProjectShown)
{
    Store(Stored().On(kMonday).Hours(8));
    auto admin = ManagerOnCarl("Administrator", "A");
    admin->Click("ApproveProjects1");
    admin->Select("cboApproveProject", "Build");
    admin->Change("cboApproveProject");
    admin->Click("ApproveProjects1");
    admin->Click("ApproveProjects1");
    EXPECT_EQ(admin->Get<web::ComboBox>("cboApproveProject").Text(), "");
    admin->ClearMessages();
    admin->Click("btnApprove");
    EXPECT_EQ(admin->Messages(), std::vector<std::string>{"Choose a project to approve."});
    EXPECT_EQ(Db().Query("SELECT ProjectApproved FROM EmployeeTime")[0].Int("ProjectApproved"), 0);
    EXPECT_TRUE(AuditLogins().empty());
}

HW_INSTANTIATE_DATABASE_TESTS(PagePeriodTest);

}  // namespace
}  // namespace hw::test
