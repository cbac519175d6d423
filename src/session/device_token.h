#pragma once
// Known-browser tokens. After a login the browser is given a long-lived cookie holding a token
// bound to the account: the issue time and an HMAC over the account and that time under a key
// of this machine. A later login to the same account that presents a valid token is the owner's
// browser to the login throttle, which then lets it through on a budget of its own even from an
// address it has never seen (LoginAttempt::device).
//
// A token names no account (the login names it), so the cookie tells nothing to whoever reads
// it; one browser keeps tokens for a few accounts at once (a shared computer).
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "session/login_throttle.h"

namespace hw {

class DeviceTokens {
public:
    using Clock = std::chrono::system_clock;

    static constexpr std::string_view kCookieName = "hw_browser";
    static constexpr std::chrono::hours kLifetime{90 * 24};  // a login renews it
    static constexpr std::size_t kMaxAccounts = 4;           // tokens one cookie holds

    // `key`: the secret bytes (32 from MachineDeviceTokens).
    explicit DeviceTokens(std::string key);

    // The cookie's value after a login to `accountKey` (ThrottleAccountKey): a new token for it
    // first, then the cookie's still valid tokens of other accounts, up to kMaxAccounts in all.
    std::string Renewed(std::string_view cookie, std::string_view accountKey, Clock::time_point now) const;

    // Trusted when one of the cookie's tokens was issued for `accountKey` by this key, less than
    // kLifetime ago (and not in the future). Anything else (none, malformed, forged, another
    // account's, expired) is not trusted.
    DeviceVerdict Check(std::string_view cookie, std::string_view accountKey, Clock::time_point now) const;

private:
    bool Valid(std::string_view token, std::string_view accountKey, Clock::time_point now) const;
    std::string Token(std::string_view accountKey, long long issued) const;
    std::string key_;
};

// The tokens of this machine. The key lives in `machineDataPath` + kDeviceKeyFileName (mode
// 0600, outside the data folder of the databases), made from random bytes on first use. nullptr
// when it can neither be read nor made: `log` is then told why (once per distinct reason), and
// logins go on without known browsers.
const DeviceTokens* MachineDeviceTokens(const std::string& machineDataPath,
                                        const std::function<void(const std::string&)>& log);

inline constexpr const char* kDeviceKeyFileName = "BrowserKey.dat";

}  // namespace hw
