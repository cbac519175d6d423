// The page of "Writing a page" in docs/web.md, as written there, through the page fixture.
#include <gtest/gtest.h>

#include "session/app_page.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "session_fixture.h"
#include "web/basic_controls.h"
#include "web/data_controls/data_controls.h"

namespace hw {

// Edits the Divisions table through a grid, a navigator and two edit boxes that share one dataset,
// so a record inserted through the navigator and typed into the boxes shows up in the grid once
// posted. The constructor makes the dataset on the session user's connection and binds the
// controls; IWAppFormCreate opens it afterwards. OK leaves for the timesheet. The test below
// registers the page, works it through a simulated browser, and compares the table, the grid and
// the HTML.
class TfrmManageDivisions : public AppPage {
public:
    explicit TfrmManageDivisions(web::WebSession& session)
        : AppPage(session, "frmManageDivisions", "Manage Divisions"),
          divisions_(User().Connection(), db::TableSource{"Divisions", {"DivisionID"}})
    {
        using namespace hw::web;
        Add<DBGrid>("DBGrid1").Bind(&divisions_, {{"DivisionID", "ID"}, {"Description", "Description"}});
        Add<DBNavigator>("DBNavigator1").Bind(&divisions_);
        Add<Label>("lblDivisionID", "ID:");
        Add<DBEdit>("edtDivisionID").Bind(&divisions_, "DivisionID");
        Add<Label>("lblDescription", "Description:");
        Add<DBEdit>("edtDescription").Bind(&divisions_, "Description");
        Add<Button>("btnOK", "OK").OnAsyncClick = [this](Control&) { btnOKClick(); };
    }

protected:
    void IWAppFormCreate() override { divisions_.Open(); }

private:
    void btnOKClick() { ShowTimesheetAgain(Session()); }

    db::DataSet divisions_;
};

namespace test {
namespace {

class ExamplePageTest : public testing::TestWithParam<std::string> {
protected:
    // The registration line of the example (the registry is process-wide: this test has its
    // own executable).
    ExamplePageTest() { RegisterPage<TfrmManageDivisions>(PageKind::ManageDivisions); }

    // Built before the constructor body registers the page, since members are initialised first.
    SessionFixture fixture{GetParam()};
};

TEST_P(ExamplePageTest, EditsDivisionsAndGoesBack)
{
    auto browser = fixture.LoggedIn("Administrator", UserLevel::Administrator, PageKind::ManageDivisions);
    ASSERT_EQ(browser->PageName(), "frmManageDivisions");
    // The table starts empty, as the count of one row after the insert shows, so there is no
    // record to type into until Insert begins one.
    EXPECT_TRUE(browser->Get<web::DBEdit>("edtDescription").ReadOnly());

    browser->NavigatorClick("DBNavigator1", web::NavigatorButton::Insert);
    browser->Set("edtDivisionID", "north");
    browser->Set("edtDescription", "North 'n' <b>");
    browser->NavigatorClick("DBNavigator1", web::NavigatorButton::Post);
    // front() is evaluated when the assertion fails, so there is a message to take.
    ASSERT_TRUE(browser->Messages().empty()) << browser->Messages().front();
    db::Rows rows = fixture.Db().Query("SELECT DivisionID, Description FROM Divisions");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Text("Description"), "North 'n' <b>");
    EXPECT_EQ(browser->Get<web::DBGrid>("DBGrid1").Rows(),
              (std::vector<std::vector<std::string>>{{"north", "North 'n' <b>"}}));
    // Escaping belongs to the HTML alone: the row and the grid above hold the text as typed.
    EXPECT_NE(browser->RenderPage().find("North &#39;n&#39; &lt;b&gt;"), std::string::npos);

    browser->Click("btnOK");
    EXPECT_EQ(browser->PageName(), "frmTimesheet");
}

HW_INSTANTIATE_DATABASE_TESTS(ExamplePageTest);

}  // namespace
}  // namespace test
}  // namespace hw
