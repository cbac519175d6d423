#pragma once
// The reminder e-mails: after the timesheet page renders (while SendEmailReminders is on), at
// most once every seven days across all sessions and processes that share the data folder,
// employees who did not submit the previous period get one common reminder, and (when managers
// approve timesheets) each manager gets the list of their employees with unapproved time.
//
// Sessions coordinate through "LastCheck" and "Lock" of the shared options file, read and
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

class ReminderRun {
public:
    using Translate = std::function<std::string(const std::string&)>;
    using Clock = std::function<DateTime()>;

    // now: the server's clock (tests give their own).
    ReminderRun(DataFns& fns, TConfig& cfg, Translate translate, Clock now = &Now);

    // The whole check. Returns true when a run took place (the last check was more than seven
    // days ago and no other run started within the hour). A failure of the options file or of
    // the manager part is thrown on after the lock has been cleared; a failure of the
    // missing-timesheet mail goes to the error log.
    bool SendReminders();

    // Addresses of employees with an address and no submitted or approved row in the previous
    // period, joined with ", ".
    std::string GetMissingTimesheetRecipients();
    void SendManagerReminders();
    // Sends one manager mail to the address already in the mail sender's Too.
    void SendUnapprovedMail(const std::string& list);

private:
    bool TryStartRun(DateTime now);
    void EndRun();
    void WriteRunValues();
    void SendMissingTimesheetMail(DateTime today);
    std::string PeriodTest();
    std::string Text(const std::string& text) const;

    DataFns& fns_;
    TConfig& cfg_;
    Translate translate_;
    Clock now_;
};

// The caption of the progress lines shown in the server window while manager mails go out.
inline constexpr const char* kManagerReminderCaption = "Sending Manager Reminder Emails";

}  // namespace hw
