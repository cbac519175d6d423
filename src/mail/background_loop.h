#pragma once
// A thread of the server that does one kind of background work (sending the outbox, the
// reminder check): a round at start, then whenever woken or when the interval has passed, with
// at least `minimumGap` between rounds so that many wake-ups cost one round.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace hw {

class BackgroundLoop {
public:
    using Round = std::function<void()>;

    BackgroundLoop(Round round, std::chrono::milliseconds interval,
                   std::chrono::milliseconds minimumGap = std::chrono::milliseconds(0));
    // Stops: waits for a running round to end.
    ~BackgroundLoop();
    BackgroundLoop(const BackgroundLoop&) = delete;
    BackgroundLoop& operator=(const BackgroundLoop&) = delete;

    // Asks for a round soon (after the minimum gap). Callable from any thread; never waits for
    // the round.
    void Wake();
    // Ends the loop after the running round; rounds may ask Stopping() to end early.
    void Stop();
    bool Stopping() const;

private:
    void Run();

    Round round_;
    std::chrono::milliseconds interval_;
    std::chrono::milliseconds minimumGap_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace hw
