/*
 * Turns a broken invariant into a FatalError: the current hook sees the error first, then the
 * throw unwinds the failing thread. The hook is one process-wide atomic, so it can be swapped
 * while other threads fail.
 */
#include "vantel_core/fatal.hpp"

#include <atomic>
#include <cstdio>

#include <fmt/format.h>

#include "vantel_core/thread.hpp"

namespace vantel_core {

namespace {
std::atomic<FatalHook> g_hook{&print_fatal};
}

FatalHook set_fatal_hook(FatalHook hook) noexcept { return g_hook.exchange(hook); }

void print_fatal(const FatalError& error) noexcept {
    // An exception leaving this noexcept function would end the process before fatal could throw.
    try {
        std::string_view name = current_thread_name();
        std::string line =
            fmt::format("vantel: thread '{}' {}\n", name.empty() ? "unnamed" : name, fatal_description(error));
        std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (...) {
        // Out of memory while failing: the error still unwinds with its message.
    }
}

void fatal(std::string message, std::source_location where) {
    FatalError error(message.empty() ? std::string("a panic with no message") : std::move(message), where);
    // Loaded once, so the null check and the call use the same hook.
    if (FatalHook hook = g_hook.load()) hook(error);
    throw error;
}

std::string fatal_description(const FatalError& error) {
    return fmt::format("panicked at {}:{}:{}: {}", error.where().file_name(), error.where().line(),
                       error.where().column(), error.message());
}

}  // namespace vantel_core
