#pragma once
// The reminder e-mails: a timer of the server (mail/reminder_timer.h) checks while
// SendEmailReminders is on, and at most once every seven days across all processes that share
// the data folder, active employees who did not submit the previous period get one common
// reminder (each sees only their own address), and (when managers approve timesheets) each
// manager gets the list of their employees with unapproved time. The mails go into the outbox
// (mail/outbox.h); the run never waits for the mail server.
//
// Processes coordinate through "LastCheck" and "Lock" of the shared options file, read and
// written under SharedOptionsLock; a run writes back only those two keys.
#include <functional>
#include <string>

#include "config/config.h"
#include "data/datetime.h"
#include "data/lookups/datafns.h"

namespace hw {

struct PreviousPeriod {
    DateTime first = 0;
    DateTime last = 0;
};

// The period before the current one: daily yesterday; weekly the seven days before this week's
// start; bi-weekly the fourteen; monthly the previous calendar month; any other entry period day
// 0 (30 December 1899). The week starts on startOfWeek (0 Sunday ... 6 Saturday).
PreviousPeriod GetPreviousPeriod(int entryPeriod, int startOfWeek, DateTime today);

// What the process remembers of its runs beyond the options file: a run whose "LastCheck"
// could not be written still counts for its seven days.
struct ReminderMemory {
    DateTime lastCheck = 0;
};

class ReminderRun {
public:
    using Translate = std::function<std::string(const std::string&)>;
    using Clock = std::function<DateTime()>;

    // now: the server's clock (tests give their own). memory: kept by the caller from run to
    // run; may be null.
    ReminderRun(DataFns& fns, TConfig& cfg, Translate translate, Clock now = &Now, ReminderMemory* memory = nullptr);

    // The whole check. Returns true when a run took place (the last check was more than seven
    // days ago and no other run started within the hour). A run that queued its mails (or found
    // nobody to remind) counts as the last check. A failure of the options file or of the
    // manager part is thrown on after the lock has been cleared; a failure of the
    // missing-timesheet mail goes to the error log and leaves the last check, so that the next
    // check runs again.
    bool SendReminders();

    // Addresses of active employees with an address, started by the end of the previous period,
    // and no submitted or approved row in it, joined with ", ". An address that cannot be used
    // is written to the error log and left out.
    std::string GetMissingTimesheetRecipients();
    void SendManagerReminders();
    // Queues one manager mail to the address already in the mail sender's Too.
    void SendUnapprovedMail(const std::string& list);

private:
    bool TryStartRun(DateTime now);
    void EndRun();
    bool WriteRunValues();
    bool QueueMissingTimesheetMail();
    bool UsableAddress(const std::string& employeeID, const std::string& address) const;
    void Queue(const std::string& to, const std::string& bcc, const std::string& subject, const std::string& body);
    PreviousPeriod Period();
    std::string PeriodTest();
    std::string Text(const std::string& text) const;

    DataFns& fns_;
    TConfig& cfg_;
    Translate translate_;
    Clock now_;
    ReminderMemory* memory_;
};

// The caption of the progress lines shown in the server window while manager mails go out.
inline constexpr const char* kManagerReminderCaption = "Sending Manager Reminder Emails";

}  // namespace hw
