// How a function says it did not do what was asked (docs/architecture.md, "Errors"):
// - a fault (a bug, a lost connection, a file that cannot be read) is an exception;
// - an expected refusal that the caller shows to a person ("The ID "X" is already in use.") is
//   a Result holding a Refusal with that message.
// A Result must be looked at: dropping one is a compiler warning.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace hw {

// Why something was refused, in words for the person who asked.
struct Refusal {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Refusal refusal) : state_(std::move(refusal)) {}

    bool Ok() const { return state_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    T& Value()
    {
        assert(Ok());
        return std::get<0>(state_);
    }
    const T& Value() const
    {
        assert(Ok());
        return std::get<0>(state_);
    }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

    // The refusal's message; empty when the call succeeded.
    const std::string& Message() const
    {
        static const std::string kNone;
        return Ok() ? kNone : std::get<1>(state_).message;
    }

private:
    std::variant<T, Refusal> state_;
};

// Done, or refused with a message.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Refusal refusal) : message_(std::move(refusal.message)), refused_(true) {}

    static Result Done() { return {}; }

    bool Ok() const { return !refused_; }
    explicit operator bool() const { return Ok(); }
    const std::string& Message() const { return message_; }

private:
    std::string message_;
    bool refused_ = false;
};

}  // namespace hw
