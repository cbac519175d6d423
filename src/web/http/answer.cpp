/*
 * Turns what a handler returns into an Answer ready for writing, with its headers settled and its
 * body held as shared bytes or named as a path to stream. PrepareAnswer runs the handler and
 * branches on filePath: a set path goes through PrepareFileAnswer to FileAnswer and the file
 * cache, an empty one to BodyAnswer. The connection's quick path calls RunQuickHandler, then
 * BodyAnswer or FileAnswer directly. Exceptions from the handlers, and standard exceptions while a
 * worker builds the answer, are logged and become a plain-text 500. Options, handler, file cache
 * and log are reached through ServerShared.
 */
#include "web/http/answer.h"

#include "base/ascii.h"
#include "web/http/server_shared.h"

#include <fmt/format.h>

#include <algorithm>

namespace hw::web::transport {

namespace {

// zlib level for answers made per request (pages, events); static files are packed once at 9.
constexpr int kDynamicGzipLevel = 4;

bool HasHeader(const HttpResponse& response, std::string_view name)
{
    return std::any_of(response.headers.begin(), response.headers.end(),
                       [&](const auto& header) { return EqualsIgnoreCase(header.first, name); });
}

// Gives a copy of the first match, or an empty string. An absent header and an empty one look
// alike here, so a caller that must tell them apart uses HasHeader.
std::string HeaderOf(const HttpResponse& response, std::string_view name)
{
    for (const auto& [headerName, value] : response.headers)
        if (EqualsIgnoreCase(headerName, name))
            return value;
    return {};
}

void LogHandlerFailure(ServerShared& shared, const HttpRequest& request, std::string_view what)
{
    shared.Log(fmt::format("Request handler failed for {} {}: {}", request.method, request.path, what));
}

// A status outside 200..599 is the handler's fault, not something to send.
HttpResponse CheckedStatus(ServerShared& shared, const HttpRequest& request, HttpResponse response)
{
    // Both bounds are included: 200 and 599 pass unchanged, while 199 or 600 is logged and
    // replaced by a 500, dropping the handler's headers and body.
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

// Runs make before returning, so the callers' lambdas may capture their locals by reference.
template <class Make>
Answer Finish(ServerShared& shared, const HttpRequest& request, Make make)
{
    try {
        return make();
    } catch (const std::exception& e) {
        shared.Log(fmt::format("Answer to {} {} failed: {}", request.method, request.path, e.what()));
        return BodyAnswer(shared.options, request, TextResponse(500, "Internal Server Error"));
    }
}

}  // namespace

bool MayHaveBody(int status)
{
    return status != 204 && status != 304;
}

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

Answer BodyAnswer(const ListenerOptions& options, const HttpRequest& request, HttpResponse response)
{
    Answer answer;
    // A Content-Encoding set by the handler means the body is already encoded, and packing it
    // again would make that header wrong.
    const bool compressible = options.compress && options.compressAnswers && MayHaveBody(response.status) &&
                              IsCompressibleType(HeaderOf(response, "content-type")) &&
                              !HasHeader(response, "content-encoding");
    if (compressible) {
        // Set even when this client gets plain bytes, because a cache must know that another
        // Accept-Encoding can change the answer.
        response.Set("Vary", "Accept-Encoding");
        if (response.body.size() >= kMinCompressBytes && AcceptsGzip(request.Header("accept-encoding"))) {
            response.body = GzipCompress(response.body, kDynamicGzipLevel);
            response.Set("Content-Encoding", "gzip");
        }
    }
    answer.body = std::make_shared<const std::string>(std::move(response.body));
    // A moved-from string has an unspecified value, so it is cleared to leave the response without
    // a body.
    response.body.clear();
    answer.response = std::move(response);
    return answer;
}

Answer RefusalAnswer(const ListenerOptions& options, int status, std::string text)
{
    const HttpRequest none;
    return BodyAnswer(options, none, TextResponse(status, std::move(text)));
}

std::optional<Answer> FileAnswer(ServerShared& shared, const HttpRequest& request, HttpResponse& response,
                                 FileCache::Fill fill)
{
    const bool compressible = shared.options.compress && IsCompressibleType(HeaderOf(response, "content-type")) &&
                              !HasHeader(response, "content-encoding");
    const bool gzip = compressible && AcceptsGzip(request.Header("accept-encoding"));
    FileCache::Content content = shared.files.Get(response.filePath, gzip, fill);
    // Nothing in response has changed up to here. The connection relies on that: after an empty
    // result it hands the same response to a worker for PrepareFileAnswer.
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
    // The tag is moved away here, so the If-None-Match comparison has to come first.
    response.Set("ETag", std::move(content.tag));
    if (clientHoldsIt) {
        // Only a 200 is turned into a 304. The headers set so far, ETag included, stay, while the
        // answer's body and streamPath remain empty.
        response.status = 304;
        response.filePath.clear();
        answer.response = std::move(response);
        return answer;
    }
    // A file too large to hold is streamed without Content-Encoding, even when the client takes
    // gzip.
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

Answer PrepareAnswer(ServerShared& shared, const HttpRequest& request)
{
    HttpResponse response = RunHandler(shared, request);
    if (!response.filePath.empty())
        return PrepareFileAnswer(shared, request, std::move(response));
    return Finish(shared, request, [&] { return BodyAnswer(shared.options, request, std::move(response)); });
}

Answer PrepareFileAnswer(ServerShared& shared, const HttpRequest& request, HttpResponse response)
{
    // The dereference relies on Fill::Load not ending in NotHeld, the one status for which
    // FileAnswer returns nothing.
    return Finish(shared, request, [&] { return *FileAnswer(shared, request, response, FileCache::Fill::Load); });
}

// Needs options.quickHandler to be set, which the connection checks first. An empty result sends
// the request on to a worker; an exception gives a 500 instead, so the main handler does not run
// for that request.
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

}  // namespace hw::web::transport
