/*
 * Decides whether a reminder run is due, claims it through the shared options file and queues the
 * mails. SendReminders leads: TryStartRun sets the lock, the manager mails go first, then the
 * common mail about missing timesheets, and EndRun clears the lock. Both kinds of mail take their
 * dates from GetPreviousPeriod. cfg_.Mail carries the last check, the lock and the current
 * manager's address between the methods.
 */
#include "mail/reminders.h"

#include <algorithm>
#include <exception>

#include "config/ini_file.h"
#include "config/options_lock.h"
#include "data/datefns.h"
#include "data/dialect.h"
#include "data/textfns.h"
#include "mail/outbox.h"
#include "mail/server_notice.h"

namespace hw {
namespace {

constexpr const char* kMailOptions = "MailOptions";
constexpr double kOneHour = 1.0 / 24;
constexpr int kDaysBetweenRuns = 7;

// Progress of the manager mails as lines in the server window: the start, every tenth part and
// the end, so that a long run shows it is moving without flooding the memo.
class ProgressLines {
public:
    ProgressLines(std::string caption, std::size_t total) : caption_(std::move(caption)), total_(total) { Show(); }
    void StepIt()
    {
        ++position_;
        // With 25 steps a tenth is 2, so every second step shows, and the last. Below ten, only
        // the start and the end show, and the size test also keeps the remainder from dividing by
        // zero.
        if (position_ == total_ || (total_ >= 10 && position_ % (total_ / 10) == 0))
            Show();
    }

private:
    void Show() const { ServerNotice(caption_ + ": " + std::to_string(position_) + " / " + std::to_string(total_)); }
    std::string caption_;
    std::size_t total_;
    std::size_t position_ = 0;
};

}  // namespace

PreviousPeriod GetPreviousPeriod(int entryPeriod, int startOfWeek, DateTime today)
{
    today = DateOf(today);
    // If today is Wednesday the 15th and weeks start on Monday (1), start is the 13th: weekly
    // gives the 6th to the 12th, and bi-weekly also ends on the 12th.
    const DateTime start = DateOf(WeekStartOn(startOfWeek + 1, today));
    switch (entryPeriod) {
    case 0:
        return {IncDay(today, -1), IncDay(today, -1)};
    case 1:
        return {IncDay(start, -7), IncDay(start, -1)};
    case 2:
        return {IncDay(start, -14), IncDay(start, -1)};
    case 3: {
        // The day before the first of this month lies in the previous month whatever its length:
        // any day in April leads to 31 March, and from there to 1 March.
        const DateTime lastOfPrevious = IncDay(FirstDayOfMonth(today), -1);
        return {FirstDayOfMonth(lastOfPrevious), lastOfPrevious};
    }
    default:
        return {0, 0};
    }
}

ReminderRun::ReminderRun(DataFns& fns, TConfig& cfg, Translate translate, Clock now, ReminderMemory* memory)
    : fns_(fns), cfg_(cfg), translate_(std::move(translate)), now_(std::move(now)), memory_(memory)
{}

std::string ReminderRun::Text(const std::string& text) const
{
    return translate_ ? translate_(text) : text;
}

PreviousPeriod ReminderRun::Period()
{
    return GetPreviousPeriod(cfg_.TimesheetEntryPeriod, cfg_.StartOfWeek, now_());
}

std::string ReminderRun::PeriodTest()
{
    const PreviousPeriod period = Period();
    const std::string& protocol = fns_.Protocol();
    // Both ends belong to the period. The leading AND means the text can only follow an existing
    // WHERE condition.
    return " AND WorkDate BETWEEN " + SqlDateLiteral(protocol, period.first) + " AND " +
           SqlDateLiteral(protocol, period.last);
}

// Reading the options, deciding and taking the lock happen for one run at a time, across
// processes too, so that two servers never both start a run.
bool ReminderRun::TryStartRun(DateTime now)
{
    const SharedOptionsLock lock(cfg_.SharedIniFile());
    // Read again under the lock, because another process may have changed LastCheck or Lock since
    // the caller loaded the options.
    cfg_.LoadOptions();
    if (memory_ != nullptr)
        cfg_.Mail.dteLastCheck = std::max(cfg_.Mail.dteLastCheck, memory_->lastCheck);
    // Whole days, strictly more than seven: after a check on the 1st, the 8th gives 1 > 1 and no
    // run, while the 9th gives 2 > 1 and runs at any hour.
    if (!(DateOf(now) - kDaysBetweenRuns > cfg_.Mail.dteLastCheck))
        return false;
    // A lock set within the last hour counts as a run still going. An older one no longer blocks,
    // so a process that ended before EndRun cannot stop the reminders for good.
    if (!(now - kOneHour > cfg_.Mail.tsLock))
        return false;
    cfg_.Mail.tsLock = now;
    WriteRunValues();
    return true;
}

void ReminderRun::EndRun()
{
    // Done before the file is touched, so the process remembers the run even when the steps below
    // fail. After a failed manager part dteLastCheck still has its old value, so the memory does
    // not advance.
    if (memory_ != nullptr)
        memory_->lastCheck = std::max(memory_->lastCheck, cfg_.Mail.dteLastCheck);
    const SharedOptionsLock lock(cfg_.SharedIniFile());
    cfg_.Mail.tsLock = 0;
    WriteRunValues();
}

// Only the run's own two values: options saved meanwhile by the configuration page stay. A
// failure is logged; the process still remembers the run (ReminderMemory).
bool ReminderRun::WriteRunValues()
{
    try {
        IniFile ini = IniFile::Open(cfg_.SharedIniFile(), cfg_.Formats());
        ini.WriteDateTime(kMailOptions, "LastCheck", cfg_.Mail.dteLastCheck);
        ini.WriteDateTime(kMailOptions, "Lock", cfg_.Mail.tsLock);
        ini.Save(FileMode::Private);
        return true;
    } catch (const std::exception& e) {
        cfg_.AppendToErrorLog(
            std::string("The reminder run could not write LastCheck and Lock to the shared options: ") + e.what());
        return false;
    }
}

bool ReminderRun::SendReminders()
{
    const DateTime now = now_();
    if (!TryStartRun(now))
        return false;
    try {
        // An exception here comes before dteLastCheck is set, so the run stays due; clearing the
        // lock lets the next check try without waiting out the hour.
        if (cfg_.ManagersApproveTimesheets)
            SendManagerReminders();
    } catch (...) {
        EndRun();
        throw;
    }
    if (QueueMissingTimesheetMail())
        cfg_.Mail.dteLastCheck = DateOf(now);
    EndRun();
    NudgeOutbox();
    return true;
}

void ReminderRun::Queue(const std::string& to, const std::string& bcc, const std::string& subject,
                        const std::string& body)
{
    // Reminders go to many people at once: no read receipts are asked of them.
    QueueMail(fns_.Db(), OutboxMail{to, "", bcc, subject, body, /*readReceipt=*/false}, now_());
}

// The reminded employees get one common mail as blind copies, so that nobody sees the others'
// addresses. Returns false when it could not be queued (the error log says why).
bool ReminderRun::QueueMissingTimesheetMail()
{
    // SendReminders calls this outside its try block, so an exception passed on from here would
    // skip EndRun and leave the lock set.
    try {
        const std::string recipients = GetMissingTimesheetRecipients();
        if (!TrimText(recipients).empty())
            Queue("", recipients, Text("Missing timesheet"),
                  Text("This is a reminder that you have not yet submitted a timesheet for last week."));
        return true;
    } catch (const std::exception& e) {
        cfg_.AppendToErrorLog(e.what());
        return false;
    }
}

// One employee's address is read alone, so that a mistyped one costs only its own reminder.
bool ReminderRun::UsableAddress(const std::string& employeeID, const std::string& address) const
{
    const std::string reason = RecipientProblem(address);
    if (reason.empty())
        return true;
    cfg_.AppendToErrorLog("No reminder for " + employeeID + ": the e-mail address \"" + address +
                          "\" cannot be used (" + reason + ").");
    return false;
}

std::string ReminderRun::GetMissingTimesheetRecipients()
{
    const PreviousPeriod period = Period();
    const std::string periodTest = PeriodTest();
    std::string result;
    // Someone who starts after the period's last day owes no timesheet for it; a missing StartDate
    // counts as already started.
    for (const db::Row& row : fns_.Db().Query(
             "SELECT EmployeeID,EMail FROM Employees WHERE EMail IS NOT NULL and EMail <> '' AND Active=" +
             cfg_.SQLTrue + " AND (StartDate IS NULL OR StartDate<=" + SqlDateLiteral(fns_.Protocol(), period.last) +
             ")")) {
        // One submitted or approved row in the period is enough to count as handed in. The
        // brackets around the OR make the employee and period tests apply to both cases.
        const db::Rows handedIn = fns_.Db().Query(
            "SELECT Approved FROM EmployeeTime WHERE EmployeeID=" + SqlTextLiteral(row.Text("EmployeeID")) +
            " AND (Submitted=" + cfg_.SQLTrue + " OR Approved=" + cfg_.SQLTrue + ")" + periodTest);
        const std::string address = TrimText(row.Text("EMail"));
        // The address is tested last, so a bad one is logged only for someone who would have been
        // reminded.
        if (handedIn.empty() && UsableAddress(row.Text("EmployeeID"), address))
            result = JoinNonEmpty(result, ", ", address);
    }
    return result;
}

void ReminderRun::SendManagerReminders()
{
    const std::string period = PeriodTest();
    // The loop needs this order, since it closes a group whenever the manager changes. For A, A, B
    // the first B sends A's list and the flush after the loop sends B's; in the order A, B, A,
    // manager A could get two mails.
    const db::Rows rows = fns_.Db().Query(
        "SELECT EmployeeID,Manager FROM Employees WHERE Manager IS NOT NULL AND Manager <> '' ORDER BY Manager ");
    ProgressLines progress(Text(kManagerReminderCaption), rows.size());
    std::string manager, list;
    const auto flush = [&] {
        // SendUnapprovedMail takes its address from here. It is set even when empty, so that the
        // previous manager's address is never used for this list.
        cfg_.Mail.Too = TrimText(fns_.GetEmployeeEMail(manager));
        if (!TrimText(list).empty() && !cfg_.Mail.Too.empty() && UsableAddress(manager, cfg_.Mail.Too))
            SendUnapprovedMail(list);
    };
    for (const db::Row& row : rows) {
        if (row.Text("Manager") != manager) {
            // The query leaves out empty managers, so an empty name here means the first row, with
            // no group to close yet.
            if (!manager.empty())
                flush();
            manager = row.Text("Manager");
            list.clear();
        }
        const std::string employee = row.Text("EmployeeID");
        // Lists employees with at least one unapproved row in the period, submitted or not.
        // Someone with no rows at all is not listed here.
        if (!fns_.Db()
                 .Query("SELECT EmployeeID FROM EmployeeTime WHERE EmployeeID=" + SqlTextLiteral(employee) +
                        " AND Approved=" + cfg_.SQLFalse + period)
                 .empty())
            list += employee + "\r\n";
        // Steps count employees, like the total, not mails.
        progress.StepIt();
    }
    if (!manager.empty())
        flush();
}

void ReminderRun::SendUnapprovedMail(const std::string& list)
{
    if (TrimText(cfg_.Mail.Too).empty())
        return;
    Queue(cfg_.Mail.Too, "", Text("Unapproved timesheets"),
          Text("This is a reminder that timesheets for the following people have not yet been approved for "
               "last week.") +
              "\r\n\r\n" + list);
}

}  // namespace hw
