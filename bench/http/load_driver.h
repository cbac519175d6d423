// A load driver for whole HTTP flows: N virtual users, each on its own keep-alive connection,
// run a script of requests against a server on this machine and the latencies are collected.
//
// A script has setup steps (run once per user, e.g. open a session and log in) and loop steps
// (repeated until the request budget or the time is used up, e.g. fire page events). Each user
// keeps a cookie jar and a set of variables; "{{name}}" in a step's path, body or header values
// is replaced by the user's variable, which a step's extract rules or onResponse fill in from
// earlier answers (a page instance id, a CSRF token).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace hw::bench {

struct LoadResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;
};

struct VirtualUser {
    int id = 0;
    std::map<std::string, std::string> cookies;  // sent back as one Cookie header
    std::map<std::string, std::string> vars;     // "{{name}}" placeholders
};

// The first capture group of pattern, searched in an answer's body, is stored in the variable.
struct ExtractRule {
    std::string variable;
    std::regex pattern;
};

struct LoadStep {
    std::string name;  // label in the report; "METHOD path" when empty
    std::string method = "GET";
    std::string path;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    int expectStatus = 0;              // 0: any status below 400 counts as success
    std::vector<ExtractRule> extract;  // run on this step's successful answers
    // Called after a successful answer; may read tokens into user.vars. Return false to count
    // the request as failed.
    std::function<bool(const LoadResponse&, VirtualUser&)> onResponse;
    // Waits this long before sending the step (a user trying again after "busy"), when pauseWhen
    // is unset or says so for this user.
    std::chrono::milliseconds pauseBefore{0};
    // Plus up to this much, different for each user and step, so that users turned away together
    // do not all come back at the same moment.
    std::chrono::milliseconds pauseJitter{0};
    std::function<bool(const VirtualUser&)> pauseWhen;
};

struct LoadScript {
    std::vector<LoadStep> setup;
    std::vector<LoadStep> loop;
    std::vector<std::pair<std::string, std::string>> headers;  // sent with every request
};

struct LoadOptions {
    std::string host = "127.0.0.1";  // must be a loopback address
    uint16_t port = 8888;
    int connections = 16;                       // virtual users, one connection each
    std::size_t maxRequests = 10000;            // all users together, setup steps included
    std::chrono::milliseconds duration{10000};  // of the loop: no new request starts after this
    std::chrono::milliseconds requestTimeout{30000};
};

struct LatencyStats {
    std::size_t count = 0;
    double medianMs = 0, p99Ms = 0, maxMs = 0;
};

struct LoadReport {
    std::size_t requests = 0;  // answered, successful or not
    std::size_t errors = 0;    // transport failures, unexpected status, rejected by onResponse
    std::chrono::duration<double> elapsed{0};
    // The loop alone: from the moment every user has finished its setup steps.
    std::size_t loopRequests = 0;
    std::size_t loopServed = 0;  // of them, answered with a 2xx status
    std::chrono::duration<double> loopElapsed{0};
    LatencyStats overall;
    std::vector<std::pair<std::string, LatencyStats>> perStep;  // in script order
    std::vector<std::string> errorSamples;                      // the first few, for diagnosis

    double RequestsPerSecond() const;
};

// Runs the script; throws std::invalid_argument when the host is not a loopback address or
// the script has no steps.
LoadReport RunLoad(const LoadOptions& options, const LoadScript& script);

void PrintReport(std::ostream& out, const LoadReport& report);

// Replaces "{{name}}" with vars[name]; unknown names become empty.
std::string Substitute(const std::string& text, const std::map<std::string, std::string>& vars);

}  // namespace hw::bench
