#pragma once
// Parking without polling: an event count over a Linux futex. A waiter reads the count, checks
// its condition and sleeps only while the count is unchanged; a notifier bumps the count and
// makes the system call only when somebody sleeps, so notifying an idle event costs two atomic
// operations and never takes a lock (senders on the audio path rely on that).
#include <atomic>
#include <chrono>
#include <cstddef>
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

// What a channel's sending side wakes: its own receiver, and the selects waiting on it. A select
// parks on an event of its own thread and registers it in one of the channel's few slots, so a
// send wakes only the threads that wait on that channel. A select that finds no free slot (or a
// thread without a parking event) falls back to the one shared event, which every such send
// wakes in full.
class Waker {
public:
    // Room for every worker of the largest crew and a few more, so the run's termination
    // channel, which every worker waits on, still wakes each one directly.
    static constexpr std::size_t kSlots = 20;

    void notify() noexcept;
    EventCount& own() noexcept { return own_; }
    // A select registers with each channel it waits on for the time of its wait. Answers whether
    // `parker` took a slot; if not, the select must wait on `select_event()`.
    bool add_selector(EventCount* parker) noexcept;
    void remove_selector(EventCount* parker, bool slotted) noexcept;
    // How many selects are registered now.
    std::uint32_t selectors() const noexcept { return selectors_.load(std::memory_order_acquire); }

private:
    EventCount own_;
    std::atomic<EventCount*> slots_[kSlots] = {};
    std::atomic<std::uint32_t> overflow_{0};
    std::atomic<std::uint32_t> selectors_{0};
};

// The calling thread's own parking event, or none when every event of the fixed pool is taken.
// The events live for the whole process, so a sender that still holds one after its thread has
// gone can only cause a spurious wake-up of the event's next owner.
EventCount* thread_parker() noexcept;

// The event that selects without a slot of their own sleep on.
EventCount& select_event() noexcept;

}  // namespace vantel_core::chan
