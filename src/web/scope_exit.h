// Guards that run an action when a scope ends: always, or only when an exception leaves it (the
// undo of a step that did not complete).
#pragma once

#include <exception>
#include <utility>

namespace hw::web {

template <class Action>
class AtScopeExit {
public:
    explicit AtScopeExit(Action action) : action_(std::move(action)) {}
    ~AtScopeExit() { action_(); }
    AtScopeExit(const AtScopeExit&) = delete;
    AtScopeExit& operator=(const AtScopeExit&) = delete;

private:
    Action action_;
};

template <class Action>
class OnScopeFailure {
public:
    explicit OnScopeFailure(Action action) : action_(std::move(action)) {}
    ~OnScopeFailure()
    {
        if (std::uncaught_exceptions() > exceptionsAtStart_)
            action_();
    }
    OnScopeFailure(const OnScopeFailure&) = delete;
    OnScopeFailure& operator=(const OnScopeFailure&) = delete;

private:
    Action action_;
    int exceptionsAtStart_ = std::uncaught_exceptions();
};

}  // namespace hw::web
