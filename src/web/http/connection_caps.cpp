/*
 * Counts open connections in all and per client address under one mutex; each successful Take
 * needs exactly one GiveBack.
 */
#include "web/http/connection_caps.h"

namespace hw::web::transport {

bool ConnectionCaps::Take(const std::string& address)
{
    std::lock_guard lock(mutex_);
    auto& forAddress = byAddress_[address];
    if (open_ >= maxConnections_ || forAddress >= maxPerAddress_) {
        // The lookup above creates a zero count for a new address, so a refusal removes it again.
        if (forAddress == 0)
            byAddress_.erase(address);
        return false;
    }
    ++open_;
    ++forAddress;
    return true;
}

void ConnectionCaps::GiveBack(const std::string& address)
{
    std::lock_guard lock(mutex_);
    --open_;
    auto it = byAddress_.find(address);
    if (it != byAddress_.end() && --it->second == 0)
        byAddress_.erase(it);
}

}  // namespace hw::web::transport
