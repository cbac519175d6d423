// The live sessions of a web application by id: creating them (within the caps on sessions
// without a logged-in user), finding them, giving them a new id, and ending them when they idle
// past the time-out, along with the generated files that outgrow their bound.
#pragma once

#include "base/result.h"
#include "web/application_hooks.h"
#include "web/web_settings.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hw::web {

class WebApplication;
class WebSession;

class SessionTable {
public:
    // `application` is the one the sessions belong to; `settings` and `hooks` outlive the table.
    SessionTable(WebApplication& application, const WebSettings& settings, const ApplicationHooks& hooks);
    SessionTable(const SessionTable&) = delete;
    SessionTable& operator=(const SessionTable&) = delete;

    std::chrono::seconds Timeout() const { return std::chrono::seconds(timeout_.load()); }
    void SetTimeout(std::chrono::seconds timeout) { timeout_ = timeout.count(); }

    // A new session with its start page; refused with ServerBusy's text when the caps on sessions
    // without a logged-in user leave no room; throws when a hook fails.
    Result<std::shared_ptr<WebSession>> Create(bool secure, std::string userAgent, std::string clientAddress);
    std::shared_ptr<WebSession> Find(std::string_view id) const;
    std::size_t Count() const;
    std::size_t AnonymousCount() const;  // sessions without a logged-in user
    // The session now answers to its new id only.
    void Rekey(const WebSession& session, const std::string& oldId);
    // Ends a session whose request (holding its lock) asked for it.
    void EndTerminated(WebSession& session);
    // Ends the sessions idle for longer than the time-out at `now` and drops expired generated
    // files; returns how many sessions ended. A session whose request is running is not idle.
    std::size_t SweepIdle(std::chrono::steady_clock::time_point now);
    void EndAll();
    // Gives the memory of the sessions ended since the last call back to the system.
    void ReturnFreedMemory();

private:
    // False when every session that could make room is running a request.
    bool MakeRoomForAnonymousSession(const std::string& clientAddress);
    void BoundCacheSize(const std::vector<std::shared_ptr<WebSession>>& sessions);

    WebApplication& application_;
    const WebSettings& settings_;
    const ApplicationHooks& hooks_;
    std::atomic<long long> timeout_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<WebSession>> sessions_;
    std::atomic<std::size_t> endedSinceTrim_{0};  // sessions ended since memory was last returned
};

}  // namespace hw::web
