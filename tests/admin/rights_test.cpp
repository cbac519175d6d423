// Who may change what on the record pages, tried the way an attacker would: through the page's
// own events with values posted for every field, disabled or not. The expectations are written
// here, one line per case, and never taken from the rule the server applies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/admin_fixture.h"
#include "data/dialect.h"
#include "data/password_hash.h"
#include "web/basic_controls.h"
#include "web/tree_view.h"

namespace hw::test {
namespace {

using RightsTest = AdminPageTest;
using Items = std::vector<std::string>;

// What a case types into a field, and the column it lands in.
struct Field {
    const char* control;
    // The plain name; "Level" goes through LevelColumn wherever it is put into SQL.
    const char* column;
};
const Field kName{"edtName", "Name"};
const Field kEMail{"edtEMail", "EMail"};
const Field kShift{"edtShiftID", "ShiftID"};
const Field kActive{"chkActive", "Active"};
const Field kLevel{"cboLevel", "Level"};
const Field kManager{"cboManager", "Manager"};
const Field kRate{"edtRate", "Rate"};
const Field kBanked{"edtBankedTime", "BankedTime"};
const Field kPassword{"edtPassword", "Password"};

// Picks the input by control, since lists, check boxes and edits are driven differently. Each
// value must differ from what the fixture stores: the cases detect a change by comparing the
// column before and after, so typing the stored value would look like a refusal. The final branch
// serves the name and shift boxes.
void Type(web::TestDriver& browser, const Field& field)
{
    const std::string control = field.control;
    if (control == "cboLevel")
        browser.Select(control, "A");
    else if (control == "cboManager")
        browser.Select(control, "tess");
    else if (control == "chkActive")
        browser.Check(control, false);
    else if (control == "edtEMail")
        browser.Set(control, "new@example.com");
    else if (control == "edtPassword")
        browser.Set(control, "A-new-pw-7");
    else if (control == "edtRate" || control == "edtBankedTime")
        browser.Set(control, "99");
    else
        browser.Set(control, "Changed");
}

// Judges rights by what the Employees table holds after a page was used, not by what the page
// shows. Stored reads one column straight from the database, and AccountsOption sets the shared
// options, which the tests do before they open a browser.
class EmployeeRights : public RightsTest {
protected:
    // The level column is spelled for the protocol in the SELECT but read back under its plain
    // name.
    std::string Stored(const std::string& id, const std::string& column)
    {
        const db::Rows rows = Db().Query("SELECT " + (column == "Level" ? LevelColumn(Db().Protocol()) : column) +
                                         " FROM Employees WHERE EmployeeID=" + SqlTextLiteral(id));
        return rows.empty() ? "<none>" : rows.front().Text(column);
    }

    // The lists show IDs, so that a case names its employees by ID.
    void AccountsOption(bool on)
    {
        Fixture().SaveSharedOptions([on](TConfig& cfg) {
            cfg.UserCanChangeAccounts = on;
            cfg.IDsInFirstColumn = true;
        });
    }
};

// Runs every case through the same steps: open the page as the actor, pick the target, type one
// field, save, then compare the stored column with its earlier value. One field per case means
// that a wrong result points at one right.
TEST_P(EmployeeRights, EachLevelChangesOnlyWhatItMayOfWhichEmployee)
{
    struct Case {
        const char* actor;
        const char* level;
        bool accountsOption;
        const char* target;
        Field field;
        // Whether the stored value must differ after the save; false means it must stay exactly as
        // it was.
        bool changes;
    };
    // boss (M) manages e1 and e2; tess (T) reports to nobody.
    const Case cases[] = {
        {"Administrator", "A", false, "e1", kLevel, true},
        {"Administrator", "A", false, "e1", kManager, true},
        {"Administrator", "A", false, "e1", kRate, true},
        {"Administrator", "A", false, "e1", kPassword, true},
        {"boss", "M", false, "e1", kName, true},
        {"boss", "M", false, "e1", kEMail, true},
        {"boss", "M", false, "e1", kShift, true},
        {"boss", "M", false, "e1", kActive, true},
        {"boss", "M", false, "e1", kLevel, false},
        {"boss", "M", false, "e1", kManager, false},
        {"boss", "M", false, "e1", kRate, false},
        {"boss", "M", false, "e1", kBanked, false},
        {"boss", "M", false, "e1", kPassword, false},
        {"boss", "M", false, "tess", kName, false},
        {"boss", "M", false, "Administrator", kName, false},
        {"boss", "M", false, "Administrator", kPassword, false},
        {"boss", "M", false, "boss", kName, true},
        {"boss", "M", false, "boss", kPassword, true},
        {"boss", "M", false, "boss", kLevel, false},
        {"boss", "M", false, "boss", kRate, false},
        {"boss", "M", false, "boss", kShift, false},
        {"e1", "U", true, "e1", kName, true},
        {"e1", "U", true, "e1", kEMail, true},
        {"e1", "U", true, "e1", kPassword, true},
        {"e1", "U", true, "e1", kLevel, false},
        {"e1", "U", true, "e1", kManager, false},
        {"e1", "U", true, "e1", kRate, false},
        {"e1", "U", true, "e1", kShift, false},
        {"tess", "T", true, "tess", kName, true},
        {"tess", "T", true, "tess", kLevel, false},
        {"e1", "U", false, "e1", kName, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.actor) + (c.accountsOption ? " (accounts option)" : "") + " on " + c.target + ": " +
                     c.field.column);
        // Set for each case, because the option differs between cases and the previous setting
        // would otherwise carry over.
        AccountsOption(c.accountsOption);
        const std::string before = Stored(c.target, c.field.column);
        auto browser = Open(c.actor, c.level);
        browser->Click("ManageEmployees1");
        // A page that does not open, or a list without the target, counts as a refusal: nothing is
        // typed, the value stays the same, and a case expecting a change fails at the comparison
        // below.
        if (browser->PageName() == "frmManageEmployees" &&
            browser->Get<web::ComboBox>("cboEmployee").IndexOf(c.target) >= 0) {
            browser->Select("cboEmployee", c.target);
            browser->Change("cboEmployee");
            browser->Click("btnEdit");
            Type(*browser, c.field);
            // Typed in every case, so that a password change expected to fail is not refused
            // merely because the current password was left out.
            browser->Set("edtCurrentPassword", "secret");
            browser->Click("btnSave");
        }
        const std::string after = Stored(c.target, c.field.column);
        // For boss on e1, typing a name must give a different stored value, while selecting level
        // A must leave the old one.
        EXPECT_EQ(after != before, c.changes) << "stored: " << before << " -> " << after;
        // The column is a const char*, so one side is made a std::string to compare text and not
        // pointers. A changed password is checked against its hash, since a mere difference would
        // not show that the typed one was stored.
        if (c.field.column == std::string("Password") && c.changes) {
            EXPECT_TRUE(VerifyPasswordHash(after, "A-new-pw-7"));
        }
        // The next case starts from the fixture's values.
        Db().Execute(
            "UPDATE Employees SET " +
                std::string(c.field.column == std::string("Level") ? LevelColumn(Db().Protocol()) : c.field.column) +
                "=:v WHERE EmployeeID=:id",
            {before, c.target});
    }
}

// New never takes the place of a stored record: the Administrator cannot be overwritten this way,
// by a manager or by an administrator, and what was typed stays on the page.
TEST_P(EmployeeRights, NewWithAnIdInUseIsRefusedAndKeepsTheTypedFields)
{
    AccountsOption(false);
    // Kept as stored, so that the check after each attempt would notice any rewrite of the
    // password.
    const std::string password = Stored("Administrator", "Password");
    for (const char* actor : {"boss", "Administrator"}) {
        SCOPED_TRACE(actor);
        // The level has to go with the actor: boss signs in as M, the Administrator as A.
        auto browser = Open(actor, actor == std::string("boss") ? "M" : "A");
        browser->Click("ManageEmployees1");
        browser->Click("btnNew");
        browser->Set("edtEmployeeID", "Administrator");
        browser->Exit("edtEmployeeID");
        browser->Set("edtName", "Mallory");
        browser->Set("edtPassword", "taken-over");
        browser->Click("btnSave");
        // Comparing the whole list demands exactly this one message.
        EXPECT_EQ(browser->Messages(), Items{"The ID \"Administrator\" is already in use."});
        EXPECT_EQ(Stored("Administrator", "Name"), "Administrator");
        EXPECT_EQ(Stored("Administrator", "Password"), password);
        EXPECT_EQ(browser->Get<web::Edit>("edtName").Text(), "Mallory");
        EXPECT_TRUE(Shown(*browser, "edtEmployeeID")) << "the page left the new record";
    }
    // The same rule on the clients page: c1 is taken, and its row must still carry the name Zeta
    // Corp afterwards.
    auto browser = OpenPage(PageKind::ManageClients);
    browser->Click("btnNew");
    browser->Set("edtClientID", "c1");
    browser->Exit("edtClientID");
    browser->Set("edtName", "Not Zeta");
    browser->Click("btnSave");
    EXPECT_EQ(browser->Messages(), Items{"The ID \"c1\" is already in use."});
    EXPECT_EQ(Count("Clients", "Name", "Zeta Corp"), 1);
}

// A manager's new employee is an ordinary user who reports to the manager, without a password
// or rates, whatever the request says.
TEST_P(EmployeeRights, AManagersNewEmployeeIsAUserWhoReportsToTheManager)
{
    AccountsOption(false);
    auto browser = Open("boss", "M");
    browser->Click("ManageEmployees1");
    browser->Click("btnNew");
    // The page proposes these values before anything is typed; the same two must be stored at the
    // end.
    EXPECT_EQ(browser->Get<web::ComboBox>("cboLevel").Text(), "U");
    EXPECT_EQ(browser->Get<web::ComboBox>("cboManager").Text(), "boss");
    browser->Set("edtEmployeeID", "newbie");
    browser->Exit("edtEmployeeID");
    EXPECT_FALSE(browser->Get<web::ComboBox>("cboLevel").Enabled());
    browser->Set("edtName", "New Bie");
    // The level box is disabled by now, but its value is posted all the same, along with a
    // manager, a rate and a password. None of the four may reach the table.
    browser->Select("cboLevel", "A");
    browser->Select("cboManager", "tess");
    browser->Set("edtRate", "50");
    browser->Set("edtPassword", "chosen-by-boss");
    browser->Click("btnSave");
    // The streamed front() is evaluated only when the assertion fails, which is when the list has
    // an element.
    ASSERT_TRUE(browser->Messages().empty()) << browser->Messages().front();
    // The name is the one typed value that must arrive, which shows that the save itself went
    // through. The others must read U, boss, 0 and empty instead of A, tess, 50 and the typed
    // password.
    EXPECT_EQ(Stored("newbie", "Name"), "New Bie");
    EXPECT_EQ(Stored("newbie", "Level"), "U");
    EXPECT_EQ(Stored("newbie", "Manager"), "boss");
    EXPECT_EQ(Stored("newbie", "Rate"), "0");
    EXPECT_EQ(Stored("newbie", "Password"), "");
}

TEST_P(EmployeeRights, LevelManagerAndPasswordChangesLeaveAnAuditLineNamingWhoMadeThem)
{
    // Three changes go into a single save, and each must leave a line of its own.
    auto browser = OpenPage(PageKind::ManageEmployees);
    browser->Select("cboEmployee", "e1");
    browser->Change("cboEmployee");
    browser->Click("btnEdit");
    browser->Select("cboLevel", "M");
    browser->Select("cboManager", "tess");
    browser->Set("edtPassword", "Set-by-admin-1");
    browser->Click("btnSave");
    ASSERT_TRUE(browser->Messages().empty()) << browser->Messages().front();
    std::vector<std::string> lines;
    // Sorting by the text gives Level, Manager, Password, so the comparison below does not depend
    // on the order in which the lines were written.
    for (const db::Row& row : Db().Query("SELECT LoginID,State FROM " + AuditTable(Db().Protocol()) +
                                         " WHERE EmployeeID='e1' ORDER BY State")) {
        lines.push_back(row.Text("LoginID") + ": " + row.Text("State"));
    }
    EXPECT_EQ(lines,
              (Items{"Administrator: Level changed from U to M", "Administrator: Manager changed from boss to tess",
                     "Administrator: Password set by an administrator"}));
}

// One's own password changes only with the current one; the session that changed it goes on.
TEST_P(EmployeeRights, AnOwnPasswordChangesOnlyWithTheCurrentOne)
{
    AccountsOption(false);
    auto browser = Open("boss", "M");
    browser->Click("ManageEmployees1");
    browser->Select("cboEmployee", "boss");
    browser->Change("cboEmployee");
    browser->Click("btnEdit");
    // Boss has picked their own record, so the page must ask for the current password.
    EXPECT_TRUE(Shown(*browser, "edtCurrentPassword"));
    const std::string before = Stored("boss", "Password");
    browser->Set("edtPassword", "Boss-new-1");
    // The wrong password comes first, while the old hash is still stored and can be compared.
    browser->Set("edtCurrentPassword", "guess");
    browser->Click("btnSave");
    EXPECT_EQ(browser->Messages(), Items{"The current password is not correct."});
    EXPECT_EQ(Stored("boss", "Password"), before);

    // Without this the refusal above would still be in the list, and the check for no messages
    // after the second save would fail.
    browser->ClearMessages();
    browser->Set("edtPassword", "Boss-new-1");
    browser->Set("edtCurrentPassword", "secret");
    browser->Click("btnSave");
    EXPECT_TRUE(browser->Messages().empty());
    EXPECT_TRUE(VerifyPasswordHash(Stored("boss", "Password"), "Boss-new-1"));
    // Using the page once more shows that the session survived the password change: it has not
    // ended, and e1's name, Carl, is loaded.
    browser->Select("cboEmployee", "e1");
    browser->Change("cboEmployee");
    EXPECT_FALSE(browser->Ended());
    EXPECT_EQ(browser->Get<web::Edit>("edtName").Text(), "Carl");
}

// Renames and deletes are the administrators': a manager's key box stays read-only and Delete is
// not offered; nobody renames or deletes the Administrator account.
TEST_P(EmployeeRights, RenamesAndDeletesAreForAdministratorsAndNeverOfTheAdministrator)
{
    // A fresh client that no row added here refers to, so references made by this test cannot be
    // what keeps it from being deleted.
    Exec("INSERT INTO Clients (ClientID,Name,Active) VALUES ('solo','Solo',1)");
    AccountsOption(false);
    auto manager = Open("boss", "M");
    manager->Click("ManageClients1");
    manager->Select("cboClient", "solo");
    manager->Change("cboClient");
    EXPECT_FALSE(manager->Get<web::Button>("btnDelete").Enabled());
    // Clicked although the button is disabled; the count of solo after the save shows that nothing
    // was deleted.
    manager->Click("btnDelete");
    manager->Click("btnEdit");
    EXPECT_TRUE(manager->Get<web::Edit>("edtClientID").ReadOnly());
    // Set although the box is read-only. The save must drop the new ID but keep the new name, so
    // one row is still called solo and it now reads Solo Ltd.
    manager->Set("edtClientID", "renamed");
    manager->Set("edtName", "Solo Ltd");
    manager->Click("btnSave");
    EXPECT_EQ(Count("Clients", "ClientID", "solo"), 1);
    EXPECT_EQ(Count("Clients", "Name", "Solo Ltd"), 1) << "the manager edits the other fields";

    // The other half of the rule: here the Administrator account itself is the target.
    auto admin = OpenPage(PageKind::ManageEmployees);
    admin->Select("cboEmployee", "Administrator");
    admin->Change("cboEmployee");
    EXPECT_FALSE(admin->Get<web::Button>("btnDelete").Enabled());
    admin->Click("btnDelete");
    admin->Click("btnEdit");
    // A rename, a lower level and deactivation are posted in one save, and none of them may be
    // stored.
    admin->Set("edtEmployeeID", "Root");
    admin->Select("cboLevel", "U");
    admin->Check("chkActive", false);
    admin->Click("btnSave");
    EXPECT_EQ(Stored("Administrator", "Level"), "A");
    EXPECT_EQ(Stored("Administrator", "Active"), "1");
    // No row may exist under the new ID; the two checks above also show that the old row is still
    // there.
    EXPECT_EQ(Stored("Root", "Level"), "<none>");
}

// Assignments of projects: a manager for the employees who report to them, a user with the
// accounts option for themselves.
TEST_P(EmployeeRights, AssignmentsFollowTheRelationToTheEmployee)
{
    struct Case {
        const char* actor;
        const char* level;
        const char* employee;
        // Whether the project must be added; if not, the page must also say something.
        bool assigned;
    };
    const Case cases[] = {
        {"boss", "M", "e2", true},
        {"boss", "M", "tess", false},
        {"e1", "U", "e1", true},
        {"e1", "U", "e2", false},
    };
    // The option stays on for all four cases, so the outcome depends on the relation between actor
    // and employee alone.
    AccountsOption(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.actor) + " assigns to " + c.employee);
        auto browser = Open(c.actor, c.level);
        browser->Click("ManageUserProjects1");
        // The page opens for every actor here, so a refusal has to come from the assignment and
        // not from a closed page.
        ASSERT_EQ(browser->PageName(), "frmManageEmployeeAccounts");
        const auto& tree = browser->Get<web::TreeView>("TreeView1");
        // Node IDs are looked up by the employee's ID among the roots. The -1 stays if there is no
        // match, and the assertion below then stops the test before a meaningless node is clicked.
        int node = -1;
        for (const auto& root : tree.Roots()) {
            if (root->Text() == c.employee)
                node = root->Id();
        }
        ASSERT_GE(node, 0);
        // Counted anew in each case, because rows added by earlier cases are not removed.
        const long long before = Count("EmployeeProjects", "EmployeeID", c.employee);
        browser->NodeClick("TreeView1", node);
        browser->Select("Listbox1", "p3");
        browser->Click("btnAdd");
        // An allowed assignment adds exactly one row, a refused one none.
        EXPECT_EQ(Count("EmployeeProjects", "EmployeeID", c.employee), before + (c.assigned ? 1 : 0));
        // Success is silent and a refusal leaves a message, so the list is empty exactly when the
        // project was assigned.
        EXPECT_EQ(browser->Messages().empty(), c.assigned);
    }
}

HW_INSTANTIATE_DATABASE_TESTS(EmployeeRights);

}  // namespace
}  // namespace hw::test
