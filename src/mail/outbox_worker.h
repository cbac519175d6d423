#pragma once
// The mail worker of the server: sends the due mails of the outbox (mail/outbox.h) one after
// the other with the saved mail settings, outside every browser request. A failed try is written
// to the mail log by the sender and tried again after the back-off; a mail is given up after
// kOutboxMaxAttempts tries (the error log says so).
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "config/mail_settings.h"
#include "data/datetime.h"
#include "data/db/connection.h"

namespace hw {

struct OutboxEntry;

class OutboxWorker {
public:
    struct Sources {
        // The saved mail settings, read afresh for each round (the configuration page may have
        // changed them). Throws on failure.
        std::function<TMail()> settings;
        // A connection to the database for one round; it goes back when released.
        std::function<std::shared_ptr<db::Connection>()> connect;
        // A line for the error log.
        std::function<void(const std::string&)> errorLog;
    };
    using Clock = std::function<DateTime()>;

    explicit OutboxWorker(Sources sources, Clock now = &Now);

    // One round: every due mail tried once. Returns how many were sent. Failures of the
    // database or the settings go to the error log (once until the next round that works).
    int SendDueMails();
    // Makes a running round end after the mail it is sending (an SMTP conversation is abandoned).
    void RequestStop() { stopping_ = true; }

    // This worker's name in ClaimedBy: host, process and a random part.
    const std::string& Name() const { return name_; }

private:
    int SendWith(db::Connection& db);
    bool SendOne(const TMail& saved, const OutboxEntry& entry, std::string& error);
    void ReportTrouble(const std::string& line);

    Sources sources_;
    Clock now_;
    std::string name_;
    std::string lastTrouble_;
    std::atomic<bool> stopping_ = false;
};

}  // namespace hw
