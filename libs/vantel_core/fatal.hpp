#pragma once
// Broken invariants. A fatal assertion states the invariant in a plain sentence, runs the
// process's fatal hook (the crash report, once installed) and then unwinds as a FatalError, so
// that a worker thread can catch it at its top. Outside such a catch point the program ends.
#include <exception>
#include <source_location>
#include <string>

namespace vantel_core {

class FatalError : public std::exception {
public:
    FatalError(std::string message, std::source_location where) : message_(std::move(message)), where_(where) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }
    const std::source_location& where() const noexcept { return where_; }

private:
    std::string message_;
    std::source_location where_;
};

// Called on the failing thread before the unwinding starts. It must not throw.
using FatalHook = void (*)(const FatalError&) noexcept;

// Replaces the hook and returns the previous one (nullptr: none). The process starts with
// print_fatal as its hook.
FatalHook set_fatal_hook(FatalHook hook) noexcept;

// The usual failure message on standard error:
// "vantel: thread '{name}' panicked at {file}:{line}:{column}: {message}".
void print_fatal(const FatalError& error) noexcept;

[[noreturn]] void fatal(std::string message, std::source_location where = std::source_location::current());

// The description a crash report gives a fatal error: "panicked at {file}:{line}:{column}: {message}".
std::string fatal_description(const FatalError& error);

}  // namespace vantel_core

// Checks an invariant; `message` is only evaluated when it fails.
#define VANTEL_ASSERT(cond, message)       \
    do {                                   \
        if (!(cond)) [[unlikely]]          \
            ::vantel_core::fatal(message); \
    } while (0)
