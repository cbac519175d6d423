// The queues of requests by key: requests with the same key are handled one at a time, in
// arrival order; those waiting hold no worker, only the start of their handling.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace hw::web::transport {

class RequestQueues {
public:
    explicit RequestQueues(std::size_t maxWaitingPerKey) : maxWaitingPerKey_(maxWaitingPerKey) {}

    enum class Admission {
        RunNow,   // no request of the key runs: this one does, and the key is taken
        Waiting,  // `start` runs when the requests before it are done
        Full,     // past the cap on waiting requests: refused
    };

    // Any thread.
    template <class Start>
    Admission Admit(const std::string& key, Start&& start)
    {
        std::lock_guard lock(mutex_);
        auto [it, first] = queues_.try_emplace(key);
        if (first)
            return Admission::RunNow;
        if (it->second.size() >= maxWaitingPerKey_)
            return Admission::Full;
        it->second.emplace_back(std::forward<Start>(start));
        return Admission::Waiting;
    }

    // The running request of `key` is done: the next one starts (on this thread), or the key is
    // free again.
    void Release(const std::string& key);

    // Drops every waiting request (the server stops).
    void Clear();

private:
    const std::size_t maxWaitingPerKey_;
    std::mutex mutex_;
    // Keys with a request running, and the starts of those waiting behind it.
    std::unordered_map<std::string, std::deque<std::function<void()>>> queues_;
};

}  // namespace hw::web::transport
