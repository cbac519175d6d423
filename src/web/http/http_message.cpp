/*
 * Breaks the text of a request into usable parts and edits response headers. SplitTarget reduces
 * an absolute URL to its path and query, drops the fragment, and decodes only the path through
 * PercentDecode; malformed input comes back as nullopt from both. Cookie lookups go through
 * Cookies, which parses the headers anew on each call.
 */
#include "web/http/http_server.h"
#include "base/ascii.h"
#include "web/http/http_target.h"

#include <algorithm>

namespace hw::web {

namespace {

std::string_view Trim(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// "http://host:8888/a?b" -> "/a?b"; "http://host" -> "/".
std::optional<std::string_view> StripAbsoluteForm(std::string_view target)
{
    const auto schemeEnd = target.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    const std::string_view scheme = target.substr(0, schemeEnd);
    if (!EqualsIgnoreCase(scheme, "http") && !EqualsIgnoreCase(scheme, "https"))
        return std::nullopt;
    const std::string_view rest = target.substr(schemeEnd + 3);
    // Searching for either character finds whichever comes first: in "host?x=/a" that is the '?',
    // so the slash inside the query is not mistaken for a path.
    const auto pathStart = rest.find_first_of("/?");
    if (pathStart == std::string_view::npos)
        return std::string_view("/");
    if (rest[pathStart] == '?')
        return std::nullopt;  // "http://host?x" has no path to serve
    return rest.substr(pathStart);
}

}  // namespace

// Decodes in a single pass, so "%2541" becomes "%41" and is not decoded further. A '+' stays a
// plus sign.
std::optional<std::string> PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two digits must follow the '%': "%4" has length 2, and 0 + 2 >= 2 refuses it.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = HexDigitValue(text[i + 1]);
        const int low = HexDigitValue(text[i + 2]);
        // Refuses characters that are not hex digits, and also "%00", which would put a NUL into
        // the decoded text.
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        // For "%2F" the digits are 2 and 15, giving 47, the character '/'.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<TargetParts> SplitTarget(std::string_view target)
{
    if (target.empty())
        return std::nullopt;
    if (target.front() != '/') {
        const auto originForm = StripAbsoluteForm(target);
        if (!originForm)
            return std::nullopt;
        target = *originForm;
    }
    // The fragment goes before the query is looked for, so a '?' after the '#' does not start one.
    const auto fragment = target.find('#');
    if (fragment != std::string_view::npos)
        target = target.substr(0, fragment);
    const auto queryStart = target.find('?');
    TargetParts parts;
    if (queryStart != std::string_view::npos)
        parts.query = std::string(target.substr(queryStart + 1));
    // Decoding follows the split, so an encoded "%3F" becomes a '?' within the path instead of
    // starting a query.
    auto path = PercentDecode(target.substr(0, queryStart));
    if (!path)
        return std::nullopt;
    parts.path = std::move(*path);
    return parts;
}

std::string HttpRequest::Header(std::string_view lowerName) const
{
    for (const auto& [name, value] : headers)
        if (EqualsIgnoreCase(name, lowerName))
            return value;
    return {};
}

std::string HttpRequest::Cookie(std::string_view name) const
{
    const auto cookies = Cookies();
    const auto it = cookies.find(name);
    return it == cookies.end() ? std::string() : it->second;
}

std::map<std::string, std::string, std::less<>> HttpRequest::Cookies() const
{
    std::map<std::string, std::string, std::less<>> cookies;
    // A request may carry several Cookie headers; each holds "a=1; b=2".
    for (const auto& [headerName, value] : headers) {
        // An exact comparison is enough because the names in headers are stored in lower case.
        if (headerName != "cookie")
            continue;
        std::string_view rest = value;
        while (!rest.empty()) {
            const auto end = rest.find(';');
            const std::string_view pair = Trim(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            const auto eq = pair.find('=');
            if (eq == std::string_view::npos)
                continue;
            std::string_view cookieValue = Trim(pair.substr(eq + 1));
            // The length check keeps a lone quote from being taken as both the opening and the
            // closing one.
            if (cookieValue.size() >= 2 && cookieValue.front() == '"' && cookieValue.back() == '"')
                cookieValue = cookieValue.substr(1, cookieValue.size() - 2);
            // try_emplace leaves an existing name alone, so "a=1; a=2" yields 1, also across
            // several Cookie headers.
            cookies.try_emplace(std::string(Trim(pair.substr(0, eq))), cookieValue);
        }
    }
    return cookies;
}

// Only the first header that matches is changed, and it keeps its position and the spelling of its
// name.
void HttpResponse::Set(std::string name, std::string value)
{
    for (auto& [headerName, headerValue] : headers) {
        if (EqualsIgnoreCase(headerName, name)) {
            headerValue = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace hw::web
