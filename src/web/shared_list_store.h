#pragma once
// The pick-lists of a session's pages, kept for the browser to fetch (GET /$/list/<id>): the
// large ones never ride in a page (a page whose empty rows offer 5,000 tasks stays small), and
// the browser keeps a list it has fetched in its cache, since a list's id names its content.
// Bounded per session; the oldest lists go first.
//
// The store also remembers which lists the page in the browser holds: those drawn with the page
// and those its answers brought since. An answer leaves out what the page holds, so a list is
// sent once per page, not with every control that offers it. A page that lacks a list all the
// same (an answer lost on the way, a second tab of the session) fetches it by its id.
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace hw::web {

class SharedListStore {
public:
    // Lists smaller than this go inline with the page.
    static constexpr std::size_t kInlineBytes = 16 * 1024;

    explicit SharedListStore(std::size_t maxBytes = 4 * 1024 * 1024) : maxBytes_(maxBytes) {}

    // The route of a kept list, as the page's template names it.
    static std::string Url(std::string_view id);

    void Keep(const std::string& id, const std::string& options);
    std::optional<std::string> Find(std::string_view id) const;
    // Whether `id` names other items than `options` (two lists whose hashes clash).
    bool Clashes(const std::string& id, const std::string& options) const;

    // A new page is drawn: it holds the lists it is drawn with, nothing else.
    void NewDocument();
    void MarkHeld(const std::string& id);
    bool Held(const std::string& id) const;

private:
    mutable std::mutex mutex_;  // the list route does not wait for a running handler
    std::map<std::string, std::string, std::less<>> lists_;
    std::deque<std::string> order_;  // oldest first
    std::set<std::string, std::less<>> held_;
    std::size_t bytes_ = 0;
    std::size_t maxBytes_;
};

}  // namespace hw::web
