// What the transport's parts share on top of Beast: the short names, the errors that only mean
// the client went away, the time-out of a stream's next operation, and the date header.
#pragma once

#include <utility>  // before Asio: GCC 12 needs it for Asio's coroutine support

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <string>
#include <string_view>

namespace hw::web::transport {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

using PlainStream = beast::tcp_stream;
using SecureStream = beast::ssl_stream<beast::tcp_stream>;

template <class Stream>
inline constexpr bool kIsSecure = !std::is_same_v<Stream, PlainStream>;

// An end of the connection that is the client's doing (or a time-out), not worth a log line.
bool IsClientGone(const beast::error_code& ec);

inline std::string_view View(beast::string_view text)
{
    return {text.data(), text.size()};
}

// IMF-fixdate of the current second.
const std::string& HttpDate();

// Bounds the stream's next operation.
template <class Stream>
void ArmTimer(Stream& stream, std::chrono::steady_clock::duration timeout)
{
    beast::get_lowest_layer(stream).expires_after(timeout);
}

template <class Stream>
void CloseSocket(Stream& stream)
{
    beast::error_code ignored;
    beast::get_lowest_layer(stream).socket().close(ignored);
}

}  // namespace hw::web::transport
