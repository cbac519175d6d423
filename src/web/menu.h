// A menu bar of named entries. Captions may carry an "&" before the access letter, which is
// shown underlined ("&&" is a plain "&"); the caption "-" is a separator.
#pragma once

#include "web/control.h"

#include <string>
#include <string_view>

namespace hw::web {

class HtmlWriter;

class MenuItem : public Control {
public:
    MenuItem(std::string name, std::string caption);

    MenuItem& AddItem(std::string name, std::string caption);
    // A separator line; it gets a generated name.
    MenuItem& AddSeparator();
    bool IsSeparator() const { return Caption() == "-"; }

    bool Checkable() const { return checkable_; }
    void SetCheckable(bool checkable) { Assign(checkable_, checkable); }
    bool Checked() const { return checked_; }
    void SetChecked(bool checked) { Assign(checked_, checked); }
    // A checkable entry that flips Checked itself before its handler runs.
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool autoCheck) { Assign(autoCheck_, autoCheck); }
    // Asked in the browser before the click is sent; empty = no question.
    const std::string& Confirmation() const { return confirmation_; }
    void SetConfirmation(std::string question) { Assign(confirmation_, std::move(question)); }

    EventHandler OnClick;  // the page is submitted
    EventHandler OnAsyncClick;

    void Render(HtmlWriter& writer) const override;
    std::string_view PlaceholderTag() const override { return "li"; }
    EventAction PrepareEvent(const ControlEvent& event) override;

private:
    bool checkable_ = false;
    bool checked_ = false;
    bool autoCheck_ = false;
    std::string confirmation_;
};

class MenuBar : public Control {
public:
    explicit MenuBar(std::string name);

    MenuItem& AddItem(std::string name, std::string caption);

    void Render(HtmlWriter& writer) const override;
    std::string_view PlaceholderTag() const override { return "nav"; }
};

// The caption with its access-key marks removed: "Log&out" -> "Logout", "A&&B" -> "A&B".
std::string StripAccelerator(std::string_view caption);
// Writes the caption with the access letter underlined.
void WriteAccelerated(HtmlWriter& writer, std::string_view caption);

}  // namespace hw::web
