#pragma once
// Slows down the guessing of passwords (logins and the setup password) without locking anyone
// out: after a few failures under one key (an account, a client address), each further attempt
// under that key must wait a little longer after the last failure. An attempt that comes too
// early is answered at once with the time left, without checking the password, so no worker
// thread waits for the delay.
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace hw {

struct ThrottleLimits {
    int freeFailures = 3;                       // failures before any delay
    std::chrono::seconds firstDelay{1};         // the delay after the first failure past those
    std::chrono::seconds maxDelay{60};          // the delay doubles up to this
    std::chrono::seconds forgetAfter{15 * 60};  // a key without failures this long starts afresh
    std::size_t maxKeys = 10000;                // the oldest keys are forgotten past this
};

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit LoginThrottle(ThrottleLimits limits = {}) : limits_(limits) {}

    // The throttle of the server process.
    static LoginThrottle& Shared();

    // Seconds the attempt under these keys must still wait; 0: it may go ahead.
    int SecondsToWait(const std::vector<std::string>& keys, Clock::time_point now = Clock::now());
    // One more failure under each key.
    void Failed(const std::vector<std::string>& keys, Clock::time_point now = Clock::now());
    // The key starts afresh (an account after its correct password).
    void Succeeded(const std::string& key);

    void SetLimits(ThrottleLimits limits);
    // Forgets every failure (a test's fresh start).
    void Clear();

private:
    struct Record {
        int failures = 0;
        Clock::time_point lastFailure;
    };
    Clock::duration DelayAfter(int failures) const;
    void Forget(Clock::time_point now);

    std::mutex mutex_;
    ThrottleLimits limits_;
    std::map<std::string, Record> records_;
};

// Keys of the throttle: the account or the setup password, and the client address when it is
// known (the in-process test driver has none).
std::vector<std::string> LoginKeys(const std::string& loginID, const std::string& clientAddress);
std::vector<std::string> SetupPasswordKeys(const std::string& clientAddress);
std::string AccountKey(const std::string& loginID);
std::string SetupPasswordKey();

// "Too many failed attempts. Try again in N s." (shown as it stands, like "Invalid password").
std::string TooManyAttemptsMessage(int seconds);
// The client address for a log line; "an unknown address" when there is none.
std::string AddressText(const std::string& clientAddress);

}  // namespace hw
