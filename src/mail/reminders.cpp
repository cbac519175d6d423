#include "mail/reminders.h"

#include <exception>

#include "config/ini_file.h"
#include "config/options_lock.h"
#include "data/datefns.h"
#include "data/dialect.h"
#include "data/textfns.h"
#include "mail/mail_sender.h"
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
    const DateTime start = DateOf(WeekStartOn(startOfWeek + 1, today));
    switch (entryPeriod) {
    case 0:
        return {IncDay(today, -1), IncDay(today, -1)};
    case 1:
        return {IncDay(start, -7), IncDay(start, -1)};
    case 2:
        return {IncDay(start, -14), IncDay(start, -1)};
    case 3: {
        const DateTime lastOfPrevious = IncDay(FirstDayOfMonth(today), -1);
        return {FirstDayOfMonth(lastOfPrevious), lastOfPrevious};
    }
    default:
        return {0, 0};
    }
}

ReminderRun::ReminderRun(DataFns& fns, TConfig& cfg, Translate translate, Clock now)
    : fns_(fns), cfg_(cfg), translate_(std::move(translate)), now_(std::move(now))
{}

std::string ReminderRun::Text(const std::string& text) const
{
    return translate_ ? translate_(text) : text;
}

std::string ReminderRun::PeriodTest()
{
    const PreviousPeriod period = GetPreviousPeriod(cfg_.TimesheetEntryPeriod, cfg_.StartOfWeek, now_());
    const std::string& protocol = fns_.Protocol();
    return " AND WorkDate BETWEEN " + SqlDateLiteral(protocol, period.first) + " AND " +
           SqlDateLiteral(protocol, period.last);
}

// Reading the options, deciding and taking the lock happen for one session at a time, across
// processes too, so that two sessions never both start a run.
bool ReminderRun::TryStartRun(DateTime now)
{
    const SharedOptionsLock lock(cfg_.SharedIniFile());
    cfg_.LoadOptions();
    if (!(DateOf(now) - kDaysBetweenRuns > cfg_.Mail.dteLastCheck))
        return false;
    if (!(now - kOneHour > cfg_.Mail.tsLock))
        return false;
    cfg_.Mail.tsLock = now;
    WriteRunValues();
    return true;
}

void ReminderRun::EndRun()
{
    const SharedOptionsLock lock(cfg_.SharedIniFile());
    cfg_.Mail.tsLock = 0;
    WriteRunValues();
}

// Only the run's own two values: options saved meanwhile by the configuration page stay.
void ReminderRun::WriteRunValues()
{
    try {
        IniFile ini = IniFile::Open(cfg_.SharedIniFile(), cfg_.Formats());
        ini.WriteDateTime(kMailOptions, "LastCheck", cfg_.Mail.dteLastCheck);
        ini.WriteDateTime(kMailOptions, "Lock", cfg_.Mail.tsLock);
        ini.Save(FileMode::Private);
    } catch (const std::exception& e) {
        cfg_.AppendToErrorLog(e.what());
    }
}

bool ReminderRun::SendReminders()
{
    const DateTime now = now_();
    if (!TryStartRun(now))
        return false;
    try {
        if (cfg_.ManagersApproveTimesheets)
            SendManagerReminders();
    } catch (...) {
        EndRun();
        throw;
    }
    try {
        SendMissingTimesheetMail(DateOf(now));
    } catch (const std::exception& e) {
        cfg_.AppendToErrorLog(e.what());
    }
    EndRun();
    return true;
}

void ReminderRun::SendMissingTimesheetMail(DateTime today)
{
    TMail& mail = cfg_.Mail;
    mail.Too = GetMissingTimesheetRecipients();
    mail.CC.clear();
    mail.Attachment.clear();
    mail.Subject = Text("Missing timesheet");
    mail.Body = Text("This is a reminder that you have not yet submitted a timesheet for last week.");
    if (!TrimText(mail.Too).empty() && SendEmail(mail))
        mail.dteLastCheck = today;
}

std::string ReminderRun::GetMissingTimesheetRecipients()
{
    const std::string period = PeriodTest();
    std::string result;
    for (const db::Row& row : fns_.Db().Query("SELECT EmployeeID,EMail FROM Employees WHERE EMail IS NOT NULL and "
                                              "EMail <> ''")) {
        const db::Rows handedIn = fns_.Db().Query(
            "SELECT Approved FROM EmployeeTime WHERE EmployeeID=" + SqlTextLiteral(row.Text("EmployeeID")) +
            " AND (Submitted=" + cfg_.SQLTrue + " OR Approved=" + cfg_.SQLTrue + ")" + period);
        if (handedIn.empty())
            result = JoinNonEmpty(result, ", ", TrimText(row.Text("EMail")));
    }
    return result;
}

void ReminderRun::SendManagerReminders()
{
    const std::string period = PeriodTest();
    const db::Rows rows = fns_.Db().Query(
        "SELECT EmployeeID,Manager FROM Employees WHERE Manager IS NOT NULL AND Manager <> '' ORDER BY Manager ");
    ProgressLines progress(Text(kManagerReminderCaption), rows.size());
    std::string manager, list;
    const auto flush = [&] {
        cfg_.Mail.Too = fns_.GetEmployeeEMail(manager);
        if (!TrimText(list).empty())
            SendUnapprovedMail(list);
    };
    for (const db::Row& row : rows) {
        if (row.Text("Manager") != manager) {
            if (!manager.empty())
                flush();
            manager = row.Text("Manager");
            list.clear();
        }
        const std::string employee = row.Text("EmployeeID");
        if (!fns_.Db()
                 .Query("SELECT EmployeeID FROM EmployeeTime WHERE EmployeeID=" + SqlTextLiteral(employee) +
                        " AND Approved=" + cfg_.SQLFalse + period)
                 .empty())
            list += employee + "\r\n";
        progress.StepIt();
    }
    if (!manager.empty())
        flush();
}

void ReminderRun::SendUnapprovedMail(const std::string& list)
{
    TMail& mail = cfg_.Mail;
    mail.CC.clear();
    mail.Attachment.clear();
    mail.Subject = Text("Unapproved timesheets");
    mail.Body = Text(
                    "This is a reminder that timesheets for the following people have not yet been approved for "
                    "last week.") +
                "\r\n\r\n" + list;
    if (!TrimText(mail.Too).empty())
        SendEmail(mail);
}

}  // namespace hw
