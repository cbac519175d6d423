#include "session/session_pages.h"

#include "session/config_network_page.h"
#include "session/login_page.h"
#include "session/navigation.h"
#include "session/placeholder_pages.h"

namespace hw {

void RegisterSessionPages()
{
    RegisterPlaceholderPages();
    RegisterPage(PageKind::Login, [](web::WebSession& session) { return std::make_unique<TfrmLogin>(session); });
    RegisterPage(PageKind::Config,
                 [](web::WebSession& session) { return std::make_unique<TfrmConfig>(session, false); });
}

std::unique_ptr<web::Page> CreateStartPage(web::WebSession& session)
{
    return std::make_unique<TfrmLogin>(session);
}

}  // namespace hw
