/*
 * Starts real servers on loopback ports and judges them by the bytes a client gets back: parsing,
 * refusals, queueing, limits, compression and TLS. The plain fixture wraps a test's route in a
 * recorder, so the request the handler saw can be compared with the answer the client read.
 * Handlers run on server threads while the test body waits, so shared state goes through a mutex,
 * an atomic or a promise. Tests that hold a handler back release it on the failure path too. The
 * HTTPS fixture makes its own certificates and looks for a free port.
 */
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
#include <sys/time.h>
#include <netinet/in.h>
#include <unistd.h>
#include <zlib.h>

namespace hw::web {
namespace {

namespace fs = std::filesystem;
using test::GetRequest;
using test::TestClient;
using test::TestResponse;

// Records what the handler saw, so tests can check the request as the page layer gets it.
struct Recorder {
    // Guards requests: Add runs on the server's threads while the test polls Count from its own.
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
    // Port 0 lets the system pick a free port, so tests do not collide; Port() tells which one it
    // was.
    options.httpPort = 0;
    return options;
}

// Answers "echo:<method> <path>|<body>" unless a test installs its own routes.
HttpResponse Echo(const HttpRequest& request)
{
    HttpResponse response;
    // The "|" keeps an empty body visible: a GET of /first gives "echo:GET /first|".
    response.body = "echo:" + request.method + " " + request.path + "|" + request.body;
    response.Set("Content-Type", "text/plain");
    return response;
}

class HttpServerTest : public ::testing::Test {
protected:
    // Installs the route behind the recorder. The request is recorded before the route runs, so
    // Count() rises even while the route blocks or when it throws; the tests with slow handlers
    // rely on that to know a handler has been reached.
    void StartServer(ListenerOptions options, RequestHandler route = Echo)
    {
        server_ = std::make_unique<HttpServer>(std::move(options), [this, route](const HttpRequest& request) {
            recorder_.Add(request);
            return route(request);
        });
        server_->Start();
    }

    uint16_t Port() const { return server_->HttpPort(); }

    // Declared before server_, so it is destroyed after it: the server's handler writes here
    // through the captured this.
    Recorder recorder_;
    std::unique_ptr<HttpServer> server_;
};

TEST_F(HttpServerTest, GetReachesTheHandlerParsedAndTheAnswerComesBack)
{
    StartServer(LoopbackOptions());
    ASSERT_NE(Port(), 0);
    TestClient client(Port());
    // The escape %20 stands in both the path and the query, to show below that only the path is
    // decoded: "/Files/a b.html" against "x=1&y=%20".
    client.Send(GetRequest("/Files/a%20b.html?x=1&y=%20", "Cookie: HWSESSION=s1; theme=dark\r\nX-Mixed-Case: V\r\n"));
    const TestResponse response = client.Read();

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "echo:GET /Files/a b.html|");
    EXPECT_EQ(response.Header("content-length"), std::to_string(response.body.size()));
    EXPECT_EQ(response.Header("content-type"), "text/plain");
    EXPECT_TRUE(response.HasHeader("date"));
    EXPECT_TRUE(response.keepAlive);

    ASSERT_EQ(recorder_.Count(), 1u);
    // Read without the lock: the request was recorded before the answer that has already arrived,
    // and no other request is under way.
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
    // The declared length of 5 ends the body after "hello"; without it the server could not tell
    // where the next request on this connection starts.
    client.Send("POST /$/event HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_EQ(client.Read().body, "echo:POST /$/event|hello");
    // Two pipelined requests in one write come back in the order sent.
    client.Send(GetRequest("/a") + GetRequest("/b"));
    EXPECT_EQ(client.Read().body, "echo:GET /a|");
    EXPECT_EQ(client.Read().body, "echo:GET /b|");
    // A chunked body arrives whole.
    client.Send("POST /c HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    // The chunks of 3 and 2 bytes are joined to "abcde", and the zero-size chunk ends the body.
    // The handler sees none of the framing.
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
        // An HTTP/1.0 request needs no Host header, while the same omission in HTTP/1.1 is refused
        // with 400. It also closes by default, without a Connection header.
        client.Send("GET /old HTTP/1.0\r\n\r\n");
        EXPECT_EQ(client.Read().body, "echo:GET /old|");
        EXPECT_TRUE(client.WaitForClose());
    }
}

TEST_F(HttpServerTest, BrokenOrOversizedRequestsAreRefusedAndTheConnectionClosed)
{
    ListenerOptions options = LoopbackOptions();
    // Small limits keep the cases short: a header of 2000 letters passes 1024 bytes, and a body of
    // 101 bytes passes 100.
    options.maxHeaderBytes = 1024;
    options.maxBodyBytes = 100;
    StartServer(options);
    struct Case {
        const char* name;
        std::string raw;
        int status;
    };
    // Each case breaks one rule. The declared body of 101 bytes is never sent, so the refusal must
    // come from the header alone. The chunked case has no length to check in advance: its first
    // chunk is hexadecimal 64, which is 100 bytes and just fills the limit, and the one byte of
    // the next chunk is what goes over it.
    const Case cases[] = {
        {"request line", "GARBAGE\r\n\r\n", 400},
        {"header line", "GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
        {"bad escape", "GET /a%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"NUL in path", "GET /a%00.html HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"not a path", "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"version", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", 400},
        {"no Host", "GET / HTTP/1.1\r\nAccept: */*\r\n\r\n", 400},
        {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"header too big", GetRequest("/", "X-Big: " + std::string(2000, 'a') + "\r\n"), 431},
        {"declared body too big", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 101\r\n\r\n", 413},
        {"chunked body too big",
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n64\r\n" + std::string(100, 'b') +
             "\r\n1\r\nc\r\n0\r\n\r\n",
         413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case, because the server closes the old one after a refusal.
        TestClient client(Port());
        client.Send(c.raw);
        const TestResponse response = client.Read();
        EXPECT_EQ(response.status, c.status);
        EXPECT_FALSE(response.keepAlive);
        // The transport's own answers protect the browser like the page layer's do.
        EXPECT_EQ(response.Header("x-content-type-options"), "nosniff");
        EXPECT_EQ(response.Header("x-frame-options"), "DENY");
        EXPECT_EQ(response.Header("content-security-policy"), "default-src 'none'; frame-ancestors 'none'");
        EXPECT_EQ(response.Header("cache-control"), "no-store");
        EXPECT_TRUE(client.WaitForClose());
    }
    // None of the refused requests may reach the handler. This has to be checked before the valid
    // request below, which is recorded.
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
    // Only the head goes out here. A server that waited for the 4 bytes before answering would
    // leave both sides waiting for each other.
    client.Send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(client.Read().status, 100);
    // The body follows on the same connection, and the next Read brings the final answer to the
    // same request.
    client.Send("data");
    EXPECT_EQ(client.Read().body, "echo:POST /up|data");
}

TEST_F(HttpServerTest, ClientsThatVanishOrIdleDoNotDisturbOthers)
{
    ListenerOptions options = LoopbackOptions();
    // One second instead of the defaults, so that the waits for closing below end soon.
    options.readTimeout = std::chrono::seconds(1);
    options.headTimeout = std::chrono::seconds(1);
    StartServer(options, [](const HttpRequest& request) {
        if (request.path == "/big") {
            HttpResponse response;
            // 8 MiB is meant to be more than the socket buffers take at once, so the server is
            // likely still writing when the client goes away.
            response.body.assign(8 * 1024 * 1024, 'x');
            return response;
        }
        return Echo(request);
    });
    {
        TestClient halfRequest(Port());
        // Promises 50 bytes but sends only the 9 of "only part", then closes, so the server is
        // left in the middle of reading a body.
        halfRequest.Send("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 50\r\n\r\nonly part");
        halfRequest.Close();
    }
    {
        TestClient halfResponse(Port());
        halfResponse.Send(GetRequest("/big"));
        // Waiting for the first bytes makes sure the answer has begun; closing earlier would test
        // a different case.
        EXPECT_FALSE(halfResponse.ReadSome().empty());
        halfResponse.Close();
    }
    // An idle connection and one that stalls inside its header are closed by the server.
    TestClient idle(Port());
    TestClient stalled(Port());
    stalled.Send("GET /slow HTTP/1.1\r\nHost:");
    EXPECT_TRUE(idle.WaitForClose());
    EXPECT_TRUE(stalled.WaitForClose());

    // A new client after all four disturbances shows that the server still accepts and answers.
    TestClient normal(Port());
    normal.Send(GetRequest("/after"));
    EXPECT_EQ(normal.Read().body, "echo:GET /after|");
}

TEST_F(HttpServerTest, SlowHandlerDoesNotHoldUpOtherClients)
{
    // The promise is the gate that holds the handler. The shared future is copied into the
    // handler, so every call can wait on it, and one set_value opens it for all.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    StartServer(LoopbackOptions(), [released](const HttpRequest& request) {
        if (request.path == "/slow")
            released.wait();  // held until the fast request has been answered
        return Echo(request);
    });
    TestClient slow(Port());
    slow.Send(GetRequest("/slow"));
    // Works because the recorder counts the request before the route blocks. Sending the fast
    // request earlier could let it run first and prove nothing.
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
    // Asked first but answered last: the held request is finished normally once the gate opens.
    EXPECT_EQ(slow.Read().body, "echo:GET /slow|");
}

TEST_F(HttpServerTest, HandlerAnswersAreSentSafely)
{
    const fs::path file = fs::path(testing::TempDir()) / "hw_http_served.bin";
    std::string fileContent;
    // The letters repeat every 26 bytes, so a lost or doubled piece shifts the pattern and shows
    // in the comparison, which a file of one repeated letter would hide unless its length changed.
    for (int i = 0; i < 100000; ++i)
        fileContent += static_cast<char>('a' + i % 26);
    std::ofstream(file, std::ios::binary) << fileContent;

    // Each path yields one kind of awkward answer. A path without a branch, such as /last, gets
    // the default response, which the test expects to go out as 200.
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
            // Sent as it stands, the CR LF would end this header and start a Set-Cookie header of
            // its own. The checks below want the whole header dropped, not shortened.
            response.Set("X-Evil", "a\r\nSet-Cookie: stolen=1");
            // The server works out the length itself: the client must see 2, for "ok", and not
            // 999. A wrong length would make it wait for bytes that never come.
            response.Set("Content-Length", "999");
        } else if (request.path == "/cookies") {
            // Added directly to the list, because Set replaces a header of the same name and would
            // leave only the second cookie.
            response.headers.emplace_back("Set-Cookie", "a=1");
            response.headers.emplace_back("Set-Cookie", "b=2");
        } else if (request.path == "/empty") {
            response.status = 204;
            // A 204 answer has no body. If these bytes were sent, the client would take them for
            // the start of the next answer on the connection.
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
    // The argument tells the client that this answers a HEAD: the length is announced but no body
    // follows, so it must not wait for one.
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

// A raw socket, for tests that must see exactly what one read of the wire brings.
class RawSocket {
public:
    explicit RawSocket(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval timeout{10, 0};  // a server that never answers fails the test instead of hanging it
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("raw socket: connect failed");
    }
    ~RawSocket() { ::close(fd_); }
    // The object owns the descriptor; a copy would close the same number a second time, when it
    // may already belong to another socket.
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    // ASSERT_EQ can only be used in a function returning void, and a failure here leaves Send, not
    // the test that called it.
    void Send(const std::string& data) { ASSERT_EQ(::send(fd_, data.data(), data.size(), 0), ssize_t(data.size())); }
    // What one read returns.
    std::string ReadOnce()
    {
        // The buffer is far larger than the 24 KiB answer of the one-write test, so a split seen
        // there does not come from this side.
        std::string data(256 * 1024, '\0');
        const ssize_t n = ::recv(fd_, data.data(), data.size(), 0);
        // A closed connection (0) and an error or time-out (-1) both come back as an empty string,
        // so a caller cannot tell them apart.
        data.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return data;
    }
    // Everything up to `size` bytes.
    std::string ReadExactly(std::size_t size)
    {
        std::string data;
        while (data.size() < size) {
            std::string more = ReadOnce();
            if (more.empty())
                break;
            data += more;
        }
        return data;
    }

private:
    int fd_;
};

std::string Gunzip(const std::string& packed)
{
    z_stream stream{};
    // For zlib, 15 is the largest window and the added 16 demands a gzip header, so a bare deflate
    // or zlib stream fails here.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        throw std::runtime_error("inflateInit2");
    // Room for 1 MiB. The texts in these tests have at most 20000 bytes; anything that did not fit
    // would end without Z_STREAM_END and throw.
    std::string out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    // total_out must be read before inflateEnd, and the result is judged only after it, so that
    // the stream's memory is freed on the failing path too.
    out.resize(stream.total_out);
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("not a complete gzip stream");
    return out;
}

std::string TextOfSize(std::size_t size)
{
    // Whole numbered lines are added until the size is reached, then the last one is cut to fit
    // exactly. The repeated wording packs well, while the numbers make a missing or repeated part
    // visible.
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i)
        text += "line " + std::to_string(i) + " of a style sheet { color: #" + std::to_string(i % 1000) + "; }\n";
    text.resize(size);
    return text;
}

// A static file on a kept-alive connection used to go out as a header write and then the body,
// which Nagle's algorithm held back until the client's delayed acknowledgement (about 40 ms).
TEST_F(HttpServerTest, FileAnswerLeavesInOneWriteOnAKeptAliveConnection)
{
    const fs::path file = fs::path(testing::TempDir()) / "hw_http_one_write.css";
    const std::string content = TextOfSize(24 * 1024);
    std::ofstream(file, std::ios::binary) << content;
    StartServer(LoopbackOptions(), [&](const HttpRequest&) {
        HttpResponse response;
        response.filePath = file.string();
        response.Set("Content-Type", "application/octet-stream");
        return response;
    });
    // TestClient reads until an answer is complete, which would hide a split; this test needs to
    // see what the first read alone brings.
    RawSocket socket(Port());
    // The first round uses a fresh connection; the other two repeat the request on the same, now
    // kept-alive one, which is the case at issue.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        socket.Send(GetRequest("/core-style.css"));
        std::string first = socket.ReadOnce();
        // Gives the position of the blank line's four bytes, CR LF CR LF, so the body starts 4
        // further on.
        const auto headerEnd = first.find("\r\n\r\n");
        ASSERT_NE(headerEnd, std::string::npos);
        // Header and the whole body arrive together: one write, nothing held back.
        EXPECT_EQ(first.size() - headerEnd - 4, content.size());
        EXPECT_EQ(first.substr(headerEnd + 4), content);
    }
    fs::remove(file);
}

TEST_F(HttpServerTest, TextAnswersAreGzippedForClientsThatAcceptIt)
{
    const fs::path css = fs::path(testing::TempDir()) / "hw_http_gzip.css";
    const fs::path gif = fs::path(testing::TempDir()) / "hw_http_gzip.gif";
    const std::string text = TextOfSize(20000);
    std::ofstream(css, std::ios::binary) << text;
    std::ofstream(gif, std::ios::binary) << text;  // same bytes, but an image type is left alone
    ListenerOptions options = LoopbackOptions();
    // Needed for /page, whose body comes from the handler; files are packed without this option,
    // as a later test shows.
    options.compressAnswers = true;
    StartServer(options, [&](const HttpRequest& request) {
        HttpResponse response;
        if (request.path == "/style.css" || request.path == "/picture.gif") {
            response.filePath = request.path == "/style.css" ? css.string() : gif.string();
            response.Set("Content-Type", request.path == "/style.css" ? "text/css" : "image/gif");
        } else {
            // The 9 bytes of "<p>hi</p>" test the lower end: so short a body is left plain
            // although the client accepts gzip.
            response.body = request.path == "/tiny" ? "<p>hi</p>" : text;
            response.Set("Content-Type", "text/html; charset=utf-8");
        }
        return response;
    });
    struct Case {
        const char* path;
        const char* acceptEncoding;
        bool gzipped;
    };
    // The same path appears with and without gzip, so the choice must follow each request and not
    // the first one served. "gzip;q=0" names the coding in order to refuse it, while "*" accepts
    // any, gzip included.
    const Case cases[] = {
        {"/style.css", "gzip, deflate, br", true},
        {"/page", "gzip", true},
        {"/style.css", "", false},
        {"/page", "deflate, br", false},
        {"/style.css", "gzip;q=0, identity", false},
        {"/page", "*", true},
        {"/picture.gif", "gzip", false},
        {"/tiny", "gzip", false},
    };
    TestClient client(Port());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " / " + c.acceptEncoding);
        // An empty entry leaves the header out altogether instead of sending it with an empty
        // value.
        const std::string header =
            *c.acceptEncoding ? std::string("Accept-Encoding: ") + c.acceptEncoding + "\r\n" : "";
        client.Send(GetRequest(c.path, header));
        const TestResponse response = client.Read();
        ASSERT_EQ(response.status, 200);
        EXPECT_EQ(response.Header("content-encoding"), c.gzipped ? "gzip" : "");
        // Unpacked where packed, so that both forms are held against the same original text.
        const std::string body = c.gzipped ? Gunzip(response.body) : response.body;
        EXPECT_EQ(body, std::string(c.path) == "/tiny" ? "<p>hi</p>" : text);
        if (c.gzipped) {
            // Asks for less than 10000 of the 20000 bytes, so a stream that is valid gzip but
            // barely smaller would fail.
            EXPECT_LT(response.body.size(), text.size() / 2);
            EXPECT_EQ(response.Header("vary"), "Accept-Encoding");
            // HEAD announces the length a GET would get.
            client.Send("HEAD " + std::string(c.path) + " HTTP/1.1\r\nHost: x\r\n" + header + "\r\n");
            // For a packed answer this is the packed length, not that of the file.
            EXPECT_EQ(client.Read(true).Header("content-length"), std::to_string(response.body.size()));
        }
    }
    // A file changed on disk is served anew, not from the memory copy.
    std::ofstream(css, std::ios::binary) << "changed { }";
    // The time stamp is moved on by 5 seconds because the rewrite may fall within the same tick of
    // the file system's clock as the first write.
    fs::last_write_time(css, fs::last_write_time(css) + std::chrono::seconds(5));
    client.Send(GetRequest("/style.css", "Accept-Encoding: gzip\r\n"));
    // Compared without unpacking: the new content has only 11 bytes and is expected to come plain,
    // although gzip was accepted.
    EXPECT_EQ(client.Read().body, "changed { }");
    fs::remove(css);
    fs::remove(gif);
}

// A browser revalidates the pages' files on every use ("no-cache"): one it holds comes back as
// "not modified", without the file. Each version of the file, and each coding of it, has its tag.
TEST_F(HttpServerTest, AFileTheClientHoldsIsAnsweredNotModified)
{
    const fs::path css = fs::path(testing::TempDir()) / "hw_http_validator.css";
    std::ofstream(css, std::ios::binary) << TextOfSize(20000);
    StartServer(LoopbackOptions(), [&](const HttpRequest&) {
        HttpResponse response;
        response.filePath = css.string();
        response.Set("Content-Type", "text/css");
        response.Set("Cache-Control", "no-cache");
        return response;
    });
    TestClient client(Port());
    // Sent again with every conditional request below, so that those ask for the packed form and
    // tag is the current one for them.
    const std::string gzip = "Accept-Encoding: gzip\r\n";
    client.Send(GetRequest("/style.css", gzip));
    const TestResponse packed = client.Read();
    client.Send(GetRequest("/style.css"));
    const TestResponse plain = client.Read();
    ASSERT_EQ(packed.status, 200);
    const std::string tag = packed.Header("etag");
    ASSERT_FALSE(tag.empty());
    EXPECT_EQ(tag.front(), '"');
    EXPECT_EQ(tag.back(), '"');
    EXPECT_NE(plain.Header("etag"), tag) << "the gzip form is another representation";

    struct Case {
        std::string ifNoneMatch;
        int status;
    };
    // A tag matches alone, with the weak prefix W/, or anywhere in a list, and "*" matches
    // whatever is there. The tag of the plain form must not match, since the packed form is asked
    // for. The last case drops one character inside the quotes, as "abc" would become "ab", so
    // comparing only the beginning would be caught.
    const Case cases[] = {
        {tag, 304},
        {"W/" + tag, 304},
        {"\"elsewhere\", " + tag, 304},
        {"*", 304},
        {plain.Header("etag"), 200},
        {"\"elsewhere\"", 200},
        {tag.substr(0, tag.size() - 2) + "\"", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ifNoneMatch);
        client.Send(GetRequest("/style.css", gzip + "If-None-Match: " + c.ifNoneMatch + "\r\n"));
        const TestResponse response = client.Read();
        EXPECT_EQ(response.status, c.status);
        // Tag, caching rule and Vary must come with both statuses, since a cache updates what it
        // holds from the headers of a 304.
        EXPECT_EQ(response.Header("etag"), tag);
        EXPECT_EQ(response.Header("cache-control"), "no-cache");
        EXPECT_EQ(response.Header("vary"), "Accept-Encoding");
        if (c.status == 304) {
            EXPECT_EQ(response.body, "");
            // A 304 carries no body, so it must not describe one.
            EXPECT_FALSE(response.HasHeader("content-length"));
            EXPECT_FALSE(response.HasHeader("content-encoding"));
        } else {
            EXPECT_EQ(response.body, packed.body);
        }
    }

    // A changed file has another tag: the copy held is not current any more.
    std::ofstream(css, std::ios::binary) << "changed { }";
    fs::last_write_time(css, fs::last_write_time(css) + std::chrono::seconds(5));
    // Asks without gzip, so the tag to offer is that of the plain form; with the packed form's tag
    // a 200 would prove nothing about the change.
    client.Send(GetRequest("/style.css", "If-None-Match: " + plain.Header("etag") + "\r\n"));
    const TestResponse changed = client.Read();
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, "changed { }");
    EXPECT_NE(changed.Header("etag"), plain.Header("etag"));
    fs::remove(css);
}

// By default only files are packed: pages hold the CSRF token, and scanners take any compressed
// page for a possible BREACH.
TEST_F(HttpServerTest, HandlerBodiesStayPlainUnlessAnswersAreCompressedToo)
{
    const fs::path css = fs::path(testing::TempDir()) / "hw_http_plain.css";
    const std::string text = TextOfSize(20000);
    std::ofstream(css, std::ios::binary) << text;
    // The options are left at their defaults, and page and file hold the same text, so only the
    // source of the body can explain why one is packed and the other is not.
    StartServer(LoopbackOptions(), [&](const HttpRequest& request) {
        HttpResponse response;
        if (request.path == "/style.css")
            response.filePath = css.string();
        else
            response.body = text;
        response.Set("Content-Type", request.path == "/style.css" ? "text/css" : "text/html; charset=utf-8");
        return response;
    });
    TestClient client(Port());
    client.Send(GetRequest("/", "Accept-Encoding: gzip\r\n"));
    TestResponse page = client.Read();
    EXPECT_EQ(page.Header("content-encoding"), "");
    // Compared directly: the page must arrive unpacked even though the client offered gzip.
    EXPECT_EQ(page.body, text);
    client.Send(GetRequest("/style.css", "Accept-Encoding: gzip\r\n"));
    TestResponse style = client.Read();
    EXPECT_EQ(style.Header("content-encoding"), "gzip");
    EXPECT_EQ(Gunzip(style.body), text);
    fs::remove(css);
}

// Static files held in memory are answered by the I/O threads themselves: with the only worker
// stuck in a slow handler they still go out. A file not held yet, or changed since, is read on a
// worker first; requests with a queue key never take this road.
TEST_F(HttpServerTest, QuickAnswersFromMemoryNeedNoWorker)
{
    const fs::path css = fs::path(testing::TempDir()) / "hw_http_quick.css";
    const std::string text = TextOfSize(20000);
    std::ofstream(css, std::ios::binary) << text;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Counts the calls of the quick handler. It is atomic because those calls come from the
    // server's threads while the test reads it.
    std::atomic<int> quickAsked{0};
    ListenerOptions options = LoopbackOptions();
    // With a single worker, one blocked handler is enough to leave none free.
    options.workerThreads = 1;
    options.queueKey = [](const HttpRequest& request) {
        return request.path.starts_with("/$/") ? std::string("session") : std::string();
    };
    // Returning nullopt passes the request on to the ordinary handler. The exception for /throw is
    // there to show that a failure on this road, too, becomes a 500 and does not harm the server.
    options.quickHandler = [&](const HttpRequest& request) -> std::optional<HttpResponse> {
        ++quickAsked;
        if (request.path == "/throw")
            throw std::runtime_error("broken");
        if (request.path != "/style.css")
            return std::nullopt;
        HttpResponse response;
        response.filePath = css.string();
        response.Set("Content-Type", "text/css");
        return response;
    };
    StartServer(options, [released](const HttpRequest& request) {
        if (request.path == "/slow")
            released.wait();
        return Echo(request);
    });
    auto getStyle = [](TestClient& client, bool gzip) {
        client.Send(GetRequest("/style.css", gzip ? "Accept-Encoding: gzip\r\n" : ""));
        const TestResponse response = client.Read();
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.Header("content-encoding"), gzip ? "gzip" : "");
        EXPECT_EQ(response.Header("vary"), "Accept-Encoding");
        return gzip ? Gunzip(response.body) : response.body;
    };

    TestClient client(Port());
    EXPECT_EQ(getStyle(client, true), text);  // read and packed on the worker
    // One call although the work moved to a worker: the answer given by the quick handler was kept
    // and not asked for again.
    EXPECT_EQ(quickAsked.load(), 1);
    client.Send(GetRequest("/$/event"));
    EXPECT_EQ(client.Read().body, "echo:GET /$/event|");
    // Still 1: the request had a queue key, so the quick handler was not asked at all.
    EXPECT_EQ(quickAsked.load(), 1);
    EXPECT_EQ(recorder_.Count(), 1u);  // the file never reached the handler

    TestClient slow(Port());
    slow.Send(GetRequest("/slow"));
    // The first of the two is /$/event from above, the second is /slow, recorded just before it
    // starts to wait.
    while (recorder_.Count() < 2)
        std::this_thread::yield();  // the only worker is now held
    try {
        EXPECT_EQ(getStyle(client, true), text);
        // The plain form was not asked for before, yet it too must come without a worker, so the
        // first reading has to leave both forms in memory.
        EXPECT_EQ(getStyle(client, false), text);
        client.Send(GetRequest("/throw"));
        EXPECT_EQ(client.Read().status, 500);
    } catch (...) {
        release.set_value();  // let the server stop cleanly before reporting
        throw;
    }
    release.set_value();
    // The held request completes after the quick answers, which shows that the worker was occupied
    // all along.
    EXPECT_EQ(slow.Read().body, "echo:GET /slow|");

    // A changed file is not answered from the old copy.
    std::ofstream(css, std::ios::binary) << "changed { }";
    fs::last_write_time(css, fs::last_write_time(css) + std::chrono::seconds(5));
    client.Send(GetRequest("/style.css"));
    EXPECT_EQ(client.Read().body, "changed { }");
    fs::remove(css);
}

// Requests sharing a queue key (one browser session) run one at a time and wait without holding
// a worker; past the cap they get 429 at once, and other clients are served meanwhile.
TEST_F(HttpServerTest, QueuedRequestsOfOneKeyHoldNoWorkerAndAreCapped)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // keyed counts how often the server asked for a key, running how many handlers of the busy key
    // are inside at the moment, and mostRunning the highest value running has reached.
    std::atomic<int> keyed{0}, running{0}, mostRunning{0};
    ListenerOptions options = LoopbackOptions();
    // Two workers make the point visible: if a waiting request held a worker, the second busy one
    // would take the last and nobody else would be served.
    options.workerThreads = 2;
    // Counts only those waiting. Of the six busy requests one runs, two wait, and the remaining
    // three are refused.
    options.maxQueuedPerKey = 2;
    options.queueKey = [&keyed](const HttpRequest& request) {
        ++keyed;
        return request.Header("x-key");
    };
    StartServer(options, [&](const HttpRequest& request) {
        if (request.Header("x-key") == "busy") {
            const int now = ++running;
            mostRunning = std::max(mostRunning.load(), now);
            released.wait();
            --running;
        }
        return Echo(request);
    });
    // A promise can be set only once, and a second set_value throws. The failure may come before
    // or after the release, so the future is asked first whether that has happened.
    auto releaseOnFailure = [&] {
        if (released.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            release.set_value();
    };
    std::vector<std::unique_ptr<TestClient>> busy;
    try {
        for (int i = 0; i < 6; ++i) {
            busy.push_back(std::make_unique<TestClient>(Port()));
            // Each request gets a connection of its own. On a shared one the answers would have to
            // come in order anyway, and the queue would not be tested.
            busy.back()->Send(GetRequest("/busy" + std::to_string(i), "X-Key: busy\r\n"));
            while (keyed.load() < i + 1)
                std::this_thread::yield();  // taken in order: running, two waiting, then refused
        }
        // These answers are read while the first handler is still held, so the refusals cannot
        // have waited for it. The connection stays open, so the client can try again on it.
        for (int i = 3; i < 6; ++i) {
            const TestResponse refused = busy[static_cast<std::size_t>(i)]->Read();
            EXPECT_EQ(refused.status, 429);
            EXPECT_EQ(refused.Header("retry-after"), "1");
            EXPECT_TRUE(refused.keepAlive);
        }
        // With one worker stuck in the busy key's handler, the other serves everyone else.
        TestClient other(Port());
        other.Send(GetRequest("/other", "X-Key: another\r\n"));
        EXPECT_EQ(other.Read().body, "echo:GET /other|");
        // A request without an X-Key header must get through as well as one with a different key.
        TestClient plain(Port());
        plain.Send(GetRequest("/static"));
        EXPECT_EQ(plain.Read().body, "echo:GET /static|");
    } catch (...) {
        releaseOnFailure();
        throw;
    }
    release.set_value();
    // The one that ran and the two that waited are all answered after the release; waiting lost
    // none of them.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(busy[static_cast<std::size_t>(i)]->Read().body, "echo:GET /busy" + std::to_string(i) + "|");
    // At most one handler of the key was inside at any time, even though a second worker was free.
    EXPECT_EQ(mostRunning.load(), 1);
}

TEST_F(HttpServerTest, ConnectionsAreCappedPerAddressAndInAll)
{
    ListenerOptions options = LoopbackOptions();
    options.maxConnectionsPerAddress = 2;
    options.maxConnections = 3;
    StartServer(options);
    // Leaves the connection open afterwards, so that the client goes on holding its place.
    auto served = [](TestClient& client) {
        client.Send(GetRequest("/hello"));
        return client.Read().status == 200;
    };
    // Sends nothing: the 503 must come on connecting, without a request, and the connection must
    // then be closed.
    auto refused = [](TestClient& client) {
        const TestResponse response = client.Read();
        return response.status == 503 && !response.keepAlive && response.Header("x-frame-options") == "DENY" &&
               client.WaitForClose();
    };
    auto first = std::make_unique<TestClient>(Port());
    TestClient second(Port());
    // Being answered proves that the server has taken in both connections, so the next one is
    // certain to be over the limit.
    ASSERT_TRUE(served(*first));
    ASSERT_TRUE(served(second));
    TestClient thirdFromSameAddress(Port());
    EXPECT_TRUE(refused(thirdFromSameAddress));

    TestClient fromElsewhere(Port(), TestClient::From{"127.0.0.2"});
    EXPECT_TRUE(served(fromElsewhere));
    TestClient overTheTotal(Port(), TestClient::From{"127.0.0.3"});
    EXPECT_TRUE(refused(overTheTotal));

    // A closed connection gives its place back.
    first.reset();
    bool again = false;
    // The server notices the closing in its own time, so this tries up to 50 times with 20 ms
    // between, about one second of pauses. A refused attempt is closed at the end of its round and
    // does not hold a place for good.
    for (int attempt = 0; attempt < 50 && !again; ++attempt) {
        TestClient retry(Port());
        retry.Send(GetRequest("/hello"));
        again = retry.Read().status == 200;
        if (!again)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(again);
}

// A half-sent head (slowloris) is closed after the short head time-out, not the long idle one;
// a kept-alive connection may still rest between requests for the idle time-out.
TEST_F(HttpServerTest, RequestHeadMustArriveWithinTheHeadTimeOut)
{
    ListenerOptions options = LoopbackOptions();
    // The two times lie far apart, so that a closing within the client's deadline can only come
    // from the head time-out.
    options.headTimeout = std::chrono::seconds(1);
    options.readTimeout = std::chrono::seconds(30);
    StartServer(options);
    TestClient trickling(Port());
    trickling.Send("GET /slow HTTP/1.1\r\nHo");
    // Never sends a byte. A new connection without a request falls under the short limit too, not
    // only one that stopped halfway.
    TestClient silent(Port());
    EXPECT_TRUE(trickling.WaitForClose());  // within the client's 10 s deadline, far below 30 s
    EXPECT_TRUE(silent.WaitForClose());

    TestClient resting(Port());
    resting.Send(GetRequest("/one"));
    EXPECT_EQ(resting.Read().status, 200);
    // 1.5 seconds is longer than the head time-out of 1 but far below the idle one of 30, so the
    // second request succeeds only if the short limit does not run between requests.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    resting.Send(GetRequest("/two"));
    EXPECT_EQ(resting.Read().body, "echo:GET /two|");
}

// Start lines as the server window shows them.
TEST(HttpServerStart, PortZeroIsChosenBySystemAndReportedInStartLines)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    ListenerOptions options = LoopbackOptions();
    // The lines are written by the server's callback and read by the test, so both sides take the
    // same lock.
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
        // The first two lines are checked by their beginning only, since the rest of them varies;
        // the other four are compared whole.
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0].rfind("Hourwise HTTP server ", 0), 0u);
        EXPECT_EQ(lines[1].rfind("Built ", 0), 0u);
        EXPECT_EQ(
            std::vector<std::string>(lines.begin() + 2, lines.end()),
            (std::vector<std::string>{"Warning: Port has been assigned by system.", "", "---------------------", ""}));
        // Lets the second server's lines count from 0 again, as it logs into the same list.
        lines.clear();
    }

    // A fixed port is reported as such; a port already taken fails with a clear message.
    options.httpPort = first.HttpPort();
    // The port number was read before this, and stopping must come before the second server
    // starts, or the port would still be taken.
    first.Stop();
    HttpServer second(options, Echo);
    second.Start();
    EXPECT_EQ(second.HttpPort(), options.httpPort);
    {
        std::lock_guard lock(mutex);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], "HTTP Port: " + std::to_string(options.httpPort));
    }
    // Uses the port on which second is listening now. Start must throw a ServerError that contains
    // the number; an exception of any other type would leave the test and fail it.
    HttpServer third(options, Echo);
    try {
        third.Start();
        ADD_FAILURE() << "a second server started on a port in use";
    } catch (const ServerError& e) {
        EXPECT_NE(std::string(e.what()).find(std::to_string(options.httpPort)), std::string::npos) << e.what();
    }
    // The failed start must not have disturbed the server that owns the port.
    TestClient client(second.HttpPort());
    client.Send(GetRequest("/still"));
    EXPECT_EQ(client.Read().body, "echo:GET /still|");
}

class HttpsTest : public ::testing::Test {
protected:
    // A named constant, because tests also search log lines and error messages for it: it must
    // never turn up there.
    static constexpr const char* kPassPhrase = "correct horse";

    void SetUp() override
    {
        // The process id keeps test programs that run side by side from deleting each other's
        // folder in TearDown.
        folder_ = fs::path(testing::TempDir()) / ("hw_https_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        certs_ = test::MakeTestCertificates(folder_, kPassPhrase);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Uses certs_, so it may be called only after SetUp. The HTTPS port is left for the caller to
    // set.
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
        // The zeroed address asks bind for any free port, and getsockname then writes the chosen
        // one into it. Closing gives the port back, so the number is only likely, not certain, to
        // be free afterwards.
        socklen_t length = sizeof(address);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    std::unique_ptr<HttpServer> StartHttps(ListenerOptions options, RequestHandler handler)
    {
        // Leaves only by return or throw. Attempts 0 to 4 make five tries, and only an error whose
        // text contains "in use" leads to another; the fifth failure, or any other error, goes to
        // the test.
        for (int attempt = 0;; ++attempt) {
            options.httpsPort = FreePort();
            // The options are copied, not moved, because a further attempt needs them again with a
            // new port.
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
    // Counts only requests marked as secure. It must stay at 2 through the refused request, which
    // never gets to the handler, and through the plain one, which is not marked.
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
    TestResponse response = secure.Read();
    EXPECT_EQ(response.body, "echo:GET /s|");
    // HTTPS answers tell the browser to keep to HTTPS; the transport's own refusals too.
    EXPECT_EQ(response.Header("strict-transport-security"), "max-age=31536000");
    secure.Send(GetRequest("/t"));
    EXPECT_EQ(secure.Read().body, "echo:GET /t|");
    EXPECT_EQ(secureRequests.load(), 2);
    // Refused before the handler is asked, so the header checked next must have been added by the
    // server itself.
    secure.Send("GET /no-host HTTP/1.1\r\n\r\n");
    response = secure.Read();
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.Header("strict-transport-security"), "max-age=31536000");

    TestClient plain(server->HttpPort());
    plain.Send(GetRequest("/p"));
    response = plain.Read();
    EXPECT_EQ(response.body, "echo:GET /p|");
    // The header belongs to encrypted answers only; the plain port of the same server must leave
    // it out.
    EXPECT_FALSE(response.HasHeader("strict-transport-security"));
    EXPECT_EQ(secureRequests.load(), 2);

    // Plain HTTP sent to the HTTPS port fails the handshake and does not stop the listener.
    TestClient confused(server->HttpsPort());
    confused.Send(GetRequest("/wrong"));
    EXPECT_TRUE(confused.WaitForClose());
    // A new client with a proper handshake shows that the listener still accepts after the failed
    // one.
    TestClient again(server->HttpsPort(), certs_.root.string());
    again.Send(GetRequest("/again"));
    EXPECT_EQ(again.Read().status, 200);

    // The server is still running and may log, so the list is locked while it is read.
    std::lock_guard lock(mutex);
    ASSERT_GE(lines.size(), 7u);
    // Index 2 is the line of the plain port, so the HTTPS port follows at 3.
    EXPECT_EQ(lines[3], "HTTPS Port: " + std::to_string(server->HttpsPort()));
    for (const auto& line : lines)
        EXPECT_EQ(line.find(kPassPhrase), std::string::npos) << line;
}

TEST_F(HttpsTest, PlainListenerCanBeLeftOff)
{
    ListenerOptions options = HttpsOptions();
    options.acceptPlainWhenHttps = false;
    const auto server = StartHttps(options, Echo);
    // A port of 0 reports that there is no plain listener, although LoopbackOptions set httpPort
    // to 0 in the sense of "any free port".
    EXPECT_EQ(server->HttpPort(), 0);
    TestClient secure(server->HttpsPort(), certs_.root.string());
    secure.Send(GetRequest("/only"));
    EXPECT_EQ(secure.Read().status, 200);
}

TEST_F(HttpsTest, BadTlsFilesStopStartWithAMessageNamingTheFile)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; the
        // certificates are therefore handed in as an argument.
        void (*change)(ListenerOptions&, const test::TestCertificates&);
        std::string expectedFile;
        const char* expectedText;
    };
    // Each case spoils one setting of otherwise valid options. Leaving the pass phrase out must
    // give the same message as a wrong one, and the last case puts a key file where the
    // certificate belongs.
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
        // Built anew for each case, so that one case's change does not carry over to the next.
        ListenerOptions options = HttpsOptions();
        c.change(options, certs_);
        options.httpsPort = 1;  // never bound: the TLS files are checked first
        HttpServer server(options, Echo);
        try {
            server.Start();
            ADD_FAILURE() << "Start succeeded";
        } catch (const ServerError& e) {
            const std::string message = e.what();
            // The message must name the file at fault and the reason, so that it can be acted on,
            // but must not repeat the pass phrase.
            EXPECT_NE(message.find(c.expectedFile), std::string::npos) << message;
            EXPECT_NE(message.find(c.expectedText), std::string::npos) << message;
            EXPECT_EQ(message.find(kPassPhrase), std::string::npos) << message;
        }
        EXPECT_EQ(server.HttpPort(), 0);  // nothing was left listening
    }
}

}  // namespace
}  // namespace hw::web
