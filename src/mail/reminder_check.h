#pragma once
// The reminder check as the server's timer runs it: with the shared options of the moment,
// while SendEmailReminders is on, a ReminderRun on a connection of its own. The process
// remembers its runs (ReminderMemory), so that an options file that cannot be written does not
// make every check a run.
#include <functional>
#include <memory>
#include <string>

#include "config/config.h"
#include "data/db/connection.h"
#include "mail/reminders.h"

namespace hw {

class ReminderCheck {
public:
    struct Sources {
        // A fresh options object with the folders and the machine options (the shared options
        // are read by the run). Throws on failure.
        std::function<std::unique_ptr<TConfig>()> config;
        // A connection to the database for one check.
        std::function<std::shared_ptr<db::Connection>(const TConfig&)> connect;
        // The translation of the mails' texts for the installation's language; may be empty.
        std::function<ReminderRun::Translate(const TConfig&)> translator;
    };

    explicit ReminderCheck(Sources sources, ReminderRun::Clock now = &Now);

    // One check; true when a run took place. Failures go to the error log (the same one once
    // until a check works again).
    bool Run();

private:
    Sources sources_;
    ReminderRun::Clock now_;
    ReminderMemory memory_;
    std::string lastTrouble_;
};

}  // namespace hw
