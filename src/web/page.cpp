/*
 * Keeps the index from control names to controls for one page, and tracks whether the title has
 * changed. Control, a friend, reaches the private Register and Unregister; Find and Get read the
 * same index.
 */
#include "web/page.h"

#include "web/html_writer.h"
#include "web/text_util.h"

namespace hw::web {

Page::Page(WebSession& session, std::string name, std::string title)
    : Region(std::move(name)), session_(session), title_(std::move(title)), instanceId_(RandomHex(16))
{
    page_ = this;
    // The page is in its own index, so no control on it can take the page's name.
    controls_.emplace(Name(), this);
}

// The children outlive the name index; a control never unregisters while it is destroyed.
Page::~Page() = default;

Control* Page::Find(std::string_view name) const
{
    auto it = controls_.find(std::string(name));
    return it == controls_.end() ? nullptr : it->second;
}

void Page::ThrowMissing(std::string_view name) const
{
    throw std::logic_error("Page \"" + Name() + "\" has no control \"" + std::string(name) +
                           "\" of the requested kind");
}

void Page::Register(Control& control)
{
    auto [it, inserted] = controls_.emplace(control.Name(), &control);
    if (!inserted) {
        throw std::invalid_argument("Page \"" + Name() + "\" already has a control named \"" + control.Name() + "\"");
    }
}

void Page::Unregister(const Control& control)
{
    auto it = controls_.find(control.Name());
    // The pointer is compared too: a control refused by Register as a duplicate must not remove
    // the entry of the one that holds the name.
    if (it != controls_.end() && it->second == &control)
        controls_.erase(it);
}

void Page::AssignTitle(std::string title)
{
    // Setting the same title again does not count as a change.
    if (title == title_)
        return;
    title_ = std::move(title);
    titleChanged_ = true;
}

void Page::ClearChanges()
{
    Region::ClearChanges();
    titleChanged_ = false;
}

// Writes only the children; PageDocument supplies the form around them.
void Page::Render(HtmlWriter& writer) const
{
    for (const auto& child : Children())
        writer.Child(*child);
}

}  // namespace hw::web
