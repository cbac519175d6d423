/*
 * Changes a stored timesheet period in one transaction per step and keeps its banked-time charge
 * in line with its hours. Save, Submit, Approve, Reject and Delete open a Step and call Begin,
 * which locks the employee, compares versions and loads the state; they then test their rules,
 * write the time rows and end in Finish, which stores the new version and commits. Leaving before
 * Finish commits nothing. The Step carries record, state and charge between these calls.
 * ApproveProject works across employees in a transaction of its own.
 */
#include "timesheet/period_operations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "data/datefns.h"
#include "data/dialect.h"
#include "data/textfns.h"
#include "timesheet/timesheet_data.h"

namespace hw {
namespace {

constexpr int kHolidayBillingType = 1;
constexpr int kSickDayBillingType = 2;
constexpr int kHolidayWindowDays = 7;
// A week's hours divided by this give the hours expected of one workday: 40 a week make 8 a day.
constexpr int kWorkdaysPerWeek = 5;

// Money and hours are stored with two decimals; a charge is compared and stored as such.
double Cents(double value)
{
    return std::round(value * 100) / 100;
}

std::string FlagLiteral(bool flag)
{
    return flag ? "1" : "0";
}

// What a saved row keeps from the row it replaces: the columns the timesheet never shows.
struct KeptColumns {
    bool projectApproved = false;
    bool archived = false;
    std::string invoice;
};

using RowKey = std::tuple<std::string, std::string, std::string, std::string, std::string, std::string>;

// Identifies a time row by day, client, project, task, phase and action, with the day as text so
// that stored and new days compare in one form. Hours and comments are left out: a row keeps its
// hidden columns when they change, while another task makes it a new row.
RowKey KeyOf(DateTime day, const std::string& client, const std::string& project, const std::string& task,
             const std::string& phase, const std::string& action)
{
    return {DateToSqlText(day), client, project, task, phase, action};
}

// Databases that take several rows in one INSERT ... VALUES (...),(...): a save of a week is then
// one statement instead of one per filled cell. The others get one INSERT per row.
bool InsertsManyRows(const std::string& protocol)
{
    return IsSqliteProtocol(protocol) || IsPostgreSqlProtocol(protocol) || IsMySqlProtocol(protocol) ||
           IsSqlServerProtocol(protocol);
}

// Rows per INSERT: well within every such database's limits on terms and statement length.
constexpr std::size_t kRowsPerInsert = 100;

// Runs `head` followed by the rows' value lists ("(...)"), several rows per statement where the
// database takes them.
void InsertRows(db::Connection& db, const std::string& head, const std::vector<std::string>& rows)
{
    const std::size_t perStatement = InsertsManyRows(db.Protocol()) ? kRowsPerInsert : 1;
    // 250 rows at 100 per statement go out as 100, 100 and 50. No rows send no statement, since
    // the head alone is not valid SQL.
    for (std::size_t first = 0; first < rows.size(); first += perStatement) {
        std::string sql = head;
        const std::size_t end = std::min(rows.size(), first + perStatement);
        for (std::size_t k = first; k < end; ++k)
            sql += (k == first ? "" : ",") + rows[k];
        db.Execute(sql);
    }
}

// "14:02" from a stored date-time, and the day it names.
std::string ClockTime(const std::string& stored)
{
    // In "yyyy-MM-dd hh:mm:ss" the hours and minutes fill positions 11 to 15. Text shorter than 16
    // characters has no full clock time and gives an empty string, which StaleMessage takes as
    // unknown.
    return stored.size() >= 16 ? stored.substr(11, 5) : std::string();
}

}  // namespace

double BankedChargeFor(double hoursPerWeek, DateTime start, DateTime last, double hours)
{
    if (hoursPerWeek <= 0)
        return 0;
    int workdays = 0;
    for (DateTime d = DateOf(start); d <= DateOf(last); d = IncDay(d, 1))
        workdays += IsWorkday(d) ? 1 : 0;
    // At 40 hours per week, Monday to Sunday holds 5 workdays and expects 40, a month with 22
    // workdays expects 176, and a single Saturday 0.
    const double expected = hoursPerWeek * workdays / kWorkdaysPerWeek;
    // With 40 expected, 45 hours give -40 + 5 = -35. With 30 hours the charge stays -40: max keeps
    // the shortfall from being subtracted a second time.
    return Cents(-expected + std::max(0.0, hours - expected));
}

// What a step carries from Begin to Finish. The transaction opens with the object, before the lock
// is taken, so that the lock and the reads after it belong to it.
struct PeriodOperations::Step {
    explicit Step(db::Connection& c) : transaction(c) {}
    db::Transaction transaction;
    PeriodRecord record;
    PeriodState state;
    // Begin sets this to the stored charge, so a step that does not touch banked time writes the
    // same charge back.
    double charge = 0;        // the period's charge after the step
    double bankedChange = 0;  // what the step added to banked time
};

// Keeps fns by reference, so it must outlive this object.
PeriodOperations::PeriodOperations(DataFns& fns, PeriodActor actor, Translate translate)
    : fns_(fns), cfg_(fns.Config()), actor_(std::move(actor)), translate_(std::move(translate))
{}

// Without a translate function the text comes back as it is; calling an empty std::function would
// throw.
std::string PeriodOperations::Tr(const std::string& text) const
{
    return translate_ ? translate_(text) : text;
}

PeriodResult PeriodOperations::Refuse(PeriodOutcome outcome, std::string message)
{
    PeriodResult result;
    result.outcome = outcome;
    result.message = std::move(message);
    return result;
}

// The condition begins with AND, so it must follow a WHERE that already holds one. Both end days
// count. The employee is not part of it, which ApproveProject relies on to reach the rows of other
// employees.
std::string PeriodOperations::Window(const PeriodKey& period)
{
    const std::string& protocol = fns_.Protocol();
    return " AND WorkDate BETWEEN " + SqlDateLiteral(protocol, DateOf(period.start)) + " AND " +
           SqlDateLiteral(protocol, DateOf(period.last));
}

// --- Reading ---

PeriodRecord PeriodOperations::ReadRecord(const PeriodKey& period)
{
    PeriodRecord record;
    const db::Rows rows = fns_.Db().Query(
        "SELECT Version,LastAction,ChangedByLoginID,ChangedAt,BankedCharge,RejectReason FROM TimesheetPeriods "
        "WHERE EmployeeID=:employee AND PeriodStart=" +
            SqlDateLiteral(fns_.Protocol(), DateOf(period.start)),
        {period.employeeID});
    // Without a row the record keeps version 0 and stored false, which later makes WriteRecord
    // insert instead of update.
    if (rows.empty())
        return record;
    const db::Row& row = rows.front();
    record.stored = true;
    record.version = row.Int("Version");
    record.lastAction = row.Text("LastAction");
    record.changedBy = row.Text("ChangedByLoginID");
    record.changedAt = row.Text("ChangedAt");
    record.bankedCharge = row.Float("BankedCharge");
    record.rejectReason = row.Text("RejectReason");
    return record;
}

PeriodRecord PeriodOperations::Record(const PeriodKey& period)
{
    return ReadRecord(period);
}

// MAX lets one submitted or approved row mark the whole period, and MIN picks one invoice number
// when several bill it. Without GROUP BY the query gives a row even for a period without time,
// with TimeRows 0.
PeriodState PeriodOperations::State(const PeriodKey& period)
{
    const std::string where = " WHERE EmployeeID=" + SqlTextLiteral(period.employeeID) + Window(period);
    // An empty or null Invoice bills nothing: both leave the minimum.
    const db::Rows rows = fns_.Db().Query(
        "SELECT MAX(Submitted) AS AnySubmitted, MAX(Approved) AS AnyApproved, COUNT(*) AS TimeRows, "
        "MIN(CASE WHEN Invoice<>'' THEN Invoice END) AS Invoice FROM EmployeeTime" +
        where);
    PeriodState state;
    if (!rows.empty()) {
        state.submitted = rows.front().Int("AnySubmitted") != 0;
        state.approved = rows.front().Int("AnyApproved") != 0;
        state.rows = static_cast<int>(rows.front().Int("TimeRows"));
        state.invoice = rows.front().Text("Invoice");
    }
    return state;
}

// Adds up the stored rows of all billing types, holiday and sick hours included. A step that
// changes rows must write them before calling this.
double PeriodOperations::PeriodHours(const PeriodKey& period)
{
    const db::Rows rows = fns_.Db().Query("SELECT SUM(Hours) AS TotalHours FROM EmployeeTime WHERE EmployeeID=" +
                                          SqlTextLiteral(period.employeeID) + Window(period));
    return rows.empty() ? 0 : rows.front().Float("TotalHours");
}

// --- The frame of every step ---

// At READ COMMITTED (PostgreSQL) a step would not see what another step of the same employee
// has written and not yet committed; locking the employee's row first makes the steps of one
// employee run one after the other, and everything read after the lock is what the other step
// left. SQLite's transactions take the write lock when they begin.
void PeriodOperations::LockEmployee(const std::string& employeeID)
{
    const std::string& protocol = fns_.Protocol();
    const std::string employee = SqlTextLiteral(employeeID);
    if (protocol.starts_with("postgresql") || IsMySqlProtocol(protocol) || IsOracleProtocol(protocol) ||
        protocol.starts_with("firebird")) {
        const std::string lock = protocol.starts_with("firebird") ? " WITH LOCK" : " FOR UPDATE";
        // The result is dropped: the query runs for its row lock, which the database holds until
        // the step's transaction ends.
        fns_.Db().Query("SELECT EmployeeID FROM Employees WHERE EmployeeID=" + employee + lock);
    } else if (IsSqlServerProtocol(protocol)) {
        fns_.Db().Query("SELECT EmployeeID FROM Employees WITH (UPDLOCK, ROWLOCK) WHERE EmployeeID=" + employee);
    }
}

// Returns nothing when the step may go on, else the stale result its caller has to pass on. A
// caller that saw version 3 while the row says 4 stops here and gets 4 back.
std::optional<PeriodResult> PeriodOperations::Begin(Step& step, const PeriodKey& period, long long seenVersion)
{
    // The lock comes before the version is read. In the other order two steps could both read
    // version 3, both pass the comparison and overwrite each other.
    LockEmployee(period.employeeID);
    step.record = ReadRecord(period);
    if (step.record.version != seenVersion) {
        PeriodResult stale = Refuse(PeriodOutcome::Stale, StaleMessage(period, step.record));
        stale.version = step.record.version;
        return stale;
    }
    step.state = State(period);
    step.charge = step.record.bankedCharge;
    return std::nullopt;
}

// Ends a successful step. The commit comes last, so time rows, banked time, period row and audit
// row take effect together. An empty audit text writes no audit row.
PeriodResult PeriodOperations::Finish(Step& step, const PeriodKey& period, const std::string& action,
                                      const std::string& audit)
{
    // Starting from the step's record carries the reject reason along: Approve clears it there and
    // Reject sets it, while a save, submit or delete keeps the stored one.
    PeriodRecord after = step.record;
    after.version = step.record.version + 1;
    after.lastAction = action;
    after.changedBy = actor_.loginID;
    after.bankedCharge = step.charge;
    WriteRecord(period, after);
    if (!audit.empty())
        AddAuditRecord(period.employeeID, audit, period.start, step.bankedChange);
    step.transaction.Commit();
    PeriodResult result;
    result.version = after.version;
    result.bankedChange = step.bankedChange;
    return result;
}

void PeriodOperations::WriteRecord(const PeriodKey& period, const PeriodRecord& after)
{
    const std::string& protocol = fns_.Protocol();
    const std::string start = SqlDateLiteral(protocol, DateOf(period.start));
    const std::string now = SqlDateTimeLiteral(protocol, Now());
    // Both statements below name their parameters in this order, so one list serves both. A new
    // column needs the same place in the list and in the two statements.
    const db::Values values = {after.version,      after.lastAction,   after.changedBy,
                               after.bankedCharge, after.rejectReason, period.employeeID};
    // Finish copies this flag from what ReadRecord found at the start of the step, under the same
    // lock.
    if (after.stored) {
        fns_.Db().Execute(
            "UPDATE TimesheetPeriods SET Version=:version, LastAction=:action, ChangedByLoginID=:by, ChangedAt=" + now +
                ", BankedCharge=:charge, RejectReason=:reason WHERE EmployeeID=:employee AND PeriodStart=" + start,
            values);
    } else {
        fns_.Db().Execute(
            "INSERT INTO TimesheetPeriods (Version,LastAction,ChangedByLoginID,ChangedAt,BankedCharge,RejectReason,"
            "EmployeeID,PeriodStart) VALUES (:version,:action,:by," +
                now + ",:charge,:reason,:employee," + start + ")",
            values);
    }
}

// One statement that adds the difference, so that steps of other periods of the same employee
// made at the same moment all count.
double PeriodOperations::ChargeBanked(const PeriodKey& period, double charged, double charge)
{
    // Charged -40 and now due -35 gives 5 to add. Rounding again removes the binary remainder of
    // the subtraction, which would otherwise pass the test for zero.
    const double difference = Cents(charge - charged);
    if (difference != 0) {
        // NULL plus a number stays NULL in SQL, so an employee without a BankedTime value has to
        // count as 0 here.
        fns_.Db().Execute("UPDATE Employees SET BankedTime=COALESCE(BankedTime,0)+(" + FloatToSqlText(difference) +
                          ") WHERE EmployeeID=" + SqlTextLiteral(period.employeeID));
    }
    return difference;
}

// Runs in the transaction the caller has open, so no audit row remains of a change that was rolled
// back. The state text is stored as given; callers translate it first.
void PeriodOperations::AddAuditRecord(const std::string& employeeID, const std::string& state, DateTime start,
                                      double bankedChange)
{
    const std::string& protocol = fns_.Protocol();
    fns_.Db().Execute(
        "INSERT INTO " + AuditTable(protocol) +
            " (EmployeeID,LoginID,TimesheetDate,ModifyDate,State,BankedChange) VALUES (:employee,:login," +
            SqlDateLiteral(protocol, DateOf(start)) + "," + SqlDateTimeLiteral(protocol, Now()) + ",:state," +
            FloatToSqlText(bankedChange) + ")",
        {employeeID, actor_.loginID, state});
}

// --- Rules ---

bool PeriodOperations::MayChangeClosedPeriod() const
{
    return IsAdministrator(actor_.level) || (actor_.level == UserLevel::Manager && cfg_.ManagersEditTimesheets);
}

// Shared by Save and Delete. The invoice test comes first and does not look at the actor's level,
// so invoiced time is closed to administrators too.
Result<void> PeriodOperations::ClosedToActor(const PeriodKey& period, const PeriodState& state)
{
    if (!state.invoice.empty()) {
        return Refusal{PeriodWords(period) + " " + Tr("holds time billed on invoice") + " " + state.invoice + " " +
                       Tr("and can no longer be changed.")};
    }
    if ((state.submitted || state.approved) && !MayChangeClosedPeriod()) {
        // A period that is both submitted and approved is reported as approved.
        return Refusal{Tr(state.approved ? "This timesheet has been approved and can no longer be changed."
                                         : "This timesheet has been submitted and can no longer be changed.")};
    }
    return Result<void>::Done();
}

// The sick hours being saved, plus those stored for the rest of the calendar year, against the
// allowance. Read inside the save's transaction, after the employee's lock: two saves at once
// cannot both pass on what the other has not written yet.
Result<void> PeriodOperations::CheckSickDays(const PeriodKey& period, const PeriodSave& save)
{
    // MaxSickDays 0 switches the check off. HoursPerDay must be above 0 because it is the divisor
    // below.
    if (save.billingType != kSickDayBillingType || cfg_.MaxSickDays == 0 || cfg_.HoursPerDay <= 0)
        return Result<void>::Done();
    double hours = 0;
    for (const TimeEntry& entry : save.entries)
        hours += entry.hours;
    // A save without sick hours passes even when the year is already over the allowance, so sick
    // time can still be cleared.
    if (hours <= 0)
        return Result<void>::Done();
    TimesheetData data(fns_, cfg_.Formats());
    // The period's own stored sick hours stay out of this sum, as the save replaces them; counting
    // them would take the same days twice.
    const double other = data.SickHoursOutsidePeriod(period.employeeID, period.start, period.last);
    // With 8 hours a day and 10 days allowed, 64 stored and 16 new hours make exactly 10 days and
    // pass; 72 and 16 make 11 and are refused.
    if ((hours + other) / cfg_.HoursPerDay > cfg_.MaxSickDays)
        return Refusal{Tr("You have already used up all your sick days for this year.")};
    return Result<void>::Done();
}

// MaxHoursPerWeek holds for every seven days from the period's start (the last stretch of a
// month may be shorter).
Result<void> PeriodOperations::CheckWeeklyMaximum(const PeriodKey& period)
{
    if (cfg_.MaxHoursPerWeek <= 0 || !cfg_.EnforceMaxHoursPerWeek)
        return Result<void>::Done();
    // A 31-day period is tested as days 1-7, 8-14, 15-21, 22-28 and 29-31, counted from its start
    // and not from a weekday.
    for (DateTime from = DateOf(period.start); from <= DateOf(period.last); from = IncDay(from, 7)) {
        // Without min the last stretch would also count hours of days after the period.
        const PeriodKey week{period.employeeID, from, std::min(IncDay(from, 6), DateOf(period.last))};
        if (PeriodHours(week) > cfg_.MaxHoursPerWeek)
            return Refusal{Tr("You have entered more hours than are allowed.")};
    }
    return Result<void>::Done();
}

std::string PeriodOperations::PeriodWords(const PeriodKey& period) const
{
    // Both end days count: Monday and Sunday differ by 6 and give 7. A length other than 1, 7 or
    // 14 is worded as a month.
    const int days = static_cast<int>(DateOf(period.last) - DateOf(period.start)) + 1;
    if (days == 1)
        return Tr("This day");
    if (days == 7)
        return Tr("This week");
    if (days == 14)
        return Tr("This fortnight");
    return Tr("This month");
}

std::string PeriodOperations::StaleMessage(const PeriodKey& period, const PeriodRecord& record)
{
    const std::string action = record.lastAction.empty() ? std::string("changed") : record.lastAction;
    // The verb is looked up as a whole phrase, such as "was approved", so translations need an
    // entry for that phrase and not for the action alone.
    std::string text = PeriodWords(period) + " " + Tr("was " + action);
    if (!record.changedBy.empty())
        text += " " + Tr("by") + " " + record.changedBy;
    const std::string clock = ClockTime(record.changedAt);
    if (!clock.empty()) {
        const std::string day = record.changedAt.substr(0, 10);
        // The date is named when the change was made on another day than today. One that does not
        // parse or does not exist is left out, and the time still follows.
        if (day != DateToSqlText(Today())) {
            int year = 0, month = 0, dayOfMonth = 0;
            if (std::sscanf(day.c_str(), "%4d-%2d-%2d", &year, &month, &dayOfMonth) == 3) {
                if (const std::optional<DateTime> date = TryEncodeDate(year, month, dayOfMonth))
                    text += " " + Tr("on") + " " + FormatShortDate(*date, cfg_.Formats());
            }
        }
        text += " " + Tr("at") + " " + clock;
    }
    return text + " " + Tr("after you opened it.");
}

// --- Saving ---

void PeriodOperations::ReplaceRows(const PeriodKey& period, const PeriodSave& save, const PeriodState& state)
{
    db::Connection& db = fns_.Db();
    const std::string& protocol = fns_.Protocol();
    // The billing type is part of the condition, so the period's rows of other billing types stay
    // as they are.
    const std::string where = " WHERE EmployeeID=" + SqlTextLiteral(period.employeeID) + Window(period) +
                              " AND BillingType=" + SqlIntegerLiteral(save.billingType);
    // Has to be filled before the DELETE below, which removes these columns together with their
    // rows.
    std::map<RowKey, KeptColumns> kept;
    for (const db::Row& row : db.Query("SELECT WorkDate,ClientID,ProjectID,TaskID,PhaseID,ActionID,ProjectApproved,"
                                       "Archived,Invoice FROM EmployeeTime" +
                                       where)) {
        const RowKey key = KeyOf(row.Date("WorkDate").value_or(0), row.Text("ClientID"), row.Text("ProjectID"),
                                 row.Text("TaskID"), row.Text("PhaseID"), row.Text("ActionID"));
        // When several stored rows share a key, emplace keeps the first and ignores the later
        // ones.
        kept.emplace(key, KeptColumns{row.Bool("ProjectApproved"), row.Bool("Archived"), row.Text("Invoice")});
    }
    db.Execute("DELETE FROM EmployeeTime" + where);
    std::vector<std::string> rows;
    rows.reserve(save.entries.size());
    for (const TimeEntry& entry : save.entries) {
        // An entry that matches no stored row keeps these defaults: no project approval, no
        // archive mark, no invoice.
        KeptColumns columns;
        const auto found = kept.find(
            KeyOf(entry.workDate, entry.clientID, entry.projectID, entry.taskID, entry.phaseID, entry.actionID));
        if (found != kept.end())
            columns = found->second;
        // Submitted and Approved come from the state of the whole period, not from the replaced
        // row: an entry added to an approved period is approved as well.
        rows.push_back("(" + SqlTextLiteral(period.employeeID) + "," +
                       SqlDateLiteral(protocol, DateOf(entry.workDate)) + "," + SqlTextLiteral(entry.clientID) + "," +
                       SqlTextLiteral(entry.projectID) + "," + SqlTextLiteral(entry.taskID) + "," +
                       SqlTextLiteral(entry.phaseID) + "," + SqlTextLiteral(entry.actionID) + "," +
                       SqlHoursLiteral(entry.hours) + "," + SqlTextLiteral(entry.comments) + "," +
                       FlagLiteral(state.submitted) + "," + FlagLiteral(state.approved) + "," +
                       SqlIntegerLiteral(save.billingType) + "," + FlagLiteral(columns.projectApproved) + "," +
                       FlagLiteral(columns.archived) + "," + SqlTextLiteral(columns.invoice) + ")");
    }
    // With no entries nothing is inserted, and the save just clears the billing type.
    InsertRows(
        db,
        "INSERT INTO EmployeeTime (EmployeeID,WorkDate,ClientID,ProjectID,TaskID,PhaseID,ActionID,Hours,Comments,"
        "Submitted,Approved,BillingType,ProjectApproved,Archived,Invoice) VALUES",
        rows);
}

// HoursPerDay of holiday for every holiday among the seven days from the start on which the
// employee has no entry of any billing type (the entries just written count).
void PeriodOperations::BookHolidays(const PeriodKey& period, const PeriodState& state)
{
    if (cfg_.HoursPerDay <= 0)
        return;
    db::Connection& db = fns_.Db();
    const std::string& protocol = fns_.Protocol();
    const DateTime first = DateOf(period.start);
    const DateTime last = IncDay(first, kHolidayWindowDays - 1);
    const std::string window = " BETWEEN " + SqlDateLiteral(protocol, first) + " AND " + SqlDateLiteral(protocol, last);
    // Cuts off time parts so that the two sets compare by whole day, and skips rows without a
    // date. A holiday listed twice appears once in the set.
    const auto daysOf = [&db](const std::string& sql) {
        std::set<DateTime> days;
        for (const db::Row& row : db.Query(sql)) {
            if (const std::optional<DateTime> day = row.Date(0))
                days.insert(DateOf(*day));
        }
        return days;
    };
    const std::set<DateTime> holidays = daysOf("SELECT HolidayDate FROM Holidays WHERE HolidayDate" + window);
    if (holidays.empty())
        return;
    // Covers all billing types. A holiday row left out of a save of the holiday billing type has
    // just been deleted, so its day is free and gets booked again, unless another entry stands on
    // it.
    const std::set<DateTime> booked =
        daysOf("SELECT DISTINCT WorkDate FROM EmployeeTime WHERE EmployeeID = " + SqlTextLiteral(period.employeeID) +
               " AND WorkDate" + window);
    std::vector<std::string> rows;
    for (const DateTime d : holidays) {
        // Skipping days that have an entry also keeps a second save of the same period from
        // booking a holiday twice.
        if (booked.contains(d) || (cfg_.NoHolidaysOnWeekends && !IsWorkday(d)))
            continue;
        rows.push_back("(" + SqlTextLiteral(period.employeeID) + "," + SqlDateLiteral(protocol, d) + "," +
                       SqlHoursLiteral(cfg_.HoursPerDay) + "," + FlagLiteral(state.submitted) + "," +
                       FlagLiteral(state.approved) + "," + SqlIntegerLiteral(kHolidayBillingType) + ")");
    }
    InsertRows(db, "INSERT INTO EmployeeTime (EmployeeID,WorkDate,Hours,Submitted,Approved,BillingType) VALUES", rows);
}

PeriodResult PeriodOperations::Save(const PeriodKey& period, long long seenVersion, const PeriodSave& save)
{
    Step step(fns_.Db());
    if (std::optional<PeriodResult> stop = Begin(step, period, seenVersion))
        return *stop;
    // The rules run before the first write, so a refusal has nothing to undo.
    if (const Result<void> open = ClosedToActor(period, step.state); !open)
        return Refuse(PeriodOutcome::Refused, open.Message());
    if (const Result<void> allowed = CheckSickDays(period, save); !allowed)
        return Refuse(PeriodOutcome::Refused, allowed.Message());

    // The order matters: the entries must be stored before BookHolidays looks for free days, and
    // both must be done before PeriodHours adds up the new total.
    ReplaceRows(period, save, step.state);
    BookHolidays(period, step.state);
    if (step.state.approved) {
        // An administrator's change of an approved period: the charge follows its hours.
        const double charge = BankedChargeFor(cfg_.HoursPerWeek, period.start, period.last, PeriodHours(period));
        // At 40 hours a week, a week approved with 45 hours holds a charge of -35. Changed to 50
        // hours it is due -30, so 5 is added to banked time.
        step.bankedChange = ChargeBanked(period, step.record.bankedCharge, charge);
        step.charge = charge;
    }
    // A save that leaves banked time as it was writes no audit row but still raises the version.
    return Finish(step, period, "saved", step.bankedChange != 0 ? Tr("changed approved timesheet") : std::string());
}

// --- The workflow ---

PeriodResult PeriodOperations::Submit(const PeriodKey& period, long long seenVersion)
{
    Step step(fns_.Db());
    if (std::optional<PeriodResult> stop = Begin(step, period, seenVersion))
        return *stop;
    // Tests the stored rows, as Submit receives no entries: hours typed but not yet saved do not
    // count.
    if (const Result<void> allowed = CheckWeeklyMaximum(period); !allowed)
        return Refuse(PeriodOutcome::Refused, allowed.Message());
    fns_.Db().Execute("UPDATE EmployeeTime SET Submitted = " + cfg_.SQLTrue +
                      " WHERE EmployeeID=" + SqlTextLiteral(period.employeeID) + Window(period));
    return Finish(step, period, "submitted", Tr("submitted timesheet"));
}

PeriodResult PeriodOperations::Approve(const PeriodKey& period, long long seenVersion)
{
    Step step(fns_.Db());
    if (std::optional<PeriodResult> stop = Begin(step, period, seenVersion))
        return *stop;
    // Without this test an empty week at 40 hours would be charged -40 with no row to carry the
    // approval.
    if (step.state.rows == 0)
        return Refuse(PeriodOutcome::Refused,
                      Tr("Nothing was approved:") + " " + PeriodWords(period) + " " + Tr("holds no time."));
    fns_.Db().Execute("UPDATE EmployeeTime SET Approved=" + cfg_.SQLTrue +
                      " WHERE EmployeeID=" + SqlTextLiteral(period.employeeID) + Window(period));
    step.charge = BankedChargeFor(cfg_.HoursPerWeek, period.start, period.last, PeriodHours(period));
    // The stored charge is the starting point, so approving again with unchanged hours adds 0
    // instead of charging the period twice.
    step.bankedChange = ChargeBanked(period, step.record.bankedCharge, step.charge);
    // Drops the reason of an earlier rejection; Finish writes the emptied text to the period's
    // row.
    step.record.rejectReason.clear();
    return Finish(step, period, "approved", Tr("approved timesheet"));
}

PeriodResult PeriodOperations::Reject(const PeriodKey& period, long long seenVersion, const std::string& reason)
{
    Step step(fns_.Db());
    if (std::optional<PeriodResult> stop = Begin(step, period, seenVersion))
        return *stop;
    fns_.Db().Execute("UPDATE EmployeeTime SET Submitted = " + cfg_.SQLFalse + ", Approved = " + cfg_.SQLFalse +
                      " WHERE EmployeeID=" + SqlTextLiteral(period.employeeID) + Window(period));
    // A target of 0 gives the whole charge back: a charge of -35 adds 35, and a period not charged
    // adds nothing.
    step.bankedChange = ChargeBanked(period, step.record.bankedCharge, 0);
    step.charge = 0;
    step.record.rejectReason = reason;
    return Finish(step, period, "rejected", Tr("rejected timesheet"));
}

PeriodResult PeriodOperations::Delete(const PeriodKey& period, long long seenVersion, int billingType)
{
    Step step(fns_.Db());
    if (std::optional<PeriodResult> stop = Begin(step, period, seenVersion))
        return *stop;
    // Unlike Save, this refuses an approved period to administrators too. An invoiced one goes on
    // to ClosedToActor, which refuses it with the invoice number in the message.
    if (step.state.approved && step.state.invoice.empty())
        return Refuse(PeriodOutcome::Refused, Tr("This timesheet has been approved and cannot be deleted."));
    if (const Result<void> open = ClosedToActor(period, step.state); !open)
        return Refuse(PeriodOutcome::Refused, open.Message());
    fns_.Db().Execute("DELETE FROM EmployeeTime WHERE EmployeeID=" + SqlTextLiteral(period.employeeID) +
                      Window(period) + " AND BillingType=" + SqlIntegerLiteral(billingType));
    // The period's own row stays and gets a higher version, so someone who still has the period
    // open is told that it was deleted.
    return Finish(step, period, "deleted", std::string());
}

// Works without a Step: no version is compared or raised, no employee is locked, and success
// returns a default result.
PeriodResult PeriodOperations::ApproveProject(const std::string& projectID, const std::string& shownEmployee,
                                              DateTime start, DateTime last)
{
    if (projectID.empty())
        return Refuse(PeriodOutcome::Refused, Tr("Choose a project to approve."));
    // Window reads just the two days of this key. The shown employee is named in the audit row and
    // does not narrow the update.
    const PeriodKey window{shownEmployee, start, last};
    const std::string where = " WHERE ProjectID=" + SqlTextLiteral(projectID) + Window(window);
    db::Connection& db = fns_.Db();
    db::Transaction transaction(db);
    // Counted before the update and in the same transaction, so a project without time is refused
    // with nothing written.
    const db::Rows rows = db.Query("SELECT COUNT(*) AS TimeRows FROM EmployeeTime" + where);
    if (rows.empty() || rows.front().Int("TimeRows") == 0)
        return Refuse(PeriodOutcome::Refused,
                      Tr("Nothing was approved:") + " " + projectID + " " + Tr("has no time in this period."));
    db.Execute("UPDATE EmployeeTime SET ProjectApproved=" + cfg_.SQLTrue + where);
    AddAuditRecord(shownEmployee, Tr("approved timesheet"), start, 0);
    transaction.Commit();
    return {};
}

}  // namespace hw
