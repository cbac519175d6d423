// The timesheet page tests: the page fixture's throwaway installation with a small set of
// reference records, and browsers that start logged in on the timesheet page.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/datetime.h"
#include "session/user_session.h"
#include "support/page_fixture.h"
#include "web/basic_controls.h"
#include "web/grid.h"
#include "web/testing/test_driver.h"
#include "web/web_application.h"

namespace hw::test {

// The week shown by default: Monday 14 January 2019 to Sunday 20 January (weeks start on
// Monday, the StartOfWeek default).
inline const DateTime kMonday = EncodeDate(2019, 1, 14);
inline const DateTime kWednesday = EncodeDate(2019, 1, 16);

inline DateTime Day(int offset)
{
    return IncDay(kMonday, offset);
}

// The reference records (IDs; names or descriptions in quotes):
//   Employees  Administrator (A), boss "Boss" (M), e1 "Carl" (U, reports to boss),
//              e2 "Dora" (U, reports to boss, hourly), tess "Tess" (T)
//   Clients    c1 "Zeta Corp" (overtime), c2 "Alpha Ltd", c3 "Old Co" (inactive),
//              c9 "Gone Soon" (no projects), kOddClient kOddClientName
//   Projects   p1 "Build" c1, p2 "Audit" c2, p3 "Common" (no client), p4 "Dormant" c3,
//              kOddProject kOddProjectName (client kOddClient)
//   Tasks      t1 "Design" p1, t2 "Test" p2, t3 "General" (no project)
//   Phases     h1 "Start" t1, h2 "Finish" t2
//   Actions    a1 "Write"
//   Assigned   e1: project p1, task t1
inline const std::string kOddClient = "O'B;<i>";
inline const std::string kOddClientName = "\xCE\x96\xCE\xAE\xCF\x84\xCE\xB1 \"\xCE\xA9\"; <b>";  // Ζήτα "Ω"; <b>
inline const std::string kOddProject = "P'1;<p>";
inline const std::string kOddProjectName =
    "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82 \"x\"; <i>";  // Проект "x"; <i>

// A stored time entry.
struct Stored {
    std::string employee = "e1";
    DateTime date = kMonday;
    std::string client = "c1";
    std::string project = "p1";
    std::string task = "t1";
    std::string phase;
    std::string action;
    double hours = 8;
    std::string comments;
    int billingType = 0;
    bool submitted = false;
    bool approved = false;

    Stored& Of(std::string id)
    {
        employee = std::move(id);
        return *this;
    }
    Stored& On(DateTime d)
    {
        date = d;
        return *this;
    }
    Stored& Accounts(std::string k, std::string p, std::string t)
    {
        client = std::move(k);
        project = std::move(p);
        task = std::move(t);
        return *this;
    }
    Stored& Hours(double h)
    {
        hours = h;
        return *this;
    }
    Stored& Comment(std::string text)
    {
        comments = std::move(text);
        return *this;
    }
    Stored& Type(int n)
    {
        billingType = n;
        return *this;
    }
    Stored& Submitted(bool on)
    {
        submitted = on;
        return *this;
    }
    Stored& Approved(bool on)
    {
        approved = on;
        return *this;
    }
};

class TimesheetPageTest : public testing::TestWithParam<std::string> {
protected:
    TimesheetPageTest();
    ~TimesheetPageTest() override;

    // Runs for every new session after the login values are set and before the page is
    // created: options, session values.
    std::function<void(TIWUserSession&)> setup;

    // A browser whose session is logged in as the employee at the level, on the timesheet page
    // opened at the date `shown`.
    std::unique_ptr<web::TestDriver> Open(const std::string& employeeID = "e1", const std::string& level = "U",
                                          DateTime shown = kWednesday);

    db::Connection& Db() { return fixture_.Db(); }
    // Another connection of its own to the test database.
    std::unique_ptr<db::Connection> Connect() { return fixture_.Database().Connect(); }
    void Exec(const std::string& sql) { Db().Execute(sql); }
    void Store(const Stored& entry);
    // Entries of the employee, ordered by billing type, date, accounts and comment.
    std::vector<Stored> StoredEntries(const std::string& employee = "e1");

    // A date or a decimal number as the server shows it ("7.5" becomes "7,5" where the decimal
    // separator is a comma).
    static std::string DateText(DateTime d);
    static std::string Number(std::string text);

    std::string UserDataFolder() const { return fixture_.UserDataFolder(); }  // where DefaultTimeSheet.csv lives
    std::string DataFolder() const { return fixture_.DataFolder(); }          // where BillingTypes.txt lives
    void WriteFile(const std::string& path, const std::string& text) const { fixture_.WriteFile(path, text); }
    web::WebApplication& App() { return fixture_.App(); }
    PageFixture& Fixture() { return fixture_; }

private:
    void InsertReferenceData();

    PageFixture fixture_;
};

// Reading the page.
web::Grid& Sheet(web::TestDriver& browser);
web::ComboBox& List(web::TestDriver& browser, const std::string& name);
std::string CellText(web::TestDriver& browser, int row, int col);  // an hours or comment box
bool Shown(web::TestDriver& browser, const std::string& control);
TIWUserSession& User(web::TestDriver& browser);

}  // namespace hw::test
