// The settings of a web application, and the refusal of a new session when the server is full.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace hw::web {

struct WebSettings {
    std::string applicationName = "Web Application";
    std::chrono::seconds sessionTimeout{5 * 60};
    std::chrono::seconds cacheExpiry{2 * 60};  // generated files older than this are dropped
    std::filesystem::path cacheFolder;         // empty: the system temporary folder
    // Generated files of all sessions together; past it the oldest go first (at the sweep).
    std::uintmax_t cacheMaxBytes = std::uintmax_t{1024} * 1024 * 1024;
    std::filesystem::path staticFolder;  // empty: no static files
    std::vector<std::string> styleSheets{"/core-style.css"};
    // How often idle sessions are swept; zero: no sweeping thread (call SweepIdleSessions).
    std::chrono::milliseconds sweepInterval{1000};
    // Sessions without a logged-in user, in all and per client address. A new session past a
    // cap ends the least recently used idle one of them; when every one is running a request,
    // the browser gets the "server busy" page (503). Zero: no cap.
    std::size_t maxAnonymousSessions = 1000;
    std::size_t maxAnonymousSessionsPerAddress = 100;
};

// Thrown by NewSession when the caps on sessions without a logged-in user leave no room.
class ServerBusy : public std::runtime_error {
public:
    ServerBusy() : std::runtime_error("The server is busy. Please try again in a moment.") {}
};

}  // namespace hw::web
