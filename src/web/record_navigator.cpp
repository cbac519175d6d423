/*
 * Draws a toolbar of record buttons and turns a click on one into an action. A fixed table gives
 * each button its key, symbol and first hint, while the slots hold what can differ per navigator.
 * The key ties both directions together: Render sends it along with the click, and PrepareEvent
 * looks it up to find the button again.
 */
#include "web/record_navigator.h"

#include "web/basic_controls.h"
#include "web/html_writer.h"

namespace hw::web {

namespace {

struct ButtonLook {
    std::string_view key;
    std::string_view symbol;
    std::string_view hint;
};

// The rows must stand in the order of NavigatorButton, because the code casts between the enum's
// value and the row's index. A row moved here alone would make a button run another one's action.
constexpr std::array<ButtonLook, kNavigatorButtonCount> kLooks{{
    {"first", "\u21E4", "First record"},
    {"prior", "\u25C0", "Prior record"},
    {"next", "\u25B6", "Next record"},
    {"last", "\u21E5", "Last record"},
    {"insert", "+", "Insert record"},
    {"delete", "\u2212", "Delete record"},
    {"edit", "\u270E", "Edit record"},
    {"post", "\u2714", "Post edit"},
    {"cancel", "\u2716", "Cancel edit"},
    {"refresh", "\u21BB", "Refresh data"},
}};

}  // namespace

RecordNavigator::RecordNavigator(std::string name) : Control(std::move(name))
{
    // Each navigator gets its own copy of the hints, so a changed hint does not touch the table.
    for (int i = 0; i < kNavigatorButtonCount; ++i)
        buttons_[i].hint = std::string(kLooks[i].hint);
}

std::string_view RecordNavigator::ButtonKey(NavigatorButton button)
{
    return kLooks[static_cast<int>(button)].key;
}

void RecordNavigator::Render(HtmlWriter& writer) const
{
    writer.OpenControl("div", *this, "hw-navigator");
    writer.Attr("role", "toolbar");
    writer.EndOpen();
    for (int i = 0; i < kNavigatorButtonCount; ++i) {
        const ButtonSlot& slot = buttons_[i];
        if (!slot.visible)
            continue;
        // A button works only if its own slot and the navigator within its tree are both enabled;
        // otherwise it is drawn without a trigger or question.
        bool enabled = slot.enabled && EnabledInTree();
        writer.Open("button");
        writer.Attr("type", "button");
        writer.Attr("class", "hw-nav-" + std::string(kLooks[i].key));
        writer.Attr("title", slot.hint);
        writer.Flag("disabled", !enabled);
        if (enabled) {
            writer.EventTrigger(*this, "click", Rule().Async(), kLooks[i].key);
            if (!slot.confirmation.empty())
                writer.Attr("data-hw-confirm", slot.confirmation);
        }
        writer.EndOpen();
        if (slot.image.empty()) {
            writer.Text(kLooks[i].symbol);
        } else {
            writer.Open("img");
            writer.Attr("src", StaticUrl(slot.image));
            writer.Attr("alt", slot.hint);
            writer.EndOpen();
        }
        writer.Close("button");
    }
    writer.Close("div");
}

// Matches the key against the table, so "prior" finds row 1 and becomes the enum value 1. An
// unknown key gives no action.
EventAction RecordNavigator::PrepareEvent(const ControlEvent& event)
{
    auto handler = Rule().Pick(event.async);
    if (event.kind != "click" || !handler)
        return {};
    for (int i = 0; i < kNavigatorButtonCount; ++i) {
        if (kLooks[i].key != event.arg)
            continue;
        // Checked again here, as a slot may have been hidden or disabled after the browser's copy
        // was drawn.
        if (!buttons_[i].visible || !buttons_[i].enabled)
            return {};
        auto button = static_cast<NavigatorButton>(i);
        return [this, handler = std::move(*handler), button] {
            // The built-in action comes first, so the handler sees its result. It also runs when
            // the picked handler is empty.
            ButtonAction(button);
            if (handler)
                handler(*this, button);
        };
    }
    return {};
}

}  // namespace hw::web
