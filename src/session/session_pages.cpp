#include "session/session_pages.h"

#include "session/app_page.h"
#include "session/login_page.h"
#include "session/password_page.h"
#include "session/user_session.h"

namespace hw {
namespace {

constexpr const char* kAccountChanged = "Your session has ended because your account was changed. Please log in again.";

// A session that could not reach the database tries again at each request, so that a visitor
// who came during an outage finds the login page once it is over. An administrator who has
// given the setup password and is correcting the settings is left to finish.
bool Reconnected(web::WebSession& session, TIWUserSession& user)
{
    if (const auto* page = dynamic_cast<const AppPage*>(&session.CurrentPage());
        page != nullptr && page->RepairingConnection())
        return false;
    if (!user.Connect())
        return false;
    session.ShowPage(std::make_unique<TfrmLogin>(session));
    return true;
}

}  // namespace

std::unique_ptr<web::Page> CreateStartPage(web::WebSession& session)
{
    return std::make_unique<TfrmLogin>(session);
}

bool CheckAccessAtRequest(web::WebSession& session)
{
    TIWUserSession* user = session.TryData<TIWUserSession>();
    if (user == nullptr)
        return false;
    if (!user->IsConnected() && Reconnected(session, *user))
        return false;
    const AccessSnapshot::Outcome outcome = user->RefreshAccess();
    if (outcome == AccessSnapshot::Outcome::AccountGone) {
        user->ForgetLogin();
        session.Terminate(user->TranslateMessage(kAccountChanged));
        return false;
    }
    if (user->MustChangePassword() && !dynamic_cast<TfrmChangePassword*>(&session.CurrentPage())) {
        session.ShowPage(std::make_unique<TfrmChangePassword>(session));
        return false;
    }
    if (outcome != AccessSnapshot::Outcome::Changed)
        return false;
    if (auto* page = dynamic_cast<AppPage*>(&session.CurrentPage()))
        page->AccessChanged();
    return true;
}

}  // namespace hw
