#pragma once
// Structured logging. Every event has a level, a target (the module path that emits it, such as
// `vantel::engine`), the source file and line, and a message whose named fields are written as
// `name=value` by the caller. The filter comes from the VANTEL_LOG environment variable
// (see init_logging in log.cpp). Never log on the audio path.
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vantel_core::log {

enum class Level { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Off = 5 };

// True when an event of this level and target passes the filter.
bool enabled(Level level, std::string_view target) noexcept;

// Writes one event that passed the filter.
void emit(Level level, std::string_view target, const char* file, int line, std::string_view message);

}  // namespace vantel_core::log

#define VANTEL_LOG(level, target, ...)                                                      \
    do {                                                                                    \
        if (::vantel_core::log::enabled(level, target))                                     \
            ::vantel_core::log::emit(level, target, __FILE__, __LINE__, fmt::format(__VA_ARGS__)); \
    } while (0)
#define VANTEL_ERROR(target, ...) VANTEL_LOG(::vantel_core::log::Level::Error, target, __VA_ARGS__)
#define VANTEL_WARN(target, ...) VANTEL_LOG(::vantel_core::log::Level::Warn, target, __VA_ARGS__)
#define VANTEL_INFO(target, ...) VANTEL_LOG(::vantel_core::log::Level::Info, target, __VA_ARGS__)
#define VANTEL_DEBUG(target, ...) VANTEL_LOG(::vantel_core::log::Level::Debug, target, __VA_ARGS__)
#define VANTEL_TRACE(target, ...) VANTEL_LOG(::vantel_core::log::Level::Trace, target, __VA_ARGS__)
