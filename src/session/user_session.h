#pragma once
// The per-browser session object: the options of the session, its translator, its one database
// connection with the data functions over it, and the session state that survives page moves.
#include <memory>
#include <string>

#include "config/config.h"
#include "config/session_state.h"
#include "localizer/localizer.h"
#include "data/datetime.h"
#include "data/db/connection.h"
#include "data/db/pool.h"
#include "data/lookups/datafns.h"
#include "session/access_snapshot.h"

namespace hw::web {
class Page;
}

namespace hw {

class TIWUserSession {
public:
    // Creates the options (Initialize with AppPath = programFolder) and the translator, then
    // connects; a failed connection is logged and leaves the session without one. An options
    // file that exists but cannot be read (machine or shared) throws ConfigError: the session
    // must not run on the built-in settings. The message names no folder of the server.
    explicit TIWUserSession(const std::string& programFolder);
    ~TIWUserSession();
    TIWUserSession(const TIWUserSession&) = delete;
    TIWUserSession& operator=(const TIWUserSession&) = delete;

    // Proves the settings in cfg by running a statement on a connection of the process's pool;
    // true on success. On failure appends "Could not connect to database server, check your
    // connection settings. " + the message to the error log and leaves the session without a
    // connection. On success reloads the shared options (a ConfigError from that reaches the
    // caller).
    bool Connect();
    bool IsConnected() const { return connection_ != nullptr; }
    // The session's connection. It holds a pooled connection only while a request runs: the
    // first statement takes one, and the end of the request gives it back.
    db::Connection& Connection();  // throws db::Error when not connected
    // Gives the pooled connection back now (the end of every request does it).
    void ReleaseConnection();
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

    // At the start of each request: the options and the logged-in user's level as they are now
    // (access_snapshot.h). AccountGone means the session must end.
    AccessSnapshot::Outcome RefreshAccess();
    // The logged-in user must choose a new password before any other page opens.
    bool MustChangePassword() const;
    AccessSnapshot& Access() { return access_; }

    TConfig cfg;
    TLocalizer translator;
    // Who is logged in, whose timesheet is shown, what the timesheet page chose last.
    SessionState state;

private:
    void ReleaseAtRequestEnd();

    std::unique_ptr<db::PooledConnection> connection_;
    DataFns data_;
    AccessSnapshot access_;
};

// The language file of the options' language (see TIWUserSession::LanguageFilePath), for work
// outside a session (the reminder mails).
std::string LanguageFilePathOf(const TConfig& cfg);

}  // namespace hw
