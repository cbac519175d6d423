/*
 * Keeps one simulated browser in step with a session that lives in the same process. Values given
 * through Post and its wrappers wait in pending_ until MakeRequest moves them into a request. Fire
 * draws the target control to learn how its trigger sends, and Send dispatches the request. The
 * result then updates the cookie jar and either marks the session as ended, adds to the command
 * log or loads the page again. Messages, Scripts, NewWindows and FocusedControl read that log,
 * which grows across events until it is cleared.
 */
#include "web/testing/test_driver.h"

#include "web/basic_controls.h"
#include "web/html_writer.h"
#include "web/text_util.h"

#include <algorithm>
#include <stdexcept>

namespace hw::web {

// The first page is loaded at once, so start-up commands are in the log before the first event. If
// that load already ends the session, Ended() is true right after construction.
TestDriver::TestDriver(WebApplication& application, bool secure)
    : application_(application), session_(application.NewSession(secure, "TestDriver"))
{
    RenderPage();
}

TestDriver::~TestDriver() = default;

Page& TestDriver::CurrentPage() const
{
    // Once ended_ is set nothing clears it, so every later page access or event on this driver
    // throws with the stored end text.
    if (ended_)
        throw std::logic_error("The session has ended: " + endText_);
    return session_->CurrentPage();
}

void TestDriver::Post(std::string_view name, std::string rawValue)
{
    // Values are appended, not replaced: posting one name twice sends both in order, and
    // FormValues::Last then picks the second.
    pending_.Add(std::string(name), std::move(rawValue));
}

void TestDriver::Set(std::string_view name, std::string text)
{
    Post(name, std::move(text));
}

void TestDriver::SelectIndex(std::string_view name, int index)
{
    // The index is not checked against the list, so a test can also post -1 or a number past the
    // end.
    Post(name, std::to_string(index));
}

void TestDriver::Select(std::string_view name, std::string_view item)
{
    int index = Get<ListControl>(name).IndexOf(item);
    // An unknown item throws before anything is queued, so a misspelt text fails in the test
    // itself and not as a refused event.
    if (index < 0)
        throw std::invalid_argument("\"" + std::string(item) + "\" is not an item of " + std::string(name));
    SelectIndex(name, index);
}

void TestDriver::Check(std::string_view name, bool checked)
{
    Post(name, checked ? "1" : "0");
}

// Finds the trigger the browser would use in the control's drawing: the element carrying the
// control's name, the argument and a data-hw-<kind> attribute.
std::optional<bool> TestDriver::DrawnAsync(const Control& control, std::string_view kind, std::string_view arg) const
{
    // A hidden control has no trigger; Fire turns the empty result into an asynchronous request.
    if (!control.IsShown())
        return std::nullopt;
    HtmlWriter writer;
    writer.Child(control);
    const std::string& html = writer.Html();
    // The closing quote belongs to the marker, so looking for "btn" does not stop at "btn1".
    const std::string marker = "data-hw-event=\"" + control.Name() + "\"";
    const std::string argAttr = "data-hw-arg=\"" + HtmlEscape(arg) + "\"";
    const std::string kindAttr = "data-hw-" + std::string(kind) + "=\"";
    // One control may draw many triggers under its own name, as a tree does for its nodes, so the
    // search goes on until argument and kind both match in the same tag.
    for (std::size_t at = html.find(marker); at != std::string::npos; at = html.find(marker, at + 1)) {
        // The tag runs from the nearest "<" before the marker to the next ">" after it. This
        // relies on attribute values holding neither character unescaped.
        std::size_t start = html.rfind('<', at);
        std::size_t end = html.find('>', at);
        std::string_view tag = std::string_view(html).substr(start, end - start);
        // Without an argument the tag must carry no argument attribute at all; otherwise a plain
        // click would match the first node or cell that has one.
        bool argMatches = arg.empty() ? tag.find("data-hw-arg=") == std::string_view::npos
                                      : tag.find(argAttr) != std::string_view::npos;
        std::size_t mode = tag.find(kindAttr);
        // The character after the opening quote decides: a mode starting with "a" is asynchronous,
        // any other is a form submission.
        if (argMatches && mode != std::string_view::npos)
            return tag[mode + kindAttr.size()] == 'a';
    }
    return std::nullopt;
}

// Each call uses up the queued values, even if the request is never sent, so build it after the
// last Set or Select. It throws once the session has ended, because it needs the current page's
// id.
EventRequest TestDriver::MakeRequest(std::string_view control, std::string_view kind, std::string_view arg, bool async)
{
    EventRequest request;
    request.csrfToken = session_->CsrfToken();
    request.pageId = CurrentPage().InstanceId();
    request.control = std::string(control);
    request.kind = std::string(kind);
    request.arg = std::string(arg);
    request.async = async;
    request.values = std::exchange(pending_, {});
    request.cookies = cookies_;
    return request;
}

std::string TestDriver::Cookie(std::string_view name) const
{
    const auto it = cookies_.find(name);
    return it == cookies_.end() ? std::string() : it->second;
}

EventResult TestDriver::Send(EventRequest request)
{
    if (ended_)
        throw std::logic_error("The session has ended: " + endText_);
    EventResult result = application_.DispatchEvent(*session_, request);
    // Cookies are taken over before the status is looked at, so they count for refused events too.
    // A maximum age of zero or less deletes the cookie.
    for (const OutgoingCookie& cookie : result.cookies) {
        if (cookie.maxAge.count() > 0)
            cookies_.insert_or_assign(cookie.name, cookie.value);
        else
            cookies_.erase(cookie.name);
    }
    // A status other than Ended or Done changes nothing but the cookies; the test sees it in the
    // returned result.
    if (result.status == EventStatus::Ended) {
        ended_ = true;
        endText_ = "The session has ended.";
    } else if (result.status == EventStatus::Done) {
        if (result.sessionEnded) {
            ended_ = true;
            endText_ = result.endText;
        } else if (request.async && !result.pageSwitched) {
            // Only an asynchronous event that stays on its page has an answer to keep. After a
            // submission or a page switch, LastAnswer still holds the earlier one.
            lastAnswer_ = result.answer;
            commands_.insert(commands_.end(), result.commands.begin(), result.commands.end());
        } else {
            RenderPage();  // the browser follows the redirect
        }
    }
    return result;
}

EventResult TestDriver::Fire(std::string_view name, std::string_view kind, std::string_view arg)
{
    // An unknown name is still sent, as an asynchronous event, so tests can see how the dispatch
    // treats it.
    Control* control = CurrentPage().Find(name);
    bool async = control == nullptr ? true : DrawnAsync(*control, kind, arg).value_or(true);
    return Send(MakeRequest(name, kind, arg, async));
}

EventResult TestDriver::Click(std::string_view name)
{
    // For an unknown name both casts give null and the event goes out as a "click".
    Control* control = CurrentPage().Find(name);
    // Check boxes report their clicks as changes of their state.
    bool isChoice = dynamic_cast<CheckBox*>(control) != nullptr || dynamic_cast<RadioGroup*>(control) != nullptr;
    return Fire(name, isChoice ? "change" : "click", {});
}

EventResult TestDriver::Change(std::string_view name)
{
    return Fire(name, "change", {});
}
EventResult TestDriver::Exit(std::string_view name)
{
    return Fire(name, "exit", {});
}

EventResult TestDriver::CellClick(std::string_view grid, int row, int col)
{
    // Row 2, column 3 is sent as "2,3", while RowClick sends just "2"; the argument must equal the
    // drawn one for the trigger to be found.
    return Fire(grid, "click", std::to_string(row) + "," + std::to_string(col));
}

EventResult TestDriver::RowClick(std::string_view grid, int row)
{
    return Fire(grid, "click", std::to_string(row));
}
EventResult TestDriver::NodeClick(std::string_view tree, int nodeId)
{
    return Fire(tree, "click", std::to_string(nodeId));
}

EventResult TestDriver::NavigatorClick(std::string_view navigator, NavigatorButton button)
{
    return Fire(navigator, "click", RecordNavigator::ButtonKey(button));
}

EventResult TestDriver::TabClick(std::string_view tabs, int index)
{
    return Fire(tabs, "click", std::to_string(index));
}
EventResult TestDriver::TimerTick(std::string_view timer)
{
    return Fire(timer, "timer", {});
}
EventResult TestDriver::Submit()
{
    // No control is named and the request is not asynchronous, so a Done result that leaves the
    // session open loads the page again.
    return Send(MakeRequest({}, "click", {}, false));
}

std::string TestDriver::RenderPage()
{
    RenderedPage rendered = application_.RenderPage(*session_);
    if (rendered.ended) {
        ended_ = true;
        // The end text of this load wins, then one stored earlier, and the general sentence is
        // used only when both are empty.
        if (!rendered.endText.empty())
            endText_ = rendered.endText;
        else if (endText_.empty())
            endText_ = "The session has ended.";
        return {};
    }
    commands_.insert(commands_.end(), rendered.commands.begin(), rendered.commands.end());
    return rendered.html;
}

static std::vector<std::string> TextsOf(const std::vector<ClientCommand>& commands, ClientCommand::Kind kind)
{
    std::vector<std::string> texts;
    for (const ClientCommand& command : commands) {
        if (command.kind == kind)
            texts.push_back(command.text);
    }
    return texts;
}

std::vector<std::string> TestDriver::Messages() const
{
    return TextsOf(commands_, ClientCommand::Kind::Message);
}

void TestDriver::ClearMessages()
{
    // Only messages go; focus, window and other commands stay in the log, unlike with
    // ClearCommands.
    std::erase_if(commands_, [](const ClientCommand& c) { return c.kind == ClientCommand::Kind::Message; });
}

std::vector<std::string> TestDriver::Scripts() const
{
    std::vector<std::string> scripts;
    for (const ClientCommand& command : commands_)
        scripts.push_back(command.ScriptText());
    return scripts;
}

std::vector<std::string> TestDriver::NewWindows() const
{
    return TextsOf(commands_, ClientCommand::Kind::OpenWindow);
}

std::string TestDriver::FocusedControl() const
{
    std::vector<std::string> focused = TextsOf(commands_, ClientCommand::Kind::Focus);
    // The log is in order of arrival, so the last focus command is the one in force; the result is
    // empty when there was none.
    return focused.empty() ? std::string{} : focused.back();
}

}  // namespace hw::web
