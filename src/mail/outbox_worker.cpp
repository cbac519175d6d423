/*
 * Sends the due mails of the outbox in rounds. SendDueMails takes a connection and turns
 * exceptions into error log lines; SendWith claims each mail before SendOne sends it, then marks
 * it sent or failed. The stop flag, which another thread may set, is checked between mails and
 * also passed to the sender.
 */
#include "mail/outbox_worker.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <exception>
#include <random>

#include "mail/mail_sender.h"
#include "mail/outbox.h"

namespace hw {
namespace {

std::string WorkerName()
{
    std::array<char, 256> host{};
    // One byte less than the array is offered, so the last one stays zero and ends the string even
    // if a long name is cut without a terminator.
    if (gethostname(host.data(), host.size() - 1) != 0)
        host[0] = '\0';
    // The random part keeps names distinct when a process ID is used again on the same host;
    // claims are matched by this name.
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", random());
    return std::string(host.data()) + ":" + std::to_string(getpid()) + ":" + suffix;
}

}  // namespace

OutboxWorker::OutboxWorker(Sources sources, Clock now)
    : sources_(std::move(sources)), now_(std::move(now)), name_(WorkerName())
{}

void OutboxWorker::ReportTrouble(const std::string& line)
{
    // A database that stays away would otherwise add a line every round.
    if (line == lastTrouble_)
        return;
    lastTrouble_ = line;
    if (sources_.errorLog)
        sources_.errorLog(line);
}

int OutboxWorker::SendDueMails()
{
    try {
        const std::shared_ptr<db::Connection> db = sources_.connect();
        const int sent = SendWith(*db);
        // A round that worked forgets the last trouble, so the same failure is logged again if it
        // returns later.
        lastTrouble_.clear();
        return sent;
    } catch (const std::exception& e) {
        ReportTrouble(std::string("The mail outbox could not be sent: ") + e.what());
        return 0;
    }
}

int OutboxWorker::SendWith(db::Connection& db)
{
    OutboxStore store(db, name_);
    const std::vector<long long> due = store.DueIds(now_());
    if (due.empty())
        return 0;
    const TMail saved = sources_.settings();
    int sent = 0;
    for (const long long id : due) {
        // Mails not yet claimed keep their state and remain due for a later round or another
        // worker.
        if (stopping_)
            break;
        const std::optional<OutboxEntry> entry = store.Claim(id, now_());
        if (!entry)
            continue;
        std::string error;
        if (SendOne(saved, *entry, error)) {
            store.MarkSent(entry->id, now_());
            // Settings held for a single mail survive tries that are queued again; they are
            // dropped once it is sent or given up.
            ForgetSettingsForMail(entry->id);
            ++sent;
        } else if (store.MarkFailed(*entry, error, now_())) {
            ForgetSettingsForMail(entry->id);
            sources_.errorLog("Mail " + std::to_string(entry->id) + " (" + entry->mail.subject + ") given up after " +
                              std::to_string(entry->attempts) + " tries: " + error);
        }
    }
    store.DeleteOldSent(now_());
    return sent;
}

bool OutboxWorker::SendOne(const TMail& saved, const OutboxEntry& entry, std::string& error)
{
    // Works on a copy, so one mail's recipients, text and special settings do not reach the next
    // mail of the round.
    TMail mail = SettingsForMail(entry.id).value_or(saved);
    mail.Too = entry.mail.to;
    mail.CC = entry.mail.cc;
    mail.Bcc = entry.mail.bcc;
    mail.Subject = entry.mail.subject;
    mail.Body = entry.mail.body;
    mail.Attachment.clear();
    mail.AskReadReceipt = entry.mail.readReceipt;
    mail.ShouldStop = [this] { return stopping_.load(); };
    if (SendEmail(mail))
        return true;
    error = mail.ErrorMessage.empty() ? "The mail was not sent." : mail.ErrorMessage;
    return false;
}

}  // namespace hw
