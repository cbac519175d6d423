#include "session/session_pages.h"

#include "session/app_page.h"
#include "session/login_page.h"
#include "session/password_page.h"
#include "session/user_session.h"

namespace hw {
namespace {

constexpr const char* kAccountChanged = "Your session has ended because your account was changed. Please log in again.";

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
