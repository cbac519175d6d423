// The one rule that decides between a control's synchronous and asynchronous handler of an
// event. Every control with such a pair (OnClick / OnAsyncClick, OnChange / OnAsyncChange,
// OnRowClick / OnAsyncRowClick, ...) draws and accepts its events through this type, so that the
// browser and the server always agree on how an event travels.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace hw::web {

// Whether a control does something of its own on the event when no handler is set: a data grid
// moves its current row, a tab control switches tabs, a navigator works its data set. Such a
// control draws the event even without handlers; an idle one does not.
enum class WithoutHandler { Idle, ActsAlone };

// How an event travels: as an htmx request answered with the changed controls, or as a form
// submission answered with the whole page.
enum class EventMode { Synchronous, Asynchronous };

template <class... Args>
class EventRule {
public:
    using Handler = std::function<void(Args...)>;

    EventRule(const Handler& sync, const Handler& async, WithoutHandler alone = WithoutHandler::Idle)
        : sync_(sync), async_(async), alone_(alone)
    {}

    // Whether the browser is told to report the event at all.
    bool Drawn() const { return sync_ || async_ || alone_ == WithoutHandler::ActsAlone; }
    // Asynchronous unless only the synchronous handler is set: with both set the asynchronous
    // one wins, and a control acting alone needs no page submission.
    EventMode Mode() const { return async_ || !sync_ ? EventMode::Asynchronous : EventMode::Synchronous; }
    bool Async() const { return Mode() == EventMode::Asynchronous; }

    // The handler an event of that mode runs (it may be empty: the control's own work only), or
    // nothing when the event is refused. An asynchronous event is taken only the way the control
    // is drawn. A submission is always taken: it runs the synchronous handler when there is one
    // and the page is drawn again anyway (a SubmitClick command submits for any control).
    std::optional<Handler> Pick(bool asyncEvent) const
    {
        if (!asyncEvent)
            return sync_;
        if (!Drawn() || !Async())
            return std::nullopt;
        return async_;
    }

private:
    const Handler& sync_;
    const Handler& async_;
    WithoutHandler alone_;
};

}  // namespace hw::web
