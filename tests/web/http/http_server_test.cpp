#include "web/http/http_server.h"

#include "test_certs.h"
#include "test_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

namespace hw::web {
namespace {

namespace fs = std::filesystem;
using test::GetRequest;
using test::TestClient;
using test::TestResponse;

// Records what the handler saw, so tests can check the request as the page layer gets it.
struct Recorder {
    std::mutex mutex;
    std::vector<HttpRequest> requests;

    void Add(const HttpRequest& request)
    {
        std::lock_guard lock(mutex);
        requests.push_back(request);
    }
    std::size_t Count()
    {
        std::lock_guard lock(mutex);
        return requests.size();
    }
};

ListenerOptions LoopbackOptions()
{
    ListenerOptions options;
    options.address = "127.0.0.1";
    options.httpPort = 0;
    return options;
}

// Answers "echo:<method> <path>|<body>" unless a test installs its own routes.
HttpResponse Echo(const HttpRequest& request)
{
    HttpResponse response;
    response.body = "echo:" + request.method + " " + request.path + "|" + request.body;
    response.Set("Content-Type", "text/plain");
    return response;
}

class HttpServerTest : public ::testing::Test {
protected:
    void StartServer(ListenerOptions options, RequestHandler route = Echo)
    {
        server_ = std::make_unique<HttpServer>(std::move(options), [this, route](const HttpRequest& request) {
            recorder_.Add(request);
            return route(request);
        });
        server_->Start();
    }

    uint16_t Port() const { return server_->HttpPort(); }

    Recorder recorder_;
    std::unique_ptr<HttpServer> server_;
};

TEST_F(HttpServerTest, GetReachesTheHandlerParsedAndTheAnswerComesBack)
{
    StartServer(LoopbackOptions());
    ASSERT_NE(Port(), 0);
    TestClient client(Port());
    client.Send(GetRequest("/Files/a%20b.html?x=1&y=%20", "Cookie: HWSESSION=s1; theme=dark\r\nX-Mixed-Case: V\r\n"));
    const TestResponse response = client.Read();

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "echo:GET /Files/a b.html|");
    EXPECT_EQ(response.Header("content-length"), std::to_string(response.body.size()));
    EXPECT_EQ(response.Header("content-type"), "text/plain");
    EXPECT_TRUE(response.HasHeader("date"));
    EXPECT_TRUE(response.keepAlive);

    ASSERT_EQ(recorder_.Count(), 1u);
    const HttpRequest& seen = recorder_.requests[0];
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, "/Files/a%20b.html?x=1&y=%20");
    EXPECT_EQ(seen.path, "/Files/a b.html");
    EXPECT_EQ(seen.query, "x=1&y=%20");
    EXPECT_EQ(seen.Header("x-mixed-case"), "V");
    EXPECT_EQ(seen.Cookie("HWSESSION"), "s1");
    EXPECT_FALSE(seen.secure);
    EXPECT_EQ(seen.remoteAddress, "127.0.0.1");
}

TEST_F(HttpServerTest, KeepAliveServesSeveralRequestsOnOneConnectionInOrder)
{
    StartServer(LoopbackOptions());
    TestClient client(Port());
    client.Send(GetRequest("/first"));
    EXPECT_EQ(client.Read().body, "echo:GET /first|");
    client.Send("POST /$/event HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_EQ(client.Read().body, "echo:POST /$/event|hello");
    // Two pipelined requests in one write come back in the order sent.
    client.Send(GetRequest("/a") + GetRequest("/b"));
    EXPECT_EQ(client.Read().body, "echo:GET /a|");
    EXPECT_EQ(client.Read().body, "echo:GET /b|");
    // A chunked body arrives whole.
    client.Send("POST /c HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    EXPECT_EQ(client.Read().body, "echo:POST /c|abcde");
}

TEST_F(HttpServerTest, ConnectionCloseAndHttp10AreHonoured)
{
    StartServer(LoopbackOptions());
    {
        TestClient client(Port());
        client.Send(GetRequest("/bye", "Connection: close\r\n"));
        const TestResponse response = client.Read();
        EXPECT_EQ(response.status, 200);
        EXPECT_FALSE(response.keepAlive);
        EXPECT_TRUE(client.WaitForClose());
    }
    {
        TestClient client(Port());
        client.Send("GET /old HTTP/1.0\r\n\r\n");
        EXPECT_EQ(client.Read().body, "echo:GET /old|");
        EXPECT_TRUE(client.WaitForClose());
    }
}

TEST_F(HttpServerTest, BrokenOrOversizedRequestsAreRefusedAndTheConnectionClosed)
{
    ListenerOptions options = LoopbackOptions();
    options.maxHeaderBytes = 1024;
    options.maxBodyBytes = 100;
    StartServer(options);
    struct Case {
        const char* name;
        std::string raw;
        int status;
    };
    const Case cases[] = {
        {"request line", "GARBAGE\r\n\r\n", 400},
        {"header line", "GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
        {"bad escape", "GET /a%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"NUL in path", "GET /a%00.html HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"not a path", "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"version", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", 400},
        {"header too big", GetRequest("/", "X-Big: " + std::string(2000, 'a') + "\r\n"), 431},
        {"declared body too big", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 101\r\n\r\n", 413},
        {"chunked body too big",
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n64\r\n" + std::string(100, 'b') +
             "\r\n1\r\nc\r\n0\r\n\r\n",
         413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient client(Port());
        client.Send(c.raw);
        const TestResponse response = client.Read();
        EXPECT_EQ(response.status, c.status);
        EXPECT_FALSE(response.keepAlive);
        EXPECT_TRUE(client.WaitForClose());
    }
    EXPECT_EQ(recorder_.Count(), 0u);

    // A body exactly at the limit is still fine.
    TestClient client(Port());
    client.Send("POST /ok HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'z'));
    EXPECT_EQ(client.Read().status, 200);
}

TEST_F(HttpServerTest, ExpectContinueGetsAnInterimAnswerBeforeTheBody)
{
    StartServer(LoopbackOptions());
    TestClient client(Port());
    client.Send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(client.Read().status, 100);
    client.Send("data");
    EXPECT_EQ(client.Read().body, "echo:POST /up|data");
}

TEST_F(HttpServerTest, ClientsThatVanishOrIdleDoNotDisturbOthers)
{
    ListenerOptions options = LoopbackOptions();
    options.readTimeout = std::chrono::seconds(1);
    StartServer(options, [](const HttpRequest& request) {
        if (request.path == "/big") {
            HttpResponse response;
            response.body.assign(8 * 1024 * 1024, 'x');
            return response;
        }
        return Echo(request);
    });
    {
        TestClient halfRequest(Port());
        halfRequest.Send("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 50\r\n\r\nonly part");
        halfRequest.Close();
    }
    {
        TestClient halfResponse(Port());
        halfResponse.Send(GetRequest("/big"));
        EXPECT_FALSE(halfResponse.ReadSome().empty());
        halfResponse.Close();
    }
    // An idle connection and one that stalls inside its header are closed by the server.
    TestClient idle(Port());
    TestClient stalled(Port());
    stalled.Send("GET /slow HTTP/1.1\r\nHost:");
    EXPECT_TRUE(idle.WaitForClose());
    EXPECT_TRUE(stalled.WaitForClose());

    TestClient normal(Port());
    normal.Send(GetRequest("/after"));
    EXPECT_EQ(normal.Read().body, "echo:GET /after|");
}

TEST_F(HttpServerTest, SlowHandlerDoesNotHoldUpOtherClients)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    StartServer(LoopbackOptions(), [released](const HttpRequest& request) {
        if (request.path == "/slow")
            released.wait();  // held until the fast request has been answered
        return Echo(request);
    });
    TestClient slow(Port());
    slow.Send(GetRequest("/slow"));
    while (recorder_.Count() == 0)
        std::this_thread::yield();  // the slow handler is now running

    TestClient fast(Port());
    fast.Send(GetRequest("/fast"));
    TestResponse fastResponse;
    try {
        fastResponse = fast.Read();
    } catch (...) {
        release.set_value();  // let the server stop cleanly before reporting
        throw;
    }
    release.set_value();
    EXPECT_EQ(fastResponse.body, "echo:GET /fast|");
    EXPECT_EQ(slow.Read().body, "echo:GET /slow|");
}

TEST_F(HttpServerTest, HandlerAnswersAreSentSafely)
{
    const fs::path file = fs::path(testing::TempDir()) / "hw_http_served.bin";
    std::string fileContent;
    for (int i = 0; i < 100000; ++i)
        fileContent += static_cast<char>('a' + i % 26);
    std::ofstream(file, std::ios::binary) << fileContent;

    StartServer(LoopbackOptions(), [&](const HttpRequest& request) -> HttpResponse {
        HttpResponse response;
        if (request.path == "/file" || request.path == "/gone") {
            response.filePath = request.path == "/file" ? file.string() : (file.string() + ".missing");
            response.Set("Content-Type", "application/octet-stream");
        } else if (request.path == "/throw") {
            throw std::runtime_error("handler broke");
        } else if (request.path == "/inject") {
            response.body = "ok";
            response.Set("X-Safe", "yes");
            response.Set("X-Evil", "a\r\nSet-Cookie: stolen=1");
            response.Set("Content-Length", "999");
        } else if (request.path == "/cookies") {
            response.headers.emplace_back("Set-Cookie", "a=1");
            response.headers.emplace_back("Set-Cookie", "b=2");
        } else if (request.path == "/empty") {
            response.status = 204;
            response.body = "dropped";
        }
        return response;
    });
    TestClient client(Port());

    client.Send(GetRequest("/file"));
    TestResponse response = client.Read();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, fileContent);
    EXPECT_EQ(response.Header("content-length"), std::to_string(fileContent.size()));

    client.Send("HEAD /file HTTP/1.1\r\nHost: x\r\n\r\n");
    response = client.Read(true);
    EXPECT_EQ(response.Header("content-length"), std::to_string(fileContent.size()));
    EXPECT_EQ(response.body, "");

    client.Send(GetRequest("/gone"));
    EXPECT_EQ(client.Read().status, 404);

    client.Send(GetRequest("/throw"));
    EXPECT_EQ(client.Read().status, 500);

    client.Send(GetRequest("/inject"));
    response = client.Read();
    EXPECT_EQ(response.body, "ok");
    EXPECT_EQ(response.Header("content-length"), "2");
    EXPECT_EQ(response.Header("x-safe"), "yes");
    EXPECT_FALSE(response.HasHeader("x-evil"));
    EXPECT_FALSE(response.HasHeader("set-cookie"));

    client.Send(GetRequest("/cookies"));
    response = client.Read();
    EXPECT_EQ(std::count_if(response.headers.begin(), response.headers.end(),
                            [](const auto& h) { return h.first == "set-cookie"; }),
              2);

    client.Send(GetRequest("/empty"));
    response = client.Read();
    EXPECT_EQ(response.status, 204);
    EXPECT_EQ(response.body, "");

    // The connection survived all of the above.
    client.Send(GetRequest("/last"));
    EXPECT_EQ(client.Read().status, 200);
    fs::remove(file);
}

// Start lines as the server window shows them.
TEST(HttpServerStart, PortZeroIsChosenBySystemAndReportedInStartLines)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    ListenerOptions options = LoopbackOptions();
    options.debugLog = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    };
    HttpServer first(options, Echo);
    first.Start();
    ASSERT_NE(first.HttpPort(), 0);
    EXPECT_EQ(first.HttpsPort(), 0);
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0].rfind("Hourwise HTTP server ", 0), 0u);
        EXPECT_EQ(lines[1].rfind("Built ", 0), 0u);
        EXPECT_EQ(
            std::vector<std::string>(lines.begin() + 2, lines.end()),
            (std::vector<std::string>{"Warning: Port has been assigned by system.", "", "---------------------", ""}));
        lines.clear();
    }

    // A fixed port is reported as such; a port already taken fails with a clear message.
    options.httpPort = first.HttpPort();
    first.Stop();
    HttpServer second(options, Echo);
    second.Start();
    EXPECT_EQ(second.HttpPort(), options.httpPort);
    {
        std::lock_guard lock(mutex);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], "HTTP Port: " + std::to_string(options.httpPort));
    }
    HttpServer third(options, Echo);
    try {
        third.Start();
        ADD_FAILURE() << "a second server started on a port in use";
    } catch (const ServerError& e) {
        EXPECT_NE(std::string(e.what()).find(std::to_string(options.httpPort)), std::string::npos) << e.what();
    }
    TestClient client(second.HttpPort());
    client.Send(GetRequest("/still"));
    EXPECT_EQ(client.Read().body, "echo:GET /still|");
}

class HttpsTest : public ::testing::Test {
protected:
    static constexpr const char* kPassPhrase = "correct horse";

    void SetUp() override
    {
        folder_ = fs::path(testing::TempDir()) / ("hw_https_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        certs_ = test::MakeTestCertificates(folder_, kPassPhrase);
    }
    void TearDown() override { fs::remove_all(folder_); }

    ListenerOptions HttpsOptions() const
    {
        ListenerOptions options = LoopbackOptions();
        options.certFile = certs_.cert.string();
        options.keyFile = certs_.key.string();
        options.rootFile = certs_.root.string();
        options.keyPassword = kPassPhrase;
        return options;
    }

    // HTTPS needs a fixed port (0 means "no HTTPS"): take one the system just handed out, and
    // try again in the rare case another process took it in between.
    static uint16_t FreePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    std::unique_ptr<HttpServer> StartHttps(ListenerOptions options, RequestHandler handler)
    {
        for (int attempt = 0;; ++attempt) {
            options.httpsPort = FreePort();
            auto server = std::make_unique<HttpServer>(options, handler);
            try {
                server->Start();
                return server;
            } catch (const ServerError& e) {
                if (attempt == 4 || std::string(e.what()).find("in use") == std::string::npos)
                    throw;
            }
        }
    }

    fs::path folder_;
    test::TestCertificates certs_;
};

TEST_F(HttpsTest, EncryptedKeyServesHttpsBesidePlainHttp)
{
    std::vector<std::string> lines;
    std::mutex mutex;
    ListenerOptions options = HttpsOptions();
    options.debugLog = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    };
    std::atomic<int> secureRequests{0};
    const auto server = StartHttps(options, [&](const HttpRequest& request) {
        if (request.secure)
            ++secureRequests;
        return Echo(request);
    });
    ASSERT_NE(server->HttpsPort(), 0);
    ASSERT_NE(server->HttpPort(), 0);

    TestClient secure(server->HttpsPort(), certs_.root.string());  // verifies the chain
    secure.Send(GetRequest("/s"));
    EXPECT_EQ(secure.Read().body, "echo:GET /s|");
    secure.Send(GetRequest("/t"));
    EXPECT_EQ(secure.Read().body, "echo:GET /t|");
    EXPECT_EQ(secureRequests.load(), 2);

    TestClient plain(server->HttpPort());
    plain.Send(GetRequest("/p"));
    EXPECT_EQ(plain.Read().body, "echo:GET /p|");
    EXPECT_EQ(secureRequests.load(), 2);

    // Plain HTTP sent to the HTTPS port fails the handshake and does not stop the listener.
    TestClient confused(server->HttpsPort());
    confused.Send(GetRequest("/wrong"));
    EXPECT_TRUE(confused.WaitForClose());
    TestClient again(server->HttpsPort(), certs_.root.string());
    again.Send(GetRequest("/again"));
    EXPECT_EQ(again.Read().status, 200);

    std::lock_guard lock(mutex);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[3], "HTTPS Port: " + std::to_string(server->HttpsPort()));
    for (const auto& line : lines)
        EXPECT_EQ(line.find(kPassPhrase), std::string::npos) << line;
}

TEST_F(HttpsTest, PlainListenerCanBeLeftOff)
{
    ListenerOptions options = HttpsOptions();
    options.acceptPlainWhenHttps = false;
    const auto server = StartHttps(options, Echo);
    EXPECT_EQ(server->HttpPort(), 0);
    TestClient secure(server->HttpsPort(), certs_.root.string());
    secure.Send(GetRequest("/only"));
    EXPECT_EQ(secure.Read().status, 200);
}

TEST_F(HttpsTest, BadTlsFilesStopStartWithAMessageNamingTheFile)
{
    struct Case {
        const char* name;
        void (*change)(ListenerOptions&, const test::TestCertificates&);
        std::string expectedFile;
        const char* expectedText;
    };
    const Case cases[] = {
        {"wrong pass phrase", [](ListenerOptions& o, const test::TestCertificates&) { o.keyPassword = "wrong"; },
         certs_.key.string(), "wrong pass phrase"},
        {"no pass phrase", [](ListenerOptions& o, const test::TestCertificates&) { o.keyPassword.clear(); },
         certs_.key.string(), "wrong pass phrase"},
        {"missing key", [](ListenerOptions& o, const test::TestCertificates&) { o.keyFile += ".missing"; },
         certs_.key.string() + ".missing", "does not exist"},
        {"missing certificate", [](ListenerOptions& o, const test::TestCertificates&) { o.certFile += ".missing"; },
         certs_.cert.string() + ".missing", "does not exist"},
        {"key of another certificate",
         [](ListenerOptions& o, const test::TestCertificates& c) { o.keyFile = c.otherKey.string(); },
         certs_.otherKey.string(), "does not belong"},
        {"certificate that is not PEM",
         [](ListenerOptions& o, const test::TestCertificates& c) { o.certFile = c.otherKey.string(); },
         certs_.otherKey.string(), "certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListenerOptions options = HttpsOptions();
        c.change(options, certs_);
        options.httpsPort = 1;  // never bound: the TLS files are checked first
        HttpServer server(options, Echo);
        try {
            server.Start();
            ADD_FAILURE() << "Start succeeded";
        } catch (const ServerError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.expectedFile), std::string::npos) << message;
            EXPECT_NE(message.find(c.expectedText), std::string::npos) << message;
            EXPECT_EQ(message.find(kPassPhrase), std::string::npos) << message;
        }
        EXPECT_EQ(server.HttpPort(), 0);  // nothing was left listening
    }
}

}  // namespace
}  // namespace hw::web
