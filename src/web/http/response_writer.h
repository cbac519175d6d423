// Writes a connection's answers: the headers (ours for framing, date and HSTS; the handler's for
// the rest, without line breaks), the body from memory or a file streamed from disk, piece by
// piece so that the time-out bounds a stalled client and not a large download. Then the next
// request (owner.ReadNextRequest()), or the goodbye: TLS close_notify, or for plain HTTP the
// client's last bytes drained so that closing does not reset the connection before the client
// has read our answer. A write that fails goes to owner.Fail(ec, what).
#pragma once

#include "base/ascii.h"
#include "web/http/answer.h"
#include "web/http/request_reader.h"
#include "web/http/server_shared.h"
#include "web/http/transport_support.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

namespace hw::web::transport {

// The status and headers of `response` on `out`, shaped for the request (but for keep-alive, which
// only a whole message can take).
void ApplyHeaders(http::response_header<>& out, const HttpResponse& response, const ResponseShape& shape, bool secure,
                  ServerShared& shared);

template <class Stream, class Owner>
class ResponseWriter {
public:
    // How long a closing connection may take to say goodbye (TLS close_notify, unread request body).
    static constexpr std::chrono::seconds kCloseGrace{5};
    // Unread request bytes we are willing to swallow so that the client sees our error response
    // instead of a connection reset.
    static constexpr std::size_t kDrainLimit = 1024 * 1024;

    ResponseWriter(Stream& stream, ServerShared& shared) : stream_(stream), shared_(shared) {}

    void Send(std::shared_ptr<Owner> owner, Answer answer, ResponseShape shape)
    {
        for (const auto& [name, value] : answer.response.headers)
            if (EqualsIgnoreCase(name, "connection") && EqualsIgnoreCase(value, "close"))
                shape.keepAlive = false;
        if (!answer.streamPath.empty())
            return SendFile(std::move(owner), std::move(answer), shape);
        SendBody(std::move(owner), std::move(answer), shape);
    }

private:
    template <class Body>
    void Head(http::response<Body>& out, const HttpResponse& response, const ResponseShape& shape)
    {
        ApplyHeaders(out, response, shape, kIsSecure<Stream>, shared_);
        out.keep_alive(shape.keepAlive);
    }

    void SendBody(std::shared_ptr<Owner> owner, Answer answer, const ResponseShape& shape)
    {
        auto out = std::make_shared<http::response<SharedBody>>();
        Head(*out, answer.response, shape);
        const bool hasBody = MayHaveBody(answer.response.status);
        if (shape.headOnly) {
            if (hasBody)
                out->content_length(SharedBody::size(answer.body));
        } else if (hasBody) {
            out->body() = std::move(answer.body);
            out->prepare_payload();
        } else {
            out->content_length(boost::none);  // 204 and 304 announce no length either
        }
        Write(std::move(owner), std::move(out));
    }

    void SendFile(std::shared_ptr<Owner> owner, Answer answer, const ResponseShape& shape)
    {
        http::file_body::value_type file;
        beast::error_code ec;
        file.open(answer.streamPath.c_str(), beast::file_mode::scan, ec);
        if (ec) {
            // The page layer checked the path; the file vanished since (an expired cache file).
            return SendBody(std::move(owner), RefusalAnswer(shared_.options, 404, "Not Found"), shape);
        }
        if (shape.headOnly) {
            auto out = std::make_shared<http::response<SharedBody>>();
            Head(*out, answer.response, shape);
            out->content_length(file.size());
            return Write(std::move(owner), std::move(out));
        }
        auto out = std::make_shared<http::response<http::file_body>>();
        Head(*out, answer.response, shape);
        out->body() = std::move(file);
        out->prepare_payload();
        Write(std::move(owner), std::move(out));
    }

    template <class Body>
    void Write(std::shared_ptr<Owner> owner, std::shared_ptr<http::response<Body>> out)
    {
        auto serializer = std::make_shared<http::response_serializer<Body>>(*out);
        WriteSome(std::move(owner), std::move(out), std::move(serializer));
    }

    template <class Body>
    void WriteSome(std::shared_ptr<Owner> owner, std::shared_ptr<http::response<Body>> out,
                   std::shared_ptr<http::response_serializer<Body>> serializer)
    {
        ArmTimer(stream_, shared_.options.readTimeout);
        http::async_write_some(
            stream_, *serializer,
            [this, owner = std::move(owner), out, serializer](beast::error_code ec, std::size_t) mutable {
                if (ec)
                    return owner->Fail(ec, "write");
                if (!serializer->is_done())
                    return WriteSome(std::move(owner), std::move(out), std::move(serializer));
                if (out->need_eof() || !out->keep_alive())
                    return Close(std::move(owner));
                owner->ReadNextRequest();
            });
    }

    void Close(std::shared_ptr<Owner> owner)
    {
        ArmTimer(stream_, std::min<std::chrono::steady_clock::duration>(kCloseGrace, shared_.options.readTimeout));
        if constexpr (kIsSecure<Stream>) {
            stream_.async_shutdown([this, owner = std::move(owner)](beast::error_code) { CloseSocket(stream_); });
        } else {
            beast::error_code ignored;
            beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_send, ignored);
            Drain(std::move(owner));
        }
    }

    // Reads what the client still sends after our last response, up to a limit.
    void Drain(std::shared_ptr<Owner> owner)
    {
        stream_.async_read_some(net::buffer(drain_),
                                [this, owner = std::move(owner)](beast::error_code ec, std::size_t bytes) mutable {
                                    drained_ += bytes;
                                    if (ec || drained_ > kDrainLimit)
                                        return CloseSocket(stream_);
                                    Drain(std::move(owner));
                                });
    }

    Stream& stream_;
    ServerShared& shared_;
    std::array<char, 4096> drain_{};
    std::size_t drained_ = 0;
};

}  // namespace hw::web::transport
