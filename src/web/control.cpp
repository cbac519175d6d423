/*
 * Keeps the tree of named controls in step with the page that knows them by name, and works out
 * which controls are shown, active or due for redrawing. Adopting a control registers its whole
 * subtree, or only links it while the tree has no page; registration then follows when an ancestor
 * joins one. Changes are written from the top down, and a changed control is redrawn whole, so the
 * walk goes no deeper there.
 */
#include "web/control.h"

#include "web/event_rule.h"
#include "web/html_writer.h"
#include "web/page.h"
#include "web/scope_exit.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace hw::web {

// Compares ASCII ranges directly, so the locale plays no part: row_1 passes, while 1row, _row and
// an empty name fail.
static bool IsValidName(std::string_view name)
{
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.empty() || !isLetter(name.front()))
        return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return isLetter(c) || isDigit(c) || c == '_'; });
}

Control::Control(std::string name) : name_(std::move(name))
{
    if (!IsValidName(name_)) {
        throw std::invalid_argument("A control name must be a letter followed by letters, digits or '_': \"" + name_ +
                                    "\"");
    }
}

Control::~Control() = default;

bool Control::IsShown() const
{
    for (const Control* c = this; c != nullptr; c = c->parent_) {
        if (!c->visible_)
            return false;
        if (c->parent_ != nullptr && !c->parent_->IsChildShown(*c))
            return false;
    }
    return true;
}

bool Control::EnabledInTree() const
{
    for (const Control* c = this; c != nullptr; c = c->parent_) {
        if (!c->enabled_)
            return false;
    }
    return true;
}

bool Control::IsActive() const
{
    return EnabledInTree() && IsShown();
}

void Control::RenderChanges(HtmlWriter& writer) const
{
    if (changed_) {
        writer.MarkNextOutOfBand();
        writer.Child(*this);
    } else if (visible_) {
        RenderChildChanges(writer);
    }
}

void Control::RenderChildChanges(HtmlWriter& writer) const
{
    for (const auto& child : children_) {
        if (IsChildShown(*child))
            child->RenderChanges(writer);
    }
}

void Control::ClearChanges()
{
    changed_ = false;
    for (auto& child : children_)
        child->ClearChanges();
}

void Control::AttachTo(Control* parent, Page* page)
{
    parent_ = parent;
    if (page == nullptr)
        return;
    // Register comes before page_ is set: if it throws, page_ is still null and no later detach
    // unregisters a name this control never got.
    page->Register(*this);
    page_ = page;
    // A child that cannot join the page leaves this whole subtree detached.
    OnScopeFailure detach([this] { DetachFromPage(); });
    for (auto& child : children_)
        child->AttachTo(this, page);
}

// Needs page_ until Unregister is done, then clears it, so a second call does nothing more. The
// null test lets it run over a subtree that joined only in part.
void Control::DetachFromPage()
{
    for (auto& child : children_)
        child->DetachFromPage();
    if (page_ != nullptr && page_ != this)
        page_->Unregister(*this);
    page_ = nullptr;
}

Control& Control::AdoptChild(std::unique_ptr<Control> child)
{
    // Attached before it is stored: if a name is refused, children_ is unchanged and the child is
    // destroyed on the way out.
    child->AttachTo(this, page_);
    children_.push_back(std::move(child));
    return *children_.back();
}

void Control::RemoveChild(const Control& child)
{
    auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
    if (it == children_.end())
        throw std::invalid_argument("\"" + child.Name() + "\" is not a child of \"" + name_ + "\"");
    (*it)->DetachFromPage();
    // Destroys the control, so the caller's reference to the child is dangling from here on.
    children_.erase(it);
}

EventAction Control::PickHandler(const ControlEvent& event, Control& sender, const EventHandler& sync,
                                 const EventHandler& async)
{
    // No value means the event is refused, which gives an empty action. A value holding an empty
    // function means accepted with nothing to call, and still gives a non-empty action. The action
    // refers to the sender, which must outlive it.
    std::optional<EventHandler> handler = EventRule<Control&>(sync, async).Pick(event.async);
    if (!handler)
        return {};
    return [handler = std::move(*handler), &sender] {
        if (handler)
            handler(sender);
    };
}

void Region::Render(HtmlWriter& writer) const
{
    writer.OpenControl("div", *this, "hw-region");
    writer.EndOpen();
    for (const auto& child : Children())
        writer.Child(*child);
    writer.Close("div");
}

}  // namespace hw::web
