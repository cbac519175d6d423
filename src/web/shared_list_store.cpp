#include "web/shared_list_store.h"

namespace hw::web {

std::string SharedListStore::Url(std::string_view id)
{
    return "/$/list/" + std::string(id);
}

void SharedListStore::Keep(const std::string& id, const std::string& options)
{
    std::lock_guard lock(mutex_);
    if (lists_.contains(id))
        return;  // the id names the content: it is already here
    lists_.emplace(id, options);
    order_.push_back(id);
    bytes_ += options.size();
    // The newest list stays even when it alone is over the bound: the page just drawn needs it.
    while (bytes_ > maxBytes_ && order_.size() > 1) {
        auto oldest = lists_.find(order_.front());
        bytes_ -= oldest->second.size();
        lists_.erase(oldest);
        order_.pop_front();
    }
}

bool SharedListStore::Clashes(const std::string& id, const std::string& options) const
{
    std::lock_guard lock(mutex_);
    auto it = lists_.find(id);
    return it != lists_.end() && it->second != options;
}

void SharedListStore::NewDocument()
{
    std::lock_guard lock(mutex_);
    held_.clear();
}

void SharedListStore::MarkHeld(const std::string& id)
{
    std::lock_guard lock(mutex_);
    held_.insert(id);
}

bool SharedListStore::Held(const std::string& id) const
{
    std::lock_guard lock(mutex_);
    return held_.contains(id);
}

std::optional<std::string> SharedListStore::Find(std::string_view id) const
{
    std::lock_guard lock(mutex_);
    auto it = lists_.find(id);
    if (it == lists_.end())
        return std::nullopt;
    return it->second;
}

}  // namespace hw::web
