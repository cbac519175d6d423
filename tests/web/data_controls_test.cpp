// The data-bound controls through the headless driver, against every test database: a grid
// that pages, a navigator that edits by key, and bound fields.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "localizer/localizer.h"
#include "config/test_files.h"
#include "data/db/dataset.h"
#include "data/dialect.h"
#include "support/test_database.h"
#include "web/data_controls/data_controls.h"
#include "web/page.h"
#include "web/testing/test_driver.h"
#include "web/web_application.h"

namespace hw::web {
namespace {

// A one-table editor: grid, navigator and one field of each kind over Projects.
class ProjectsPage : public Page {
public:
    // Binds the controls first and opens the data set last, so the first record reaches controls
    // that are already bound. The data set is told the table and its key column; the key is how
    // changes find their row.
    ProjectsPage(WebSession& session, db::Connection& db)
        : Page(session, "frmProjects"), projects_(db, db::TableSource{"Projects", {"ProjectID"}})
    {
        // Ten rows a page turn the fixture's 35 projects into four pages, the last with five rows.
        // The expected positions and texts such as "11-20 / 35" rest on this number.
        projects_.SetPageSize(10);
        Add<DBGrid>("DBGrid1").Bind(&projects_, {{"ProjectID", "ID"}, {"Description", "Description"}});
        Add<DBNavigator>("DBNavigator1").Bind(&projects_);
        Add<DBEdit>("edtProjectID").Bind(&projects_, "ProjectID");
        Add<DBEdit>("edtDescription").Bind(&projects_, "Description");
        Add<DBCheckBox>("chkActive", "Active").Bind(&projects_, "Active");
        auto& client = Add<DBLookupComboBox>("cboClientID");
        // The lookup offers the ids found in Clients at this moment; clients added later are not
        // in the list.
        client.SetIds(LoadIds(db, "Clients", "ClientID"));
        client.Bind(&projects_, "ClientID");
        projects_.Open();
    }

    // Lets tests look behind the controls at the record position, the count and the state.
    db::DataSet& Projects() { return projects_; }

private:
    db::DataSet projects_;
};

// Sets up two clients, 35 projects, an application that starts on ProjectsPage and a driver for
// it. The parameter names the database to run against, and gtest builds the fixture anew for each
// test.
class DataControlsTest : public testing::TestWithParam<std::string> {
protected:
    DataControlsTest() : database_(GetParam())
    {
        // All projects start with c1; c2 is there for tests to change to.
        Db().Execute("INSERT INTO Clients (ClientID, Name, Active) VALUES ('c1', 'One', 1)");
        Db().Execute("INSERT INTO Clients (ClientID, Name, Active) VALUES ('c2', 'Two', 1)");
        for (int i = 1; i <= 35; ++i) {
            Db().Execute("INSERT INTO Projects (ProjectID, Description, ClientID, Active) VALUES (:id, :d, 'c1', 1)",
                         {ProjectId(i), "Project " + std::to_string(i)});
        }
        WebSettings settings;
        settings.sweepInterval = std::chrono::milliseconds(0);
        app_ = std::make_unique<WebApplication>(settings);
        // Set before the driver is made, since a session needs it for its first page. The page
        // works on the fixture's own connection, so Db() reads and changes the data through the
        // same connection as the controls.
        app_->CreateStartPage = [this](WebSession& session) { return std::make_unique<ProjectsPage>(session, Db()); };
        browser_ = std::make_unique<TestDriver>(*app_);
    }

    // The padding makes key order equal to number order: p09 comes before p10, where p9 would come
    // after it. Tests can therefore compute a record's id from its rank.
    static std::string ProjectId(int i) { return "p" + std::string(i < 10 ? "0" : "") + std::to_string(i); }
    db::Connection& Db() { return database_.Connection(); }
    TestDriver& Browser() { return *browser_; }
    // Throws std::bad_cast if the browser is on a page of another class. Inside the fixture the
    // name means this method, not the class Page.
    ProjectsPage& Page() { return dynamic_cast<ProjectsPage&>(browser_->CurrentPage()); }
    DBGrid& Grid() { return browser_->Get<DBGrid>("DBGrid1"); }
    // What the control holds on the server, which may differ from the table while a record is
    // being edited; Stored gives the table's value.
    std::string Field(const char* name) { return browser_->Get<Edit>(name).Text(); }
    // Reads the table directly, past the data set. The column name is joined into the statement
    // because a name cannot be bound, and the alias makes the result readable under one name. The
    // marker for a missing row keeps it apart from a row with empty text.
    std::string Stored(const std::string& column, const std::string& id)
    {
        db::Rows rows = Db().Query("SELECT " + column + " AS v FROM Projects WHERE ProjectID=:id", {id});
        return rows.empty() ? "<none>" : rows.front().Text("v");
    }
    // Sends the grid a click that carries a page button's argument, and returns the result so that
    // a test can see a refusal.
    EventResult PageButton(const char* arg)
    {
        return browser_->Send(browser_->MakeRequest("DBGrid1", "click", arg, true));
    }

    // The driver and the application are destroyed before the database, because members go in
    // reverse order and the page uses the database's connection.
    test::TestDatabase database_;
    std::unique_ptr<WebApplication> app_;
    std::unique_ptr<TestDriver> browser_;
};

TEST_P(DataControlsTest, GridHoldsOnePageAndPagesThroughTheRows)
{
    // The count covers the whole table, while the grid's rows below are one page of it.
    EXPECT_EQ(Page().Projects().RecordCount(), 35);
    // ASSERT, because the checks below index into the rows.
    ASSERT_EQ(Grid().Rows().size(), 10u);
    EXPECT_EQ(Grid().Columns(), (std::vector<std::string>{"ID", "Description"}));
    EXPECT_EQ(Grid().Rows()[0][0], "p01");
    EXPECT_EQ(Grid().CurrentRow(), 0);
    // The shown range counts from 1, whereas CurrentRow and RecNo count from 0.
    EXPECT_NE(Browser().RenderPage().find("1-10 / 35"), std::string::npos);
    // The grid scrolls within itself when wide, so the keyboard must reach it.
    EXPECT_TRUE(std::regex_search(Browser().RenderPage(), std::regex(R"re(<table id="DBGrid1"[^>]*tabindex="0")re")));
    EXPECT_NE(PageButton(DBGrid::kPriorPage).status, EventStatus::Done);  // no page before the first

    EXPECT_EQ(PageButton(DBGrid::kNextPage).status, EventStatus::Done);
    EXPECT_EQ(Grid().Rows()[0][0], "p11");
    // Turning the page also moves the record: the first row of the new page becomes current and
    // the bound fields follow.
    EXPECT_EQ(Field("edtProjectID"), "p11");
    EXPECT_NE(Browser().RenderPage().find("11-20 / 35"), std::string::npos);

    // The navigator moves the record; the page follows it.
    Browser().NavigatorClick("DBNavigator1", NavigatorButton::Last);
    EXPECT_EQ(Field("edtProjectID"), "p35");
    // Three full pages take 30 of the 35 records, so the last page holds p31 to p35 and p35 is its
    // row 4.
    EXPECT_EQ(Grid().Rows().size(), 5u);
    EXPECT_EQ(Grid().CurrentRow(), 4);
    // There is no record after the last, so Next is refused just as the prior page was on page
    // one.
    EXPECT_NE(Browser().NavigatorClick("DBNavigator1", NavigatorButton::Next).status, EventStatus::Done);
    Browser().NavigatorClick("DBNavigator1", NavigatorButton::Prior);
    EXPECT_EQ(Field("edtProjectID"), "p34");

    // A row click makes the row current.
    Browser().NavigatorClick("DBNavigator1", NavigatorButton::First);
    Browser().RowClick("DBGrid1", 3);
    EXPECT_EQ(Field("edtProjectID"), "p04");
    // RecNo counts over the whole set; on the first page it equals the row's number in the grid.
    EXPECT_EQ(Page().Projects().RecNo(), 3);
    EXPECT_EQ(Browser().Get<DBLookupComboBox>("cboClientID").Text(), "c1");
    EXPECT_TRUE(Browser().Get<DBCheckBox>("chkActive").Checked());
}

TEST_P(DataControlsTest, FieldsTakeValuesOnlyWhileEditingAndPostByKey)
{
    Browser().RowClick("DBGrid1", 1);  // p02
    // In browse mode typed values go nowhere.
    Browser().Set("edtDescription", "typed in browse mode");
    // Refresh sends an event, so the typed text had its chance to arrive, and the field still
    // shows the stored value afterwards.
    Browser().NavigatorClick("DBNavigator1", NavigatorButton::Refresh);
    EXPECT_EQ(Field("edtDescription"), "Project 2");
    // Post is disabled because no edit is open; the Edit button below opens one and makes the
    // fields writable.
    EXPECT_FALSE(Browser().Get<DBNavigator>("DBNavigator1").ButtonEnabled(NavigatorButton::Post));

    Browser().NavigatorClick("DBNavigator1", NavigatorButton::Edit);
    EXPECT_FALSE(Browser().Get<DBEdit>("edtDescription").ReadOnly());
    EXPECT_EQ(Browser().Get<DBEdit>("edtDescription").MaxLength(), 25);  // the column's length
    // An apostrophe ends an SQL text literal, so this text comes back unchanged only if it is
    // handled as a value and not as part of the statement. It is also longer than the column.
    const std::string odd = "O'Brien'); DELETE FROM Projects; --";
    Browser().Set("edtDescription", odd);
    Browser().Set("chkActive", "0");
    Browser().Select("cboClientID", "c2");
    Browser().NavigatorClick("DBNavigator1", NavigatorButton::Post);
    EXPECT_TRUE(Browser().Messages().empty());
    // Cut to the 25 characters that the column takes, which here ends with "FROM Pr".
    EXPECT_EQ(Stored("Description", "p02"), odd.substr(0, 25));
    EXPECT_EQ(Stored("Active", "p02"), "0");
    EXPECT_EQ(Stored("ClientID", "p02"), "c2");
    EXPECT_EQ(Stored("Description", "p03"), "Project 3");  // only the row of its key
    // The row count is unchanged, so nothing inside the typed text ran as a statement.
    EXPECT_EQ(Db().Query("SELECT ProjectID FROM Projects").size(), 35u);
    EXPECT_FALSE(Browser().Get<DBCheckBox>("chkActive").Checked());

    // Cancel drops what was typed.
    Browser().NavigatorClick("DBNavigator1", NavigatorButton::Edit);
    Browser().Set("edtDescription", "dropped");
    Browser().NavigatorClick("DBNavigator1", NavigatorButton::Cancel);
    EXPECT_EQ(Stored("Description", "p02"), odd.substr(0, 25));
    // The field is back at the stored text as well, so the dropped value lives on in neither
    // place.
    EXPECT_EQ(Field("edtDescription"), odd.substr(0, 25));
}

TEST_P(DataControlsTest, InsertLandsOnTheNewRowAndDeleteMovesOn)
{
    Browser().NavigatorClick("DBNavigator1", NavigatorButton::Insert);
    Browser().Set("edtProjectID", "p215");
    Browser().Set("edtDescription", "Inserted");
    Browser().Select("cboClientID", "c2");
    Browser().Set("chkActive", "1");
    Browser().NavigatorClick("DBNavigator1", NavigatorButton::Post);
    // gtest evaluates the streamed part when the check fails, and then there is a message, so
    // front() is not called on an empty list.
    ASSERT_TRUE(Browser().Messages().empty()) << Browser().Messages().front();
    EXPECT_EQ(Stored("Description", "p215"), "Inserted");
    EXPECT_EQ(Stored("Active", "p215"), "1");
    // Ordered by key, "p215" follows "p21": record 21 of 36, on the third page.
    EXPECT_EQ(Page().Projects().RecordCount(), 36);
    // Counted from 0, p21 is record 20 and the new row is record 21. The third page holds records
    // 20 to 29, which makes it row 1 of the grid.
    EXPECT_EQ(Page().Projects().RecNo(), 21);
    EXPECT_EQ(Field("edtProjectID"), "p215");
    EXPECT_EQ(Grid().Rows()[Grid().CurrentRow()][0], "p215");

    Browser().NavigatorClick("DBNavigator1", NavigatorButton::Delete);
    EXPECT_EQ(Stored("Description", "p215"), "<none>");
    // The record that moves into the deleted one's place becomes current, here p22.
    EXPECT_EQ(Field("edtProjectID"), "p22");
    EXPECT_EQ(Page().Projects().RecordCount(), 35);
}

TEST_P(DataControlsTest, ChangeOfARowGoneElsewhereIsRefusedAndKeptForRetry)
{
    // The first record, p01, is current after opening, and it is the one deleted below while its
    // edit is open.
    Browser().NavigatorClick("DBNavigator1", NavigatorButton::Edit);
    Db().Execute("DELETE FROM Projects WHERE ProjectID='p01'");  // another user
    Browser().Set("edtDescription", "lost?");
    Browser().NavigatorClick("DBNavigator1", NavigatorButton::Post);
    ASSERT_EQ(Browser().Messages().size(), 1u);
    // The key p01 matches no row any more; the user gets a message instead of an edit that
    // silently vanishes.
    EXPECT_NE(Browser().Messages().front().find("not found"), std::string::npos);
    // The failed Post leaves the edit open with the typed text, so nothing has to be typed again.
    EXPECT_EQ(Page().Projects().State(), db::DataSetState::Edit);
    EXPECT_EQ(Field("edtDescription"), "lost?");
}

// Assignment tables have two key columns; tables without a key are found by all their values.
TEST_P(DataControlsTest, CompositeAndKeylessTablesEditTheOneRow)
{
    // Written as e1/p01, e2/p01, e1/p02, e2/p02, which differs from key order, so record 1 below
    // shows that the data set sorts by both key columns.
    for (const char* project : {"p01", "p02"}) {
        Db().Execute("INSERT INTO EmployeeProjects (EmployeeID, ProjectID, Rate) VALUES ('e1', :p, 10)", {project});
        Db().Execute("INSERT INTO EmployeeProjects (EmployeeID, ProjectID, Rate) VALUES ('e2', :p, 10)", {project});
    }
    db::DataSet assigned(Db(), db::TableSource{"EmployeeProjects", {"EmployeeID", "ProjectID"}});
    assigned.Open();
    assigned.MoveTo(1);  // e1, p02
    assigned.Edit();
    assigned.SetText("Rate", "12.5");
    assigned.Post();
    db::Rows rates =
        Db().Query("SELECT EmployeeID, ProjectID, Rate FROM EmployeeProjects ORDER BY EmployeeID, ProjectID");
    ASSERT_EQ(rates.size(), 4u);
    EXPECT_DOUBLE_EQ(rates[1].Float("Rate"), 12.5);
    // This row, e1/p01, shares the employee with the changed one; an update by the first key
    // column alone would have hit it too.
    EXPECT_DOUBLE_EQ(rates[0].Float("Rate"), 10);
    EXPECT_DOUBLE_EQ(rates[2].Float("Rate"), 10);

    const std::string protocol = Db().Protocol();
    for (int day = 1; day <= 3; ++day) {
        // The date goes in as a literal in the database's own form, the division as a bound value,
        // null for day 2.
        Db().Execute("INSERT INTO Holidays (HolidayDate, DivisionID) VALUES (" +
                         SqlDateLiteral(protocol, EncodeDate(2019, 1, day)) + ", :d)",
                     {day == 2 ? db::Value() : db::Value("d1")});
    }
    db::DataSet holidays(Db(), db::TableSource{"Holidays", {}});
    holidays.Open();
    EXPECT_EQ(holidays.RecordCount(), 3);
    // Day 2 is record 1 in date order. In SQL an equals comparison with null is never true, so
    // matching by value alone would delete nothing.
    holidays.MoveTo(1);  // the one with no division: found by IS NULL
    holidays.Delete();
    db::Rows left = Db().Query("SELECT DivisionID FROM Holidays");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].Text("DivisionID"), "d1");
    EXPECT_EQ(left[1].Text("DivisionID"), "d1");
}

// Pages past the middle are read from the end in the reversed order: every record is still found
// at its rank, nulls of a keyless table included (databases put nulls at different ends).
TEST_P(DataControlsTest, EveryRecordIsFoundAtItsRankFromEitherEnd)
{
    db::DataSet& projects = Page().Projects();
    // With 35 records the middle lies at about 17, so the list jumps between the two halves. It
    // includes both ends and the page edges 9/10 and 29/30.
    for (long long rank : {34, 0, 21, 29, 30, 9, 10, 33}) {
        projects.MoveTo(rank);
        // Ids start at p01 and ranks at 0, so rank 34 must be p35.
        EXPECT_EQ(projects.Text("ProjectID"), ProjectId(static_cast<int>(rank) + 1)) << "rank " << rank;
    }

    const std::string protocol = Db().Protocol();
    // Halving the day gives January 1 once and January 2, 3 and 4 twice. Each of the paired dates
    // has one row with a division and one without: days 2 and 3 both fall on January 2, as d2 and
    // null. Their order then depends on where the database puts nulls.
    for (int day = 1; day <= 7; ++day) {
        Db().Execute("INSERT INTO Holidays (HolidayDate, DivisionID) VALUES (" +
                         SqlDateLiteral(protocol, EncodeDate(2019, 1, 1 + day / 2)) + ", :d)",
                     {day % 2 ? db::Value() : db::Value("d" + std::to_string(day))});
    }
    // The database itself supplies the expected order, so the test does not fix where nulls sort.
    db::Rows expected = Db().Query("SELECT HolidayDate, DivisionID FROM Holidays ORDER BY HolidayDate, DivisionID");
    db::DataSet holidays(Db(), db::TableSource{"Holidays", {}});
    // Seven records in pages of two leave a single record on the last page, so pages counted from
    // the end do not line up with those counted from the start.
    holidays.SetPageSize(2);
    holidays.Open();
    ASSERT_EQ(holidays.RecordCount(), 7);
    for (long long rank : {6, 5, 4, 3, 2, 1, 0}) {
        holidays.MoveTo(rank);
        EXPECT_EQ(holidays.Text("DivisionID"), expected[rank].Text("DivisionID")) << "rank " << rank;
        EXPECT_EQ(holidays.Text("HolidayDate"), expected[rank].Text("HolidayDate")) << "rank " << rank;
    }
}

// The texts a bound grid draws by itself come from the language file's messages.
TEST_P(DataControlsTest, TheGridsOwnTextsAreTranslated)
{
    // The text about sorting is expected below, so the grid has to be sortable here.
    Grid().SetSortable(true);
    test::TempDir folder;
    TLocalizer translator;
    translator.LanguageFile = folder.Path() + "Test.lng";
    test::WriteBytes(translator.LanguageFile,
                     "[Messages]\nNext page=Seite vor\nPrevious page=Seite zur\u00fcck\n"
                     "Sort this page by this column=Diese Seite danach ordnen\n");
    // Has to run after LanguageFile is set and the file is written, and before the page is drawn.
    translator.TranslateForm(Page());
    // This is the first page, yet both page titles are expected: the button for the previous page
    // is drawn even when there is none.
    const std::string html = Browser().RenderPage();
    for (const char* text :
         {"title=\"Seite vor\"", "title=\"Seite zur\u00fcck\"", "title=\"Diese Seite danach ordnen\""})
        EXPECT_NE(html.find(text), std::string::npos) << text;
    // The original text must be gone, not merely joined by its translation.
    EXPECT_EQ(html.find("Next page"), std::string::npos);
}

// A query over a table, with bound values; without its table it is read-only.
TEST_P(DataControlsTest, QueryDataSetsBindValuesAndStayReadOnlyWithoutATable)
{
    // The values follow the order of the parameters, c1 for :c and p05 for :p. The last list names
    // the key; no table is given.
    db::DataSet some(Db(), db::QuerySource{"SELECT ProjectID, Description FROM Projects WHERE ClientID=:c AND "
                                           "ProjectID<:p",
                                           {"c1", "p05"},
                                           {"ProjectID"}});
    some.Open();
    // The ids below p05 are p01 to p04.
    EXPECT_EQ(some.RecordCount(), 4);
    EXPECT_FALSE(some.CanModify());
    // Without a table there is nothing to write to, so Edit throws instead of opening an edit that
    // could not be posted.
    EXPECT_THROW(some.Edit(), std::logic_error);
    some.Last();
    EXPECT_EQ(some.Text("ProjectID"), "p04");

    // Names the table and its columns as well, but no client matches, so the set is empty.
    db::DataSet none(Db(), db::QuerySource{"SELECT ProjectID, Description FROM Projects WHERE ClientID=:c",
                                           {"nobody"},
                                           {"ProjectID"},
                                           "Projects",
                                           {"ProjectID", "Description"}});
    none.Open();
    EXPECT_TRUE(none.IsEmpty());
    // Columns and lengths are known without a single row, so bound fields can be set up for an
    // empty set.
    EXPECT_EQ(none.Columns().size(), 2u);
    EXPECT_EQ(none.MaxLength("Description"), 25);
    // With no current record, Text gives an empty string and does not fail.
    EXPECT_EQ(none.Text("Description"), "");
}

// Registers the suite for the test databases; the database's name arrives in GetParam.
HW_INSTANTIATE_DATABASE_TESTS(DataControlsTest);

}  // namespace
}  // namespace hw::web
