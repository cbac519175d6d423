// A connection past the caps on open connections: a plain client is told "503" and the
// connection closed after a short grace; a TLS client is closed at once (an answer would first
// cost a handshake).
#pragma once

#include "web/http/server_shared.h"
#include "web/http/transport_support.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>

namespace hw::web::transport {

class RefusedConnection : public std::enable_shared_from_this<RefusedConnection> {
public:
    // Refused connections being told so at one time; beyond this they are closed without a word,
    // so that a flood of refusals cannot itself hold descriptors.
    static constexpr std::size_t kMaxRefusing = 64;
    // How long a refused connection may take to read its 503.
    static constexpr std::chrono::seconds kRefuseGrace{1};

    // Tells the client, or closes the socket when that is not worth it (see above).
    static void Refuse(tcp::socket socket, ServerShared& shared, bool secure);

    RefusedConnection(tcp::socket socket, ServerShared& shared);
    ~RefusedConnection();

private:
    void Run();
    void Answer();
    void OnWritten(beast::error_code ec);
    // Swallows the request the client sent meanwhile, so that it reads the 503 instead of a reset.
    void Drain();

    beast::tcp_stream stream_;
    ServerShared& shared_;
    http::response<http::string_body> answer_;
    std::array<char, 4096> drain_{};
};

}  // namespace hw::web::transport
