#include "web/http/request_queue.h"

namespace hw::web::transport {

void RequestQueues::Release(const std::string& key)
{
    std::function<void()> next;
    {
        std::lock_guard lock(mutex_);
        auto it = queues_.find(key);
        if (it == queues_.end())
            return;
        if (it->second.empty()) {
            queues_.erase(it);
            return;
        }
        next = std::move(it->second.front());
        it->second.pop_front();
    }
    next();
}

void RequestQueues::Clear()
{
    // Moved out first: the waiting starts hold connections, which must not die under the lock.
    std::unordered_map<std::string, std::deque<std::function<void()>>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queues_);
    }
}

}  // namespace hw::web::transport
