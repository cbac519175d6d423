// The caps on open connections, in all and per client address, and the place a connection holds
// under them for as long as it lives.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace hw::web::transport {

class ConnectionCaps {
public:
    ConnectionCaps(std::size_t maxConnections, std::size_t maxPerAddress)
        : maxConnections_(maxConnections), maxPerAddress_(maxPerAddress)
    {}

    // A place for a new connection from `address`; false when a cap is reached.
    bool Take(const std::string& address);
    void GiveBack(const std::string& address);

private:
    const std::size_t maxConnections_;
    const std::size_t maxPerAddress_;
    // Taken on an I/O thread; given back wherever the last reference to a connection dies.
    std::mutex mutex_;
    std::size_t open_ = 0;
    std::unordered_map<std::string, std::size_t> byAddress_;
};

// Holds one of the places taken for as long as its connection lives.
class ConnectionSlot {
public:
    ConnectionSlot(ConnectionCaps& caps, std::string address) : caps_(caps), address_(std::move(address)) {}
    ~ConnectionSlot() { caps_.GiveBack(address_); }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

private:
    ConnectionCaps& caps_;
    std::string address_;
};

}  // namespace hw::web::transport
