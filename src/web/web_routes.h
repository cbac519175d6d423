// The route table of a web application: what each request path and method leads to.
//
//   GET  /               the session's current page (a browser without a live session gets a
//                        new one at the start page)
//   POST /$/event        an asynchronous event (htmx): answers with the changed controls
//   POST /$/submit       a form submission (synchronous event): redirects to GET /
//   GET  /$/cache/NAME   a file generated for this session
//   GET  /$/list/ID      a large pick-list of a page drawn for this session
//   POST /$/alive        the user is working on the page: the session's idle time restarts
//   GET  /$/ended        the page shown after a session has ended
//   GET  /anything       a static file of the static files folder ("/Files/x.html" included)
#pragma once

#include "web/application_hooks.h"
#include "web/http/http_server.h"
#include "web/static_files.h"
#include "web/web_settings.h"

#include <memory>
#include <string>
#include <string_view>

namespace hw::web {

class EventDispatcher;
class SessionTable;
class WebSession;

class WebRoutes {
public:
    // All four outlive the routes.
    WebRoutes(const WebSettings& settings, const ApplicationHooks& hooks, SessionTable& sessions,
              EventDispatcher& events);

    HttpResponse Handle(const HttpRequest& request);
    // Static files need no session: the routes that touch none.
    static bool IsStaticRoute(std::string_view path);

    // Set on the answer of an asynchronous event that brings the next page's whole document.
    static constexpr const char* kNextPageHeader = "Hourwise-Page";

private:
    HttpResponse ServePage(const HttpRequest& request);
    HttpResponse ServeEvent(const HttpRequest& request, bool async);
    HttpResponse NextPageAnswer(WebSession& session);
    HttpResponse ServeCacheFile(const HttpRequest& request, std::string_view name);
    HttpResponse ServeList(const HttpRequest& request, std::string_view id);
    HttpResponse KeepAlive(const HttpRequest& request);
    HttpResponse ServeStatic(const HttpRequest& request);
    HttpResponse EndedPage(const HttpRequest& request, std::string_view text);
    std::shared_ptr<WebSession> LiveSession(const HttpRequest& request) const;

    const WebSettings& settings_;
    const ApplicationHooks& hooks_;
    SessionTable& sessions_;
    EventDispatcher& events_;
    std::unique_ptr<StaticFolder> staticFolder_;  // null when there are no static files
};

}  // namespace hw::web
