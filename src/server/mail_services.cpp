/*
 * Connects the outbox worker and the reminder check to the installation's options, the shared
 * connection pool and two background loops. The options are read anew each time a configuration is
 * asked for, so a changed setting takes effect without a restart. The wake-up hooks reach into the
 * loops, so they are installed after the loops exist and removed before the loops go.
 */
#include "server/mail_services.h"

#include <chrono>
#include <exception>

#include "config/folders.h"
#include "localizer/localizer.h"
#include "data/db/pool.h"
#include "mail/outbox.h"
#include "session/connection_settings.h"
#include "session/user_session.h"
#include "timesheet/timesheet_page.h"

namespace hw {
namespace {

using namespace std::chrono_literals;

constexpr auto kOutboxPoll = 10s;
constexpr auto kReminderInterval = 15min;
constexpr auto kReminderGap = 1min;

std::unique_ptr<TConfig> InstallationConfig(const std::string& programFolder)
{
    auto cfg = std::make_unique<TConfig>();
    cfg->AppPath = IncludeTrailingPathDelimiter(programFolder);
    cfg->Initialize();
    if (!cfg->MachineOptionsError.empty())
        throw ConfigError(cfg->MachineOptionsError);
    return cfg;
}

// A connection of the process's pool, given back when the last holder lets go; one left behind
// by a failure is closed rather than kept.
std::shared_ptr<db::Connection> LeaseConnection(const TConfig& cfg)
{
    db::ConnectionPool& pool = db::ConnectionPool::Shared();
    const db::ConnectionSettings settings = ConnectionSettingsOf(cfg);
    db::Connection* connection = pool.Take(settings).release();
    // The deleter carries its own copy of the settings, as `cfg` may be gone by the time Give
    // needs them.
    return std::shared_ptr<db::Connection>(connection, [&pool, settings](db::Connection* leased) {
        pool.Give(settings, std::unique_ptr<db::Connection>(leased), std::uncaught_exceptions() == 0);
    });
}

ReminderRun::Translate TranslatorFor(const TConfig& cfg)
{
    const std::string file = LanguageFilePathOf(cfg);
    if (file.empty())
        return nullptr;
    // Shared, so the localizer outlives this call and every copy of the returned function uses the
    // same one.
    auto localizer = std::make_shared<TLocalizer>();
    localizer->LanguageFile = file;
    return [localizer](const std::string& text) { return localizer->TranslateText(text); };
}

OutboxWorker::Sources WorkerSources(const std::string& programFolder)
{
    // The settings and the connection of one round come from the same reading of the options.
    auto cfg = std::make_shared<std::unique_ptr<TConfig>>();
    OutboxWorker::Sources sources;
    // If the reading throws, the slot keeps the configuration of the last successful one; before
    // the first success it is empty.
    sources.connect = [programFolder, cfg] {
        *cfg = InstallationConfig(programFolder);
        return LeaseConnection(**cfg);
    };
    // Relies on `connect` having filled the slot; `errorLog` below also copes with an empty one.
    sources.settings = [cfg] { return (*cfg)->Mail; };
    sources.errorLog = [cfg](const std::string& line) {
        if (*cfg != nullptr)
            (*cfg)->AppendToErrorLog(line);
    };
    return sources;
}

}  // namespace

MailServices::MailServices(const std::string& programFolder)
    : worker_(WorkerSources(programFolder)),
      reminders_({[programFolder] { return InstallationConfig(programFolder); }, &LeaseConnection, &TranslatorFor})
{
    outboxLoop_ = std::make_unique<BackgroundLoop>([this] { worker_.SendDueMails(); }, kOutboxPoll);
    reminderLoop_ = std::make_unique<BackgroundLoop>([this] { reminders_.Run(); }, kReminderInterval, kReminderGap);
    SetOutboxNudge([this] { outboxLoop_->Wake(); });
    SetTimesheetReminderHook([this](web::WebSession&) { reminderLoop_->Wake(); });
}

MailServices::~MailServices()
{
    SetTimesheetReminderHook(nullptr);
    SetOutboxNudge(nullptr);
    // Told to stop before its loop is destroyed, so that a mail being sent is given up rather than
    // waited for.
    worker_.RequestStop();
    reminderLoop_.reset();
    outboxLoop_.reset();
}

}  // namespace hw
