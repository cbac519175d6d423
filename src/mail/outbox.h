#pragma once
// The outbox: every mail of the server is a row of MailOutbox until a mail worker
// (mail/outbox_worker.h) has handed it to the mail server. Pages and the reminder run queue mails
// here and never wait for SMTP; the worker sends them with retry and back-off, and a restart
// loses nothing.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/mail_settings.h"
#include "data/datetime.h"
#include "data/db/connection.h"

namespace hw {

// One queued mail: address lists as TMail takes them.
struct OutboxMail {
    std::string to;
    std::string cc;
    std::string bcc;  // not shown to each other
    std::string subject;
    std::string body;
    bool readReceipt = true;
};

// Tries of one mail before it is given up (Status 'failed'); the waits between them are
// RetryDelayMinutes.
inline constexpr int kOutboxMaxAttempts = 10;

// The wait after the n-th failed try (n from 1): 1, 2, 4, ... minutes, at most an hour.
double RetryDelayMinutes(int attempts);

// Queues a mail, due at once. Returns its ID, or 0 where the database cannot tell it (a protocol
// without INSERT ... RETURNING). Throws db::Error.
long long QueueMail(db::Connection& db, const OutboxMail& mail, DateTime now);

// Why a recipient's address list cannot be sent to (it cannot be read, names nobody, or holds
// a line break or another control character); empty when it can.
std::string RecipientProblem(const std::string& addresses);

// Wakes the mail worker of the process after a mail was queued (the server installs it; without
// one the worker finds the mail at its next round). Callable from any thread.
void SetOutboxNudge(std::function<void()> nudge);
void NudgeOutbox();

// Settings that the next try of one queued mail uses in place of the saved ones: the
// configuration page's test mail goes out with the settings on the page. Held by this process
// only; a mail whose settings are gone (a restart, another server's worker) uses the saved ones.
void UseSettingsForMail(long long id, const TMail& settings);
std::optional<TMail> SettingsForMail(long long id);
void ForgetSettingsForMail(long long id);

struct OutboxEntry {
    long long id = 0;
    OutboxMail mail;
    int attempts = 0;  // including the one just claimed
};

// The workers' side of the table. Several workers (several servers on one database) share it:
// a mail is sent by the worker that claims it.
class OutboxStore {
public:
    OutboxStore(db::Connection& db, std::string worker);

    // Due mails, oldest first: queued ones whose time has come, and ones claimed so long ago
    // that their worker must have died.
    std::vector<long long> DueIds(DateTime now);
    // Claims a due mail for this worker and counts the try; nullopt when another worker was
    // first or the mail is no longer due.
    std::optional<OutboxEntry> Claim(long long id, DateTime now);
    void MarkSent(long long id, DateTime now);
    // A failed try: queued again after the back-off, or given up after the last try (returns
    // true then).
    bool MarkFailed(const OutboxEntry& entry, const std::string& error, DateTime now);
    // Sent mails are kept for a while for the administrator to see, then deleted.
    void DeleteOldSent(DateTime now);

private:
    db::Connection& db_;
    std::string worker_;
};

// Minutes a claim holds before another worker may take the mail over.
inline constexpr double kOutboxClaimMinutes = 10;
// Days a sent mail stays in the table.
inline constexpr int kOutboxKeepSentDays = 30;

}  // namespace hw
