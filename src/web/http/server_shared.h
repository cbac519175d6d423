// What every connection of one server shares: the settings, the request handler, the workers,
// the file cache, the caps on connections, the request queues and the debug log. Owned by the
// server, which outlives all connections (they die with the I/O contexts).
#pragma once

#include "web/http/connection_caps.h"
#include "web/http/http_content.h"
#include "web/http/http_server.h"
#include "web/http/request_queue.h"

#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

namespace hw::web::transport {

struct ServerShared {
    ServerShared(const ListenerOptions& options, const RequestHandler& handler)
        : options(options),
          handler(handler),
          files(options.fileCacheBytes, options.maxCachedFileBytes),
          caps(options.maxConnections, options.maxConnectionsPerAddress),
          queues(options.maxQueuedPerKey)
    {}

    const ListenerOptions& options;
    const RequestHandler& handler;
    boost::asio::thread_pool* workers = nullptr;
    FileCache files;
    ConnectionCaps caps;
    RequestQueues queues;
    std::atomic<std::size_t> refusing{0};  // connections past the caps being told so

    // One line to the debug log, if there is one; any thread.
    void Log(const std::string& line)
    {
        if (!options.debugLog)
            return;
        std::lock_guard lock(logMutex_);
        options.debugLog(line);
    }

private:
    std::mutex logMutex_;
};

}  // namespace hw::web::transport
