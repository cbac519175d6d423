/*
 * Plays a scripted HTTP flow with many simulated users on one thread and turns the answer times
 * into a report. RunLoad() creates the users and runs the event loop; each User is a chain of
 * callbacks, connect, choose a step, write, read, check, then choose again, with one operation
 * pending at a time. The users share one RunState, which holds the request budget, the deadline,
 * the latencies and the gate between setup and loop. A chain ends when it starts no further
 * operation, and the event loop returns once no chain has work left.
 */
#include <utility>  // before Asio, as everywhere Beast is compiled

#include "load_driver.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/ostream.h>

namespace hw::bench {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Limits the stored texts, not the count: report.errors keeps rising after the tenth failure.
constexpr std::size_t kMaxErrorSamples = 10;
// Added to the first deadline when the script has a loop; WaitForLoop() replaces that deadline as
// soon as the loop begins.
constexpr std::chrono::seconds kSetupAllowance{120};
// 256 MiB, set on each parser because Beast's own default for a response body is far smaller and
// would turn a large answer into a read error.
constexpr std::uint64_t kMaxResponseBytes = 256ull * 1024 * 1024;

// Converts between the two view types without copying, so the result is valid only as long as the
// text behind it.
std::string_view View(beast::string_view text)
{
    return {text.data(), text.size()};
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string ToLower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// make_address() parses numeric addresses and does no name lookup, which is why "localhost" is
// translated first. An unparsable host and a non-loopback one end in the same exception, before
// any connection is tried.
tcp::endpoint LoopbackEndpoint(const LoadOptions& options)
{
    const std::string host = options.host == "localhost" ? "127.0.0.1" : options.host;
    beast::error_code ec;
    const auto address = net::ip::make_address(host, ec);
    if (ec || !address.is_loopback())
        throw std::invalid_argument("the load driver only talks to loopback addresses, not " + options.host);
    return {address, options.port};
}

// Takes its own copy because it sorts. Without samples the figures stay 0, which also keeps rank()
// and back() away from an empty vector.
LatencyStats Summarise(std::vector<double> latencies)
{
    LatencyStats stats;
    stats.count = latencies.size();
    if (latencies.empty())
        return stats;
    std::sort(latencies.begin(), latencies.end());
    // Nearest-rank percentile: the result is a latency that was really measured, not an
    // interpolation. With 10 samples the median is rank ceil(5.0) = 5, index 4, and p99 is rank
    // ceil(9.9) = 10, the largest. Below 100 samples p99 therefore equals the maximum.
    const auto rank = [&](double fraction) {
        const auto index = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(latencies.size())));
        return latencies[std::clamp<std::size_t>(index, 1, latencies.size()) - 1];
    };
    stats.medianMs = rank(0.5);
    stats.p99Ms = rank(0.99);
    stats.maxMs = latencies.back();
    return stats;
}

// "name=value; Path=/; HttpOnly": stores or, for an empty value or Max-Age=0, drops the cookie.
void StoreCookie(std::string_view setCookie, std::map<std::string, std::string>& jar)
{
    // Without a ';' find() returns npos and substr() takes the whole text. The pair is then split
    // at its first '=', so "a=b=c" gives the value "b=c".
    const std::string_view pair = setCookie.substr(0, setCookie.find(';'));
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos)
        return;
    const std::string name(Trim(pair.substr(0, eq)));
    const std::string value(Trim(pair.substr(eq + 1)));
    const bool expired = ToLower(setCookie).find("max-age=0") != std::string::npos;
    if (value.empty() || expired)
        jar.erase(name);
    else
        jar[name] = value;
}

// State shared by all virtual users of one run; everything runs on one thread.
struct RunState {
    // References, not copies: the caller's options and script must outlive the run. Users in turn
    // keep a reference to this object.
    const LoadOptions& options;
    const LoadScript& script;
    net::io_context ioc;
    tcp::endpoint endpoint;
    Clock::time_point deadline;
    std::size_t issued = 0;
    std::vector<std::vector<double>> latencies;  // per step: setup steps, then loop steps
    LoadReport report;
    // Users wait here once their setup is done, so that the loop runs with every user at once
    // and its time and rate are measured without the setup.
    int users = 1;
    // Declared after ioc, so it is destroyed first: the callbacks in it own users whose streams
    // and timers still refer to the io_context.
    std::vector<std::function<void()>> waitingForLoop;
    bool loopStarted = false;
    Clock::time_point loopStart;

    // Parks the callback until as many have arrived as there are users; the last arrival opens the
    // loop for all of them. From then on the deadline is the loop's duration counted from this
    // moment. Requests issued during setup remain counted in issued, so they use up part of the
    // budget.
    void WaitForLoop(std::function<void()> resume)
    {
        waitingForLoop.push_back(std::move(resume));
        if (static_cast<int>(waitingForLoop.size()) < users)
            return;
        loopStarted = true;
        loopStart = Clock::now();
        deadline = loopStart + options.duration;
        // Posting lets each user resume from the event loop instead of nested inside the call of
        // the user who arrived last.
        for (auto& waiting : waitingForLoop)
            net::post(ioc, std::move(waiting));
        waitingForLoop.clear();
    }

    RunState(const LoadOptions& o, const LoadScript& s) : options(o), script(s) {}

    // Governs starting only: a request already under way is still completed and counted after the
    // deadline. Since one thread runs everything, the check and the later ++issued need no lock.
    bool MayStartRequest() const { return issued < options.maxRequests && Clock::now() < deadline; }

    void Failed(std::string what)
    {
        ++report.errors;
        if (report.errorSamples.size() < kMaxErrorSamples)
            report.errorSamples.push_back(std::move(what));
    }
};

// One simulated client. Each pending callback holds a shared_ptr to the user, so it lives as long
// as an operation is outstanding and is destroyed, closing its connection, when a chain ends. It
// must be created by make_shared, since shared_from_this() throws for an object no shared_ptr
// owns.
class User : public std::enable_shared_from_this<User> {
public:
    User(RunState& run, int id) : run_(run), stream_(run.ioc), pause_(run.ioc) { user_.id = id; }

    void Start() { DoConnect(); }

private:
    // stepIndex_ counts through setup and loop as one list, the same order as RunState::latencies.
    // With two setup steps, index 3 means loop[1].
    const LoadStep& Step() const
    {
        const auto& setup = run_.script.setup;
        return stepIndex_ < setup.size() ? setup[stepIndex_] : run_.script.loop[stepIndex_ - setup.size()];
    }

    void DoConnect()
    {
        // The time limit has to be set again before each new exchange; when it runs out, the
        // pending operation completes with a timeout error.
        stream_.expires_after(run_.options.requestTimeout);
        stream_.async_connect(run_.endpoint,
                              [self = shared_from_this()](beast::error_code ec) { self->OnConnect(ec); });
    }

    void OnConnect(beast::error_code ec)
    {
        // Starts nothing further, so a user whose connection attempt fails leaves the run here.
        if (ec)
            return run_.Failed(fmt::format("user {}: connect: {}", user_.id, ec.message()));
        DoRequest();
    }

    // Moves on by one step and maps the position to a script index; false means the setup is done
    // and there is no loop. With 2 setup and 3 loop steps, positions 0 to 4 map to themselves and
    // position 5 gives 2 + (5 - 2) % 3 = 2, the first loop step again. It also advances after a
    // reconnect, so a step that failed in transport is skipped, not repeated.
    bool ChooseStep()
    {
        const std::size_t setupCount = run_.script.setup.size();
        const std::size_t loopCount = run_.script.loop.size();
        // The first call must leave position_ at 0, or the first step of the script would be
        // passed over.
        if (!firstRequest_)
            ++position_;
        firstRequest_ = false;
        if (position_ < setupCount) {
            stepIndex_ = position_;
            return true;
        }
        if (loopCount == 0)
            return false;
        stepIndex_ = setupCount + (position_ - setupCount) % loopCount;
        return true;
    }

    http::request<http::string_body> BuildRequest() const
    {
        const LoadStep& step = Step();
        http::request<http::string_body> request;
        // Set as text, so a step may use a method Beast has no constant for.
        request.method_string(step.method);
        request.target(Substitute(step.path, user_.vars));
        request.version(11);
        request.set(http::field::host, fmt::format("127.0.0.1:{}", run_.options.port));
        // insert() adds a field even when the name is present, so a header given both for the
        // script and for the step is sent twice; set() would keep just the later one.
        for (const auto& headers : {&run_.script.headers, &step.headers})
            for (const auto& [name, value] : *headers)
                request.insert(name, Substitute(value, user_.vars));
        if (!user_.cookies.empty()) {
            std::string cookie;
            for (const auto& [name, value] : user_.cookies)
                cookie += (cookie.empty() ? "" : "; ") + name + "=" + value;
            request.set(http::field::cookie, cookie);
        }
        request.body() = Substitute(step.body, user_.vars);
        // prepare_payload() derives Content-Length from the body, so it has to follow the
        // assignment above. POST and PUT go through it even when empty, to announce a length of 0.
        if (!request.body().empty() || step.method == "POST" || step.method == "PUT")
            request.prepare_payload();
        request.keep_alive(true);
        return request;
    }

    bool IsLoopStep() const { return stepIndex_ >= run_.script.setup.size(); }

    void DoRequest()
    {
        if (!ChooseStep())
            return;
        // The step is already chosen at this point, so the callback goes straight to
        // SendRequest(); calling DoRequest() again would advance past it.
        if (IsLoopStep() && !run_.loopStarted)
            return run_.WaitForLoop([self = shared_from_this()] { self->SendRequest(); });
        const LoadStep& step = Step();
        if (step.pauseBefore.count() > 0 && (!step.pauseWhen || step.pauseWhen(user_))) {
            // The + 1 makes the full jitter reachable and keeps the divisor above 0 when no jitter
            // is set. For user 3 at position 5 with 100 ms of jitter: (23757 + 523645) % 101 = 83
            // ms. The value depends on nothing but user, position and setting, so it repeats from
            // run to run.
            const long long spread = step.pauseJitter.count() + 1;
            const long long jitter =
                (static_cast<long long>(user_.id) * 7919 + static_cast<long long>(position_) * 104729) % spread;
            pause_.expires_after(step.pauseBefore + std::chrono::milliseconds(jitter));
            return pause_.async_wait([self = shared_from_this()](beast::error_code) { self->SendRequest(); });
        }
        SendRequest();
    }

    // The budget and deadline are checked here, not when the step is chosen, because either may
    // run out while the user pauses or waits for the loop. Returning without a new operation ends
    // this user.
    void SendRequest()
    {
        if (!run_.MayStartRequest())
            return;
        ++run_.issued;
        // Kept in a member because async_write() refers to the message until it completes; a local
        // would be gone by then.
        request_ = BuildRequest();
        // Taken after the request is built, so the latency covers write, server and read but
        // neither pause nor substitution. The limit set next spans the answer as well, as
        // OnWrite() does not renew it.
        startedAt_ = Clock::now();
        stream_.expires_after(run_.options.requestTimeout);
        http::async_write(stream_, request_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnWrite(ec); });
    }

    void OnWrite(beast::error_code ec)
    {
        if (ec)
            return OnTransportError(ec, "write");
        // A parser handles one message, so each answer gets a fresh one. buffer_ stays, because it
        // may already hold bytes read past the end of the previous answer.
        parser_.emplace();
        parser_->body_limit(kMaxResponseBytes);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec)
    {
        if (ec)
            return OnTransportError(ec, "read");
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - startedAt_).count();
        // Counts any complete answer, whatever its status; CheckResponse() decides later whether
        // it is also an error.
        ++run_.report.requests;
        if (IsLoopStep())
            ++run_.report.loopRequests;
        run_.latencies[stepIndex_].push_back(ms);
        auto message = parser_->release();
        if (IsLoopStep() && message.result_int() >= 200 && message.result_int() < 300)
            ++run_.report.loopServed;
        // Has to be read before the message is moved from. It is true when the connection cannot
        // be used again, either because the server asked to close it or because closing marks the
        // end of the body.
        const bool mustReconnect = message.need_eof();
        // Must come before the next request is started: it fills in the cookies and variables that
        // request is built from.
        CheckResponse(ToLoadResponse(std::move(message)));
        if (mustReconnect)
            return Reconnect();
        DoRequest();
    }

    LoadResponse ToLoadResponse(http::response<http::string_body>&& message)
    {
        LoadResponse response;
        response.status = static_cast<int>(message.result_int());
        // Copies the fields, since the message does not outlive this call. Repeated names stay
        // separate entries, and cookies are taken over even when the status later counts as a
        // failure.
        for (const auto& field : message) {
            response.headers.emplace_back(ToLower(View(field.name_string())), std::string(View(field.value())));
            if (field.name() == http::field::set_cookie)
                StoreCookie(View(field.value()), user_.cookies);
        }
        response.body = std::move(message.body());
        return response;
    }

    void CheckResponse(const LoadResponse& response)
    {
        const LoadStep& step = Step();
        // With no expected status, redirects pass: 302 is below 400. A failure returns before the
        // extract rules, so the user's variables keep their earlier values.
        const bool statusOk = step.expectStatus ? response.status == step.expectStatus : response.status < 400;
        if (!statusOk)
            return run_.Failed(
                fmt::format("user {}: {} {}: status {}", user_.id, step.method, step.path, response.status));
        for (const auto& rule : step.extract) {
            std::smatch match;
            // A pattern that does not match, or has no capture group, leaves the variable as it
            // was. str() copies the text, because the match merely points into the response body.
            if (std::regex_search(response.body, match, rule.pattern) && match.size() > 1)
                user_.vars[rule.variable] = match[1].str();
        }
        if (step.onResponse && !step.onResponse(response, user_))
            run_.Failed(fmt::format("user {}: {} {}: rejected by the script", user_.id, step.method, step.path));
    }

    // The request adds to errors but not to report.requests or the latencies. It was counted in
    // issued, though, so it still consumes budget.
    void OnTransportError(beast::error_code ec, const char* what)
    {
        run_.Failed(fmt::format("user {}: {} {}: {}: {}", user_.id, Step().method, Step().path, what, ec.message()));
        Reconnect();
    }

    // Starts a new connection with the same cookies and variables, so the session carries on.
    // Errors from closing do not matter here, and leftover bytes must be dropped or they would be
    // parsed as the start of the next answer.
    void Reconnect()
    {
        beast::error_code ignored;
        stream_.socket().close(ignored);
        buffer_.clear();
        if (run_.MayStartRequest())
            DoConnect();
    }

    RunState& run_;
    beast::tcp_stream stream_;
    net::steady_timer pause_;
    beast::flat_buffer buffer_;
    VirtualUser user_;
    http::request<http::string_body> request_;
    std::optional<http::response_parser<http::string_body>> parser_;
    std::size_t position_ = 0;  // how many steps this user has started, minus one
    std::size_t stepIndex_ = 0;
    bool firstRequest_ = true;
    Clock::time_point startedAt_;
};

// Uses the path before substitution, so the label is the same for all users, whatever their
// variables hold.
std::string StepLabel(const LoadStep& step)
{
    return step.name.empty() ? step.method + " " + step.path : step.name;
}

}  // namespace

// Covers the whole run, setup included; PrintReport() works out the loop's own rate separately.
double LoadReport::RequestsPerSecond() const
{
    return elapsed.count() > 0 ? static_cast<double>(requests) / elapsed.count() : 0.0;
}

// One pass from left to right; inserted values are not searched again, so a value containing "{{"
// is not expanded. In "a={{x}}&b" open is 2 and close is 5, the name is substr(4, 1) = "x", and
// the scan goes on at 7. A "{{" without its "}}" is copied as it stands.
std::string Substitute(const std::string& text, const std::map<std::string, std::string>& vars)
{
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const auto open = text.find("{{", pos);
        const auto close = open == std::string::npos ? open : text.find("}}", open + 2);
        if (close == std::string::npos) {
            out.append(text, pos);
            return out;
        }
        out.append(text, pos, open - pos);
        const auto found = vars.find(text.substr(open + 2, close - open - 2));
        if (found != vars.end())
            out += found->second;
        pos = close + 2;
    }
}

LoadReport RunLoad(const LoadOptions& options, const LoadScript& script)
{
    if (script.setup.empty() && script.loop.empty())
        throw std::invalid_argument("the load script has no steps");
    RunState run(options, script);
    run.endpoint = LoopbackEndpoint(options);
    // One list per step, sized before any user starts, because OnRead() indexes it without a
    // check.
    run.latencies.resize(script.setup.size() + script.loop.size());
    const auto start = Clock::now();
    // The setup (logins, say) gets its own allowance; the loop's duration starts once every user
    // has finished it.
    run.deadline = start + options.duration + (script.loop.empty() ? std::chrono::milliseconds(0) : kSetupAllowance);
    run.users = std::max(1, options.connections);
    // The temporary shared_ptr may go at once: Start() has by then registered a callback that owns
    // the user.
    for (int id = 0; id < run.users; ++id)
        std::make_shared<User>(run, id)->Start();
    // Returns when no callback is pending. Everything below therefore reads the shared state
    // without a user still changing it.
    run.ioc.run();
    const auto end = Clock::now();
    run.report.elapsed = end - start;
    if (run.loopStarted)
        run.report.loopElapsed = end - run.loopStart;

    std::vector<double> all;
    std::size_t index = 0;
    // The same order as the users' step index, so index++ pairs each step with its own latencies.
    for (const auto* steps : {&script.setup, &script.loop}) {
        for (const auto& step : *steps) {
            const auto& latencies = run.latencies[index++];
            // The overall percentiles need the raw values: a median cannot be computed from the
            // medians of the steps.
            all.insert(all.end(), latencies.begin(), latencies.end());
            run.report.perStep.emplace_back(StepLabel(step), Summarise(latencies));
        }
    }
    run.report.overall = Summarise(std::move(all));
    return run.report;
}

void PrintReport(std::ostream& out, const LoadReport& report)
{
    fmt::print(out, "requests: {}  errors: {}  elapsed: {:.2f} s\n", report.requests, report.errors,
               report.elapsed.count());
    fmt::print(out, "requests/s: {:.1f}\n", report.RequestsPerSecond());
    // Zero when the loop did not start or the script has none; this also guards the divisions
    // below.
    if (report.loopElapsed.count() > 0) {
        fmt::print(out, "loop requests/s: {:.1f} ({} requests in {:.2f} s, all users at once)\n",
                   static_cast<double>(report.loopRequests) / report.loopElapsed.count(), report.loopRequests,
                   report.loopElapsed.count());
        fmt::print(out, "loop served/s: {:.1f} (answers with a 2xx status only: {} of {})\n",
                   static_cast<double>(report.loopServed) / report.loopElapsed.count(), report.loopServed,
                   report.loopRequests);
    }
    fmt::print(out, "latency ms: median {:.2f}  p99 {:.2f}  max {:.2f}\n", report.overall.medianMs,
               report.overall.p99Ms, report.overall.maxMs);
    for (const auto& [label, stats] : report.perStep)
        fmt::print(out, "  {}: n={}  median {:.2f}  p99 {:.2f}  max {:.2f}\n", label, stats.count, stats.medianMs,
                   stats.p99Ms, stats.maxMs);
    for (const auto& sample : report.errorSamples)
        fmt::print(out, "error: {}\n", sample);
}

}  // namespace hw::bench
