#pragma once
// The large pick-lists of a session's pages, kept aside for the browser to fetch (GET
// /$/list/<id>) instead of riding in every page: a page whose empty rows offer 5,000 tasks stays
// small, and the browser keeps a list it has fetched in its cache, since a list's id names its
// content. Bounded per session; the oldest lists go first.
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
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

private:
    mutable std::mutex mutex_;  // the list route does not wait for a running handler
    std::map<std::string, std::string, std::less<>> lists_;
    std::deque<std::string> order_;  // oldest first
    std::size_t bytes_ = 0;
    std::size_t maxBytes_;
};

}  // namespace hw::web
