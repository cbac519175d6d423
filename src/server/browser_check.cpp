#include "server/browser_check.h"

#include <fmt/format.h>

#include <initializer_list>
#include <optional>

#include "base/ascii.h"

namespace hw {
namespace {

// The major version that follows the first `token` ("Firefox/" in "Firefox/115.0"); 0 when
// the token is followed by no digits, nullopt when the token is absent.
std::optional<int> VersionAfter(std::string_view userAgent, std::string_view token)
{
    const auto at = userAgent.find(token);
    if (at == std::string_view::npos)
        return std::nullopt;
    int version = 0;
    // Six digits are more than any real version and keep the value far from overflow.
    for (std::size_t i = at + token.size(), end = i + 6; i < userAgent.size() && i < end && IsDigit(userAgent[i]); ++i)
        version = version * 10 + (userAgent[i] - '0');
    return version;
}

std::optional<int> FirstVersion(std::string_view userAgent, std::initializer_list<std::string_view> tokens)
{
    for (std::string_view token : tokens)
        if (auto version = VersionAfter(userAgent, token))
            return version;
    return std::nullopt;
}

}  // namespace

BrowserProfile IdentifyBrowser(std::string_view userAgent)
{
    // Order matters: Chrome and its derivatives also name Safari, and IE 11 names neither MSIE
    // nor a browser token, only its engine and "rv:".
    if (auto version = VersionAfter(userAgent, "MSIE "))
        return {BrowserFamily::InternetExplorer, *version};
    if (userAgent.find("Trident/") != std::string_view::npos)
        return {BrowserFamily::InternetExplorer, VersionAfter(userAgent, "rv:").value_or(0)};
    if (auto version = FirstVersion(userAgent, {"Firefox/", "FxiOS/"}))
        return {BrowserFamily::Firefox, *version};
    if (auto version = FirstVersion(userAgent, {"Chrome/", "CriOS/"}))
        return {BrowserFamily::Chrome, *version};
    if (userAgent.find("Safari/") != std::string_view::npos)
        return {BrowserFamily::Safari, VersionAfter(userAgent, "Version/").value_or(0)};
    return {};
}

int OldestSupportedVersion(BrowserFamily family)
{
    switch (family) {
    case BrowserFamily::InternetExplorer:
        return 11;
    case BrowserFamily::Firefox:
        return 88;
    case BrowserFamily::Chrome:
        return 90;
    case BrowserFamily::Safari:
        return 14;
    case BrowserFamily::Unknown:
        break;
    }
    return 0;
}

BrowserProfile CheckBrowser(std::string_view userAgent)
{
    BrowserProfile profile = IdentifyBrowser(userAgent);
    if (profile.family == BrowserFamily::Unknown)
        return {BrowserFamily::InternetExplorer, 8};
    const int oldest = OldestSupportedVersion(profile.family);
    if (profile.version < oldest)
        profile.version = oldest;
    return profile;
}

std::string UserAgentOf(const BrowserProfile& profile)
{
    const int v = profile.version;
    switch (profile.family) {
    case BrowserFamily::InternetExplorer:
        return fmt::format("Mozilla/5.0 (compatible; MSIE {}.0; Windows NT 10.0)", v);
    case BrowserFamily::Firefox:
        return fmt::format("Mozilla/5.0 (X11; Linux x86_64; rv:{0}.0) Gecko/20100101 Firefox/{0}.0", v);
    case BrowserFamily::Chrome:
        return fmt::format(
            "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/{}.0.0.0 Safari/537.36",
            v);
    case BrowserFamily::Safari:
        return fmt::format(
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
            "(KHTML, like Gecko) Version/{}.0 Safari/605.1.15",
            v);
    case BrowserFamily::Unknown:
        break;
    }
    return {};
}

}  // namespace hw
