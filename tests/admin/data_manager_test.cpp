// The data manager: records inserted, edited, posted and deleted through the navigator for a
// table with an identity key and for an assignment table, flags stored as 1/0, a page of rows
// for a large table, the administrators-only tables and the terms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "admin/data_manager_page.h"
#include "support/page_fixture.h"
#include "web/data_controls/data_controls.h"
#include "web/tab_control.h"

namespace hw::test {
namespace {

using web::NavigatorButton;
using Items = std::vector<std::string>;

// Drives the data manager page through a TestDriver, as a browser would, and checks each outcome
// in the page's controls, by SQL on the fixture's database, or both. A table is chosen by a tab
// click or through rgTableList; the navigator then works on that table's current record, with
// Insert or Edit before the fields are set and Post after them. DataManagerTest runs once for each
// database name it is given as parameter, DataManagerRulesTest on sqlite alone. The last test
// calls ApplyTerms directly, without a page.
constexpr int kEmployeeTimeTab = 1;
// Like the number above, this is a tab position handed to TabClick for IWTabControl1, so both have
// to follow the page's tab order.
constexpr int kExpensesTab = 3;

class DataManagerTest : public ::testing::TestWithParam<std::string> {
protected:
    // The records are there before any page opens, so the lists can offer them. P2 exists so that
    // the attempted key change in the assignment test names a real project and cannot fail merely
    // for want of one.
    DataManagerTest() : fixture_(GetParam())
    {
        fixture_.AddEmployee("e1", "pw", UserLevel::User);
        fixture_.Db().Execute("INSERT INTO Projects (ProjectID, Description, Active) VALUES ('P1', 'One', 1)");
        fixture_.Db().Execute("INSERT INTO Projects (ProjectID, Description, Active) VALUES ('P2', 'Two', 1)");
    }

    // The user ID stays "Administrator" whatever level is passed, so the level alone decides what
    // the page allows.
    std::unique_ptr<web::TestDriver> Open(UserLevel level, PageFixture::SessionSetup setup = {})
    {
        return fixture_.LoggedIn("Administrator", level, PageKind::DataManager, std::move(setup));
    }

    db::Rows Rows(const std::string& sql) { return fixture_.Db().Query(sql); }

    // The selection has to come before the click: the click is the event the page reacts to, and
    // it must find the new entry chosen by then.
    static void ChooseTable(web::TestDriver& browser, const std::string& entry)
    {
        browser.Select("rgTableList", entry);
        browser.Click("rgTableList");
    }

    // Built in the constructor's initialiser list from the test parameter, so the database is
    // ready when the constructor body inserts its rows.
    PageFixture fixture_;
};

TEST_P(DataManagerTest, ARecordWithAnIdentityKeyIsInsertedEditedAndDeleted)
{
    auto browser = Open(UserLevel::Administrator);
    ASSERT_EQ(browser->PageName(), "frmTables");
    browser->TabClick("IWTabControl1", kExpensesTab);

    browser->NavigatorClick("DBNavigator1", NavigatorButton::Insert);
    browser->Select("cboExpensesEmployeeID", "e1");
    browser->Select("cboExpensesProjectID", "P1");
    browser->Set("edtExpensesDescription", "Lunch");
    browser->Set("edtExpensesAmount", "12.5");
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Post);
    // The streamed front() is evaluated only when the assertion fails, that is when there is a
    // message, so it does not read an empty list.
    ASSERT_TRUE(browser->Messages().empty()) << browser->Messages().front();

    db::Rows rows = Rows("SELECT ExpenseID, EmployeeID, ProjectID, Description, Amount FROM Expenses");
    // Fatal, because the lines below index rows[0].
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Text("EmployeeID"), "e1");
    EXPECT_EQ(rows[0].Text("ProjectID"), "P1");
    EXPECT_EQ(rows[0].Text("Description"), "Lunch");
    EXPECT_DOUBLE_EQ(rows[0].Float("Amount"), 12.5);
    // The key the database gave the record shows in its display-only field.
    EXPECT_EQ(browser->Get<web::DBEdit>("edtExpensesExpenseID").Text(), rows[0].Text("ExpenseID"));

    browser->NavigatorClick("DBNavigator1", NavigatorButton::Edit);
    browser->Set("edtExpensesDescription", "Dinner");
    browser->Set("edtExpensesExpenseID", "999");  // display only: not taken
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Post);
    // One row after the second Post shows that the edit updated the record instead of adding
    // another.
    rows = Rows("SELECT ExpenseID, Description FROM Expenses");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Text("Description"), "Dinner");
    EXPECT_NE(rows[0].Text("ExpenseID"), "999");

    // Delete takes the current record, still the one just posted, and needs no Post after it.
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Delete);
    EXPECT_TRUE(Rows("SELECT ExpenseID FROM Expenses").empty());
}

TEST_P(DataManagerTest, AnAssignmentIsFoundByItsCompositeKey)
{
    // This row shares project P1 with the one inserted below, so a statement that looked for the
    // project alone would hit both. Only the employee and project together tell them apart.
    fixture_.Db().Execute("INSERT INTO EmployeeProjects (EmployeeID, ProjectID) VALUES ('e1', 'P1')");
    auto browser = Open(UserLevel::Administrator);
    ChooseTable(*browser, "Employee Projects");
    EXPECT_EQ(browser->Get<web::DBGrid>("DBGrid1").Rows().size(), 1u);

    browser->NavigatorClick("DBNavigator1", NavigatorButton::Insert);
    browser->Set("edtDetail_EmployeeID", "Administrator");
    browser->Set("edtDetail_ProjectID", "P1");
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Post);
    ASSERT_TRUE(browser->Messages().empty()) << browser->Messages().front();
    EXPECT_EQ(Rows("SELECT EmployeeID FROM EmployeeProjects").size(), 2u);

    // The current record is the one inserted; changing its rate leaves e1's row alone. Its key
    // is typed for a new record only: keys change through the record pages' rename.
    EXPECT_EQ(browser->Get<web::DBEdit>("edtDetail_EmployeeID").Text(), "Administrator");
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Edit);
    EXPECT_TRUE(browser->Get<web::DBEdit>("edtDetail_ProjectID").ReadOnly());
    // The field is read-only, so this text must be dropped. The query for P2 further down finds a
    // row if it was written after all.
    browser->Set("edtDetail_ProjectID", "P2");
    // A decimal comma, where the expense above was typed with a point; 12.5 is expected in the
    // database either way.
    browser->Set("edtDetail_Rate", "12,5");
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Post);
    ASSERT_TRUE(browser->Messages().empty()) << browser->Messages().front();
    EXPECT_TRUE(Rows("SELECT EmployeeID FROM EmployeeProjects WHERE ProjectID = 'P2'").empty());
    EXPECT_EQ(Rows("SELECT Rate FROM EmployeeProjects WHERE EmployeeID = 'Administrator'").front().Float("Rate"), 12.5);
    EXPECT_EQ(Rows("SELECT EmployeeID FROM EmployeeProjects WHERE EmployeeID = 'e1' AND ProjectID = 'P1'").size(), 1u);

    // Must remove Administrator/P1 only; the remaining row has to be e1's, although its project is
    // the same.
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Delete);
    db::Rows left = Rows("SELECT EmployeeID, ProjectID FROM EmployeeProjects");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Text("EmployeeID"), "e1");
}

TEST_P(DataManagerTest, FlagsAreStoredAsOneAndZero)
{
    auto browser = Open(UserLevel::Administrator);
    browser->TabClick("IWTabControl1", kEmployeeTimeTab);
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Insert);
    browser->Select("cboEmployeeTimeEmployeeID", "e1");
    browser->Set("edtEmployeeTimeWorkDate", "2026-01-05");
    browser->Set("edtEmployeeTimeHours", "2");
    // Approved is left alone here and must still be stored as 0. The edit below then swaps the two
    // flags, so each is seen going from one value to the other.
    browser->Check("chkEmployeeTimeSubmitted", true);
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Post);
    ASSERT_TRUE(browser->Messages().empty()) << browser->Messages().front();
    db::Rows rows = Rows("SELECT Submitted, Approved FROM EmployeeTime");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Int("Submitted"), 1);
    EXPECT_EQ(rows[0].Int("Approved"), 0);

    browser->NavigatorClick("DBNavigator1", NavigatorButton::Edit);
    browser->Check("chkEmployeeTimeSubmitted", false);
    browser->Check("chkEmployeeTimeApproved", true);
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Post);
    rows = Rows("SELECT Submitted, Approved FROM EmployeeTime");
    EXPECT_EQ(rows[0].Int("Submitted"), 0);
    EXPECT_EQ(rows[0].Int("Approved"), 1);
}

HW_INSTANTIATE_DATABASE_TESTS(DataManagerTest);

class DataManagerRulesTest : public ::testing::Test {
protected:
    // A fixed database name instead of a parameter: these tests run once.
    PageFixture fixture_{"sqlite"};
};

TEST_F(DataManagerRulesTest, ALargeTableShowsOnePageWithItsPosition)
{
    auto& db = fixture_.Db();
    // One transaction around the sixty inserts saves a commit for each row, and it is closed
    // before the page reads the table.
    db.Execute("BEGIN");
    for (int i = 0; i < 60; ++i)
        db.Execute("INSERT INTO EmployeeTime (EmployeeID, WorkDate, Hours) VALUES ('Administrator', '2026-01-05', 1)");
    db.Execute("COMMIT");
    auto browser = fixture_.LoggedIn("Administrator", UserLevel::Administrator, PageKind::DataManager);
    browser->Select("rgTableList", "Employee Time");
    browser->Click("rgTableList");
    auto& grid = browser->Get<web::DBGrid>("DBGrid1");
    EXPECT_EQ(grid.Rows().size(), 25u);
    EXPECT_NE(browser->RenderPage().find("1-25 / 60"), std::string::npos);
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Last);
    // RecNo counts from zero, so the last of 60 records is 59.
    EXPECT_EQ(grid.DataSet()->RecNo(), 59);
    // An upper bound only, so the test does not depend on where the last page starts: pages cut at
    // multiples of 25 would leave 10 rows here.
    EXPECT_LE(grid.Rows().size(), 25u);
}

// A title click sorts the page shown (numbers by value), a second one the other way; the row
// clicked is still the record shown in the fields, and the next page comes sorted too.
TEST_F(DataManagerRulesTest, ATitleClickSortsThePageShown)
{
    auto& db = fixture_.Db();
    db.Execute("BEGIN");
    for (int i = 0; i < 30; ++i) {
        db.Execute("INSERT INTO EmployeeTime (EmployeeID, WorkDate, Hours) VALUES ('Administrator', '2026-01-05', :h)",
                   {db::Value(static_cast<double>((i * 7) % 30) + 0.5)});
    }
    db.Execute("COMMIT");
    auto browser = fixture_.LoggedIn("Administrator", UserLevel::Administrator, PageKind::DataManager);
    browser->Select("rgTableList", "Employee Time");
    browser->Click("rgTableList");
    auto& grid = browser->Get<web::DBGrid>("DBGrid1");
    const auto& titles = grid.Columns();
    // Looked up by title, so the test does not depend on the column order.
    const int hours = static_cast<int>(std::find(titles.begin(), titles.end(), "Hours") - titles.begin());
    const int id = static_cast<int>(std::find(titles.begin(), titles.end(), "ID") - titles.begin());
    // std::find returns end() for a missing title, which makes the index equal to titles.size();
    // this stops the test before that index is used on a row.
    ASSERT_LT(hours, static_cast<int>(titles.size()));
    // Reads the grid afresh on each call, so the same lambda serves before and after a click. The
    // cells are text and are converted, because compared as text "9.5" would come after "29.5".
    auto shownHours = [&] {
        std::vector<double> values;
        for (const auto& row : grid.Rows())
            values.push_back(std::stod(row[hours]));
        return values;
    };
    // Sends the click a column title would send, "sort" plus the column index, and hands back the
    // status so that a refused click can be tested too.
    auto sortBy = [&](int col) {
        return browser->Send(browser->MakeRequest("DBGrid1", "click", "sort" + std::to_string(col), true)).status;
    };

    ASSERT_EQ(sortBy(hours), web::EventStatus::Done);
    std::vector<double> up = shownHours();
    ASSERT_EQ(up.size(), 25u);
    EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
    EXPECT_NE(browser->RenderPage().find("aria-sort=\"ascending\""), std::string::npos);

    ASSERT_EQ(sortBy(hours), web::EventStatus::Done);
    std::vector<double> down = shownHours();
    // Sorted when read backwards means descending.
    EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));
    EXPECT_EQ(down.front(), 29.5);  // the largest of the first 25 rows, not "9.5" as text would have it

    // Row 3 counts in the order shown, after the sort. The ID field must match that row and not
    // the fourth record in the table's own order.
    browser->RowClick("DBGrid1", 3);
    EXPECT_EQ(browser->Get<web::Edit>("edtDetail_ID").Text(), grid.Rows()[3][id]);
    EXPECT_EQ(grid.CurrentRow(), 3);
    EXPECT_EQ(browser->Get<web::Edit>("edtDetail_Hours").Text(), grid.Rows()[3][hours]);

    ASSERT_EQ(browser->Send(browser->MakeRequest("DBGrid1", "click", web::DBGrid::kNextPage, true)).status,
              web::EventStatus::Done);
    std::vector<double> next = shownHours();
    // 30 rows less the 25 of the first page. The direction chosen there has to carry over to this
    // page.
    ASSERT_EQ(next.size(), 5u);
    EXPECT_TRUE(std::is_sorted(next.rbegin(), next.rend()));
    EXPECT_NE(sortBy(static_cast<int>(titles.size())), web::EventStatus::Done);  // no such column
}

TEST_F(DataManagerRulesTest, AManagerIsToldAtOnceAndOpensOnlyTheOpenTables)
{
    auto browser = fixture_.LoggedIn("Administrator", UserLevel::Manager, PageKind::DataManager);
    // Nothing was clicked yet: the page opens on a table that managers may not see.
    EXPECT_EQ(browser->Messages(), Items{"Only administrators may view this table."});
    EXPECT_EQ(browser->Get<web::DBNavigator>("DBNavigator1").DataSet(), nullptr);
    EXPECT_FALSE(browser->Get<web::DBGrid>("DBGrid1").Enabled());

    // Messages stay until cleared, and the check below must see only what choosing Clients brings.
    browser->ClearMessages();
    browser->Select("rgTableList", "Clients");
    browser->Click("rgTableList");
    EXPECT_TRUE(browser->Messages().empty());
    EXPECT_NE(browser->Get<web::DBNavigator>("DBNavigator1").DataSet(), nullptr);

    // Going back to a closed table must also let go of the Clients data set, or its rows would
    // stay in the grid under the new choice.
    browser->Select("rgTableList", "Employees");
    browser->Click("rgTableList");
    EXPECT_EQ(browser->Messages(), Items{"Only administrators may view this table."});
    EXPECT_EQ(browser->Get<web::DBGrid>("DBGrid1").DataSet(), nullptr);

    // The time fields are read-only for managers.
    browser->TabClick("IWTabControl1", kEmployeeTimeTab);
    EXPECT_FALSE(browser->Get<web::DBEdit>("edtEmployeeTimeHours").EnabledInTree());
}

TEST_F(DataManagerRulesTest, TermsRenameTheListAndTheLabels)
{
    // Saved before the login, so that the page is built with the new term.
    fixture_.SaveSharedOptions([](TConfig& cfg) { cfg.ClientTerm = "Customer"; });
    auto browser = fixture_.LoggedIn("Administrator", UserLevel::Administrator, PageKind::DataManager);
    const Items& entries = browser->Get<web::RadioGroup>("rgTableList").Items();
    // Only the term inside the entry is replaced, so the plural ending stays: "Clients" becomes
    // "Customers".
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Customers"), entries.end());
    EXPECT_EQ(browser->Get<web::Label>("lblEmployeeTimeClientID").Caption(), "Customer ID:");
    EXPECT_EQ(browser->Get<web::Region>("tabEmployeeTime").Caption(), "Employee Time");
}

TEST(ApplyTermsTest, EachReplacementWorksOnTheResultOfTheOneBefore)
{
    TConfig cfg;
    cfg.EmployeeTerm = "Client";  // replaced again by the client term
    cfg.ClientTerm = "Customer";
    // "Employee Time" becomes "Client Time" by the employee term, and then "Customer Time" by the
    // client term.
    EXPECT_EQ(ApplyTerms("Employee Time", cfg), "Customer Time");
    // The replacement minds upper and lower case, so the small "employee" is left as it is.
    EXPECT_EQ(ApplyTerms("employee", cfg), "employee");
}

}  // namespace
}  // namespace hw::test
