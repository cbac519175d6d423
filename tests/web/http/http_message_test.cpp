/*
 * Checks the parsing helpers of the HTTP layer directly, with no server or socket. SplitTarget
 * turns a request target into a decoded path and a raw query, or gives nothing when the target is
 * no path. The request tests look up headers and cookies in a hand-filled HttpRequest, and the
 * response test checks how Set treats names already present.
 */
#include "web/http/http_server.h"
#include "web/http/http_target.h"

#include <gtest/gtest.h>

namespace hw::web {
namespace {

TEST(SplitTarget, DecodesThePathAndKeepsTheQueryRaw)
{
    struct Case {
        const char* target;
        const char* path;
        const char* query;
    };
    const Case cases[] = {
        {"/", "/", ""},
        {"/Files/a%20b.html", "/Files/a b.html", ""},
        {"/$/event?x=1&y=a%20b", "/$/event", "x=1&y=a%20b"},
        {"/a+b?", "/a+b", ""},                         // '+' is a plus in a path
        {"/%C3%A9t%c3%a9", "/\xC3\xA9t\xC3\xA9", ""},  // UTF-8, either hex case
        {"/a/../b", "/a/../b", ""},                    // not normalised: the page layer checks
        {"/p?q#frag", "/p", "q"},
        {"http://host:8888/x/y?z=1", "/x/y", "z=1"},  // absolute form
        {"HTTPS://host", "/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto parts = SplitTarget(c.target);
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->path, c.path);
        EXPECT_EQ(parts->query, c.query);
    }
}

TEST(SplitTarget, RefusesTargetsThatAreNoPath)
{
    for (const char* target : {"", "*", "example.com:443", "ftp://host/x", "http://host?x", "/a%2", "/a%", "/a%zz",
                               "/a%00b", "relative/path"}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(SplitTarget(target).has_value());
    }
}

TEST(HttpRequest, FindsHeadersAndCookies)
{
    HttpRequest request;
    // The blank after abc123 must be trimmed, both cookie lines must be searched, and HWSESSION
    // must not match HWSESSIONX by its prefix.
    request.headers = {{"host", "127.0.0.1"},
                       {"cookie", "theme=dark; HWSESSION=abc123 ;quoted=\"v 1\""},
                       {"cookie", "late=2; HWSESSIONX=wrong"},
                       {"x-empty", ""}};
    EXPECT_EQ(request.Header("host"), "127.0.0.1");
    EXPECT_EQ(request.Header("Host"), "127.0.0.1");
    EXPECT_EQ(request.Header("accept"), "");
    EXPECT_EQ(request.Cookie("HWSESSION"), "abc123");
    EXPECT_EQ(request.Cookie("theme"), "dark");
    EXPECT_EQ(request.Cookie("quoted"), "v 1");
    EXPECT_EQ(request.Cookie("late"), "2");
    EXPECT_EQ(request.Cookie("HWSESSIONX"), "wrong");
    EXPECT_EQ(request.Cookie("hwsession"), "");  // cookie names are case-sensitive
    EXPECT_EQ(request.Cookie("missing"), "");
}

TEST(HttpResponse, SetReplacesAHeaderOfAnyCaseAndAddsNewOnes)
{
    HttpResponse response;
    response.headers = {{"Content-Type", "text/plain"}, {"Set-Cookie", "a=1"}};
    response.Set("content-type", "text/html");
    response.Set("Cache-Control", "no-store");
    // Two headers became three: the first was replaced in its place, the last appended.
    ASSERT_EQ(response.headers.size(), 3u);
    EXPECT_EQ(response.headers[0].second, "text/html");
    EXPECT_EQ(response.headers[1].second, "a=1");
    EXPECT_EQ(response.headers[2], (std::pair<std::string, std::string>{"Cache-Control", "no-store"}));
}

}  // namespace
}  // namespace hw::web
