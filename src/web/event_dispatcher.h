// The page protocol without HTTP: an event posted from a page (checked against the session's CSRF
// token and current page, its values applied, its handler run, its answer drawn) and the drawing
// of a session's whole page. The routes use it, and so does the test driver.
#pragma once

#include "web/application_hooks.h"
#include "web/client_command.h"
#include "web/text_util.h"
#include "web/web_session.h"
#include "web/web_settings.h"

#include <functional>
#include <string>
#include <vector>

namespace hw::web {

class SessionTable;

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

class EventDispatcher {
public:
    // All three outlive the dispatcher.
    EventDispatcher(const WebSettings& settings, const ApplicationHooks& hooks, SessionTable& sessions);

    EventResult Dispatch(WebSession& session, const EventRequest& request);
    RenderedPage Render(WebSession& session);

private:
    // Runs an application's code: what escapes it is logged, and shown to the user instead of
    // the page it may have started to show.
    void RunHandler(WebSession& session, const std::function<void()>& action);
    // Runs OnRequestStart; true when it changed controls of the page.
    bool StartRequest(WebSession& session);
    void EndTerminatedSession(WebSession& session, EventResult& result);

    const WebSettings& settings_;
    const ApplicationHooks& hooks_;
    SessionTable& sessions_;
};

}  // namespace hw::web
