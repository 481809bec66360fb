#pragma once
// Spinning that stays polite on a crowded machine. A thread that spins for something another
// thread must produce keeps its processor busy; when the scheduler has queued that producer on
// the same processor, the spinner holds it off for a whole time slice (milliseconds). After a
// short burst of pause hints each further round therefore offers the processor to whatever else
// is runnable there, and comes straight back when nothing is.
//
// A poll before parking is bounded in wall time instead: it reads the clock every round, so it
// ends on time even where a yield kept it away for milliseconds (an earlier poll read the clock
// only every 16 rounds and ran on for many yields on a crowded machine).
#include <chrono>
#include <cstdint>

#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vantel_core {

inline void cpu_pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

class Backoff {
public:
    // Pause hints before the first yield: a few microseconds, about what a ready flag set on
    // another running processor takes to arrive.
    static constexpr std::uint32_t kPauses = 256;

    void pause() noexcept {
        if (rounds_ < kPauses) {
            ++rounds_;
            cpu_pause();
        } else {
            sched_yield();
        }
    }
    void reset() noexcept { rounds_ = 0; }

private:
    std::uint32_t rounds_ = 0;
};

// Polls `ready` until it holds or the steady clock reaches `until`, calling `pause` between
// rounds; answers whether it held. The clock is read after every round, so a poller preempted or
// kept away by a yield ends at its first round back past `until`.
template <class Ready, class Pause>
bool poll_until(std::chrono::steady_clock::time_point until, Ready&& ready, Pause&& pause) {
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        pause();
    }
}

// With pause hints only.
template <class Ready>
bool poll_until(std::chrono::steady_clock::time_point until, Ready&& ready) {
    return poll_until(until, ready, cpu_pause);
}

// For a poll that waits on threads that may need this very processor (a barrier's
// participants): the rounds go through `Backoff`, so past its burst of pause hints each round
// yields.
template <class Ready>
bool poll_until_yielding(std::chrono::steady_clock::time_point until, Ready&& ready) {
    Backoff backoff;
    return poll_until(until, ready, [&backoff] { backoff.pause(); });
}

}  // namespace vantel_core
