#pragma once
// The server controller: the one object per process that holds the web application's settings
// and answers its process-wide events (creation, the cache folder, each browser's identification
// and every new session).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "web/http/http_server.h"
#include "web/page.h"
#include "web/web_application.h"
#include "web/web_session.h"

namespace hw {

// Where the server finds its files. DefaultServerPaths gives the installation's; tests use
// folders of their own.
struct ServerPaths {
    std::string programFolder;   // "SSL.ini", the PEM files and "wwwroot"; ends in "/"
    std::string machineIniFile;  // the machine options file
    std::string tempFolder;      // the system temporary folder; ends in "/"
};

// $TMPDIR, else "/tmp", with a trailing "/".
std::string SystemTempFolder();
// Common Documents + "Tallybrook/" + "TBHourwise.ini"; Documents + "Tallybrook/" stands in for
// Common Documents when it cannot be found, as for the options object.
std::string MachineOptionsFile();
ServerPaths DefaultServerPaths(const std::string& programFolder);

// "WebServerPort" of section "Options": 8888 when missing, kept in 16 bits; a stored 0 stays
// 0 (the system then chooses the port). `error` is set, and the port is 8888, when the file
// exists but cannot be read.
struct WebPortReading {
    uint16_t port = 8888;
    std::string error;
};
WebPortReading ReadWebServerPort(const std::string& machineIniFile);

// Section "SSL" of "SSL.ini". A missing file means no HTTPS; a port of 0 or less is stored as
// 0. Throws ConfigError when the file exists but cannot be read.
struct SslSettings {
    uint16_t port = 0;
    std::string certificatePassword;
};
SslSettings ReadSslSettings(const std::string& sslIniFile);

// Limits that keep a server reachable by anyone from being run out of memory, descriptors or
// database connections; section "Options" of the machine options file. A missing, unreadable
// or out-of-range value gives the default.
struct ServerLimits {
    int dbPoolSize = 20;                               // "DBPoolSize": open database connections
    std::size_t maxAnonymousSessions = 1000;           // "MaxAnonymousSessions"
    std::size_t maxAnonymousSessionsPerAddress = 100;  // "MaxAnonymousSessionsPerAddress"
    // The listeners' limits; keys of the same names, the body in KiB, the times in seconds.
    // Unset (0): the listener's own defaults (web::ListenerOptions).
    std::size_t maxConnections = 0;            // "MaxConnections"
    std::size_t maxConnectionsPerAddress = 0;  // "MaxConnectionsPerAddress"
    int workerThreads = 0;                     // "WorkerThreads"
    std::size_t maxQueuedPerSession = 0;       // "MaxQueuedPerSession"
    std::size_t maxRequestBodyKiB = 0;         // "MaxRequestBodyKiB"
    int requestHeadTimeout = 0;                // "RequestHeadTimeout"
    int readTimeout = 0;                       // "ReadTimeout"
    // Reports run at once (the rest wait in line); 0: the processor cores less one.
    int concurrentReports = 0;  // "ConcurrentReports"
};
ServerLimits ReadServerLimits(const std::string& machineIniFile);

// How a new browser session gets its session object and first page. UserSessionHooks gives the
// real ones: a TIWUserSession and the login page.
struct SessionHooks {
    // Attaches the session object; returns the web port its options name.
    std::function<uint16_t(web::WebSession&)> attach;
    std::function<std::unique_ptr<web::Page>(web::WebSession&)> startPage;
    // The start of every request of a session (WebApplication::OnRequestStart); may be empty.
    std::function<bool(web::WebSession&)> requestStart;
};
SessionHooks UserSessionHooks(const std::string& programFolder);

class TIWServerController {
public:
    // Settings fixed by the system.
    static constexpr std::string_view AppName = "Hourwise";
    static constexpr std::string_view Description = "Hourwise Web Application";
    static constexpr std::string_view CharSet = "UTF-8";
    static constexpr std::chrono::minutes SessionTimeout{5};
    static constexpr std::chrono::minutes CacheExpiry{2};
    static constexpr std::string_view StaticFolderName = "wwwroot";
    // Static text files are gzipped for browsers that accept it; pages are not (see docs/web.md).
    static constexpr bool Compression = true;
    static constexpr bool HistoryEnabled = false;
    static constexpr bool ShowLoadingAnimation = true;
    static constexpr bool PageTransitions = false;
    static constexpr bool LogRequests = false;
    static constexpr bool AcceptPlainWhenHttps = true;
    static constexpr uint16_t DefaultWebPort = 8888;
    static constexpr std::chrono::milliseconds TimerInterval{1000};

    TIWServerController(ServerPaths paths, SessionHooks hooks);
    // Ends every session and removes the cache folder with the files generated in it.
    ~TIWServerController();
    TIWServerController(const TIWServerController&) = delete;
    TIWServerController& operator=(const TIWServerController&) = delete;

    // Session time-out and the HTTPS settings of "SSL.ini" in the program folder. Throws
    // ConfigError when "SSL.ini" exists but cannot be read.
    void IWServerControllerBaseCreate();
    // Makes a folder of its own in the system temporary folder (created when missing) the cache
    // folder, then builds the web application. Throws std::exception when the folder cannot be
    // made.
    void Loaded();
    // Attaches a new session object; the web port becomes the one its options name.
    void IWServerControllerBaseNewSession(web::WebSession& session);
    // Replaces the browser's identification when it is served with another profile.
    void IWServerControllerBaseBrowserCheck(web::WebSession& session, std::string& userAgent);
    // Once, one second after start: the web port from the machine options file (a stored 0 stays
    // 0); then the timer stops for good. The running listener keeps its port.
    void Timer1Timer();
    bool TimerEnabled() const { return timerEnabled_; }

    // The web port setting. Written by the window, the timer and every new session; a single
    // whole-value store each.
    uint16_t WebPort() const { return webPort_.load(); }
    void SetWebPort(uint16_t port) { webPort_.store(port); }
    uint16_t SSLPort() const { return sslPort_; }
    const std::string& SSLCertificatePassword() const { return sslCertificatePassword_; }
    std::chrono::minutes SessionTimeOut() const { return sessionTimeout_; }
    const ServerLimits& Limits() const { return limits_; }
    const std::string& CacheFolder() const { return cacheFolder_; }
    const ServerPaths& Paths() const { return paths_; }

    // The web application built by Loaded.
    bool IsLoaded() const { return application_ != nullptr; }
    web::WebApplication& Application();

    // The listener set-up: plain HTTP on `address` and the web port, HTTPS on the HTTPS port
    // with cert.pem, key.pem and root.pem of the program folder when that port is set.
    web::ListenerOptions ListenerSetup(const std::string& address,
                                       std::function<void(const std::string&)> debugLog) const;

private:
    ServerPaths paths_;
    SessionHooks hooks_;
    std::atomic<uint16_t> webPort_{DefaultWebPort};
    uint16_t sslPort_ = 0;
    std::string sslCertificatePassword_;
    std::chrono::minutes sessionTimeout_{SessionTimeout};
    ServerLimits limits_;
    std::string cacheFolder_;
    bool timerEnabled_ = true;
    std::unique_ptr<web::WebApplication> application_;
};

}  // namespace hw
