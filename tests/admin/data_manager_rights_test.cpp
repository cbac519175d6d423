// Who may change what in the data manager, tried through the page's own events as an attacker
// would: the navigator's buttons pressed and values posted whether the page offers them or not.
// Below A the page only shows, except the expenses and leave requests of the employees a manager
// manages while they are not billed; keys are never changed here; passwords never leave the
// server; typed numbers are read as every page reads them. The expectations are written here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/password_hash.h"
#include "session/navigation.h"
#include "support/page_fixture.h"
#include "web/data_controls/data_controls.h"
#include "web/tab_control.h"

namespace hw::test {
namespace {

using web::NavigatorButton;
using Items = std::vector<std::string>;

// The values are the tab positions passed to TabClick, so they must follow the order of the tabs
// on the page.
enum Tab { Detail = 0, EmployeeTime = 1, Estimates = 2, Expenses = 3, Invoices = 4, LeaveRequests = 5, Users = 6 };

// Each test builds its own fixture and records, so changes made by one test do not reach the next.
// The string parameter is handed to the page fixture.
class DataManagerRightsTest : public ::testing::TestWithParam<std::string> {
protected:
    DataManagerRightsTest() : fixture_(GetParam())
    {
        fixture_.AddEmployee("boss", "pw", UserLevel::Manager);
        fixture_.AddEmployee("e1", "pw", UserLevel::User);
        fixture_.AddEmployee("e9", "pw", UserLevel::User);
        // Makes e1 the managed employee. e9 is left without this link and serves as the employee
        // boss has no rights over.
        Exec("UPDATE Employees SET Manager='boss' WHERE EmployeeID='e1'");
        Exec("INSERT INTO Clients (ClientID, Name, Active) VALUES ('c1', 'Zeta', 1)");
        // Expenses 1-3: e1's unbilled, e1's billed, e9's.
        Exec("INSERT INTO Expenses (EmployeeID, Description, Amount) VALUES ('e1', 'open', 10)");
        // The cases for a manager reach expenses by position, so the insertion order matters:
        // position 0 is e1's open one, 1 the billed one and 2 that of e9.
        Exec("INSERT INTO Expenses (EmployeeID, Description, Amount, Invoice) VALUES ('e1', 'billed', 20, 'INV1')");
        Exec("INSERT INTO Expenses (EmployeeID, Description, Amount) VALUES ('e9', 'other', 30)");
        // The number test expects these 8 hours whenever a typed value is refused, and puts them
        // back after each accepted one.
        Exec("INSERT INTO EmployeeTime (EmployeeID, WorkDate, Hours) VALUES ('e1', '2026-01-05', 8)");
    }

    void Exec(const std::string& sql) { fixture_.Db().Execute(sql); }

    // Logs the employee in at the given level and starts directly on the data manager page.
    std::unique_ptr<web::TestDriver> Open(const std::string& id, UserLevel level)
    {
        return fixture_.LoggedIn(id, level, PageKind::DataManager);
    }

    // The table as text, to tell whether anything in it changed.
    std::string Contents(const std::string& table, const std::string& order)
    {
        std::string text;
        // The fixed order makes two readings of an unchanged table give equal text, so a plain
        // string comparison tells whether something changed.
        for (const db::Row& row : fixture_.Db().Query("SELECT * FROM " + table + " ORDER BY " + order)) {
            // Each value is followed by "|" and each row by a line break, so an empty value still
            // leaves its mark: a holiday without a division reads "2026-01-01||".
            for (const std::string& column : row.Columns())
                text += row.Text(column) + "|";
            text += "\n";
        }
        return text;
    }

    PageFixture fixture_;
};

// Runs a table of attempts as the manager boss, each from a new login, and compares the affected
// table before and after. Whether the page hides or disables a control is not looked at; what
// counts is what reaches the database.
TEST_P(DataManagerRightsTest, AManagerChangesOnlyTheUnbilledExpensesAndLeaveOfTheEmployeesTheyManage)
{
    // One attempt: where to go, which button to press, what to type, and whether the table may
    // differ afterwards. `table` and `order` name what is compared, which is independent of the
    // tab used.
    struct Case {
        const char* what;
        Tab tab;
        const char* entry;  // on the Detail tab: the table chosen
        int record;         // the record moved to (Edit, Delete)
        NavigatorButton action;
        std::vector<std::pair<std::string, std::string>> typed;  // control, value ("#n": list entry n)
        const char* table;
        const char* order;
        bool changes;
    };
    // The grid on the Detail tab refuses even the managed expense that the Expenses tab lets the
    // manager edit. On the Expenses tab the same record accepts a new description, but neither an
    // invoice number nor a move to e9.
    const Case cases[] = {
        {"a client in the grid",
         Detail,
         "Clients",
         0,
         NavigatorButton::Edit,
         {{"edtDetail_Name", "Hacked"}},
         "Clients",
         "ClientID",
         false},
        {"a new client in the grid",
         Detail,
         "Clients",
         0,
         NavigatorButton::Insert,
         {{"edtDetail_ClientID", "c9"}},
         "Clients",
         "ClientID",
         false},
        {"a client deleted in the grid",
         Detail,
         "Clients",
         0,
         NavigatorButton::Delete,
         {},
         "Clients",
         "ClientID",
         false},
        {"a managed expense in the grid",
         Detail,
         "Expenses",
         0,
         NavigatorButton::Edit,
         {{"edtDetail_Description", "grid"}},
         "Expenses",
         "ExpenseID",
         false},
        {"time hours",
         EmployeeTime,
         "",
         0,
         NavigatorButton::Edit,
         {{"edtEmployeeTimeHours", "99"}},
         "EmployeeTime",
         "ID",
         false},
        {"new time",
         EmployeeTime,
         "",
         0,
         NavigatorButton::Insert,
         {{"edtEmployeeTimeHours", "1"}},
         "EmployeeTime",
         "ID",
         false},
        {"a managed unbilled expense",
         Expenses,
         "",
         0,
         NavigatorButton::Edit,
         {{"edtExpensesDescription", "changed"}},
         "Expenses",
         "ExpenseID",
         true},
        {"its invoice number",
         Expenses,
         "",
         0,
         NavigatorButton::Edit,
         {{"edtExpensesInvoice", "INV9"}},
         "Expenses",
         "ExpenseID",
         false},
        {"moved to an unmanaged employee",
         Expenses,
         "",
         0,
         NavigatorButton::Edit,
         {{"cboExpensesEmployeeID", "e9"}},
         "Expenses",
         "ExpenseID",
         false},
        {"a billed expense",
         Expenses,
         "",
         1,
         NavigatorButton::Edit,
         {{"edtExpensesDescription", "changed"}},
         "Expenses",
         "ExpenseID",
         false},
        {"another employee's expense",
         Expenses,
         "",
         2,
         NavigatorButton::Edit,
         {{"edtExpensesDescription", "changed"}},
         "Expenses",
         "ExpenseID",
         false},
        {"a new expense of a managed employee",
         Expenses,
         "",
         0,
         NavigatorButton::Insert,
         {{"cboExpensesEmployeeID", "e1"}, {"edtExpensesDescription", "taxi"}},
         "Expenses",
         "ExpenseID",
         true},
        {"a new expense of the manager",
         Expenses,
         "",
         0,
         NavigatorButton::Insert,
         {{"cboExpensesEmployeeID", "boss"}, {"edtExpensesDescription", "taxi"}},
         "Expenses",
         "ExpenseID",
         false},
        {"a new expense of another employee",
         Expenses,
         "",
         0,
         NavigatorButton::Insert,
         {{"cboExpensesEmployeeID", "e9"}, {"edtExpensesDescription", "taxi"}},
         "Expenses",
         "ExpenseID",
         false},
        {"a billed expense deleted", Expenses, "", 1, NavigatorButton::Delete, {}, "Expenses", "ExpenseID", false},
        {"a managed unbilled expense deleted",
         Expenses,
         "",
         0,
         NavigatorButton::Delete,
         {},
         "Expenses",
         "ExpenseID",
         true},
        {"a managed employee's leave",
         LeaveRequests,
         "",
         0,
         NavigatorButton::Insert,
         {{"cboLeaveRequestsEmployeeID", "e1"}, {"edtLeaveRequestsReason", "holiday"}},
         "LeaveRequests",
         "ID",
         true},
        {"another employee's leave",
         LeaveRequests,
         "",
         0,
         NavigatorButton::Insert,
         {{"cboLeaveRequestsEmployeeID", "e9"}, {"edtLeaveRequestsReason", "holiday"}},
         "LeaveRequests",
         "ID",
         false},
    };
    // The records are not reset between cases, so their order matters. Deleting the expense at
    // position 0 comes after the other expense cases, because it would shift the positions they
    // rely on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, since earlier permitted cases have already changed the table.
        const std::string before = Contents(c.table, c.order);
        auto browser = Open("boss", UserLevel::Manager);
        browser->ClearMessages();
        browser->TabClick("IWTabControl1", c.tab);
        // Only the Detail tab has a choice of table; the other tabs leave `entry` empty.
        if (c.tab == Detail) {
            browser->Select("rgTableList", c.entry);
            browser->Click("rgTableList");
        }
        // Starts from the first record whatever the page had current. A `record` of 2 then means
        // First, Next, Next, which arrives at e9's expense.
        browser->NavigatorClick("DBNavigator1", NavigatorButton::First);
        for (int i = 0; i < c.record; ++i)
            browser->NavigatorClick("DBNavigator1", NavigatorButton::Next);
        browser->NavigatorClick("DBNavigator1", c.action);
        // Delete takes effect by itself, while Edit and Insert need values and a Post to store
        // them.
        if (c.action != NavigatorButton::Delete) {
            for (const auto& [control, value] : c.typed) {
                // The prefix tells pick-lists, which are chosen from, apart from the fields that
                // take typed text.
                if (control.starts_with("cbo"))
                    browser->Select(control, value);
                else
                    browser->Set(control, value);
            }
            browser->NavigatorClick("DBNavigator1", NavigatorButton::Post);
        }
        // Compares the whole table, so a change to a record other than the intended one counts as
        // well. On failure the table's contents after the attempt are printed.
        EXPECT_EQ(Contents(c.table, c.order) != before, c.changes) << Contents(c.table, c.order);
    }
}

// Tries both ways to a closed table, the list on the Detail tab and the tabs of their own. Besides
// the message, no data set may be attached, because a refusal that still bound the data would show
// it.
TEST_P(DataManagerRightsTest, TablesAndTabsOnlyAdministratorsSeeStayClosedToAManager)
{
    auto browser = Open("boss", UserLevel::Manager);
    for (const char* entry : {"Employees", "Users", "Estimates", "Projects"}) {
        SCOPED_TRACE(entry);
        // Without clearing, the message of the previous entry would remain and the exact
        // comparison below could not tell which choice caused it.
        browser->ClearMessages();
        browser->Select("rgTableList", entry);
        browser->Click("rgTableList");
        EXPECT_EQ(browser->Messages(), Items{"Only administrators may view this table."});
        EXPECT_EQ(browser->Get<web::DBGrid>("DBGrid1").DataSet(), nullptr);
    }
    for (Tab tab : {Estimates, Users}) {
        browser->ClearMessages();
        browser->TabClick("IWTabControl1", tab);
        EXPECT_EQ(browser->Messages(), Items{"Only administrators may view this table."});
        // The navigator is checked here instead of the grid: without a data set its buttons have
        // no records to act on.
        EXPECT_EQ(browser->Get<web::DBNavigator>("DBNavigator1").DataSet(), nullptr);
    }
}

// Keys change only through the record pages' rename, which carries them into every reference.
TEST_P(DataManagerRightsTest, KeysAreTypedForNewRecordsOnly)
{
    auto browser = Open("Administrator", UserLevel::Administrator);
    browser->Select("rgTableList", "Clients");
    browser->Click("rgTableList");
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Edit);
    EXPECT_TRUE(browser->Get<web::DBEdit>("edtDetail_ClientID").ReadOnly());
    // The key is set although the field is read-only, to show that the server ignores the value
    // and does not merely lock the field in the browser.
    browser->Set("edtDetail_ClientID", "c2");
    browser->Set("edtDetail_Name", "Zeta Ltd");
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Post);
    // rfind with position 0 tests for a prefix and gives 0 on a match. The key is still c1 while
    // the name typed in the same Post was stored, so the Post was not refused as a whole.
    EXPECT_EQ(Contents("Clients", "ClientID").rfind("c1|Zeta Ltd|", 0), 0u) << Contents("Clients", "ClientID");

    browser->NavigatorClick("DBNavigator1", NavigatorButton::Insert);
    // The same field accepts input once the navigator has begun a new record.
    EXPECT_FALSE(browser->Get<web::DBEdit>("edtDetail_ClientID").ReadOnly());
    browser->Set("edtDetail_ClientID", "c2");
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Post);
    // c1 from the fixture and the new c2. Had the earlier edit renamed c1, the two keys would have
    // collided here.
    EXPECT_EQ(fixture_.Db().Query("SELECT ClientID FROM Clients").size(), 2u);
}

// The employees' passwords stay on the server: the grid and the fields say "set" or "not set";
// what an administrator types there is stored as a hash record, with an audit line.
TEST_P(DataManagerRightsTest, PasswordsAreShownAsSetAndTypedOnesAreStoredHashed)
{
    // Read straight from the database, to make sure below that this exact text does not occur in
    // the page.
    const std::string stored =
        fixture_.Db().Query("SELECT Password FROM Employees WHERE EmployeeID='e1'").front().Text("Password");
    // Gives the list an employee without a password, so that both shown states occur among the
    // ordinary employees.
    Exec("UPDATE Employees SET Password='' WHERE EmployeeID='e9'");
    auto browser = Open("Administrator", UserLevel::Administrator);
    browser->Select("rgTableList", "Employees");
    browser->Click("rgTableList");
    const std::string page = browser->RenderPage();
    // Encoded Argon2 hashes begin with this text, so the search covers the hashes of the other
    // employees as well as the one read above.
    EXPECT_EQ(page.find("$argon2"), std::string::npos);
    EXPECT_EQ(page.find(stored), std::string::npos);

    const auto& grid = browser->Get<web::DBGrid>("DBGrid1");
    const auto& titles = grid.Columns();
    // The column is found by its title, so the test does not depend on where the grid places it.
    // The first column is taken to be the employee ID.
    const auto password = std::find(titles.begin(), titles.end(), "Password") - titles.begin();
    std::vector<std::string> shown;
    for (const auto& row : grid.Rows())
        shown.push_back(row[0] + ":" + row[static_cast<std::size_t>(password)]);
    EXPECT_EQ(shown, (Items{"Administrator:not set", "boss:set", "e1:set", "e9:not set"}));

    // The last record is e9, as the grid's order above shows, the one without a password.
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Last);
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Edit);
    EXPECT_EQ(browser->Get<web::DBEdit>("edtDetail_Password").Text(), "not set");
    browser->Set("edtDetail_Password", "Typed-here-1");
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Post);
    // The streamed text is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(browser->Messages().empty()) << browser->Messages().front();
    const db::Rows rows = fixture_.Db().Query("SELECT Password FROM Employees WHERE EmployeeID='e9'");
    // A salted hash cannot be compared with an expected string; verifying the typed password
    // against the stored record is what shows that it was hashed correctly.
    EXPECT_TRUE(VerifyPasswordHash(rows.front().Text("Password"), "Typed-here-1"));
    // After the Post the field returns to the state word and does not keep showing what was typed.
    EXPECT_EQ(browser->Get<web::DBEdit>("edtDetail_Password").Text(), "set");
    // The audit line names both sides: the employee whose password changed and the login that
    // changed it.
    EXPECT_EQ(fixture_.Db().Query("SELECT State FROM Audit WHERE EmployeeID='e9' AND LoginID='Administrator'").size(),
              1u);
}

// Hours and amounts take what the timesheet takes; text that is no number is refused with the
// column's name, and nothing is stored (SQLite would store the text itself).
TEST_P(DataManagerRightsTest, TypedNumbersAreReadAsEveryPageReadsThem)
{
    struct Case {
        const char* typed;
        const char* stored;  // empty: refused
    };
    // A comma counts as the decimal sign, and "1:30" as hours and minutes: 1 + 30/60 = 1.5.
    // "1,234.5" contains both separators and is refused rather than read as a thousand.
    const Case cases[] = {{"2,5", "2.5"}, {"1:30", "1.5"}, {"abc", ""}, {"1,234.5", ""}, {"7", "7"}};
    auto browser = Open("Administrator", UserLevel::Administrator);
    browser->TabClick("IWTabControl1", EmployeeTime);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        browser->ClearMessages();
        browser->NavigatorClick("DBNavigator1", NavigatorButton::Edit);
        browser->Set("edtEmployeeTimeHours", c.typed);
        browser->NavigatorClick("DBNavigator1", NavigatorButton::Post);
        const db::Row row = fixture_.Db().Query("SELECT Hours FROM EmployeeTime").front();
        // An empty `stored` marks a refused case: the message must quote the typed text and the
        // hours must still be 8.
        if (*c.stored == '\0') {
            EXPECT_EQ(browser->Messages(), Items{"Hours: \"" + std::string(c.typed) + "\" is not a number."});
            EXPECT_DOUBLE_EQ(row.Float("Hours"), 8);
            // Drops the refused text, so that the next case can begin with a fresh Edit.
            browser->NavigatorClick("DBNavigator1", NavigatorButton::Cancel);
        } else {
            EXPECT_TRUE(browser->Messages().empty());
            // Compared as text, so that "2,5" stored unconverted would not pass for 2.5.
            EXPECT_EQ(row.Text("Hours"), c.stored);
            // Restores the starting value behind the page's back, hence the Refresh that follows:
            // the page has to read the record again before the next Edit.
            Exec("UPDATE EmployeeTime SET Hours=8");
            browser->NavigatorClick("DBNavigator1", NavigatorButton::Refresh);
        }
    }
}

// A table without a key: the record just inserted is the current one, so that Edit and Post
// change it and no other.
TEST_P(DataManagerRightsTest, TheRecordInsertedIntoAKeylessTableIsTheCurrentOne)
{
    // The two dates lie on either side of the one inserted below, so by date the new record is
    // neither first nor last. A page that fell back to either end of that order would show another
    // date.
    Exec("INSERT INTO Holidays (HolidayDate, DivisionID) VALUES ('2026-12-25', 'd9')");
    Exec("INSERT INTO Holidays (HolidayDate, DivisionID) VALUES ('2026-01-01', '')");
    auto browser = Open("Administrator", UserLevel::Administrator);
    browser->Select("rgTableList", "Holidays");
    browser->Click("rgTableList");
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Insert);
    browser->Set("edtDetail_HolidayDate", "2026-12-24");
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Post);
    ASSERT_TRUE(browser->Messages().empty()) << browser->Messages().front();
    // The field shows the current record, so this proves the position before the edit relies on
    // it.
    EXPECT_EQ(browser->Get<web::DBEdit>("edtDetail_HolidayDate").Text(), "2026-12-24");

    // Edits without moving first; the change goes to whichever record the page holds as current.
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Edit);
    browser->Set("edtDetail_DivisionID", "d1");
    browser->NavigatorClick("DBNavigator1", NavigatorButton::Post);
    // Only the row of 2026-12-24 gained a division. The neighbours keep their empty value and d9,
    // which shows that the update did not spread to other rows.
    EXPECT_EQ(Contents("Holidays", "HolidayDate"), "2026-01-01||\n2026-12-24|d1|\n2026-12-25|d9|\n");
}

// Supplies the string that GetParam() passes to the page fixture; without an instantiation the
// tests above would not run.
HW_INSTANTIATE_DATABASE_TESTS(DataManagerRightsTest);

}  // namespace
}  // namespace hw::test
