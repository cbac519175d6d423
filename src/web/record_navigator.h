// The button bar that moves through, edits and refreshes the records of a data set. What a
// button does is the page's business: the navigator reports which button was pressed.
#pragma once

#include "web/control.h"
#include "web/event_rule.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace hw::web {

enum class NavigatorButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
inline constexpr int kNavigatorButtonCount = 10;

class RecordNavigator : public Control {
public:
    explicit RecordNavigator(std::string name);

    bool ButtonVisible(NavigatorButton button) const { return Slot(button).visible; }
    void SetButtonVisible(NavigatorButton button, bool visible) { Assign(Slot(button).visible, visible); }
    bool ButtonEnabled(NavigatorButton button) const { return Slot(button).enabled; }
    void SetButtonEnabled(NavigatorButton button, bool enabled) { Assign(Slot(button).enabled, enabled); }
    const std::string& ButtonHint(NavigatorButton button) const { return Slot(button).hint; }
    void SetButtonHint(NavigatorButton button, std::string hint) { Assign(Slot(button).hint, std::move(hint)); }
    // A picture of the static files folder instead of the button's symbol.
    const std::string& ButtonImage(NavigatorButton button) const { return Slot(button).image; }
    void SetButtonImage(NavigatorButton button, std::string file) { Assign(Slot(button).image, std::move(file)); }
    // Asked in the browser before the button's click is sent; empty = no question.
    const std::string& Confirmation(NavigatorButton button) const { return Slot(button).confirmation; }
    void SetConfirmation(NavigatorButton button, std::string question)
    {
        Assign(Slot(button).confirmation, std::move(question));
    }

    std::function<void(RecordNavigator&, NavigatorButton)> OnClick;  // the page is submitted
    std::function<void(RecordNavigator&, NavigatorButton)> OnAsyncClick;

    void Render(HtmlWriter& writer) const override;
    std::string_view PlaceholderTag() const override { return "div"; }
    EventAction PrepareEvent(const ControlEvent& event) override;

    // "first", "prior", ... as posted by the browser.
    static std::string_view ButtonKey(NavigatorButton button);

protected:
    // Runs for an accepted click before the handler: what a bound navigator does with its data
    // set.
    virtual void ButtonAction(NavigatorButton /*button*/) {}

private:
    struct ButtonSlot {
        bool visible = true;
        bool enabled = true;
        std::string hint;
        std::string image;
        std::string confirmation;
    };
    ButtonSlot& Slot(NavigatorButton button) { return buttons_[static_cast<int>(button)]; }
    const ButtonSlot& Slot(NavigatorButton button) const { return buttons_[static_cast<int>(button)]; }
    // A navigator bound to a data set works it even without a handler.
    EventRule<RecordNavigator&, NavigatorButton> Rule() const
    {
        return {OnClick, OnAsyncClick, WithoutHandler::ActsAlone};
    }

    std::array<ButtonSlot, kNavigatorButtonCount> buttons_;
};

}  // namespace hw::web
