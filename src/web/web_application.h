// The web application: the request handler given to HttpServer. It keeps the sessions, routes
// requests (pages, events, static and generated files) and runs the event protocol:
//
//   GET  /               the session's current page (a browser without a live session gets a
//                        new one at the start page)
//   POST /$/event        an asynchronous event (htmx): answers with the changed controls
//   POST /$/submit       a form submission (synchronous event): redirects to GET /
//   GET  /$/cache/NAME   a file generated for this session
//   POST /$/alive        the user is working on the page: the session's idle time restarts
//   GET  /$/ended        the page shown after a session has ended
//   GET  /anything       a static file of the static files folder ("/Files/x.html" included)
#pragma once

#include "web/client_command.h"
#include "web/http/http_server.h"
#include "web/static_files.h"
#include "web/text_util.h"
#include "web/web_session.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace hw::web {

class Page;
class WebSession;

struct WebSettings {
    std::string applicationName = "Web Application";
    std::chrono::seconds sessionTimeout{5 * 60};
    std::chrono::seconds cacheExpiry{2 * 60};  // generated files older than this are dropped
    std::filesystem::path cacheFolder;         // empty: the system temporary folder
    // Generated files of all sessions together; past it the oldest go first (at the sweep).
    std::uintmax_t cacheMaxBytes = std::uintmax_t{1024} * 1024 * 1024;
    std::filesystem::path staticFolder;  // empty: no static files
    std::vector<std::string> styleSheets{"/core-style.css"};
    // How often idle sessions are swept; zero: no sweeping thread (call SweepIdleSessions).
    std::chrono::milliseconds sweepInterval{1000};
    // Sessions without a logged-in user, in all and per client address. A new session past a
    // cap ends the least recently used idle one of them; when every one is running a request,
    // the browser gets the "server busy" page (503). Zero: no cap.
    std::size_t maxAnonymousSessions = 1000;
    std::size_t maxAnonymousSessionsPerAddress = 100;
};

// Thrown by NewSession when the caps on sessions without a logged-in user leave no room.
class ServerBusy : public std::runtime_error {
public:
    ServerBusy() : std::runtime_error("The server is busy. Please try again in a moment.") {}
};

// An event as the browser posts it: the form's values plus the event's own fields.
struct EventRequest {
    std::string csrfToken;
    std::string pageId;
    std::string control;  // "" = a plain submission of the page (synchronous only)
    std::string kind = "click";
    std::string arg;
    bool async = true;
    std::string clientAddress;  // of the request; "" = unknown (the test driver)
    CookieJar cookies;          // what the request carries
    FormValues values;

    // Reads __csrf, __page, __event, __kind and __arg from the posted form.
    static EventRequest FromForm(FormValues values, bool async);
};

enum class EventStatus {
    Done,       // the event ran (its handler may have failed and queued a message)
    Ended,      // the session has ended
    Forbidden,  // wrong CSRF token
    StalePage,  // posted from a page that is no longer the current one
    Refused,    // unknown, hidden or disabled control, or an event it does not offer
};

struct EventResult {
    EventStatus status = EventStatus::Refused;
    bool pageSwitched = false;  // the browser must load the page again
    bool sessionEnded = false;  // Terminate ran; endText is to be shown
    std::string endText;
    std::string newSessionId;             // set when the handler regenerated the id
    std::string answer;                   // asynchronous events: out-of-band updates and commands
    std::vector<ClientCommand> commands;  // asynchronous events: the commands in the answer
    std::vector<OutgoingCookie> cookies;  // what the handler set in the browser
};

struct RenderedPage {
    bool ended = false;   // the session has ended
    std::string endText;  // why, when the request ended it
    std::string html;
    std::vector<ClientCommand> commands;  // the start-up commands in the page
};

class WebApplication {
public:
    explicit WebApplication(WebSettings settings);
    ~WebApplication();  // stops the sweeper and ends every session
    WebApplication(const WebApplication&) = delete;
    WebApplication& operator=(const WebApplication&) = delete;

    const WebSettings& Settings() const { return settings_; }
    std::chrono::seconds SessionTimeout() const { return std::chrono::seconds(sessionTimeout_.load()); }
    void SetSessionTimeout(std::chrono::seconds timeout) { sessionTimeout_ = timeout.count(); }

    // Set these before the first request. OnNewSession attaches the application's session
    // object; CreateStartPage returns every new session's first page; OnBrowserCheck sees the
    // browser's identification and may replace it (no browser is turned away).
    std::function<void(WebSession&)> OnNewSession;
    std::function<std::unique_ptr<Page>(WebSession&)> CreateStartPage;
    std::function<void(WebSession&, std::string& userAgent)> OnBrowserCheck;
    // Told the text of every error that a handler did not catch (it is also shown to the user).
    std::function<void(const std::string&)> OnHandlerError;
    // Runs at the start of every event and page load of a session, before anything of its page:
    // it may end the session (Terminate) or show another page, and then the event does not run.
    // Returns true when it changed controls of the page shown (the answer carries them even when
    // the event itself is refused).
    std::function<bool(WebSession&)> OnRequestStart;

    HttpResponse HandleRequest(const HttpRequest& request);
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
    std::shared_ptr<WebSession> FindSession(std::string_view id) const;
    std::size_t SessionCount() const;
    std::size_t AnonymousSessionCount() const;  // sessions without a logged-in user
    // Ends the sessions idle for longer than the time-out at `now` and drops expired generated
    // files; returns how many sessions ended. A session whose request is running is not idle.
    std::size_t SweepIdleSessions(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    void EndAllSessions();

    // ---- The page protocol without HTTP (used by the routes and by the test driver)
    EventResult DispatchEvent(WebSession& session, const EventRequest& request);
    RenderedPage RenderPage(WebSession& session);

    static constexpr std::string_view kSessionCookie = "hwsid";
    // Set on the answer of an asynchronous event that brings the next page's whole document.
    static constexpr const char* kNextPageHeader = "Hourwise-Page";

private:
    friend class WebSession;

    void Rekey(WebSession& session, const std::string& oldId);
    void RemoveSession(const std::string& id);
    void MakeRoomForAnonymousSession(const std::string& clientAddress);
    void ReturnFreedMemory();
    void BoundCacheSize(const std::vector<std::shared_ptr<WebSession>>& sessions);
    void SweepLoop(std::stop_token stop);

    HttpResponse ServePage(const HttpRequest& request);
    HttpResponse ServeEvent(const HttpRequest& request, bool async);
    HttpResponse NextPageAnswer(WebSession& session);
    HttpResponse ServeCacheFile(const HttpRequest& request, std::string_view name);
    HttpResponse ServeList(const HttpRequest& request, std::string_view id);
    HttpResponse KeepAlive(const HttpRequest& request);
    HttpResponse ServeStatic(const HttpRequest& request);
    HttpResponse EndedPage(const HttpRequest& request, std::string_view text);
    std::shared_ptr<WebSession> LiveSession(const HttpRequest& request) const;
    void RunHandler(WebSession& session, const std::function<void()>& action);
    // Runs OnRequestStart; true when it changed controls of the page.
    bool StartRequest(WebSession& session);
    void EndTerminatedSession(WebSession& session, EventResult& result);

    WebSettings settings_;
    std::unique_ptr<StaticFolder> staticFolder_;  // null when there are no static files
    std::atomic<long long> sessionTimeout_;
    mutable std::mutex sessionsMutex_;
    std::unordered_map<std::string, std::shared_ptr<WebSession>> sessions_;
    std::mutex sweepMutex_;
    std::condition_variable_any sweepWake_;
    std::atomic<std::size_t> endedSinceTrim_{0};  // sessions ended since memory was last returned
    std::jthread sweeper_;
};

}  // namespace hw::web
