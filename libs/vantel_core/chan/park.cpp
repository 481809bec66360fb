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
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op | FUTEX_PRIVATE_FLAG, value, timeout, nullptr,
                   mask);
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
            at.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count());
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
    if (waiters_.load(std::memory_order_seq_cst) != 0) futex(&epoch_, FUTEX_WAKE, INT_MAX, nullptr, 0);
}

void Waker::notify() noexcept {
    own_.notify_all();
    // A modification, not a load, for the reason given in EventCount::prepare: a select counts
    // itself in before it checks the channel.
    if (selectors_.fetch_add(0, std::memory_order_seq_cst) == 0) return;
    for (auto& slot : slots_)
        if (EventCount* parker = slot.load(std::memory_order_acquire)) parker->notify_all();
    if (overflow_.load(std::memory_order_acquire) != 0) select_event().notify_all();
}

bool Waker::add_selector(EventCount* parker) noexcept {
    bool slotted = false;
    if (parker != nullptr) {
        for (auto& slot : slots_) {
            EventCount* empty = nullptr;
            if (slot.compare_exchange_strong(empty, parker, std::memory_order_seq_cst)) {
                slotted = true;
                break;
            }
        }
    }
    if (!slotted) overflow_.fetch_add(1, std::memory_order_seq_cst);
    selectors_.fetch_add(1, std::memory_order_seq_cst);
    return slotted;
}

void Waker::remove_selector(EventCount* parker, bool slotted) noexcept {
    selectors_.fetch_sub(1, std::memory_order_seq_cst);
    if (!slotted) {
        overflow_.fetch_sub(1, std::memory_order_seq_cst);
        return;
    }
    for (auto& slot : slots_) {
        EventCount* mine = parker;
        if (slot.compare_exchange_strong(mine, nullptr, std::memory_order_seq_cst)) return;
    }
}

namespace {

constexpr std::size_t kParkers = 1024;
EventCount parkers[kParkers];
std::atomic<bool> parker_taken[kParkers];

// Holds the thread's pool entry and gives it back when the thread ends.
struct ParkerLease {
    std::size_t index = kParkers;
    ParkerLease() noexcept {
        for (std::size_t i = 0; i < kParkers; ++i) {
            bool free = false;
            if (parker_taken[i].compare_exchange_strong(free, true, std::memory_order_acq_rel)) {
                index = i;
                return;
            }
        }
    }
    ~ParkerLease() {
        if (index < kParkers) parker_taken[index].store(false, std::memory_order_release);
    }
};

}  // namespace

EventCount* thread_parker() noexcept {
    thread_local ParkerLease lease;
    return lease.index < kParkers ? &parkers[lease.index] : nullptr;
}

EventCount& select_event() noexcept {
    static EventCount event;
    return event;
}

}  // namespace vantel_core::chan
