// One browser's session: its current page, the commands queued for the browser, its generated
// files and the application's per-session object.
#pragma once

#include "web/shared_list_store.h"
#include "web/client_command.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace hw::web {

class Control;
class Page;
class WebApplication;

// A file generated for the browser: write it at `path`, then open `url` (for example with
// OpenNewWindow).
struct CacheFile {
    std::filesystem::path path;
    std::string url;
};

// The cookies of a request, by name.
using CookieJar = std::map<std::string, std::string, std::less<>>;

// A cookie that a handler gives the browser, sent with the answer of the event: always Path=/,
// HttpOnly and SameSite=Strict, and Secure when the request came over HTTPS. A zero `maxAge`
// removes the cookie.
struct OutgoingCookie {
    std::string name;
    std::string value;
    std::chrono::seconds maxAge{0};
};

class WebSession {
public:
    using Clock = std::chrono::steady_clock;

    WebSession(WebApplication& application, std::string id, bool secure, std::string userAgent);
    ~WebSession();
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;

    // The session whose request runs on this thread; nullptr outside requests.
    static WebSession* Current();

    WebApplication& Application() const { return application_; }
    const std::string& Id() const { return id_; }
    const std::string& CsrfToken() const { return csrfToken_; }
    bool Secure() const { return secure_; }  // began over HTTPS
    const std::string& UserAgent() const { return userAgent_; }
    Clock::time_point LastAccess() const { return Clock::time_point(Clock::duration(lastAccess_.load())); }

    bool HasPage() const { return page_ != nullptr; }
    Page& CurrentPage() const;
    // Makes `page` the session's page. During an event the switch happens after the handler
    // returns (the old page is released then); the new page's Create runs at once.
    void ShowPage(std::unique_ptr<Page> page);

    // Ends the session after the running handler; the browser is shown `text`.
    void Terminate(std::string text);
    bool Terminated() const { return terminated_; }

    // Queued for the browser: sent with the answer of an asynchronous event, else with the next
    // drawing of the page.
    void ShowMessage(std::string text);
    // Opens a URL of this server ("/Files/help.html", "help.html") or an http(s) address in a
    // new browser window; other schemes throw std::invalid_argument.
    void OpenNewWindow(std::string url);
    // The browser submits the page as if `controlId` had been clicked (empty = no control: the
    // page is simply drawn again from the server's state).
    void SubmitClick(std::string controlId, std::string arg, bool validate);
    void Focus(const Control& control);
    std::vector<ClientCommand> TakeCommands();
    const std::vector<ClientCommand>& PendingCommands() const { return commands_; }

    // A new file name in the cache folder, served only to this session and removed with it (or
    // when older than the application's cache expiry). `extension` without the dot: "pdf";
    // `prefix` (letters and digits) starts the name in upper case, as "HWR" for reports.
    CacheFile NewCacheFile(std::string_view extension, std::string_view prefix = {});
    // Moves an existing file into the cache folder; returns its URL. Its time in the cache
    // counts from now. `prefix` as for NewCacheFile.
    std::string AddCacheFile(const std::filesystem::path& file, std::string_view prefix = {});
    std::optional<std::filesystem::path> CachedFile(std::string_view name) const;

    // The large pick-lists of the pages drawn for this session, fetched by the browser.
    SharedListStore& Lists() { return lists_; }

    // A new session id and CSRF token (at login); the old id no longer finds the session.
    void RegenerateId();

    // A session with a logged-in user does not count against the cap on sessions that have
    // not logged in (WebSettings::maxAnonymousSessions).
    bool LoggedIn() const { return loggedIn_.load(); }
    void SetLoggedIn(bool loggedIn) { loggedIn_ = loggedIn; }
    // The address of the client that sent the running request (the first one before that).
    const std::string& ClientAddress() const { return clientAddress_; }
    // A cookie of the running event's request; "" when it carries none of that name.
    std::string RequestCookie(std::string_view name) const;
    // Sets (or, with a zero max age, removes) a cookie in the browser with the event's answer.
    void SetCookie(OutgoingCookie cookie) { outgoingCookies_.push_back(std::move(cookie)); }

    // Runs `action` when the running request of this session ends (for example to give back a
    // database connection); dropped when the session ends first.
    void AtRequestEnd(std::function<void()> action);

    // The application's object for this session, created by its new-session callback.
    template <class T, class... Args>
    T& EmplaceData(Args&&... args)
    {
        auto data = std::make_shared<T>(std::forward<Args>(args)...);
        T& ref = *data;
        data_ = std::move(data);
        dataType_ = &typeid(T);
        return ref;
    }
    template <class T>
    T* TryData() const
    {
        return data_ != nullptr && *dataType_ == typeid(T) ? static_cast<T*>(data_.get()) : nullptr;
    }
    template <class T>
    T& Data() const
    {
        if (T* data = TryData<T>())
            return *data;
        throw std::logic_error("The session holds no object of the requested type");
    }

private:
    friend class SessionTable;
    friend class EventDispatcher;
    friend class WebRoutes;
    friend class SessionScope;

    void Touch();
    void RunRequestEndActions();
    bool CommitPendingPage();  // true when the page changed
    void DiscardPendingPage();
    void DropExpiredCacheFiles(Clock::time_point createdBefore);
    struct CacheListing {
        std::string name;
        Clock::time_point created;
        std::uintmax_t size;  // 0 for a file not (yet) written
    };
    std::vector<CacheListing> CacheEntries() const;
    void DropCacheFile(std::string_view name);
    // Releases the page, the application's object and the generated files.
    void End();

    struct CacheEntry {
        std::filesystem::path path;
        Clock::time_point created;
    };

    WebApplication& application_;
    std::string id_;
    std::string csrfToken_;
    bool secure_;
    std::string userAgent_;
    std::atomic<Clock::rep> lastAccess_;
    std::atomic<bool> loggedIn_{false};
    std::string originAddress_;  // the address that opened the session (for the caps); fixed
    std::string clientAddress_;  // of the running request; written under requestMutex_
    CookieJar requestCookies_;   // of the running event; written under requestMutex_
    std::vector<OutgoingCookie> outgoingCookies_;
    std::vector<std::function<void()>> requestEndActions_;

    std::mutex requestMutex_;  // one request of the session at a time
    bool ended_ = false;
    int eventDepth_ = 0;  // > 0 while a handler or creation callback runs
    bool idChanged_ = false;
    bool terminated_ = false;
    std::string terminateText_;

    std::unique_ptr<Page> page_;
    std::unique_ptr<Page> pendingPage_;
    int showCount_ = 0;
    std::vector<ClientCommand> commands_;
    std::shared_ptr<void> data_;
    const std::type_info* dataType_ = nullptr;

    mutable std::mutex cacheMutex_;  // the cache route does not wait for a running handler
    std::map<std::string, CacheEntry, std::less<>> cacheFiles_;
    SharedListStore lists_;
};

// While it lives, `session` is the Current() session of this thread and page switches wait
// for the end of the running handler (framework use).
class SessionScope {
public:
    explicit SessionScope(WebSession& session);
    ~SessionScope();
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

private:
    WebSession& session_;
    WebSession* previous_;
};

}  // namespace hw::web
