#pragma once
// Structured logging. Every event has a level, a target (the module path that emits it, such as
// `vantel::engine`), the source file and line, and a message whose named fields are written as
// `name=value` by the caller. Each target has its own logger; the filter (log_filter.hpp) gives
// every target its threshold. Never log on the audio path.
#include <atomic>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vantel_core::log {

enum class Level { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Off = 5 };

// One target's logger. Targets are interned: a Target lives until the process ends, so call
// sites may keep a pointer to it.
class Target {
public:
    explicit Target(std::string name);
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    std::string_view name() const noexcept { return name_; }
    bool enabled(Level level) const noexcept {
        return static_cast<int>(level) >= threshold_.load(std::memory_order_relaxed);
    }
    // Writes one event that passed the filter.
    void emit(Level level, const char* file, int line, std::string_view message) const;

    void set_threshold(Level level) noexcept { threshold_.store(static_cast<int>(level), std::memory_order_relaxed); }

private:
    std::string name_;
    std::atomic<int> threshold_;
    void* logger_;  // the spdlog logger, kept out of this header
};

// The target of that name, created on first use with the threshold of the installed filter.
const Target& target_named(std::string_view name);

// True when an event of this level and target passes the filter.
bool enabled(Level level, std::string_view target) noexcept;

// Writes one event that passed the filter.
void emit(Level level, std::string_view target, const char* file, int line, std::string_view message);

namespace detail {
// A call site remembers its target, so that a filtered-out event costs two atomic loads and a
// name comparison rather than a look-up.
inline const Target& at_site(std::atomic<const Target*>& site, std::string_view name) {
    const Target* t = site.load(std::memory_order_acquire);
    if (t != nullptr && t->name() == name) [[likely]]
        return *t;
    t = &target_named(name);
    site.store(t, std::memory_order_release);
    return *t;
}
}  // namespace detail

}  // namespace vantel_core::log

#define VANTEL_LOG(level, target_, ...)                                                   \
    do {                                                                                  \
        static std::atomic<const ::vantel_core::log::Target*> vantel_log_site_{nullptr};  \
        const ::vantel_core::log::Target& vantel_log_target_ =                            \
            ::vantel_core::log::detail::at_site(vantel_log_site_, target_);               \
        if (vantel_log_target_.enabled(level))                                            \
            vantel_log_target_.emit(level, __FILE__, __LINE__, fmt::format(__VA_ARGS__)); \
    } while (0)
#define VANTEL_ERROR(target, ...) VANTEL_LOG(::vantel_core::log::Level::Error, target, __VA_ARGS__)
#define VANTEL_WARN(target, ...) VANTEL_LOG(::vantel_core::log::Level::Warn, target, __VA_ARGS__)
#define VANTEL_INFO(target, ...) VANTEL_LOG(::vantel_core::log::Level::Info, target, __VA_ARGS__)
#define VANTEL_DEBUG(target, ...) VANTEL_LOG(::vantel_core::log::Level::Debug, target, __VA_ARGS__)
#define VANTEL_TRACE(target, ...) VANTEL_LOG(::vantel_core::log::Level::Trace, target, __VA_ARGS__)
