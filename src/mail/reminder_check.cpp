/*
 * Builds fresh options, a connection and a run for each check, and turns exceptions into log
 * lines. Only the run memory and the last trouble are carried from one check to the next.
 */
#include "mail/reminder_check.h"

#include <exception>

#include "data/lookups/datafns.h"

namespace hw {

ReminderCheck::ReminderCheck(Sources sources, ReminderRun::Clock now)
    : sources_(std::move(sources)), now_(std::move(now))
{}

bool ReminderCheck::Run()
{
    std::unique_ptr<TConfig> cfg;
    try {
        cfg = sources_.config();
        cfg->LoadOptions();
        if (!cfg->SendEmailReminders)
            return false;
        const std::shared_ptr<db::Connection> db = sources_.connect(*cfg);
        SessionState noSession;  // the run acts for no logged-in user
        DataFns fns(db.get(), *cfg, noSession);
        ReminderRun run(fns, *cfg, sources_.translator ? sources_.translator(*cfg) : nullptr, now_, &memory_);
        const bool ran = run.SendReminders();
        // Reached only when nothing threw, so a failure that comes back after a completed run is
        // logged again.
        lastTrouble_.clear();
        return ran;
    } catch (const std::exception& e) {
        const std::string line = std::string("The reminder check failed: ") + e.what();
        // cfg is null when the config source itself threw; there is no error log to write to then.
        if (cfg != nullptr && line != lastTrouble_)
            cfg->AppendToErrorLog(line);
        lastTrouble_ = line;
        return false;
    }
}

}  // namespace hw
