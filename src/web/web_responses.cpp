/*
 * Builds the page layer's HTTP answers and writes its cookies. HtmlResponse and TextResponse go
 * through UncachedResponse, while Redirect and NoContentResponse, which have no body or content
 * type, set the same no-store and strict security headers themselves. The cookie functions work on
 * an answer already built: they format the attributes and leave the Secure flag and the header to
 * AddSetCookie.
 */
#include "web/web_responses.h"

#include <fmt/format.h>

#include <utility>

namespace hw::web {

namespace {

// Inline styles are allowed but inline scripts are not, so a page's script must come from a file
// of this server; images may also be data: addresses.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

void AddSetCookie(HttpResponse& response, std::string cookie, bool secure)
{
    if (secure)
        cookie += "; Secure";
    // Appended as a header of its own: one answer can carry the session cookie and several handler
    // cookies, which cannot share a Set-Cookie line.
    response.headers.emplace_back("Set-Cookie", std::move(cookie));
}

// An answer made for this request only: never kept by a cache, with every security header.
HttpResponse UncachedResponse(int status, std::string body, std::string_view contentType)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.Set("Content-Type", std::string(contentType));
    response.Set("Cache-Control", "no-store");
    AddSecurityHeaders(response, ContentPolicy::Strict);
    return response;
}

}  // namespace

void AddSecurityHeaders(HttpResponse& response, ContentPolicy policy)
{
    response.Set("X-Content-Type-Options", "nosniff");
    response.Set("X-Frame-Options", "DENY");
    response.Set("Referrer-Policy", "same-origin");
    if (policy == ContentPolicy::Strict)
        response.Set("Content-Security-Policy", std::string(kContentSecurityPolicy));
}

HttpResponse HtmlResponse(int status, std::string body)
{
    return UncachedResponse(status, std::move(body), "text/html; charset=utf-8");
}

HttpResponse TextResponse(int status, std::string_view text)
{
    return UncachedResponse(status, std::string(text), "text/plain; charset=utf-8");
}

HttpResponse Redirect(std::string location)
{
    HttpResponse response;
    response.status = 303;
    response.Set("Location", std::move(location));
    response.Set("Cache-Control", "no-store");
    AddSecurityHeaders(response, ContentPolicy::Strict);
    return response;
}

HttpResponse NoContentResponse()
{
    HttpResponse response;
    response.status = 204;
    response.Set("Cache-Control", "no-store");
    AddSecurityHeaders(response, ContentPolicy::Strict);
    return response;
}

void SetSessionCookie(HttpResponse& response, std::string_view id, bool secure)
{
    AddSetCookie(response, fmt::format("{}={}; Path=/; HttpOnly; SameSite=Lax", kSessionCookie, id), secure);
}

void ClearSessionCookie(HttpResponse& response, bool secure)
{
    // A browser replaces a cookie only by one of the same name and path, so Path must match
    // SetSessionCookie's; Max-Age=0 then makes it drop the cookie.
    AddSetCookie(response, fmt::format("{}=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax", kSessionCookie), secure);
}

void AddCookie(HttpResponse& response, const OutgoingCookie& cookie, bool secure)
{
    AddSetCookie(response,
                 fmt::format("{}={}; Path=/; Max-Age={}; HttpOnly; SameSite=Strict", cookie.name, cookie.value,
                             cookie.maxAge.count()),
                 secure);
}

}  // namespace hw::web
