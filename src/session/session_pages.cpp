#include "session/session_pages.h"

#include "session/login_page.h"

namespace hw {

std::unique_ptr<web::Page> CreateStartPage(web::WebSession& session)
{
    return std::make_unique<TfrmLogin>(session);
}

}  // namespace hw
