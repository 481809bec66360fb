#pragma once
// Parking without polling: an event count over a Linux futex. A waiter reads the count, checks
// its condition and sleeps only while the count is unchanged; a notifier bumps the count and
// makes the system call only when somebody sleeps, so notifying an idle event costs two atomic
// operations and never takes a lock (senders on the audio path rely on that).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace vantel_core::chan {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

class EventCount {
public:
    // Announces a waiter and answers the key to wait on. The caller checks its condition after
    // this and then either waits with the key or cancels.
    std::uint32_t prepare() noexcept;
    void cancel() noexcept;
    // Sleeps until notified after `prepare`, or until the deadline (none: for ever). Answers
    // false when the deadline passed. Spurious returns are possible: callers loop.
    bool wait(std::uint32_t key, Deadline deadline) noexcept;
    void notify_all() noexcept;

private:
    std::atomic<std::uint32_t> epoch_{0};
    std::atomic<std::uint32_t> waiters_{0};
};

// What a channel's sending side wakes: its own receiver, and every select waiting on it.
class Waker {
public:
    void notify() noexcept;
    EventCount& own() noexcept { return own_; }
    // A select registers with each channel it waits on for the time of its wait.
    void add_selector() noexcept;
    void remove_selector() noexcept;

private:
    EventCount own_;
    std::atomic<std::uint32_t> selectors_{0};
};

// The one event every waiting select sleeps on.
EventCount& select_event() noexcept;

}  // namespace vantel_core::chan
