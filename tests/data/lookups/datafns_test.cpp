/*
 * Runs the DataFns lookups against a database filled by InsertReferenceData and compares lists,
 * IDs and single values with what those rows must give. Many tests are tables of cases, each a
 * callable with its expected result, run in a loop on one DataFns object. The tests steer that
 * object through the configuration and session state it shares with the fixture, so a new display
 * setting or login takes effect at the next call. Rows and settings changed inside a test stay in
 * force until its end, which makes the order of steps matter. Statement counts show which calls
 * reach the database.
 */
#include "data/lookups/datafns.h"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/datefns.h"
#include "data/dialect.h"
#include "fixture.h"
#include "support/test_database.h"

namespace hw {
namespace {

using test::FailingConnection;
using ::testing::AnyOf;
using ::testing::ElementsAre;

using Load = std::function<void(DataFns&, PickList&)>;

// GoogleTest builds a new fixture object for each test and parameter, so a test has its own
// database, configuration, session and DataFns. The parameter is the text handed to TestDatabase.
class DataFnsTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // The order matters: the rows need the database, LogIn writes into the state owned by
        // cfg_, and DataFns comes last because it takes the connection, the configuration and the
        // state. Tests replace the Administrator login where the user's level counts.
        database_ = std::make_unique<test::TestDatabase>(GetParam());
        test::InsertReferenceData(Db());
        cfg_ = std::make_unique<test::TestConfig>();
        LogIn("Administrator", "A");
        fns_ = std::make_unique<DataFns>(&Db(), Cfg(), State());
    }

    db::Connection& Db() { return database_->Connection(); }
    TConfig& Cfg() { return cfg_->cfg; }
    SessionState& State() { return cfg_->state; }
    DataFns& Fns() { return *fns_; }

    // Changes only the session and not the Employees row, so a test can give a user a level other
    // than the stored one, as with boss at level A in the manager test.
    void LogIn(const std::string& id, const std::string& level)
    {
        State().LoginID = id;
        State().SecurityLevel = UserLevelOf(level);
    }

    // Loads into a list that already holds a stale item, as a combo box would.
    PickList Loaded(const Load& load)
    {
        // With this item in place, a load that appends instead of replacing fails the comparison.
        PickList list{"stale"};
        load(Fns(), list);
        return list;
    }

    // Members are destroyed in reverse order, so fns_ goes before the configuration and the
    // database whose connection it was given.
    std::unique_ptr<test::TestDatabase> database_;
    std::unique_ptr<test::TestConfig> cfg_;
    std::unique_ptr<DataFns> fns_;
};

// Each list is sorted by whichever column is shown: c1 is Zeta Corp and c2 is Alpha Ltd, so the
// IDs read c1, c2 while the names read Alpha Ltd, Zeta Corp. The lists start with an empty item,
// except for the employee list.
TEST_P(DataFnsTest, ListsShowIdsOrNamesInTheirOrder)
{
    struct Case {
        const char* name;
        Load load;
        PickList ids;
        PickList names;
    };
    // The managers case takes levels A, M and T from the fixture rows and leaves out U, while the
    // administrators case takes A only. Inactive rows such as c3, a3 and t5 appear just where the
    // last argument is false.
    const Case cases[] = {
        {"active clients",
         [](DataFns& f, PickList& l) { f.LoadClientList(l, true); },
         {"", "c1", "c2"},
         {"", "Alpha Ltd", "Zeta Corp"}},
        {"all clients",
         [](DataFns& f, PickList& l) { f.LoadClientList(l, false); },
         {"", "c1", "c2", "c3"},
         {"", "Alpha Ltd", "Mid Old", "Zeta Corp"}},
        {"divisions", [](DataFns& f, PickList& l) { f.LoadDivisionList(l); }, {"", "d1", "d2"}, {"", "North", "South"}},
        {"active actions",
         [](DataFns& f, PickList& l) { f.LoadActionList(l, true); },
         {"", "a1", "a2"},
         {"", "Call", "Write"}},
        {"all actions",
         [](DataFns& f, PickList& l) { f.LoadActionList(l, false); },
         {"", "a1", "a2", "a3"},
         {"", "Call", "Gone", "Write"}},
        {"administrators",
         [](DataFns& f, PickList& l) { f.LoadAdministratorList(l); },
         {"", "Administrator"},
         {"", "Administrator"}},
        {"managers",
         [](DataFns& f, PickList& l) { f.LoadManagerList(l); },
         {"", "Administrator", "boss", "lead", "tess"},
         {"", "Administrator", "Boss", "Lead", "Tess"}},
        {"projects",
         [](DataFns& f, PickList& l) { f.LoadProjectList(l, "", "", false, true); },
         {"", "p1", "p2", "p3", "p4"},
         {"", "Audit", "Build", "Common", "Shared"}},
        {"active tasks",
         [](DataFns& f, PickList& l) { f.LoadTaskList(l, "", "", true); },
         {"", "t1", "t2", "t3", "t4"},
         {"", "Design", "General", "Misc", "Test"}},
        {"all tasks",
         [](DataFns& f, PickList& l) { f.LoadTaskList(l, "", "", false); },
         {"", "t1", "t2", "t3", "t4", "t5"},
         {"", "Design", "General", "Misc", "Retired", "Test"}},
        {"active phases",
         [](DataFns& f, PickList& l) { f.LoadPhaseList(l, "", true); },
         {"", "h1", "h2", "h3", "h4"},
         {"", "Any", "Blank", "Finish", "Start"}},
        {"active employees",
         [](DataFns& f, PickList& l) { f.LoadEmployeeList(l, true); },
         {"Administrator", "boss", "e1", "e2", "lead", "tess"},
         {"Administrator", "Boss", "Carl", "Dora", "Lead", "Tess"}},
    };
    for (const Case& c : cases) {
        Cfg().IDsInFirstColumn = true;
        EXPECT_EQ(Loaded(c.load), c.ids) << c.name;
        // The setting has to be read on each load, because the same DataFns object must switch
        // from IDs to names without being rebuilt.
        Cfg().IDsInFirstColumn = false;
        EXPECT_EQ(Loaded(c.load), c.names) << c.name;
    }
}

// A child whose parent is NULL or empty, such as p3 and p4, is offered under each parent. A parent
// that does not exist does not narrow the list at all: client zz gives p1 to p4, the same as no
// client.
TEST_P(DataFnsTest, ChildrenOfNoParentAreOfferedUnderEveryParent)
{
    struct Case {
        const char* name;
        Load load;
        PickList ids;
    };
    // With overtime asked for, a project stays if its client allows it or if it has no client. p2
    // belongs to c2, whose AllowOvertime is 0, so it drops out, and under c2 only p3 and p4
    // remain.
    const Case cases[] = {
        {"projects of c1",
         [](DataFns& f, PickList& l) { f.LoadProjectList(l, "c1", "", false, true); },
         {"", "p1", "p3", "p4"}},
        {"projects of c2",
         [](DataFns& f, PickList& l) { f.LoadProjectList(l, "c2", "", false, true); },
         {"", "p2", "p3", "p4"}},
        {"projects of a client that does not exist",
         [](DataFns& f, PickList& l) { f.LoadProjectList(l, "zz", "", false, true); },
         {"", "p1", "p2", "p3", "p4"}},
        {"overtime projects",
         [](DataFns& f, PickList& l) { f.LoadProjectList(l, "", "", true, true); },
         {"", "p1", "p3", "p4"}},
        {"overtime projects of c2",
         [](DataFns& f, PickList& l) { f.LoadProjectList(l, "c2", "", true, true); },
         {"", "p3", "p4"}},
        {"tasks of p1", [](DataFns& f, PickList& l) { f.LoadTaskList(l, "p1", "", true); }, {"", "t1", "t3", "t4"}},
        {"tasks of p1 with inactive",
         [](DataFns& f, PickList& l) { f.LoadTaskList(l, "p1", "", false); },
         {"", "t1", "t3", "t4", "t5"}},
        {"tasks of a project that does not exist",
         [](DataFns& f, PickList& l) { f.LoadTaskList(l, "zz", "", true); },
         {"", "t1", "t2", "t3", "t4"}},
        {"phases of t2", [](DataFns& f, PickList& l) { f.LoadPhaseList(l, "t2", true); }, {"", "h2", "h3", "h4"}},
        {"phases of t1 with inactive",
         [](DataFns& f, PickList& l) { f.LoadPhaseList(l, "t1", false); },
         {"", "h1", "h3", "h4", "h5"}},
        {"phases of a task that does not exist",
         [](DataFns& f, PickList& l) { f.LoadPhaseList(l, "zz", true); },
         {"", "h1", "h2", "h3", "h4"}},
    };
    Cfg().IDsInFirstColumn = true;
    for (const Case& c : cases)
        EXPECT_EQ(Loaded(c.load), c.ids) << c.name;
}

// The employee passed in decides the limit, not the login, which stays Administrator throughout.
// The fixture assigns e1 to p2, t1 and t5. An employee without assignments, known or not, gets
// just the empty item instead of the full list.
TEST_P(DataFnsTest, AssignmentsLimitProjectsAndTasksExceptForAdministrators)
{
    struct Case {
        const char* name;
        Load load;
        PickList ids;
    };
    // The client and the assignment must both match: p2 belongs to c2, so e1's projects under c1
    // leave nothing but the empty item. t5 is assigned to e1 but inactive, and stays out even
    // though the flag would let it in.
    const Case cases[] = {
        {"projects of e1", [](DataFns& f, PickList& l) { f.LoadProjectList(l, "", "e1", false, true); }, {"", "p2"}},
        {"projects of e1 under c1",
         [](DataFns& f, PickList& l) { f.LoadProjectList(l, "c1", "e1", false, true); },
         {""}},
        {"projects of e2 who has none",
         [](DataFns& f, PickList& l) { f.LoadProjectList(l, "", "e2", false, true); },
         {""}},
        {"projects of an unknown employee",
         [](DataFns& f, PickList& l) { f.LoadProjectList(l, "", "ghost", false, true); },
         {""}},
        {"projects of the administrator",
         [](DataFns& f, PickList& l) { f.LoadProjectList(l, "", "Administrator", false, true); },
         {"", "p1", "p2", "p3", "p4"}},
        {"tasks of e1 even when inactive ones are asked for",
         [](DataFns& f, PickList& l) { f.LoadTaskList(l, "", "e1", false); },
         {"", "t1"}},
        {"tasks of e2 who has none", [](DataFns& f, PickList& l) { f.LoadTaskList(l, "", "e2", true); }, {""}},
        {"tasks of the administrator",
         [](DataFns& f, PickList& l) { f.LoadTaskList(l, "", "Administrator", false); },
         {"", "t1", "t2", "t3", "t4", "t5"}},
    };
    Cfg().IDsInFirstColumn = true;
    // Projects and tasks have separate limits, so both are switched on for the mixed cases.
    Cfg().LimitProjectsByEmployee = true;
    Cfg().LimitTasksByEmployee = true;
    for (const Case& c : cases)
        EXPECT_EQ(Loaded(c.load), c.ids) << c.name;
}

// A user sees everyone, a team or only the own record. boss gets boss, e1 and e2 because those
// rows name boss as manager; tess, at level T without reports, gets the full list; level U and an
// empty level get just themselves. e3 is inactive, so with activeOnly even the own record drops
// out and the list is empty.
TEST_P(DataFnsTest, EmployeeListsShowWhomTheUserMaySee)
{
    struct Case {
        const char* login;
        const char* level;
        bool activeOnly;
        PickList ids;
    };
    const PickList everyActive{"Administrator", "boss", "e1", "e2", "lead", "tess"};
    const Case cases[] = {
        {"Administrator", "A", true, everyActive},
        {"Administrator", "A", false, {"Administrator", "boss", "e1", "e2", "e3", "lead", "tess"}},
        {"boss", "M", true, {"boss", "e1", "e2"}},
        // lead's only report is inactive: with activeOnly lead manages nobody and sees everyone.
        {"lead", "M", true, everyActive},
        {"lead", "M", false, {"e3", "lead"}},
        {"tess", "T", true, everyActive},
        {"e1", "U", true, {"e1"}},
        {"e1", "", true, {"e1"}},
        {"e3", "U", true, {}},
        {"e3", "U", false, {"e3"}},
    };
    Cfg().IDsInFirstColumn = true;
    for (const Case& c : cases) {
        LogIn(c.login, c.level);
        EXPECT_EQ(Loaded([&](DataFns& f, PickList& l) { f.LoadEmployeeList(l, c.activeOnly); }), c.ids)
            << c.login << " " << c.activeOnly;
        // LoadEmployees must give the same list as LoadEmployeeList. The raised flag asks for a
        // fresh list, and a successful load has to lower it again.
        State().EmployeesChanged = true;
        EXPECT_EQ(Loaded([&](DataFns& f, PickList& l) { f.LoadEmployees(l, c.activeOnly); }), c.ids)
            << c.login << " " << c.activeOnly;
        EXPECT_FALSE(State().EmployeesChanged);
    }
    LogIn("boss", "M");
    Cfg().IDsInFirstColumn = false;
    // The flag is still down from the loop, yet the list must follow the new login and the name
    // display instead of repeating what was loaded for e3.
    EXPECT_EQ(Loaded([](DataFns& f, PickList& l) { f.LoadEmployees(l, true); }), (PickList{"Boss", "Carl", "Dora"}));
}

// Converting back depends on the display. With names shown, the text is looked up and an unknown
// one gives an empty ID. With IDs shown, the text is taken as the ID and comes back unchanged,
// without a check that it exists.
TEST_P(DataFnsTest, ShownTextsConvertBackToIds)
{
    struct Case {
        const char* name;
        // A pointer to a member function fits here: std::function calls it on the DataFns object
        // passed as the first argument.
        std::function<std::string(DataFns&, const std::string&)> toId;
        std::string text;
        std::string id;
    };
    const Case cases[] = {
        {"client", &DataFns::GetClientID, "Alpha Ltd", "c2"}, {"project", &DataFns::GetProjectID, "Common", "p3"},
        {"task", &DataFns::GetTaskID, "Misc", "t4"},          {"phase", &DataFns::GetPhaseID, "Any", "h3"},
        {"action", &DataFns::GetActionID, "Call", "a2"},      {"division", &DataFns::GetDivisionID, "South", "d2"},
        {"employee", &DataFns::GetEmployeeID, "Dora", "e2"},
    };
    for (const Case& c : cases) {
        Cfg().IDsInFirstColumn = false;
        EXPECT_EQ(c.toId(Fns(), c.text), c.id) << c.name;
        EXPECT_EQ(c.toId(Fns(), "Nobody"), "") << c.name;

        Cfg().IDsInFirstColumn = true;
        // The counter is read right before the call, so the name lookups above do not count.
        const long long before = Db().StatementCount();
        EXPECT_EQ(c.toId(Fns(), "Nobody"), "Nobody") << c.name;
        EXPECT_EQ(Db().StatementCount(), before) << c.name << " ran a statement in ID display";
    }
}

TEST_P(DataFnsTest, EmptyTextShortcutOnlyForPhaseActionDivisionAndEmployee)
{
    Cfg().IDsInFirstColumn = false;
    using ToId = std::string (DataFns::*)(const std::string&);
    // These four must answer an empty text before reaching the database, which the unchanged
    // statement count proves.
    for (ToId toId : {&DataFns::GetPhaseID, &DataFns::GetActionID, &DataFns::GetDivisionID, &DataFns::GetEmployeeID}) {
        const long long before = Db().StatementCount();
        EXPECT_EQ((Fns().*toId)(""), "");
        EXPECT_EQ(Db().StatementCount(), before);
    }

    // Client, project and task look the empty item up like any other text.
    EXPECT_EQ(Fns().GetClientID(""), "");
    EXPECT_EQ(Fns().GetProjectID(""), "");
    EXPECT_EQ(Fns().GetTaskID(""), "");
    // Rows with an empty name or description make the lookup visible: the calls that found nothing
    // above now return cz, pz and tz. A shortcut for empty text in these three methods would break
    // this.
    Db().Execute("INSERT INTO Clients (ClientID,Name,Active) VALUES ('cz','',1)");
    Db().Execute("INSERT INTO Projects (ProjectID,Description,Active) VALUES ('pz','',1)");
    Db().Execute("INSERT INTO Tasks (TaskID,Description,Active) VALUES ('tz','',1)");
    EXPECT_EQ(Fns().GetClientID(""), "cz");
    EXPECT_EQ(Fns().GetProjectID(""), "pz");
    EXPECT_EQ(Fns().GetTaskID(""), "tz");
}

// p1 and p6 are both called Build under c1. The list keeps both entries instead of merging them,
// and since the name cannot tell them apart, converting it back may yield either ID. Callers
// cannot rely on which.
TEST_P(DataFnsTest, DuplicateDescriptionsAreListedAndConvertToOneOfThem)
{
    Db().Execute(
        "INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES "
        "('p6','Build','c1',1)");
    Cfg().IDsInFirstColumn = false;
    EXPECT_EQ(Loaded([](DataFns& f, PickList& l) { f.LoadProjectList(l, "c1", "", false, true); }),
              (PickList{"", "Build", "Build", "Common", "Shared"}));
    EXPECT_THAT(Fns().GetProjectID("Build"), AnyOf("p1", "p6"));
}

// An unknown ID, a NULL column and an empty column give the same empty text, so a caller cannot
// tell them apart by the result.
TEST_P(DataFnsTest, SingleValueLookups)
{
    struct Case {
        const char* name;
        std::function<std::string(DataFns&)> lookup;
        std::string expected;
        // Whether the lookup has to reach the database. It is false for an empty ID and for the
        // division of Administrator, which comes back empty although the fixture row holds d2.
        bool queries;
    };
    const Case cases[] = {
        {"client name", [](DataFns& f) { return f.GetClientName("c1"); }, "Zeta Corp", true},
        {"client name of no ID", [](DataFns& f) { return f.GetClientName(""); }, "", false},
        {"client name of unknown", [](DataFns& f) { return f.GetClientName("zz"); }, "", true},
        {"project description", [](DataFns& f) { return f.GetProjectDescription("p2"); }, "Audit", true},
        {"task description", [](DataFns& f) { return f.GetTaskDescription("t3"); }, "General", true},
        {"task description of no ID", [](DataFns& f) { return f.GetTaskDescription(""); }, "", false},
        {"division description", [](DataFns& f) { return f.GetDivisionDescription("d1"); }, "North", true},
        {"employee name", [](DataFns& f) { return f.GetEmployeeName("e2"); }, "Dora", true},
        {"project of task", [](DataFns& f) { return f.GetProjectOfTask("t1"); }, "p1", true},
        {"project of a task of no project", [](DataFns& f) { return f.GetProjectOfTask("t3"); }, "", true},
        {"task of phase", [](DataFns& f) { return f.GetTaskOfPhase("h2"); }, "t2", true},
        {"client of project", [](DataFns& f) { return f.GetClientOfProject("p1"); }, "c1", true},
        {"client of a project of no client", [](DataFns& f) { return f.GetClientOfProject("p4"); }, "", true},
        {"client of a project whose client is gone", [](DataFns& f) { return f.GetClientOfProject("p9"); }, "", true},
        {"client of unknown project", [](DataFns& f) { return f.GetClientOfProject("zz"); }, "", true},
        {"client of no project", [](DataFns& f) { return f.GetClientOfProject(""); }, "", false},
        {"division of employee", [](DataFns& f) { return f.GetEmployeeDivision("e1"); }, "d1", true},
        {"division of Administrator", [](DataFns& f) { return f.GetEmployeeDivision("Administrator"); }, "", false},
        {"e-mail", [](DataFns& f) { return f.GetEmployeeEMail("e1"); }, "carl@example.org", true},
        {"e-mail of no ID", [](DataFns& f) { return f.GetEmployeeEMail(""); }, "", false},
        {"security level", [](DataFns& f) { return f.GetSecurityLevel("boss"); }, "M", true},
        {"security level of unknown", [](DataFns& f) { return f.GetSecurityLevel("zz"); }, "", true},
    };
    // p9 points at client cx, which has no row. GetClientOfProject must then return an empty text
    // and not the dangling ID.
    Db().Execute(
        "INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES "
        "('p9','Orphan','cx',1)");
    for (const Case& c : cases) {
        const long long before = Db().StatementCount();
        EXPECT_EQ(c.lookup(Fns()), c.expected) << c.name;
        // Compares two yes-or-no answers, whether a statement ran and whether one was expected.
        // How many ran is left open.
        EXPECT_EQ(Db().StatementCount() > before, c.queries) << c.name;
    }
}

// No client counts as allowing overtime, an unknown client does not, which agrees with projects of
// no client staying in the overtime lists. The existence checks ignore the Active flag, so c3, p5
// and t5 are found.
TEST_P(DataFnsTest, FlagAndNumberLookups)
{
    struct Case {
        const char* name;
        std::function<bool(DataFns&)> lookup;
        bool expected;
    };
    const Case cases[] = {
        {"overtime of no client", [](DataFns& f) { return f.ClientAllowsOvertime(""); }, true},
        {"overtime of unknown client", [](DataFns& f) { return f.ClientAllowsOvertime("zz"); }, false},
        {"overtime allowed", [](DataFns& f) { return f.ClientAllowsOvertime("c1"); }, true},
        {"overtime not allowed", [](DataFns& f) { return f.ClientAllowsOvertime("c2"); }, false},
        {"inactive client exists", [](DataFns& f) { return f.ClientExists("c3"); }, true},
        {"unknown client", [](DataFns& f) { return f.ClientExists("zz"); }, false},
        {"no client", [](DataFns& f) { return f.ClientExists(""); }, false},
        {"inactive project exists", [](DataFns& f) { return f.ProjectExists("p5"); }, true},
        {"no project", [](DataFns& f) { return f.ProjectExists(""); }, false},
        {"inactive task exists", [](DataFns& f) { return f.TaskExists("t5"); }, true},
        {"unknown task", [](DataFns& f) { return f.TaskExists("zz"); }, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lookup(Fns()), c.expected) << c.name;

    EXPECT_EQ(Fns().GetEmployeeType("e1"), 1);
    EXPECT_EQ(Fns().GetEmployeeType("e2"), 0);
    // An unknown employee gives 0, the same as e2, whose stored type is '0'.
    EXPECT_EQ(Fns().GetEmployeeType("zz"), 0);
}

// Both the session level and the reports count. lead's only report, e3, is inactive, so the answer
// turns from false to true once inactive employees are included. boss has e1 and e2 as reports but
// still gets false at levels A and U.
TEST_P(DataFnsTest, ManagesEmployeesOnlyForManagersWithReports)
{
    struct Case {
        const char* login;
        const char* level;
        bool activeOnly;
        bool expected;
    };
    const Case cases[] = {
        {"boss", "M", true, true},  {"lead", "M", true, false}, {"lead", "M", false, true},
        {"lead", "T", false, true}, {"boss", "A", true, false}, {"boss", "U", true, false},
    };
    for (const Case& c : cases) {
        LogIn(c.login, c.level);
        EXPECT_EQ(Fns().ManagesEmployees(c.activeOnly), c.expected) << c.login << " " << c.level;
    }
}

// Hours with billing type 2 are added up for one employee and divided by HoursPerDay. For e1, 8
// hours on 1 January and 4 on 31 December make 12, and 12 / 8 = 1.5 days. The adjoining days of
// the years before and after, the type 0 booking and e2's hours stay out.
TEST_P(DataFnsTest, SickDaysCountTheCurrentCalendarYearOnly)
{
    const int year = YearNumber(Today());
    const std::string& protocol = Db().Protocol();
    // The date literal is written for the protocol of the connected database, so the same booking
    // serves each parameter.
    auto book = [&](const char* employee, DateTime day, const char* hours, int billingType) {
        Db().Execute("INSERT INTO EmployeeTime (EmployeeID,WorkDate,Hours,BillingType) VALUES ('" +
                     std::string(employee) + "'," + SqlDateLiteral(protocol, day) + "," + hours + "," +
                     std::to_string(billingType) + ")");
    };
    book("e1", EncodeDate(year, 1, 1), "8", 2);
    book("e1", EncodeDate(year, 12, 31), "4", 2);
    book("e1", EncodeDate(year - 1, 12, 31), "8", 2);
    book("e1", EncodeDate(year + 1, 1, 1), "8", 2);
    book("e1", EncodeDate(year, 6, 1), "8", 0);
    book("e2", EncodeDate(year, 6, 1), "8", 2);

    EXPECT_DOUBLE_EQ(Fns().GetSickDaysTaken("e1"), 1.5);
    EXPECT_DOUBLE_EQ(Fns().GetSickDaysTaken("boss"), 0);
    // The hours stay the same while the day shrinks: 12 / 4 = 3.
    Cfg().HoursPerDay = 4;
    EXPECT_DOUBLE_EQ(Fns().GetSickDaysTaken("e1"), 3);
    // A day of zero hours would mean dividing by zero, so the result is 0 and must be given before
    // a statement runs.
    Cfg().HoursPerDay = 0;
    const long long before = Db().StatementCount();
    EXPECT_DOUBLE_EQ(Fns().GetSickDaysTaken("e1"), 0);
    EXPECT_EQ(Db().StatementCount(), before);
}

// The result is a condition to put after WHERE, one comparison per employee joined by OR, so it
// needs parentheses when combined with AND. An unknown division gives an empty text, which cannot
// stand after WHERE on its own, so callers have to check for it.
TEST_P(DataFnsTest, DivisionEmployeeFilterSelectsTheDivision)
{
    const std::string filter = Fns().GetDivisionEmployeeFilter("d1");
    EXPECT_EQ(filter, "EmployeeID='boss' OR EmployeeID='e1' OR EmployeeID='e2'");
    EXPECT_EQ(Db().Query("SELECT EmployeeID FROM Employees WHERE " + filter).size(), 3u);
    EXPECT_EQ(Fns().GetDivisionEmployeeFilter("zz"), "");
}

// Quotes, comment signs, markup and non-ASCII letters must survive both writing and lookup. The
// project ID would close its literal and cut off the rest of a statement if its quote were not
// doubled.
TEST_P(DataFnsTest, AwkwardIdsAndNamesRoundTrip)
{
    const std::string clientID = "O'Br;<i>日本";
    const std::string name = "Ünïcødé <b>&amp;</b> 'x' --";
    const std::string projectID = "p'); --";
    Db().Execute("INSERT INTO Clients (ClientID,Name,Active,AllowOvertime) VALUES (" + SqlTextLiteral(clientID) + "," +
                 SqlTextLiteral(name) + ",1,1)");
    // The doubled quote in the description is SQL escaping: the stored text is Ça'va, which the
    // lookup below asks for.
    Db().Execute("INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES (" + SqlTextLiteral(projectID) +
                 ",'Ça''va'," + SqlTextLiteral(clientID) + ",1)");

    Cfg().IDsInFirstColumn = false;
    EXPECT_EQ(Fns().GetClientID(name), clientID);
    EXPECT_EQ(Fns().GetProjectID("Ça'va"), projectID);
    EXPECT_EQ(Fns().GetClientName(clientID), name);
    EXPECT_TRUE(Fns().ClientExists(clientID));
    EXPECT_TRUE(Fns().ClientAllowsOvertime(clientID));
    EXPECT_EQ(Fns().GetClientOfProject(projectID), clientID);

    // The client was inserted with AllowOvertime 1, so its project passes the overtime check. The
    // awkward ID has to work as a filter here, and p3 and p4 follow as projects of no client.
    Cfg().IDsInFirstColumn = true;
    EXPECT_EQ(Loaded([&](DataFns& f, PickList& l) { f.LoadProjectList(l, clientID, "", true, true); }),
              (PickList{"", projectID, "p3", "p4"}));
}

// Fixes which loads throw and which swallow the error. Those that throw at their main query leave
// the caller's list as it was, so the list may be cleared only after that query succeeds. The
// administrator, phase and employee loads swallow the error and leave an empty list.
TEST_P(DataFnsTest, FailuresPropagateOrAreSwallowedPerList)
{
    struct Case {
        const char* name;
        // A piece of SQL that picks the statement to fail. It is matched literally, so a change of
        // spacing, case or alias in the DataFns statements lets the load succeed and the case
        // fail.
        const char* failOn;
        Load load;
        bool throws;
        PickList after;
    };
    const Case cases[] = {
        {"clients", "FROM Clients", [](DataFns& f, PickList& l) { f.LoadClientList(l, true); }, true, {"stale"}},
        {"divisions", "FROM Divisions", [](DataFns& f, PickList& l) { f.LoadDivisionList(l); }, true, {"stale"}},
        {"managers", "FROM Employees", [](DataFns& f, PickList& l) { f.LoadManagerList(l); }, true, {"stale"}},
        {"actions", "FROM Actions", [](DataFns& f, PickList& l) { f.LoadActionList(l, true); }, true, {"stale"}},
        {"projects",
         "FROM Projects P",
         [](DataFns& f, PickList& l) { f.LoadProjectList(l, "", "", false, true); },
         true,
         {"stale"}},
        // The overtime lookup of the first row fails after the list was started.
        {"overtime projects",
         "SELECT AllowOvertime",
         [](DataFns& f, PickList& l) { f.LoadProjectList(l, "", "", true, true); },
         true,
         {""}},
        {"tasks", "FROM Tasks T", [](DataFns& f, PickList& l) { f.LoadTaskList(l, "", "", true); }, true, {"stale"}},
        {"administrators", "FROM Employees", [](DataFns& f, PickList& l) { f.LoadAdministratorList(l); }, false, {}},
        {"phases", "FROM Phases", [](DataFns& f, PickList& l) { f.LoadPhaseList(l, "t1", true); }, false, {}},
        {"employees",
         "SELECT EmployeeID,Name",
         [](DataFns& f, PickList& l) { f.LoadEmployeeList(l, true); },
         false,
         {}},
        {"session employees",
         "SELECT EmployeeID,Name",
         [](DataFns& f, PickList& l) { f.LoadEmployees(l, true); },
         false,
         {}},
    };
    for (const Case& c : cases) {
        // Only the new DataFns object uses the failing wrapper. The fixture's own connection goes
        // on working for the next case.
        FailingConnection failing(Db(), c.failOn);
        DataFns fns(&failing, Cfg(), State());
        PickList list{"stale"};
        if (c.throws)
            EXPECT_THROW(c.load(fns, list), db::Error) << c.name;
        else
            EXPECT_NO_THROW(c.load(fns, list)) << c.name;
        EXPECT_EQ(list, c.after) << c.name;
    }

    FailingConnection failing(Db(), "FROM Clients");
    DataFns fns(&failing, Cfg(), State());
    // GetClientName passes the error on, so an empty name means that no value was found and not
    // that the query failed.
    EXPECT_THROW(fns.GetClientName("c1"), db::Error);
    State().EmployeesChanged = true;
    FailingConnection failingEmployees(Db(), "FROM Employees");
    DataFns employeeFns(&failingEmployees, Cfg(), State());
    PickList list;
    // This load swallows the error, so the flag has to stay raised. Lowering it would make the
    // empty list look current.
    employeeFns.LoadEmployees(list, true);
    EXPECT_TRUE(State().EmployeesChanged) << "a list that failed to load still needs loading";
}

// The lists are read once for the process: a second session's list runs no statement, until a
// write to one of the tables the list comes from (here by another connection, as another
// session's editor would) makes the next list read it anew.
TEST_P(DataFnsTest, KeptListsAreReadAgainAfterAWriteToTheirTables)
{
    struct Case {
        const char* name;
        Load load;
        std::string write;
        std::string added;
    };
    // The writes add up across the cases, so their order counts. The overtime case needs p2 under
    // c2, and the next case moves p2 to c1; swapped, p2 would be in the overtime list before its
    // write. The overtime write goes to Clients, which proves that this list depends on that table
    // as well as on Projects.
    const Case cases[] = {
        {"tasks", [](DataFns& f, PickList& l) { f.LoadTaskList(l, "p1", "", true); },
         "INSERT INTO Tasks (TaskID, Description, ProjectID, Active) VALUES ('t9', 'Added', 'p1', 1)", "t9"},
        {"overtime projects", [](DataFns& f, PickList& l) { f.LoadProjectList(l, "", "", true, true); },
         "UPDATE Clients SET AllowOvertime=1 WHERE ClientID='c2'", "p2"},
        {"projects of a client", [](DataFns& f, PickList& l) { f.LoadProjectList(l, "c1", "", false, true); },
         "UPDATE Projects SET ClientID='c1' WHERE ProjectID='p2'", "p2"},
        {"phases", [](DataFns& f, PickList& l) { f.LoadPhaseList(l, "t2", true); },
         "INSERT INTO Phases (PhaseID, Description, TaskID, Active) VALUES ('h9', 'Added', 't2', 1)", "h9"},
        {"clients", [](DataFns& f, PickList& l) { f.LoadClientList(l, true); },
         "UPDATE Clients SET Active=1 WHERE ClientID='c3'", "c3"},
        {"actions", [](DataFns& f, PickList& l) { f.LoadActionList(l, true); },
         "INSERT INTO Actions (ActionID, Description, Active) VALUES ('a9', 'Added', 1)", "a9"},
    };
    Cfg().IDsInFirstColumn = true;
    // The writes bypass the connection that DataFns reads with, so news of them cannot depend on
    // that connection seeing the statement.
    const std::unique_ptr<db::Connection> editor = database_->Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PickList before = Loaded(c.load);
        EXPECT_THAT(before, ::testing::Not(::testing::Contains(c.added)));
        // Taken after the first load, which may run statements. The second must give an equal list
        // and leave the count as it is.
        const long long statements = Db().StatementCount();
        EXPECT_EQ(Loaded(c.load), before);
        EXPECT_EQ(Db().StatementCount(), statements) << "read again though nothing was written";
        editor->Execute(c.write);
        EXPECT_THAT(Loaded(c.load), ::testing::Contains(c.added));
    }
}

// TEST_P bodies run only for the parameters of an instantiation, so the suite needs this line.
HW_INSTANTIATE_DATABASE_TESTS(DataFnsTest);

// Without a connection the calls split three ways: the action, phase and task loads return without
// touching the list, the client load and the description lookup throw, and the employee load
// empties the list. Phases differ here from a failing query, which leaves them empty.
TEST(DataFnsWithoutConnection, SomeListsWaitForAConnectionOthersFail)
{
    test::TestConfig config;
    // A plain TEST has no LogIn helper, so the level is set directly.
    config.state.SecurityLevel = UserLevel::Administrator;
    DataFns fns(nullptr, config.cfg, config.state);
    EXPECT_FALSE(fns.IsConnected());

    PickList list{"stale"};
    fns.LoadActionList(list, true);
    fns.LoadPhaseList(list, "t1", true);
    fns.LoadTaskList(list, "p1", "e1", true);
    EXPECT_THAT(list, ElementsAre("stale"));

    EXPECT_THROW(fns.LoadClientList(list, true), db::Error);
    EXPECT_THROW(fns.GetProjectDescription("p1"), db::Error);
    fns.LoadEmployeeList(list, true);
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace hw
