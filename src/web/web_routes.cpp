#include "web/web_routes.h"

#include "web/client_command.h"
#include "web/csrf_token.h"
#include "web/event_dispatcher.h"
#include "web/html_writer.h"
#include "web/http/http_content.h"
#include "web/page_document.h"
#include "web/session_table.h"
#include "web/text_util.h"
#include "web/web_responses.h"
#include "web/web_session.h"

#include <filesystem>
#include <optional>
#include <utility>

namespace hw::web {

namespace {

constexpr std::string_view kStartAgain = "Start a new session";
constexpr std::string_view kLogInAgain = "Log in again";

bool IsGet(const HttpRequest& request)
{
    return request.method == "GET" || request.method == "HEAD";
}

}  // namespace

WebRoutes::WebRoutes(const WebSettings& settings, const ApplicationHooks& hooks, SessionTable& sessions,
                     EventDispatcher& events)
    : settings_(settings), hooks_(hooks), sessions_(sessions), events_(events)
{
    if (!settings_.staticFolder.empty())
        staticFolder_ = std::make_unique<StaticFolder>(settings_.staticFolder);
}

// Everything but the page itself and the "/$/" routes is a file of the static files folder.
bool WebRoutes::IsStaticRoute(std::string_view path)
{
    return path != "/" && !path.starts_with("/$/");
}

std::shared_ptr<WebSession> WebRoutes::LiveSession(const HttpRequest& request) const
{
    std::string id = request.Cookie(kSessionCookie);
    if (id.empty())
        return nullptr;
    std::shared_ptr<WebSession> session = sessions_.Find(id);
    // A session begun over HTTPS is not continued over plain HTTP.
    if (session != nullptr && session->Secure() && !request.secure)
        return nullptr;
    return session;
}

HttpResponse WebRoutes::Handle(const HttpRequest& request)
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

HttpResponse WebRoutes::ServePage(const HttpRequest& request)
{
    std::shared_ptr<WebSession> session = LiveSession(request);
    bool isNew = session == nullptr;
    if (isNew) {
        try {
            Result<std::shared_ptr<WebSession>> created =
                sessions_.Create(request.secure, request.Header("user-agent"), request.remoteAddress);
            if (!created) {
                HttpResponse response = HtmlResponse(503, MessageDocument(settings_, created.Message(), kStartAgain));
                response.Set("Retry-After", "5");
                return response;
            }
            session = std::move(created.Value());
        } catch (const std::exception& error) {
            // The administrator reads the whole text in the log; the browser gets it without
            // the server's paths.
            if (hooks_.OnHandlerError)
                hooks_.OnHandlerError(error.what());
            return HtmlResponse(500, MessageDocument(settings_, HideServerPaths(error.what()), kStartAgain));
        }
    }
    RenderedPage rendered = events_.Render(*session);
    if (rendered.ended)
        return EndedPage(request, rendered.endText.empty() ? "The session has ended." : rendered.endText);
    HttpResponse response = HtmlResponse(200, std::move(rendered.html));
    if (isNew)
        SetSessionCookie(response, session->Id(), request.secure);
    return response;
}

HttpResponse WebRoutes::ServeEvent(const HttpRequest& request, bool async)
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
    EventResult result = events_.Dispatch(*session, event);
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
            WriteCommands(writer, {{ClientCommand::Kind::End, result.endText}}, Placement::OutOfBand);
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
HttpResponse WebRoutes::NextPageAnswer(WebSession& session)
{
    RenderedPage rendered = events_.Render(session);
    HttpResponse response = HtmlResponse(200, std::move(rendered.html));
    if (rendered.ended)
        response.Set("HX-Redirect", "/$/ended");
    else
        response.Set(kNextPageHeader, "new");
    return response;
}

// The browser reports that its user is working on the page (typing, not yet an event): the
// session's idle time starts again. Nothing else happens, so it needs no lock of the session.
HttpResponse WebRoutes::KeepAlive(const HttpRequest& request)
{
    std::shared_ptr<WebSession> session = LiveSession(request);
    if (session == nullptr)
        return TextResponse(410, "The session has ended.");
    const FormValues values = FormValues::ParseUrlEncoded(request.body);
    const std::string* token = values.Last("__csrf");
    // The page's field holds the token masked, as every event posts it.
    if (token == nullptr || !CsrfTokenMatches(*token, session->CsrfToken()))
        return TextResponse(403, "The request was refused.");
    session->Touch();
    return NoContentResponse();
}

// A large pick-list of a page drawn for this session. Its id names its content, so the browser
// may keep it: the next page that offers the same list needs no request at all.
HttpResponse WebRoutes::ServeList(const HttpRequest& request, std::string_view id)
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

HttpResponse WebRoutes::ServeCacheFile(const HttpRequest& request, std::string_view name)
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
    AddSecurityHeaders(response, ContentPolicy::None);
    return response;
}

HttpResponse WebRoutes::ServeStatic(const HttpRequest& request)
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
    AddSecurityHeaders(response, ContentPolicy::Strict);
    return response;
}

HttpResponse WebRoutes::EndedPage(const HttpRequest& request, std::string_view text)
{
    HttpResponse response = HtmlResponse(200, MessageDocument(settings_, text, kStartAgain));
    if (!request.Cookie(kSessionCookie).empty() && LiveSession(request) == nullptr) {
        ClearSessionCookie(response, request.secure);
    }
    return response;
}

}  // namespace hw::web
