// The base of every control of a page, and Region, the plain container.
//
// A page is a tree of named controls. Every property setter marks the control changed when the
// value really changes; after an asynchronous event the framework sends the browser only the
// controls that changed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hw::web {

class Control;
class FormValues;
class HtmlWriter;
class Page;

// One handler can serve many controls: the sender tells which one fired (cell lists of a grid
// carry their row in Tag).
using EventHandler = std::function<void(Control& sender)>;

// An event reported by the browser for a control: the DOM trigger ("click", "change", "exit",
// "timer"), its argument (a cell, a row, a node, a button) and whether it came asynchronously.
struct ControlEvent {
    std::string_view kind;
    std::string_view arg;
    bool async = true;
};

// What an accepted event runs once the posted values are applied; empty when the control
// refuses the event.
using EventAction = std::function<void()>;

inline constexpr int kAutoWidth = -1;

class Control {
public:
    // Names are the names the pages use and the keys of the language files: a letter followed by
    // letters, digits and '_'. Anything else throws std::invalid_argument.
    explicit Control(std::string name);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    Control* Parent() const { return parent_; }
    Page* OwnerPage() const { return page_; }

    int Tag() const { return tag_; }
    void SetTag(int tag) { Assign(tag_, tag); }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { Assign(visible_, visible); }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { Assign(enabled_, enabled); }
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string hint) { Assign(hint_, std::move(hint)); }
    // What labels, buttons, check boxes and tabs show; for edits their text.
    virtual std::string Caption() const { return caption_; }
    virtual void SetCaption(std::string caption) { Assign(caption_, std::move(caption)); }
    // Pixels; kAutoWidth leaves it to the style sheet; 0 keeps the control in the page (its value
    // is still posted) without taking room.
    int Width() const { return width_; }
    void SetWidth(int width) { Assign(width_, width); }
    const std::string& CssClass() const { return cssClass_; }
    void SetCssClass(std::string cssClass) { Assign(cssClass_, std::move(cssClass)); }
    // What screen readers call the control when no label names it ("Tu 12/15, row 3 hours");
    // written as aria-label.
    const std::string& AccessibleName() const { return accessibleName_; }
    void SetAccessibleName(std::string name) { Assign(accessibleName_, std::move(name)); }

    const std::vector<std::unique_ptr<Control>>& Children() const { return children_; }

    // Visible, with every ancestor visible and showing it (a control on an inactive tab is not
    // shown).
    bool IsShown() const;
    // It and every ancestor enabled: what the browser is shown.
    bool EnabledInTree() const;
    // Shown, with it and every ancestor enabled: only such a control takes events and values.
    bool IsActive() const;

    virtual void Render(HtmlWriter& writer) const = 0;
    // The element written in place of the control while it is hidden.
    virtual std::string_view PlaceholderTag() const { return "span"; }

    // Takes the browser's value for the control. Called only for an active control, before the
    // event's handler runs; does not mark the control changed (the browser already shows it).
    virtual void ApplyPostedValue(const FormValues& /*values*/) {}
    // Why the browser's value for the control cannot be taken at all (a character no field takes);
    // nullopt when it can. Asked for every active control before any value is applied: one
    // refused value refuses the whole event.
    virtual std::optional<std::string> PostedValueRefusal(const FormValues& /*values*/) const { return std::nullopt; }
    // Checks an event for this control and returns what it runs; empty refuses it.
    virtual EventAction PrepareEvent(const ControlEvent& /*event*/) { return {}; }
    // Whether a container currently shows the child (a tab control shows its active tab only).
    virtual bool IsChildShown(const Control& /*child*/) const { return true; }
    // Texts the control draws by itself besides its caption and hint (a bound grid's page
    // buttons); `translate` gives a text's translation, or the text itself.
    virtual void TranslateOwnTexts(const std::function<std::string(const std::string&)>& /*translate*/) {}

    bool IsChanged() const { return changed_; }
    // Writes out-of-band updates for what changed in this subtree since the last rendering: the
    // whole control when it changed, else what changed below it.
    void RenderChanges(HtmlWriter& writer) const;
    virtual void ClearChanges();

protected:
    void Changed() { changed_ = true; }
    // Updates below an unchanged, visible control; a grid sends single cells here.
    virtual void RenderChildChanges(HtmlWriter& writer) const;
    template <class T>
    void Assign(T& field, T value)
    {
        if (field == value)
            return;
        field = std::move(value);
        Changed();
    }

    // Containers own their children: AdoptChild makes the control a child of this one and
    // registers its name with the page; RemoveChild destroys it.
    Control& AdoptChild(std::unique_ptr<Control> child);
    void RemoveChild(const Control& child);
    template <class T, class... Args>
    T& CreateChild(std::string name, Args&&... args)
    {
        auto child = std::make_unique<T>(std::move(name), std::forward<Args>(args)...);
        T& ref = *child;
        AdoptChild(std::move(child));
        return ref;
    }
    // Picks the handler for the mode of the event by the event rule (web/event_rule.h).
    static EventAction PickHandler(const ControlEvent& event, Control& sender, const EventHandler& sync,
                                   const EventHandler& async);

private:
    friend class Page;
    void AttachTo(Control* parent, Page* page);
    void DetachFromPage();

    std::string name_;
    Control* parent_ = nullptr;
    Page* page_ = nullptr;
    int tag_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    std::string hint_;
    std::string caption_;
    int width_ = kAutoWidth;
    std::string cssClass_;
    std::string accessibleName_;
    bool changed_ = false;
    std::vector<std::unique_ptr<Control>> children_;
};

// A plain container (<div>) for laying out other controls; also the tabs of a tab control.
class Region : public Control {
public:
    using Control::Control;

    template <class T, class... Args>
    T& Add(std::string name, Args&&... args)
    {
        T& child = CreateChild<T>(std::move(name), std::forward<Args>(args)...);
        Changed();
        return child;
    }
    void Remove(const Control& child)
    {
        RemoveChild(child);
        Changed();
    }

    void Render(HtmlWriter& writer) const override;
    std::string_view PlaceholderTag() const override { return "div"; }
};

}  // namespace hw::web
