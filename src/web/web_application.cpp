#include "web/web_application.h"

#include "web/basic_controls.h"
#include "web/html_writer.h"
#include "web/http/http_content.h"
#include "web/page.h"
#include "web/static_files.h"
#include "web/web_session.h"

#include <fmt/format.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <utility>

namespace hw::web {

namespace {

constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

// htmx is told not to evaluate code, so that the strict script policy above holds.
constexpr std::string_view kHtmxConfig =
    R"({"allowEval":false,"allowScriptTags":false,"includeIndicatorStyles":false,"historyEnabled":false,)"
    R"("selfRequestsOnly":true,"defaultSwapStyle":"none"})";

void AddSecurityHeaders(HttpResponse& response, bool withPolicy)
{
    response.Set("X-Content-Type-Options", "nosniff");
    response.Set("X-Frame-Options", "DENY");
    response.Set("Referrer-Policy", "same-origin");
    if (withPolicy)
        response.Set("Content-Security-Policy", std::string(kContentSecurityPolicy));
}

HttpResponse HtmlResponse(int status, std::string body)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.Set("Content-Type", "text/html; charset=utf-8");
    response.Set("Cache-Control", "no-store");
    AddSecurityHeaders(response, true);
    return response;
}

HttpResponse TextResponse(int status, std::string_view text)
{
    HttpResponse response;
    response.status = status;
    response.body = std::string(text);
    response.Set("Content-Type", "text/plain; charset=utf-8");
    response.Set("Cache-Control", "no-store");
    AddSecurityHeaders(response, true);
    return response;
}

HttpResponse Redirect(std::string location)
{
    HttpResponse response;
    response.status = 303;
    response.Set("Location", std::move(location));
    response.Set("Cache-Control", "no-store");
    AddSecurityHeaders(response, true);
    return response;
}

void SetSessionCookie(HttpResponse& response, std::string_view id, bool secure)
{
    std::string cookie = fmt::format("{}={}; Path=/; HttpOnly; SameSite=Lax", WebApplication::kSessionCookie, id);
    if (secure)
        cookie += "; Secure";
    response.headers.emplace_back("Set-Cookie", std::move(cookie));
}

void AddCookie(HttpResponse& response, const OutgoingCookie& cookie, bool secure)
{
    std::string header = fmt::format("{}={}; Path=/; Max-Age={}; HttpOnly; SameSite=Strict", cookie.name, cookie.value,
                                     cookie.maxAge.count());
    if (secure)
        header += "; Secure";
    response.headers.emplace_back("Set-Cookie", std::move(header));
}

void ClearSessionCookie(HttpResponse& response, bool secure)
{
    std::string cookie = fmt::format("{}=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax", WebApplication::kSessionCookie);
    if (secure)
        cookie += "; Secure";
    response.headers.emplace_back("Set-Cookie", std::move(cookie));
}

std::string CommandsJson(const std::vector<ClientCommand>& commands)
{
    std::string json = "[";
    for (const ClientCommand& command : commands) {
        if (json.size() > 1)
            json += ',';
        json += command.Json();
    }
    return json + "]";
}

void WriteCommands(HtmlWriter& writer, const std::vector<ClientCommand>& commands, bool outOfBand)
{
    writer.Open("div");
    writer.Attr("id", "hw-commands");
    writer.Flag("hidden");
    if (outOfBand)
        writer.OutOfBandAttr();
    writer.Attr("data-commands", CommandsJson(commands));
    writer.EndOpen();
    writer.Close("div");
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The CSRF token goes out under a fresh random pad each time (pad, then token XOR pad, in hex),
// so that compressed answers never repeat it and its length cannot be guessed a byte at a time
// from their size (BREACH).
std::string MaskToken(std::string_view token)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string pad = RandomHex((token.size() + 1) / 2).substr(0, token.size());
    std::string masked = pad;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const int digit = HexDigit(token[i]);
        if (digit < 0)
            return std::string(token);  // not a hex token: nothing to mask with
        masked += kHex[digit ^ HexDigit(pad[i])];
    }
    return masked;
}

// A posted token: masked (twice the length, all hex) or, from the test driver, as it is.
std::string UnmaskToken(std::string_view posted, std::size_t tokenLength)
{
    static constexpr char kHex[] = "0123456789abcdef";
    if (posted.size() != 2 * tokenLength)
        return std::string(posted);
    std::string token;
    for (std::size_t i = 0; i < tokenLength; ++i) {
        const int pad = HexDigit(posted[i]);
        const int masked = HexDigit(posted[tokenLength + i]);
        if (pad < 0 || masked < 0)
            return std::string(posted);
        token += kHex[pad ^ masked];
    }
    return token;
}

void WriteCsrfField(HtmlWriter& writer, const WebSession& session, bool outOfBand)
{
    writer.Open("input");
    writer.Attr("type", "hidden");
    writer.Attr("id", "hw-csrf");
    writer.Attr("name", "__csrf");
    writer.Attr("value", MaskToken(session.CsrfToken()));
    if (outOfBand)
        writer.OutOfBandAttr();
    writer.EndOpen();
}

void WriteHead(HtmlWriter& writer, const WebSettings& settings, std::string_view title)
{
    writer.Raw("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">");
    writer.Raw("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
    writer.Open("meta");
    writer.Attr("name", "htmx-config");
    writer.Attr("content", kHtmxConfig);
    writer.EndOpen();
    writer.Element("title", title.empty() ? std::string_view(settings.applicationName) : title);
    writer.Raw("<link rel=\"stylesheet\" href=\"/css/framework.css\">");
    for (const std::string& sheet : settings.styleSheets) {
        writer.Open("link");
        writer.Attr("rel", "stylesheet");
        writer.Attr("href", sheet);
        writer.EndOpen();
    }
    writer.Raw("<script src=\"/js/htmx.min.js\"></script><script src=\"/js/hourwise.js\" defer></script>");
    writer.Raw("</head>");
}

// The dialog used for message boxes and confirmations, and the overlay that blocks input while
// a request runs.
void WriteFrameworkElements(HtmlWriter& writer)
{
    writer.Raw(
        "<dialog id=\"hw-dialog\" class=\"hw-dialog\"><form method=\"dialog\"><p class=\"hw-dialog-text\"></p>"
        "<p class=\"hw-dialog-link\" hidden><a target=\"_blank\" rel=\"noopener\">Open</a></p>"
        "<div class=\"hw-dialog-buttons\"><button value=\"ok\" class=\"hw-dialog-ok\">OK</button>"
        "<button value=\"cancel\" class=\"hw-dialog-cancel\" hidden>Cancel</button></div></form></dialog>"
        "<div id=\"hw-busy\" class=\"hw-busy\" hidden><div class=\"hw-busy-spinner\"></div></div>");
}

// The bar at the top of every page: the product's name and the page's heading.
void WriteHeader(HtmlWriter& writer, const WebSettings& settings, std::string_view heading)
{
    writer.Raw("<header class=\"hw-header\"><span class=\"hw-brand\">");
    writer.Text(settings.applicationName);
    writer.Raw("</span>");
    if (!heading.empty())
        writer.Element("h1", heading);
    writer.Raw("</header>");
}

std::string PageDocument(const WebSettings& settings, WebSession& session, const Page& page,
                         const std::vector<ClientCommand>& commands, std::chrono::seconds sessionTimeout)
{
    HtmlWriter writer;
    writer.UseListStore(&session.Lists());
    WriteHead(writer, settings, page.Title());
    writer.Open("body");
    writer.Attr("class", "hw-page");
    writer.Attr("data-page", page.Name());
    writer.AttrInt("data-hw-timeout", sessionTimeout.count());
    writer.EndOpen();
    WriteHeader(writer, settings, page.Title());
    writer.Open("main");
    writer.Attr("class", "hw-main hw-" + page.Name());
    writer.EndOpen();
    writer.Raw("<form id=\"hw-form\" method=\"post\" action=\"/$/submit\" novalidate autocomplete=\"off\">");
    WriteCsrfField(writer, session, false);
    writer.Open("input");
    writer.Attr("type", "hidden");
    writer.Attr("name", "__page");
    writer.Attr("value", page.InstanceId());
    writer.EndOpen();
    page.Render(writer);
    writer.Raw("</form></main>");
    writer.WriteSharedLists("hw-lists", false, &session.Lists());
    writer.Raw("<div id=\"hw-lists-update\" hidden></div>");
    WriteCommands(writer, commands, false);
    WriteFrameworkElements(writer);
    writer.Raw("</body></html>\n");
    return writer.Take();
}

// A page of one text: the end of a session, or a failure to start one. Both link to a new
// session, which starts at the login page.
std::string MessageDocument(const WebSettings& settings, std::string_view text, std::string_view linkText)
{
    HtmlWriter writer;
    WriteHead(writer, settings, settings.applicationName);
    writer.Raw("<body class=\"hw-page hw-ended\">");
    WriteHeader(writer, settings, {});
    writer.Raw("<main class=\"hw-ended-card\"><p class=\"hw-ended-text\">");
    writer.Text(text);
    writer.Raw("</p><p><a class=\"hw-button is-default\" href=\"/\">");
    writer.Text(linkText);
    writer.Raw("</a></p></main></body></html>\n");
    return writer.Take();
}

// Runs `action` when it goes out of scope (after the request, before the session's lock goes).
template <class Action>
class AtScopeExit {
public:
    explicit AtScopeExit(Action action) : action_(std::move(action)) {}
    ~AtScopeExit() { action_(); }
    AtScopeExit(const AtScopeExit&) = delete;
    AtScopeExit& operator=(const AtScopeExit&) = delete;

private:
    Action action_;
};
constexpr std::string_view kStartAgain = "Start a new session";
constexpr std::string_view kLogInAgain = "Log in again";

// The name a message gives a field: its label's caption (without the colon), else what screen
// readers call it, else the control's own name.
std::string WithoutColon(std::string caption)
{
    while (!caption.empty() && (caption.back() == ':' || caption.back() == ' '))
        caption.pop_back();
    return caption;
}

std::string FieldName(const Control& root, const Control& field)
{
    std::vector<const Control*> pending{&root};
    while (!pending.empty()) {
        const Control* control = pending.back();
        pending.pop_back();
        if (const auto* label = dynamic_cast<const Label*>(control); label && label->FocusControl() == field.Name()) {
            if (std::string caption = WithoutColon(label->Caption()); !caption.empty())
                return caption;
        }
        for (const auto& child : control->Children())
            pending.push_back(child.get());
    }
    const std::string accessible = WithoutColon(field.AccessibleName());
    return accessible.empty() ? field.Name() : accessible;
}

// The refusals of the posted values, over the controls that would take them (ApplyValues' walk).
void CollectRefusals(const Control& root, const Control& control, const FormValues& values,
                     std::vector<std::string>& refusals)
{
    if (!control.Visible() || !control.Enabled())
        return;
    if (std::optional<std::string> why = control.PostedValueRefusal(values))
        refusals.push_back("The field \"" + FieldName(root, control) + "\" " + *why);
    for (const auto& child : control.Children()) {
        if (control.IsChildShown(*child))
            CollectRefusals(root, *child, values, refusals);
    }
}

// Walks the controls that take values: only shown, enabled ones; a hidden or disabled container
// shields everything inside it.
void ApplyValues(Control& control, const FormValues& values)
{
    if (!control.Visible() || !control.Enabled())
        return;
    control.ApplyPostedValue(values);
    for (const auto& child : control.Children()) {
        if (control.IsChildShown(*child))
            ApplyValues(*child, values);
    }
}

}  // namespace

// ---- EventRequest

EventRequest EventRequest::FromForm(FormValues values, bool async)
{
    EventRequest request;
    auto read = [&](std::string_view name) {
        const std::string* value = values.Last(name);
        return value == nullptr ? std::string{} : *value;
    };
    request.csrfToken = read("__csrf");
    request.pageId = read("__page");
    request.control = read("__event");
    request.kind = read("__kind");
    if (request.kind.empty())
        request.kind = "click";
    request.arg = read("__arg");
    request.async = async;
    request.values = std::move(values);
    return request;
}

// ---- WebApplication

WebApplication::WebApplication(WebSettings settings)
    : settings_(std::move(settings)), sessionTimeout_(settings_.sessionTimeout.count())
{
    if (!settings_.staticFolder.empty())
        staticFolder_ = std::make_unique<StaticFolder>(settings_.staticFolder);
    if (settings_.cacheFolder.empty())
        settings_.cacheFolder = std::filesystem::temp_directory_path();
    std::filesystem::create_directories(settings_.cacheFolder);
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
        sweepWake_.wait_for(lock, stop, settings_.sweepInterval, [] { return false; });
        if (stop.stop_requested())
            break;
        lock.unlock();
        SweepIdleSessions();
        ReturnFreedMemory();
        lock.lock();
    }
}

// The memory of ended sessions goes back to the system: without this, glibc keeps the freed
// pages of its per-thread arenas, and a burst of sessions leaves the process at its peak size.
void WebApplication::ReturnFreedMemory()
{
    if (endedSinceTrim_.exchange(0) == 0)
        return;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void WebApplication::MakeRoomForAnonymousSession(const std::string& clientAddress)
{
    const std::size_t maxAll = settings_.maxAnonymousSessions;
    const std::size_t maxHere = settings_.maxAnonymousSessionsPerAddress;
    if (maxAll == 0 && maxHere == 0)
        return;
    std::vector<std::shared_ptr<WebSession>> ending;  // locked; ended outside the map's lock
    bool busy = false;
    {
        std::lock_guard lock(sessionsMutex_);
        std::size_t all = 0, here = 0;
        for (const auto& [id, session] : sessions_) {
            if (!session->LoggedIn()) {
                ++all;
                here += session->originAddress_ == clientAddress ? 1 : 0;
            }
        }
        while (!busy && ((maxAll > 0 && all >= maxAll) || (maxHere > 0 && here >= maxHere))) {
            // The address over its own cap makes room among its own sessions.
            const bool ownAddress = maxHere > 0 && here >= maxHere;
            std::vector<WebSession*> candidates;
            for (const auto& [id, session] : sessions_) {
                if (!session->LoggedIn() && (!ownAddress || session->originAddress_ == clientAddress))
                    candidates.push_back(session.get());
            }
            std::sort(candidates.begin(), candidates.end(),
                      [](const WebSession* a, const WebSession* b) { return a->LastAccess() < b->LastAccess(); });
            // A session whose request is running is not idle: it is left alone.
            auto idle = std::find_if(candidates.begin(), candidates.end(),
                                     [](WebSession* candidate) { return candidate->requestMutex_.try_lock(); });
            if (idle == candidates.end()) {
                busy = true;
                break;
            }
            auto it = sessions_.find((*idle)->Id());
            if ((*idle)->originAddress_ == clientAddress)
                --here;
            --all;
            ending.push_back(std::move(it->second));
            sessions_.erase(it);
        }
    }
    for (auto& session : ending) {
        session->End();
        session->requestMutex_.unlock();
    }
    endedSinceTrim_ += ending.size();
    if (busy)
        throw ServerBusy();
}

std::shared_ptr<WebSession> WebApplication::NewSession(bool secure, std::string userAgent, std::string clientAddress)
{
    MakeRoomForAnonymousSession(clientAddress);
    auto session = std::make_shared<WebSession>(*this, RandomHex(16), secure, std::move(userAgent));
    session->originAddress_ = clientAddress;
    session->clientAddress_ = std::move(clientAddress);
    {
        std::lock_guard lock(session->requestMutex_);
        AtScopeExit requestEnd([&] { session->RunRequestEndActions(); });
        SessionScope scope(*session);
        try {
            if (OnBrowserCheck)
                OnBrowserCheck(*session, session->userAgent_);
            if (OnNewSession)
                OnNewSession(*session);
            if (!CreateStartPage)
                throw std::logic_error("The web application has no start page");
            session->ShowPage(CreateStartPage(*session));
            session->CommitPendingPage();
        } catch (...) {
            session->End();
            throw;
        }
    }
    std::lock_guard lock(sessionsMutex_);
    sessions_.emplace(session->Id(), session);
    return session;
}

std::shared_ptr<WebSession> WebApplication::FindSession(std::string_view id) const
{
    std::lock_guard lock(sessionsMutex_);
    auto it = sessions_.find(std::string(id));
    return it == sessions_.end() ? nullptr : it->second;
}

std::size_t WebApplication::SessionCount() const
{
    std::lock_guard lock(sessionsMutex_);
    return sessions_.size();
}

std::size_t WebApplication::AnonymousSessionCount() const
{
    std::lock_guard lock(sessionsMutex_);
    return static_cast<std::size_t>(
        std::count_if(sessions_.begin(), sessions_.end(), [](const auto& entry) { return !entry.second->LoggedIn(); }));
}

void WebApplication::Rekey(WebSession& session, const std::string& oldId)
{
    std::lock_guard lock(sessionsMutex_);
    auto it = sessions_.find(oldId);
    if (it == sessions_.end())
        return;  // not registered yet: nothing to move
    std::shared_ptr<WebSession> held = std::move(it->second);
    sessions_.erase(it);
    sessions_.emplace(session.Id(), std::move(held));
}

void WebApplication::RemoveSession(const std::string& id)
{
    std::lock_guard lock(sessionsMutex_);
    sessions_.erase(id);
}

std::size_t WebApplication::SweepIdleSessions(std::chrono::steady_clock::time_point now)
{
    const auto timeout = SessionTimeout();
    std::vector<std::shared_ptr<WebSession>> idle;
    std::vector<std::shared_ptr<WebSession>> live;
    {
        std::lock_guard lock(sessionsMutex_);
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            WebSession& session = *it->second;
            // A session whose request is running is busy, not idle.
            if (now - session.LastAccess() >= timeout && session.requestMutex_.try_lock()) {
                idle.push_back(std::move(it->second));
                it = sessions_.erase(it);
            } else {
                live.push_back(it->second);
                ++it;
            }
        }
    }
    for (auto& session : idle) {
        session->End();
        session->requestMutex_.unlock();
    }
    endedSinceTrim_ += idle.size();
    for (auto& session : live)
        session->DropExpiredCacheFiles(now - settings_.cacheExpiry);
    BoundCacheSize(live);
    return idle.size();
}

// Reports and exports can be large: the generated files of all sessions together stay within
// the bound, the oldest going first.
void WebApplication::BoundCacheSize(const std::vector<std::shared_ptr<WebSession>>& sessions)
{
    struct Entry {
        WebSession* session;
        std::string name;
        WebSession::Clock::time_point created;
        std::uintmax_t size;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    for (const auto& session : sessions) {
        for (auto& [name, created, size] : session->CacheEntries()) {
            entries.push_back({session.get(), std::move(name), created, size});
            total += size;
        }
    }
    if (total <= settings_.cacheMaxBytes)
        return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.created < b.created; });
    for (const Entry& entry : entries) {
        if (total <= settings_.cacheMaxBytes)
            break;
        entry.session->DropCacheFile(entry.name);
        total -= entry.size;
    }
}

void WebApplication::EndAllSessions()
{
    std::unordered_map<std::string, std::shared_ptr<WebSession>> all;
    {
        std::lock_guard lock(sessionsMutex_);
        all.swap(sessions_);
    }
    for (auto& [id, session] : all) {
        std::lock_guard lock(session->requestMutex_);
        session->End();
    }
    endedSinceTrim_ += all.size();
    ReturnFreedMemory();
}

void WebApplication::RunHandler(WebSession& session, const std::function<void()>& action)
{
    auto fail = [&](std::string text) {
        session.DiscardPendingPage();
        session.ShowMessage(std::move(text));
    };
    try {
        action();
    } catch (const std::exception& error) {
        if (OnHandlerError)
            OnHandlerError(error.what());
        fail(HideServerPaths(error.what()));
    } catch (...) {
        if (OnHandlerError)
            OnHandlerError("An unexpected error occurred.");
        fail("An unexpected error occurred.");
    }
}

EventResult WebApplication::DispatchEvent(WebSession& session, const EventRequest& request)
{
    EventResult result;
    std::lock_guard lock(session.requestMutex_);
    if (session.ended_ || !session.HasPage()) {
        result.status = EventStatus::Ended;
        return result;
    }
    AtScopeExit requestEnd([&] {
        session.requestCookies_.clear();
        session.outgoingCookies_.clear();
        session.RunRequestEndActions();
    });
    session.Touch();
    if (!request.clientAddress.empty())
        session.clientAddress_ = request.clientAddress;
    session.requestCookies_ = request.cookies;
    SessionScope scope(session);
    Page& page = session.CurrentPage();

    if (!SecureEquals(UnmaskToken(request.csrfToken, session.CsrfToken().size()), session.CsrfToken())) {
        result.status = EventStatus::Forbidden;
        return result;
    }
    if (request.pageId != page.InstanceId()) {
        result.status = EventStatus::StalePage;
        return result;
    }
    const bool pageUpdated = StartRequest(session);
    if (session.Terminated()) {
        result.status = EventStatus::Done;
        EndTerminatedSession(session, result);
        return result;
    }
    if (session.CommitPendingPage()) {
        result.status = EventStatus::Done;
        result.pageSwitched = true;  // `page` is gone
        return result;
    }
    EventAction action;
    if (request.control.empty()) {
        if (!request.async)
            action = [] {};
    } else if (Control* target = page.Find(request.control);
               target != nullptr && target != &page && target->IsActive()) {
        action = target->PrepareEvent({request.kind, request.arg, request.async});
    }
    // A control that the start of the request disabled refuses its event; the answer still shows
    // the page as it is now.
    if (!action && pageUpdated)
        action = [] {};
    if (!action) {
        result.status = EventStatus::Refused;
        return result;
    }

    // A value no field takes refuses the whole event: the page keeps what it had, and the user is
    // told which field and why.
    std::vector<std::string> refusals;
    CollectRefusals(page, page, request.values, refusals);
    if (refusals.empty()) {
        ApplyValues(page, request.values);
        RunHandler(session, action);
    }
    for (std::string& refusal : refusals)
        session.ShowMessage(std::move(refusal));
    result.status = EventStatus::Done;
    result.cookies = std::exchange(session.outgoingCookies_, {});

    if (session.idChanged_) {
        result.newSessionId = session.Id();
        session.idChanged_ = false;
    }
    if (session.Terminated()) {
        EndTerminatedSession(session, result);
        return result;
    }
    if (session.CommitPendingPage()) {
        result.pageSwitched = true;  // `page` is gone
        return result;
    }
    // Controls added to or removed from the page itself: the browser loads it again.
    result.pageSwitched = page.IsChanged();
    if (!request.async || result.pageSwitched)
        return result;

    // The answer of an asynchronous event: what changed, then the queued commands.
    HtmlWriter writer;
    writer.UseListStore(&session.Lists());
    page.RenderChanges(writer);
    // The lists the changed controls share go first, so that they are in the page when the
    // controls arrive; those the page already holds are left out.
    if (writer.HasSharedLists()) {
        std::string controls = writer.Take();
        writer.WriteSharedLists("hw-lists-update", true, &session.Lists());
        writer.Raw(controls);
    }
    if (!result.newSessionId.empty())
        WriteCsrfField(writer, session, true);
    if (page.TitleChanged())
        result.commands.push_back({ClientCommand::Kind::Title, page.Title()});
    for (ClientCommand& command : session.TakeCommands())
        result.commands.push_back(std::move(command));
    WriteCommands(writer, result.commands, true);
    page.ClearChanges();
    result.answer = writer.Take();
    return result;
}

void WebApplication::EndTerminatedSession(WebSession& session, EventResult& result)
{
    result.sessionEnded = true;
    result.endText = session.terminateText_;
    RemoveSession(session.Id());
    session.End();
    ++endedSinceTrim_;
}

bool WebApplication::StartRequest(WebSession& session)
{
    bool pageUpdated = false;
    if (OnRequestStart)
        RunHandler(session, [&] { pageUpdated = OnRequestStart(session); });
    return pageUpdated;
}

RenderedPage WebApplication::RenderPage(WebSession& session)
{
    RenderedPage rendered;
    std::lock_guard lock(session.requestMutex_);
    if (session.ended_ || !session.HasPage()) {
        rendered.ended = true;
        return rendered;
    }
    AtScopeExit requestEnd([&] { session.RunRequestEndActions(); });
    session.Touch();
    SessionScope scope(session);
    StartRequest(session);
    if (session.Terminated()) {
        EventResult ended;
        EndTerminatedSession(session, ended);
        rendered.ended = true;
        rendered.endText = ended.endText;
        return rendered;
    }
    session.CommitPendingPage();
    Page& page = session.CurrentPage();
    rendered.commands = session.TakeCommands();
    rendered.html = PageDocument(settings_, session, page, rendered.commands, SessionTimeout());
    page.ClearChanges();
    // What AfterRender queues or shows reaches the browser with its next request.
    RunHandler(session, [&] { page.AfterRender(); });
    session.CommitPendingPage();
    return rendered;
}

// ---- Routes

namespace {

// Everything but the page itself and the "/$/" routes is a file of the static files folder.
bool IsStaticRoute(std::string_view path)
{
    return path != "/" && !path.starts_with("/$/");
}

bool IsGet(const HttpRequest& request)
{
    return request.method == "GET" || request.method == "HEAD";
}

}  // namespace

std::string WebApplication::RequestQueueKey(const HttpRequest& request)
{
    // Static files need no session: they never wait behind a session's slow event.
    if (IsStaticRoute(request.path))
        return {};
    return request.Cookie(kSessionCookie);
}

std::optional<HttpResponse> WebApplication::QuickResponse(const HttpRequest& request)
{
    // The same answer as HandleRequest's, for the routes that touch no session.
    if (!IsStaticRoute(request.path))
        return std::nullopt;
    return HandleRequest(request);
}

std::shared_ptr<WebSession> WebApplication::LiveSession(const HttpRequest& request) const
{
    std::string id = request.Cookie(kSessionCookie);
    if (id.empty())
        return nullptr;
    std::shared_ptr<WebSession> session = FindSession(id);
    // A session begun over HTTPS is not continued over plain HTTP.
    if (session != nullptr && session->Secure() && !request.secure)
        return nullptr;
    return session;
}

HttpResponse WebApplication::HandleRequest(const HttpRequest& request)
{
    std::string_view path = request.path;
    bool get = IsGet(request);
    if (path.starts_with("/$/")) {
        std::string_view route = path.substr(3);
        if (route == "event" && request.method == "POST")
            return ServeEvent(request, true);
        if (route == "submit" && request.method == "POST")
            return ServeEvent(request, false);
        if (route == "alive" && request.method == "POST")
            return KeepAlive(request);
        if (route == "ended" && get)
            return EndedPage(request, "The session has ended.");
        if (route.starts_with("cache/") && get)
            return ServeCacheFile(request, route.substr(6));
        if (route.starts_with("list/") && get)
            return ServeList(request, route.substr(5));
        return TextResponse(404, "Not found");
    }
    if (path == "/") {
        if (!get)
            return TextResponse(405, "Method not allowed");
        return ServePage(request);
    }
    if (!get)
        return TextResponse(405, "Method not allowed");
    return ServeStatic(request);
}

HttpResponse WebApplication::ServePage(const HttpRequest& request)
{
    std::shared_ptr<WebSession> session = LiveSession(request);
    bool isNew = session == nullptr;
    if (isNew) {
        try {
            session = NewSession(request.secure, request.Header("user-agent"), request.remoteAddress);
        } catch (const ServerBusy& busy) {
            HttpResponse response = HtmlResponse(503, MessageDocument(settings_, busy.what(), kStartAgain));
            response.Set("Retry-After", "5");
            return response;
        } catch (const std::exception& error) {
            // The administrator reads the whole text in the log; the browser gets it without
            // the server's paths.
            if (OnHandlerError)
                OnHandlerError(error.what());
            return HtmlResponse(500, MessageDocument(settings_, HideServerPaths(error.what()), kStartAgain));
        }
    }
    RenderedPage rendered = RenderPage(*session);
    if (rendered.ended)
        return EndedPage(request, rendered.endText.empty() ? "The session has ended." : rendered.endText);
    HttpResponse response = HtmlResponse(200, std::move(rendered.html));
    if (isNew)
        SetSessionCookie(response, session->Id(), request.secure);
    return response;
}

HttpResponse WebApplication::ServeEvent(const HttpRequest& request, bool async)
{
    std::shared_ptr<WebSession> session = LiveSession(request);
    auto ended = [&] {
        if (!async)
            return Redirect("/$/ended");
        HttpResponse response = HtmlResponse(200, {});
        response.Set("HX-Redirect", "/$/ended");
        return response;
    };
    if (session == nullptr)
        return ended();

    EventRequest event = EventRequest::FromForm(FormValues::ParseUrlEncoded(request.body), async);
    event.clientAddress = request.remoteAddress;
    event.cookies = request.Cookies();
    EventResult result = DispatchEvent(*session, event);
    HttpResponse response;
    switch (result.status) {
    case EventStatus::Ended:
        return ended();
    case EventStatus::Forbidden:
        return TextResponse(403, "The request was refused.");
    case EventStatus::Refused:
        if (async)
            return TextResponse(403, "The request was refused.");
        return Redirect("/");
    case EventStatus::StalePage:
        if (!async)
            return Redirect("/");
        response = HtmlResponse(200, {});
        response.Set("HX-Refresh", "true");
        return response;
    case EventStatus::Done:
        break;
    }

    if (result.sessionEnded) {
        if (async) {
            HtmlWriter writer;
            WriteCommands(writer, {{ClientCommand::Kind::End, result.endText}}, true);
            response = HtmlResponse(200, writer.Take());
        } else {
            response = HtmlResponse(200, MessageDocument(settings_, result.endText, kLogInAgain));
        }
        ClearSessionCookie(response, request.secure);
        for (const OutgoingCookie& cookie : result.cookies)
            AddCookie(response, cookie, request.secure);
        return response;
    }
    if (!async) {
        response = Redirect("/");
    } else if (result.pageSwitched) {
        response = NextPageAnswer(*session);
    } else {
        response = HtmlResponse(200, std::move(result.answer));
    }
    if (!result.newSessionId.empty())
        SetSessionCookie(response, result.newSessionId, request.secure);
    for (const OutgoingCookie& cookie : result.cookies)
        AddCookie(response, cookie, request.secure);
    return response;
}

// An asynchronous event moved the session to another page (or redrew the page itself): the
// answer carries that page's document, which the browser's script puts in place of the old one
// without loading the page, its style sheets and scripts again (a login reaches the timesheet in
// one round trip).
HttpResponse WebApplication::NextPageAnswer(WebSession& session)
{
    RenderedPage rendered = RenderPage(session);
    HttpResponse response = HtmlResponse(200, std::move(rendered.html));
    if (rendered.ended)
        response.Set("HX-Redirect", "/$/ended");
    else
        response.Set(kNextPageHeader, "new");
    return response;
}

// The browser reports that its user is working on the page (typing, not yet an event): the
// session's idle time starts again. Nothing else happens, so it needs no lock of the session.
HttpResponse WebApplication::KeepAlive(const HttpRequest& request)
{
    std::shared_ptr<WebSession> session = LiveSession(request);
    if (session == nullptr)
        return TextResponse(410, "The session has ended.");
    const FormValues values = FormValues::ParseUrlEncoded(request.body);
    const std::string* token = values.Last("__csrf");
    // The page's field holds the token masked, as every event posts it.
    if (token == nullptr || !SecureEquals(UnmaskToken(*token, session->CsrfToken().size()), session->CsrfToken()))
        return TextResponse(403, "The request was refused.");
    session->Touch();
    HttpResponse response;
    response.status = 204;
    response.Set("Cache-Control", "no-store");
    AddSecurityHeaders(response, true);
    return response;
}

// A large pick-list of a page drawn for this session. Its id names its content, so the browser
// may keep it: the next page that offers the same list needs no request at all.
HttpResponse WebApplication::ServeList(const HttpRequest& request, std::string_view id)
{
    std::shared_ptr<WebSession> session = LiveSession(request);
    std::optional<std::string> options = session ? session->Lists().Find(id) : std::nullopt;
    if (!options)
        return TextResponse(404, "Not found");
    HttpResponse response = HtmlResponse(200, std::move(*options));
    response.Set("Cache-Control", "private, max-age=86400, immutable");
    // No secret rides in a list, so it may be compressed (pages are not: their token must not).
    if (response.body.size() >= 1024 && AcceptsGzip(request.Header("accept-encoding"))) {
        response.body = GzipCompress(response.body, 6);
        response.Set("Content-Encoding", "gzip");
    }
    response.Set("Vary", "Accept-Encoding");
    return response;
}

HttpResponse WebApplication::ServeCacheFile(const HttpRequest& request, std::string_view name)
{
    std::shared_ptr<WebSession> session = LiveSession(request);
    std::optional<std::filesystem::path> file = session ? session->CachedFile(name) : std::nullopt;
    std::error_code error;
    if (!file || !std::filesystem::is_regular_file(*file, error))
        return TextResponse(404, "Not found");
    HttpResponse response;
    response.filePath = file->string();
    response.Set("Content-Type", std::string(ContentTypeFor(*file)));
    response.Set("Content-Disposition", "inline");
    response.Set("Cache-Control", "no-store");
    // No content policy here: a browser's built-in PDF viewer would not start under it.
    AddSecurityHeaders(response, false);
    return response;
}

HttpResponse WebApplication::ServeStatic(const HttpRequest& request)
{
    std::optional<std::filesystem::path> file;
    if (staticFolder_)
        file = staticFolder_->Resolve(request.target);
    if (!file)
        return TextResponse(404, "Not found");
    HttpResponse response;
    response.filePath = file->string();
    response.Set("Content-Type", std::string(ContentTypeFor(*file)));
    response.Set("Cache-Control", "no-cache");
    AddSecurityHeaders(response, true);
    return response;
}

HttpResponse WebApplication::EndedPage(const HttpRequest& request, std::string_view text)
{
    HttpResponse response = HtmlResponse(200, MessageDocument(settings_, text, kStartAgain));
    if (!request.Cookie(kSessionCookie).empty() && LiveSession(request) == nullptr) {
        ClearSessionCookie(response, request.secure);
    }
    return response;
}

}  // namespace hw::web
