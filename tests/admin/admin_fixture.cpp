/*
 * Prepares records for the administration page tests and brings a logged-in browser to the page
 * under test. The constructor adds its rows before a test body runs; OpenPage then logs in and
 * clicks the menu entry that MenuEntryOf gives for the page kind. The remaining functions read the
 * database back or put expected values into the server's display format.
 */
#include "admin/admin_fixture.h"

#include <stdexcept>

#include "admin/references.h"
#include "data/dialect.h"

namespace hw::test {

AdminPageTest::AdminPageTest()
{
    Exec("INSERT INTO Divisions (DivisionID,Description,AdminID) VALUES ('d1','Sales','Administrator')");
    Exec("INSERT INTO Divisions (DivisionID,Description,AdminID) VALUES ('d2','Support','')");
    Exec("INSERT INTO Actions (ActionID,Description,Active) VALUES ('a2','Read',1)");
}

std::unique_ptr<web::TestDriver> AdminPageTest::OpenPage(PageKind kind, bool idDisplay)
{
    // Has to be set before Open, which starts the session that the setting is meant for. It
    // replaces a setup assigned earlier by the test.
    setup = [idDisplay](TIWUserSession& user) { user.cfg.IDsInFirstColumn = idDisplay; };
    auto browser = Open("Administrator", "A");
    browser->Click(MenuEntryOf(kind));
    // A message at this point means the page did not open normally, so the test stops here with
    // its text instead of failing later on a missing control.
    if (!browser->Messages().empty())
        throw std::runtime_error("opening the page said: " + browser->Messages().front());
    return browser;
}

long long AdminPageTest::Count(const std::string& table, const std::string& column, const std::string& value)
{
    return CountReferences(Db(), table, column, value);
}

db::Row AdminPageTest::Record(const EditorLayout& layout, const std::string& id)
{
    // Only the ID is turned into an SQL literal; the table and column names come from the layout
    // and are joined as they are.
    db::Rows rows =
        Db().Query("SELECT * FROM " + layout.table + " WHERE " + layout.keyColumn + "=" + SqlTextLiteral(id));
    if (rows.empty())
        throw std::runtime_error("no record " + id + " in " + layout.table);
    return rows.front();
}

std::string ShownDate(DateTime d)
{
    return FormatShortDate(d, ServerFormatSettings());
}

std::string ShownNumber(std::string text)
{
    // With a comma as the server's separator "1.5" becomes "1,5"; each point is replaced, so the
    // text must not contain grouping points.
    for (char& c : text) {
        if (c == '.')
            c = ServerFormatSettings().decimalSeparator;
    }
    return text;
}

std::string MenuEntryOf(PageKind kind)
{
    switch (kind) {
    case PageKind::ManageActions:
        return "ManageActions1";
    case PageKind::ManageClients:
        return "ManageClients1";
    case PageKind::ManageDivisions:
        return "ManageDivisions1";
    case PageKind::ManageEmployees:
        return "ManageEmployees1";
    case PageKind::ManagePhases:
        return "ManagePhases1";
    case PageKind::ManageProjects:
        return "ManageProjects1";
    case PageKind::ManageTasks:
        return "ManageTasks1";
    case PageKind::ManageEmployeeProjects:
        // The menu entries of the two assignment pages say "User" where the page kinds say
        // "Employee".
        return "ManageUserProjects1";
    case PageKind::ManageEmployeeTasks:
        return "ManageUserTasks1";
    default:
        throw std::invalid_argument("no menu entry opens this page");
    }
}

}  // namespace hw::test
