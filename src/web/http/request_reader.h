// Reads a connection's requests, one at a time: the TLS handshake first on a secure connection,
// then each request's head (within the head time-out however slowly it trickles in), the
// "100 Continue" that a client announcing a body waits for, and the body. It tells its owner
// (the connection) what came of it:
//   owner.OnRequest(request, shape)     a whole request
//   owner.ReplyAndClose(status, text)   a request we cannot serve (too large, malformed)
//   owner.Fail(ec, what)                the connection broke or timed out
#pragma once

#include "web/http/http_server.h"
#include "web/http/transport_support.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace hw::web::transport {

// What the answer to a request must match: its HTTP version, whether the connection stays open,
// and whether it asked for the head only.
struct ResponseShape {
    unsigned version = 11;
    bool keepAlive = false;
    bool headOnly = false;
};

// The request as handlers see it; nothing when its target cannot be read.
std::optional<HttpRequest> ToHttpRequest(http::request<http::string_body>&& message, bool secure,
                                         const std::string& remoteAddress);

template <class Stream, class Owner>
class RequestReader {
public:
    // How many bytes the first read of a request asks for; the parser reads the rest of the head.
    static constexpr std::size_t kFirstReadBytes = 4096;

    RequestReader(Stream& stream, const ListenerOptions& options, const std::string& remoteAddress)
        : stream_(stream), options_(options), remoteAddress_(remoteAddress)
    {}

    // The handshake (TLS), then the first request.
    void Start(std::shared_ptr<Owner> owner)
    {
        if constexpr (kIsSecure<Stream>) {
            ArmTimer(stream_, options_.headTimeout);
            stream_.async_handshake(ssl::stream_base::server, [this, owner = std::move(owner)](beast::error_code ec) {
                if (ec)
                    return owner->Fail(ec, "TLS handshake");
                ReadNext(owner);
            });
        } else {
            ReadNext(std::move(owner));
        }
    }

    // Waits for the first bytes of the next request: a new connection gets the short head
    // time-out, a kept-alive one the idle time-out. Once bytes are there, the head must be
    // complete within the head time-out.
    void ReadNext(std::shared_ptr<Owner> owner)
    {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(options_.maxHeaderBytes, UINT32_MAX)));
        parser_->body_limit(options_.maxBodyBytes);
        if (buffer_.size() > 0)  // pipelined: the next request is already here
            return ReadHead(std::move(owner));
        ArmTimer(stream_, requestsRead_ == 0 ? options_.headTimeout : options_.readTimeout);
        stream_.async_read_some(buffer_.prepare(kFirstReadBytes),
                                [this, owner = std::move(owner)](beast::error_code ec, std::size_t bytes) {
                                    if (ec)
                                        return owner->Fail(ec, "read");
                                    buffer_.commit(bytes);
                                    ReadHead(owner);
                                });
    }

    // The request being read is given up (the connection answers and closes).
    void Abandon() { parser_.reset(); }

private:
    using Parser = http::request_parser<http::string_body>;

    void ReadHead(std::shared_ptr<Owner> owner)
    {
        ArmTimer(stream_, options_.headTimeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                [this, owner = std::move(owner)](beast::error_code ec, std::size_t) {
                                    if (ec)
                                        return OnReadError(*owner, ec);
                                    OnHead(owner);
                                });
    }

    void OnHead(const std::shared_ptr<Owner>& owner)
    {
        const auto& header = parser_->get();  // the parser accepts HTTP/1.0 and 1.1 only
        // HTTP/1.1 requires exactly one Host; a second one could be read differently by a proxy.
        const auto hosts = header.count(http::field::host);
        if (hosts > 1 || (hosts == 0 && header.version() == 11))
            return owner->ReplyAndClose(400, "Bad Request");
        if (header.version() == 11 && beast::iequals(header[http::field::expect], "100-continue") &&
            !parser_->is_done())
            return WriteContinue(owner);
        ReadBody(owner);
    }

    // Clients that announce a body with "Expect: 100-continue" wait for this before sending it.
    void WriteContinue(const std::shared_ptr<Owner>& owner)
    {
        auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
        ArmTimer(stream_, options_.readTimeout);
        http::async_write(stream_, *interim, [this, owner, interim](beast::error_code ec, std::size_t) {
            if (ec)
                return owner->Fail(ec, "write");
            ReadBody(owner);
        });
    }

    void ReadBody(const std::shared_ptr<Owner>& owner)
    {
        if (parser_->is_done())
            return OnRequestRead(*owner);
        ArmTimer(stream_, options_.readTimeout);
        http::async_read(stream_, buffer_, *parser_, [this, owner](beast::error_code ec, std::size_t) {
            if (ec)
                return OnReadError(*owner, ec);
            OnRequestRead(*owner);
        });
    }

    void OnReadError(Owner& owner, beast::error_code ec)
    {
        if (ec == http::error::header_limit)
            return owner.ReplyAndClose(431, "Request Header Fields Too Large");
        if (ec == http::error::body_limit)
            return owner.ReplyAndClose(413, "Payload Too Large");
        if (ec.category() == http::make_error_code(http::error::bad_target).category() && !IsClientGone(ec))
            return owner.ReplyAndClose(400, "Bad Request");
        owner.Fail(ec, "read");
    }

    void OnRequestRead(Owner& owner)
    {
        ++requestsRead_;
        auto message = parser_->release();
        parser_.reset();
        const ResponseShape shape{.version = message.version(),
                                  .keepAlive = message.keep_alive(),
                                  .headOnly = message.method() == http::verb::head};
        std::optional<HttpRequest> request = ToHttpRequest(std::move(message), kIsSecure<Stream>, remoteAddress_);
        if (!request)
            return owner.ReplyAndClose(400, "Bad Request");
        owner.OnRequest(std::make_shared<HttpRequest>(std::move(*request)), shape);
    }

    Stream& stream_;
    const ListenerOptions& options_;
    const std::string& remoteAddress_;
    beast::flat_buffer buffer_;
    std::optional<Parser> parser_;
    std::size_t requestsRead_ = 0;
};

}  // namespace hw::web::transport
