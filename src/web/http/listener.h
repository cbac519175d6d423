// The I/O threads' contexts, and the listener that accepts connections on one endpoint and
// starts a Connection for each (or refuses it past the caps on open connections).
#pragma once

#include "web/http/server_shared.h"
#include "web/http/transport_support.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace hw::web::transport {

// One io_context per I/O thread; new connections are dealt out in turn, and each connection
// stays on the context it was given.
class IoContexts {
public:
    // `count` zero: as many as cores (a small server needs no more), at most 8.
    explicit IoContexts(int count);

    net::io_context& First() { return *contexts_.front(); }
    net::io_context& Next() { return *contexts_[next_++ % contexts_.size()]; }

    // Starts one thread per context, added to `threads`.
    void Run(std::vector<std::thread>& threads);
    void Stop();

private:
    std::vector<std::unique_ptr<net::io_context>> contexts_;
    std::atomic<std::size_t> next_{0};
};

class Listener : public std::enable_shared_from_this<Listener> {
public:
    // `tls` null: plain HTTP.
    Listener(IoContexts& contexts, ServerShared& shared, ssl::context* tls);

    // Throws ServerError when the endpoint cannot be bound.
    void Bind(const tcp::endpoint& endpoint);
    uint16_t Port() const { return port_; }
    void Run() { Accept(); }

private:
    void Accept();
    void OnAccept(beast::error_code ec, tcp::socket socket);
    void RetryLater();
    void StartConnection(tcp::socket socket);

    IoContexts& contexts_;
    tcp::acceptor acceptor_;
    net::steady_timer retryTimer_;
    ServerShared& shared_;
    ssl::context* tls_;
    uint16_t port_ = 0;
};

}  // namespace hw::web::transport
