// The HTTP server: its listeners, I/O threads and worker pool, started and stopped together.
//
// Threads: a few I/O threads run the socket operations, each with its own io_context, and each
// connection stays on the context it was given at accept (as nginx keeps a connection in one
// worker process: no hand-over between threads on the way of a request); request handlers run
// on a thread pool, so a slow handler (password hashing, PDF export) never holds up reading or
// writing for other clients. The parts: listener.h (accepting), connection.h (one client's
// requests in order: request_reader.h, request_queue.h, response_writer.h), answer.h (answers
// made ready for the wire), connection_caps.h and refused_connection.h (the caps on connections).
#include "web/http/transport_support.h"  // first: it includes <utility> before Asio

#include "web/http/http_server.h"
#include "web/http/listener.h"
#include "web/http/server_shared.h"
#include "web/http/tls_context.h"

#include <boost/asio/thread_pool.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#ifndef HOURWISE_VERSION
#define HOURWISE_VERSION "dev"
#endif

namespace hw::web {

using namespace transport;

struct HttpServer::Impl {
    Impl(ListenerOptions options, RequestHandler handler)
        : options(std::move(options)), handler(std::move(handler)), shared{this->options, this->handler}
    {}

    ListenerOptions options;
    RequestHandler handler;
    ServerShared shared;
    std::optional<ssl::context> tls;
    // Declared before everything that holds sockets or posts to it, so it is destroyed last.
    std::optional<IoContexts> contexts;
    std::optional<net::thread_pool> workers;
    std::shared_ptr<Listener> plain, secure;
    std::vector<std::thread> ioThreads;
    std::atomic<uint16_t> httpPort{0}, httpsPort{0};
    bool running = false;

    void Start();
    void Stop();
    tcp::endpoint Endpoint(uint16_t port) const;
    void LogStartLines();
};

tcp::endpoint HttpServer::Impl::Endpoint(uint16_t port) const
{
    beast::error_code ec;
    const auto address = net::ip::make_address(options.address, ec);
    if (ec)
        throw ServerError(fmt::format("Could not listen on {}: not an IP address.", options.address));
    return {address, port};
}

void HttpServer::Impl::Start()
{
    if (!handler)
        throw ServerError("The HTTP server has no request handler.");
    if (options.httpsPort > 0)
        tls.emplace(MakeTlsContext(options));
    contexts.emplace(options.ioThreads);
    if (options.httpsPort == 0 || options.acceptPlainWhenHttps) {
        plain = std::make_shared<Listener>(*contexts, shared, nullptr);
        plain->Bind(Endpoint(options.httpPort));
        httpPort = plain->Port();
    }
    if (options.httpsPort > 0) {
        secure = std::make_shared<Listener>(*contexts, shared, &*tls);
        secure->Bind(Endpoint(options.httpsPort));
        httpsPort = secure->Port();
    }
    workers.emplace(static_cast<std::size_t>(std::max(1, options.workerThreads)));
    shared.workers = &*workers;
    if (plain)
        plain->Run();
    if (secure)
        secure->Run();
    contexts->Run(ioThreads);
    running = true;
    LogStartLines();
}

void HttpServer::Impl::LogStartLines()
{
    shared.Log("Hourwise HTTP server " HOURWISE_VERSION);
    shared.Log("Built " __DATE__);
    if (plain) {
        if (options.httpPort == 0)
            shared.Log("Warning: Port has been assigned by system.");
        else
            shared.Log(fmt::format("HTTP Port: {}", httpPort.load()));
    }
    if (secure)
        shared.Log(fmt::format("HTTPS Port: {}", httpsPort.load()));
    shared.Log("");
    shared.Log("---------------------");
    shared.Log("");
}

void HttpServer::Impl::Stop()
{
    if (contexts)
        contexts->Stop();
    for (std::thread& thread : ioThreads)
        thread.join();
    ioThreads.clear();
    // Running handlers finish; the answers they post back are dropped with the io_context.
    if (workers)
        workers->join();
    // Waiting requests hold their connections, whose sockets must go before the io_context.
    shared.queues.Clear();
    plain.reset();
    secure.reset();
    // Destroying the contexts destroys their pending operations, and with them every connection.
    contexts.reset();
    workers.reset();
    shared.workers = nullptr;
    tls.reset();
    running = false;
}

namespace {

// Stops a server whose start is left by an exception.
template <class Server>
class StopOnFailure {
public:
    explicit StopOnFailure(Server& server) : server_(server) {}
    ~StopOnFailure()
    {
        if (std::uncaught_exceptions() > exceptionsAtStart_)
            server_.Stop();
    }
    StopOnFailure(const StopOnFailure&) = delete;
    StopOnFailure& operator=(const StopOnFailure&) = delete;

private:
    Server& server_;
    int exceptionsAtStart_ = std::uncaught_exceptions();
};

}  // namespace

HttpServer::HttpServer(ListenerOptions options, RequestHandler handler)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler)))
{}

HttpServer::~HttpServer()
{
    Stop();
}

void HttpServer::Start()
{
    if (impl_->running)
        throw ServerError("The HTTP server is already running.");
    // A start that fails releases whatever was bound before the failure, then reports it.
    StopOnFailure stopOnFailure(*impl_);
    impl_->Start();
}

void HttpServer::Stop()
{
    impl_->Stop();
}

uint16_t HttpServer::HttpPort() const
{
    return impl_->httpPort;
}

uint16_t HttpServer::HttpsPort() const
{
    return impl_->httpsPort;
}

}  // namespace hw::web
