/*
 * Connects, sends and reads by starting one Asio operation at a time through Impl::Run, which arms
 * a deadline and blocks until the handler has reported. The stream is a variant of a plain TCP
 * stream and a TLS stream on top of one, so the public methods visit it and share one path for
 * HTTP and HTTPS. Each constructor connects, and the TLS one also shakes hands, before it returns;
 * a failure throws there. Read and ReadSome share a buffer in which bytes received beyond one
 * response wait for the next call.
 */
#include <utility>

#include "test_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <variant>

namespace hw::web::test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

// The comparison is exact, so a name with a capital letter finds nothing. Of a repeated header the
// first value wins; an empty value looks like an absent header, which HasHeader tells apart.
std::string TestResponse::Header(std::string_view lowerName) const
{
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}

bool TestResponse::HasHeader(std::string_view lowerName) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return h.first == lowerName; });
}

std::string GetRequest(std::string_view path, std::string_view extraHeaders)
{
    return std::string("GET ") + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(extraHeaders) +
           "\r\n";
}

// The order of members matters: the stream uses both ioc and tls, so it is declared after them and
// destroyed before them.
struct TestClient::Impl {
    net::io_context ioc;
    std::optional<ssl::context> tls;
    std::variant<beast::tcp_stream, beast::ssl_stream<beast::tcp_stream>> stream{beast::tcp_stream(ioc)};
    beast::flat_buffer buffer;

    beast::tcp_stream& Lowest()
    {
        return std::visit([](auto& s) -> beast::tcp_stream& { return beast::get_lowest_layer(s); }, stream);
    }

    // Starts one asynchronous operation and runs it to completion or to the deadline.
    template <class Start>
    beast::error_code Run(Start start)
    {
        beast::error_code result;
        bool done = false;
        // The deadline covers operations started after this call, so it is set anew before each
        // start. When it passes, the handler still runs, with beast::error::timeout.
        Lowest().expires_after(kDeadline);
        // The previous run() ended for lack of work and left the context stopped; without
        // restart() the next run() would return at once and the handler would not be called.
        ioc.restart();
        // The defaulted size lets one handler serve connects and handshakes, which report only an
        // error, and reads and writes, which add a byte count.
        start([&](beast::error_code ec, std::size_t = 0) {
            result = ec;
            done = true;
        });
        ioc.run();
        if (!done)
            throw std::runtime_error("test client: operation did not complete");
        return result;
    }

    static void Throw(const char* what, const beast::error_code& ec)
    {
        throw std::runtime_error(std::string("test client: ") + what + ": " + ec.message());
    }

    void Connect(uint16_t port, const std::string& source = {})
    {
        const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
        // Binding needs an open socket, and the connect below then keeps the bound address. Port 0
        // lets the system choose a free port.
        if (!source.empty()) {
            auto& socket = Lowest().socket();
            socket.open(tcp::v4());
            socket.bind(tcp::endpoint(net::ip::make_address(source), 0));
        }
        const auto ec = Run([&](auto done) { Lowest().async_connect(endpoint, done); });
        if (ec)
            Throw("connect", ec);
    }
};

TestClient::TestClient(uint16_t port) : impl_(std::make_unique<Impl>())
{
    impl_->Connect(port);
}

TestClient::TestClient(uint16_t port, From source) : impl_(std::make_unique<Impl>())
{
    impl_->Connect(port, source.address);
}

TestClient::TestClient(uint16_t port, const std::string& rootFile) : impl_(std::make_unique<Impl>())
{
    auto& tls = impl_->tls.emplace(ssl::context::tls_client);
    tls.load_verify_file(rootFile);
    tls.set_verify_mode(ssl::verify_peer);
    // The TLS stream takes its verify mode from the context when it is created, so the context is
    // set up first.
    impl_->stream.emplace<beast::ssl_stream<beast::tcp_stream>>(beast::tcp_stream(impl_->ioc), tls);
    impl_->Connect(port);
    auto& secure = std::get<beast::ssl_stream<beast::tcp_stream>>(impl_->stream);
    const auto ec = impl_->Run([&](auto done) {
        secure.async_handshake(ssl::stream_base::client, [done](beast::error_code e) mutable { done(e); });
    });
    if (ec)
        Impl::Throw("TLS handshake", ec);
}

TestClient::~TestClient() = default;

void TestClient::Send(std::string_view raw)
{
    const auto ec = impl_->Run([&](auto done) {
        std::visit([&](auto& s) { net::async_write(s, net::buffer(raw.data(), raw.size()), done); }, impl_->stream);
    });
    if (ec)
        Impl::Throw("write", ec);
}

TestResponse TestClient::Read(bool answersHead)
{
    http::response_parser<http::string_body> parser;
    parser.body_limit(boost::none);
    // An answer to HEAD may announce a Content-Length with no body behind it; without skip the
    // parser would wait for those bytes until the deadline.
    parser.skip(answersHead);
    const auto ec = impl_->Run([&](auto done) {
        std::visit([&](auto& s) { http::async_read(s, impl_->buffer, parser, done); }, impl_->stream);
    });
    if (ec)
        Impl::Throw("read", ec);
    auto message = parser.release();
    TestResponse response;
    response.status = static_cast<int>(message.result_int());
    for (const auto& field : message) {
        std::string name(field.name_string());
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        response.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    response.body = std::move(message.body());
    response.keepAlive = message.keep_alive();
    return response;
}

std::string TestClient::ReadSome()
{
    // Read may have taken in more than its own response, so those bytes are handed out before the
    // socket is asked for more.
    if (impl_->buffer.size() > 0) {
        std::string pending = beast::buffers_to_string(impl_->buffer.data());
        impl_->buffer.consume(impl_->buffer.size());
        return pending;
    }
    std::string data(4096, '\0');
    std::size_t received = 0;
    const auto ec = impl_->Run([&](auto done) {
        std::visit(
            [&](auto& s) {
                s.async_read_some(net::buffer(data), [&, done](beast::error_code e, std::size_t n) mutable {
                    received = n;
                    done(e);
                });
            },
            impl_->stream);
    });
    if (ec)
        Impl::Throw("read", ec);
    data.resize(received);
    return data;
}

// Each pass starts a new deadline, so false means that the server stayed silent for one whole
// kDeadline, not that the call took that long in all.
bool TestClient::WaitForClose()
{
    for (;;) {
        std::array<char, 4096> scratch{};
        const auto ec = impl_->Run([&](auto done) {
            std::visit([&](auto& s) { s.async_read_some(net::buffer(scratch), done); }, impl_->stream);
        });
        if (ec == beast::error::timeout)
            return false;
        if (ec)
            return true;  // end of stream, reset or TLS close: the server has gone
    }
}

void TestClient::Close()
{
    beast::error_code ignored;
    impl_->Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    impl_->Lowest().socket().close(ignored);
}

}  // namespace hw::web::test
