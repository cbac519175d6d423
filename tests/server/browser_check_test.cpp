/*
 * Runs one table of User-Agent strings through browser detection. The first test checks two
 * answers for each string: IdentifyBrowser gives the family and version the string names, and
 * CheckBrowser gives the profile the server then works with, which may be newer. The second test
 * turns that served profile back into a user agent through UserAgentOf and expects IdentifyBrowser
 * to return the same profile. A new row in the table is therefore covered by both tests.
 */
#include "server/browser_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace hw {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in hw beside
// BrowserProfile; in the unnamed namespace below it would not be found. A failed comparison then
// prints, for example, "Firefox 88".
void PrintTo(const BrowserProfile& profile, std::ostream* out)
{
    // Indexed by the numeric value of the family, so the order must follow the enumerators of
    // BrowserFamily, and a new enumerator needs its name here or the index runs past the array.
    static const char* const names[] = {"Unknown", "InternetExplorer", "Firefox", "Chrome", "Safari"};
    *out << names[static_cast<int>(profile.family)] << " " << profile.version;
}

namespace {

using F = BrowserFamily;

struct Case {
    const char* what;
    std::string userAgent;
    BrowserProfile identified;
    BrowserProfile served;
};

// Firefox 52 is identified as 52 but served as 88, while Firefox 88 is already high enough and
// stays. An unknown client has an empty profile and is served as Internet Explorer 8, below the 11
// that a real IE 9 is raised to. Chrome's strings also contain "Safari/", so Chrome has to be
// recognised ahead of Safari.
const std::vector<Case> kCases = {
    {"current Chrome",
     "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.6367.91 Safari/537.36",
     {F::Chrome, 124},
     {F::Chrome, 124}},
    {"headless Chromium of the browser tests",
     "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/120.0.6099.28 "
     "Safari/537.36",
     {F::Chrome, 120},
     {F::Chrome, 120}},
    {"Edge counts as Chrome",
     "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/118.0.0.0 Safari/537.36 "
     "Edg/118.0.2088.46",
     {F::Chrome, 118},
     {F::Chrome, 118}},
    {"old Chrome is raised",
     "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/49.0.2623.112 Safari/537.36",
     {F::Chrome, 49},
     {F::Chrome, 90}},
    {"Chrome on iOS",
     "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "CriOS/117.0.5938.108 Mobile/15E148 Safari/604.1",
     {F::Chrome, 117},
     {F::Chrome, 117}},
    {"current Firefox",
     "Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Gecko/20100101 Firefox/125.0",
     {F::Firefox, 125},
     {F::Firefox, 125}},
    {"old Firefox is raised, not refused",
     "Mozilla/5.0 (Windows NT 6.1; rv:52.0) Gecko/20100101 Firefox/52.0",
     {F::Firefox, 52},
     {F::Firefox, 88}},
    {"Firefox at the oldest supported version",
     "Mozilla/5.0 (X11; Linux x86_64; rv:88.0) Gecko/20100101 Firefox/88.0",
     {F::Firefox, 88},
     {F::Firefox, 88}},
    {"current Safari",
     "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 "
     "Safari/605.1.15",
     {F::Safari, 17},
     {F::Safari, 17}},
    {"old Safari is raised",
     "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_11_6) AppleWebKit/601.7.7 (KHTML, like Gecko) Version/9.1.2 "
     "Safari/601.7.7",
     {F::Safari, 9},
     {F::Safari, 14}},
    {"Safari without a version",
     "Mozilla/5.0 (Macintosh) AppleWebKit/533 (KHTML, like Gecko) Safari/533",
     {F::Safari, 0},
     {F::Safari, 14}},
    {"IE 11",
     "Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko",
     {F::InternetExplorer, 11},
     {F::InternetExplorer, 11}},
    {"IE 9 is raised to IE's oldest",
     "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)",
     {F::InternetExplorer, 9},
     {F::InternetExplorer, 11}},
    {"command-line client is unknown", "curl/8.5.0", {}, {F::InternetExplorer, 8}},
    {"empty identification is unknown", "", {}, {F::InternetExplorer, 8}},
    {"Opera Presto is unknown",
     "Opera/9.80 (Windows NT 6.1) Presto/2.12.388 Version/12.16",
     {},
     {F::InternetExplorer, 8}},
    {"absurd version does not overflow",
     "Mozilla/5.0 Firefox/99999999999999999999",
     {F::Firefox, 999999},
     {F::Firefox, 999999}},
};

TEST(BrowserCheck, IdentifiesAndServesEachBrowser)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IdentifyBrowser(c.userAgent), c.identified);
        EXPECT_EQ(CheckBrowser(c.userAgent), c.served);
    }
}

// What is read back is compared with the served profile, not the identified one: curl is unknown,
// is served as Internet Explorer 8, and the string made from that must read as Internet Explorer
// 8.
TEST(BrowserCheck, StandInIdentificationReadsBackAsTheServedProfile)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const BrowserProfile served = CheckBrowser(c.userAgent);
        EXPECT_EQ(IdentifyBrowser(UserAgentOf(served)), served);
    }
}

}  // namespace
}  // namespace hw
