// The operations on one employee's period against every test database: which rows each step
// marks, the period's version and who changed it, banked time on every path, the rules that
// refuse a step, and two writers meeting on their own connections.
#include "timesheet/period_operations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/datefns.h"
#include "data/dialect.h"
#include "data/textfns.h"
#include "data/db/schema.h"
#include "support/test_database.h"
#include "timesheet/period_upgrade.h"

namespace hw {
namespace {

// This date is a Monday, so offsets 0 to 4 are workdays and 5 and 6 the weekend. Audit compares
// its rows with the same date written as text, so the two must change together.
const DateTime kMonday = EncodeDate(2019, 1, 14);

DateTime Day(int offset)
{
    return IncDay(kMonday, offset);
}

// Both ends belong to the period: Week("e1") runs from 14 to 20 January 2019 and Week("e1", 1)
// from 21 to 27 January.
PeriodKey Week(const std::string& employee, int weeks = 0)
{
    return {employee, Day(7 * weeks), Day(7 * weeks + 6)};
}

const PeriodActor kBoss{"boss", UserLevel::Manager};
const PeriodActor kAdministrator{"Administrator", UserLevel::Administrator};

// Passes every statement through; the Execute call number pauseAt waits, inside whatever
// transaction is open, until the test lets it go on.
class PausingConnection : public db::Connection {
public:
    // Only a reference is kept, so the inner connection has to outlive this object.
    PausingConnection(db::Connection& inner, int pauseAt) : inner_(inner), pauseAt_(pauseAt) {}
    db::Rows Query(const std::string& sql) override { return inner_.Query(sql); }
    db::Rows Query(const std::string& sql, const db::Values& values) override { return inner_.Query(sql, values); }
    long long Execute(const std::string& sql) override
    {
        // The statement runs before the pause, so while the test holds this thread the effect is
        // already made and the transaction around it is still open.
        const long long count = inner_.Execute(sql);
        MaybePause();
        return count;
    }
    long long Execute(const std::string& sql, const db::Values& values) override
    {
        const long long count = inner_.Execute(sql, values);
        MaybePause();
        return count;
    }
    void Begin() override { inner_.Begin(); }
    void Commit() override { inner_.Commit(); }
    void Rollback() override { inner_.Rollback(); }
    const std::string& Protocol() const override { return inner_.Protocol(); }
    long long StatementCount() const override { return inner_.StatementCount(); }

    // A promise hands out its future once, so this can be called once per object. It returns only
    // after the other thread has made its Execute call number pauseAt; a step with fewer calls
    // would leave the test waiting.
    void WaitUntilPaused() { paused_.get_future().wait(); }
    // Has to be called before the test collects the result of the paused step, otherwise each side
    // waits for the other.
    void GoOn() { goOn_.set_value(); }

private:
    // Both Execute overloads count here; queries, Begin and Commit do not. The counter is a plain
    // int, so one thread has to make all the Execute calls.
    void MaybePause()
    {
        // Testing for equality gives a single pause: later statements have a higher number and
        // pass straight through.
        if (++executed_ != pauseAt_)
            return;
        // The signal goes out before the wait. The other way round this thread would sleep without
        // the test ever learning that it may continue.
        paused_.set_value();
        goOn_.get_future().wait();
    }

    db::Connection& inner_;
    int pauseAt_;
    int executed_ = 0;
    std::promise<void> paused_;
    std::promise<void> goOn_;
};

// One session's view of the test database: its own connection, options and data functions.
struct Session {
    // The members are built in the order they are declared, not in the order written here, so cfg,
    // state and the connection exist by the time fns takes them.
    explicit Session(const test::TestDatabase& database)
        : connection(database.Connect()), fns(connection.get(), cfg, state)
    {}
    // Works over a connection that the caller owns and keeps alive, such as a PausingConnection;
    // the connection member stays null.
    Session(db::Connection& shared) : fns(&shared, cfg, state) {}
    // Operations made for different actors share this session's connection and options. Tests
    // change cfg after the session is built and expect the operations to follow it.
    PeriodOperations As(const PeriodActor& actor) { return PeriodOperations(fns, actor); }

    TConfig cfg;
    SessionState state;
    std::unique_ptr<db::Connection> connection;
    DataFns fns;
};

// The three marks of one stored row. Flags{} has them all false, which is how the tests write "not
// marked at all".
struct Flags {
    bool submitted = false, approved = false, projectApproved = false;
    bool operator==(const Flags&) const = default;
};

class PeriodOperationsTest : public testing::TestWithParam<std::string> {
protected:
    // Ten banked hours are the starting point of the expected balances: one approval of a week
    // under 40 hours ends at 10 - 40 = -30.
    PeriodOperationsTest() : database_(GetParam()), session_(database_)
    {
        for (const char* id : {"e1", "e2", "boss", "Administrator"})
            AddEmployee(id, 10);
    }

    // Set-up and checks go over the test database's connection and not the one a session under
    // test works with.
    void Exec(const std::string& sql) { database_.Connection().Execute(sql); }
    db::Rows Query(const std::string& sql) { return database_.Connection().Query(sql); }
    void AddEmployee(const std::string& id, double banked)
    {
        Exec("INSERT INTO Employees (EmployeeID,Name,Level,Active,BankedTime) VALUES (" + SqlTextLiteral(id) + "," +
             SqlTextLiteral(id) + ",'U',1," + FloatToSqlText(banked) + ")");
    }
    void Store(const std::string& id, DateTime day, double hours, const std::string& project = "p1", int type = 0,
               bool submitted = false, bool approved = false, const std::string& invoice = "")
    {
        Exec(
            "INSERT INTO EmployeeTime (EmployeeID,WorkDate,ProjectID,Hours,BillingType,Submitted,Approved,Invoice) "
            "VALUES (" +
            SqlTextLiteral(id) + "," + SqlDateLiteral(GetParam(), day) + "," + SqlTextLiteral(project) + "," +
            FloatToSqlText(hours) + "," + std::to_string(type) + "," + (submitted ? "1" : "0") + "," +
            (approved ? "1" : "0") + "," + SqlTextLiteral(invoice) + ")");
    }
    // Expects exactly one row for the employee, day and project, whatever its billing type. A
    // missing row fails the test but still returns unmarked flags, because a method with a result
    // cannot use ASSERT and must not index an empty list.
    Flags FlagsOf(const std::string& id, DateTime day, const std::string& project = "p1")
    {
        const db::Rows rows =
            Query("SELECT Submitted,Approved,ProjectApproved FROM EmployeeTime WHERE EmployeeID=" + SqlTextLiteral(id) +
                  " AND ProjectID=" + SqlTextLiteral(project) + " AND WorkDate=" + SqlDateLiteral(GetParam(), day));
        EXPECT_EQ(rows.size(), 1u);
        if (rows.empty())
            return {};
        return {rows[0].Int("Submitted") == 1, rows[0].Int("Approved") == 1, rows[0].Int("ProjectApproved") == 1};
    }
    // The at(0) throws for an employee who was never added, instead of reading past the end.
    double Banked(const std::string& id)
    {
        return Query("SELECT BankedTime FROM Employees WHERE EmployeeID=" + SqlTextLiteral(id))
            .at(0)
            .Float("BankedTime");
    }
    // Adds up every week and billing type of the employee, so a test that stores rows in two weeks
    // gets the total of both.
    double HoursOf(const std::string& id)
    {
        return Query("SELECT SUM(Hours) AS Total FROM EmployeeTime WHERE EmployeeID=" + SqlTextLiteral(id))
            .at(0)
            .Float("Total");
    }
    // "state by login: change", in the order written (the table has no key; every database here
    // returns insertion order).
    std::vector<std::string> Audit(const std::string& id)
    {
        std::vector<std::string> lines;
        for (const db::Row& row : Query("SELECT LoginID,TimesheetDate,State,BankedChange FROM " +
                                        AuditTable(GetParam()) + " WHERE EmployeeID=" + SqlTextLiteral(id))) {
            // Each audit row is expected to carry the first day of the week starting on kMonday,
            // so this helper does not suit an employee with audited steps in other weeks.
            EXPECT_EQ(row.Text("TimesheetDate"), "2019-01-14");
            lines.push_back(row.Text("State") + " by " + row.Text("LoginID") + ": " +
                            FloatToSqlText(row.Float("BankedChange")));
        }
        return lines;
    }
    // Reads through the fixture's own session. A period nobody has changed yet reads as version 0,
    // which is why tests can pass 0 as the version of a freshly stored week.
    PeriodRecord RecordOf(const PeriodKey& period) { return session_.As(kBoss).Record(period); }
    long long VersionOf(const PeriodKey& period) { return RecordOf(period).version; }

    // The days are offsets from kMonday, not from the start of the period being saved. Entries(3,
    // {{2, 18}}) is 18 hours of billing type 3 on Wednesday 16 January.
    static PeriodSave Entries(int type, std::vector<std::pair<int, double>> days, const std::string& project = "p1")
    {
        PeriodSave save;
        save.billingType = type;
        for (const auto& [day, hours] : days) {
            TimeEntry entry;
            entry.projectID = project;
            entry.workDate = Day(day);
            entry.hours = hours;
            save.entries.push_back(entry);
        }
        return save;
    }

    // Runs both at the same moment, each on its own thread.
    static void Together(const std::function<void()>& a, const std::function<void()>& b)
    {
        // Neither call starts until both threads have arrived, so a slow thread start does not let
        // one finish before the other begins. The overlap is likely, not certain, so the tests
        // must hold for either order.
        std::latch start(2);
        std::thread one([&] {
            start.arrive_and_wait();
            a();
        });
        std::thread two([&] {
            start.arrive_and_wait();
            b();
        });
        // Only after both joins may the caller read what the two functions wrote into its
        // variables.
        one.join();
        two.join();
    }

    // Declared before session_, because the session connects to this database while the fixture is
    // being built.
    test::TestDatabase database_;
    Session session_;
};

// --- Banked time ---

TEST(BankedCharge, HoursPerWeekStandsForFiveWorkdays)
{
    // The charge takes a fifth of the weekly hours for each workday and gives back only hours
    // above that. For 40 a week, 45 hours in a week give -40 + 5 = -35, while 30 hours still give
    // -40. A Saturday needs nothing, so 3 hours there give +3, and February's 20 workdays need
    // 160, so 170 hours give -160 + 10 = -150.
    struct Case {
        const char* what;
        DateTime start, last;
        double hours, charge;
    };
    const Case cases[] = {
        {"a week, under", kMonday, Day(6), 30, -40},
        {"a week, over", kMonday, Day(6), 45, -35},
        {"a weekday", Day(2), Day(2), 8, -8},
        {"a weekday, over", Day(2), Day(2), 10, -6},
        {"a Saturday", Day(5), Day(5), 3, 3},
        {"two weeks", kMonday, Day(13), 80, -80},
        {"January 2019 (23 workdays)", EncodeDate(2019, 1, 1), EncodeDate(2019, 1, 31), 100, -184},
        {"February 2019 (20 workdays)", EncodeDate(2019, 2, 1), EncodeDate(2019, 2, 28), 170, -150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(BankedChargeFor(40, c.start, c.last, c.hours), c.charge);
    }
    // Zero hours per week switches the charge off; without that case the 45 hours would all count
    // as overtime.
    EXPECT_DOUBLE_EQ(BankedChargeFor(0, kMonday, Day(6), 45), 0);
}

// Every path a period can take to its approval: banked time ends at what one approval of its
// final hours gives, whatever came between.
TEST_P(PeriodOperationsTest, BankedTimeIsChargedOnceWhateverThePath)
{
    enum class Step { Approve, Reject, Submit, AddOvertime, StaleSaveByEmployee, StaleApprove, ApproveProject };
    struct Case {
        const char* path;
        double hoursPerWeek;
        std::vector<Step> steps;
        double banked;  // from 10, with 30 regular hours stored
        double charge;  // kept with the period
    };
    using S = Step;
    const Case cases[] = {
        {"approve", 40, {S::Approve}, -30, -40},
        {"submit, approve", 40, {S::Submit, S::Approve}, -30, -40},
        {"approve twice", 40, {S::Approve, S::Approve}, -30, -40},
        {"approve, reject", 40, {S::Approve, S::Reject}, 10, 0},
        {"approve, reject, approve", 40, {S::Approve, S::Reject, S::Approve}, -30, -40},
        // 30 + 18 hours: -40 + 8, charged as the difference from the first approval's -40.
        {"approve, overtime added, approve", 40, {S::Approve, S::AddOvertime, S::Approve}, -22, -32},
        {"overtime added, approve", 40, {S::AddOvertime, S::Approve}, -22, -32},
        {"approve, stale save refused, approve", 40, {S::Approve, S::StaleSaveByEmployee, S::Approve}, -30, -40},
        {"approve, a second approval of the same load", 40, {S::Approve, S::StaleApprove}, -30, -40},
        {"project approval", 40, {S::ApproveProject}, 10, 0},
        {"approve with no hours per week", 0, {S::Approve, S::AddOvertime, S::Approve}, 10, 0},
    };
    // Every case gets an employee of its own, so balances, versions and rows left by one path
    // cannot reach the next.
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "b" + std::to_string(n++);
        SCOPED_TRACE(std::string(c.path) + " (" + id + ")");
        AddEmployee(id, 10);
        Store(id, Day(0), 30);
        // These hours would show if an approval counted beyond its last day: 30 + 99 = 129 hours
        // would turn the charge of -40 into -40 + 89 = 49.
        Store(id, Day(7), 99);  // the next week
        session_.cfg.HoursPerWeek = c.hoursPerWeek;
        const PeriodKey week = Week(id);
        PeriodOperations boss = session_.As(kBoss);
        PeriodOperations administrator = session_.As(kAdministrator);
        PeriodOperations employee = session_.As({id, UserLevel::User});
        // Three versions are followed: the one the employee opened, which never moves, the latest
        // one, and the one before it. After one approval they are 0, 1 and 0, so the stale steps
        // have an old version to send.
        const long long openedByEmployee = VersionOf(week);
        long long seen = openedByEmployee;
        long long seenBefore = seen;
        for (const Step step : c.steps) {
            PeriodResult result;
            switch (step) {
            case S::Approve:
                result = boss.Approve(week, seen);
                break;
            case S::Reject:
                result = boss.Reject(week, seen);
                break;
            case S::Submit:
                result = employee.Submit(week, seen);
                break;
            case S::AddOvertime:
                // The period is already approved on some paths, so an administrator saves. The
                // save is of billing type 3 and leaves the 30 regular hours in place, giving 48 in
                // all.
                result = administrator.Save(week, seen, Entries(3, {{2, 18}}));
                break;
            case S::StaleSaveByEmployee:
                // Sends version 0 although the approval has raised it to 1. Had the save been
                // taken, 35 hours would have replaced the 30.
                result = employee.Save(week, openedByEmployee, Entries(0, {{0, 30}, {1, 5}}));
                EXPECT_EQ(result.outcome, PeriodOutcome::Stale);
                // Continues the loop over the steps and not just the switch, so seen keeps the
                // latest version and the approval that follows is not itself stale.
                continue;
            case S::StaleApprove:
                // Repeats the approval with the version the page had before the first one, as a
                // second click on the same page would.
                result = boss.Approve(week, seenBefore);
                EXPECT_EQ(result.outcome, PeriodOutcome::Stale);
                continue;
            case S::ApproveProject:
                // Approving a project marks rows but charges no banked time, so the balance stays
                // at 10 and the period's charge at 0.
                result = boss.ApproveProject("p1", id, week.start, week.last);
                EXPECT_TRUE(result.Done()) << result.message;
                continue;
            }
            ASSERT_TRUE(result.Done()) << result.message;
            seenBefore = seen;
            seen = result.version;
        }
        EXPECT_DOUBLE_EQ(Banked(id), c.banked);
        EXPECT_DOUBLE_EQ(RecordOf(week).bankedCharge, c.charge);
        EXPECT_DOUBLE_EQ(VersionOf(Week(id, 1)), 0) << "the next week is untouched";
    }
}

// Two managers approve the same week at the same moment, each from a page loaded at the same
// version: one approval counts, the other is refused. Approvals of two weeks both count.
TEST_P(PeriodOperationsTest, ApprovalsAtTheSameMomentChargeOnce)
{
    Store("e1", Day(0), 40);
    Store("e1", Day(7), 40);
    Store("e2", Day(0), 45);
    // Each writer needs a connection of its own, since two transactions cannot be open side by
    // side on one.
    Session first(database_), second(database_);
    PeriodResult a, b;

    // Different weeks, so neither version check stands in the way, yet both charges change the
    // same balance. If one overwrote the other, the result would be -30 instead of -70.
    Together([&] { a = first.As(kBoss).Approve(Week("e1"), 0); },
             [&] { b = second.As(kBoss).Approve(Week("e1", 1), 0); });
    EXPECT_TRUE(a.Done() && b.Done()) << a.message << b.message;
    EXPECT_DOUBLE_EQ(Banked("e1"), 10 - 40 - 40);

    // Same week and same version: the first approval raises it to 1, and the second, still
    // carrying 0, no longer matches.
    Together([&] { a = first.As(kBoss).Approve(Week("e2"), 0); },
             [&] { b = second.As(kAdministrator).Approve(Week("e2"), 0); });
    // Each Done counts as 0 or 1, so the sum demands exactly one success without saying whose. The
    // next check then picks the loser.
    EXPECT_EQ(a.Done() + b.Done(), 1) << a.message << b.message;
    EXPECT_EQ((a.Done() ? b : a).outcome, PeriodOutcome::Stale);
    EXPECT_DOUBLE_EQ(Banked("e2"), 10 - 35);
    EXPECT_EQ(Audit("e2").size(), 1u);
    EXPECT_EQ(VersionOf(Week("e2")), 1);
}

// --- Versions ---

TEST_P(PeriodOperationsTest, EveryStepRaisesTheVersionAndNamesWhoActed)
{
    Store("e1", Day(0), 8, "p1", 0);
    Store("e1", Day(6), 2, "p1", 2);  // another billing type, last day of the week
    Store("e1", Day(7), 8);           // the next week
    const PeriodKey week = Week("e1");
    PeriodOperations employee = session_.As({"e1", UserLevel::User});
    PeriodOperations boss = session_.As(kBoss);

    EXPECT_EQ(VersionOf(week), 0);
    // Replaces the regular hours only. The 2 hours of billing type 2 on Sunday stay, which makes 8
    // + 4 + 2 = 14 for the week.
    PeriodResult saved = employee.Save(week, 0, Entries(0, {{0, 8}, {1, 4}}));
    ASSERT_TRUE(saved.Done()) << saved.message;
    // Each step hands on the version that the previous one returned; sending the first version
    // again would be refused as stale.
    PeriodResult submitted = employee.Submit(week, saved.version);
    ASSERT_TRUE(submitted.Done()) << submitted.message;
    EXPECT_EQ(FlagsOf("e1", Day(1)), (Flags{true, false, false}));
    EXPECT_EQ(FlagsOf("e1", Day(6)), (Flags{true, false, false}));
    PeriodResult approved = boss.Approve(week, submitted.version);
    ASSERT_TRUE(approved.Done()) << approved.message;
    EXPECT_EQ(FlagsOf("e1", Day(6)), (Flags{true, true, false}));
    EXPECT_EQ(RecordOf(week).lastAction, "approved");
    PeriodResult rejected = boss.Reject(week, approved.version, "Tuesday is a holiday");
    ASSERT_TRUE(rejected.Done()) << rejected.message;
    // A rejection clears the submitted mark together with the approved one, which puts the period
    // back in the employee's hands.
    EXPECT_EQ(FlagsOf("e1", Day(6)), Flags{});
    EXPECT_EQ(FlagsOf("e1", Day(7)), Flags{}) << "the next week is untouched";

    const PeriodRecord record = RecordOf(week);
    // Save, submit, approve and reject each add one. The save writes no audit row, so these four
    // steps leave three audit lines.
    EXPECT_EQ(record.version, 4);
    EXPECT_EQ(record.lastAction, "rejected");
    EXPECT_EQ(record.changedBy, "boss");
    EXPECT_EQ(record.changedAt.substr(0, 10), DateToSqlText(Today()));
    EXPECT_EQ(record.rejectReason, "Tuesday is a holiday");
    // 14 hours approved: -40, taken back by the rejection.
    EXPECT_EQ(Audit("e1"),
              (std::vector<std::string>{"submitted timesheet by e1: 0.00", "approved timesheet by boss: -40.00",
                                        "rejected timesheet by boss: 40.00"}));
    EXPECT_DOUBLE_EQ(Banked("e1"), 10);
}

// A step from a page loaded before someone else changed the period writes nothing and says
// who did what.
TEST_P(PeriodOperationsTest, AStaleVersionWritesNothingAndSaysWhoChangedIt)
{
    Store("e1", Day(0), 30);
    const PeriodKey week = Week("e1");
    ASSERT_TRUE(session_.As(kBoss).Approve(week, 0).Done());
    // The balance and audit lines are taken after the approval, so they already hold its charge of
    // -40 and its one line. Every refused step is compared with them.
    const double banked = Banked("e1");
    const std::vector<std::string> audit = Audit("e1");
    PeriodOperations employee = session_.As({"e1", UserLevel::User});
    PeriodOperations administrator = session_.As(kAdministrator);

    // All five steps send version 0 while the period is at 1. Even the delete has to answer Stale,
    // although deleting an approved week is refused at its current version too, so the version is
    // judged before that rule.
    const std::vector<std::pair<const char*, std::function<PeriodResult()>>> steps = {
        {"save",
         [&] {
             return administrator.Save(week, 0, Entries(0, {{0, 1}}));
         }},
        {"submit", [&] { return employee.Submit(week, 0); }},
        {"approve", [&] { return administrator.Approve(week, 0); }},
        {"reject", [&] { return administrator.Reject(week, 0); }},
        {"delete", [&] { return administrator.Delete(week, 0, 0); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        const PeriodResult result = step();
        EXPECT_EQ(result.outcome, PeriodOutcome::Stale);
        // A refused step reports the version the period has now, not the one that was sent.
        EXPECT_EQ(result.version, 1);
        // The time of the change stands in the middle of the message and cannot be known here, so
        // only the text on either side is compared.
        EXPECT_TRUE(result.message.starts_with("This week was approved by boss at ")) << result.message;
        EXPECT_TRUE(result.message.ends_with(" after you opened it.")) << result.message;
        EXPECT_DOUBLE_EQ(HoursOf("e1"), 30);
        // The boss approved a week that was never submitted: approval sets its own mark and leaves
        // the submitted one alone.
        EXPECT_EQ(FlagsOf("e1", Day(0)), (Flags{false, true, false}));
        EXPECT_DOUBLE_EQ(Banked("e1"), banked);
        EXPECT_EQ(Audit("e1"), audit);
        EXPECT_EQ(VersionOf(week), 1);
    }
}

// --- What a save keeps, and what it may change ---

TEST_P(PeriodOperationsTest, SaveKeepsTheColumnsTheTimesheetDoesNotShow)
{
    Store("e1", Day(0), 8);
    Store("e1", Day(1), 8);
    Exec("UPDATE EmployeeTime SET ProjectApproved=1, Archived=1 WHERE WorkDate=" + SqlDateLiteral(GetParam(), Day(0)));
    Exec("UPDATE EmployeeTime SET ProjectApproved=1 WHERE WorkDate=" + SqlDateLiteral(GetParam(), Day(1)));
    // A save deletes the rows and writes them again, so columns the timesheet does not show are
    // lost unless they are carried over. Monday's hours change from 8 to 7.5 to show that a row
    // keeps them even when edited.
    const PeriodResult result =
        session_.As(kAdministrator).Save(Week("e1"), 0, Entries(0, {{0, 7.5}, {1, 8}, {2, 3}}, "p1"));
    ASSERT_TRUE(result.Done()) << result.message;
    const db::Rows rows = Query("SELECT WorkDate,Hours,ProjectApproved,Archived FROM EmployeeTime ORDER BY WorkDate");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows[0].Float("Hours"), 7.5);
    // The tens digit is ProjectApproved and the units digit Archived: 11 means both survived, 10
    // only the first.
    EXPECT_EQ(rows[0].Int("ProjectApproved") * 10 + rows[0].Int("Archived"), 11);
    EXPECT_EQ(rows[1].Int("ProjectApproved") * 10 + rows[1].Int("Archived"), 10);
    EXPECT_EQ(rows[2].Int("ProjectApproved") * 10 + rows[2].Int("Archived"), 0) << "a new row keeps nothing";
}

// Who may change a period that left the employee's hands, and what no one may change.
TEST_P(PeriodOperationsTest, ClosedPeriodsAreRefusedByLevelAndInvoicesCloseThemForEveryone)
{
    struct Case {
        const char* state;
        bool submitted, approved;
        std::string invoice;
        PeriodActor actor;
        // Set to false, this option takes away a manager's right to change a submitted week.
        bool managersEdit;
        bool saves, deletes;
    };
    const PeriodActor user{"e1", UserLevel::User};
    const Case cases[] = {
        {"open", false, false, "", user, true, true, true},
        {"submitted", true, false, "", user, true, false, false},
        {"submitted", true, false, "", kBoss, true, true, true},
        {"submitted", true, false, "", kBoss, false, false, false},
        {"approved", true, true, "", kAdministrator, true, true, false},
        {"invoiced", true, true, "0002", kAdministrator, true, false, false},
        {"invoiced, not approved", false, false, "0002", kAdministrator, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " as " + c.actor.loginID);
        // Only the rows go. The period's record outlives them, so the version may already be above
        // 0 from an earlier case and is read anew for each.
        Exec("DELETE FROM EmployeeTime");
        Store("e1", Day(0), 8, "p1", 0, c.submitted, c.approved, c.invoice);
        session_.cfg.ManagersEditTimesheets = c.managersEdit;
        PeriodOperations operations = session_.As(c.actor);
        const long long version = VersionOf(Week("e1"));

        const PeriodResult saved = operations.Save(Week("e1"), version, Entries(0, {{0, 6}}));
        EXPECT_EQ(saved.Done(), c.saves) << saved.message;
        if (!c.invoice.empty())
            EXPECT_NE(saved.message.find("invoice 0002"), std::string::npos) << saved.message;
        EXPECT_DOUBLE_EQ(HoursOf("e1"), c.saves ? 6 : 8);

        // The version is read again because a successful save has just raised it; with the old one
        // the delete would be refused as stale and say nothing about the actor's rights.
        const PeriodResult deleted = operations.Delete(Week("e1"), VersionOf(Week("e1")), 0);
        EXPECT_EQ(deleted.Done(), c.deletes) << deleted.message;
        EXPECT_EQ(Query("SELECT ID FROM EmployeeTime").empty(), c.deletes);
    }
}

// Three approvals have nothing to mark: a week whose only stored hours belong to another employee,
// an empty project, and a project without rows in the period. Each is refused before a version,
// charge or audit row is written.
TEST_P(PeriodOperationsTest, ApprovalsThatWouldMarkNothingSaySoAndWriteNothing)
{
    Store("e2", Day(2), 8, "p2");
    EXPECT_EQ(session_.As(kBoss).Approve(Week("e1"), 0).outcome, PeriodOutcome::Refused);
    EXPECT_EQ(session_.As(kBoss).ApproveProject("", "e1", kMonday, Day(6)).outcome, PeriodOutcome::Refused);
    EXPECT_EQ(session_.As(kBoss).ApproveProject("p1", "e1", kMonday, Day(6)).outcome, PeriodOutcome::Refused);
    EXPECT_TRUE(Audit("e1").empty());
    EXPECT_EQ(VersionOf(Week("e1")), 0);
    EXPECT_DOUBLE_EQ(Banked("e1"), 10);

    // The project approval marks the project's rows of everyone in the period, nothing else.
    Store("e1", Day(1), 8, "p2");
    Store("e1", Day(3), 8, "p1");
    Store("e2", Day(8), 4, "p2");
    // Although e1 is named, e2's row in the same week is marked too. The row on Day(8) lies
    // outside the period and e1's row of p1 belongs to another project, so both stay unmarked.
    EXPECT_TRUE(session_.As(kBoss).ApproveProject("p2", "e1", kMonday, Day(6)).Done());
    EXPECT_EQ(FlagsOf("e2", Day(2), "p2"), (Flags{false, false, true}));
    EXPECT_EQ(FlagsOf("e1", Day(1), "p2"), (Flags{false, false, true}));
    EXPECT_EQ(FlagsOf("e1", Day(3), "p1"), Flags{});
    EXPECT_EQ(FlagsOf("e2", Day(8), "p2"), Flags{});
    // The audit line goes to the employee named in the call, with a change of 0.00.
    EXPECT_EQ(Audit("e1"), std::vector<std::string>{"approved timesheet by boss: 0.00"});
}

TEST_P(PeriodOperationsTest, AFailedStepLeavesNoHalfApprovedPeriod)
{
    Store("e1", Day(0), 45);
    // Without its audit table the approval fails partway. Marks, balance and version must then all
    // be as before, which holds only if they are written in one transaction.
    Exec("DROP TABLE " + AuditTable(GetParam()));
    EXPECT_THROW(session_.As(kBoss).Approve(Week("e1"), 0), db::Error);
    EXPECT_EQ(FlagsOf("e1", Day(0)), Flags{});
    EXPECT_DOUBLE_EQ(Banked("e1"), 10);
    EXPECT_EQ(VersionOf(Week("e1")), 0);
}

// --- Two writers meeting ---

// A save holds the employee's lock, its rows deleted and not yet written again, when a manager
// approves from a page loaded before: the approval waits, then finds the period changed. It
// marks nothing, charges nothing and writes no audit row.
TEST_P(PeriodOperationsTest, AnApprovalDuringASaveWaitsAndIsRefused)
{
    Store("e1", Day(0), 8);
    std::unique_ptr<db::Connection> saving = database_.Connect();
    PausingConnection paused(*saving, 1);  // after the save's DELETE
    // Shares the pausing connection, so every statement of this save is counted by it.
    Session employee(paused);
    Session manager(database_);

    // The async policy is essential: a deferred task would not start before get(), and the wait
    // for the pause below would never end.
    std::future<PeriodResult> save = std::async(std::launch::async, [&] {
        return employee.As({"e1", UserLevel::User}).Save(Week("e1"), 0, Entries(0, {{0, 8}, {1, 8}}));
    });
    // The approval may start only once the save has stopped inside its transaction; started
    // earlier, it could finish first and be accepted.
    paused.WaitUntilPaused();
    std::future<PeriodResult> approve =
        std::async(std::launch::async, [&] { return manager.As(kBoss).Approve(Week("e1"), 0); });
    // Give the approval time to reach the lock; the outcome is the same if it has not.
    EXPECT_EQ(approve.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // Lets the save finish and commit. It has to come before either get(), because both tasks are
    // waiting on it.
    paused.GoOn();

    EXPECT_TRUE(save.get().Done());
    const PeriodResult approval = approve.get();
    EXPECT_EQ(approval.outcome, PeriodOutcome::Stale);
    EXPECT_TRUE(approval.message.starts_with("This week was saved by e1 at ")) << approval.message;
    // Tuesday's row was written by the save, so it exists and carries no mark from the refused
    // approval.
    EXPECT_EQ(FlagsOf("e1", Day(1)), Flags{});
    EXPECT_DOUBLE_EQ(Banked("e1"), 10);
    EXPECT_TRUE(Audit("e1").empty());
}

// Two saves of sick days in two weeks at once: each alone is within the allowance, both
// together are not. The second is judged on what the first wrote.
TEST_P(PeriodOperationsTest, TwoSickDaySavesAtOnceCannotPassTheAllowance)
{
    // The allowance counts sick days of the current year, so the dates are taken from it. Two
    // weeks around 10 March stay well clear of both ends of the year.
    const int year = YearNumber(Today());
    const DateTime first = WeekStartOn(2, EncodeDate(year, 3, 10));
    const PeriodKey weekA{"e1", first, IncDay(first, 6)};
    const PeriodKey weekB{"e1", IncDay(first, 7), IncDay(first, 13)};
    const auto sick = [](DateTime start) {
        PeriodSave save;
        // Two days of 8 hours, billed as type 2. With 3 days allowed, one such save fits and the
        // second would make 2 + 2 = 4.
        save.billingType = 2;
        for (int day = 0; day < 2; ++day)
            save.entries.push_back({"", "", "", "", "", IncDay(start, day), 8, ""});
        return save;
    };
    std::unique_ptr<db::Connection> firstConnection = database_.Connect();
    PausingConnection paused(*firstConnection, 1);
    Session a(paused), b(database_);
    // Each session has its own options, so both need the limit.
    a.cfg.MaxSickDays = b.cfg.MaxSickDays = 3;

    std::future<PeriodResult> saveA = std::async(std::launch::async, [&] {
        return a.As({"e1", UserLevel::User}).Save(weekA, 0, sick(weekA.start));
    });
    paused.WaitUntilPaused();
    std::future<PeriodResult> saveB = std::async(std::launch::async, [&] {
        return b.As({"e1", UserLevel::User}).Save(weekB, 0, sick(weekB.start));
    });
    EXPECT_EQ(saveB.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    paused.GoOn();

    EXPECT_TRUE(saveA.get().Done());
    // The second save is for another week, so its version 0 is still right. Refused, not Stale,
    // shows that it was the allowance, counted with the first save's rows, that stopped it.
    const PeriodResult second = saveB.get();
    EXPECT_EQ(second.outcome, PeriodOutcome::Refused);
    EXPECT_EQ(second.message, "You have already used up all your sick days for this year.");
    // Only the first save's two days of 8 hours are stored.
    EXPECT_DOUBLE_EQ(HoursOf("e1"), 16);
}

// Runs the TEST_P cases once per database, with the protocol name as the parameter. The plain
// BankedCharge test needs no database and runs once.
HW_INSTANTIATE_DATABASE_TESTS(PeriodOperationsTest);

// An installation upgraded to periods with rows: a period approved before keeps the charge its
// approval made, so approving it again charges nothing; other periods get no row.
class PeriodUpgradeTest : public testing::TestWithParam<std::string> {};

TEST_P(PeriodUpgradeTest, ApprovedPeriodsKeepTheChargeTheyAlreadyGot)
{
    test::TestDatabase database(GetParam(), 2);
    db::Connection& db = database.Connection();
    const std::string protocol = db.Protocol();
    // The balance of -25 already holds the charge of the earlier approval, -35 from a start of 10,
    // so the upgrade must record that charge without applying it again.
    db.Execute("INSERT INTO Employees (EmployeeID,Name,Level,Active,BankedTime) VALUES ('e1','e1','U',1,-25)");
    const auto store = [&](DateTime day, double hours, int type, bool approved) {
        db.Execute("INSERT INTO EmployeeTime (EmployeeID,WorkDate,Hours,BillingType,Submitted,Approved) VALUES ('e1'," +
                   SqlDateLiteral(protocol, day) + "," + FloatToSqlText(hours) + "," + std::to_string(type) + ",1," +
                   (approved ? "1" : "0") + ")");
    };
    store(Day(0), 40, 0, true);  // approved: 45 hours, charged -40 + 5
    store(Day(3), 5, 3, true);
    store(Day(7), 30, 0, false);  // submitted, not approved

    TConfig options;
    // The same hours per week are given to the upgrade and later to the session. If they differed,
    // approving the first week again would charge the difference.
    options.HoursPerWeek = 40;
    const db::UpgradeResult result =
        db::UpgradeSchema(db, test::SchemaDir(),
                          {{3, [&](db::Connection& c) { FillTimesheetPeriods(c, PeriodUpgradeOptionsOf(options)); }}});
    ASSERT_EQ(result.to, db::kSchemaVersion);

    Session session(db);
    session.cfg.HoursPerWeek = 40;
    PeriodOperations boss = session.As(kBoss);
    const PeriodRecord approved = boss.Record(Week("e1"));
    EXPECT_EQ(approved.version, 1);
    EXPECT_EQ(approved.lastAction, "approved");
    EXPECT_DOUBLE_EQ(approved.bankedCharge, -35);
    // The second week was submitted but not approved, so the upgrade gives it no record and it
    // still reads as version 0.
    EXPECT_EQ(boss.Record(Week("e1", 1)).version, 0);

    // The first week already has version 1 and a recorded charge of -35, so this approval adds 0.
    // The second has 30 hours and no charge yet, so it takes the full -40.
    ASSERT_TRUE(boss.Approve(Week("e1"), 1).Done());
    ASSERT_TRUE(boss.Approve(Week("e1", 1), 0).Done());
    EXPECT_DOUBLE_EQ(db.Query("SELECT BankedTime FROM Employees").at(0).Float("BankedTime"), -25 - 40);
}

HW_INSTANTIATE_DATABASE_TESTS(PeriodUpgradeTest);

}  // namespace
}  // namespace hw
