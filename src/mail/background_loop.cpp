/*
 * Repeats a callback on a thread of its own. Wake and Stop set flags under the mutex and signal
 * the condition variable; Run calls the callback without the lock, then waits on those flags, with
 * both deadlines measured from the round's start.
 */
#include "mail/background_loop.h"

namespace hw {

// thread_ is declared last, so the mutex and flags that Run uses exist before the thread starts.
BackgroundLoop::BackgroundLoop(Round round, std::chrono::milliseconds interval, std::chrono::milliseconds minimumGap)
    : round_(std::move(round)), interval_(interval), minimumGap_(minimumGap), thread_([this] { Run(); })
{}

BackgroundLoop::~BackgroundLoop()
{
    Stop();
}

void BackgroundLoop::Wake()
{
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

void BackgroundLoop::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

bool BackgroundLoop::Stopping() const
{
    std::lock_guard lock(mutex_);
    return stopping_;
}

void BackgroundLoop::Run()
{
    using Clock = std::chrono::steady_clock;
    while (true) {
        const Clock::time_point started = Clock::now();
        round_();
        std::unique_lock lock(mutex_);
        // A wake-up during the round asks for another one after the gap.
        changed_.wait_until(lock, started + interval_, [this] { return stopping_ || woken_; });
        if (stopping_)
            return;
        changed_.wait_until(lock, started + minimumGap_, [this] { return stopping_; });
        if (stopping_)
            return;
        // Cleared only after the gap, so wake-ups during it are served by the same coming round.
        woken_ = false;
    }
}

}  // namespace hw
