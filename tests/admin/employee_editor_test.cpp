// What the employee editor adds to the record editors: it opens on the first employee, stores
// passwords as hash records that the login accepts (the text never reaches the browser), keeps
// codes it does not offer out of its lists, and exchanges dates in the regional form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/admin_fixture.h"
#include "data/password_hash.h"
#include "web/basic_controls.h"

namespace hw::test {
namespace {

using EmployeeEditorTest = AdminPageTest;

const EditorLayout& Employees()
{
    return EditorLayoutOf(PageKind::ManageEmployees);
}

void Pick(web::TestDriver& browser, const std::string& id)
{
    browser.Select("cboEmployee", id);
    browser.Change("cboEmployee");
}

void StartNew(web::TestDriver& browser, const std::string& id)
{
    browser.Click("btnNew");
    browser.Set("edtEmployeeID", id);
    browser.Exit("edtEmployeeID");
}

TEST_P(EmployeeEditorTest, OpensOnTheFirstEmployee)
{
    auto browser = OpenPage(PageKind::ManageEmployees);
    const auto& list = browser->Get<web::ComboBox>("cboEmployee");
    EXPECT_EQ(list.ItemIndex(), 0);
    EXPECT_EQ(list.Text(), "Administrator");
    EXPECT_EQ(browser->Get<web::Edit>("edtName").Text(), "Administrator");
    EXPECT_EQ(browser->Get<web::ComboBox>("cboLevel").Text(), "A");
    EXPECT_TRUE(browser->Get<web::Button>("btnEdit").Enabled());
    EXPECT_EQ(browser->Get<web::Label>("lblEmployeeID").Caption(), "Employee ID:");
}

TEST_P(EmployeeEditorTest, ANewPasswordIsStoredAsAHashRecordAndLetsTheEmployeeLogIn)
{
    const std::string password = "Tr0ub4dor&3-pw";
    auto browser = OpenPage(PageKind::ManageEmployees);
    StartNew(*browser, "newbie");
    browser->Set("edtName", "New Bie");
    browser->Set("edtPassword", password);
    browser->Select("cboLevel", "U");
    browser->Click("btnSave");
    ASSERT_TRUE(browser->Messages().empty());

    const std::string stored = Record(Employees(), "newbie").Text("Password");
    EXPECT_TRUE(IsPasswordHashRecord(stored));
    EXPECT_TRUE(VerifyPasswordHash(stored, password));
    EXPECT_EQ(browser->LastAnswer().find(password), std::string::npos);
    EXPECT_EQ(browser->RenderPage().find(password), std::string::npos);
    EXPECT_EQ(browser->RenderPage().find(stored), std::string::npos);

    // Editing without typing a password keeps the stored one.
    Pick(*browser, "newbie");
    browser->Click("btnEdit");
    browser->Set("edtShiftID", "night");
    browser->Click("btnSave");
    EXPECT_EQ(Record(Employees(), "newbie").Text("Password"), stored);

    // The employee logs in with it and, since an administrator chose it ("must change" is ticked
    // for a new employee), chooses their own before any other page opens.
    browser->Click("btnOK");
    browser->Click("Logout1");
    ASSERT_EQ(browser->PageName(), "frmLogin");
    browser->Select("cboLogin", "newbie");
    browser->Set("edtPassword", password);
    browser->Click("btnOK");
    ASSERT_EQ(browser->PageName(), "frmChangePassword");
    browser->Set("edtCurrentPassword", password);
    browser->Set("edtNewPassword", "my own words");
    browser->Set("edtRepeatPassword", "my own words");
    browser->Click("btnOK");
    EXPECT_EQ(browser->PageName(), "frmTimesheet");
    EXPECT_TRUE(VerifyPasswordHash(Record(Employees(), "newbie").Text("Password"), "my own words"));
    EXPECT_EQ(Record(Employees(), "newbie").Int("MustChangePassword"), 0);
}

// As long a password as the login takes (255 characters), not cut at 20.
TEST_P(EmployeeEditorTest, TypingAPasswordReplacesTheStoredOne)
{
    const std::string password = "changed-1 " + std::string(90, 'x');
    auto browser = OpenPage(PageKind::ManageEmployees);
    Pick(*browser, "e1");
    EXPECT_EQ(browser->Get<web::Edit>("edtPassword").Text(), "");
    EXPECT_EQ(browser->Get<web::Edit>("edtPassword").MaxLength(), 255);
    browser->Click("btnEdit");
    browser->Set("edtPassword", password);
    browser->Click("btnSave");
    ASSERT_TRUE(browser->Messages().empty());
    EXPECT_TRUE(VerifyPasswordHash(Record(Employees(), "e1").Text("Password"), password));
    EXPECT_EQ(browser->Get<web::Edit>("edtPassword").Text(), "") << "the typed password stays in the page";
}

// An ordinary user, not an administrator, unless one is chosen; without a password (nobody can
// log in as them until one is set) and with "must change" ticked.
TEST_P(EmployeeEditorTest, ANewEmployeeStartsAsAnActiveFullTimeUserOfType0)
{
    auto browser = OpenPage(PageKind::ManageEmployees);
    StartNew(*browser, "fresh");
    EXPECT_EQ(browser->Get<web::ComboBox>("cboLevel").Text(), "U");
    browser->Click("btnSave");
    ASSERT_TRUE(browser->Messages().empty());
    const db::Row row = Record(Employees(), "fresh");
    EXPECT_EQ(row.Text("Level"), "U");
    EXPECT_EQ(row.Text("Password"), "");
    EXPECT_EQ(row.Int("MustChangePassword"), 1);
    EXPECT_EQ(row.Text("Type"), "0");
    EXPECT_EQ(row.Int("Active"), 1);
    EXPECT_EQ(row.Int("FullTime"), 1);
    EXPECT_EQ(row.Text("DivisionID"), "");
    EXPECT_EQ(row.Text("Manager"), "");
    EXPECT_TRUE(row.IsNull("StartDate"));
    EXPECT_TRUE(row.IsNull("EndDate"));
}

TEST_P(EmployeeEditorTest, CodesThePageDoesNotOfferAreShownAsNoChoiceAndWrittenAsSuch)
{
    Exec("UPDATE Employees SET Level='T', Type='7' WHERE EmployeeID='tess'");
    auto browser = OpenPage(PageKind::ManageEmployees);
    Pick(*browser, "tess");
    EXPECT_EQ(browser->Get<web::ComboBox>("cboLevel").ItemIndex(), -1);
    EXPECT_EQ(browser->Get<web::ComboBox>("cboType").ItemIndex(), -1);
    browser->Click("btnEdit");
    browser->Click("btnSave");
    ASSERT_TRUE(browser->Messages().empty());
    const db::Row row = Record(Employees(), "tess");
    EXPECT_EQ(row.Text("Level"), "");
    EXPECT_EQ(row.Text("Type"), "-1");
}

TEST_P(EmployeeEditorTest, DatesAreShownAndTypedInTheRegionalForm)
{
    auto browser = OpenPage(PageKind::ManageEmployees);
    Pick(*browser, "e1");
    browser->Click("btnEdit");
    browser->Set("edtStartDate", DateText(kMonday));
    browser->Set("edtEndDate", "31.31.2019");
    browser->Click("btnSave");
    EXPECT_EQ(browser->Messages(), std::vector<std::string>{"This is not a valid date."});
    EXPECT_TRUE(Record(Employees(), "e1").IsNull("StartDate"));

    browser->ClearMessages();
    browser->Set("edtEndDate", "");
    browser->Click("btnSave");
    ASSERT_TRUE(browser->Messages().empty());
    const db::Row row = Record(Employees(), "e1");
    EXPECT_EQ(row.Date("StartDate"), kMonday);
    EXPECT_TRUE(row.IsNull("EndDate"));

    Pick(*browser, "e2");
    Pick(*browser, "e1");
    EXPECT_EQ(browser->Get<web::Edit>("edtStartDate").Text(), DateText(kMonday));
    EXPECT_EQ(browser->Get<web::Edit>("edtEndDate").Text(), "");
}

HW_INSTANTIATE_DATABASE_TESTS(EmployeeEditorTest);

}  // namespace
}  // namespace hw::test
