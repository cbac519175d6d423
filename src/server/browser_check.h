#pragma once
// Which browser a request comes from, and the profile it is served with. No browser is turned
// away: an unrecognised one is served as Internet Explorer 8, one that is too old as the oldest
// supported version of its family.
#include <string>
#include <string_view>

namespace hw {

enum class BrowserFamily { Unknown, InternetExplorer, Firefox, Chrome, Safari };

struct BrowserProfile {
    BrowserFamily family = BrowserFamily::Unknown;
    int version = 0;  // major version; 0 when it could not be read

    friend bool operator==(const BrowserProfile&, const BrowserProfile&) = default;
};

// The family and major version named by a User-Agent header. Chromium-based browsers (Edge,
// Opera) count as Chrome; iOS browsers count as the family whose name they carry.
BrowserProfile IdentifyBrowser(std::string_view userAgent);

// The oldest version of the family the pages are made for (0 for Unknown).
int OldestSupportedVersion(BrowserFamily family);

// The profile the browser is served with: unknown → Internet Explorer 8; a known browser older
// than its family's oldest supported version → that version; anything else as identified.
BrowserProfile CheckBrowser(std::string_view userAgent);

// A User-Agent text that IdentifyBrowser reads back as `profile`; it stands in for the
// browser's own text when the profile was replaced.
std::string UserAgentOf(const BrowserProfile& profile);

}  // namespace hw
