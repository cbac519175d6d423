/*
 * Draws the simple form controls as HTML and takes the browser's answers back into them. Render
 * writes the current state and, for a control enabled in its tree, the triggers of its handlers;
 * ApplyPostedValue reads the field posted under the control's name; PrepareEvent turns an event of
 * a known kind into the handler to run. The kind written by Render and the kind tested by
 * PrepareEvent must agree, or a drawn trigger leads to nothing. List controls post item indices
 * rather than texts, and share the items, keys and selected index kept in ListControl. Posted
 * values are stored without marking the control changed.
 */
#include "web/basic_controls.h"

#include "web/event_rule.h"
#include "web/html_writer.h"
#include "web/text_util.h"

#include <algorithm>
#include <stdexcept>

namespace hw::web {

// Writes the trigger of an event with a synchronous and an asynchronous handler, the way the
// event rule draws it; nothing when neither is set.
static void WriteTrigger(HtmlWriter& writer, std::string_view domEvent, const EventHandler& sync,
                         const EventHandler& async)
{
    // Render and the handler choice both look at the same pair of handlers, so whether a trigger
    // exists and whether it is asynchronous is decided by the rule and not by each control.
    EventRule<Control&> rule(sync, async);
    if (rule.Drawn())
        writer.Trigger(domEvent, rule.Async());
}

// The same test as in WriteTrigger, without writing. Callers ask it first, so that the event
// source attributes appear only on an element that also gets a trigger.
static bool HasAny(const EventHandler& sync, const EventHandler& async)
{
    return EventRule<Control&>(sync, async).Drawn();
}

// Expects a plain, not yet encoded file name. "my file.gif" becomes "/my%20file.gif". A percent
// sign is itself outside the kept set, so "a%20b.gif" would become "/a%2520b.gif"; '?' and '#' are
// encoded too and cannot start a query or fragment.
std::string StaticUrl(std::string_view file)
{
    // An absolute URL is returned untouched, before any encoding, so its query and existing
    // escapes survive.
    if (file.find("://") != std::string_view::npos)
        return std::string(file);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = file.starts_with('/') ? "" : "/";
    // The bytes are read as unsigned: a UTF-8 byte above 127 could be negative as a plain char,
    // and the shift below would then index outside kHex.
    for (unsigned char c : file) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // High half first, then low half: a space is 0x20, which gives the digits 2 and 0.
            url += kHex[c >> 4];
            url += kHex[c & 0xF];
        }
    }
    return url;
}

// A picture button needs words: its hint, or else the picture's name ("help.gif" -> "help").
static std::string ImageButtonName(const std::string& text, std::string_view imageFile)
{
    if (!text.empty())
        return text;
    // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole name is
    // kept. "img/help.gif" gives "help.gif" here.
    std::string_view name = imageFile.substr(imageFile.find_last_of('/') + 1);
    // Cuts at the first dot, so "a.b.gif" gives "a"; a name without a dot is kept whole, because
    // substr limits the npos length.
    return std::string(name.substr(0, name.find('.')));
}

// ---- Label

Label::Label(std::string name, std::string caption) : Control(std::move(name))
{
    SetCaption(std::move(caption));
}

void Label::Render(HtmlWriter& writer) const
{
    // The element name depends on this flag, so the closing tag below must use the same test as
    // the opening one.
    const bool names = !focusControl_.empty();
    writer.OpenControl(names ? "label" : "span", *this, "hw-label");
    if (names)
        writer.Attr("for", focusControl_);
    writer.EndOpen();
    writer.Text(Caption());
    writer.Close(names ? "label" : "span");
}

// ---- Edit

Edit::Edit(std::string name, std::string text) : Control(std::move(name)), text_(std::move(text)) {}

// The text goes out as the value attribute, except for a password box, whose value is always
// written empty. An autocomplete setting made by the application wins over the password default.
void Edit::Render(HtmlWriter& writer) const
{
    writer.OpenControl("input", *this, password_ ? "hw-edit hw-password" : "hw-edit");
    writer.Attr("type", password_ ? "password" : inputType_);
    writer.Attr("name", Name());
    if (!inputMode_.empty())
        writer.Attr("inputmode", inputMode_);
    writer.Attr("value", password_ ? std::string_view{} : std::string_view{text_});
    if (maxLength_ > 0)
        writer.AttrInt("maxlength", maxLength_);
    writer.Flag("readonly", readOnly_);
    writer.Flag("disabled", !EnabledInTree());
    if (!autoComplete_.empty())
        writer.Attr("autocomplete", autoComplete_);
    else if (password_)
        writer.Attr("autocomplete", "new-password");
    // OnAsyncExit has no synchronous partner, so HasAny cannot cover it and it is tested on its
    // own. Either reason is enough to write the event source, which must be there once for both
    // triggers.
    if (EnabledInTree() && (HasAny(OnChange, OnAsyncChange) || OnAsyncExit)) {
        writer.EventSource(*this);
        WriteTrigger(writer, "change", OnChange, OnAsyncChange);
        if (OnAsyncExit)
            writer.Trigger("exit", true);
    }
    writer.EndOpen();
}

// A field missing from the form leaves the text as it is, and a read-only box ignores whatever was
// posted. The member is set directly instead of through SetText, whose Assign is meant for changes
// made by the application.
void Edit::ApplyPostedValue(const FormValues& values)
{
    if (readOnly_)
        return;
    if (const std::string* posted = values.Last(Name())) {
        // A maxLength_ of 0 or below is passed on as 0, the value for no limit; this also keeps a
        // negative number from turning into a huge size.
        text_ = TruncateUtf8(*posted, maxLength_ > 0 ? static_cast<std::size_t>(maxLength_) : 0);
    }
}

// Checks the raw posted text, before ApplyPostedValue would cut it. No posted field means nothing
// to refuse.
std::optional<std::string> Edit::PostedValueRefusal(const FormValues& values) const
{
    if (readOnly_)
        return std::nullopt;  // not taken anyway: a stored text shown read-only stays as it is
    const std::string* posted = values.Last(Name());
    return posted == nullptr ? std::nullopt : RefusedCharacters(*posted, TextLines::One);
}

EventAction Edit::PrepareEvent(const ControlEvent& event)
{
    if (event.kind == "change")
        return PickHandler(event, *this, OnChange, OnAsyncChange);
    // The empty first handler tells PickHandler that there is no synchronous variant.
    if (event.kind == "exit" && event.async)  // only ever sent asynchronously
        return PickHandler(event, *this, {}, OnAsyncExit);
    return {};
}

// ---- ListControl

void ListControl::SetItems(std::vector<std::string> items)
{
    SetItems(std::move(items), {});
}

// The size check comes before any assignment, so a wrong number of keys throws with the old items,
// keys and selection intact.
void ListControl::SetItems(std::vector<std::string> items, std::vector<std::string> keys)
{
    if (!keys.empty() && keys.size() != items.size())
        throw std::invalid_argument("A list of " + std::to_string(items.size()) + " items was given " +
                                    std::to_string(keys.size()) + " keys.");
    // The keys never reach the browser: new keys alone change nothing it shows.
    keys_ = std::move(keys);
    Assign(items_, std::move(items));
    // Equal items may replace the old ones, yet a selection that was drawn disappears; the control
    // must then be marked changed even though its items look the same.
    if (itemIndex_ != -1)
        Changed();
    itemIndex_ = -1;
    SelectionReset();
}

// Once the list has keys, an item added without one becomes its own key, which keeps keys_ and
// items_ at the same length.
void ListControl::AddItem(std::string item)
{
    if (!keys_.empty())
        keys_.push_back(item);
    items_.push_back(std::move(item));
    Changed();
}

void ListControl::AddItem(std::string item, std::string key)
{
    if (keys_.empty() && key != item)
        keys_ = items_;  // the items so far are their own keys
    if (!keys_.empty())
        keys_.push_back(std::move(key));
    items_.push_back(std::move(item));
    Changed();
}

// SelectionReset runs on every call, even when the index stays the same. In a ListBox it drops the
// additional selections, so code that wants to keep them must store them again afterwards.
void ListControl::SetItemIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(items_.size()))
        index = -1;
    Assign(itemIndex_, index);
    SelectionReset();
}

std::string ListControl::Text() const
{
    return itemIndex_ < 0 ? std::string{} : items_[itemIndex_];
}

// Without keys the item text serves as the key, matching the fallback in IndexOfKey.
std::string ListControl::Key() const
{
    if (itemIndex_ < 0)
        return {};
    return keys_.empty() ? items_[itemIndex_] : keys_[itemIndex_];
}

// With duplicate texts the first one is found, so a later twin can be chosen by index but not by
// text.
int ListControl::IndexOf(std::string_view text) const
{
    auto it = std::find(items_.begin(), items_.end(), text);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// An unknown text yields -1, which SetItemIndex takes as "nothing selected": a failed search
// clears the earlier selection instead of keeping it.
int ListControl::SelectText(std::string_view text)
{
    SetItemIndex(IndexOf(text));
    return itemIndex_;
}

int ListControl::IndexOfKey(std::string_view key) const
{
    if (keys_.empty())
        return IndexOf(key);
    auto it = std::find(keys_.begin(), keys_.end(), key);
    return it == keys_.end() ? -1 : static_cast<int>(it - keys_.begin());
}

int ListControl::SelectKey(std::string_view key)
{
    SetItemIndex(IndexOfKey(key));
    return itemIndex_;
}

// Does no range check, unlike SetItemIndex. Callers must pass -1 or an index already checked
// against the items.
void ListControl::SetItemIndexQuietly(int index)
{
    itemIndex_ = index;
    SelectionReset();
}

// A null pointer means the field was not in the form, as for a disabled control, and the selection
// stays. With three items "2" is applied and "3" is ignored.
void ListControl::ApplyPostedIndex(const std::string* posted)
{
    if (posted == nullptr)
        return;
    if (auto index = ParseIndex(*posted, static_cast<int>(items_.size())))
        SetItemIndexQuietly(*index);
}

// ---- ComboBox

ComboBox::ComboBox(std::string name) : ListControl(std::move(name)) {}

// The option's value is the item's index, so the items must still be in the same order when the
// form comes back; ApplyPostedValue reads the number against the current list.
void ComboBox::Render(HtmlWriter& writer) const
{
    writer.OpenControl("select", *this, "hw-combobox");
    writer.Attr("name", Name());
    writer.Flag("disabled", !EnabledInTree());
    if (EnabledInTree() && HasAny(OnChange, OnAsyncChange)) {
        writer.EventSource(*this);
        WriteTrigger(writer, "change", OnChange, OnAsyncChange);
    }
    // The items go to the document's shared lists; the list itself carries only its choice until
    // the browser copies the items in.
    if (!Items().empty())
        writer.Attr("data-hw-list", writer.ShareList(Items()));
    writer.EndOpen();
    // A browser shows the first option of a drop-down list as chosen when none is marked. The
    // hidden, selected placeholder keeps "no selection" visible as such.
    if (ItemIndex() < 0) {
        writer.Raw(R"(<option value="" selected hidden></option>)");
    } else {
        writer.Open("option");
        writer.AttrInt("value", ItemIndex());
        writer.Flag("selected");
        writer.EndOpen();
        writer.Text(Text());
        writer.Close("option");
    }
    writer.Close("select");
}

void ComboBox::ApplyPostedValue(const FormValues& values)
{
    ApplyPostedIndex(values.Last(Name()));
}

EventAction ComboBox::PrepareEvent(const ControlEvent& event)
{
    if (event.kind != "change")
        return {};
    return PickHandler(event, *this, OnChange, OnAsyncChange);
}

// ---- RadioGroup

RadioGroup::RadioGroup(std::string name, std::string caption) : ListControl(std::move(name))
{
    SetCaption(std::move(caption));
}

// All radio buttons carry the control's name, which makes them exclusive in the browser and posts
// only the index of the checked one. With none checked nothing is posted, and the selection stays.
// The trigger is written once, on the fieldset.
void RadioGroup::Render(HtmlWriter& writer) const
{
    writer.OpenControl("fieldset", *this, "hw-radiogroup");
    writer.Flag("disabled", !EnabledInTree());
    if (EnabledInTree() && HasAny(OnClick, OnAsyncClick)) {
        writer.EventSource(*this);
        WriteTrigger(writer, "change", OnClick, OnAsyncClick);
    }
    writer.EndOpen();
    if (!Caption().empty())
        writer.Element("legend", Caption());
    for (std::size_t i = 0; i < Items().size(); ++i) {
        writer.Raw("<label>");
        writer.Open("input");
        writer.Attr("type", "radio");
        writer.Attr("name", Name());
        writer.AttrInt("value", static_cast<long long>(i));
        writer.Flag("checked", static_cast<int>(i) == ItemIndex());
        writer.EndOpen();
        writer.Text(Items()[i]);
        writer.Raw("</label>");
    }
    writer.Close("fieldset");
}

void RadioGroup::ApplyPostedValue(const FormValues& values)
{
    ApplyPostedIndex(values.Last(Name()));
}

// The handlers are called OnClick, but the browser event is "change", as written by Render.
EventAction RadioGroup::PrepareEvent(const ControlEvent& event)
{
    if (event.kind != "change")
        return {};
    return PickHandler(event, *this, OnClick, OnAsyncClick);
}

// ---- ListBox

ListBox::ListBox(std::string name) : ListControl(std::move(name)) {}

// Leaving multi-select mode keeps only ItemIndex, which is the lowest selected index: with 1, 3
// and 5 selected, 1 remains.
void ListBox::SetMultiSelect(bool multiSelect)
{
    Assign(multiSelect_, multiSelect);
    if (!multiSelect_ && !extraSelected_.empty()) {
        extraSelected_.clear();
        Changed();
    }
}

// The test for negative numbers is needed because ItemIndex is -1 when nothing is selected, and -1
// would otherwise count as selected. The binary search relies on extraSelected_ being ascending.
bool ListBox::IsSelected(int index) const
{
    return index >= 0 &&
           (index == ItemIndex() || std::binary_search(extraSelected_.begin(), extraSelected_.end(), index));
}

// Rebuilds the whole selection as one sorted list and splits it again: the lowest index goes to
// ItemIndex, the rest to extraSelected_. Selecting 2 when 1 and 3 are selected gives 1, 2, 3,
// stored as 1 plus {2, 3}. In single-select mode the new item replaces the old one.
void ListBox::SetSelected(int index, bool selected)
{
    // Stopping when the state is already right also guards the steps below: an insert cannot
    // create a duplicate, and the find before the erase always succeeds.
    if (index < 0 || index >= static_cast<int>(Items().size()) || IsSelected(index) == selected)
        return;
    std::vector<int> all = SelectedIndices();
    if (selected) {
        if (!multiSelect_)
            all.clear();
        all.insert(std::lower_bound(all.begin(), all.end(), index), index);
    } else {
        all.erase(std::find(all.begin(), all.end(), index));
    }
    // Must come before extraSelected_ is filled, because SetItemIndex empties it through
    // SelectionReset.
    SetItemIndex(all.empty() ? -1 : all.front());
    if (!all.empty())
        extraSelected_.assign(all.begin() + 1, all.end());
    // The lowest index may be the same as before while only the additional ones differ, so the
    // change is reported explicitly.
    Changed();
}

// Returns a sorted copy of the full selection, empty when nothing is selected; SetSelected works
// on this copy.
std::vector<int> ListBox::SelectedIndices() const
{
    std::vector<int> all = extraSelected_;
    if (ItemIndex() >= 0)
        all.insert(std::lower_bound(all.begin(), all.end(), ItemIndex()), ItemIndex());
    return all;
}

void ListBox::Render(HtmlWriter& writer) const
{
    writer.OpenControl("span", *this, "hw-listbox");
    writer.EndOpen();
    // Posted even when nothing is selected, so that "none" can be told from "not in the form".
    writer.Open("input");
    writer.Attr("type", "hidden");
    writer.Attr("name", Name());
    writer.Attr("value", "");
    // Disabled together with the select, so a disabled list posts nothing at all and
    // ApplyPostedValue leaves its selection alone.
    writer.Flag("disabled", !EnabledInTree());
    writer.EndOpen();
    writer.Open("select");
    writer.Attr("name", Name());
    if (!labelledBy_.empty())
        writer.Attr("aria-labelledby", labelledBy_);
    writer.AttrInt("size", rows_);
    writer.Flag("multiple", multiSelect_);
    writer.Flag("disabled", !EnabledInTree());
    if (EnabledInTree() && HasAny(OnChange, OnAsyncChange)) {
        writer.EventSource(*this);
        WriteTrigger(writer, "change", OnChange, OnAsyncChange);
    }
    writer.EndOpen();
    for (std::size_t i = 0; i < Items().size(); ++i) {
        writer.Open("option");
        writer.AttrInt("value", static_cast<long long>(i));
        writer.Flag("selected", IsSelected(static_cast<int>(i)));
        writer.EndOpen();
        writer.Text(Items()[i]);
        writer.Close("option");
    }
    writer.Raw("</select></span>");
}

// No field at all means the list was not in the form, and the selection stays. The hidden field
// alone means that nothing is selected: it yields no index, so chosen stays empty and the
// selection is cleared.
void ListBox::ApplyPostedValue(const FormValues& values)
{
    std::vector<std::string_view> posted = values.All(Name());
    if (posted.empty())
        return;
    std::vector<int> chosen;
    for (std::string_view value : posted) {
        if (auto index = ParseIndex(value, static_cast<int>(Items().size())))
            chosen.push_back(*index);
    }
    // Sorting and removing duplicates restores the order IsSelected needs: posted 3, 1, 3 becomes
    // 1, 3.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    // A single-select list keeps one index even if several are posted; after the sort this is the
    // highest, so 2 and 5 leave 5.
    if (!multiSelect_ && chosen.size() > 1)
        chosen.erase(chosen.begin(), chosen.end() - 1);
    // Clears extraSelected_ as a side effect, so the additional indices are stored only after it.
    SetItemIndexQuietly(chosen.empty() ? -1 : chosen.front());
    if (!chosen.empty())
        extraSelected_.assign(chosen.begin() + 1, chosen.end());
}

EventAction ListBox::PrepareEvent(const ControlEvent& event)
{
    if (event.kind != "change")
        return {};
    return PickHandler(event, *this, OnChange, OnAsyncChange);
}

// ---- CheckBox

CheckBox::CheckBox(std::string name, std::string caption) : Control(std::move(name))
{
    SetCaption(std::move(caption));
}

// The hidden field must stand before the box. A ticked box then posts "0" followed by "1", and
// ApplyPostedValue, which reads the last value, sees "1"; in the other order every box would read
// as unticked.
void CheckBox::Render(HtmlWriter& writer) const
{
    writer.OpenControl("span", *this, "hw-checkbox");
    writer.EndOpen();
    // The hidden field carries "unchecked": a browser posts nothing for an unticked box.
    writer.Open("input");
    writer.Attr("type", "hidden");
    writer.Attr("name", Name());
    writer.Attr("value", "0");
    writer.Flag("disabled", !EnabledInTree());
    writer.EndOpen();
    writer.Raw("<label>");
    writer.Open("input");
    writer.Attr("type", "checkbox");
    writer.Attr("name", Name());
    writer.Attr("value", "1");
    writer.Flag("checked", checked_);
    writer.Flag("disabled", !EnabledInTree());
    if (EnabledInTree() && HasAny(OnClick, OnAsyncClick)) {
        writer.EventSource(*this);
        WriteTrigger(writer, "change", OnClick, OnAsyncClick);
    }
    writer.EndOpen();
    writer.Text(Caption());
    writer.Raw("</label></span>");
}

// Only "1" and "0" change the state. A missing field, as from a disabled box, or any other text
// keeps it.
void CheckBox::ApplyPostedValue(const FormValues& values)
{
    const std::string* posted = values.Last(Name());
    if (posted == nullptr)
        return;
    if (*posted == "1")
        checked_ = true;
    if (*posted == "0")
        checked_ = false;
}

EventAction CheckBox::PrepareEvent(const ControlEvent& event)
{
    if (event.kind != "change")
        return {};
    return PickHandler(event, *this, OnClick, OnAsyncClick);
}

// ---- Button, ImageButton

Button::Button(std::string name, std::string caption) : Control(std::move(name))
{
    SetCaption(std::move(caption));
}

// Shared by Button and ImageButton: an empty imageFile draws the caption, otherwise the picture
// with its words. The confirmation is written only along with a trigger, since without a click to
// send there is nothing to ask.
void Button::RenderButton(HtmlWriter& writer, std::string_view kindClass, std::string_view imageFile) const
{
    writer.OpenControl("button", *this, kindClass);
    // Without this type a button inside a form would submit it by the browser's default, past the
    // triggers.
    writer.Attr("type", "button");
    writer.Flag("disabled", !EnabledInTree());
    if (EnabledInTree() && HasAny(OnClick, OnAsyncClick)) {
        writer.EventSource(*this);
        WriteTrigger(writer, "click", OnClick, OnAsyncClick);
        if (!confirmation_.empty())
            writer.Attr("data-hw-confirm", confirmation_);
    }
    writer.EndOpen();
    if (imageFile.empty()) {
        writer.Text(Caption());
    } else {
        // The picture with its words beside it (the style sheet shows them where there is room,
        // and keeps them for screen readers elsewhere).
        writer.Open("img");
        writer.Attr("src", StaticUrl(imageFile));
        // Empty because the words follow in the span; a screen reader would otherwise announce the
        // button twice.
        writer.Attr("alt", "");
        writer.EndOpen();
        writer.Raw("<span class=\"hw-imagebutton-text\">");
        // The words come from the hint, then the caption, then the picture's file name, whichever
        // is first not empty.
        writer.Text(ImageButtonName(Hint().empty() ? Caption() : Hint(), imageFile));
        writer.Raw("</span>");
    }
    writer.Close("button");
}

void Button::Render(HtmlWriter& writer) const
{
    RenderButton(writer, "hw-button", {});
}

EventAction Button::PrepareEvent(const ControlEvent& event)
{
    if (event.kind != "click")
        return {};
    return PickHandler(event, *this, OnClick, OnAsyncClick);
}

ImageButton::ImageButton(std::string name, std::string imageFile, std::string hint)
    : Button(std::move(name)), imageFile_(std::move(imageFile))
{
    SetHint(std::move(hint));
}

void ImageButton::Render(HtmlWriter& writer) const
{
    RenderButton(writer, "hw-imagebutton", imageFile_);
}

// ---- ImageLink

ImageLink::ImageLink(std::string name, std::string imageFile, std::string hint)
    : Control(std::move(name)), imageFile_(std::move(imageFile))
{
    SetHint(std::move(hint));
}

// Takes one of three forms: a link when there is a URL, a button when there is none but a handler
// is set, and a bare span when disabled or without either. The opening and closing tags repeat the
// same choice and must be changed together.
void ImageLink::Render(HtmlWriter& writer) const
{
    bool link = EnabledInTree() && !url_.empty();
    bool clickable = EnabledInTree() && url_.empty() && HasAny(OnClick, OnAsyncClick);
    writer.OpenControl(link ? "a" : clickable ? "button" : "span", *this, "hw-imagelink");
    if (link) {
        writer.Attr("href", url_);
        writer.Attr("target", "_blank");
        // Keeps the page opened in the new window from reaching back to this one through
        // window.opener.
        writer.Attr("rel", "noopener");
    } else if (clickable) {
        writer.Attr("type", "button");
        writer.EventSource(*this);
        WriteTrigger(writer, "click", OnClick, OnAsyncClick);
    }
    writer.EndOpen();
    writer.Open("img");
    writer.Attr("src", StaticUrl(imageFile_));
    writer.Attr("alt", "");
    writer.EndOpen();
    writer.Raw("<span class=\"hw-imagebutton-text\">");
    writer.Text(ImageButtonName(Hint(), imageFile_));
    writer.Raw("</span>");
    writer.Close(link ? "a" : clickable ? "button" : "span");
}

// A link with a URL never draws a click trigger, so a click reported for one is not given to the
// handlers.
EventAction ImageLink::PrepareEvent(const ControlEvent& event)
{
    if (event.kind != "click" || !url_.empty())
        return {};
    return PickHandler(event, *this, OnClick, OnAsyncClick);
}

// ---- Timer

Timer::Timer(std::string name, int intervalMs) : Control(std::move(name)), interval_(intervalMs) {}

// The trigger is written even when OnAsyncTimer is not set, because the request alone serves as
// the heartbeat. An interval of 0 or less turns the timer off.
void Timer::Render(HtmlWriter& writer) const
{
    writer.OpenControl("span", *this, "hw-timer");
    writer.Flag("hidden");
    if (EnabledInTree() && interval_ > 0) {
        writer.EventTrigger(*this, "timer", true);
        writer.AttrInt("data-hw-interval", interval_);
    }
    writer.EndOpen();
    writer.Close("span");
}

EventAction Timer::PrepareEvent(const ControlEvent& event)
{
    if (event.kind != "timer" || !event.async)
        return {};
    // Returns an action even without a handler, so a heartbeat counts as a known event.
    // OnAsyncTimer is looked up when the action runs, not when it is prepared. The action holds a
    // plain pointer to the timer, which must still exist at that moment.
    return [this] {
        if (OnAsyncTimer)
            OnAsyncTimer(*this);
    };
}

}  // namespace hw::web
