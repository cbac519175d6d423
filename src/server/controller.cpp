/*
 * Reads the machine options and "SSL.ini" and turns them into settings for the database pool, the
 * report queue, the web application and the listeners. IWServerControllerBaseCreate has to run
 * first, as it fills the limits and the HTTPS port that Loaded and ListenerSetup hand on. Loaded
 * then makes the cache folder and the application, whose callbacks lead back into the controller.
 * ListenerSetup comes after both, so that it can pick up the application's quick handler. The web
 * port stands apart: the timer and new sessions replace it while the server runs.
 */
#include "server/controller.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "config/config_error.h"
#include "config/folders.h"
#include "config/ini_file.h"
#include "data/db/pool.h"
#include "data/format_settings.h"
#include "data/password_hash.h"
#include "reports/report_queue.h"
#include "server/browser_check.h"

namespace hw {
namespace {

constexpr const char* kOptions = "Options";
constexpr const char* kSsl = "SSL";

}  // namespace

std::string SystemTempFolder()
{
    // A TMPDIR that is set but empty counts as missing, so both cases give "/tmp/".
    const char* tmpdir = std::getenv("TMPDIR");
    return IncludeTrailingPathDelimiter(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp");
}

std::string MachineOptionsFile()
{
    // In the fallback the folder name occurs twice: a personal folder "/home/u/" gives
    // "/home/u/Tallybrook/Tallybrook/TBHourwise.ini".
    std::string commonDocuments;
    if (auto folder = GetSpecialFolder(CSIDL_COMMON_DOCUMENTS))
        commonDocuments = *folder;
    else
        commonDocuments = GetSpecialFolder(CSIDL_PERSONAL).value_or("/") + "Tallybrook/";
    return commonDocuments + "Tallybrook/TBHourwise.ini";
}

ServerPaths DefaultServerPaths(const std::string& programFolder)
{
    return {IncludeTrailingPathDelimiter(programFolder), MachineOptionsFile(), SystemTempFolder()};
}

WebPortReading ReadWebServerPort(const std::string& machineIniFile)
{
    try {
        const IniFile ini = IniFile::Open(machineIniFile, ServerFormatSettings());
        // The cast keeps the low 16 bits, so a stored 73616 becomes 8080.
        return {static_cast<uint16_t>(ini.ReadInteger(kOptions, "WebServerPort", TIWServerController::DefaultWebPort)),
                {}};
    } catch (const ConfigError& e) {
        return {TIWServerController::DefaultWebPort, e.what()};
    }
}

ServerLimits ReadServerLimits(const std::string& machineIniFile)
{
    ServerLimits limits;
    try {
        const IniFile ini = IniFile::Open(machineIniFile, ServerFormatSettings());
        // The current default doubles as the fallback for a missing key, and a stored 0 or 1001
        // fails the range check, so in these cases 20 stays.
        const int pool = ini.ReadInteger(kOptions, "DBPoolSize", limits.dbPoolSize);
        if (pool >= 1 && pool <= 1000)
            limits.dbPoolSize = pool;
        const int all = ini.ReadInteger(kOptions, "MaxAnonymousSessions", 0);
        if (all >= 1)
            limits.maxAnonymousSessions = static_cast<std::size_t>(all);
        const int perAddress = ini.ReadInteger(kOptions, "MaxAnonymousSessionsPerAddress", 0);
        if (perAddress >= 1)
            limits.maxAnonymousSessionsPerAddress = static_cast<std::size_t>(perAddress);
        // A value outside its range is ignored: the default stays.
        auto bounded = [&ini](const char* key, int low, int high) {
            // 0 lies below each `low` passed here, so a missing key and an out-of-range value end
            // alike: WorkerThreads=300 gives 0, which ListenerSetup takes as "keep the listener's
            // default".
            const int value = ini.ReadInteger(kOptions, key, 0);
            return value >= low && value <= high ? value : 0;
        };
        limits.maxConnections = static_cast<std::size_t>(bounded("MaxConnections", 1, 100000));
        limits.maxConnectionsPerAddress = static_cast<std::size_t>(bounded("MaxConnectionsPerAddress", 1, 100000));
        limits.workerThreads = bounded("WorkerThreads", 1, 256);
        limits.maxQueuedPerSession = static_cast<std::size_t>(bounded("MaxQueuedPerSession", 1, 1000));
        // Counted in KiB, so the upper bound stands for 1 GiB; ListenerSetup converts to bytes,
        // 2048 becoming 2097152.
        limits.maxRequestBodyKiB = static_cast<std::size_t>(bounded("MaxRequestBodyKiB", 1, 1024 * 1024));
        limits.requestHeadTimeout = bounded("RequestHeadTimeout", 1, 600);
        limits.readTimeout = bounded("ReadTimeout", 1, 3600);
        limits.concurrentReports = bounded("ConcurrentReports", 1, 64);
    } catch (const ConfigError&) {
        // The sessions report the unreadable file themselves; the limits stay at their defaults.
    }
    return limits;
}

SslSettings ReadSslSettings(const std::string& sslIniFile)
{
    // A ConfigError is not caught here, unlike in the two readers above, so it also leaves
    // IWServerControllerBaseCreate and HTTPS is not silently dropped.
    const IniFile ini = IniFile::Open(sslIniFile, ServerFormatSettings());
    SslSettings settings;
    // Read as an int and tested before the cast: 70000 gives 0, where a bare cast would give port
    // 4464.
    const int port = ini.ReadInteger(kSsl, "SSLPort", 0);
    // A port beyond 16 bits cannot be listened on; it counts as no HTTPS like 0 does.
    settings.port = port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
    settings.certificatePassword = ini.ReadString(kSsl, "SSLCertificatePassword", "");
    return settings;
}

TIWServerController::TIWServerController(ServerPaths paths, SessionHooks hooks)
    : paths_(std::move(paths)), hooks_(std::move(hooks))
{}

TIWServerController::~TIWServerController()
{
    // The application goes first: its sessions end while the cache folder still exists, and its
    // callbacks use this controller.
    application_.reset();
    if (!cacheFolder_.empty()) {
        // The folder is ours alone (made by mkdtemp); what cannot be removed stays for the
        // system's own clean-up of the temporary folder.
        std::error_code ignored;
        std::filesystem::remove_all(cacheFolder_, ignored);
    }
}

void TIWServerController::IWServerControllerBaseCreate()
{
    sessionTimeout_ = SessionTimeout;
    limits_ = ReadServerLimits(paths_.machineIniFile);
    // Logins waiting for a hash must leave request threads for everyone else.
    SetPasswordHashThreads(limits_.workerThreads > 0 ? limits_.workerThreads : web::ListenerOptions{}.workerThreads);
    ReportQueue::ConfigureShared(limits_.concurrentReports);
    // The current limits are read back first, so that only maxConnections changes and the pool's
    // other limits keep their values.
    db::PoolLimits pool = db::ConnectionPool::Shared().Limits();
    pool.maxConnections = limits_.dbPoolSize;
    db::ConnectionPool::Shared().SetLimits(pool);
    // This read may throw; the limits above are then already in force, and sslPort_ keeps its
    // earlier value.
    const SslSettings ssl = ReadSslSettings(paths_.programFolder + "SSL.ini");
    sslPort_ = ssl.port;
    sslCertificatePassword_ = ssl.certificatePassword;
}

void TIWServerController::Loaded()
{
    std::filesystem::create_directories(paths_.tempFolder);
    // A fresh folder of our own (mode 0700) under a name nobody can take first, so that the
    // files generated for browsers are neither readable by other accounts nor mixed with the
    // files of other programs.
    std::string pattern = paths_.tempFolder + "hourwise-cache-XXXXXX";
    // mkdtemp writes the final name over the six X's, so it needs a writable, null-terminated
    // copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(),
                                "Could not create the cache folder in " + paths_.tempFolder);
    // Set only once the folder exists: the destructor deletes whatever this names and skips the
    // clean-up while it is empty.
    cacheFolder_ = IncludeTrailingPathDelimiter(buffer.data());

    web::WebSettings settings;
    settings.applicationName = std::string(AppName);
    settings.sessionTimeout = sessionTimeout_;
    settings.cacheExpiry = CacheExpiry;
    settings.cacheFolder = cacheFolder_;
    settings.staticFolder = paths_.programFolder + std::string(StaticFolderName);
    settings.maxAnonymousSessions = limits_.maxAnonymousSessions;
    settings.maxAnonymousSessionsPerAddress = limits_.maxAnonymousSessionsPerAddress;
    application_ = std::make_unique<web::WebApplication>(std::move(settings));
    // The callbacks hold a bare `this`, so the controller has to outlive the application.
    application_->OnBrowserCheck = [this](web::WebSession& session, std::string& userAgent) {
        IWServerControllerBaseBrowserCheck(session, userAgent);
    };
    application_->OnNewSession = [this](web::WebSession& session) { IWServerControllerBaseNewSession(session); };
    application_->CreateStartPage = hooks_.startPage;
    application_->OnRequestStart = hooks_.requestStart;
}

void TIWServerController::IWServerControllerBaseNewSession(web::WebSession& session)
{
    // A missing `attach` shows up here, at the first new session, and not already in Loaded.
    if (!hooks_.attach)
        throw std::logic_error("The server controller has no session object to attach");
    SetWebPort(hooks_.attach(session));
}

void TIWServerController::IWServerControllerBaseBrowserCheck(web::WebSession&, std::string& userAgent)
{
    const BrowserProfile served = CheckBrowser(userAgent);
    // The string is rewritten in place only when the profiles differ; a browser served as itself
    // keeps its exact identification.
    if (served != IdentifyBrowser(userAgent))
        userAgent = UserAgentOf(served);
}

void TIWServerController::Timer1Timer()
{
    if (!timerEnabled_)
        return;
    // Cleared before the file is read, so a failed reading is not tried again at the next tick.
    timerEnabled_ = false;
    const WebPortReading reading = ReadWebServerPort(paths_.machineIniFile);
    // An unreadable file leaves the setting as it is rather than putting a made-up port in it.
    if (reading.error.empty())
        SetWebPort(reading.port);
}

web::WebApplication& TIWServerController::Application()
{
    if (!application_)
        throw std::logic_error("The server controller has not been loaded");
    return *application_;
}

web::ListenerOptions TIWServerController::ListenerSetup(const std::string& address,
                                                        std::function<void(const std::string&)> debugLog) const
{
    web::ListenerOptions options;
    options.address = address;
    // A snapshot: a later SetWebPort does not reach options already returned.
    options.httpPort = WebPort();
    options.httpsPort = sslPort_;
    if (sslPort_ > 0) {
        options.certFile = paths_.programFolder + "cert.pem";
        options.keyFile = paths_.programFolder + "key.pem";
        options.rootFile = paths_.programFolder + "root.pem";
        options.keyPassword = sslCertificatePassword_;
    }
    options.acceptPlainWhenHttps = AcceptPlainWhenHttps;
    options.compress = Compression;
    // 0 means unset, so this test and those that follow leave the value ListenerOptions starts
    // with rather than storing a limit of nothing.
    if (limits_.maxConnections > 0)
        options.maxConnections = limits_.maxConnections;
    if (limits_.maxConnectionsPerAddress > 0)
        options.maxConnectionsPerAddress = limits_.maxConnectionsPerAddress;
    if (limits_.workerThreads > 0)
        options.workerThreads = limits_.workerThreads;
    if (limits_.maxQueuedPerSession > 0)
        options.maxQueuedPerKey = limits_.maxQueuedPerSession;
    if (limits_.maxRequestBodyKiB > 0)
        options.maxBodyBytes = limits_.maxRequestBodyKiB * 1024;
    if (limits_.requestHeadTimeout > 0)
        options.headTimeout = std::chrono::seconds(limits_.requestHeadTimeout);
    if (limits_.readTimeout > 0)
        options.readTimeout = std::chrono::seconds(limits_.readTimeout);
    options.queueKey = &web::WebApplication::RequestQueueKey;
    // Before Loaded there is no application, and the quick handler keeps its initial value.
    if (application_)
        options.quickHandler = application_->QuickHandlerOf();
    options.debugLog = std::move(debugLog);
    return options;
}

}  // namespace hw
