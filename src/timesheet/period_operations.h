#pragma once
// What can be done to one employee's timesheet period — save, submit, approve, reject, delete —
// with the rules that keep hours and money right, and nothing of any page. The timesheet page
// calls these; so will anything else that changes a period.
//
// Each step is one transaction that first locks the employee's row, then compares the period's
// version (TimesheetPeriods.Version) with the one the caller saw: when someone else changed the
// period since, nothing is written and the result says who did what and when. Every step that
// writes raises the version and names the person who acted (ChangedByLoginID, Audit.LoginID).
//
// Banked time: the charge of an approved period follows from its hours (BankedChargeFor) and is
// kept in the period's row, so that approving again charges only the difference, a rejection
// takes it back, and an administrator's change of an approved period charges the difference.
//
// Database failures arrive as db::Error after the rollback.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/user_level.h"
#include "data/datetime.h"
#include "data/lookups/datafns.h"
#include "timesheet/row_lines.h"

namespace hw {

// The person acting: the logged-in employee's ID and level.
struct PeriodActor {
    std::string loginID;
    UserLevel level = UserLevel::User;
};

// One employee's period: its first and last day (a day, a week, two weeks or a month).
struct PeriodKey {
    std::string employeeID;
    DateTime start = 0;
    DateTime last = 0;
};

// What the period's row says; a period without a row is version 0 and was never changed.
struct PeriodRecord {
    bool stored = false;  // the period has a row
    long long version = 0;
    std::string lastAction;  // "saved", "submitted", "approved", "rejected", "deleted"
    std::string changedBy;   // the login ID of the person who acted
    std::string changedAt;   // "yyyy-MM-dd hh:mm:ss..." as stored; empty when unknown
    double bankedCharge = 0;
    std::string rejectReason;
};

// The stored state of the period's time rows, all billing types together.
struct PeriodState {
    bool submitted = false;
    bool approved = false;
    std::string invoice;  // a number of an invoice that bills time of the period; empty for none
    int rows = 0;
};

enum class PeriodOutcome {
    Done,
    Stale,    // changed by someone else since the caller loaded it; nothing written
    Refused,  // a rule stopped it; nothing written
};

// The outcome of a step. It stays a result of its own rather than a Result<T>: besides the
// refusal's message it tells a stale period (which the page offers to load again) from a rule's
// refusal, and a done step carries the period's new version and banked change.
struct [[nodiscard]] PeriodResult {
    PeriodOutcome outcome = PeriodOutcome::Done;
    std::string message;      // for the person acting, translated; empty when Done
    long long version = 0;    // the period's version now
    double bankedChange = 0;  // what this step added to the employee's banked time
    bool Done() const { return outcome == PeriodOutcome::Done; }
};

// What a save writes: the rows of one billing type, one entry per filled day cell.
struct PeriodSave {
    int billingType = 0;
    std::vector<TimeEntry> entries;
};

// The charge to banked time of a period with `hours` approved: minus the hours expected of the
// period, plus the hours beyond them. The hours expected
// are HoursPerWeek for every five workdays (Monday to Friday) the period holds: a week or two
// weeks are charged HoursPerWeek once or twice, a month by its workdays, a day a fifth of it
// (nothing on a Saturday or Sunday). HoursPerWeek 0 charges nothing.
double BankedChargeFor(double hoursPerWeek, DateTime start, DateTime last, double hours);

class PeriodOperations {
public:
    using Translate = std::function<std::string(const std::string&)>;

    // fns: the connection and options of the session acting (HoursPerWeek, MaxSickDays, ...).
    PeriodOperations(DataFns& fns, PeriodActor actor, Translate translate = {});

    // The period's row as stored (no lock); version 0 when it has none.
    PeriodRecord Record(const PeriodKey& period);
    // The state of the period's rows, all billing types.
    PeriodState State(const PeriodKey& period);

    // Replaces the period's rows of the billing type by the given entries and books unbooked
    // holidays. The rows keep the period's submitted and approved state, and the invoice
    // number, project approval and archive mark of the rows they replace. Refused when the
    // period bills time on an invoice, when it left the employee's hands (submitted or
    // approved) and the actor may not change it, and when sick hours pass the year's
    // allowance. An approved period's charge follows its new hours.
    PeriodResult Save(const PeriodKey& period, long long seenVersion, const PeriodSave& save);

    // Marks the period's rows submitted. Refused over MaxHoursPerWeek when that is enforced.
    PeriodResult Submit(const PeriodKey& period, long long seenVersion);

    // Marks the period's rows approved and charges banked time the difference between the
    // period's charge and what it was charged before. Refused when the period holds no time.
    PeriodResult Approve(const PeriodKey& period, long long seenVersion);

    // Clears Submitted and Approved on the period's rows (ProjectApproved stays) and takes back
    // what the period was charged. The reason is kept with the period.
    PeriodResult Reject(const PeriodKey& period, long long seenVersion, const std::string& reason = {});

    // Deletes the period's rows of the billing type. Refused for approved and invoiced periods,
    // and for a submitted one where the actor may not change it.
    PeriodResult Delete(const PeriodKey& period, long long seenVersion, int billingType);

    // Marks the project's rows of every employee in start..last project-approved and writes an
    // audit row for `shownEmployee`. Banked time does not change. Refused (nothing written)
    // when no project is named or the project has no time there.
    PeriodResult ApproveProject(const std::string& projectID, const std::string& shownEmployee, DateTime start,
                                DateTime last);

    // "This week was approved by boss at 14:02 after you opened it."
    std::string StaleMessage(const PeriodKey& period, const PeriodRecord& record);

private:
    struct Step;
    std::optional<PeriodResult> Begin(Step& step, const PeriodKey& period, long long seenVersion);
    PeriodResult Finish(Step& step, const PeriodKey& period, const std::string& action, const std::string& audit);
    void LockEmployee(const std::string& employeeID);
    PeriodRecord ReadRecord(const PeriodKey& period);
    void WriteRecord(const PeriodKey& period, const PeriodRecord& after);
    double PeriodHours(const PeriodKey& period);
    double ChargeBanked(const PeriodKey& period, double charged, double charge);
    void AddAuditRecord(const std::string& employeeID, const std::string& state, DateTime start, double bankedChange);
    bool MayChangeClosedPeriod() const;
    Result<void> ClosedToActor(const PeriodKey& period, const PeriodState& state);
    Result<void> CheckSickDays(const PeriodKey& period, const PeriodSave& save);
    Result<void> CheckWeeklyMaximum(const PeriodKey& period);
    void ReplaceRows(const PeriodKey& period, const PeriodSave& save, const PeriodState& state);
    void BookHolidays(const PeriodKey& period, const PeriodState& state);
    std::string PeriodWords(const PeriodKey& period) const;
    std::string Window(const PeriodKey& period);
    std::string Tr(const std::string& text) const;
    PeriodResult Refuse(PeriodOutcome outcome, std::string message);

    DataFns& fns_;
    TConfig& cfg_;
    PeriodActor actor_;
    Translate translate_;
};

}  // namespace hw
