/*
 * Carries success or failure in one variant whose index tells which: 0 for the value, 1 for the
 * error. A function returns either a plain value or err(...), and both convert implicitly to its
 * Result. Callers test ok() first, since reading the wrong side trips an assertion.
 */
#pragma once
// Recoverable failures: a value or a typed error whose message is a plain sentence.
#include <string>
#include <utility>
#include <variant>

#include "vantel_core/fatal.hpp"

namespace vantel_core {

// The error of most operations: a plain sentence for the user or the log.
struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
};

template <class E>
struct Unexpected {
    E error;
};

// Decaying makes the wrapper own its error even when given an lvalue, which is copied.
template <class E>
Unexpected<std::decay_t<E>> err(E&& e) {
    return {std::forward<E>(e)};
}
inline Unexpected<Error> err(std::string message) { return {Error{std::move(message)}}; }
// A non-template wins an equal match, so err("text") yields an Error, not a wrapped character
// pointer.
inline Unexpected<Error> err(const char* message) { return {Error{message}}; }

template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    // Choosing the side by index keeps value and error distinct even when T and E are the same
    // type.
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class E2>
    Result(Unexpected<E2> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & {
        check();
        return std::get<0>(v_);
    }
    const T& value() const& {
        check();
        return std::get<0>(v_);
    }
    // The reference points into the expiring Result, so store it in an object, not a reference,
    // when calling on a temporary.
    T&& value() && {
        check();
        return std::get<0>(std::move(v_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const& {
        VANTEL_ASSERT(!ok(), "an error is read only from a failed result");
        return std::get<1>(v_);
    }
    E&& error() && {
        VANTEL_ASSERT(!ok(), "an error is read only from a failed result");
        return std::get<1>(std::move(v_));
    }

private:
    void check() const { VANTEL_ASSERT(ok(), "a value is read only from a successful result"); }
    std::variant<T, E> v_;
};

// A result with no value.
struct Unit {
    bool operator==(const Unit&) const = default;
};
template <class E = Error>
using Status = Result<Unit, E>;
// The Unit converts to a successful Status of whatever error type the function returns.
inline Unit ok() { return {}; }

}  // namespace vantel_core
