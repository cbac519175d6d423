// The one translation unit that compiles Beast: listeners, connections, request reading,
// the hand-off to the worker pool and response writing.
//
// Threads: a few I/O threads run the socket operations, each with its own io_context, and each
// connection stays on the context it was given at accept (as nginx keeps a connection in one
// worker process: no hand-over between threads on the way of a request); request handlers run
// on a thread pool, so a slow handler (password hashing, PDF export) never
// holds up reading or writing for other clients. Each connection works through one request at a
// time, in order.
#include <utility>  // before Asio: GCC 12 needs it for Asio's coroutine support

#include "web/http/http_server.h"
#include "web/http/http_content.h"
#include "web/http/http_target.h"
#include "web/http/tls_context.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/optional.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include <fmt/format.h>

#ifndef HOURWISE_VERSION
#define HOURWISE_VERSION "dev"
#endif

namespace hw::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

// How long a closing connection may take to say goodbye (TLS close_notify, unread request body).
constexpr std::chrono::seconds kCloseGrace{5};
// Unread request bytes we are willing to swallow so that the client sees our error response
// instead of a connection reset.
constexpr std::size_t kDrainLimit = 1024 * 1024;
// Back-off when accept fails for lack of descriptors or memory.
constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

// Refused connections (over the caps) being told so at one time; beyond this they are closed
// without a word, so that a flood of refusals cannot itself hold descriptors.
constexpr std::size_t kMaxRefusing = 64;
// How long a refused connection may take to read its 503.
constexpr std::chrono::seconds kRefuseGrace{1};
// How many bytes the first read of a request asks for; the rest of the head is read by the parser.
constexpr std::size_t kFirstReadBytes = 4096;
// zlib level for answers made per request (pages, events); static files are packed once at 9.
constexpr int kDynamicGzipLevel = 4;

// Requests of one queue key: the one running plus those waiting for it, in arrival order.
struct KeyQueue {
    std::deque<std::function<void()>> waiting;
};

// What every connection of one server shares. Owned by HttpServer::Impl, which outlives all
// connections (they die with the io_context).
struct ServerShared {
    ServerShared(const ListenerOptions& options, const RequestHandler& handler)
        : options(options), handler(handler), files(options.fileCacheBytes, options.maxCachedFileBytes)
    {}

    const ListenerOptions& options;
    const RequestHandler& handler;
    net::thread_pool* workers = nullptr;
    FileCache files;
    std::mutex logMutex;

    // Open connections, in all and per client address. Taken on the I/O thread; given back
    // wherever the last reference to a connection dies, hence the mutex.
    std::mutex connectionsMutex;
    std::size_t openConnections = 0;
    std::unordered_map<std::string, std::size_t> connectionsByAddress;

    // Keys with a request running; any I/O thread, under the mutex.
    std::mutex queuesMutex;
    std::unordered_map<std::string, KeyQueue> queues;
    std::atomic<std::size_t> refusing{0};

    void Log(const std::string& line)
    {
        if (!options.debugLog)
            return;
        std::lock_guard lock(logMutex);
        options.debugLog(line);
    }

    bool TakeConnection(const std::string& address)
    {
        std::lock_guard lock(connectionsMutex);
        auto& forAddress = connectionsByAddress[address];
        if (openConnections >= options.maxConnections || forAddress >= options.maxConnectionsPerAddress) {
            if (forAddress == 0)
                connectionsByAddress.erase(address);
            return false;
        }
        ++openConnections;
        ++forAddress;
        return true;
    }

    void GiveBackConnection(const std::string& address)
    {
        std::lock_guard lock(connectionsMutex);
        --openConnections;
        auto it = connectionsByAddress.find(address);
        if (it != connectionsByAddress.end() && --it->second == 0)
            connectionsByAddress.erase(it);
    }
};

// Holds one of the open-connection places for as long as its connection lives.
class ConnectionSlot {
public:
    ConnectionSlot(ServerShared& shared, std::string address) : shared_(shared), address_(std::move(address)) {}
    ~ConnectionSlot() { shared_.GiveBackConnection(address_); }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

private:
    ServerShared& shared_;
    std::string address_;
};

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

// An answer ready for the wire, made on the worker thread: the handler's status and headers,
// and the body bytes (possibly gzip) or a file too large to hold in memory.
struct Answer {
    HttpResponse response;  // body and filePath are moved out
    SharedBody::value_type body;
    std::string streamPath;
};

bool IsClientGone(const beast::error_code& ec)
{
    return ec == http::error::end_of_stream || ec == http::error::partial_message || ec == net::error::eof ||
           ec == net::error::connection_reset || ec == net::error::broken_pipe || ec == net::error::operation_aborted ||
           ec == beast::error::timeout || ec == ssl::error::stream_truncated ||
           (ec.category() == net::error::get_ssl_category() &&
            ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == SSL_R_UNEXPECTED_EOF_WHILE_READING);
}

std::string_view View(beast::string_view text)
{
    return {text.data(), text.size()};
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    return beast::iequals(beast::string_view(a.data(), a.size()), beast::string_view(b.data(), b.size()));
}

bool IsHeaderSafe(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Framing is ours: the handler must not be able to contradict the body we send.
bool IsFramingHeader(std::string_view name)
{
    return EqualsIgnoreCase(name, "content-length") || EqualsIgnoreCase(name, "transfer-encoding") ||
           EqualsIgnoreCase(name, "connection");
}

std::string ToLower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// IMF-fixdate, spelled out by hand because strftime's names follow the process locale. Kept for
// the second it names: formatting it anew for every small file answer showed in profiles.
const std::string& HttpDate()
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    thread_local std::time_t formattedSecond = -1;
    thread_local std::string formatted;
    const std::time_t now = std::time(nullptr);
    if (now != formattedSecond) {
        std::tm utc{};
        gmtime_r(&now, &utc);
        formatted = fmt::format("{}, {:02} {} {} {:02}:{:02}:{:02} GMT", kDays[utc.tm_wday], utc.tm_mday,
                                kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
        formattedSecond = now;
    }
    return formatted;
}

bool MayHaveBody(int status)
{
    return status != 204 && status != 304;
}

// The transport's own answers (refusals, failures) carry the same protective headers as the
// page layer's, with a policy that allows nothing: they are plain text.
HttpResponse TextResponse(int status, std::string text)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(text);
    response.Set("Content-Type", "text/plain; charset=utf-8");
    response.Set("Cache-Control", "no-store");
    response.Set("X-Content-Type-Options", "nosniff");
    response.Set("X-Frame-Options", "DENY");
    response.Set("Referrer-Policy", "same-origin");
    response.Set("Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'");
    return response;
}

bool HasHeader(const HttpResponse& response, std::string_view name)
{
    return std::any_of(response.headers.begin(), response.headers.end(),
                       [&](const auto& header) { return EqualsIgnoreCase(header.first, name); });
}

std::string HeaderOf(const HttpResponse& response, std::string_view name)
{
    for (const auto& [headerName, value] : response.headers)
        if (EqualsIgnoreCase(headerName, name))
            return value;
    return {};
}

// A handler body, gzipped when the client takes gzip and it is text worth packing.
Answer BodyAnswer(const ListenerOptions& options, const HttpRequest& request, HttpResponse response)
{
    Answer answer;
    const bool compressible = options.compress && options.compressAnswers && MayHaveBody(response.status) &&
                              IsCompressibleType(HeaderOf(response, "content-type")) &&
                              !HasHeader(response, "content-encoding");
    if (compressible) {
        response.Set("Vary", "Accept-Encoding");
        if (response.body.size() >= kMinCompressBytes && AcceptsGzip(request.Header("accept-encoding"))) {
            response.body = GzipCompress(response.body, kDynamicGzipLevel);
            response.Set("Content-Encoding", "gzip");
        }
    }
    answer.body = std::make_shared<const std::string>(std::move(response.body));
    response.body.clear();
    answer.response = std::move(response);
    return answer;
}

// A static or generated file: from memory when small enough (gzip form included), else streamed.
// With Fill::MemoryOnly: nothing when the cache does not hold the file ready (response untouched).
std::optional<Answer> FileAnswer(ServerShared& shared, const HttpRequest& request, HttpResponse& response,
                                 FileCache::Fill fill)
{
    const bool compressible = shared.options.compress && IsCompressibleType(HeaderOf(response, "content-type")) &&
                              !HasHeader(response, "content-encoding");
    const bool gzip = compressible && AcceptsGzip(request.Header("accept-encoding"));
    FileCache::Content content = shared.files.Get(response.filePath, gzip, fill);
    if (content.status == FileCache::Status::NotHeld)
        return std::nullopt;
    if (content.status == FileCache::Status::Missing)  // the file vanished since the handler checked it
        return BodyAnswer(shared.options, request, TextResponse(404, "Not Found"));
    Answer answer;
    if (compressible)
        response.Set("Vary", "Accept-Encoding");
    // A validator, so that a browser revalidating its copy (the pages' files are "no-cache")
    // gets "not modified" instead of the file again.
    const bool clientHoldsIt = response.status == 200 && IfNoneMatchHits(request.Header("if-none-match"), content.tag);
    response.Set("ETag", std::move(content.tag));
    if (clientHoldsIt) {
        response.status = 304;
        response.filePath.clear();
        answer.response = std::move(response);
        return answer;
    }
    if (content.status == FileCache::Status::TooLarge) {
        answer.streamPath = std::move(response.filePath);
    } else {
        answer.body = std::move(content.bytes);
        if (content.gzipped)
            response.Set("Content-Encoding", "gzip");
    }
    response.filePath.clear();
    answer.response = std::move(response);
    return answer;
}

void LogHandlerFailure(ServerShared& shared, const HttpRequest& request, std::string_view what)
{
    shared.Log(fmt::format("Request handler failed for {} {}: {}", request.method, request.path, what));
}

// A status outside 200..599 is the handler's fault, not something to send.
HttpResponse CheckedStatus(ServerShared& shared, const HttpRequest& request, HttpResponse response)
{
    if (response.status >= 200 && response.status <= 599)
        return response;
    shared.Log(fmt::format("Request handler gave status {} for {} {}", response.status, request.method, request.path));
    return TextResponse(500, "Internal Server Error");
}

HttpResponse RunHandler(ServerShared& shared, const HttpRequest& request)
{
    try {
        return CheckedStatus(shared, request, shared.handler(request));
    } catch (const std::exception& e) {
        LogHandlerFailure(shared, request, e.what());
    } catch (...) {
        LogHandlerFailure(shared, request, "unknown exception");
    }
    return TextResponse(500, "Internal Server Error");
}

// The quick handler's answer, if it has one; failures are answered like the handler's.
std::optional<HttpResponse> RunQuickHandler(ServerShared& shared, const HttpRequest& request)
{
    try {
        std::optional<HttpResponse> response = shared.options.quickHandler(request);
        if (!response)
            return std::nullopt;
        return CheckedStatus(shared, request, std::move(*response));
    } catch (const std::exception& e) {
        LogHandlerFailure(shared, request, e.what());
    } catch (...) {
        LogHandlerFailure(shared, request, "unknown exception");
    }
    return TextResponse(500, "Internal Server Error");
}

// One client connection, plain (beast::tcp_stream) or TLS (beast::ssl_stream<tcp_stream>).
template <class Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
public:
    static constexpr bool kSecure = !std::is_same_v<Stream, beast::tcp_stream>;

    Connection(Stream stream, ServerShared& shared, std::string remoteAddress)
        : stream_(std::move(stream)),
          shared_(shared),
          slot_(shared, remoteAddress),
          remoteAddress_(std::move(remoteAddress))
    {}

    // Called from the accepting thread: the first operation starts on the connection's own I/O
    // thread, like every later one, so that no two threads ever touch the stream at once.
    void Run()
    {
        net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->Start(); });
    }

private:
    using Parser = http::request_parser<http::string_body>;

    tcp::socket& Socket() { return beast::get_lowest_layer(stream_).socket(); }

    void Start()
    {
        if constexpr (kSecure)
            DoHandshake();
        else
            DoReadHeader();
    }

    void ArmTimer(std::chrono::steady_clock::duration timeout)
    {
        beast::get_lowest_layer(stream_).expires_after(timeout);
    }

    void DoHandshake()
    {
        ArmTimer(shared_.options.headTimeout);
        stream_.async_handshake(ssl::stream_base::server,
                                [self = this->shared_from_this()](beast::error_code ec) { self->OnHandshake(ec); });
    }

    void OnHandshake(beast::error_code ec)
    {
        if (ec)
            return Fail(ec, "TLS handshake");
        DoReadHeader();
    }

    // Waits for the first bytes of the next request: a new connection gets the short head
    // time-out, a kept-alive one the idle time-out. Once bytes are there, the head must be
    // complete within the head time-out, however slowly the client trickles it.
    void DoReadHeader()
    {
        parser_.emplace();
        parser_->header_limit(
            static_cast<std::uint32_t>(std::min<std::size_t>(shared_.options.maxHeaderBytes, UINT32_MAX)));
        parser_->body_limit(shared_.options.maxBodyBytes);
        if (buffer_.size() > 0)  // pipelined: the next request is already here
            return DoReadHead();
        ArmTimer(served_ == 0 ? shared_.options.headTimeout : shared_.options.readTimeout);
        stream_.async_read_some(
            buffer_.prepare(kFirstReadBytes),
            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) { self->OnFirstBytes(ec, n); });
    }

    void OnFirstBytes(beast::error_code ec, std::size_t bytes)
    {
        if (ec)
            return Fail(ec, "read");
        buffer_.commit(bytes);
        DoReadHead();
    }

    void DoReadHead()
    {
        ArmTimer(shared_.options.headTimeout);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->OnReadHeader(ec); });
    }

    void OnReadHeader(beast::error_code ec)
    {
        if (ec)
            return OnReadError(ec);
        const auto& header = parser_->get();  // the parser accepts HTTP/1.0 and 1.1 only
        // HTTP/1.1 requires exactly one Host; a second one could be read differently by a proxy.
        const auto hosts = header.count(http::field::host);
        if (hosts > 1 || (hosts == 0 && header.version() == 11))
            return ReplyAndClose(400, "Bad Request");
        if (header.version() == 11 && beast::iequals(header[http::field::expect], "100-continue") &&
            !parser_->is_done())
            return DoWriteContinue();
        DoReadBody();
    }

    // Clients that announce a body with "Expect: 100-continue" wait for this before sending it.
    void DoWriteContinue()
    {
        auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
        ArmTimer(shared_.options.readTimeout);
        http::async_write(stream_, *interim,
                          [self = this->shared_from_this(), interim](beast::error_code ec, std::size_t) {
                              self->OnWriteContinue(ec);
                          });
    }

    void OnWriteContinue(beast::error_code ec)
    {
        if (ec)
            return Fail(ec, "write");
        DoReadBody();
    }

    void DoReadBody()
    {
        if (parser_->is_done())
            return OnRequestRead();
        ArmTimer(shared_.options.readTimeout);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->OnReadBody(ec); });
    }

    void OnReadBody(beast::error_code ec)
    {
        if (ec)
            return OnReadError(ec);
        OnRequestRead();
    }

    void OnReadError(beast::error_code ec)
    {
        if (ec == http::error::header_limit)
            return ReplyAndClose(431, "Request Header Fields Too Large");
        if (ec == http::error::body_limit)
            return ReplyAndClose(413, "Payload Too Large");
        if (ec.category() == http::make_error_code(http::error::bad_target).category() && !IsClientGone(ec))
            return ReplyAndClose(400, "Bad Request");
        Fail(ec, "read");
    }

    void OnRequestRead()
    {
        ++served_;
        auto message = parser_->release();
        parser_.reset();
        keepAlive_ = message.keep_alive();
        version_ = message.version();
        isHead_ = message.method() == http::verb::head;
        auto request = std::make_shared<HttpRequest>();
        if (!FillRequest(std::move(message), *request))
            return ReplyAndClose(400, "Bad Request");
        std::string key = shared_.options.queueKey ? shared_.options.queueKey(*request) : std::string();
        if (!key.empty())
            return Enqueue(std::move(request), std::move(key));
        if (!AnswerAtOnce(request))
            DispatchToWorker(std::move(request), {});
    }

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
            OnHandled(BodyAnswer(shared_.options, *request, std::move(*response)));
            return true;
        }
        if (auto answer = FileAnswer(shared_, *request, *response, FileCache::Fill::MemoryOnly)) {
            OnHandled(std::move(*answer));
            return true;
        }
        RunOnWorker({}, [self = this->shared_from_this(), request, response = std::move(*response)]() mutable {
            return self->PrepareFile(*request, std::move(response));
        });
        return true;
    }

    // One request of a key runs at a time; the others wait here, on the I/O side, holding no
    // worker. Past the cap the client is told to slow down.
    void Enqueue(std::shared_ptr<HttpRequest> request, std::string key)
    {
        std::unique_lock lock(shared_.queuesMutex);
        auto [it, first] = shared_.queues.try_emplace(key);
        if (first) {
            lock.unlock();
            return DispatchToWorker(std::move(request), std::move(key));
        }
        if (it->second.waiting.size() >= shared_.options.maxQueuedPerKey) {
            lock.unlock();
            HttpResponse busy = TextResponse(429, "Too Many Requests");
            busy.Set("Retry-After", "1");
            return OnHandled(BodyAnswer(shared_.options, *request, std::move(busy)));
        }
        // Started from whichever connection releases the key: the waiting connection does
        // nothing meanwhile, and handing a request to the pool is safe from any thread.
        it->second.waiting.push_back([self = this->shared_from_this(), request, key]() mutable {
            self->DispatchToWorker(std::move(request), std::move(key));
        });
    }

    // Runs on this connection's I/O thread when a keyed request has been answered.
    void ReleaseKey(const std::string& key)
    {
        std::function<void()> next;
        {
            std::lock_guard lock(shared_.queuesMutex);
            auto it = shared_.queues.find(key);
            if (it == shared_.queues.end())
                return;
            if (it->second.waiting.empty()) {
                shared_.queues.erase(it);
                return;
            }
            next = std::move(it->second.waiting.front());
            it->second.waiting.pop_front();
        }
        next();
    }

    void DispatchToWorker(std::shared_ptr<HttpRequest> request, std::string key)
    {
        RunOnWorker(std::move(key), [self = this->shared_from_this(), request] { return self->Prepare(*request); });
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
                          self->OnHandled(std::move(answer));
                          if (!key.empty())
                              self->ReleaseKey(key);
                      });
                  });
    }

    // Worker thread: the handler, then the body in its final form (gzip, file from memory).
    Answer Prepare(const HttpRequest& request)
    {
        HttpResponse response = RunHandler(shared_, request);
        if (!response.filePath.empty())
            return PrepareFile(request, std::move(response));
        return Finish(request, [&] { return BodyAnswer(shared_.options, request, std::move(response)); });
    }

    // Worker thread: a file answer, reading and packing the file when the cache does not hold it.
    Answer PrepareFile(const HttpRequest& request, HttpResponse response)
    {
        return Finish(request, [&] { return *FileAnswer(shared_, request, response, FileCache::Fill::Load); });
    }

    template <class Make>
    Answer Finish(const HttpRequest& request, Make make)
    {
        try {
            return make();
        } catch (const std::exception& e) {
            shared_.Log(fmt::format("Answer to {} {} failed: {}", request.method, request.path, e.what()));
            return BodyAnswer(shared_.options, request, TextResponse(500, "Internal Server Error"));
        }
    }

    bool FillRequest(http::request<http::string_body>&& message, HttpRequest& request)
    {
        request.target = std::string(View(message.target()));
        auto parts = SplitTarget(request.target);
        if (!parts)
            return false;
        request.method = std::string(View(message.method_string()));
        request.path = std::move(parts->path);
        request.query = std::move(parts->query);
        for (const auto& field : message)
            request.headers.emplace_back(ToLower(View(field.name_string())), std::string(View(field.value())));
        request.body = std::move(message.body());
        request.secure = kSecure;
        request.remoteAddress = remoteAddress_;
        return true;
    }

    void OnHandled(Answer answer)
    {
        for (const auto& [name, value] : answer.response.headers)
            if (EqualsIgnoreCase(name, "connection") && EqualsIgnoreCase(value, "close"))
                keepAlive_ = false;
        if (!answer.streamPath.empty())
            return SendFile(std::move(answer));
        SendBody(std::move(answer));
    }

    template <class Body>
    void ApplyHeaders(http::response<Body>& out, const HttpResponse& response)
    {
        out.result(static_cast<unsigned>(response.status));
        out.version(version_);
        bool hasDate = false, hasHsts = false;
        for (const auto& [name, value] : response.headers) {
            if (name.empty() || !IsHeaderSafe(name) || !IsHeaderSafe(value)) {
                shared_.Log(fmt::format("Dropped a response header with line breaks: {}",
                                        IsHeaderSafe(name) ? name : std::string("(bad name)")));
                continue;
            }
            if (IsFramingHeader(name))
                continue;
            hasDate = hasDate || EqualsIgnoreCase(name, "date");
            hasHsts = hasHsts || EqualsIgnoreCase(name, "strict-transport-security");
            out.insert(beast::string_view(name.data(), name.size()), beast::string_view(value.data(), value.size()));
        }
        if (!hasDate)
            out.set(http::field::date, HttpDate());
        // Browsers that have seen this keep to HTTPS for the host name, so a stolen plain
        // connection cannot strip TLS later.
        if (kSecure && !hasHsts && shared_.options.hstsMaxAge.count() > 0)
            out.set(http::field::strict_transport_security,
                    fmt::format("max-age={}", shared_.options.hstsMaxAge.count()));
        out.keep_alive(keepAlive_);
    }

    void SendBody(Answer answer)
    {
        auto out = std::make_shared<http::response<SharedBody>>();
        ApplyHeaders(*out, answer.response);
        const bool hasBody = MayHaveBody(answer.response.status);
        if (isHead_) {
            if (hasBody)
                out->content_length(SharedBody::size(answer.body));
        } else if (hasBody) {
            out->body() = std::move(answer.body);
            out->prepare_payload();
        } else {
            out->content_length(boost::none);  // 204 and 304 announce no length either
        }
        DoWrite(std::move(out));
    }

    void SendFile(Answer answer)
    {
        http::file_body::value_type file;
        beast::error_code ec;
        file.open(answer.streamPath.c_str(), beast::file_mode::scan, ec);
        if (ec) {
            // The page layer checked the path; the file vanished since (an expired cache file).
            HttpRequest none;
            SendBody(BodyAnswer(shared_.options, none, TextResponse(404, "Not Found")));
            return;
        }
        if (isHead_) {
            auto out = std::make_shared<http::response<SharedBody>>();
            ApplyHeaders(*out, answer.response);
            out->content_length(file.size());
            return DoWrite(std::move(out));
        }
        auto out = std::make_shared<http::response<http::file_body>>();
        ApplyHeaders(*out, answer.response);
        out->body() = std::move(file);
        out->prepare_payload();
        DoWrite(std::move(out));
    }

    // Writes piece by piece so that the time-out bounds a stalled client, not a large download.
    template <class Body>
    void DoWrite(std::shared_ptr<http::response<Body>> out)
    {
        auto serializer = std::make_shared<http::response_serializer<Body>>(*out);
        DoWriteSome(std::move(out), std::move(serializer));
    }

    template <class Body>
    void DoWriteSome(std::shared_ptr<http::response<Body>> out,
                     std::shared_ptr<http::response_serializer<Body>> serializer)
    {
        ArmTimer(shared_.options.readTimeout);
        http::async_write_some(stream_, *serializer,
                               [self = this->shared_from_this(), out, serializer](beast::error_code ec, std::size_t) {
                                   self->OnWriteSome(ec, out, serializer);
                               });
    }

    template <class Body>
    void OnWriteSome(beast::error_code ec, std::shared_ptr<http::response<Body>> out,
                     std::shared_ptr<http::response_serializer<Body>> serializer)
    {
        if (ec)
            return Fail(ec, "write");
        if (!serializer->is_done())
            return DoWriteSome(std::move(out), std::move(serializer));
        OnWritten(out->need_eof());
    }

    void OnWritten(bool close)
    {
        if (close || closeAfterWrite_)
            return DoClose();
        DoReadHeader();
    }

    // A request we cannot serve: the rest of its bytes cannot be trusted, so answer and close.
    void ReplyAndClose(int status, std::string text)
    {
        parser_.reset();
        keepAlive_ = false;
        closeAfterWrite_ = true;
        isHead_ = false;
        HttpRequest none;
        SendBody(BodyAnswer(shared_.options, none, TextResponse(status, std::move(text))));
    }

    void DoClose()
    {
        ArmTimer(std::min<std::chrono::steady_clock::duration>(kCloseGrace, shared_.options.readTimeout));
        if constexpr (kSecure) {
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->CloseSocket(); });
        } else {
            beast::error_code ignored;
            Socket().shutdown(tcp::socket::shutdown_send, ignored);
            DoDrain();
        }
    }

    // Reads what the client still sends after our last response, so that closing does not
    // reset the connection before the client has read that response.
    void DoDrain()
    {
        stream_.async_read_some(
            net::buffer(drain_),
            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) { self->OnDrain(ec, n); });
    }

    void OnDrain(beast::error_code ec, std::size_t bytes)
    {
        drained_ += bytes;
        if (ec || drained_ > kDrainLimit)
            return CloseSocket();
        DoDrain();
    }

    void CloseSocket()
    {
        beast::error_code ignored;
        Socket().close(ignored);
    }

    void Fail(beast::error_code ec, const char* what)
    {
        if (!IsClientGone(ec))
            shared_.Log(fmt::format("HTTP {} from {} failed: {}", what, remoteAddress_, ec.message()));
        CloseSocket();
    }

    Stream stream_;
    ServerShared& shared_;
    ConnectionSlot slot_;
    std::string remoteAddress_;
    beast::flat_buffer buffer_;
    std::optional<Parser> parser_;
    std::size_t served_ = 0;
    bool keepAlive_ = false;
    bool closeAfterWrite_ = false;
    bool isHead_ = false;
    unsigned version_ = 11;
    std::array<char, 4096> drain_{};
    std::size_t drained_ = 0;
};

// A connection past the caps: a plain client is told "503" and the connection closed after a
// short grace; a TLS client is closed at once (an answer would first cost a handshake).
class Refusal : public std::enable_shared_from_this<Refusal> {
public:
    Refusal(tcp::socket socket, ServerShared& shared) : stream_(std::move(socket)), shared_(shared)
    {
        ++shared_.refusing;
    }
    ~Refusal() { --shared_.refusing; }

    void Run()
    {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Answer(); });
    }

private:
    void Answer()
    {
        answer_.result(http::status::service_unavailable);
        answer_.version(11);
        for (const auto& [name, value] : TextResponse(503, {}).headers)
            answer_.set(name, value);
        answer_.set(http::field::retry_after, "5");
        answer_.set(http::field::date, HttpDate());
        answer_.keep_alive(false);
        answer_.body() = "The server is busy. Try again shortly.\n";
        answer_.prepare_payload();
        stream_.expires_after(kRefuseGrace);
        http::async_write(stream_, answer_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnWritten(ec); });
    }

    void OnWritten(beast::error_code ec)
    {
        beast::error_code ignored;
        if (ec) {
            stream_.socket().close(ignored);
            return;
        }
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        DoDrain();
    }

    // Swallows the request the client sent meanwhile, so that it reads the 503 instead of a reset.
    void DoDrain()
    {
        stream_.async_read_some(net::buffer(drain_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                beast::error_code ignored;
                self->stream_.socket().close(ignored);
                return;
            }
            self->DoDrain();
        });
    }

    beast::tcp_stream stream_;
    ServerShared& shared_;
    http::response<http::string_body> answer_;
    std::array<char, 4096> drain_{};
};

bool IsResourceShortage(const beast::error_code& ec)
{
    return ec == net::error::no_descriptors || ec == net::error::no_buffer_space || ec == net::error::no_memory ||
           ec.value() == ENFILE;
}

// The I/O threads' contexts, one thread each; new connections are dealt out in turn.
class IoContexts {
public:
    explicit IoContexts(int count)
    {
        for (int i = 0; i < count; ++i)
            contexts_.push_back(std::make_unique<net::io_context>(1));
    }

    net::io_context& First() { return *contexts_.front(); }
    net::io_context& Next() { return *contexts_[next_++ % contexts_.size()]; }

    void Run(std::vector<std::thread>& threads)
    {
        for (auto& context : contexts_) {
            threads.emplace_back([&context] {
                auto guard = net::make_work_guard(*context);
                context->run();
            });
        }
    }

    void Stop()
    {
        for (auto& context : contexts_)
            context->stop();
    }

private:
    std::vector<std::unique_ptr<net::io_context>> contexts_;
    std::atomic<std::size_t> next_{0};
};

// Accepts connections on one endpoint and starts a Connection for each.
class Listener : public std::enable_shared_from_this<Listener> {
public:
    Listener(IoContexts& contexts, ServerShared& shared, ssl::context* tls)
        : contexts_(contexts), acceptor_(contexts.First()), retryTimer_(contexts.First()), shared_(shared), tls_(tls)
    {}

    // Throws ServerError when the endpoint cannot be bound.
    void Bind(const tcp::endpoint& endpoint)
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
            throw ServerError(fmt::format("Could not listen on {}:{}: {}", endpoint.address().to_string(),
                                          endpoint.port(), ec.message()));
        port_ = acceptor_.local_endpoint().port();
    }

    uint16_t Port() const { return port_; }

    void Run() { DoAccept(); }

private:
    void DoAccept()
    {
        acceptor_.async_accept(contexts_.Next(), [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
            self->OnAccept(ec, std::move(socket));
        });
    }

    void OnAccept(beast::error_code ec, tcp::socket socket)
    {
        if (ec == net::error::operation_aborted)
            return;
        if (ec) {
            // One failed accept must not end the accept loop: everyone else still needs serving.
            shared_.Log(fmt::format("HTTP accept failed: {}", ec.message()));
            if (IsResourceShortage(ec))
                return DoRetryLater();
            return DoAccept();
        }
        StartConnection(std::move(socket));
        DoAccept();
    }

    void DoRetryLater()
    {
        retryTimer_.expires_after(kAcceptRetryDelay);
        retryTimer_.async_wait([self = shared_from_this()](beast::error_code ec) { self->OnRetry(ec); });
    }

    void OnRetry(beast::error_code ec)
    {
        if (ec == net::error::operation_aborted)
            return;
        DoAccept();
    }

    void StartConnection(tcp::socket socket)
    {
        beast::error_code ec;
        const auto remote = socket.remote_endpoint(ec);
        std::string remoteAddress = ec ? std::string() : remote.address().to_string();
        // Small answers must not wait for the client's delayed acknowledgement (Nagle).
        socket.set_option(tcp::no_delay(true), ec);
        if (!shared_.TakeConnection(remoteAddress))
            return Refuse(std::move(socket));
        beast::tcp_stream stream(std::move(socket));
        if (tls_) {
            using SecureStream = beast::ssl_stream<beast::tcp_stream>;
            std::make_shared<Connection<SecureStream>>(SecureStream(std::move(stream), *tls_), shared_,
                                                       std::move(remoteAddress))
                ->Run();
        } else {
            std::make_shared<Connection<beast::tcp_stream>>(std::move(stream), shared_, std::move(remoteAddress))
                ->Run();
        }
    }

    void Refuse(tcp::socket socket)
    {
        if (tls_ || shared_.refusing >= kMaxRefusing) {
            beast::error_code ignored;
            socket.close(ignored);
            return;
        }
        std::make_shared<Refusal>(std::move(socket), shared_)->Run();
    }

    IoContexts& contexts_;
    tcp::acceptor acceptor_;
    net::steady_timer retryTimer_;
    ServerShared& shared_;
    ssl::context* tls_;
    uint16_t port_ = 0;
};

// As many I/O threads as cores (a small server needs no more), unless set.
int IoThreadCount(int configured)
{
    if (configured > 0)
        return configured;
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 8U));
}

}  // namespace

struct HttpServer::Impl {
    Impl(ListenerOptions options, RequestHandler handler)
        : options(std::move(options)), handler(std::move(handler)), shared{this->options, this->handler}
    {}

    ListenerOptions options;
    RequestHandler handler;
    ServerShared shared;
    std::optional<ssl::context> tls;
    // Declared before everything that holds sockets or posts to it, so it is destroyed last.
    std::optional<IoContexts> contexts;
    std::optional<net::thread_pool> workers;
    std::shared_ptr<Listener> plain, secure;
    std::vector<std::thread> ioThreads;
    std::atomic<uint16_t> httpPort{0}, httpsPort{0};
    bool running = false;

    void Start();
    void Stop();
    tcp::endpoint Endpoint(uint16_t port) const;
    void LogStartLines();
};

tcp::endpoint HttpServer::Impl::Endpoint(uint16_t port) const
{
    beast::error_code ec;
    const auto address = net::ip::make_address(options.address, ec);
    if (ec)
        throw ServerError(fmt::format("Could not listen on {}: not an IP address.", options.address));
    return {address, port};
}

void HttpServer::Impl::Start()
{
    if (!handler)
        throw ServerError("The HTTP server has no request handler.");
    if (options.httpsPort > 0)
        tls.emplace(MakeTlsContext(options));
    contexts.emplace(IoThreadCount(options.ioThreads));
    if (options.httpsPort == 0 || options.acceptPlainWhenHttps) {
        plain = std::make_shared<Listener>(*contexts, shared, nullptr);
        plain->Bind(Endpoint(options.httpPort));
        httpPort = plain->Port();
    }
    if (options.httpsPort > 0) {
        secure = std::make_shared<Listener>(*contexts, shared, &*tls);
        secure->Bind(Endpoint(options.httpsPort));
        httpsPort = secure->Port();
    }
    workers.emplace(static_cast<std::size_t>(std::max(1, options.workerThreads)));
    shared.workers = &*workers;
    if (plain)
        plain->Run();
    if (secure)
        secure->Run();
    contexts->Run(ioThreads);
    running = true;
    LogStartLines();
}

void HttpServer::Impl::LogStartLines()
{
    shared.Log("Hourwise HTTP server " HOURWISE_VERSION);
    shared.Log("Built " __DATE__);
    if (plain) {
        if (options.httpPort == 0)
            shared.Log("Warning: Port has been assigned by system.");
        else
            shared.Log(fmt::format("HTTP Port: {}", httpPort.load()));
    }
    if (secure)
        shared.Log(fmt::format("HTTPS Port: {}", httpsPort.load()));
    shared.Log("");
    shared.Log("---------------------");
    shared.Log("");
}

void HttpServer::Impl::Stop()
{
    if (contexts)
        contexts->Stop();
    for (std::thread& thread : ioThreads)
        thread.join();
    ioThreads.clear();
    // Running handlers finish; the answers they post back are dropped with the io_context.
    if (workers)
        workers->join();
    // Waiting requests hold their connections, whose sockets must go before the io_context.
    shared.queues.clear();
    plain.reset();
    secure.reset();
    // Destroying the contexts destroys their pending operations, and with them every connection.
    contexts.reset();
    workers.reset();
    shared.workers = nullptr;
    tls.reset();
    running = false;
}

HttpServer::HttpServer(ListenerOptions options, RequestHandler handler)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler)))
{}

HttpServer::~HttpServer()
{
    Stop();
}

void HttpServer::Start()
{
    if (impl_->running)
        throw ServerError("The HTTP server is already running.");
    try {
        impl_->Start();
    } catch (...) {
        impl_->Stop();  // release whatever was bound before the failure, then report it
        throw;
    }
}

void HttpServer::Stop()
{
    impl_->Stop();
}

uint16_t HttpServer::HttpPort() const
{
    return impl_->httpPort;
}

uint16_t HttpServer::HttpsPort() const
{
    return impl_->httpsPort;
}

}  // namespace hw::web
