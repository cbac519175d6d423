/*
 * Keeps a process-wide table from page kind to factory and uses it to build and show pages.
 * RegisterPage fills the table; ShowPage checks the user's present rights, then has CreatePage
 * look up the factory and run it. The table is locked for lookups and registrations, not while a
 * factory runs.
 */
#include "session/navigation.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "session/access_rights.h"
#include "session/user_session.h"

namespace hw {
namespace {

struct Registered {
    PageFactory factory;
    Registration registration;
};

struct Registry {
    std::mutex mutex;
    std::map<PageKind, Registered> factories;
};

Registry& Pages()
{
    // Built on first use, so a registration made during static initialisation finds it ready.
    static Registry registry;
    return registry;
}

PageFactory FactoryOf(PageKind kind)
{
    Registry& registry = Pages();
    std::lock_guard lock(registry.mutex);
    auto found = registry.factories.find(kind);
    if (found == registry.factories.end())
        throw std::logic_error("No page is registered for page kind " + std::to_string(static_cast<int>(kind)));
    return found->second.factory;
}

}  // namespace

void RegisterPage(PageKind kind, PageFactory factory, Registration registration)
{
    Registry& registry = Pages();
    std::lock_guard lock(registry.mutex);
    auto found = registry.factories.find(kind);
    if (found != registry.factories.end() && registration == Registration::StandIn &&
        found->second.registration == Registration::Page)
        return;
    registry.factories[kind] = Registered{std::move(factory), registration};
}

std::unique_ptr<web::Page> CreatePage(web::WebSession& session, PageKind kind)
{
    // The factory is copied out so that a page's constructor may itself look up pages.
    const PageFactory factory = FactoryOf(kind);
    return factory(session);
}

// The rights check precedes CreatePage, so a refused user does not set off the target page's
// constructor.
void ShowPage(web::WebSession& session, PageKind kind)
{
    // The navigation entries were decided when their page was built; the rights are those of now.
    if (TIWUserSession* user = session.TryData<TIWUserSession>(); user && !MayOpenPage(ActorOf(*user), kind)) {
        session.ShowMessage(user->TranslateMessage(kMayNotOpenPage));
        return;
    }
    session.ShowPage(CreatePage(session, kind));
}

TIWUserSession& UserSession(web::WebSession& session)
{
    return session.Data<TIWUserSession>();
}

}  // namespace hw
