#include "server/server_form.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/browser_launch.h"
#include "server/server_fixture.h"
#include "web/http/test_certs.h"

namespace hw {
namespace {

using test::FreePort;
using test::HttpStatusLine;
using test::ReadBytes;
using test::RecordingView;

// One server window over a controller in a throwaway installation, listening on 127.0.0.1.
// Browser launches are recorded instead of run.
class ServerFormTest : public testing::Test {
protected:
    // Builds the objects but opens no listener; that is left to FormCreate. Without an override
    // the port comes from the options file.
    void Start(std::optional<uint16_t> portOverride = std::nullopt)
    {
        // The window works on the controller by reference, so it has to go before the assignment
        // below destroys the old controller. This matters when a test calls Start more than once.
        form_.reset();
        controller_ = std::make_unique<TIWServerController>(folders_.Paths(), test::BlankSessionHooks(8888));
        controller_->IWServerControllerBaseCreate();
        controller_->Loaded();
        form_ = std::make_unique<TFormCustom>(
            *controller_, view_,
            [this](const std::string& url, std::function<void(const std::string&)> onError) {
                // The URL is recorded before the error is reported, so a launch that fails still
                // counts in launched_. The error comes back on the calling thread, before the
                // click handler returns.
                launched_.push_back(url);
                if (!launchError_.empty())
                    onError(launchError_);
            },
            TFormCustom::StartOptions{"127.0.0.1", portOverride});
    }

    // The minimum keeps the end iterator inside the vector when fewer than nine lines were shown;
    // the caller's check of the size then fails instead of the copy running past the end.
    std::vector<std::string> ServerStartLines() const
    {
        std::vector<std::string> lines = view_.Lines();
        return {lines.begin(), lines.begin() + std::min<std::size_t>(lines.size(), 9)};
    }

    // Members are destroyed in reverse order: the window goes first, then its controller, then the
    // view and the records the launch callback writes to, and the folders last.
    test::ServerFolders folders_;
    RecordingView view_;
    std::vector<std::string> launched_;
    // Empty means that launches succeed. It is read at the moment of the launch, so a test may set
    // it after Start.
    std::string launchError_;
    std::unique_ptr<TIWServerController> controller_;
    std::unique_ptr<TFormCustom> form_;
};

TEST_F(ServerFormTest, StoredPortZeroListensOnTheSystemsChoiceAndSaysSo)
{
    folders_.WriteMachineOptions("[Options]\nWebServerPort=0\n");
    Start();
    ASSERT_TRUE(form_->FormCreate()) << testing::PrintToString(view_.Messages());

    // Once the listener is open, the controller reports the port really in use and no longer the
    // stored 0.
    const uint16_t port = controller_->WebPort();
    ASSERT_NE(port, 0);
    const std::vector<std::string> lines = ServerStartLines();
    ASSERT_EQ(lines.size(), 9u) << testing::PrintToString(view_.Lines());
    EXPECT_NE(lines[0], "");  // the server's version
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(lines[1].rfind("Built ", 0), 0u);
    // Seven lines from index 2 on, which with the version and build lines make the nine.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"Warning: Port has been assigned by system.", "", "---------------------", "",
                                        "Server started", "Listening on port: " + std::to_string(port), ""}));
    EXPECT_EQ(HttpStatusLine(port), "HTTP/1.1 200 OK");

    form_->Image1Click();
    EXPECT_EQ(launched_, std::vector<std::string>{"http://127.0.0.1:" + std::to_string(port) + "/"});
    EXPECT_TRUE(view_.Messages().empty());
}

TEST_F(ServerFormTest, ConfiguredPortsWithHttps)
{
    const uint16_t httpPort = FreePort(), httpsPort = FreePort();
    folders_.WriteMachineOptions("[Options]\nWebServerPort=" + std::to_string(httpPort) + "\n");
    // The key is encrypted with the same pass phrase that SSL.ini names below; the two must match
    // for the HTTPS listener to start.
    web::test::MakeTestCertificates(folders_.Paths().programFolder, "pass phrase");
    folders_.WriteSslIni("[SSL]\nSSLPort=" + std::to_string(httpsPort) + "\nSSLCertificatePassword=pass phrase\n");
    Start();
    ASSERT_TRUE(form_->FormCreate()) << testing::PrintToString(view_.Messages());

    const std::vector<std::string> lines = view_.Lines();
    const std::vector<std::string> expectedTail = {"HTTP Port: " + std::to_string(httpPort),
                                                   "HTTPS Port: " + std::to_string(httpsPort),
                                                   "",
                                                   "---------------------",
                                                   "",
                                                   "Server started",
                                                   "Listening on port: " + std::to_string(httpPort),
                                                   ""};
    // The version and build lines come first and are skipped, so 8 + 2 = 10 lines are needed.
    // Stopping here keeps the range below inside the vector.
    ASSERT_GE(lines.size(), expectedTail.size() + 2);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 2 + expectedTail.size()), expectedTail);
    EXPECT_EQ(HttpStatusLine(httpPort), "HTTP/1.1 200 OK");  // plain requests stay accepted

    form_->Image1Click();
    form_->LaunchBrowserSSL();
    EXPECT_EQ(launched_, (std::vector<std::string>{"http://127.0.0.1:" + std::to_string(httpPort) + "/",
                                                   "https://127.0.0.1:" + std::to_string(httpsPort) + "/"}));
}

TEST_F(ServerFormTest, PortOverrideWinsOverTheOptionsFile)
{
    // A stored port that differs from the override, so the value checked below can't have come
    // from the file.
    folders_.WriteMachineOptions("[Options]\nWebServerPort=1\n");
    const uint16_t port = FreePort();
    Start(port);
    ASSERT_TRUE(form_->FormCreate()) << testing::PrintToString(view_.Messages());
    EXPECT_EQ(controller_->WebPort(), port);
    EXPECT_TRUE(view_.HasLine("Listening on port: " + std::to_string(port)));
}

TEST_F(ServerFormTest, ListenerFailureIsShownWithoutStartedLines)
{
    struct Case {
        const char* what;
        std::string sslIni;
        std::string expectedInMessage;
    };
    // Declared outside the loop and listening until the test ends, so the port stays occupied
    // while the window tries to bind it.
    const test::BoundSocket taken(true);
    const uint16_t httpsPort = FreePort();
    web::test::MakeTestCertificates(folders_.Paths().programFolder, "right");
    // An empty expected text is found in any message, so the first case asks just for one message,
    // whatever its wording.
    const std::vector<Case> cases = {
        {"port taken", "", ""},
        {"wrong pass phrase of the key",
         "[SSL]\nSSLPort=" + std::to_string(httpsPort) + "\nSSLCertificatePassword=wrong\n", "pass phrase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The view outlives the windows of the loop; without this the second case would count the
        // first one's message too.
        view_.Clear();
        folders_.WriteSslIni(c.sslIni);
        // An empty SSL.ini marks the occupied-port case. The other case gets a free HTTP port, so
        // that the key's pass phrase is what makes the start fail.
        Start(c.sslIni.empty() ? taken.Port() : FreePort());
        EXPECT_FALSE(form_->FormCreate());
        EXPECT_FALSE(form_->Started());
        ASSERT_EQ(view_.Messages().size(), 1u);
        EXPECT_NE(view_.Messages()[0].find(c.expectedInMessage), std::string::npos) << view_.Messages()[0];
        EXPECT_FALSE(view_.HasLine("Server started"));
        form_.reset();
    }
}

TEST_F(ServerFormTest, UpdateRejectsWhatIsNotAPortAndChangesNothing)
{
    const std::string options = "[Options]\nProtocol=sqlite\nWebServerPort=0\n";
    folders_.WriteMachineOptions(options);
    Start();
    ASSERT_TRUE(form_->FormCreate());
    const uint16_t port = controller_->WebPort();
    // The session hook reports 8888 and this becomes the controller's port, so the listening port
    // is put back below. Otherwise the comparison in the loop would start from the wrong value.
    controller_->Application().NewSession(false, "curl/8");
    controller_->SetWebPort(port);  // the new session named its own port
    const std::size_t linesBefore = view_.Lines().size();

    // Empty, letters, too large, negative, trailing letter and fraction. 70000 would become 4464
    // if it were merely cut to 16 bits, and "80a" would pass as 80 if parsing stopped at the
    // letter.
    for (const std::string typed : {"", "abc", "70000", "-1", "80a", "1.5"}) {
        SCOPED_TRACE("\"" + typed + "\"");
        view_.edit1 = typed;
        const std::size_t messagesBefore = view_.Messages().size();
        form_->Button1Click();
        ASSERT_EQ(view_.Messages().size(), messagesBefore + 1);
        EXPECT_EQ(view_.Messages().back(), InvalidPortMessage(typed));
        EXPECT_EQ(controller_->WebPort(), port);
        EXPECT_EQ(controller_->Application().SessionCount(), 1u);
        // Compared byte for byte: a rejected entry must not even rewrite the file with the same
        // settings in another form.
        EXPECT_EQ(ReadBytes(folders_.Paths().machineIniFile), options);
        EXPECT_EQ(view_.Lines().size(), linesBefore);
    }
}

TEST_F(ServerFormTest, UpdateSavesThePortAndEndsEverySessionButKeepsTheListener)
{
    folders_.WriteMachineOptions("[Options]\nProtocol=sqlite\nWebServerPort=0\n");
    Start();
    ASSERT_TRUE(form_->FormCreate());
    const uint16_t listening = controller_->WebPort();

    // The leading blank in " 9001" is accepted: the number 9001 is saved, while the memo line
    // keeps the blank.
    for (const auto& [typed, port] : std::vector<std::pair<std::string, uint16_t>>{{"9000", 9000}, {" 9001", 9001}}) {
        SCOPED_TRACE(typed);
        // The handle is kept so that the session's id can still be looked up after the click has
        // ended it.
        auto first = controller_->Application().NewSession(false, "curl/8");
        auto second = controller_->Application().NewSession(false, "curl/8");
        ASSERT_EQ(controller_->Application().SessionCount(), 2u);

        view_.edit1 = typed;
        form_->Button1Click();
        EXPECT_TRUE(view_.Messages().empty()) << testing::PrintToString(view_.Messages());
        EXPECT_EQ(controller_->WebPort(), port);
        EXPECT_EQ(controller_->Application().SessionCount(), 0u);
        EXPECT_EQ(controller_->Application().FindSession(first->Id()), nullptr);
        EXPECT_EQ(view_.Lines().back(), "Port changed to: " + typed);  // as typed

        const std::string saved = ReadBytes(folders_.Paths().machineIniFile);
        EXPECT_NE(saved.find("WebServerPort=" + std::to_string(port)), std::string::npos) << saved;
        // Saving the port must keep the other options in the file.
        EXPECT_NE(saved.find("Protocol=sqlite"), std::string::npos) << saved;
        struct stat info {};
        ASSERT_EQ(::stat(folders_.Paths().machineIniFile.c_str(), &info), 0);
        // The mask drops the file type bits; what remains must be read and write for the owner and
        // nothing for group or others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // The controller's port is 9001 by now, yet the listener opened by FormCreate still answers on
    // the old one.
    EXPECT_EQ(HttpStatusLine(listening), "HTTP/1.1 200 OK");
    // The browser belongs where the server listens, not on the port of the next start.
    form_->Image1Click();
    EXPECT_EQ(launched_.back(), "http://127.0.0.1:" + std::to_string(listening) + "/");
}

TEST_F(ServerFormTest, UpdateCreatesAMissingOptionsFile)
{
    // The test folders start with just the program folder, so the options file's own folder is
    // missing as well and saving has to create both.
    Start(FreePort());
    ASSERT_TRUE(form_->FormCreate());
    view_.edit1 = "8080";
    form_->Button1Click();
    EXPECT_NE(ReadBytes(folders_.Paths().machineIniFile).find("WebServerPort=8080"), std::string::npos);
}

TEST_F(ServerFormTest, UpdateThatCannotSaveChangesNothing)
{
    // A file where the machine data folder belongs: the options file can be neither read nor
    // written, whatever the account's rights.
    test::WriteBytes(std::filesystem::path(folders_.Paths().machineIniFile).parent_path().string(), "not a folder");
    // The override supplies the port, and the start must succeed although the options can't be
    // read.
    Start(FreePort());
    ASSERT_TRUE(form_->FormCreate());
    const uint16_t port = controller_->WebPort();
    controller_->Application().NewSession(false, "curl/8");
    controller_->SetWebPort(port);
    // Drops the lines of the start, so that an empty list below proves no port change was
    // announced.
    view_.Clear();

    view_.edit1 = "9000";
    form_->Button1Click();
    ASSERT_EQ(view_.Messages().size(), 1u);
    EXPECT_EQ(view_.Messages()[0].rfind("The port was not changed: ", 0), 0u) << view_.Messages()[0];
    EXPECT_EQ(controller_->WebPort(), port);
    EXPECT_EQ(controller_->Application().SessionCount(), 1u);
    EXPECT_TRUE(view_.Lines().empty());
}

TEST_F(ServerFormTest, BrowserLaunchFailuresAreShown)
{
    Start(FreePort());
    ASSERT_TRUE(form_->FormCreate());
    launchError_ = "Could not launch the browser";
    form_->Image1Click();
    // This message comes from the window itself: the launcher is never called, which is why
    // launched_ holds one URL for two messages.
    form_->LaunchBrowserSSL();  // there is no HTTPS listener
    ASSERT_EQ(view_.Messages().size(), 2u);
    EXPECT_EQ(view_.Messages()[0], "Could not launch the browser");
    EXPECT_NE(view_.Messages()[1].find("HTTPS"), std::string::npos);
    EXPECT_EQ(launched_.size(), 1u);
}

TEST_F(ServerFormTest, CloseStopsTheListenerAndEndsEverySession)
{
    Start(FreePort());
    ASSERT_TRUE(form_->FormCreate());
    const uint16_t port = controller_->WebPort();
    controller_->Application().NewSession(false, "curl/8");
    form_->FormClose();
    EXPECT_FALSE(form_->Started());
    EXPECT_EQ(controller_->Application().SessionCount(), 0u);
    // An empty status line means that nothing answered on the port any more.
    EXPECT_EQ(HttpStatusLine(port), "");
}

// Plain HTTP drops its default port 80, but the HTTPS form spells out 443 even though it is the
// default there. Port 0 gets no special treatment.
TEST(StartUrl, PortEightyIsLeftOut)
{
    EXPECT_EQ(StartUrl(80), "http://127.0.0.1/");
    EXPECT_EQ(StartUrl(8888), "http://127.0.0.1:8888/");
    EXPECT_EQ(StartUrl(0), "http://127.0.0.1:0/");
    EXPECT_EQ(SecureStartUrl(443), "https://127.0.0.1:443/");
}

// xdg-open itself, replaced by a script on PATH that records its arguments.
class XdgOpenTest : public testing::Test {
protected:
    // PATH is replaced, not extended, so a real xdg-open on the machine can't be started, and none
    // is found until InstallXdgOpen has run.
    void SetUp() override
    {
        const char* path = std::getenv("PATH");
        // Copied before PATH is changed, because setenv may invalidate the pointer that getenv
        // returned.
        savedPath_ = path ? path : "";
        ::setenv("PATH", bin_.Path().c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }

    void InstallXdgOpen(int status)
    {
        // The script names its shell by full path and needs no other program from PATH. It writes
        // one line per argument, then ends with the given status.
        const std::string script = bin_.Path() + "xdg-open";
        test::WriteBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + bin_.Path() + "args'\nexit " +
                                     std::to_string(status) + "\n");
        // A file just written has no execute permission, and without it the launch would fail.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    test::TempDir bin_;
    std::string savedPath_;
    RecordingView view_;
};

TEST_F(XdgOpenTest, OpensTheUrlWithoutAShell)
{
    InstallXdgOpen(0);
    // A shell would split this at the ampersand and replace the $(...) part, so the URL arrives
    // unchanged only when it is passed directly as an argument.
    const std::string url = "http://127.0.0.1:8888/?a=1&b=$(touch pwned)";
    LaunchWithXdgOpen(url, [this](const std::string& error) { view_.ShowMessage(error); });
    // The launch does not wait for the script, so the file is polled for up to 5 s. The
    // redirection creates it before printf fills it, and the pause below leaves time for that too.
    for (int i = 0; i < 500 && !std::filesystem::exists(bin_.Path() + "args"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a failure would come now
    // One line equal to the URL proves that it was passed whole, as the single argument.
    EXPECT_EQ(ReadBytes(bin_.Path() + "args"), url + "\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_TRUE(view_.Messages().empty());
}

TEST_F(XdgOpenTest, FailuresReachTheMessageBox)
{
    // Not installed: reported at once.
    LaunchWithXdgOpen("http://127.0.0.1/", [this](const std::string& error) { view_.ShowMessage(error); });
    // No waiting here: this error is reported before the launch call returns.
    ASSERT_EQ(view_.Messages().size(), 1u);
    EXPECT_NE(view_.Messages()[0].find("http://127.0.0.1/"), std::string::npos);

    // Installed but failing (no browser found): reported when it ends.
    InstallXdgOpen(3);
    LaunchWithXdgOpen("http://127.0.0.1/", [this](const std::string& error) { view_.ShowMessage(error); });
    // The count includes the message from the first launch, so 2 means that the new one has
    // arrived. It comes after the script has ended, hence the wait.
    ASSERT_TRUE(view_.WaitForMessages(2));
    EXPECT_NE(view_.Messages()[1].find("status 3"), std::string::npos) << view_.Messages()[1];
}

}  // namespace
}  // namespace hw
