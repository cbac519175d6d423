/*
 * Accepts TCP connections in a loop that renews itself, and spreads them over the I/O threads.
 * Accept starts one asynchronous accept; OnAccept starts a connection for the new socket and then
 * accepts again, with a timer wait in between when descriptors or memory ran out. Bind must come
 * before Run. The acceptor and the retry timer live on the first context, while accepted sockets
 * go to the contexts in turn.
 */
#include "web/http/listener.h"

#include "web/http/connection.h"
#include "web/http/refused_connection.h"

#include <boost/asio/executor_work_guard.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>

namespace hw::web::transport {

namespace {

// Back-off when accept fails for lack of descriptors or memory.
constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

bool IsResourceShortage(const beast::error_code& ec)
{
    // ENFILE, the system-wide file table being full, is compared by value; no_descriptors covers
    // only this process's own limit.
    return ec == net::error::no_descriptors || ec == net::error::no_buffer_space || ec == net::error::no_memory ||
           ec.value() == ENFILE;
}

int IoThreadCount(int configured)
{
    if (configured > 0)
        return configured;
    // hardware_concurrency may return 0 when the count is unknown, so the lower bound keeps at
    // least one context: 0 gives 1, 4 gives 4, 16 gives 8. A configured count is not capped.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 8U));
}

}  // namespace

IoContexts::IoContexts(int count)
{
    for (int i = 0, n = IoThreadCount(count); i < n; ++i)
        contexts_.push_back(std::make_unique<net::io_context>(1));
}

void IoContexts::Run(std::vector<std::thread>& threads)
{
    for (auto& context : contexts_) {
        threads.emplace_back([&context] {
            // Without the guard, run() would return as soon as its context had no work; with it,
            // the thread stays until Stop. The lambda refers to the vector's element, so the
            // IoContexts must outlive the threads.
            auto guard = net::make_work_guard(*context);
            context->run();
        });
    }
}

void IoContexts::Stop()
{
    for (auto& context : contexts_)
        context->stop();
}

Listener::Listener(IoContexts& contexts, ServerShared& shared, ssl::context* tls)
    : contexts_(contexts), acceptor_(contexts.First()), retryTimer_(contexts.First()), shared_(shared), tls_(tls)
{}

void Listener::Bind(const tcp::endpoint& endpoint)
{
    beast::error_code ec;
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor_.bind(endpoint, ec);
    if (!ec)
        acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw ServerError(fmt::format("Could not listen on {}:{}: {}", endpoint.address().to_string(), endpoint.port(),
                                      ec.message()));
    // Port 0 lets the system choose a free port, so the real number is read back from the socket.
    port_ = acceptor_.local_endpoint().port();
}

void Listener::Accept()
{
    acceptor_.async_accept(contexts_.Next(), [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        self->OnAccept(ec, std::move(socket));
    });
}

void Listener::OnAccept(beast::error_code ec, tcp::socket socket)
{
    if (ec == net::error::operation_aborted)
        return;
    if (ec) {
        // One failed accept must not end the accept loop: everyone else still needs serving.
        shared_.Log(fmt::format("HTTP accept failed: {}", ec.message()));
        // In a shortage, accepting again at once would most likely fail the same way and spin the
        // thread.
        if (IsResourceShortage(ec))
            return RetryLater();
        return Accept();
    }
    StartConnection(std::move(socket));
    Accept();
}

void Listener::RetryLater()
{
    retryTimer_.expires_after(kAcceptRetryDelay);
    retryTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec == net::error::operation_aborted)
            return;
        self->Accept();
    });
}

void Listener::StartConnection(tcp::socket socket)
{
    beast::error_code ec;
    // The client may be gone already: this overload reports that in ec instead of throwing, and
    // the address is then empty.
    const auto remote = socket.remote_endpoint(ec);
    std::string remoteAddress = ec ? std::string() : remote.address().to_string();
    // Small answers must not wait for the client's delayed acknowledgement (Nagle).
    socket.set_option(tcp::no_delay(true), ec);
    if (!shared_.caps.Take(remoteAddress))
        return RefusedConnection::Refuse(std::move(socket), shared_, tls_ != nullptr);
    beast::tcp_stream stream(std::move(socket));
    if (tls_) {
        std::make_shared<Connection<SecureStream>>(SecureStream(std::move(stream), *tls_), shared_,
                                                   std::move(remoteAddress))
            ->Run();
    } else {
        std::make_shared<Connection<PlainStream>>(std::move(stream), shared_, std::move(remoteAddress))->Run();
    }
}

}  // namespace hw::web::transport
