/*
 * Wires the request handler's parts together and runs the background sweep. The constructor builds
 * the session table, the event dispatcher and the routes in that order, since each later part
 * takes the earlier ones, and then may start the sweeper thread. Requests reach the routes through
 * HandleRequest, while QuickResponse answers static paths without a session. The destructor joins
 * the sweeper before it ends the sessions, so that thread is no longer sweeping while they are
 * taken down.
 */
#include "web/web_application.h"

#include <filesystem>
#include <utility>

namespace hw::web {

namespace {

// Generated files go to the system's temporary folder unless the settings name one.
WebSettings WithCacheFolder(WebSettings settings)
{
    if (settings.cacheFolder.empty())
        settings.cacheFolder = std::filesystem::temp_directory_path();
    std::filesystem::create_directories(settings.cacheFolder);
    return settings;
}

}  // namespace

WebApplication::WebApplication(WebSettings settings)
    : settings_(WithCacheFolder(std::move(settings))),
      sessions_(*this, settings_, *this),
      events_(settings_, *this, sessions_),
      routes_(settings_, *this, sessions_, events_)
{
    // With a zero or negative interval no thread starts, and sweeping is left to callers of
    // SweepIdleSessions.
    if (settings_.sweepInterval.count() > 0) {
        sweeper_ = std::jthread([this](std::stop_token stop) { SweepLoop(stop); });
    }
}

WebApplication::~WebApplication()
{
    if (sweeper_.joinable()) {
        sweeper_.request_stop();
        sweepWake_.notify_all();
        sweeper_.join();
    }
    EndAllSessions();
}

void WebApplication::SweepLoop(std::stop_token stop)
{
    std::unique_lock lock(sweepMutex_);
    while (!stop.stop_requested()) {
        // The predicate is always false, so a stray wake-up starts no sweep: the wait ends when
        // the interval has passed or a stop is requested.
        sweepWake_.wait_for(lock, stop, settings_.sweepInterval, [] { return false; });
        if (stop.stop_requested())
            break;
        lock.unlock();
        SweepIdleSessions();
        sessions_.ReturnFreedMemory();
        lock.lock();
    }
}

std::shared_ptr<WebSession> WebApplication::NewSession(bool secure, std::string userAgent, std::string clientAddress)
{
    Result<std::shared_ptr<WebSession>> session =
        sessions_.Create(secure, std::move(userAgent), std::move(clientAddress));
    if (!session)
        throw ServerBusy();
    return std::move(session.Value());
}

std::string WebApplication::RequestQueueKey(const HttpRequest& request)
{
    // Static files need no session: they never wait behind a session's slow event.
    if (WebRoutes::IsStaticRoute(request.path))
        return {};
    return request.Cookie(kSessionCookie);
}

std::optional<HttpResponse> WebApplication::QuickResponse(const HttpRequest& request)
{
    // The same answer as HandleRequest's, for the routes that touch no session.
    if (!WebRoutes::IsStaticRoute(request.path))
        return std::nullopt;
    return HandleRequest(request);
}

}  // namespace hw::web
