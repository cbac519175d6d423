// The HTTP routes of the web application, called with request objects (no sockets): cookies,
// session life, the event routes, static and generated files.
#include "demo_pages.h"
#include "web/http/http_target.h"
#include "web/page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace hw::web::testing {
namespace {

namespace fs = std::filesystem;

// Builds a request as the transport would hand it over, with the target also split into path and
// query. A target that SplitTarget cannot take keeps its raw text as the path and gets an empty
// query, so malformed targets still reach HandleRequest. An empty cookie leaves the header out
// altogether.
HttpRequest Request(std::string method, std::string target, std::string cookie = {}, bool secure = false)
{
    HttpRequest request;
    request.method = std::move(method);
    request.target = target;
    auto parts = SplitTarget(target);
    request.path = parts ? parts->path : target;
    request.query = parts ? parts->query : "";
    if (!cookie.empty())
        request.headers.emplace_back("cookie", std::string(WebApplication::kSessionCookie) + "=" + cookie);
    request.secure = secure;
    return request;
}

// The name must match in case, and only the first header of that name is returned. A test that
// expects several Set-Cookie headers has to walk through the list itself.
std::string Header(const HttpResponse& response, std::string_view name)
{
    for (const auto& [key, value] : response.headers) {
        if (key == name)
            return value;
    }
    return {};
}

// The id in the session cookie a response sets; "" when it sets none.
std::string CookieId(const HttpResponse& response)
{
    std::string cookie = Header(response, "Set-Cookie");
    std::string prefix = std::string(WebApplication::kSessionCookie) + "=";
    if (!cookie.starts_with(prefix))
        return {};
    // The value runs from the end of the prefix to the first semicolon: with a prefix of 5
    // characters and a semicolon at 37 the id has 32. Without a semicolon the count becomes huge,
    // and substr stops at the end of the string.
    return cookie.substr(prefix.size(), cookie.find(';') - prefix.size());
}

// The stream is a temporary, so the file is written out and closed at the end of the statement,
// and a request can read it right after the call.
void WriteFile(const fs::path& path, std::string_view text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The value of the page's CSRF field ("" when there is none).
std::string CsrfFieldValue(const std::string& html)
{
    // The text searched for includes the opening quote of the value, so the token starts right
    // behind it and ends at the next quote. The order of the attributes is part of the match.
    const std::string field = R"(id="hw-csrf" name="__csrf" value=")";
    const auto start = html.find(field);
    if (start == std::string::npos)
        return {};
    const auto valueStart = start + field.size();
    return html.substr(valueStart, html.find('"', valueStart) - valueStart);
}

// Gives each test a folder of its own with a wwwroot to serve, a file beside it that must stay out
// of reach, and links of several kinds between them. The application runs on top of it without a
// socket.
class Routes : public ::testing::Test {
protected:
    Routes()
    {
        // The random part of the name keeps tests that run at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("hw-routes-" + RandomHex(8));
        WriteFile(root / "wwwroot" / "core-style.css", "body{}");
        WriteFile(root / "wwwroot" / "Files" / "help.html", "<p>help</p>");
        WriteFile(root / "wwwroot" / ".hidden", "hidden");
        WriteFile(root / "secret.txt", "secret");
        // The link's target is the parent of the served folder, so /link/secret.txt names a file
        // that exists but lies outside wwwroot.
        fs::create_directory_symlink(root, root / "wwwroot" / "link");
        // Links that stay inside the folder, relative and absolute, and one that climbs out.
        fs::create_symlink("core-style.css", root / "wwwroot" / "style-link.css");
        fs::create_symlink(root / "wwwroot" / "Files", root / "wwwroot" / "files-link");
        // A relative link is resolved from the folder that holds it, so "up" leads from wwwroot to
        // root, the same place as "link" by another way.
        fs::create_directory_symlink("..", root / "wwwroot" / "up");
        WebSettings settings;
        settings.staticFolder = root / "wwwroot";
        settings.cacheFolder = root / "cache";
        app = MakeDemoApplication(journal, settings);
    }
    ~Routes() override
    {
        // Members are destroyed only after this body, so the application is ended by hand first;
        // otherwise it would still hold its cache folder while the tree is being deleted.
        app.reset();
        fs::remove_all(root);
    }

    // A browser's first visit: the session id and the page.
    std::pair<std::string, std::string> Visit(bool secure = false)
    {
        HttpResponse response = app->HandleRequest(Request("GET", "/", {}, secure));
        return {CookieId(response), response.body};
    }

    // Builds the form that a click on a control would post. The session must exist, as its token
    // and its current page are read here; a page shown between this call and the request makes the
    // event stale. Text in extra has to bring its own leading "&". An empty token stands for the
    // session's own, so a request without a token has to be made by cutting the body.
    HttpRequest Event(const std::string& id, std::string_view control, bool async, std::string_view extra = {},
                      std::string token = {})
    {
        auto session = app->FindSession(id);
        if (token.empty())
            token = session->CsrfToken();
        std::string body = "__csrf=" + token + "&__page=" + session->CurrentPage().InstanceId() +
                           "&__event=" + std::string(control) + "&__kind=click" + std::string(extra);
        HttpRequest request = Request("POST", async ? "/$/event" : "/$/submit", id);
        request.body = body;
        return request;
    }

    fs::path root;
    Journal journal;
    std::unique_ptr<WebApplication> app;
};

TEST_F(Routes, SessionCookieFlags)
{
    for (bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        HttpResponse response = app->HandleRequest(Request("GET", "/", {}, secure));
        std::string cookie = Header(response, "Set-Cookie");
        // Each hex digit holds 4 bits, so 128 bits make 32 digits.
        EXPECT_EQ(CookieId(response).size(), 32u);  // 128 random bits
        EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos);
        EXPECT_NE(cookie.find("; SameSite=Lax"), std::string::npos);
        EXPECT_NE(cookie.find("; Path=/"), std::string::npos);
        // Compares two truths: the Secure flag has to be there over HTTPS and has to be missing
        // over HTTP, where a browser would not keep such a cookie.
        EXPECT_EQ(cookie.find("; Secure") != std::string::npos, secure);
    }
    // A session begun over HTTPS is not continued over plain HTTP.
    auto [id, page] = Visit(true);
    // The answer sets a new id, which shows that the old one was not accepted on the plain
    // connection.
    EXPECT_NE(CookieId(app->HandleRequest(Request("GET", "/", id, false))), "");
}

TEST_F(Routes, AHandlerReadsTheRequestsCookiesAndSetsOnesThatScriptsAndOtherSitesDoNotGet)
{
    for (bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        auto [id, page] = Visit(secure);
        HttpRequest request = Event(id, "btnRemember", true);
        // Event builds a plain HTTP request, so the flag is set here; a session begun over HTTPS
        // would not be continued without it.
        request.secure = secure;
        // This is a second Cookie header beside the one with the session id. The handler must find
        // color in it while the session is still found through the first.
        request.headers.emplace_back("cookie", "color=blue; other=1");
        HttpResponse response = app->HandleRequest(request);
        std::vector<std::string> cookies;
        for (const auto& [name, value] : response.headers)
            if (name == "Set-Cookie")
                cookies.push_back(value);
        const std::string expected = "seen=blue-seen; Path=/; Max-Age=60; HttpOnly; SameSite=Strict";
        // The whole list is compared, so the answer sets this one cookie and does not send the
        // session cookie again. The value "blue-seen" is made from the color that the browser
        // sent.
        EXPECT_EQ(cookies, std::vector<std::string>{secure ? expected + "; Secure" : expected});
    }
}

TEST_F(Routes, PageCarriesSecurityHeadersAndReturningBrowserKeepsSession)
{
    auto [id, page] = Visit();
    HttpResponse again = app->HandleRequest(Request("GET", "/", id));
    // Besides the headers, the count of sessions at the end shows that the second visit joined the
    // first session and did not start another.
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(Header(again, "Set-Cookie"), "");  // same session
    EXPECT_EQ(Header(again, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(Header(again, "X-Frame-Options"), "DENY");
    EXPECT_EQ(Header(again, "Cache-Control"), "no-store");
    std::string policy = Header(again, "Content-Security-Policy");
    EXPECT_NE(policy.find("script-src 'self';"), std::string::npos);
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
    EXPECT_NE(again.body.find("<title>Demo</title>"), std::string::npos);
    EXPECT_NE(again.body.find(R"(href="/core-style.css")"), std::string::npos);
    EXPECT_EQ(app->SessionCount(), 1u);
}

TEST_F(Routes, StaticFilesNeverLeaveTheFolder)
{
    const fs::path style = root / "wwwroot" / "core-style.css", help = root / "wwwroot" / "Files" / "help.html";
    // Doubled slashes, a query and links that end up inside the folder are all accepted, and each
    // leads to one of the two real files.
    const std::pair<const char*, fs::path> found[] = {
        {"/core-style.css", style}, {"/Files/help.html", help},      {"/Files//help.html?x=1", help},
        {"/style-link.css", style}, {"/files-link/help.html", help},
    };
    for (const auto& [target, file] : found) {
        SCOPED_TRACE(target);
        HttpResponse response = app->HandleRequest(Request("GET", target));
        EXPECT_EQ(response.status, 200);
        // The first check asks whether both paths lead to the same file, which a path through a
        // link would pass too; the second asks for the resolved path itself.
        EXPECT_TRUE(fs::equivalent(response.filePath, file));
        // The path handed on holds no link that could be re-pointed before the file is opened.
        EXPECT_EQ(fs::path(response.filePath), fs::canonical(file));
    }
    // The targets try to leave the folder by plain and encoded dots, slashes and backslashes, by
    // links and by absolute paths. Decoding must happen once only: /%252e%252e/ becomes the
    // literal name %2e%2e, and a second pass would turn it into "..". The bytes c0 ae are an
    // overlong form of a dot, which is not valid UTF-8. Folders and names that begin with a dot
    // get the same 404, so the answer does not tell what exists.
    for (const char* target : {"/../secret.txt",
                               "/Files/../../secret.txt",
                               "/%2e%2e/secret.txt",
                               "/%2E%2E%2Fsecret.txt",
                               "/..%2fsecret.txt",
                               "/Files%2F..%2F..%2Fsecret.txt",
                               "/..\\secret.txt",
                               "/Files/..%5c..%5csecret.txt",
                               "/%252e%252e/secret.txt",
                               "/%252e%252e%252fsecret.txt",
                               "/link/secret.txt",
                               "/up/secret.txt",

                               "/etc/passwd",
                               "//etc/passwd",
                               "/Files",
                               "/Files/",
                               "/.hidden",
                               "/help.html%00.css",
                               "/%c0%ae%c0%ae/secret.txt",
                               "http://evil/../secret.txt"}) {
        SCOPED_TRACE(target);
        HttpResponse response = app->HandleRequest(Request("GET", target));
        EXPECT_EQ(response.status, 404);
        EXPECT_TRUE(response.filePath.empty());
    }
    // The file exists, so the method is what is refused here: 405 and not 404.
    EXPECT_EQ(app->HandleRequest(Request("POST", "/core-style.css")).status, 405);
    EXPECT_EQ(app->SessionCount(), 0u);  // static files start no session
}

TEST_F(Routes, GeneratedFilesOnlyForTheirSession)
{
    auto [owner, ownerPage] = Visit();
    auto [other, otherPage] = Visit();
    // NewCacheFile hands out a path and an address but leaves the writing to its caller, so the
    // test fills the file itself.
    CacheFile file = app->FindSession(owner)->NewCacheFile("pdf");
    WriteFile(file.path, "%PDF-1.4");

    HttpResponse mine = app->HandleRequest(Request("GET", file.url, owner));
    EXPECT_EQ(mine.status, 200);
    EXPECT_EQ(mine.filePath, file.path.string());
    EXPECT_EQ(Header(mine, "Content-Type"), "application/pdf");
    // The address alone is not enough: another session and a visitor without a cookie get the same
    // 404 as for a file that does not exist.
    EXPECT_EQ(app->HandleRequest(Request("GET", file.url, other)).status, 404);
    EXPECT_EQ(app->HandleRequest(Request("GET", file.url)).status, 404);
    EXPECT_EQ(app->HandleRequest(Request("GET", "/$/cache/../secret.txt", owner)).status, 404);
    // The extension becomes part of a file name, so one that contains a path is refused with an
    // exception.
    EXPECT_THROW(app->FindSession(owner)->NewCacheFile("../pdf"), std::invalid_argument);

    app->EndAllSessions();  // the server window's port change
    EXPECT_EQ(app->SessionCount(), 0u);
    // Ending a session also removes the files made for it.
    EXPECT_FALSE(fs::exists(file.path));
}

// A list too large to ride in every page is kept aside: its template names the address the
// browser fetches it from, for this session only.
TEST_F(Routes, LargeListsAreFetchedApartByTheirSessionOnly)
{
    auto [owner, ownerPage] = Visit();
    auto [other, otherPage] = Visit();
    // The list has 3001 entries, an empty one and 3000 tasks. The characters at the end of each
    // need escaping in HTML, so the answer shows whether that is done.
    std::vector<std::string> items = {""};
    for (int i = 1; i <= 3000; ++i)
        items.push_back("Task " + std::to_string(i) + " <&>");
    auto* colours = dynamic_cast<ComboBox*>(app->FindSession(owner)->CurrentPage().Find("cboColour"));
    ASSERT_NE(colours, nullptr);
    colours->SetItems(items);

    const std::string page = app->HandleRequest(Request("GET", "/", owner)).body;
    EXPECT_EQ(page.find("Task 17 "), std::string::npos);
    const std::size_t src = page.find("data-hw-src=\"/$/list/hw-list-");
    ASSERT_NE(src, std::string::npos);
    // The first quote after src is the one that opens the attribute's value, so the address starts
    // one character later and runs to the next quote.
    const std::size_t start = page.find('"', src) + 1;
    const std::string url = page.substr(start, page.find('"', start) - start);

    HttpResponse list = app->HandleRequest(Request("GET", url, owner));
    ASSERT_EQ(list.status, 200);
    // The empty first item gives a bare option tag. Closing tags are left out, which HTML allows
    // and which keeps a long list short.
    EXPECT_TRUE(list.body.starts_with("<option><option>Task 1 &lt;&amp;&gt;<option>Task 2 "));
    EXPECT_NE(list.body.find("<option>Task 3000 &lt;&amp;&gt;"), std::string::npos);
    // "private" keeps shared caches from storing the list of one session; 86400 seconds are one
    // day.
    EXPECT_EQ(Header(list, "Cache-Control"), "private, max-age=86400, immutable");
    EXPECT_EQ(app->HandleRequest(Request("GET", url, other)).status, 404);
    EXPECT_EQ(app->HandleRequest(Request("GET", url)).status, 404);
    // The name has the right form but belongs to no list, so even the owner gets a 404.
    EXPECT_EQ(app->HandleRequest(Request("GET", "/$/list/hw-list-0000000000000000", owner)).status, 404);

    HttpRequest gzipped = Request("GET", url, owner);
    gzipped.headers.emplace_back("accept-encoding", "gzip");
    HttpResponse packed = app->HandleRequest(gzipped);
    EXPECT_EQ(Header(packed, "Content-Encoding"), "gzip");
    // The 3000 entries differ in little but their numbers, so they must shrink to less than a
    // quarter of the plain answer.
    EXPECT_LT(packed.body.size(), list.body.size() / 4);
}

TEST_F(Routes, AsyncEventAnswersChangesAndCommands)
{
    auto [id, page] = Visit();
    HttpResponse saved = app->HandleRequest(Event(id, "btnSave", true));
    EXPECT_EQ(saved.status, 200);
    EXPECT_NE(saved.body.find(R"(<div id="hw-commands" hidden hx-swap-oob="true")"), std::string::npos);
    EXPECT_NE(saved.body.find("Saved"), std::string::npos);
    EXPECT_EQ(Header(saved, "Cache-Control"), "no-store");
    EXPECT_TRUE(journal.handlerSawItsSession);
    // The current session is set for the time of a request only; a value left over could leak into
    // whatever runs next on this thread.
    EXPECT_EQ(WebSession::Current(), nullptr);  // only while a request runs

    HttpRequest forged = Event(id, "btnSave", true);
    // The token is the first field, so cutting behind the first "&" removes it whole:
    // "__csrf=T&__page=P" becomes "__page=P".
    forged.body = forged.body.substr(forged.body.find('&') + 1);  // without the token
    EXPECT_EQ(app->HandleRequest(forged).status, 403);

    HttpRequest disabled = Event(id, "btnDisabled", true);
    EXPECT_EQ(app->HandleRequest(disabled).status, 403);

    // The order matters: the event is built while the old page is current and keeps that page's
    // instance id, and then another page takes its place.
    HttpRequest stale = Event(id, "btnSave", true);
    app->FindSession(id)->ShowPage(std::make_unique<SecondPage>(*app->FindSession(id), journal));
    HttpResponse reload = app->HandleRequest(stale);
    // HX-Refresh makes htmx load the whole page again, so the visitor gets the page that is
    // current now and the old click is dropped. The single save comes from the first event.
    EXPECT_EQ(Header(reload, "HX-Refresh"), "true");
    EXPECT_EQ(journal.saves, 1);
}

TEST_F(Routes, SyncEventRedirectsToThePage)
{
    auto [id, page] = Visit();
    HttpResponse next = app->HandleRequest(Event(id, "btnNext", false));
    // After a 303 the browser fetches the address with GET, so reloading the page does not post
    // the event again.
    EXPECT_EQ(next.status, 303);
    EXPECT_EQ(Header(next, "Location"), "/");
    EXPECT_NE(app->HandleRequest(Request("GET", "/", id)).body.find("Welcome"), std::string::npos);

    auto [async, asyncPage] = Visit();
    // An asynchronous switch brings the next page's document along: no second request.
    HttpResponse switched = app->HandleRequest(Event(async, "btnNextAsync", true));
    EXPECT_EQ(Header(switched, "Hourwise-Page"), "new");
    // With the document already in the answer, a redirect header would make the browser load the
    // page a second time.
    EXPECT_EQ(Header(switched, "HX-Redirect"), "");
    EXPECT_NE(switched.body.find("data-page=\"frmSecond\""), std::string::npos) << switched.body;
    EXPECT_NE(switched.body.find("Welcome"), std::string::npos);
    EXPECT_NE(switched.body.find("name=\"__csrf\""), std::string::npos);
    // The page drawn is the current one: reloading shows it again.
    EXPECT_NE(app->HandleRequest(Request("GET", "/", async)).body.find("Welcome"), std::string::npos);
}

TEST_F(Routes, LogoutShowsGoodbyeAndForgetsTheSession)
{
    auto [id, page] = Visit();
    HttpResponse bye = app->HandleRequest(Event(id, "btnQuit", false));
    EXPECT_EQ(bye.status, 200);
    EXPECT_NE(bye.body.find("Goodbye!"), std::string::npos);
    // A Max-Age of 0 tells the browser to delete the cookie at once.
    EXPECT_NE(Header(bye, "Set-Cookie").find("Max-Age=0"), std::string::npos);
    EXPECT_EQ(app->SessionCount(), 0u);

    // Events for the ended session get the ended page; the next visit starts anew.
    HttpRequest late = Request("POST", "/$/submit", id);
    late.body = "__event=btnSave";
    EXPECT_EQ(Header(app->HandleRequest(late), "Location"), "/$/ended");
    late = Request("POST", "/$/event", id);
    late.body = "__event=btnSave";
    EXPECT_EQ(Header(app->HandleRequest(late), "HX-Redirect"), "/$/ended");
    EXPECT_NE(app->HandleRequest(Request("GET", "/$/ended", id)).body.find("The session has ended."),
              std::string::npos);
    HttpResponse fresh = app->HandleRequest(Request("GET", "/", id));
    EXPECT_NE(CookieId(fresh), "");
    // The old id must not be taken up again for the new session, although the browser still sends
    // it.
    EXPECT_NE(CookieId(fresh), id);
}

// Answers may be compressed, so the token never goes out the same way twice (BREACH): each page
// carries it under a fresh random pad, and every such form is accepted.
TEST_F(Routes, CsrfTokenIsMaskedAnewInEveryPage)
{
    auto [id, first] = Visit();
    const std::string token = app->FindSession(id)->CsrfToken();
    const std::string second = app->HandleRequest(Request("GET", "/", id)).body;
    const std::string masked[] = {CsrfFieldValue(first), CsrfFieldValue(second)};
    EXPECT_NE(masked[0], masked[1]);
    for (const std::string& value : masked) {
        // The field holds the pad and then the masked token, each as long as the token, hence
        // twice its size.
        EXPECT_EQ(value.size(), 2 * token.size());
        EXPECT_EQ(first.find(token), std::string::npos);
        EXPECT_EQ(second.find(token), std::string::npos);
        // Both forms are accepted, also the one from the first page after a second page was drawn,
        // because both unmask to the same session token.
        EXPECT_EQ(app->HandleRequest(Event(id, "btnSave", true, {}, value)).status, 200);
    }
    EXPECT_EQ(journal.saves, 2);
    std::string tampered = masked[0];
    // Changes the last digit to another one, so the length and the form stay valid and only the
    // unmasked token is wrong.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    EXPECT_EQ(app->HandleRequest(Event(id, "btnSave", true, {}, tampered)).status, 403);
    EXPECT_EQ(journal.saves, 2);
}

// HEAD is answered like GET (the transport leaves the body out); the queue key of a request is its
// session cookie on the routes that lock a session, and nothing for static files.
TEST_F(Routes, HeadIsAnsweredLikeGetAndSessionRoutesAreQueuedBySession)
{
    auto [id, page] = Visit();
    HttpResponse head = app->HandleRequest(Request("HEAD", "/", id));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(Header(head, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(app->HandleRequest(Request("HEAD", "/core-style.css")).status, 200);
    // A method the page does not offer is refused, even with a valid session.
    EXPECT_EQ(app->HandleRequest(Request("PUT", "/", id)).status, 405);

    EXPECT_EQ(WebApplication::RequestQueueKey(Request("GET", "/", id)), id);
    EXPECT_EQ(WebApplication::RequestQueueKey(Request("POST", "/$/event", id)), id);
    // The key stays empty although the request carries the session cookie, so static files need
    // not wait for a slow event of the same session.
    EXPECT_EQ(WebApplication::RequestQueueKey(Request("GET", "/core-style.css", id)), "");
    EXPECT_EQ(WebApplication::RequestQueueKey(Request("GET", "/")), "");
}

TEST_F(Routes, RegeneratedIdReplacesTheOldOne)
{
    auto [id, page] = Visit();
    std::string oldToken = app->FindSession(id)->CsrfToken();
    HttpResponse login = app->HandleRequest(Event(id, "btnLogin", true));
    std::string newId = CookieId(login);
    // The following lines use the new id to look up the session and dereference the result, so the
    // test stops here if there is none.
    ASSERT_EQ(newId.size(), 32u);
    EXPECT_NE(newId, id);
    EXPECT_EQ(app->FindSession(id), nullptr);
    ASSERT_NE(app->FindSession(newId), nullptr);
    std::string newToken = app->FindSession(newId)->CsrfToken();
    EXPECT_NE(newToken, oldToken);
    // The answer carries the new token (masked) for the page's next events.
    const std::string sentToken = CsrfFieldValue(login.body);
    ASSERT_FALSE(sentToken.empty());

    // Token and page id are taken from the live session and only the cookie is changed back to the
    // old id. That alone must make the request fail, as for a session that has ended.
    HttpRequest withOldId = Event(newId, "btnSave", true);
    withOldId.headers = {{"cookie", std::string(WebApplication::kSessionCookie) + "=" + id}};
    EXPECT_EQ(Header(app->HandleRequest(withOldId), "HX-Redirect"), "/$/ended");
    EXPECT_EQ(journal.saves, 0);
    EXPECT_EQ(app->HandleRequest(Event(newId, "btnSave", true, {}, sentToken)).status, 200);
    EXPECT_EQ(journal.saves, 1);
    // The token in the page drawn before the login belongs to the old id, so it no longer counts,
    // even with the new cookie.
    EXPECT_EQ(app->HandleRequest(Event(newId, "btnSave", true, {}, CsrfFieldValue(page))).status, 403);
    EXPECT_EQ(journal.saves, 1);
}

TEST_F(Routes, IdleSessionsEndAfterTheTimeOut)
{
    app->SetSessionTimeout(std::chrono::minutes(5));
    auto [idle, idlePage] = Visit();
    // The sweep takes the time as an argument, so the test moves the clock forward without
    // waiting. After 4 of the 5 minutes nothing is swept; one second past the limit the session
    // goes, together with its page and its object.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app->SweepIdleSessions(start + std::chrono::minutes(4)), 0u);
    EXPECT_EQ(app->SweepIdleSessions(start + std::chrono::minutes(5) + std::chrono::seconds(1)), 1u);
    EXPECT_EQ(app->FindSession(idle), nullptr);
    EXPECT_EQ(journal.sessionObjectsDestroyed, 1);
    EXPECT_EQ(journal.pagesDestroyed, 1);
    // The next click is told the session ended; the next visit starts at the start page.
    HttpRequest click = Request("POST", "/$/submit", idle);
    EXPECT_EQ(Header(app->HandleRequest(click), "Location"), "/$/ended");
    EXPECT_NE(CookieId(app->HandleRequest(Request("GET", "/", idle))), "");
}

TEST_F(Routes, KeepAliveRestartsTheIdleTimeWithTheToken)
{
    auto [id, page] = Visit();
    auto session = app->FindSession(id);
    // Posts to the keep-alive address with the given token and cookie and returns just the status,
    // which is all these checks need.
    auto alive = [&](std::string token, std::string cookie) {
        HttpRequest request = Request("POST", "/$/alive", cookie);
        request.body = "__csrf=" + token;
        return app->HandleRequest(request).status;
    };
    const auto before = session->LastAccess();
    // Gives the clock time to move on, so that the later access time is greater and not equal.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(alive("wrong", id), 403);
    // A request with the wrong token must not count as use of the session, or it could keep an
    // idle session open.
    EXPECT_EQ(session->LastAccess(), before);
    EXPECT_EQ(alive(session->CsrfToken(), id), 204);
    // As the page's field holds it: masked with a pad (all zeros here, so the token follows it).
    EXPECT_EQ(alive(std::string(session->CsrfToken().size(), '0') + session->CsrfToken(), id), 204);
    EXPECT_GT(session->LastAccess(), before);
    // An id that belongs to no session gets 410, apart from the 403 for a wrong token, so the page
    // can tell the two apart.
    EXPECT_EQ(alive(session->CsrfToken(), "0123456789abcdef0123456789abcdef"), 410);
    EXPECT_EQ(app->HandleRequest(Request("GET", "/$/alive", id)).status, 404);
}

TEST_F(Routes, ExpiredGeneratedFilesAreDropped)
{
    auto [id, page] = Visit();
    CacheFile file = app->FindSession(id)->NewCacheFile("pdf");
    WriteFile(file.path, "%PDF-1.4");
    auto now = std::chrono::steady_clock::now();
    // One hour is far more than the three minutes of the sweeps, so the file expires by its own
    // age while the session lives on.
    app->SetSessionTimeout(std::chrono::hours(1));
    app->SweepIdleSessions(now + std::chrono::minutes(1));
    EXPECT_TRUE(fs::exists(file.path));
    app->SweepIdleSessions(now + std::chrono::minutes(3));  // older than the two-minute expiry
    EXPECT_FALSE(fs::exists(file.path));
    EXPECT_EQ(app->HandleRequest(Request("GET", file.url, id)).status, 404);
    EXPECT_NE(app->FindSession(id), nullptr);
}

// Generated files of all sessions together stay within the cache's size: the oldest go first,
// whichever session they belong to.
TEST_F(Routes, GeneratedFilesStayWithinTheCacheSize)
{
    WebSettings settings;
    settings.cacheFolder = root / "bounded";
    // Three files of 100 bytes make 300, over the limit of 250. Dropping the oldest leaves 200, so
    // exactly one has to go.
    settings.cacheMaxBytes = 250;
    settings.sweepInterval = std::chrono::milliseconds(0);
    // Declared before the application that reports to it, so it is still there when that
    // application is destroyed.
    Journal boundedJournal;
    auto bounded = MakeDemoApplication(boundedJournal, settings);
    auto first = bounded->NewSession(false);
    auto second = bounded->NewSession(false);
    std::vector<CacheFile> files;
    // The first session owns the oldest and the newest file. Only its oldest goes, which shows
    // that age decides and not the owner.
    for (auto* session : {first.get(), second.get(), first.get()}) {
        files.push_back(session->NewCacheFile("pdf"));
        WriteFile(files.back().path, std::string(100, 'x'));
    }
    bounded->SweepIdleSessions();
    EXPECT_FALSE(fs::exists(files[0].path));
    // The name is the part of the address after the last slash. The session must forget the file
    // too, not only lose it from the disk.
    EXPECT_FALSE(first->CachedFile(files[0].url.substr(files[0].url.rfind('/') + 1)));
    EXPECT_TRUE(fs::exists(files[1].path));
    EXPECT_TRUE(fs::exists(files[2].path));
}

}  // namespace
}  // namespace hw::web::testing
