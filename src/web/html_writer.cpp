#include "web/html_writer.h"

#include "web/control.h"
#include "web/shared_list_store.h"
#include "web/text_util.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>

namespace hw::web {

void HtmlWriter::Text(std::string_view text)
{
    html_ += HtmlEscape(text);
}

void HtmlWriter::Open(std::string_view tag)
{
    html_ += '<';
    html_ += tag;
}

void HtmlWriter::Attr(std::string_view name, std::string_view value)
{
    html_ += ' ';
    html_ += name;
    html_ += "=\"";
    html_ += HtmlEscape(value);
    html_ += '"';
}

void HtmlWriter::AttrInt(std::string_view name, long long value)
{
    Attr(name, std::to_string(value));
}

void HtmlWriter::Flag(std::string_view name, bool on)
{
    if (!on)
        return;
    html_ += ' ';
    html_ += name;
}

void HtmlWriter::Close(std::string_view tag)
{
    html_ += "</";
    html_ += tag;
    html_ += '>';
}

void HtmlWriter::Element(std::string_view tag, std::string_view text)
{
    Open(tag);
    EndOpen();
    Text(text);
    Close(tag);
}

void HtmlWriter::OutOfBandAttr()
{
    Attr("hx-swap-oob", "true");
    outOfBandPending_ = false;
}

void HtmlWriter::OpenControl(std::string_view tag, const Control& control, std::string_view kindClass)
{
    Open(tag);
    Attr("id", control.Name());
    std::string classes{kindClass};
    if (control.Width() == 0)
        classes += " hw-zero-width";
    if (!control.CssClass().empty())
        classes += " " + control.CssClass();
    Attr("class", classes);
    if (control.Width() >= 0)
        Attr("style", "width:" + std::to_string(control.Width()) + "px");
    // A control without room is still posted, but the keyboard passes it by.
    if (control.Width() == 0)
        Attr("tabindex", "-1");
    if (!control.Hint().empty())
        Attr("title", control.Hint());
    if (!control.AccessibleName().empty())
        Attr("aria-label", control.AccessibleName());
    if (outOfBandPending_)
        OutOfBandAttr();
}

void HtmlWriter::EventSource(const Control& target, std::string_view arg)
{
    Attr("data-hw-event", target.Name());
    if (!arg.empty())
        Attr("data-hw-arg", arg);
}

void HtmlWriter::Trigger(std::string_view domEvent, bool async)
{
    Attr("data-hw-" + std::string(domEvent), async ? "a" : "s");
}

void HtmlWriter::EventTrigger(const Control& target, std::string_view domEvent, bool async, std::string_view arg)
{
    EventSource(target, arg);
    Trigger(domEvent, async);
}

void HtmlWriter::Child(const Control& control)
{
    if (control.Visible()) {
        control.Render(*this);
        return;
    }
    std::string_view tag = control.PlaceholderTag();
    Open(tag);
    Attr("id", control.Name());
    Flag("hidden");
    if (outOfBandPending_)
        OutOfBandAttr();
    EndOpen();
    Close(tag);
}

// The shortest markup HTML allows: a template's options carry neither their value (the browser
// numbers them when it copies them into a list) nor their end tag. A page with 5,000 tasks is
// then half the size.
static std::string OptionsMarkup(const std::vector<std::string>& items)
{
    std::string options;
    for (const std::string& item : items) {
        options += "<option>";
        options += HtmlEscape(item);
    }
    return options;
}

// FNV-1a over the items with their lengths: equal lists get equal ids, within one document.
static std::uint64_t ListHash(const std::vector<std::string>& items)
{
    std::uint64_t hash = 1469598103934665603ull;
    auto add = [&hash](std::string_view bytes) {
        for (unsigned char c : bytes) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
    };
    for (const std::string& item : items) {
        add(std::to_string(item.size()));
        add(":");
        add(item);
    }
    return hash;
}

std::string HtmlWriter::ShareList(const std::vector<std::string>& items)
{
    // A clash of hashes between two different lists gets the next free id, never the other list.
    // Lists met before in this drawing are told apart by their items, so that their markup is
    // made once per drawing, not once per control that offers them.
    std::uint64_t hash = ListHash(items);
    std::string options;
    for (;;) {
        std::string id = fmt::format("hw-list-{:016x}", hash);
        auto found = sharedLists_.find(id);
        if (found != sharedLists_.end()) {
            if (*found->second.items == items)
                return id;
        } else {
            if (options.empty())
                options = OptionsMarkup(items);
            if (listStore_ == nullptr || !listStore_->Clashes(id, options)) {
                sharedLists_.emplace(id, SharedList{std::move(options), &items});
                sharedOrder_.push_back(id);
                return id;
            }
        }
        ++hash;
    }
}

void HtmlWriter::WriteSharedLists(std::string_view containerId, bool outOfBand, SharedListStore* store)
{
    Open("div");
    Attr("id", containerId);
    Flag("hidden");
    if (outOfBand)
        Attr("hx-swap-oob", "true");
    EndOpen();
    if (store != nullptr && !outOfBand)
        store->NewDocument();
    for (const std::string& id : sharedOrder_) {
        const std::string& options = sharedLists_.at(id).options;
        if (store != nullptr) {
            // Every list is kept, so that a page that lacks one can fetch it.
            store->Keep(id, options);
            if (outOfBand && store->Held(id))
                continue;  // the page has it
            store->MarkHeld(id);
        }
        const bool aside = store != nullptr && options.size() >= SharedListStore::kInlineBytes;
        Open("template");
        Attr("id", id);
        if (aside)
            Attr("data-hw-src", SharedListStore::Url(id));
        EndOpen();
        if (!aside)
            Raw(options);
        Close("template");
    }
    Close("div");
}

}  // namespace hw::web
