// The HTTP/HTTPS transport of the page framework: listeners, request parsing, a worker pool
// that runs the request handler, and response writing (bodies or streamed files).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hw::web {

// Thrown by HttpServer::Start; what() is the message the administrator sees.
class ServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string target;  // path and query as sent, e.g. "/$/event?x=1"
    std::string path;    // percent-decoded path without the query ("/Files/a b.html")
    std::string query;   // raw query string (not decoded)
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;
    bool secure = false;  // arrived on the HTTPS listener
    std::string remoteAddress;

    std::string Header(std::string_view lowerName) const;  // "" when absent
    std::string Cookie(std::string_view name) const;       // "" when absent
    // Every cookie the request carries; of a name sent twice, the first.
    std::map<std::string, std::string, std::less<>> Cookies() const;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;      // used when filePath is empty
    std::string filePath;  // when set, the file is streamed (static and cached files)

    // Replaces a header of the same name (case-insensitive), else adds it.
    // Use headers.emplace_back directly for headers that may repeat (Set-Cookie).
    void Set(std::string name, std::string value);
};

// Runs on a worker thread; may block (password hashing, PDF export). Exceptions escaping it
// become a 500 response and a debugLog line.
using RequestHandler = std::function<HttpResponse(const HttpRequest&)>;

// Names the queue a request waits in: requests with the same non-empty key are handled one at a
// time, in arrival order, without holding a worker while they wait ("" = no queue). Runs on the
// I/O thread, so it must be quick and must not block.
using QueueKey = std::function<std::string(const HttpRequest&)>;

// Answers a request that needs no session and nothing slow (a static file) on the I/O thread,
// sparing it the hop to a worker and back; nothing: the request takes the usual road. Only asked
// about requests without a queue key. A file answer is sent from memory when the file cache
// holds it ready; reading or packing the file still happens on a worker.
using QuickHandler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

// The transport's settings and limits; docs/admin-guide.md lists the limits with their defaults.
struct ListenerOptions {
    std::string address = "0.0.0.0";
    uint16_t httpPort = 8888;                              // 0 = let the system choose
    uint16_t httpsPort = 0;                                // 0 = no HTTPS
    std::string certFile, keyFile, rootFile, keyPassword;  // PEM files for HTTPS
    bool acceptPlainWhenHttps = true;                      // false: no plain listener when HTTPS is on
    int workerThreads = 8;                                 // handlers run here, never on an I/O thread
    // Threads that run accepts, reads, writes and quick answers; 0: one per processor core, at most
    // 8. Static files are served by these alone, so one thread would leave the other cores idle.
    int ioThreads = 0;
    std::size_t maxHeaderBytes = 16 * 1024, maxBodyBytes = 4 * 1024 * 1024;
    std::chrono::seconds readTimeout{30};  // idle keep-alive and slow request bodies are closed after this
    // From the first byte of a request to the end of its head (and for a new connection: from the
    // accept to its first request head, TLS handshake included).
    std::chrono::seconds headTimeout{10};
    // Open connections in all and per client address; past either a new connection gets 503
    // (plain HTTP) or is closed at once (HTTPS).
    std::size_t maxConnections = 512, maxConnectionsPerAddress = 64;
    QueueKey queueKey;                // unset: every request goes straight to a worker
    std::size_t maxQueuedPerKey = 8;  // requests of one key waiting beyond the running one; past it 429
    QuickHandler quickHandler;        // unset: every request goes to a worker
    // gzip for clients that accept it: text files (filePath), and handler bodies when
    // compressAnswers is set too. Pages hold the CSRF token, which the page layer masks anew in
    // every answer; scanners still report any compressed page as a possible BREACH, so pages go
    // uncompressed unless asked.
    bool compress = true;
    bool compressAnswers = false;
    std::size_t fileCacheBytes = 32 * 1024 * 1024;     // static files kept in memory (and their gzip form)
    std::size_t maxCachedFileBytes = 1024 * 1024;      // larger files are streamed from disk each time
    std::chrono::seconds hstsMaxAge{365 * 24 * 3600};  // Strict-Transport-Security on HTTPS; 0: not sent
    std::function<void(const std::string&)> debugLog;  // one line at a time, any thread
};

class HttpServer {
public:
    HttpServer(ListenerOptions options, RequestHandler handler);
    ~HttpServer();  // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void Start();  // throws ServerError with a clear message
    // Idempotent; waits for the I/O threads and running handlers, so never call it from a handler.
    void Stop();
    uint16_t HttpPort() const;   // bound port after Start (0 when there is no plain listener)
    uint16_t HttpsPort() const;  // bound port after Start (0 when HTTPS is off)

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace hw::web
