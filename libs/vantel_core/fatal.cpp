#include "vantel_core/fatal.hpp"

#include <atomic>

#include <fmt/format.h>

namespace vantel_core {

namespace {
std::atomic<FatalHook> g_hook{nullptr};
}

FatalHook set_fatal_hook(FatalHook hook) noexcept { return g_hook.exchange(hook); }

void fatal(std::string message, std::source_location where) {
    FatalError error(message.empty() ? std::string("a panic with no message") : std::move(message),
                     where);
    if (FatalHook hook = g_hook.load()) hook(error);
    throw error;
}

std::string fatal_description(const FatalError& error) {
    return fmt::format("panicked at {}:{}:{}: {}", error.where().file_name(), error.where().line(),
                       error.where().column(), error.message());
}

}  // namespace vantel_core
