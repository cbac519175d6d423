/*
 * Fills a test database with a fixed set of records and opens browsers on the timesheet page
 * against it. The constructor inserts the records; a test then adds time entries with Store,
 * assigns setup if it needs other options, and calls Open, which applies the shown date and setup
 * during login. After driving the page, a test reads its controls through the free functions at
 * the end, or the table itself through StoredEntries, which bypasses the page. Store and setup
 * therefore have to come before the Open that should see them.
 */
#include "timesheet/page_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "config/config.h"
#include "data/datefns.h"
#include "data/dialect.h"
#include "data/password_hash.h"
#include "data/textfns.h"
#include "session/navigation.h"
#include "timesheet/timesheet_page.h"

namespace hw::test {
namespace {

std::string Flag(bool on)
{
    return on ? "1" : "0";
}

}  // namespace

// The inserts run in the body because Exec goes through fixture_, which must be built first.
// Googletest creates a new object for each test and parameter, so every run inserts its own
// records.
TimesheetPageTest::TimesheetPageTest() : fixture_(GetParam())
{
    InsertReferenceData();
}

TimesheetPageTest::~TimesheetPageTest() = default;

void TimesheetPageTest::InsertReferenceData()
{
    // Ids and names go through the literal function because some contain a quote: pasted in raw,
    // O'B;<i> would end the SQL text after the O.
    const auto q = [](const std::string& text) { return SqlTextLiteral(text); };
    struct Employee {
        const char *id, *name, *level, *manager, *type;
    };
    // Every employee's password is "secret", stored as the hash record the login accepts.
    static const std::string secret = HashPassword("secret");
    // The one hash is computed on first use and shared by all employees. Dora alone has Type 1,
    // which makes her the hourly employee.
    for (const Employee& e : {Employee{"Administrator", "Administrator", "A", "", "0"},
                              Employee{"boss", "Boss", "M", "", "0"}, Employee{"e1", "Carl", "U", "boss", "0"},
                              Employee{"e2", "Dora", "U", "boss", "1"}, Employee{"tess", "Tess", "T", "", "0"}}) {
        Exec("INSERT INTO Employees (EmployeeID,Name,Password,Level,Manager,Type,Active) VALUES (" + q(e.id) + "," +
             q(e.name) + "," + q(secret) + "," + q(e.level) + "," + q(e.manager) + "," + q(e.type) + ",1)");
    }
    struct Client {
        std::string id, name;
        bool active, overtime;
    };
    // Order by name (Alpha, Gone Soon, Zeta) differs from order by ID (c1, c2, c9), so a test can
    // tell which one a list uses.
    for (const Client& c : {Client{"c1", "Zeta Corp", true, true}, Client{"c2", "Alpha Ltd", true, false},
                            Client{"c3", "Old Co", false, false}, Client{"c9", "Gone Soon", true, false},
                            Client{kOddClient, kOddClientName, true, false}}) {
        Exec("INSERT INTO Clients (ClientID,Name,Active,AllowOvertime) VALUES (" + q(c.id) + "," + q(c.name) + "," +
             Flag(c.active) + "," + Flag(c.overtime) + ")");
    }
    struct Record {
        std::string id, description, parent;
    };
    // Record serves three levels: parent is a client here, a project for tasks and a task for
    // phases. Each level is inserted after the one it refers to.
    for (const Record& p : {Record{"p1", "Build", "c1"}, Record{"p2", "Audit", "c2"}, Record{"p3", "Common", ""},
                            Record{"p4", "Dormant", "c3"}, Record{kOddProject, kOddProjectName, kOddClient}}) {
        Exec("INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES (" + q(p.id) + "," +
             q(p.description) + "," + q(p.parent) + ",1)");
    }
    for (const Record& t : {Record{"t1", "Design", "p1"}, Record{"t2", "Test", "p2"}, Record{"t3", "General", ""}})
        Exec("INSERT INTO Tasks (TaskID,Description,ProjectID,Active) VALUES (" + q(t.id) + "," + q(t.description) +
             "," + q(t.parent) + ",1)");
    for (const Record& h : {Record{"h1", "Start", "t1"}, Record{"h2", "Finish", "t2"}})
        Exec("INSERT INTO Phases (PhaseID,Description,TaskID,Active) VALUES (" + q(h.id) + "," + q(h.description) +
             "," + q(h.parent) + ",1)");
    Exec("INSERT INTO Actions (ActionID,Description,Active) VALUES ('a1','Write',1)");
    Exec("INSERT INTO EmployeeProjects (EmployeeID,ProjectID) VALUES ('e1','p1')");
    Exec("INSERT INTO EmployeeTasks (EmployeeID,TaskID) VALUES ('e1','t1')");
}

std::unique_ptr<web::TestDriver> TimesheetPageTest::Open(const std::string& employeeID, const std::string& level,
                                                         DateTime shown)
{
    // The date is set before setup runs, so setup can override it, for instance with 0 for a
    // session that remembers no date. The check is needed because calling an empty std::function
    // throws.
    return fixture_.LoggedIn(employeeID, UserLevelOf(level), PageKind::Timesheet, [this, shown](TIWUserSession& user) {
        user.state.TimeSheetDate = shown;
        if (setup)
            setup(user);
    });
}

void TimesheetPageTest::Store(const Stored& e)
{
    const auto q = [](const std::string& text) { return SqlTextLiteral(text); };
    const std::string& protocol = Db().Protocol();
    Exec(
        "INSERT INTO EmployeeTime (EmployeeID,WorkDate,ClientID,ProjectID,TaskID,PhaseID,ActionID,Hours,Comments,"
        "Submitted,Approved,BillingType) VALUES (" +
        q(e.employee) + "," + SqlDateLiteral(protocol, e.date) + "," + q(e.client) + "," + q(e.project) + "," +
        q(e.task) + "," + q(e.phase) + "," + q(e.action) + "," + FloatToSqlText(e.hours) + "," + q(e.comments) + "," +
        Flag(e.submitted) + "," + Flag(e.approved) + "," + std::to_string(e.billingType) + ")");
}

std::vector<Stored> TimesheetPageTest::StoredEntries(const std::string& employee)
{
    std::vector<Stored> entries;
    // The fixed order lets tests compare entries by position. Rows equal in all six sort columns
    // may still come in either order.
    for (const db::Row& row :
         Db().Query("SELECT EmployeeID,WorkDate,ClientID,ProjectID,TaskID,PhaseID,ActionID,Hours,Comments,Submitted,"
                    "Approved,BillingType FROM EmployeeTime WHERE EmployeeID=" +
                    SqlTextLiteral(employee) + " ORDER BY BillingType,WorkDate,ClientID,ProjectID,TaskID,Comments")) {
        Stored e;
        e.employee = row.Text("EmployeeID");
        // A missing date becomes 0 instead of failing the read.
        e.date = row.Date("WorkDate").value_or(0);
        e.client = row.Text("ClientID");
        e.project = row.Text("ProjectID");
        e.task = row.Text("TaskID");
        e.phase = row.Text("PhaseID");
        e.action = row.Text("ActionID");
        e.hours = row.Float("Hours");
        e.comments = row.Text("Comments");
        e.submitted = row.Int("Submitted") != 0;
        e.approved = row.Int("Approved") != 0;
        e.billingType = static_cast<int>(row.Int("BillingType"));
        entries.push_back(e);
    }
    return entries;
}

std::string TimesheetPageTest::DateText(DateTime d)
{
    return FormatShortDate(d, ServerFormatSettings());
}

// Every dot is replaced, so pass plain numbers without grouping: with a comma as separator, "8.00"
// becomes "8,00".
std::string TimesheetPageTest::Number(std::string text)
{
    for (char& c : text) {
        if (c == '.')
            c = ServerFormatSettings().decimalSeparator;
    }
    return text;
}

web::Grid& Sheet(web::TestDriver& browser)
{
    return browser.Get<web::Grid>("sgTimesheet");
}

web::ComboBox& List(web::TestDriver& browser, const std::string& name)
{
    return browser.Get<web::ComboBox>(name);
}

std::string CellText(web::TestDriver& browser, int row, int col)
{
    // Works for cells that hold an edit box: hours, comments and totals. Titles and the account
    // lists are no edit boxes and end in the exception, which names the cell; read titles with the
    // grid's own CellText.
    auto* box = dynamic_cast<web::Edit*>(Sheet(browser).CellControl(row, col));
    if (box == nullptr)
        throw std::logic_error("no text box in cell " + std::to_string(row) + "," + std::to_string(col));
    return box->Text();
}

// The control has to exist on the current page, since the result of Find is used directly. This
// tells hidden from shown, not absent from present.
bool Shown(web::TestDriver& browser, const std::string& control)
{
    return browser.CurrentPage().Find(control)->IsShown();
}

TIWUserSession& User(web::TestDriver& browser)
{
    return UserSession(browser.Session());
}

}  // namespace hw::test
