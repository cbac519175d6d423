/*
 * Turns a client away with a short 503, or closes its socket at once. After Refuse has decided,
 * Run, Answer, OnWritten and Drain follow one another as asynchronous steps, each pending handler
 * holding a shared pointer that keeps the object, its stream and its answer alive. The constructor
 * and destructor count the living objects in shared_.refusing, which Refuse checks against its
 * cap.
 */
#include "web/http/refused_connection.h"

#include "web/http/answer.h"

#include <boost/asio/dispatch.hpp>

namespace hw::web::transport {

void RefusedConnection::Refuse(tcp::socket socket, ServerShared& shared, bool secure)
{
    if (secure || shared.refusing >= kMaxRefusing) {
        beast::error_code ignored;
        socket.close(ignored);
        return;
    }
    std::make_shared<RefusedConnection>(std::move(socket), shared)->Run();
}

RefusedConnection::RefusedConnection(tcp::socket socket, ServerShared& shared)
    : stream_(std::move(socket)), shared_(shared)
{
    ++shared_.refusing;
}

RefusedConnection::~RefusedConnection()
{
    --shared_.refusing;
}

void RefusedConnection::Run()
{
    // The socket may belong to another context than the thread that accepted it; dispatch moves
    // the work to the socket's own.
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Answer(); });
}

void RefusedConnection::Answer()
{
    answer_.result(http::status::service_unavailable);
    answer_.version(11);
    for (const auto& [name, value] : TextResponse(503, {}).headers)
        answer_.set(name, value);
    answer_.set(http::field::retry_after, "5");
    answer_.set(http::field::date, HttpDate());
    answer_.keep_alive(false);
    answer_.body() = "The server is busy. Try again shortly.\n";
    // Must follow the body, whose size it turns into Content-Length.
    answer_.prepare_payload();
    // Set once, for the write and the drain reads after it: together they get one second, however
    // slowly the client sends.
    stream_.expires_after(kRefuseGrace);
    http::async_write(stream_, answer_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnWritten(ec); });
}

void RefusedConnection::OnWritten(beast::error_code ec)
{
    beast::error_code ignored;
    if (ec) {
        stream_.socket().close(ignored);
        return;
    }
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    Drain();
}

void RefusedConnection::Drain()
{
    stream_.async_read_some(net::buffer(drain_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            CloseSocket(self->stream_);
            return;
        }
        self->Drain();
    });
}

}  // namespace hw::web::transport
