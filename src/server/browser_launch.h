#pragma once
// Opening the system's default browser at this server.
#include <cstdint>
#include <functional>
#include <string>

namespace hw {

// "http://127.0.0.1" + ":" + port (left out for 80) + "/".
std::string StartUrl(uint16_t port);
// "https://127.0.0.1:" + port + "/".
std::string SecureStartUrl(uint16_t port);

// Opens `url` in a browser; `onError` receives the text to show when that fails, possibly on
// another thread and after the call has returned.
using BrowserLauncher = std::function<void(const std::string& url, std::function<void(const std::string&)> onError)>;

// Runs xdg-open (no shell) with the URL. `onError` is called at once when xdg-open cannot be
// started, and from a waiting thread when it ends with a failure status (xdg-open may wait for
// the browser, so the caller is not held up).
void LaunchWithXdgOpen(const std::string& url, std::function<void(const std::string&)> onError);

}  // namespace hw
