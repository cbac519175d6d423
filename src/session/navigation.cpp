#include "session/navigation.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "session/user_session.h"

namespace hw {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<PageKind, PageFactory> factories;
};

Registry& Pages()
{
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
    return found->second;
}

}  // namespace

void RegisterPage(PageKind kind, PageFactory factory)
{
    Registry& registry = Pages();
    std::lock_guard lock(registry.mutex);
    registry.factories[kind] = std::move(factory);
}

void ShowPage(web::WebSession& session, PageKind kind)
{
    // The factory is copied out so that a page's constructor may itself look up pages.
    const PageFactory factory = FactoryOf(kind);
    session.ShowPage(factory(session));
}

TIWUserSession& UserSession(web::WebSession& session)
{
    return session.Data<TIWUserSession>();
}

}  // namespace hw
