/*
 * Turns a parsed Beast message into the request that handlers get, or into nothing when
 * SplitTarget rejects its target.
 */
#include "web/http/request_reader.h"

#include "base/ascii.h"
#include "web/http/http_target.h"

namespace hw::web::transport {

std::optional<HttpRequest> ToHttpRequest(http::request<http::string_body>&& message, bool secure,
                                         const std::string& remoteAddress)
{
    HttpRequest request;
    request.target = std::string(View(message.target()));
    // The target stays as sent beside its parts: "/a%20b?x=1" gives the path "/a b" and the query
    // "x=1".
    auto parts = SplitTarget(request.target);
    if (!parts)
        return std::nullopt;
    request.method = std::string(View(message.method_string()));
    request.path = std::move(parts->path);
    request.query = std::move(parts->query);
    // A repeated field stays a separate entry; names are lower-cased, values are not.
    for (const auto& field : message)
        request.headers.emplace_back(AsciiLowerCase(View(field.name_string())), std::string(View(field.value())));
    request.body = std::move(message.body());
    request.secure = secure;
    request.remoteAddress = remoteAddress;
    return request;
}

}  // namespace hw::web::transport
