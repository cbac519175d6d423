// The simple controls: labels, edits, lists, check boxes, radio groups, buttons, images and
// timers.
#pragma once

#include "web/control.h"

#include <string>
#include <vector>

namespace hw::web {

class Label : public Control {
public:
    explicit Label(std::string name, std::string caption = {});
    // The control this label names: the label is drawn as <label for> and a click on it moves
    // the focus there. Empty: a plain caption.
    const std::string& FocusControl() const { return focusControl_; }
    void SetFocusControl(std::string name) { Assign(focusControl_, std::move(name)); }
    void Render(HtmlWriter& writer) const override;

private:
    std::string focusControl_;
};

// A text box, or a masked password box. A password box never sends its text to the browser.
class Edit : public Control {
public:
    explicit Edit(std::string name, std::string text = {});

    const std::string& Text() const { return text_; }
    void SetText(std::string text) { Assign(text_, std::move(text)); }
    std::string Caption() const override { return text_; }
    void SetCaption(std::string caption) override { SetText(std::move(caption)); }
    bool Password() const { return password_; }
    void SetPassword(bool password) { Assign(password_, password); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { Assign(readOnly_, readOnly); }
    // In characters; 0 = no limit. Longer posted text is cut.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int maxLength) { Assign(maxLength_, maxLength); }
    // The keyboard a phone shows ("decimal" for hours); empty: the ordinary one.
    const std::string& InputMode() const { return inputMode_; }
    void SetInputMode(std::string mode) { Assign(inputMode_, std::move(mode)); }
    // The kind of box: "text" (the default) or "date" (the browser's date picker; the posted
    // text is then yyyy-mm-dd).
    const std::string& InputType() const { return inputType_; }
    void SetInputType(std::string type) { Assign(inputType_, std::move(type)); }
    // What a browser's password manager may fill in ("username", "current-password"); empty:
    // nothing for text boxes, "new-password" for password boxes.
    const std::string& AutoComplete() const { return autoComplete_; }
    void SetAutoComplete(std::string autoComplete) { Assign(autoComplete_, std::move(autoComplete)); }

    EventHandler OnChange;       // the text changed; the page is submitted
    EventHandler OnAsyncChange;  // the text changed
    EventHandler OnAsyncExit;    // the box lost the focus

    void Render(HtmlWriter& writer) const override;
    void ApplyPostedValue(const FormValues& values) override;
    // An edit holds one line: no NUL, no line break or other control character.
    std::optional<std::string> PostedValueRefusal(const FormValues& values) const override;
    EventAction PrepareEvent(const ControlEvent& event) override;

private:
    std::string text_;
    std::string autoComplete_;
    bool password_ = false;
    bool readOnly_ = false;
    int maxLength_ = 0;
    std::string inputMode_;
    std::string inputType_ = "text";
};

// Items shown by list controls, with the selected index (-1 = none).
class ListControl : public Control {
public:
    using Control::Control;

    const std::vector<std::string>& Items() const { return items_; }
    // Replacing the items clears the selection.
    void SetItems(std::vector<std::string> items);
    // Items with a key each, which stays on the server: the record an item stands for (its ID
    // behind a shown name), so that a chosen item is never looked up by its text. No keys: each
    // item is its own key.
    void SetItems(std::vector<std::string> items, std::vector<std::string> keys);
    void AddItem(std::string item);
    void AddItem(std::string item, std::string key);
    void ClearItems() { SetItems({}); }
    // The keys given with the items; empty when each item is its own key.
    const std::vector<std::string>& Keys() const { return keys_; }
    int ItemIndex() const { return itemIndex_; }
    // An index out of range selects nothing.
    void SetItemIndex(int index);
    // The selected item's text, "" when nothing is selected.
    std::string Text() const;
    // The selected item's key, "" when nothing is selected.
    std::string Key() const;
    // Selects the item equal to text (exact match) and returns its index; -1 and no selection
    // when there is none.
    int SelectText(std::string_view text);
    int IndexOf(std::string_view text) const;
    // The same by key: the first item with this key.
    int SelectKey(std::string_view key);
    int IndexOfKey(std::string_view key) const;

protected:
    // A posted index: applied when it is a number in range; anything else is ignored.
    void ApplyPostedIndex(const std::string* posted);
    // Sets the selection without marking the control changed (a posted value).
    void SetItemIndexQuietly(int index);
    // Called whenever ItemIndex is set or the items are replaced.
    virtual void SelectionReset() {}

private:
    std::vector<std::string> items_;
    std::vector<std::string> keys_;  // empty, or one per item
    int itemIndex_ = -1;
};

// A drop-down list. The browser posts the index of the chosen item.
class ComboBox : public ListControl {
public:
    explicit ComboBox(std::string name);

    EventHandler OnChange;       // another item was chosen; the page is submitted
    EventHandler OnAsyncChange;  // another item was chosen

    void Render(HtmlWriter& writer) const override;
    void ApplyPostedValue(const FormValues& values) override;
    EventAction PrepareEvent(const ControlEvent& event) override;
};

// A set of exclusive choices with a caption.
class RadioGroup : public ListControl {
public:
    explicit RadioGroup(std::string name, std::string caption = {});

    EventHandler OnClick;       // another item was chosen; the page is submitted
    EventHandler OnAsyncClick;  // another item was chosen

    void Render(HtmlWriter& writer) const override;
    void ApplyPostedValue(const FormValues& values) override;
    EventAction PrepareEvent(const ControlEvent& event) override;
    std::string_view PlaceholderTag() const override { return "div"; }
};

// A list with one or many selected items.
class ListBox : public ListControl {
public:
    explicit ListBox(std::string name);

    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool multiSelect);
    int Rows() const { return rows_; }  // visible lines
    void SetRows(int rows) { Assign(rows_, rows); }
    // The label whose text names the list (its list sits inside the control's element, where a
    // label's "for" cannot reach it).
    void SetLabelledBy(std::string labelName) { Assign(labelledBy_, std::move(labelName)); }
    bool IsSelected(int index) const;
    void SetSelected(int index, bool selected);
    std::vector<int> SelectedIndices() const;

    EventHandler OnChange;
    EventHandler OnAsyncChange;

    void Render(HtmlWriter& writer) const override;
    void ApplyPostedValue(const FormValues& values) override;
    EventAction PrepareEvent(const ControlEvent& event) override;

private:
    void SelectionReset() override { extraSelected_.clear(); }

    bool multiSelect_ = false;
    int rows_ = 6;
    std::string labelledBy_;
    std::vector<int> extraSelected_;  // in multi-select mode: selected besides ItemIndex, ascending
};

class CheckBox : public Control {
public:
    explicit CheckBox(std::string name, std::string caption = {});

    bool Checked() const { return checked_; }
    void SetChecked(bool checked) { Assign(checked_, checked); }

    EventHandler OnClick;       // toggled; the page is submitted
    EventHandler OnAsyncClick;  // toggled

    void Render(HtmlWriter& writer) const override;
    void ApplyPostedValue(const FormValues& values) override;
    EventAction PrepareEvent(const ControlEvent& event) override;

private:
    bool checked_ = false;
};

class Button : public Control {
public:
    explicit Button(std::string name, std::string caption = {});

    // Asked in the browser before the click is sent; empty = no question.
    const std::string& Confirmation() const { return confirmation_; }
    void SetConfirmation(std::string question) { Assign(confirmation_, std::move(question)); }

    EventHandler OnClick;  // the page is submitted
    EventHandler OnAsyncClick;

    void Render(HtmlWriter& writer) const override;
    EventAction PrepareEvent(const ControlEvent& event) override;

protected:
    void RenderButton(HtmlWriter& writer, std::string_view kindClass, std::string_view imageFile) const;

private:
    std::string confirmation_;
};

// A button showing a picture of the static files folder ("save.gif"); the hint is its tooltip
// and its text for screen readers.
class ImageButton : public Button {
public:
    ImageButton(std::string name, std::string imageFile, std::string hint = {});

    const std::string& ImageFile() const { return imageFile_; }
    void SetImageFile(std::string imageFile) { Assign(imageFile_, std::move(imageFile)); }

    void Render(HtmlWriter& writer) const override;

private:
    std::string imageFile_;
};

// A picture that either opens Url in a new browser window (a plain link: no request to the
// server) or, without Url, reports clicks like an image button.
class ImageLink : public Control {
public:
    ImageLink(std::string name, std::string imageFile, std::string hint = {});

    const std::string& ImageFile() const { return imageFile_; }
    void SetImageFile(std::string imageFile) { Assign(imageFile_, std::move(imageFile)); }
    const std::string& Url() const { return url_; }
    void SetUrl(std::string url) { Assign(url_, std::move(url)); }

    EventHandler OnClick;
    EventHandler OnAsyncClick;

    void Render(HtmlWriter& writer) const override;
    EventAction PrepareEvent(const ControlEvent& event) override;

private:
    std::string imageFile_;
    std::string url_;
};

// Fires OnAsyncTimer every Interval milliseconds while it is enabled and shown; with no handler
// it is a heartbeat that keeps the session alive.
class Timer : public Control {
public:
    explicit Timer(std::string name, int intervalMs = 1000);

    int Interval() const { return interval_; }
    void SetInterval(int intervalMs) { Assign(interval_, intervalMs); }

    EventHandler OnAsyncTimer;

    void Render(HtmlWriter& writer) const override;
    EventAction PrepareEvent(const ControlEvent& event) override;

private:
    int interval_;
};

// The URL of a file of the static files folder: "save.gif" -> "/save.gif"; absolute URLs and
// paths are kept. Characters outside the URL path set are percent-encoded.
std::string StaticUrl(std::string_view file);

}  // namespace hw::web
