#include "session/login_throttle.h"

#include <algorithm>

namespace hw {

LoginThrottle& LoginThrottle::Shared()
{
    static LoginThrottle throttle;
    return throttle;
}

void LoginThrottle::SetLimits(ThrottleLimits limits)
{
    std::lock_guard lock(mutex_);
    limits_ = limits;
}

void LoginThrottle::Clear()
{
    std::lock_guard lock(mutex_);
    records_.clear();
}

LoginThrottle::Clock::duration LoginThrottle::DelayAfter(int failures) const
{
    const int past = failures - limits_.freeFailures;
    if (past <= 0)
        return Clock::duration::zero();
    Clock::duration delay = limits_.firstDelay;
    for (int i = 1; i < past && delay < limits_.maxDelay; ++i)
        delay *= 2;
    return std::min<Clock::duration>(delay, limits_.maxDelay);
}

int LoginThrottle::SecondsToWait(const std::vector<std::string>& keys, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    Clock::duration wait = Clock::duration::zero();
    for (const std::string& key : keys) {
        auto it = records_.find(key);
        if (it == records_.end())
            continue;
        const Clock::time_point allowed = it->second.lastFailure + DelayAfter(it->second.failures);
        if (allowed > now)
            wait = std::max(wait, allowed - now);
    }
    // Rounded up: "try again in 0 seconds" would be refused once more.
    return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(wait).count());
}

void LoginThrottle::Failed(const std::vector<std::string>& keys, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    for (const std::string& key : keys) {
        Record& record = records_[key];
        if (record.failures > 0 && now - record.lastFailure >= limits_.forgetAfter)
            record.failures = 0;
        ++record.failures;
        record.lastFailure = now;
    }
    if (records_.size() > limits_.maxKeys)
        Forget(now);
}

void LoginThrottle::Succeeded(const std::string& key)
{
    std::lock_guard lock(mutex_);
    records_.erase(key);
}

// Quiet keys go first; past the bound the keys with the oldest failure go too, so that a flood
// of made-up names cannot grow the table without end.
void LoginThrottle::Forget(Clock::time_point now)
{
    std::erase_if(records_, [&](const auto& entry) { return now - entry.second.lastFailure >= limits_.forgetAfter; });
    if (records_.size() <= limits_.maxKeys)
        return;
    std::vector<std::pair<Clock::time_point, std::string>> byAge;
    byAge.reserve(records_.size());
    for (const auto& [key, record] : records_)
        byAge.emplace_back(record.lastFailure, key);
    std::sort(byAge.begin(), byAge.end());
    for (std::size_t i = 0; i < byAge.size() && records_.size() > limits_.maxKeys / 2; ++i)
        records_.erase(byAge[i].second);
}

namespace {

std::vector<std::string> WithAddress(std::string key, const std::string& clientAddress)
{
    std::vector<std::string> keys = {std::move(key)};
    if (!clientAddress.empty())
        keys.push_back("address:" + clientAddress);
    return keys;
}

}  // namespace

std::vector<std::string> LoginKeys(const std::string& loginID, const std::string& clientAddress)
{
    return WithAddress(AccountKey(loginID), clientAddress);
}

std::vector<std::string> SetupPasswordKeys(const std::string& clientAddress)
{
    return WithAddress(SetupPasswordKey(), clientAddress);
}

std::string AccountKey(const std::string& loginID)
{
    return "account:" + loginID;
}

std::string SetupPasswordKey()
{
    return "setup-password";
}

std::string TooManyAttemptsMessage(int seconds)
{
    return "Too many failed attempts. Try again in " + std::to_string(seconds) + " s.";
}

std::string AddressText(const std::string& clientAddress)
{
    return clientAddress.empty() ? "an unknown address" : clientAddress;
}

}  // namespace hw
