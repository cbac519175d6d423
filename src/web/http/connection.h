// One client connection, plain (PlainStream) or TLS (SecureStream). It reads a request
// (RequestReader), hands it to where it is answered, and writes the answer (ResponseWriter);
// one request at a time, in order. A request is answered on the I/O thread when the quick
// handler has it ready (a static file in memory), else on a worker; requests with a queue key
// wait for the key's running request in the server's RequestQueues, holding no worker.
#pragma once

#include "web/http/answer.h"
#include "web/http/connection_caps.h"
#include "web/http/request_queue.h"
#include "web/http/request_reader.h"
#include "web/http/response_writer.h"
#include "web/http/server_shared.h"
#include "web/http/transport_support.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include <fmt/format.h>

#include <memory>
#include <string>

namespace hw::web::transport {

template <class Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
public:
    Connection(Stream stream, ServerShared& shared, std::string remoteAddress)
        : stream_(std::move(stream)),
          shared_(shared),
          slot_(shared.caps, remoteAddress),
          remoteAddress_(std::move(remoteAddress)),
          reader_(stream_, shared.options, remoteAddress_),
          writer_(stream_, shared)
    {}

    // Called from the accepting thread: the first operation starts on the connection's own I/O
    // thread, like every later one, so that no two threads ever touch the stream at once.
    void Run()
    {
        net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->reader_.Start(self); });
    }

private:
    friend class RequestReader<Stream, Connection>;
    friend class ResponseWriter<Stream, Connection>;

    // ---- From the reader and the writer

    void OnRequest(std::shared_ptr<HttpRequest> request, const ResponseShape& shape)
    {
        shape_ = shape;
        std::string key = shared_.options.queueKey ? shared_.options.queueKey(*request) : std::string();
        if (!key.empty())
            return Enqueue(std::move(request), std::move(key));
        if (!AnswerAtOnce(request))
            DispatchToWorker(std::move(request), {});
    }

    void ReadNextRequest() { reader_.ReadNext(this->shared_from_this()); }

    // A request we cannot serve: the rest of its bytes cannot be trusted, so answer and close.
    void ReplyAndClose(int status, std::string text)
    {
        reader_.Abandon();
        shape_.keepAlive = false;
        shape_.headOnly = false;
        Send(RefusalAnswer(shared_.options, status, std::move(text)));
    }

    void Fail(beast::error_code ec, const char* what)
    {
        if (!IsClientGone(ec))
            shared_.Log(fmt::format("HTTP {} from {} failed: {}", what, remoteAddress_, ec.message()));
        CloseSocket(stream_);
    }

    // ---- Where a request is answered

    // Static files held in memory go out from the I/O thread: for them the hop to a worker and
    // back costs more than the answer itself. A file not held yet is read on a worker.
    bool AnswerAtOnce(const std::shared_ptr<HttpRequest>& request)
    {
        if (!shared_.options.quickHandler)
            return false;
        std::optional<HttpResponse> response = RunQuickHandler(shared_, *request);
        if (!response)
            return false;
        if (response->filePath.empty()) {
            Send(BodyAnswer(shared_.options, *request, std::move(*response)));
            return true;
        }
        if (auto answer = FileAnswer(shared_, *request, *response, FileCache::Fill::MemoryOnly)) {
            Send(std::move(*answer));
            return true;
        }
        RunOnWorker({}, [shared = &shared_, request, response = std::move(*response)]() mutable {
            return PrepareFileAnswer(*shared, *request, std::move(response));
        });
        return true;
    }

    // One request of a key runs at a time; the others wait in the queue. Past its cap the client
    // is told to slow down.
    void Enqueue(std::shared_ptr<HttpRequest> request, std::string key)
    {
        // Started from whichever connection releases the key: the waiting connection does
        // nothing meanwhile, and handing a request to the pool is safe from any thread.
        auto startLater = [self = this->shared_from_this(), request, key]() mutable {
            self->DispatchToWorker(std::move(request), std::move(key));
        };
        switch (shared_.queues.Admit(key, std::move(startLater))) {
        case RequestQueues::Admission::RunNow:
            return DispatchToWorker(std::move(request), std::move(key));
        case RequestQueues::Admission::Full: {
            HttpResponse busy = TextResponse(429, "Too Many Requests");
            busy.Set("Retry-After", "1");
            return Send(BodyAnswer(shared_.options, *request, std::move(busy)));
        }
        case RequestQueues::Admission::Waiting:
            return;
        }
    }

    void DispatchToWorker(std::shared_ptr<HttpRequest> request, std::string key)
    {
        RunOnWorker(std::move(key), [shared = &shared_, request] { return PrepareAnswer(*shared, *request); });
    }

    // Makes the answer on a worker, then sends it (and lets the key's next request go) on the
    // connection's I/O thread.
    template <class Work>
    void RunOnWorker(std::string key, Work work)
    {
        auto executor = stream_.get_executor();
        net::post(*shared_.workers,
                  [self = this->shared_from_this(), key = std::move(key), work = std::move(work), executor]() mutable {
                      Answer answer = work();
                      net::post(executor, [self, key = std::move(key), answer = std::move(answer)]() mutable {
                          self->Send(std::move(answer));
                          if (!key.empty())
                              self->shared_.queues.Release(key);
                      });
                  });
    }

    void Send(Answer answer) { writer_.Send(this->shared_from_this(), std::move(answer), shape_); }

    Stream stream_;
    ServerShared& shared_;
    ConnectionSlot slot_;
    std::string remoteAddress_;
    RequestReader<Stream, Connection> reader_;
    ResponseWriter<Stream, Connection> writer_;
    ResponseShape shape_;  // of the request being answered
};

}  // namespace hw::web::transport
