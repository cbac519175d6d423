/*
 * Gives pages short access to the session's TIWUserSession, which the constructor looks up once
 * and keeps by reference. The accessors hand out references into it, so a page's changes are the
 * session's changes.
 */
#include "session/app_page.h"

#include "session/navigation.h"
#include "session/user_session.h"

namespace hw {

AppPage::AppPage(web::WebSession& session, std::string name, std::string title)
    : web::Page(session, std::move(name), std::move(title)), user_(UserSession(session))
{}

TConfig& AppPage::Options() const
{
    return user_.cfg;
}

DataFns& AppPage::Data() const
{
    return user_.Data();
}

SessionState& AppPage::State() const
{
    return user_.state;
}

std::string AppPage::Tr(const std::string& text) const
{
    return user_.TranslateMessage(text);
}

void AppPage::Create()
{
    user_.TranslatePage(*this);
    IWAppFormCreate();
}

}  // namespace hw
