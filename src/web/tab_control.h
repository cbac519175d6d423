// Tabs: each tab is a Region; only the active tab's controls are shown, take events and values.
#pragma once

#include "web/control.h"
#include "web/event_rule.h"

#include <string>

namespace hw::web {

class TabControl : public Control {
public:
    explicit TabControl(std::string name);

    // The tab's caption is its title; hide a tab with SetVisible(false).
    Region& AddTab(std::string name, std::string caption);
    int TabCount() const { return static_cast<int>(Children().size()); }
    Region& Tab(int index) const;
    int IndexOf(const Control& tab) const;

    int ActiveIndex() const { return activeIndex_; }
    void SetActiveIndex(int index);  // out of range = no active tab
    Region* ActiveTab() const;

    // A tab was chosen in the browser; ActiveIndex is already the new tab.
    EventHandler OnChange;  // the page is submitted
    EventHandler OnAsyncChange;

    void Render(HtmlWriter& writer) const override;
    std::string_view PlaceholderTag() const override { return "div"; }
    EventAction PrepareEvent(const ControlEvent& event) override;
    bool IsChildShown(const Control& child) const override;

protected:
    void RenderChildChanges(HtmlWriter& writer) const override;

private:
    EventRule<Control&> Rule() const { return {OnChange, OnAsyncChange, WithoutHandler::ActsAlone}; }

    int activeIndex_ = -1;
};

}  // namespace hw::web
