#include "vantel_core/chan/park.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

namespace vantel_core::chan {
namespace {

static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

long futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value, const timespec* timeout,
           std::uint32_t mask) noexcept {
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op | FUTEX_PRIVATE_FLAG,
                   value, timeout, nullptr, mask);
}

}  // namespace

std::uint32_t EventCount::prepare() noexcept {
    waiters_.fetch_add(1, std::memory_order_seq_cst);
    // Both sides modify the epoch, so one of the two modifications comes second and sees the
    // other: either the waiter's check sees the published data or the notifier sees the waiter.
    // (A fence would do the same, but the thread sanitizer does not model fences.)
    return epoch_.fetch_add(0, std::memory_order_seq_cst);
}

void EventCount::cancel() noexcept { waiters_.fetch_sub(1, std::memory_order_seq_cst); }

bool EventCount::wait(std::uint32_t key, Deadline deadline) noexcept {
    bool in_time = true;
    if (epoch_.load(std::memory_order_seq_cst) == key) {
        if (!deadline) {
            futex(&epoch_, FUTEX_WAIT_BITSET, key, nullptr, FUTEX_BITSET_MATCH_ANY);
        } else {
            // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC time, the clock of steady_clock.
            auto since = std::max(deadline->time_since_epoch(), Clock::duration::zero());
            auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
            timespec at{};
            at.tv_sec = static_cast<time_t>(secs.count());
            at.tv_nsec = static_cast<long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count());
            long rc = futex(&epoch_, FUTEX_WAIT_BITSET, key, &at, FUTEX_BITSET_MATCH_ANY);
            if (rc != 0 && errno == ETIMEDOUT) in_time = false;
        }
    }
    waiters_.fetch_sub(1, std::memory_order_seq_cst);
    if (in_time && deadline && Clock::now() >= *deadline) in_time = false;
    return in_time;
}

void EventCount::notify_all() noexcept {
    epoch_.fetch_add(1, std::memory_order_seq_cst);
    if (waiters_.load(std::memory_order_seq_cst) != 0)
        futex(&epoch_, FUTEX_WAKE, INT_MAX, nullptr, 0);
}

void Waker::notify() noexcept {
    own_.notify_all();
    // A modification, not a load, for the reason given in EventCount::prepare: a select counts
    // itself in before it checks the channel.
    if (selectors_.fetch_add(0, std::memory_order_seq_cst) != 0) select_event().notify_all();
}

void Waker::add_selector() noexcept {
    selectors_.fetch_add(1, std::memory_order_seq_cst);
}

void Waker::remove_selector() noexcept { selectors_.fetch_sub(1, std::memory_order_seq_cst); }

EventCount& select_event() noexcept {
    static EventCount event;
    return event;
}

}  // namespace vantel_core::chan
