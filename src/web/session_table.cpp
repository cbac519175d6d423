/*
 * Keeps the sessions in a map from id to shared pointer: Create registers a session once its start
 * page stands, Find hands it out, and the other paths end it. mutex_ guards the map, a session's
 * requestMutex_ its running request. A session being ended leaves the map under mutex_, and End()
 * runs after that lock is released. While mutex_ is held, request locks are only tried, never
 * waited for, because a running request may need mutex_ itself, as in EndTerminated.
 */
#include "web/session_table.h"

#include "web/page.h"
#include "web/scope_exit.h"
#include "web/text_util.h"
#include "web/web_session.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace hw::web {

SessionTable::SessionTable(WebApplication& application, const WebSettings& settings, const ApplicationHooks& hooks)
    : application_(application), settings_(settings), hooks_(hooks), timeout_(settings.sessionTimeout.count())
{}

// The memory of ended sessions goes back to the system: without this, glibc keeps the freed
// pages of its per-thread arenas, and a burst of sessions leaves the process at its peak size.
void SessionTable::ReturnFreedMemory()
{
    // Reading and clearing the counter in one step means a session ended during the trim counts
    // toward the next call.
    if (endedSinceTrim_.exchange(0) == 0)
        return;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Ends anonymous sessions, the longest unused first, until both caps leave a place for one more; a
// cap of 0 is no limit.
bool SessionTable::MakeRoomForAnonymousSession(const std::string& clientAddress)
{
    const std::size_t maxAll = settings_.maxAnonymousSessions;
    const std::size_t maxHere = settings_.maxAnonymousSessionsPerAddress;
    if (maxAll == 0 && maxHere == 0)
        return true;
    std::vector<std::shared_ptr<WebSession>> ending;  // locked; ended outside the map's lock
    bool busy = false;
    {
        std::lock_guard lock(mutex_);
        std::size_t all = 0, here = 0;
        for (const auto& [id, session] : sessions_) {
            if (!session->LoggedIn()) {
                ++all;
                here += session->originAddress_ == clientAddress ? 1 : 0;
            }
        }
        // Reaching a cap is already too many, since the caller is about to add one: with a cap of
        // 100 and 100 sessions, one goes and the loop stops at 99.
        while (!busy && ((maxAll > 0 && all >= maxAll) || (maxHere > 0 && here >= maxHere))) {
            // The address over its own cap makes room among its own sessions.
            const bool ownAddress = maxHere > 0 && here >= maxHere;
            std::vector<WebSession*> candidates;
            for (const auto& [id, session] : sessions_) {
                if (!session->LoggedIn() && (!ownAddress || session->originAddress_ == clientAddress))
                    candidates.push_back(session.get());
            }
            std::sort(candidates.begin(), candidates.end(),
                      [](const WebSession* a, const WebSession* b) { return a->LastAccess() < b->LastAccess(); });
            // A session whose request is running is not idle: it is left alone.
            auto idle = std::find_if(candidates.begin(), candidates.end(),
                                     [](WebSession* candidate) { return candidate->requestMutex_.try_lock(); });
            if (idle == candidates.end()) {
                // Sessions picked in earlier rounds are still ended below, although the answer is
                // now false.
                busy = true;
                break;
            }
            auto it = sessions_.find((*idle)->Id());
            if ((*idle)->originAddress_ == clientAddress)
                --here;
            --all;
            // The pointer moves out before the erase, so the session, with its request lock held,
            // lives on until End() has run.
            ending.push_back(std::move(it->second));
            sessions_.erase(it);
        }
    }
    for (auto& session : ending) {
        session->End();
        session->requestMutex_.unlock();
    }
    endedSinceTrim_ += ending.size();
    return !busy;
}

Result<std::shared_ptr<WebSession>> SessionTable::Create(bool secure, std::string userAgent, std::string clientAddress)
{
    if (!MakeRoomForAnonymousSession(clientAddress))
        return Refusal{ServerBusy().what()};
    auto session = std::make_shared<WebSession>(application_, RandomHex(16), secure, std::move(userAgent));
    session->originAddress_ = clientAddress;
    session->clientAddress_ = std::move(clientAddress);
    {
        // The guards unwind in reverse: after an exception End() runs first, still inside the
        // session scope, then the scope closes, the request-end actions run, and the lock is
        // released last.
        std::lock_guard lock(session->requestMutex_);
        AtScopeExit requestEnd([&] { session->RunRequestEndActions(); });
        SessionScope scope(*session);
        OnScopeFailure endHalfMade([&] { session->End(); });
        if (hooks_.OnBrowserCheck)
            hooks_.OnBrowserCheck(*session, session->userAgent_);
        if (hooks_.OnNewSession)
            hooks_.OnNewSession(*session);
        if (!hooks_.CreateStartPage)
            throw std::logic_error("The web application has no start page");
        session->ShowPage(hooks_.CreateStartPage(*session));
        session->CommitPendingPage();
    }
    // Registered only now, so a failed hook leaves nothing in the table, and an id changed by a
    // hook is the one used as key.
    std::lock_guard lock(mutex_);
    sessions_.emplace(session->Id(), session);
    return session;
}

std::shared_ptr<WebSession> SessionTable::Find(std::string_view id) const
{
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(std::string(id));
    return it == sessions_.end() ? nullptr : it->second;
}

std::size_t SessionTable::Count() const
{
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

std::size_t SessionTable::AnonymousCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(sessions_.begin(), sessions_.end(), [](const auto& entry) { return !entry.second->LoggedIn(); }));
}

// The session must carry its new id already, as the new key is read from it. Both steps happen
// under one lock, so no lookup falls between the two ids.
void SessionTable::Rekey(const WebSession& session, const std::string& oldId)
{
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(oldId);
    if (it == sessions_.end())
        return;  // not registered yet: nothing to move
    std::shared_ptr<WebSession> held = std::move(it->second);
    sessions_.erase(it);
    sessions_.emplace(session.Id(), std::move(held));
}

// Leaving the map first keeps new lookups from finding a session that is ending. The caller needs
// its own shared pointer, since the erase drops the table's.
void SessionTable::EndTerminated(WebSession& session)
{
    {
        std::lock_guard lock(mutex_);
        sessions_.erase(session.Id());
    }
    session.End();
    ++endedSinceTrim_;
}

std::size_t SessionTable::SweepIdle(std::chrono::steady_clock::time_point now)
{
    const auto timeout = Timeout();
    std::vector<std::shared_ptr<WebSession>> idle;
    std::vector<std::shared_ptr<WebSession>> live;
    {
        std::lock_guard lock(mutex_);
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            WebSession& session = *it->second;
            // A session whose request is running is busy, not idle.
            if (now - session.LastAccess() >= timeout && session.requestMutex_.try_lock()) {
                idle.push_back(std::move(it->second));
                it = sessions_.erase(it);
            } else {
                // An expired session that is busy lands here too. The copied pointers keep these
                // sessions alive for the file clean-up, which runs without the map's lock.
                live.push_back(it->second);
                ++it;
            }
        }
    }
    for (auto& session : idle) {
        session->End();
        session->requestMutex_.unlock();
    }
    endedSinceTrim_ += idle.size();
    for (auto& session : live)
        session->DropExpiredCacheFiles(now - settings_.cacheExpiry);
    BoundCacheSize(live);
    return idle.size();
}

// Reports and exports can be large: the generated files of all sessions together stay within
// the bound, the oldest going first.
void SessionTable::BoundCacheSize(const std::vector<std::shared_ptr<WebSession>>& sessions)
{
    struct Entry {
        WebSession* session;
        std::string name;
        WebSession::Clock::time_point created;
        std::uintmax_t size;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    for (const auto& session : sessions) {
        for (auto& [name, created, size] : session->CacheEntries()) {
            entries.push_back({session.get(), std::move(name), created, size});
            total += size;
        }
    }
    if (total <= settings_.cacheMaxBytes)
        return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.created < b.created; });
    // With a bound of 100 and files of 60, 30 and 40, oldest first, the total of 130 falls to 70
    // after the first one and the loop stops.
    for (const Entry& entry : entries) {
        if (total <= settings_.cacheMaxBytes)
            break;
        entry.session->DropCacheFile(entry.name);
        total -= entry.size;
    }
}

// The swap empties the table at once, so its sessions can no longer be found while this waits for
// each running request to finish; the sweep skips busy sessions instead.
void SessionTable::EndAll()
{
    std::unordered_map<std::string, std::shared_ptr<WebSession>> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(sessions_);
    }
    for (auto& [id, session] : all) {
        std::lock_guard lock(session->requestMutex_);
        session->End();
    }
    endedSinceTrim_ += all.size();
    ReturnFreedMemory();
}

}  // namespace hw::web
