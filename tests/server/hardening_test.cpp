// The real server on 127.0.0.1 (controller, session object, pages, HTTP transport) on a throwaway
// SQLite installation, probed the way a visitor would: an unreadable machine options file, the
// connection-only page's setup password, floods of cookie-less requests, password guessing.
// Every probe is bounded in count and time.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "config/ini_file.h"
#include "config/test_files.h"
#include "config/text_file.h"
#include "data/db/pool.h"
#include "data/format_settings.h"
#include "server/app.h"
#include "server/controller.h"
#include "session/login_throttle.h"
#include "support/test_database.h"
#include "web/http/http_server.h"

namespace hw {
namespace {

struct Answer {
    int status = 0;
    std::string head;  // status line and headers
    std::string body;
    std::string Header(const std::string& name) const
    {
        std::smatch m;
        const std::regex pattern("\r\n" + name + ": ([^\r]*)", std::regex::icase);
        return std::regex_search(head, m, pattern) ? m[1].str() : std::string();
    }
};

// One request on its own connection; the answer is read to the end.
Answer Http(uint16_t port, const std::string& method, const std::string& path, const std::string& cookie = {},
            const std::string& body = {})
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    Answer answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        if (!cookie.empty())
            request += "Cookie: hwsid=" + cookie + "\r\n";
        if (method == "POST")
            request +=
                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n";
        request += "\r\n" + body;
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string raw;
        char buffer[16384];
        ssize_t count;
        while ((count = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            raw.append(buffer, static_cast<std::size_t>(count));
        const std::size_t split = raw.find("\r\n\r\n");
        answer.head = raw.substr(0, split);
        answer.body = split == std::string::npos ? std::string() : raw.substr(split + 4);
        if (raw.size() > 12)
            answer.status = std::atoi(raw.c_str() + 9);
    }
    ::close(fd);
    return answer;
}

std::string Capture(const std::string& text, const std::string& pattern)
{
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

std::string SessionCookie(const Answer& answer)
{
    return Capture(answer.head, "Set-Cookie: hwsid=([0-9a-f]+)");
}

int OpenDescriptors()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// A browser on one session: the page's token and instance id are read from each page drawn.
class Browser {
public:
    explicit Browser(uint16_t port) : port_(port) {}

    Answer Get()
    {
        Answer page = Http(port_, "GET", "/", cookie_);
        if (const std::string fresh = SessionCookie(page); !fresh.empty())
            cookie_ = fresh;
        csrf_ = Capture(page.body, "name=\"__csrf\" value=\"([0-9a-f]+)\"");
        page_ = Capture(page.body, "name=\"__page\" value=\"([^\"]+)\"");
        return page;
    }

    // An asynchronous click with the given form values ("name=value&...", already encoded).
    Answer Click(const std::string& control, const std::string& values)
    {
        Answer answer =
            Http(port_, "POST", "/$/event", cookie_,
                 "__csrf=" + csrf_ + "&__page=" + page_ + "&__event=" + control + "&__kind=click&__arg=&" + values);
        if (const std::string fresh = SessionCookie(answer); !fresh.empty())
            cookie_ = fresh;
        return answer;
    }

    Answer LogIn(const std::string& password) { return Click("btnOK", "cboLogin=1&edtPassword=" + password); }

private:
    uint16_t port_;
    std::string cookie_, csrf_, page_;
};

class HardeningTest : public testing::Test {
protected:
    HardeningTest() : db_("sqlite")
    {
        ::setenv("HOURWISE_DOCUMENTS", (root_.Path() + "docs").c_str(), 1);
        ::setenv("HOURWISE_COMMON_DOCUMENTS", (root_.Path() + "common").c_str(), 1);
        if (::chdir(root_.Path().c_str()) != 0)
            throw std::runtime_error("cannot enter the test folder");
        std::filesystem::create_directories(DataFolder());
        RegisterPages();
        LoginThrottle::Shared().Clear();
    }
    ~HardeningTest() override
    {
        if (server_)
            server_->Stop();
        server_.reset();
        controller_.reset();
        db::ConnectionPool::Shared().CloseIdle();
    }

    std::string MachineIniFile() const { return root_.Path() + "common/Tallybrook/TBHourwise.ini"; }
    std::string DataFolder() const { return root_.Path() + "common/Tallybrook/Hourwise/"; }
    std::string DatabaseFile() const { return db_.Settings().dataFolder + db_.Settings().database; }
    std::string ErrorLog() const
    {
        return DecodeText(ReadFileIfExists(DataFolder() + "TBHErrors.log").value_or("")).text;
    }

    // Machine options on the test database plus `extra` lines of section [Options].
    void WriteMachineOptions(const std::string& database, const std::string& extra)
    {
        std::filesystem::create_directories(root_.Path() + "common/Tallybrook");
        test::WriteBytes(MachineIniFile(), "[Options]\nProtocol=sqlite\nDataBaseName=" + database + "\n" + extra);
    }

    // The Administrator account (made by the first login page) has its password chosen already:
    // logins go straight to the timesheet.
    void AdministratorChoseAPassword()
    {
        db_.Connection().Execute("UPDATE Employees SET MustChangePassword=0 WHERE EmployeeID='Administrator'");
    }

    uint16_t StartServer()
    {
        const std::string program = root_.Path() + "program/";
        std::filesystem::create_directories(program);
        controller_ = std::make_unique<TIWServerController>(DefaultServerPaths(program), UserSessionHooks(program));
        controller_->IWServerControllerBaseCreate();
        controller_->Loaded();
        controller_->SetWebPort(0);
        server_ = std::make_unique<web::HttpServer>(controller_->ListenerSetup("127.0.0.1", [](const std::string&) {}),
                                                    controller_->Application().Handler());
        server_->Start();
        return server_->HttpPort();
    }

    test::TempDir root_;
    test::TestDatabase db_;
    std::unique_ptr<TIWServerController> controller_;
    std::unique_ptr<web::HttpServer> server_;
};

TEST_F(HardeningTest, AnUnreadableMachineOptionsFileRunsNoPageAndShowsNoServerPath)
{
    // A folder where the file should be: it exists, and reading it fails (also for root).
    std::filesystem::create_directories(MachineIniFile());
    const uint16_t port = StartServer();

    const Answer page = Http(port, "GET", "/");
    EXPECT_EQ(page.status, 500);
    EXPECT_NE(page.body.find("cannot read its machine options file"), std::string::npos) << page.body;
    EXPECT_EQ(page.body.find("frmConfig"), std::string::npos);
    EXPECT_EQ(page.body.find("frmLogin"), std::string::npos);
    EXPECT_EQ(page.body.find(root_.Path()), std::string::npos) << page.body;
    EXPECT_EQ(controller_->Application().SessionCount(), 0u);
    // The administrator finds the whole reason, path included, in the error log.
    EXPECT_NE(ErrorLog().find(MachineIniFile()), std::string::npos) << ErrorLog();
}

TEST_F(HardeningTest, TheConnectionOnlyPageTakesOnlyASetupPasswordTheMachineOptionsName)
{
    const std::string missing = root_.Path() + "no/such/folder/x.db";
    const std::string attacker = root_.Path() + "attacker.db";
    struct Case {
        std::string extra;  // InitialAdminPassword line, if any
        std::string typed;  // setup password typed
        bool accepted;
        std::string message;  // in the answer
    };
    const Case cases[] = {
        {"", "plumb", false, "No setup password is set on this server"},
        {"InitialAdminPassword=plumb\n", "plumb", false, "No setup password is set on this server"},
        {"InitialAdminPassword=Setup-Secret-1\n", "plumb", false, "Invalid password"},
        {"InitialAdminPassword=Setup-Secret-1\n", "Setup-Secret-1", true, ""},
    };
    WriteMachineOptions(missing, "");
    const uint16_t port = StartServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra + c.typed);
        WriteMachineOptions(missing, c.extra);
        Browser browser(port);
        const Answer page = browser.Get();
        ASSERT_NE(page.body.find("data-page=\"frmConfig\""), std::string::npos) << page.body;
        EXPECT_EQ(page.body.find("No setup password is set") != std::string::npos,
                  c.extra.find("Secret") == std::string::npos);

        // The settings are hidden until the setup password is given: a value posted for them
        // with it is not taken; an accepted password shows them, and the next OK saves.
        Answer answer = browser.Click("BitBtn1", "edtDatabase=" + attacker + "&edtSetupPassword=" + c.typed);
        if (c.accepted) {
            EXPECT_NE(answer.body.find("edtDatabase"), std::string::npos) << answer.body;
            answer = browser.Click("BitBtn1", "edtDatabase=" + attacker);
        }
        const std::string saved =
            IniFile::Open(MachineIniFile(), ServerFormatSettings()).ReadString("Options", "DataBaseName", "");
        EXPECT_EQ(saved == attacker, c.accepted);
        if (!c.message.empty()) {
            EXPECT_NE(answer.body.find(c.message), std::string::npos) << answer.body;
        }
        // The page that follows an accepted password comes with the answer and shows the
        // database as typed; no other path of the server is shown.
        std::string shown = answer.body;
        for (std::size_t at; (at = shown.find(attacker)) != std::string::npos;)
            shown.erase(at, attacker.size());
        EXPECT_EQ(shown.find(root_.Path()), std::string::npos) << shown;
    }
}

TEST_F(HardeningTest, AFloodOfCookielessRequestsIsBoundedInSessionsDescriptorsAndConnections)
{
    WriteMachineOptions(DatabaseFile(),
                        "InitialAdminPassword=Admin-pw-1\nDBPoolSize=3\nMaxAnonymousSessions=40\n"
                        "MaxAnonymousSessionsPerAddress=25\n");
    const uint16_t port = StartServer();
    // A logged-in user before the flood.
    Browser user(port);
    user.Get();
    AdministratorChoseAPassword();
    ASSERT_NE(user.LogIn("Admin-pw-1").head.find("Hourwise-Page: new"), std::string::npos);

    db::ConnectionPool::Shared().ResetPeak();
    const int descriptorsBefore = OpenDescriptors();
    std::atomic<int> failures = 0;
    std::vector<std::jthread> flood;
    for (int t = 0; t < 8; ++t) {
        flood.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                const Answer page = Http(port, "GET", "/");
                if (page.status != 200 && page.status != 503)
                    ++failures;
            }
        });
    }
    flood.clear();

    EXPECT_EQ(failures, 0);
    // The anonymous sessions of one address stay at their cap (plus at most those being made
    // while the cap was checked), and the logged-in user is not one of them.
    EXPECT_LE(controller_->Application().AnonymousSessionCount(), 25u + 8u);
    EXPECT_LE(db::ConnectionPool::Shared().PeakOpenCount(), 3);
    EXPECT_LE(OpenDescriptors() - descriptorsBefore, 20);

    const Answer page = user.Get();
    EXPECT_NE(page.body.find("data-page=\"frmTimesheet\""), std::string::npos);
}

TEST_F(HardeningTest, GuessedPasswordsAreSlowedDownAndLoggedWithoutHoldingAWorker)
{
    WriteMachineOptions(DatabaseFile(), "InitialAdminPassword=Admin-pw-1\n");
    const uint16_t port = StartServer();
    Browser browser(port);
    browser.Get();

    // The free failures, and the first one past them, are checked and refused as always.
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(browser.LogIn("guess" + std::to_string(i)).body.find("Invalid password"), std::string::npos);
    // Now even the right password must wait; the answer comes at once.
    const auto start = std::chrono::steady_clock::now();
    const Answer refused = browser.LogIn("Admin-pw-1");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_NE(refused.body.find("Too many failed attempts. Try again in 1 s."), std::string::npos) << refused.body;
    EXPECT_EQ(refused.head.find("HX-Redirect"), std::string::npos);

    // Another browser of the same address waits as well.
    Browser other(port);
    other.Get();
    EXPECT_NE(other.LogIn("Admin-pw-1").body.find("Too many failed attempts"), std::string::npos);

    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_NE(browser.LogIn("Admin-pw-1").head.find("Hourwise-Page: new"), std::string::npos);

    const std::string log = ErrorLog();
    std::size_t lines = 0;
    for (std::size_t at = log.find("Failed login for \"Administrator\" from 127.0.0.1"); at != std::string::npos;
         at = log.find("Failed login for", at + 1))
        ++lines;
    EXPECT_EQ(lines, 4u) << log;
    EXPECT_EQ(log.find("guess"), std::string::npos) << "no password is logged";
}

TEST_F(HardeningTest, ABurstOfLoginsLeavesWorkersForOtherClientsFilesAndEvents)
{
    // All clients come from 127.0.0.1 and open a new connection each round, while the server may
    // not yet have seen the last round's ones close: the per-address connection cap is not what
    // this test is about, so it is out of the way.
    WriteMachineOptions(DatabaseFile(),
                        "InitialAdminPassword=Admin-pw-1\nMaxAnonymousSessions=300\n"
                        "MaxAnonymousSessionsPerAddress=300\nMaxConnectionsPerAddress=500\n");
    const uint16_t port = StartServer();
    std::filesystem::create_directories(root_.Path() + "program/wwwroot");
    test::WriteBytes(root_.Path() + "program/wwwroot/core-style.css", "body { margin: 0; }\n");
    Browser other(port);
    other.Get();
    AdministratorChoseAPassword();
    ASSERT_NE(other.LogIn("Admin-pw-1").head.find("Hourwise-Page: new"), std::string::npos);
    ASSERT_NE(other.Get().body.find("data-page=\"frmTimesheet\""), std::string::npos);

    // 48 clients log in 4 times each, each time in a new session: 192 logins, up to 48 at once
    // (below the connection cap set above).
    constexpr int kClients = 48, kRounds = 4;
    std::atomic<int> sent = 0, accepted = 0, busy = 0, unexpected = 0;
    std::vector<std::jthread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                Browser browser(port);
                browser.Get();
                ++sent;
                const Answer answer = browser.LogIn("Admin-pw-1");
                if (answer.head.find("Hourwise-Page: new") != std::string::npos)
                    ++accepted;
                else if (answer.body.find("The server is busy. Please try again in a moment.") != std::string::npos)
                    ++busy;
                else
                    ++unexpected;
            }
        });
    }
    for (int i = 0; i < 2000 && sent < kClients; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // While the logins are hashing, another client's file and another session's event are
    // answered, ahead of most of the logins queued before them: they do not wait behind the
    // burst for a worker.
    const int acceptedBefore = accepted;
    const Answer file = Http(port, "GET", "/core-style.css");
    const Answer event = other.Click("btnLoad", "");
    const int acceptedMeanwhile = accepted - acceptedBefore;
    const int answeredBySendersThen = accepted + busy + unexpected;
    clients.clear();

    EXPECT_EQ(file.status, 200);
    EXPECT_NE(file.body.find("{"), std::string::npos);
    EXPECT_EQ(event.status, 200);
    EXPECT_EQ(event.head.find("HX-Redirect"), std::string::npos) << event.head;
    EXPECT_EQ(event.body.find("busy"), std::string::npos) << event.body;
    EXPECT_LT(answeredBySendersThen, kClients * kRounds) << "some logins were still in flight";
    // Before, every worker waited for a hashing turn and these two came after the ~40 logins
    // queued ahead of them.
    EXPECT_LT(acceptedMeanwhile, 24);
    std::cout << "logins accepted meanwhile: " << acceptedMeanwhile << ", accepted " << accepted << ", busy " << busy
              << "\n";

    // Every login either went in or was told to try again; none failed otherwise.
    EXPECT_EQ(unexpected, 0);
    EXPECT_EQ(accepted + busy, kClients * kRounds);
    EXPECT_GE(accepted, 6);
    EXPECT_EQ(ErrorLog().find("Failed login"), std::string::npos) << "a refused turn is no failed attempt";
}

}  // namespace
}  // namespace hw
