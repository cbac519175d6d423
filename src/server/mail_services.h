#pragma once
// The mail work of the server process, off every browser request: the outbox worker (sends
// queued mails, woken when a mail is queued and every few seconds for retries and for mails
// queued by other servers on the database) and the reminder timer (checks every quarter hour
// and when a timesheet page asks, at most once a minute). Both read the installation's options
// from the program folder's machine options, as a session does.
#include <memory>
#include <string>

#include "mail/background_loop.h"
#include "mail/outbox_worker.h"
#include "mail/reminder_check.h"

namespace hw {

class MailServices {
public:
    // Starts both threads and installs the wake-ups (NudgeOutbox, the timesheet page's
    // reminder hook).
    explicit MailServices(const std::string& programFolder);
    // Removes the wake-ups and stops the threads (a mail being sent is abandoned and tried again
    // later).
    ~MailServices();
    MailServices(const MailServices&) = delete;
    MailServices& operator=(const MailServices&) = delete;

private:
    OutboxWorker worker_;
    ReminderCheck reminders_;
    std::unique_ptr<BackgroundLoop> outboxLoop_;
    std::unique_ptr<BackgroundLoop> reminderLoop_;
};

}  // namespace hw
