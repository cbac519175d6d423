#include "web/event_dispatcher.h"

#include "web/basic_controls.h"
#include "web/csrf_token.h"
#include "web/html_writer.h"
#include "web/page.h"
#include "web/page_document.h"
#include "web/scope_exit.h"
#include "web/session_table.h"

#include <optional>
#include <utility>

namespace hw::web {

namespace {

// The name a message gives a field: its label's caption (without the colon), else what screen
// readers call it, else the control's own name.
std::string WithoutColon(std::string caption)
{
    while (!caption.empty() && (caption.back() == ':' || caption.back() == ' '))
        caption.pop_back();
    return caption;
}

std::string FieldName(const Control& root, const Control& field)
{
    std::vector<const Control*> pending{&root};
    while (!pending.empty()) {
        const Control* control = pending.back();
        pending.pop_back();
        if (const auto* label = dynamic_cast<const Label*>(control); label && label->FocusControl() == field.Name()) {
            if (std::string caption = WithoutColon(label->Caption()); !caption.empty())
                return caption;
        }
        for (const auto& child : control->Children())
            pending.push_back(child.get());
    }
    const std::string accessible = WithoutColon(field.AccessibleName());
    return accessible.empty() ? field.Name() : accessible;
}

// The refusals of the posted values, over the controls that would take them (ApplyValues' walk).
void CollectRefusals(const Control& root, const Control& control, const FormValues& values,
                     std::vector<std::string>& refusals)
{
    if (!control.Visible() || !control.Enabled())
        return;
    if (std::optional<std::string> why = control.PostedValueRefusal(values))
        refusals.push_back("The field \"" + FieldName(root, control) + "\" " + *why);
    for (const auto& child : control.Children()) {
        if (control.IsChildShown(*child))
            CollectRefusals(root, *child, values, refusals);
    }
}

// Walks the controls that take values: only shown, enabled ones; a hidden or disabled container
// shields everything inside it.
void ApplyValues(Control& control, const FormValues& values)
{
    if (!control.Visible() || !control.Enabled())
        return;
    control.ApplyPostedValue(values);
    for (const auto& child : control.Children()) {
        if (control.IsChildShown(*child))
            ApplyValues(*child, values);
    }
}

}  // namespace

EventRequest EventRequest::FromForm(FormValues values, bool async)
{
    EventRequest request;
    auto read = [&](std::string_view name) {
        const std::string* value = values.Last(name);
        return value == nullptr ? std::string{} : *value;
    };
    request.csrfToken = read("__csrf");
    request.pageId = read("__page");
    request.control = read("__event");
    request.kind = read("__kind");
    if (request.kind.empty())
        request.kind = "click";
    request.arg = read("__arg");
    request.async = async;
    request.values = std::move(values);
    return request;
}

EventDispatcher::EventDispatcher(const WebSettings& settings, const ApplicationHooks& hooks, SessionTable& sessions)
    : settings_(settings), hooks_(hooks), sessions_(sessions)
{}

void EventDispatcher::RunHandler(WebSession& session, const std::function<void()>& action)
{
    auto fail = [&](std::string text) {
        session.DiscardPendingPage();
        session.ShowMessage(std::move(text));
    };
    try {
        action();
    } catch (const std::exception& error) {
        if (hooks_.OnHandlerError)
            hooks_.OnHandlerError(error.what());
        fail(HideServerPaths(error.what()));
    } catch (...) {
        if (hooks_.OnHandlerError)
            hooks_.OnHandlerError("An unexpected error occurred.");
        fail("An unexpected error occurred.");
    }
}

EventResult EventDispatcher::Dispatch(WebSession& session, const EventRequest& request)
{
    EventResult result;
    std::lock_guard lock(session.requestMutex_);
    if (session.ended_ || !session.HasPage()) {
        result.status = EventStatus::Ended;
        return result;
    }
    AtScopeExit requestEnd([&] {
        session.requestCookies_.clear();
        session.outgoingCookies_.clear();
        session.RunRequestEndActions();
    });
    session.Touch();
    if (!request.clientAddress.empty())
        session.clientAddress_ = request.clientAddress;
    session.requestCookies_ = request.cookies;
    SessionScope scope(session);
    Page& page = session.CurrentPage();

    if (!CsrfTokenMatches(request.csrfToken, session.CsrfToken())) {
        result.status = EventStatus::Forbidden;
        return result;
    }
    if (request.pageId != page.InstanceId()) {
        result.status = EventStatus::StalePage;
        return result;
    }
    const bool pageUpdated = StartRequest(session);
    if (session.Terminated()) {
        result.status = EventStatus::Done;
        EndTerminatedSession(session, result);
        return result;
    }
    if (session.CommitPendingPage()) {
        result.status = EventStatus::Done;
        result.pageSwitched = true;  // `page` is gone
        return result;
    }
    EventAction action;
    if (request.control.empty()) {
        if (!request.async)
            action = [] {};
    } else if (Control* target = page.Find(request.control);
               target != nullptr && target != &page && target->IsActive()) {
        action = target->PrepareEvent({request.kind, request.arg, request.async});
    }
    // A control that the start of the request disabled refuses its event; the answer still shows
    // the page as it is now.
    if (!action && pageUpdated)
        action = [] {};
    if (!action) {
        result.status = EventStatus::Refused;
        return result;
    }

    // A value no field takes refuses the whole event: the page keeps what it had, and the user is
    // told which field and why.
    std::vector<std::string> refusals;
    CollectRefusals(page, page, request.values, refusals);
    if (refusals.empty()) {
        ApplyValues(page, request.values);
        RunHandler(session, action);
    }
    for (std::string& refusal : refusals)
        session.ShowMessage(std::move(refusal));
    result.status = EventStatus::Done;
    result.cookies = std::exchange(session.outgoingCookies_, {});

    if (session.idChanged_) {
        result.newSessionId = session.Id();
        session.idChanged_ = false;
    }
    if (session.Terminated()) {
        EndTerminatedSession(session, result);
        return result;
    }
    if (session.CommitPendingPage()) {
        result.pageSwitched = true;  // `page` is gone
        return result;
    }
    // Controls added to or removed from the page itself: the browser loads it again.
    result.pageSwitched = page.IsChanged();
    if (!request.async || result.pageSwitched)
        return result;

    // The answer of an asynchronous event: what changed, then the queued commands.
    HtmlWriter writer;
    writer.UseListStore(&session.Lists());
    page.RenderChanges(writer);
    // The lists the changed controls share go first, so that they are in the page when the
    // controls arrive; those the page already holds are left out.
    if (writer.HasSharedLists()) {
        std::string controls = writer.Take();
        writer.WriteSharedLists("hw-lists-update", true, &session.Lists());
        writer.Raw(controls);
    }
    if (!result.newSessionId.empty())
        WriteCsrfField(writer, session, Placement::OutOfBand);
    if (page.TitleChanged())
        result.commands.push_back({ClientCommand::Kind::Title, page.Title()});
    for (ClientCommand& command : session.TakeCommands())
        result.commands.push_back(std::move(command));
    WriteCommands(writer, result.commands, Placement::OutOfBand);
    page.ClearChanges();
    result.answer = writer.Take();
    return result;
}

void EventDispatcher::EndTerminatedSession(WebSession& session, EventResult& result)
{
    result.sessionEnded = true;
    result.endText = session.terminateText_;
    sessions_.EndTerminated(session);
}

bool EventDispatcher::StartRequest(WebSession& session)
{
    bool pageUpdated = false;
    if (hooks_.OnRequestStart)
        RunHandler(session, [&] { pageUpdated = hooks_.OnRequestStart(session); });
    return pageUpdated;
}

RenderedPage EventDispatcher::Render(WebSession& session)
{
    RenderedPage rendered;
    std::lock_guard lock(session.requestMutex_);
    if (session.ended_ || !session.HasPage()) {
        rendered.ended = true;
        return rendered;
    }
    AtScopeExit requestEnd([&] { session.RunRequestEndActions(); });
    session.Touch();
    SessionScope scope(session);
    StartRequest(session);
    if (session.Terminated()) {
        EventResult ended;
        EndTerminatedSession(session, ended);
        rendered.ended = true;
        rendered.endText = ended.endText;
        return rendered;
    }
    session.CommitPendingPage();
    Page& page = session.CurrentPage();
    rendered.commands = session.TakeCommands();
    rendered.html = PageDocument(settings_, session, page, rendered.commands, sessions_.Timeout());
    page.ClearChanges();
    // What AfterRender queues or shows reaches the browser with its next request.
    RunHandler(session, [&] { page.AfterRender(); });
    session.CommitPendingPage();
    return rendered;
}

}  // namespace hw::web
