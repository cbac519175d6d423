#pragma once
// The base of every page of the application. Handing a page to the session (ShowPage) runs its
// creation in one fixed order: the page is translated into the user's language (when it is not
// English and the language file exists), then the page's own IWAppFormCreate runs. A page builds
// its controls in its constructor and does the rest in IWAppFormCreate; it never translates
// itself.
#include <string>

#include "web/page.h"
#include "web/web_session.h"

namespace hw {

class DataFns;
struct SessionState;
class TConfig;
class TIWUserSession;

class AppPage : public web::Page {
public:
    AppPage(web::WebSession& session, std::string name, std::string title = {});

    // The user session object attached to the web session.
    TIWUserSession& User() const { return user_; }
    // What every page asks of its session: the options, the data functions over the session's
    // connection, the session's state, and a text in the user's language (unchanged for English).
    TConfig& Options() const;
    DataFns& Data() const;
    // Who is logged in, whose timesheet is shown: the session's state, not its options.
    SessionState& State() const;
    std::string Tr(const std::string& text) const;

    // The user's level or UserCanChangeAccounts changed while the page was shown (an
    // administrator's change, seen at the start of this request): a page that offers actions by
    // rights shows them anew. Its handlers ask the rights again in any case.
    virtual void AccessChanged() {}
    // An administrator is correcting the connection settings on this page: a session without a
    // database leaves the page in place rather than trying the settings again under it.
    virtual bool RepairingConnection() const { return false; }

protected:
    // The page's own creation, after the translation; an exception is shown like a handler's.
    virtual void IWAppFormCreate() {}

private:
    void Create() final;

    TIWUserSession& user_;
};

}  // namespace hw
