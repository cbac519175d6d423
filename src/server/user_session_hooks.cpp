// The real session hooks: kept apart from the controller so that tests of the controller can
// link without the session module's pages being built on.
#include "server/controller.h"
#include "session/session_pages.h"
#include "session/user_session.h"

namespace hw {

SessionHooks UserSessionHooks(const std::string& programFolder)
{
    SessionHooks hooks;
    hooks.attach = [programFolder](web::WebSession& session) {
        return session.EmplaceData<TIWUserSession>(programFolder).cfg.WebServerPort;
    };
    hooks.startPage = [](web::WebSession& session) { return CreateStartPage(session); };
    hooks.requestStart = [](web::WebSession& session) { return CheckAccessAtRequest(session); };
    return hooks;
}

}  // namespace hw
