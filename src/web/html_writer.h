// Builds HTML text. Every text and attribute value goes through HtmlEscape; only the framework's
// own markup is written raw.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hw::web {

class SharedListStore;

class Control;

class HtmlWriter {
public:
    void Raw(std::string_view markup) { html_ += markup; }
    void Text(std::string_view text);

    void Open(std::string_view tag);  // "<tag"; follow with Attr/Flag calls and EndOpen
    void Attr(std::string_view name, std::string_view value);
    void AttrInt(std::string_view name, long long value);
    void Flag(std::string_view name, bool on = true);  // a boolean attribute when on
    void EndOpen() { html_ += '>'; }
    void Close(std::string_view tag);
    void Element(std::string_view tag, std::string_view text);  // <tag>text</tag>

    // Opens the outer element of a control: its id (the control's name), the classes "hw-<kind>"
    // and its CssClass, its width and its hint. The caller adds attributes and calls EndOpen.
    void OpenControl(std::string_view tag, const Control& control, std::string_view kindClass);

    // Marks the element as a source of events of `target`, with `arg` as their argument; then
    // Trigger names the DOM events ("click", "change", "exit", "timer") that the browser reports,
    // each as an asynchronous request or as a form submission.
    void EventSource(const Control& target, std::string_view arg = {});
    void Trigger(std::string_view domEvent, bool async);
    // EventSource and one Trigger.
    void EventTrigger(const Control& target, std::string_view domEvent, bool async, std::string_view arg = {});

    // Renders a child control, or a hidden placeholder with its id when it is not visible, so
    // that a later update can find it.
    void Child(const Control& control);

    // The next element opened with OpenControl (or the next placeholder) becomes the root of an
    // out-of-band update: it carries hx-swap-oob.
    void MarkNextOutOfBand() { outOfBandPending_ = true; }
    // For an element opened with Open that is the root of an out-of-band update (grid cells).
    void OutOfBandAttr();

    // Pick-lists are sent once per page: a list control names the template that holds its items
    // (the id this returns) and the browser copies the items in. Equal lists share one template,
    // so a page whose rows offer the same clients carries the clients once. The items must stay
    // alive as long as the writer (a control's items, while the page is drawn).
    std::string ShareList(const std::vector<std::string>& items);
    // The session's store of lists: ids already used there for other items are not used again,
    // so that an id names the same items across the session's pages and answers.
    void UseListStore(const SharedListStore* store) { listStore_ = store; }
    bool HasSharedLists() const { return !sharedLists_.empty(); }
    // The templates of the lists shared so far, inside <div id="...">; with outOfBand the div
    // is an out-of-band update. With a store, every list is kept there, large lists' templates
    // only name where the browser fetches them, and an out-of-band update leaves out the lists
    // the page already holds (the page itself starts the store's record of what it holds).
    void WriteSharedLists(std::string_view containerId, bool outOfBand, SharedListStore* store = nullptr);

    const std::string& Html() const { return html_; }
    std::string Take()
    {
        std::string html = std::move(html_);
        html_.clear();
        return html;
    }

private:
    std::string html_;
    bool outOfBandPending_ = false;
    struct SharedList {
        std::string options;
        const std::vector<std::string>* items;  // the control's, alive while the page is drawn
    };
    std::unordered_map<std::string, SharedList> sharedLists_;  // by id
    const SharedListStore* listStore_ = nullptr;
    std::vector<std::string> sharedOrder_;
};

}  // namespace hw::web
