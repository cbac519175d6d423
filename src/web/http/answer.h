// The answer to a request, made ready for the wire: the handler's status and headers, and the
// body bytes (gzip where the client takes it) or a file too large to hold in memory. Made on a
// worker, or on the I/O thread when the file cache holds it ready.
#pragma once

#include "web/http/http_content.h"
#include "web/http/http_server.h"
#include "web/http/transport_support.h"

#include <boost/optional.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace hw::web::transport {

struct ServerShared;

// A body that shares its bytes: cached files and their gzip form go out without a copy, and the
// header and the body leave in one write.
struct SharedBody {
    using value_type = std::shared_ptr<const std::string>;

    static std::uint64_t size(const value_type& body) { return body ? body->size() : 0; }

    class writer {
    public:
        using const_buffers_type = net::const_buffer;

        template <bool isRequest, class Fields>
        writer(const http::header<isRequest, Fields>&, const value_type& body) : body_(body)
        {}

        void init(beast::error_code& ec) { ec = {}; }

        boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& ec)
        {
            ec = {};
            if (!body_ || body_->empty())
                return boost::none;
            return std::make_pair(const_buffers_type(body_->data(), body_->size()), false);
        }

    private:
        const value_type& body_;
    };
};

struct Answer {
    HttpResponse response;  // body and filePath are moved out
    SharedBody::value_type body;
    std::string streamPath;
};

bool MayHaveBody(int status);

// The transport's own answers (refusals, failures): plain text with the same protective headers
// as the page layer's, and a policy that allows nothing.
HttpResponse TextResponse(int status, std::string text);

// A body answer, gzipped when the client takes gzip and it is text worth packing.
Answer BodyAnswer(const ListenerOptions& options, const HttpRequest& request, HttpResponse response);
// One of the transport's own answers, to a request not (fully) read.
Answer RefusalAnswer(const ListenerOptions& options, int status, std::string text);

// A static or generated file: from memory when small enough (gzip form included), else streamed.
// With Fill::MemoryOnly: nothing when the cache does not hold the file ready (response untouched).
std::optional<Answer> FileAnswer(ServerShared& shared, const HttpRequest& request, HttpResponse& response,
                                 FileCache::Fill fill);

// Worker thread: the handler, then the body in its final form (gzip, file from memory). A
// failing handler gives 500 and a log line.
Answer PrepareAnswer(ServerShared& shared, const HttpRequest& request);
// Worker thread: a file answer, reading and packing the file when the cache does not hold it.
Answer PrepareFileAnswer(ServerShared& shared, const HttpRequest& request, HttpResponse response);

// The quick handler's answer, if it has one; failures are answered like the handler's.
std::optional<HttpResponse> RunQuickHandler(ServerShared& shared, const HttpRequest& request);

}  // namespace hw::web::transport
