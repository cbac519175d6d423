#include "session/app_page.h"

#include "session/navigation.h"
#include "session/user_session.h"

namespace hw {

AppPage::AppPage(web::WebSession& session, std::string name, std::string title)
    : web::Page(session, std::move(name), std::move(title)), user_(UserSession(session))
{}

void AppPage::Create()
{
    user_.TranslatePage(*this);
    IWAppFormCreate();
}

}  // namespace hw
