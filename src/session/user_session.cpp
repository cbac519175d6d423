#include "session/user_session.h"

#include <exception>
#include <filesystem>

#include "config/folders.h"
#include "session/connection_settings.h"

namespace hw {
namespace {

constexpr const char* kConnectFailure = "Could not connect to database server, check your connection settings. ";
constexpr const char* kNoTranslation = "English";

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

TIWUserSession::TIWUserSession(const std::string& programFolder) : data_(nullptr, cfg)
{
    cfg.AppPath = IncludeTrailingPathDelimiter(programFolder);
    cfg.Initialize();
    Connect();
    BillingType = 0;
}

TIWUserSession::~TIWUserSession() = default;

bool TIWUserSession::Connect()
{
    // The old connection goes first: a session whose new settings fail has no connection.
    data_.SetConnection(nullptr);
    connection_.reset();
    try {
        std::unique_ptr<db::Connection> connection = db::Open(ConnectionSettingsOf(cfg));
        ProbeSchema(*connection);
        connection_ = std::move(connection);
    } catch (const std::exception& failure) {
        cfg.AppendToErrorLog(kConnectFailure + std::string(failure.what()));
        return false;
    }
    data_.SetConnection(connection_.get());
    cfg.LoadOptions();
    return true;
}

db::Connection& TIWUserSession::Connection()
{
    if (connection_ == nullptr)
        throw db::Error("There is no connection to the database.");
    return *connection_;
}

std::string TIWUserSession::LanguageFilePath() const
{
    if (cfg.Language == kNoTranslation || !IsPlainFileName(cfg.Language))
        return {};
    return cfg.DataPath + "Languages/" + cfg.Language + ".lng";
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
    cfg.LoginID.clear();
    cfg.EmployeeID.clear();
    cfg.SecurityLevel = UserLevel::User;
}

}  // namespace hw
