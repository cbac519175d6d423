/*
 * Builds and draws a tree of menu entries, and turns a click on an entry into an action. A MenuBar
 * holds the top entries and each MenuItem can hold further ones; rendering walks down this tree.
 * Whether an entry has children decides its role: with children it only opens a submenu, without
 * them it can be clicked, and Render and PrepareEvent both keep to that split.
 */
#include "web/menu.h"

#include "base/utf8.h"
#include "web/event_rule.h"

#include "web/html_writer.h"

namespace hw::web {

// Scans once and looks one character ahead. A pair gives one "&" and skips its second half, while
// a lone "&" is dropped, also at the end: "A&&&B" becomes "A&B" and "A&" becomes "A".
std::string StripAccelerator(std::string_view caption)
{
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            out += caption[i];
        } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    return out;
}

// Plain text is collected in a buffer and written out when the access letter is reached and again
// at the end, so the pieces keep their order. "Log&out" gives "Log", then "o" inside a u element,
// then "ut".
void WriteAccelerated(HtmlWriter& writer, std::string_view caption)
{
    bool underlined = false;
    std::string plain;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            plain += caption[i];
            continue;
        }
        if (i + 1 < caption.size() && caption[i + 1] == '&') {
            plain += '&';
            ++i;
            continue;
        }
        // Only the first mark underlines a letter. Later marks and one at the very end are
        // dropped, as in StripAccelerator.
        if (i + 1 >= caption.size() || underlined)
            continue;
        // The letter may take several UTF-8 bytes and must not be split. The minimum keeps a
        // sequence that is cut short from reaching past the end of the caption.
        std::size_t length =
            std::min(Utf8SequenceLength(static_cast<unsigned char>(caption[i + 1])), caption.size() - i - 1);
        writer.Text(plain);
        plain.clear();
        writer.Element("u", caption.substr(i + 1, length));
        underlined = true;
        i += length;
    }
    writer.Text(plain);
}

// ---- MenuItem

MenuItem::MenuItem(std::string name, std::string caption) : Control(std::move(name))
{
    SetCaption(std::move(caption));
}

MenuItem& MenuItem::AddItem(std::string name, std::string caption)
{
    MenuItem& item = CreateChild<MenuItem>(std::move(name), std::move(caption));
    Changed();
    return item;
}

MenuItem& MenuItem::AddSeparator()
{
    // Control names must be unique within a page, so the number of children so far goes into the
    // name: a menu "mnuFile" with two entries gets "mnuFile_sep2".
    return AddItem(Name() + "_sep" + std::to_string(Children().size()), "-");
}

void MenuItem::Render(HtmlWriter& writer) const
{
    if (IsSeparator()) {
        writer.OpenControl("li", *this, "hw-menu-separator");
        writer.Attr("role", "separator");
        writer.EndOpen();
        writer.Close("li");
        return;
    }
    // The list item has the role "none" because the button inside it is the menu item for screen
    // readers.
    writer.OpenControl("li", *this, "hw-menuitem");
    writer.Attr("role", "none");
    writer.EndOpen();
    if (!Children().empty()) {
        // A button opens its menu (the script shows and hides it): a <summary> may not take
        // the menu item role that the menu bar's keyboard and screen readers rely on. A disabled
        // menu stays in the tab order, announced as disabled, and opens nothing.
        writer.Open("button");
        writer.Attr("type", "button");
        writer.Attr("class", "hw-submenu");
        writer.Attr("role", "menuitem");
        writer.Attr("aria-haspopup", "menu");
        writer.Attr("aria-expanded", "false");
        if (!EnabledInTree())
            writer.Attr("aria-disabled", "true");
        writer.EndOpen();
        WriteAccelerated(writer, Caption());
        writer.Raw("</button><ul role=\"menu\" hidden>");
        for (const auto& child : Children())
            writer.Child(*child);
        writer.Raw("</ul></li>");
        return;
    }
    writer.Open("button");
    writer.Attr("type", "button");
    writer.Attr("role", checkable_ ? "menuitemcheckbox" : "menuitem");
    if (checkable_)
        writer.Attr("aria-checked", checked_ ? "true" : "false");
    writer.Flag("disabled", !EnabledInTree());
    // A disabled entry, or one whose rule is not drawn, gets no trigger, and then no confirmation
    // question either.
    if (EventRule<Control&> rule(OnClick, OnAsyncClick); EnabledInTree() && rule.Drawn()) {
        writer.EventTrigger(*this, "click", rule.Async());
        if (!confirmation_.empty())
            writer.Attr("data-hw-confirm", confirmation_);
    }
    writer.EndOpen();
    if (checkable_)
        writer.Raw(checked_ ? "<span class=\"hw-check\">\u2713</span>" : "<span class=\"hw-check\"></span>");
    WriteAccelerated(writer, Caption());
    writer.Raw("</button></li>");
}

// Nothing runs here: the result is an action for the caller to run, and an empty one means there
// is nothing to do. The action keeps a pointer to this entry, which must still exist when it runs.
EventAction MenuItem::PrepareEvent(const ControlEvent& event)
{
    if (event.kind != "click" || IsSeparator() || !Children().empty())
        return {};
    EventAction handler = PickHandler(event, *this, OnClick, OnAsyncClick);
    if (!handler)
        return {};
    return [this, handler] {
        // Flipped before the handler is called, so the handler already reads the new state: an
        // unchecked entry reports Checked() as true.
        if (checkable_ && autoCheck_)
            SetChecked(!checked_);
        handler();
    };
}

// ---- MenuBar

MenuBar::MenuBar(std::string name) : Control(std::move(name)) {}

MenuItem& MenuBar::AddItem(std::string name, std::string caption)
{
    MenuItem& item = CreateChild<MenuItem>(std::move(name), std::move(caption));
    Changed();
    return item;
}

void MenuBar::Render(HtmlWriter& writer) const
{
    writer.OpenControl("nav", *this, "hw-menubar");
    writer.EndOpen();
    writer.Raw("<ul role=\"menubar\">");
    for (const auto& item : Children())
        writer.Child(*item);
    writer.Raw("</ul></nav>");
}

}  // namespace hw::web
