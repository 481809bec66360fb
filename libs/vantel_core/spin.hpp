#pragma once
// Spinning that stays polite on a crowded machine. A thread that spins for something another
// thread must produce keeps its processor busy; when the scheduler has queued that producer on
// the same processor, the spinner holds it off for a whole time slice (milliseconds). After a
// short burst of pause hints each further round therefore offers the processor to whatever else
// is runnable there, and comes straight back when nothing is.
//
// A poll before parking is the other kind: it may run on a processor another thread wants only
// for a bound fixed in wall time, so it reads the clock every round and never yields (a yield on
// a crowded machine can keep the poller away for milliseconds and carry its end far past the
// bound).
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

// Polls `ready` with pause hints until it holds or the steady clock reaches `until`; answers
// whether it held. A poller preempted on the way ends at its first round back.
template <class Ready>
bool poll_until(std::chrono::steady_clock::time_point until, Ready&& ready) {
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        cpu_pause();
    }
}

}  // namespace vantel_core
