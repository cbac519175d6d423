// The HTTP answers the page layer gives: pages, plain texts and redirects with the protective
// headers every answer carries, and the cookies it sets (the session's and the handlers').
#pragma once

#include "web/http/http_server.h"
#include "web/web_session.h"

#include <string>
#include <string_view>

namespace hw::web {

// The session cookie's name.
inline constexpr std::string_view kSessionCookie = "hwsid";

enum class ContentPolicy { Strict, None };

// The headers against sniffing, framing and leaking the address; with ContentPolicy::Strict also
// the content policy that lets only our own scripts run.
void AddSecurityHeaders(HttpResponse& response, ContentPolicy policy);

HttpResponse HtmlResponse(int status, std::string body);
HttpResponse TextResponse(int status, std::string_view text);
HttpResponse Redirect(std::string location);  // 303: the browser loads `location` with GET
HttpResponse NoContentResponse();             // 204

// The session cookie lives as long as the browser; `secure` adds Secure (the request came over
// HTTPS).
void SetSessionCookie(HttpResponse& response, std::string_view id, bool secure);
void ClearSessionCookie(HttpResponse& response, bool secure);
void AddCookie(HttpResponse& response, const OutgoingCookie& cookie, bool secure);

}  // namespace hw::web
