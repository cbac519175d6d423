#pragma once
// The per-browser session object: the options of the session, its translator, its one database
// connection with the data functions over it, and the timesheet state that survives page moves.
#include <memory>
#include <string>

#include "config/config.h"
#include "config/localizer.h"
#include "data/datetime.h"
#include "data/db/connection.h"
#include "data/lookups/datafns.h"

namespace hw::web {
class Page;
}

namespace hw {

class TIWUserSession {
public:
    // Creates the options (Initialize with AppPath = programFolder) and the translator, then
    // connects; a failed connection is logged and leaves the session without one. A shared
    // options file that exists but cannot be read throws ConfigError.
    explicit TIWUserSession(const std::string& programFolder);
    ~TIWUserSession();
    TIWUserSession(const TIWUserSession&) = delete;
    TIWUserSession& operator=(const TIWUserSession&) = delete;

    // Opens the connection with the settings in cfg; true on success. On failure appends
    // "Could not connect to database server, check your connection settings. " + the message
    // to the error log and leaves the session without a connection. On success reloads the
    // shared options (a ConfigError from that reaches the caller).
    bool Connect();
    bool IsConnected() const { return connection_ != nullptr; }
    db::Connection& Connection();  // throws db::Error when not connected
    DataFns& Data() { return data_; }

    // The session's user-facing texts in its language (unchanged for "English").
    std::string TranslateMessage(const std::string& text);
    // The step every page runs when it is created: with a language other than English whose
    // file exists, that file becomes the translator's and the page is translated.
    void TranslatePage(web::Page& page);
    // DataPath + "Languages/" + cfg.Language + ".lng"; empty when the language is "English",
    // empty, or not a plain file name.
    std::string LanguageFilePath() const;

    // Forgets the logged-in user (logout keeps the session for the next login).
    void ForgetLogin();

    TConfig cfg;
    TLocalizer translator;
    DateTime TimeSheetDate = 0;  // period shown on the timesheet page; 0 = not chosen yet
    int BillingType = 0;         // billing type last chosen on the timesheet page
    // The session's report binding (src/reports, which this module does not know), created on
    // first use and released with the session.
    std::shared_ptr<void> reportBinding;

private:
    std::unique_ptr<db::Connection> connection_;
    DataFns data_;
};

}  // namespace hw
