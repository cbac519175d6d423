#include "web/http/response_writer.h"

#include <fmt/format.h>

#include <algorithm>

namespace hw::web::transport {

namespace {

bool IsHeaderSafe(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Framing is ours: the handler must not be able to contradict the body we send.
bool IsFramingHeader(std::string_view name)
{
    return EqualsIgnoreCase(name, "content-length") || EqualsIgnoreCase(name, "transfer-encoding") ||
           EqualsIgnoreCase(name, "connection");
}

}  // namespace

void ApplyHeaders(http::response_header<>& out, const HttpResponse& response, const ResponseShape& shape, bool secure,
                  ServerShared& shared)
{
    out.result(static_cast<unsigned>(response.status));
    out.version(shape.version);
    bool hasDate = false, hasHsts = false;
    for (const auto& [name, value] : response.headers) {
        if (name.empty() || !IsHeaderSafe(name) || !IsHeaderSafe(value)) {
            shared.Log(fmt::format("Dropped a response header with line breaks: {}",
                                   IsHeaderSafe(name) ? name : std::string("(bad name)")));
            continue;
        }
        if (IsFramingHeader(name))
            continue;
        hasDate = hasDate || EqualsIgnoreCase(name, "date");
        hasHsts = hasHsts || EqualsIgnoreCase(name, "strict-transport-security");
        out.insert(beast::string_view(name.data(), name.size()), beast::string_view(value.data(), value.size()));
    }
    if (!hasDate)
        out.set(http::field::date, HttpDate());
    // Browsers that have seen this keep to HTTPS for the host name, so a stolen plain
    // connection cannot strip TLS later.
    if (secure && !hasHsts && shared.options.hstsMaxAge.count() > 0)
        out.set(http::field::strict_transport_security, fmt::format("max-age={}", shared.options.hstsMaxAge.count()));
}

}  // namespace hw::web::transport
