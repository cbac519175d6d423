// Limits on what a visitor can make the server hold: sessions without a logged-in user are
// capped, in all and per client address; text boxes take no more than their length. Also: the
// work a request leaves for its end runs then; error texts reach browsers without server paths.
#include "web/basic_controls.h"
#include "web/page.h"
#include "web/text_util.h"
#include "web/web_application.h"
#include "web/web_session.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

namespace hw::web::testing {
namespace {

// A start page whose button waits until the test lets it go, and whose other button logs in.
class GatePage : public Page {
public:
    GatePage(WebSession& session, std::shared_future<void> gate) : Page(session, "frmGate", "Gate")
    {
        // The handler keeps its own copy of the shared future, so it can wait on the gate whatever
        // thread runs it, and every page is let go by the same release.
        Add<Button>("btnWait", "Wait").OnAsyncClick = [gate](Control&) { gate.wait(); };
        Add<Button>("btnLogIn", "Log in").OnAsyncClick = [this](Control&) { Session().SetLoggedIn(true); };
        Add<Edit>("edtShort").SetMaxLength(5);
        Add<Button>("btnUse", "Use").OnAsyncClick = [this](Control&) {
            // The callback is queued anew by each click and touches the page through `this`, so
            // `used` counts clicks while `ended` counts callbacks that have run.
            Session().AtRequestEnd([this] { ++ended; });
            ++used;
        };
    }
    int used = 0;
    int ended = 0;
};

// Requests are built by hand and passed straight to the application: Visit opens a session, Click
// runs a handler in it, and Occupy parks one on another thread. The caps are small enough for a
// test to reach with a few visits.
class SessionLimits : public ::testing::Test {
protected:
    SessionLimits() : gate_(release_.get_future().share())
    {
        WebSettings settings;
        settings.sweepInterval = std::chrono::milliseconds(0);
        settings.maxAnonymousSessions = 4;
        settings.maxAnonymousSessionsPerAddress = 2;
        app_ = std::make_unique<WebApplication>(settings);
        app_->CreateStartPage = [this](WebSession& session) { return std::make_unique<GatePage>(session, gate_); };
    }
    ~SessionLimits() override
    {
        // The gate must open before the threads are cleared: destroying a jthread joins it, and a
        // parked handler returns only once the gate is open. The other order would hang.
        release_.set_value();
        waiting_.clear();
    }

    // Sends no cookie, so each call counts as a new visitor. Returns null if the response sets no
    // session cookie, and leaves the status and body for the test to inspect.
    std::shared_ptr<WebSession> Visit(const std::string& address)
    {
        HttpRequest request;
        request.method = "GET";
        request.target = request.path = "/";
        request.remoteAddress = address;
        HttpResponse response = app_->HandleRequest(request);
        lastStatus_ = response.status;
        lastBody_ = response.body;
        const std::string prefix = "hwsid=";
        for (const auto& [name, value] : response.headers) {
            // The id runs from the prefix to the first semicolon: in "hwsid=abc; Path=/" that is
            // position 9 less 6, so 3 characters. Without a semicolon the count is huge and substr
            // stops at the end of the text.
            if (name == "Set-Cookie" && value.starts_with(prefix))
                return app_->FindSession(value.substr(prefix.size(), value.find(';') - prefix.size()));
        }
        return nullptr;
    }

    // Not for "btnWait": its handler would hold the test's own thread, and the gate opens only in
    // the destructor.
    EventResult Click(WebSession& session, const std::string& control)
    {
        EventRequest request;
        request.csrfToken = session.CsrfToken();
        request.pageId = session.CurrentPage().InstanceId();
        request.control = control;
        return app_->DispatchEvent(session, request);
    }

    // Keeps a request of the session running until the test ends.
    void Occupy(const std::shared_ptr<WebSession>& session)
    {
        std::promise<void> started;
        auto running = started.get_future();
        // The promise can only be moved, so its future is taken beforehand, and the lambda is
        // mutable because set_value changes it. The captured pointer keeps the session alive while
        // the thread runs.
        waiting_.emplace_back([this, session, started = std::move(started)]() mutable {
            EventRequest request;
            request.csrfToken = session->CsrfToken();
            request.pageId = session->CurrentPage().InstanceId();
            request.control = "btnWait";
            // Signalled before the dispatch, since that call comes back only after the gate opens.
            // It therefore shows just that the request is about to start, hence the pause below.
            started.set_value();
            app_->DispatchEvent(*session, request);
        });
        running.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the handler has taken the lock
    }

    // Declared before gate_, which is initialised from it.
    std::promise<void> release_;
    std::shared_future<void> gate_;
    std::unique_ptr<WebApplication> app_;
    std::vector<std::jthread> waiting_;
    int lastStatus_ = 0;
    std::string lastBody_;
};

TEST_F(SessionLimits, TheOldestIdleSessionOfAnAddressMakesWayAndLoggedInOnesDoNotCount)
{
    auto first = Visit("10.0.0.1");
    auto second = Visit("10.0.0.1");
    ASSERT_TRUE(first && second);
    // The address's count falls from 2 to 1, so the third visit fits and only the fourth needs
    // room.
    Click(*first, "btnLogIn");  // no longer counted
    auto third = Visit("10.0.0.1");
    auto fourth = Visit("10.0.0.1");  // over the address's cap: `second` is the oldest idle one
    EXPECT_EQ(app_->FindSession(first->Id()), first);
    // The test's own pointer keeps the dropped session readable, so its id can still be looked up.
    EXPECT_EQ(app_->FindSession(second->Id()), nullptr);
    EXPECT_NE(app_->FindSession(third->Id()), nullptr);
    EXPECT_NE(app_->FindSession(fourth->Id()), nullptr);
    EXPECT_EQ(app_->AnonymousSessionCount(), 2u);

    // Other addresses fill the global cap of 4; then the oldest idle one anywhere goes.
    auto fifth = Visit("10.0.0.2");
    auto sixth = Visit("10.0.0.3");
    // `fifth` and `sixth` bring the total from 2 to 4, so this visit must push one out although
    // its own address has none.
    auto seventh = Visit("10.0.0.4");
    EXPECT_EQ(app_->AnonymousSessionCount(), 4u);
    EXPECT_EQ(app_->FindSession(third->Id()), nullptr);
    // Four anonymous sessions plus `first`, which is logged in.
    EXPECT_EQ(app_->SessionCount(), 5u);
}

TEST_F(SessionLimits, WhenEveryCandidateIsBusyTheBrowserIsToldTheServerIsBusy)
{
    auto first = Visit("10.0.0.1");
    auto second = Visit("10.0.0.1");
    // With both sessions of the address occupied there is no idle one to drop. The global cap
    // still has room for two, so the refusal comes from the address's cap.
    Occupy(first);
    Occupy(second);

    EXPECT_EQ(Visit("10.0.0.1"), nullptr);
    EXPECT_EQ(lastStatus_, 503);
    EXPECT_NE(lastBody_.find("The server is busy"), std::string::npos);
    // Another address still gets in.
    EXPECT_NE(Visit("10.0.0.2"), nullptr);
}

TEST_F(SessionLimits, WorkLeftForTheEndOfARequestRunsWhenItEnds)
{
    auto session = Visit("10.0.0.1");
    auto& page = dynamic_cast<GatePage&>(session->CurrentPage());
    Click(*session, "btnUse");
    EXPECT_EQ(page.used, 1);
    EXPECT_EQ(page.ended, 1);
    Click(*session, "btnUse");
    // Two, not three: the first click's callback was not kept for the second request.
    EXPECT_EQ(page.ended, 2);
}

TEST_F(SessionLimits, ATextBoxTakesNoMoreThanItsLengthInTheBrowserAndOnTheServer)
{
    auto session = Visit("10.0.0.1");
    EXPECT_NE(lastBody_.find("maxlength=\"5\""), std::string::npos);

    EventRequest request;
    request.csrfToken = session->CsrfToken();
    request.pageId = session->CurrentPage().InstanceId();
    request.control = "btnUse";
    // Posted directly, past the browser's maxlength, so only the server can shorten it.
    request.values.Add("edtShort", std::string(100000, 'x'));
    app_->DispatchEvent(*session, request);
    EXPECT_EQ(session->CurrentPage().Get<Edit>("edtShort").Text(), "xxxxx");

    request.values = {};
    // Six UTF-8 characters in 14 bytes: four of two bytes, then two of three. Five characters make
    // 11 bytes, whereas a cut after 5 bytes would split the third character.
    request.values.Add("edtShort", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xE2\x82\xAC\xE2\x82\xAC");  // cut by characters
    app_->DispatchEvent(*session, request);
    EXPECT_EQ(session->CurrentPage().Get<Edit>("edtShort").Text(), "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xE2\x82\xAC");
}

TEST(HideServerPaths, AbsolutePathsAreCutToTheirLastPart)
{
    struct Case {
        std::string text, shown;
    };
    // The first four paths end at a quote, the end of the text, a trailing slash and a comma, and
    // that punctuation stays except for the slash. In the last two, a slash inside a fraction or
    // word, or standing alone, starts no path.
    const Case cases[] = {
        {"Cannot open file \"/srv/hw/common/Tallybrook/TBHourwise.ini\". Permission denied",
         "Cannot open file \"TBHourwise.ini\". Permission denied"},
        {"sqlite: unable to open database file /var/lib/hw/data/bench.db",
         "sqlite: unable to open database file bench.db"},
        {"Could not create the cache folder in /tmp/", "Could not create the cache folder in tmp"},
        {"path=/home/u/x.pdf, size 3", "path=x.pdf, size 3"},
        {"5/2 and/or 1/2 hours", "5/2 and/or 1/2 hours"},
        {"GET / failed", "GET / failed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HideServerPaths(c.text), c.shown);
}

}  // namespace
}  // namespace hw::web::testing
