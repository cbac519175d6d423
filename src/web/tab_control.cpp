/*
 * Shows a row of title buttons above a panel that holds only the active tab's region. The tabs are
 * the control's child regions, and a tab's position among them is its index, in activeIndex_ as in
 * the click a button sends. PrepareEvent checks such a click and returns the action that switches
 * the tab and then calls the handler.
 */
#include "web/tab_control.h"

#include "web/html_writer.h"
#include "web/text_util.h"

#include <stdexcept>

namespace hw::web {

TabControl::TabControl(std::string name) : Control(std::move(name)) {}

Region& TabControl::AddTab(std::string name, std::string caption)
{
    Region& tab = CreateChild<Region>(std::move(name));
    tab.SetCaption(std::move(caption));
    // The first tab added becomes active. If the active tab was cleared later, the next one added
    // makes index 0 active, not itself.
    if (activeIndex_ < 0)
        activeIndex_ = 0;
    Changed();
    return tab;
}

Region& TabControl::Tab(int index) const
{
    if (index < 0 || index >= TabCount())
        throw std::out_of_range("Tab control \"" + Name() + "\" has no such tab");
    // The cast is unchecked: every child must be a Region, as those made by AddTab are.
    return static_cast<Region&>(*Children()[index]);
}

int TabControl::IndexOf(const Control& tab) const
{
    for (int i = 0; i < TabCount(); ++i) {
        if (Children()[i].get() == &tab)
            return i;
    }
    return -1;
}

void TabControl::SetActiveIndex(int index)
{
    // Out of range means no active tab rather than an error: with three tabs, 3 is stored as -1.
    if (index < 0 || index >= TabCount())
        index = -1;
    Assign(activeIndex_, index);
}

Region* TabControl::ActiveTab() const
{
    return activeIndex_ < 0 ? nullptr : &Tab(activeIndex_);
}

bool TabControl::IsChildShown(const Control& child) const
{
    return &child == ActiveTab();
}

void TabControl::Render(HtmlWriter& writer) const
{
    writer.OpenControl("div", *this, "hw-tabs");
    writer.EndOpen();
    writer.Raw(R"(<div class="hw-tablist" role="tablist">)");
    for (int i = 0; i < TabCount(); ++i) {
        const Region& tab = Tab(i);
        // A hidden tab is skipped but keeps its index: with the middle one of three hidden, the
        // buttons stand for 0 and 2.
        if (!tab.Visible())
            continue;
        bool active = i == activeIndex_;
        writer.Open("button");
        writer.Attr("type", "button");
        writer.Attr("role", "tab");
        writer.Attr("class", active ? "hw-tab hw-active" : "hw-tab");
        writer.Attr("aria-selected", active ? "true" : "false");
        writer.Flag("disabled", !EnabledInTree() || !tab.Enabled());
        if (!active && EnabledInTree() && tab.Enabled())
            writer.EventTrigger(*this, "click", Rule().Async(), std::to_string(i));
        writer.EndOpen();
        writer.Text(tab.Caption());
        writer.Close("button");
    }
    writer.Raw(R"(</div><div class="hw-tabpanel" role="tabpanel">)");
    if (const Region* tab = ActiveTab(); tab != nullptr && tab->Visible())
        writer.Child(*tab);
    writer.Raw("</div></div>");
}

// A changed tab changes its title in the tab list too, so the whole control is drawn again.
void TabControl::RenderChildChanges(HtmlWriter& writer) const
{
    for (const auto& tab : Children()) {
        if (tab->IsChanged()) {
            writer.MarkNextOutOfBand();
            writer.Child(*this);
            return;
        }
    }
    // The content of inactive tabs is not in the page, so only the active one has inner changes to
    // send.
    if (const Region* tab = ActiveTab())
        tab->RenderChanges(writer);
}

EventAction TabControl::PrepareEvent(const ControlEvent& event)
{
    if (event.kind != "click")
        return {};
    std::optional<EventHandler> handler = Rule().Pick(event.async);
    auto index = ParseIndex(event.arg, TabCount());
    // An empty optional refuses the click, while an empty handler inside it still lets the tab
    // switch.
    if (!handler || !index || !Tab(*index).Visible() || !Tab(*index).Enabled())
        return {};
    return [this, index = *index, handler = std::move(*handler)] {
        SetActiveIndex(index);
        if (handler)
            handler(*this);
    };
}

}  // namespace hw::web
