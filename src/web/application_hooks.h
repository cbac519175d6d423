// What an application plugs into the page framework: its session object, its start page, and
// what runs when a browser arrives, a request starts or a handler fails.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace hw::web {

class Page;
class WebSession;

struct ApplicationHooks {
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
};

}  // namespace hw::web
