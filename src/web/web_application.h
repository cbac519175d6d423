// The web application: the request handler given to HttpServer. It wires its parts together: the
// session table (session_table.h), the event protocol (event_dispatcher.h) and the route table
// (web_routes.h, which lists the routes), and sweeps idle sessions on a thread of its own.
#pragma once

#include "web/application_hooks.h"
#include "web/client_command.h"
#include "web/event_dispatcher.h"
#include "web/http/http_server.h"
#include "web/session_table.h"
#include "web/text_util.h"
#include "web/web_responses.h"
#include "web/web_routes.h"
#include "web/web_session.h"
#include "web/web_settings.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace hw::web {

// The hooks (OnNewSession, CreateStartPage, ...) are set on the application itself.
class WebApplication : public ApplicationHooks {
public:
    explicit WebApplication(WebSettings settings);
    ~WebApplication();  // stops the sweeper and ends every session
    WebApplication(const WebApplication&) = delete;
    WebApplication& operator=(const WebApplication&) = delete;

    const WebSettings& Settings() const { return settings_; }
    std::chrono::seconds SessionTimeout() const { return sessions_.Timeout(); }
    void SetSessionTimeout(std::chrono::seconds timeout) { sessions_.SetTimeout(timeout); }

    HttpResponse HandleRequest(const HttpRequest& request) { return routes_.Handle(request); }
    RequestHandler Handler()
    {
        return [this](const HttpRequest& request) { return HandleRequest(request); };
    }
    // The transport's queue key (ListenerOptions::queueKey): the session cookie of the routes
    // that lock a session, so that a session's requests wait in line without holding workers.
    static std::string RequestQueueKey(const HttpRequest& request);
    // The transport's quick handler (ListenerOptions::quickHandler): the static files routes,
    // which need no session; nothing for the routes of pages and events.
    std::optional<HttpResponse> QuickResponse(const HttpRequest& request);
    QuickHandler QuickHandlerOf()
    {
        return [this](const HttpRequest& request) { return QuickResponse(request); };
    }

    // ---- Sessions
    // Creates a session with its start page; throws when a callback fails, and ServerBusy when
    // the caps on sessions without a logged-in user leave no room.
    std::shared_ptr<WebSession> NewSession(bool secure, std::string userAgent = {}, std::string clientAddress = {});
    std::shared_ptr<WebSession> FindSession(std::string_view id) const { return sessions_.Find(id); }
    std::size_t SessionCount() const { return sessions_.Count(); }
    std::size_t AnonymousSessionCount() const { return sessions_.AnonymousCount(); }
    // Ends the sessions idle for longer than the time-out at `now` and drops expired generated
    // files; returns how many sessions ended. A session whose request is running is not idle.
    std::size_t SweepIdleSessions(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now())
    {
        return sessions_.SweepIdle(now);
    }
    void EndAllSessions() { sessions_.EndAll(); }

    // ---- The page protocol without HTTP (used by the routes and by the test driver)
    EventResult DispatchEvent(WebSession& session, const EventRequest& request)
    {
        return events_.Dispatch(session, request);
    }
    RenderedPage RenderPage(WebSession& session) { return events_.Render(session); }

    static constexpr std::string_view kSessionCookie = web::kSessionCookie;
    static constexpr const char* kNextPageHeader = WebRoutes::kNextPageHeader;

private:
    friend class WebSession;

    void Rekey(const WebSession& session, const std::string& oldId) { sessions_.Rekey(session, oldId); }
    void SweepLoop(std::stop_token stop);

    WebSettings settings_;
    SessionTable sessions_;
    EventDispatcher events_;
    WebRoutes routes_;
    std::mutex sweepMutex_;
    std::condition_variable_any sweepWake_;
    std::jthread sweeper_;
};

}  // namespace hw::web
