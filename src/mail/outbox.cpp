/*
 * Keeps mails as rows of MailOutbox and moves them through the states queued, sending, sent and
 * failed. QueueMail inserts a row; OutboxStore lists the due ones, claims one by a conditional
 * update and records how the try ended, and a later mark changes the row only while the claim is
 * still this worker's. Beside the table, two process-wide slots, each with its own mutex, hold the
 * callback that wakes the worker and the settings kept for single mails.
 */
#include "mail/outbox.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "data/datefns.h"
#include "data/dialect.h"
#include "mail_text/address_list.h"

namespace hw {
namespace {

// Date arithmetic here counts in days, so a minute is 1/1440 and the ten minutes of a claim are
// about 0.0069.
constexpr double kMinute = 1.0 / (24 * 60);
constexpr std::size_t kErrorColumnSize = 255;

struct NudgeSlot {
    std::mutex mutex;
    std::function<void()> nudge;
};

NudgeSlot& Nudge()
{
    static NudgeSlot slot;
    return slot;
}

struct SettingsSlot {
    std::mutex mutex;
    std::map<long long, TMail> byId;
};

SettingsSlot& Settings()
{
    static SettingsSlot slot;
    return slot;
}

// SQLite, PostgreSQL and MariaDB give the generated ID back with INSERT ... RETURNING.
bool InsertReturns(db::Connection& db)
{
    const std::string& protocol = db.Protocol();
    if (IsSqliteProtocol(protocol) || IsPostgreSqlProtocol(protocol))
        return true;
    if (!IsMySqlProtocol(protocol))
        return false;
    // MySQL and MariaDB share a protocol here, so the server's version text has to tell them
    // apart. This costs one more query for each mail queued over that protocol.
    const db::Rows rows = db.Query("SELECT VERSION() AS v");
    return !rows.empty() && rows.front().Text("v").find("MariaDB") != std::string::npos;
}

// The text cut to the column's size, never inside a UTF-8 sequence.
std::string FitColumn(std::string text)
{
    if (text.size() <= kErrorColumnSize)
        return text;
    std::size_t end = kErrorColumnSize;
    // text[end] is the first byte to be cut off. While it is a continuation byte the cut would
    // split a character, so it moves back: a two-byte character at 254 and 255 is dropped whole
    // and 254 bytes remain.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::string Stamp(const db::Connection& db, DateTime t)
{
    return SqlDateTimeLiteral(db.Protocol(), t);
}

}  // namespace

double RetryDelayMinutes(int attempts)
{
    // The first failure gives 2^0 = 1 minute, the fourth 8, and the seventh 64, which is cut to
    // 60. A count below 1 is treated like the first.
    return std::min(60.0, std::pow(2.0, std::max(0, attempts - 1)));
}

long long QueueMail(db::Connection& db, const OutboxMail& mail, DateTime now)
{
    const std::string sql =
        "INSERT INTO MailOutbox (QueuedAt,Recipients,CopyRecipients,BlindRecipients,Subject,Body,ReadReceipt,Status,"
        "Attempts,NextAttemptAt) VALUES (" +
        Stamp(db, now) + ",:to,:cc,:bcc,:subject,:body,:receipt,'queued',0," + Stamp(db, now) + ")";
    const db::Values values = {mail.to, mail.cc, mail.bcc, mail.subject, mail.body, mail.readReceipt};
    if (InsertReturns(db)) {
        const db::Rows rows = db.Query(sql + " RETURNING ID", values);
        return rows.empty() ? 0 : rows.front().Int("ID");
    }
    db.Execute(sql, values);
    return 0;
}

std::string RecipientProblem(const std::string& addresses)
{
    // The bytes are compared as unsigned, so UTF-8 bytes from 0x80 up are not mistaken for control
    // characters. A tab is refused too.
    for (const unsigned char c : addresses)
        if (c < 0x20 || c == 0x7F)
            return "a line break or another control character";
    const AddressListResult read = ParseAddressList(addresses);
    if (!read.error.empty())
        return read.error;
    return read.mailboxes.empty() ? "no address" : "";
}

void SetOutboxNudge(std::function<void()> nudge)
{
    std::lock_guard lock(Nudge().mutex);
    Nudge().nudge = std::move(nudge);
}

void NudgeOutbox()
{
    // The callback is copied under the lock and called after it is released, so a slow one holds
    // up nobody and one that calls SetOutboxNudge does not deadlock.
    std::function<void()> nudge;
    {
        std::lock_guard lock(Nudge().mutex);
        nudge = Nudge().nudge;
    }
    if (nudge)
        nudge();
}

void UseSettingsForMail(long long id, const TMail& settings)
{
    // 0 is QueueMail's answer for an unknown ID; settings stored under it would belong to no
    // particular mail.
    if (id == 0)
        return;
    std::lock_guard lock(Settings().mutex);
    Settings().byId[id] = settings;
}

std::optional<TMail> SettingsForMail(long long id)
{
    std::lock_guard lock(Settings().mutex);
    const auto found = Settings().byId.find(id);
    if (found == Settings().byId.end())
        return std::nullopt;
    // The copy is made while the lock is held, because another thread may erase the entry right
    // after.
    return found->second;
}

void ForgetSettingsForMail(long long id)
{
    std::lock_guard lock(Settings().mutex);
    Settings().byId.erase(id);
}

OutboxStore::OutboxStore(db::Connection& db, std::string worker) : db_(db), worker_(std::move(worker)) {}

std::vector<long long> OutboxStore::DueIds(DateTime now)
{
    std::vector<long long> ids;
    for (const db::Row& row : db_.Query("SELECT ID FROM MailOutbox WHERE (Status='queued' AND NextAttemptAt<=" +
                                        Stamp(db_, now) + ") OR (Status='sending' AND ClaimedAt<" +
                                        Stamp(db_, now - kOutboxClaimMinutes * kMinute) + ") ORDER BY ID"))
        ids.push_back(row.Int(0));
    return ids;
}

std::optional<OutboxEntry> OutboxStore::Claim(long long id, DateTime now)
{
    // The conditions of DueIds again: of two workers that both saw the mail due, one changes it.
    const long long claimed = db_.Execute(
        "UPDATE MailOutbox SET Status='sending', ClaimedBy=:worker, ClaimedAt=" + Stamp(db_, now) +
            ", Attempts=Attempts+1 WHERE ID=:id AND ((Status='queued' AND NextAttemptAt<=" + Stamp(db_, now) +
            ") OR (Status='sending' AND ClaimedAt<" + Stamp(db_, now - kOutboxClaimMinutes * kMinute) + "))",
        {worker_, id});
    if (claimed != 1)
        return std::nullopt;
    // Read after the update, so Attempts already includes this try and is 1 for a first one. The
    // values follow the order of the placeholders, which is the reverse of the update's.
    const db::Rows rows = db_.Query(
        "SELECT Recipients,CopyRecipients,BlindRecipients,Subject,Body,ReadReceipt,Attempts FROM MailOutbox "
        "WHERE ID=:id AND ClaimedBy=:worker",
        {id, worker_});
    if (rows.empty())
        return std::nullopt;
    const db::Row& row = rows.front();
    OutboxEntry entry;
    entry.id = id;
    entry.mail = OutboxMail{row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4), row.Bool(5)};
    entry.attempts = static_cast<int>(row.Int(6));
    return entry;
}

// Matching ClaimedBy as well as the ID means that a worker whose claim was taken over by another
// changes nothing here.
void OutboxStore::MarkSent(long long id, DateTime now)
{
    db_.Execute("UPDATE MailOutbox SET Status='sent', SentAt=" + Stamp(db_, now) +
                    ", LastError='' WHERE ID=:id AND ClaimedBy=:worker",
                {id, worker_});
}

bool OutboxStore::MarkFailed(const OutboxEntry& entry, const std::string& error, DateTime now)
{
    // Claim has already counted this try, so the tenth failure gives up. The nine waits before it
    // add up to 243 minutes: 1, 2, 4, 8, 16, 32 and three times 60.
    const bool givenUp = entry.attempts >= kOutboxMaxAttempts;
    const DateTime next = now + RetryDelayMinutes(entry.attempts) * kMinute;
    db_.Execute("UPDATE MailOutbox SET Status=:status, NextAttemptAt=" + Stamp(db_, next) +
                    ", LastError=:error WHERE ID=:id AND ClaimedBy=:worker",
                {givenUp ? "failed" : "queued", FitColumn(error), entry.id, worker_});
    return givenUp;
}

void OutboxStore::DeleteOldSent(DateTime now)
{
    // Failed mails do not match and stay in the table.
    db_.Execute("DELETE FROM MailOutbox WHERE Status='sent' AND SentAt<" + Stamp(db_, now - kOutboxKeepSentDays));
}

}  // namespace hw
