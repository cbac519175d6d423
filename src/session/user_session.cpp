#include "session/user_session.h"

#include <exception>
#include <filesystem>

#include "config/config_error.h"
#include "config/folders.h"
#include "session/connection_settings.h"
#include "web/page.h"
#include "web/web_session.h"

namespace hw {
namespace {

constexpr const char* kConnectFailure = "Could not connect to database server, check your connection settings. ";
constexpr const char* kUnavailableLog = "The database is not available: ";
constexpr const char* kNoTranslation = "English";
constexpr const char* kUnreadableMachineOptions =
    "The server cannot read its machine options file (TBHourwise.ini). The administrator finds the "
    "reason in the server's error log.";

// A language is known by its file's name; anything that could leave the languages folder is no
// language at all.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Opening the Employees table proves that the database holds the schema, not just that the
// server answers.
void ProbeSchema(db::Connection& connection)
{
    connection.Query("SELECT COUNT(*) AS N FROM Employees");
}

}  // namespace

TIWUserSession::TIWUserSession(const std::string& programFolder) : data_(nullptr, cfg, state)
{
    cfg.AppPath = IncludeTrailingPathDelimiter(programFolder);
    cfg.Initialize();
    // An options file that is there but cannot be read (for example because the process has
    // run out of file descriptors) is a fault of the server, not a fresh installation: running
    // on the defaults would offer the connection-only page to anyone.
    if (!cfg.MachineOptionsError.empty())
        throw ConfigError(kUnreadableMachineOptions);
    // The mail sender's own texts (its failures) speak the session's language.
    cfg.Mail.Translate = [this](const std::string& text) { return TranslateMessage(text); };
    Connect();
    access_.Start(cfg);
    state.BillingType = 0;
}

TIWUserSession::~TIWUserSession() = default;

bool TIWUserSession::Connect()
{
    // The old connection goes first: a session whose new settings fail has no connection.
    data_.SetConnection(nullptr);
    connection_.reset();
    const db::ConnectionSettings settings = ConnectionSettingsOf(cfg);
    try {
        db::PooledConnection probe(db::ConnectionPool::Shared(), settings);
        ProbeSchema(probe);
    } catch (const std::exception& failure) {
        cfg.AppendToErrorLog(kConnectFailure + db::DriverMessageOf(failure));
        return false;
    }
    connection_ = std::make_unique<db::PooledConnection>(
        db::ConnectionPool::Shared(), settings, [this] { ReleaseAtRequestEnd(); },
        [this](const std::string& driverMessage) { cfg.AppendToErrorLog(kUnavailableLog + driverMessage); });
    data_.SetConnection(connection_.get());
    cfg.LoadOptions();
    return true;
}

// The connection goes back to the pool when the request that took it ends, so that a session
// idle in a browser holds none.
void TIWUserSession::ReleaseAtRequestEnd()
{
    if (web::WebSession* session = web::WebSession::Current())
        session->AtRequestEnd([this] { ReleaseConnection(); });
}

void TIWUserSession::ReleaseConnection()
{
    if (connection_ != nullptr && connection_->Release())
        cfg.AppendToErrorLog("A transaction was left open at the end of a request and has been rolled back.");
}

db::Connection& TIWUserSession::Connection()
{
    if (connection_ == nullptr)
        throw db::Error("There is no connection to the database.");
    return *connection_;
}

std::string LanguageFilePathOf(const TConfig& cfg)
{
    if (cfg.Language == kNoTranslation || !IsPlainFileName(cfg.Language))
        return {};
    return cfg.DataPath + "Languages/" + cfg.Language + ".lng";
}

std::string TIWUserSession::LanguageFilePath() const
{
    return LanguageFilePathOf(cfg);
}

std::string TIWUserSession::TranslateMessage(const std::string& text)
{
    if (cfg.Language == kNoTranslation || cfg.Language.empty())
        return text;
    return translator.TranslateText(text);
}

void TIWUserSession::TranslatePage(web::Page& page)
{
    const std::string file = LanguageFilePath();
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error))
        return;
    translator.LanguageFile = file;
    translator.TranslateForm(page);
}

void TIWUserSession::ForgetLogin()
{
    state.LoginID.clear();
    state.EmployeeID.clear();
    state.SecurityLevel = UserLevel::User;
    access_.ForgetAccount();
}

AccessSnapshot::Outcome TIWUserSession::RefreshAccess()
{
    return access_.Refresh(cfg, state, IsConnected() ? &Connection() : nullptr);
}

bool TIWUserSession::MustChangePassword() const
{
    return !state.LoginID.empty() && access_.Account() && access_.Account()->mustChangePassword;
}

}  // namespace hw
