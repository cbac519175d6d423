/*
 * Checks the server controller from its ini files to the running web application. ReadSslSettings
 * and ReadWebServerPort are tried alone first, then through a controller that gets its folders
 * from ServerFolders and its session behaviour from BlankSessionHooks. Most controller tests call
 * IWServerControllerBaseCreate before asking for settings, and Loaded as well before they use the
 * application, its cache folder or its sessions. The web port can change later, through
 * SetWebPort, a new session or the timer, and the last tests follow those changes.
 */
#include "server/controller.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server/browser_check.h"
#include "server/server_fixture.h"
#include "web/web_session.h"

namespace hw {
namespace {

namespace fs = std::filesystem;
using test::ServerFolders;

TEST(ReadSslSettings, PortAndPassPhrase)
{
    struct Case {
        const char* what;
        const char* file;  // nullptr: no SSL.ini
        uint16_t port;
        std::string password;
    };
    // Port 0 stands for no HTTPS, and whatever cannot be used as a port ends there: a negative
    // number, one beyond 65535, or a word. A key counts only under [SSL].
    const std::vector<Case> cases = {
        {"no SSL.ini: no HTTPS, empty pass phrase", nullptr, 0, ""},
        {"HTTPS on 443", "[SSL]\nSSLPort=443\nSSLCertificatePassword=s3cret\n", 443, "s3cret"},
        {"keys of another section are not read", "[Options]\nSSLPort=443\n", 0, ""},
        {"a negative port is no HTTPS", "[SSL]\nSSLPort=-1\n", 0, ""},
        {"a port beyond 16 bits is no HTTPS", "[SSL]\nSSLPort=70000\n", 0, ""},
        {"a port that is not a number is no HTTPS", "[SSL]\nSSLPort=https\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New folders for each row, so an SSL.ini written for one case cannot be read by the next.
        ServerFolders folders;
        if (c.file != nullptr)
            folders.WriteSslIni(c.file);
        const SslSettings ssl = ReadSslSettings(folders.Paths().programFolder + "SSL.ini");
        EXPECT_EQ(ssl.port, c.port);
        EXPECT_EQ(ssl.certificatePassword, c.password);
    }
}

TEST(ReadWebServerPort, StoredZeroStaysZero)
{
    struct Case {
        const char* file;  // nullptr: no machine options file
        uint16_t port;
    };
    // The default 8888 applies only when the key or the file is missing; a stored 0 is kept as 0.
    // Section and key names match in any case. Unlike the SSL port, a value beyond 16 bits keeps
    // its low 16 bits: 70000 becomes 70000 - 65536 = 4464.
    for (const Case& c : std::vector<Case>{{nullptr, 8888},
                                           {"[Options]\nProtocol=sqlite\n", 8888},
                                           {"[Options]\nWebServerPort=0\n", 0},
                                           {"[options]\nwebserverport=9000\n", 9000},
                                           {"[Options]\nWebServerPort=70000\n", 70000 % 65536}}) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        ServerFolders folders;
        if (c.file != nullptr)
            folders.WriteMachineOptions(c.file);
        const WebPortReading reading = ReadWebServerPort(folders.Paths().machineIniFile);
        EXPECT_EQ(reading.port, c.port);
        EXPECT_EQ(reading.error, "");
    }
}

TEST(ServerController, CreateReadsSslIniOfTheProgramFolder)
{
    ServerFolders folders;
    folders.WriteSslIni("[SSL]\nSSLPort=443\nSSLCertificatePassword=pw\n");
    // The controller takes only the folders here; SSL.ini must be written before the create call
    // on the next line, which reads it.
    TIWServerController controller(folders.Paths(), test::BlankSessionHooks(1));
    controller.IWServerControllerBaseCreate();
    EXPECT_EQ(controller.SessionTimeOut(), std::chrono::minutes(5));
    EXPECT_EQ(controller.SSLPort(), 443);
    EXPECT_EQ(controller.SSLCertificatePassword(), "pw");

    // No machine options were written, so the HTTP port is the default 8888, while 443 comes from
    // SSL.ini. Certificate, key and root are looked for in the program folder, whose path already
    // ends in a slash.
    const web::ListenerOptions listener = controller.ListenerSetup("127.0.0.1", nullptr);
    EXPECT_EQ(listener.address, "127.0.0.1");
    EXPECT_EQ(listener.httpPort, 8888);
    EXPECT_EQ(listener.httpsPort, 443);
    EXPECT_TRUE(listener.acceptPlainWhenHttps);
    EXPECT_EQ(listener.certFile, folders.Paths().programFolder + "cert.pem");
    EXPECT_EQ(listener.keyFile, folders.Paths().programFolder + "key.pem");
    EXPECT_EQ(listener.rootFile, folders.Paths().programFolder + "root.pem");
    EXPECT_EQ(listener.keyPassword, "pw");
    // A session's requests wait in its own line (not on workers); static text goes out gzipped,
    // pages plain.
    ASSERT_TRUE(listener.queueKey);
    // The key of a request's line is the value of its session cookie, so requests carrying the
    // same cookie share one line.
    web::HttpRequest event;
    event.path = "/$/event";
    event.headers.emplace_back("cookie", std::string(web::WebApplication::kSessionCookie) + "=abc");
    EXPECT_EQ(listener.queueKey(event), "abc");
    EXPECT_TRUE(listener.compress);
    EXPECT_FALSE(listener.compressAnswers);
}

// The listeners' limits come from the machine options; a value out of its range keeps the default.
TEST(ServerController, ListenerLimitsAreReadFromTheMachineOptions)
{
    // Untouched options supply the expected defaults, so the test still holds when a default is
    // changed.
    const web::ListenerOptions defaults;
    ServerFolders folders;
    folders.WriteMachineOptions(
        "[Options]\nMaxConnections=2000\nMaxConnectionsPerAddress=500\nWorkerThreads=16\nMaxQueuedPerSession=4\n"
        "MaxRequestBodyKiB=512\nRequestHeadTimeout=5\nReadTimeout=0\n");
    TIWServerController controller(folders.Paths(), test::BlankSessionHooks(1));
    controller.IWServerControllerBaseCreate();
    web::ListenerOptions listener = controller.ListenerSetup("127.0.0.1", nullptr);
    EXPECT_EQ(listener.maxConnections, 2000u);
    EXPECT_EQ(listener.maxConnectionsPerAddress, 500u);
    EXPECT_EQ(listener.workerThreads, 16);
    EXPECT_EQ(listener.maxQueuedPerKey, 4u);
    // The option is in KiB and the limit in bytes: 512 becomes 524288.
    EXPECT_EQ(listener.maxBodyBytes, 512u * 1024);
    EXPECT_EQ(listener.headTimeout, std::chrono::seconds(5));
    EXPECT_EQ(listener.readTimeout, defaults.readTimeout);  // 0 is out of range

    // A second set of folders with bad values: a negative count, a number too large and a word.
    // Each falls back to its own default.
    ServerFolders other;
    other.WriteMachineOptions("[Options]\nMaxConnections=-3\nWorkerThreads=100000\nRequestHeadTimeout=ten\n");
    TIWServerController second(other.Paths(), test::BlankSessionHooks(1));
    second.IWServerControllerBaseCreate();
    listener = second.ListenerSetup("127.0.0.1", nullptr);
    EXPECT_EQ(listener.maxConnections, defaults.maxConnections);
    EXPECT_EQ(listener.workerThreads, defaults.workerThreads);
    EXPECT_EQ(listener.headTimeout, defaults.headTimeout);
}

TEST(ServerController, CacheFolderIsPrivateToTheProcessAndRemovedAtTheEnd)
{
    ServerFolders folders;
    ASSERT_FALSE(fs::exists(folders.Paths().tempFolder));  // created when missing
    std::string cacheFolder, otherCacheFolder;
    {
        // Two controllers share the same folders in one process, to show that each still gets a
        // cache folder of its own.
        TIWServerController controller(folders.Paths(), test::BlankSessionHooks(1));
        TIWServerController other(folders.Paths(), test::BlankSessionHooks(1));
        controller.IWServerControllerBaseCreate();
        controller.Loaded();
        other.IWServerControllerBaseCreate();
        other.Loaded();
        cacheFolder = controller.CacheFolder();
        otherCacheFolder = other.CacheFolder();

        // The cache folder's path has two levels to climb to the temp folder: the first
        // parent_path gives the folder whose name has the fixed prefix, the second its parent. The
        // slash is put back because tempFolder ends in one.
        EXPECT_EQ(fs::path(cacheFolder).parent_path().parent_path().string() + "/", folders.Paths().tempFolder);
        EXPECT_EQ(fs::path(cacheFolder).parent_path().filename().string().rfind("hourwise-cache-", 0), 0u);
        EXPECT_NE(cacheFolder, otherCacheFolder);
        // The mask drops the file type bits and leaves the permissions: 0700 lets the owner alone
        // list, enter or change the folder.
        struct stat info {};
        ASSERT_EQ(::stat(cacheFolder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        web::WebApplication& app = controller.Application();
        EXPECT_EQ(app.Settings().cacheFolder, fs::path(cacheFolder));
        EXPECT_EQ(app.Settings().staticFolder, fs::path(folders.Paths().programFolder + "wwwroot"));
        EXPECT_EQ(app.SessionTimeout(), std::chrono::minutes(5));

        // Leaves a real file in the cache, so the removal at the end of the block has to cope with
        // a folder that is not empty.
        auto session = app.NewSession(false, "curl/8");
        const web::CacheFile file = session->NewCacheFile("pdf");
        test::WriteBytes(file.path.string(), "%PDF");
        ASSERT_TRUE(fs::exists(file.path));
    }
    // Both controllers were destroyed at the end of the block and took their folders with them;
    // the shared temp folder above them stays.
    EXPECT_FALSE(fs::exists(cacheFolder));
    EXPECT_FALSE(fs::exists(otherCacheFolder));
    EXPECT_TRUE(fs::exists(folders.Paths().tempFolder));
}

TEST(ServerController, NewSessionSetsTheWebPortFromTheSessionsOptions)
{
    ServerFolders folders;
    TIWServerController controller(folders.Paths(), test::BlankSessionHooks(9123));
    controller.IWServerControllerBaseCreate();
    controller.Loaded();
    // A port different from both the default and 9123, so that the value checked below can only
    // have been set by the new session.
    controller.SetWebPort(40000);

    auto session = controller.Application().NewSession(false, "curl/8");
    EXPECT_EQ(controller.WebPort(), 9123);
    // The session already carries its int data when NewSession returns, without a request having
    // been handled.
    EXPECT_NE(session->TryData<int>(), nullptr);
    EXPECT_EQ(controller.Application().SessionCount(), 1u);
}

TEST(ServerController, BrowserCheckReplacesOnlyWhatIsServedDifferently)
{
    ServerFolders folders;
    TIWServerController controller(folders.Paths(), test::BlankSessionHooks(1));
    controller.IWServerControllerBaseCreate();
    controller.Loaded();
    const std::string chrome =
        "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36";
    const std::string oldFirefox = "Mozilla/5.0 (Windows NT 6.1; rv:52.0) Gecko/20100101 Firefox/52.0";

    // Chrome 124 is served as itself, so the session keeps the browser's string unchanged. The
    // other two are served as a different profile, and their sessions hold a string that reads
    // back as that profile: Firefox 52 as 88, curl as Internet Explorer 8.
    EXPECT_EQ(controller.Application().NewSession(false, chrome)->UserAgent(), chrome);
    EXPECT_EQ(IdentifyBrowser(controller.Application().NewSession(false, oldFirefox)->UserAgent()),
              (BrowserProfile{BrowserFamily::Firefox, 88}));
    EXPECT_EQ(IdentifyBrowser(controller.Application().NewSession(false, "curl/8")->UserAgent()),
              (BrowserProfile{BrowserFamily::InternetExplorer, 8}));
}

TEST(ServerController, TimerReadsThePortOnceThenStops)
{
    ServerFolders folders;
    folders.WriteMachineOptions("[Options]\nWebServerPort=0\n");
    TIWServerController controller(folders.Paths(), test::BlankSessionHooks(1));
    controller.IWServerControllerBaseCreate();
    // Set to a value the options file does not hold, so the 0 seen after the timer must have come
    // from the file.
    controller.SetWebPort(45678);
    ASSERT_TRUE(controller.TimerEnabled());

    controller.Timer1Timer();
    EXPECT_EQ(controller.WebPort(), 0);  // a stored 0 stays 0
    EXPECT_FALSE(controller.TimerEnabled());

    // The file now says 9000, but the timer has done its one reading, so a further call leaves the
    // port at 0.
    folders.WriteMachineOptions("[Options]\nWebServerPort=9000\n");
    controller.Timer1Timer();
    EXPECT_EQ(controller.WebPort(), 0);
}

// Runs the timer without the create call and without an options file: the port set by hand gives
// way to the default 8888.
TEST(ServerController, TimerWithoutOptionsFileGivesTheDefaultPort)
{
    ServerFolders folders;
    TIWServerController controller(folders.Paths(), test::BlankSessionHooks(1));
    controller.SetWebPort(45678);
    controller.Timer1Timer();
    EXPECT_EQ(controller.WebPort(), 8888);
}

}  // namespace
}  // namespace hw
