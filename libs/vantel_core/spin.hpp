#pragma once
// Spinning that stays polite on a crowded machine. A thread that spins for something another
// thread must produce keeps its processor busy; when the scheduler has queued that producer on
// the same processor, the spinner holds it off for a whole time slice (milliseconds). After a
// short burst of pause hints each further round therefore offers the processor to whatever else
// is runnable there, and comes straight back when nothing is.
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

}  // namespace vantel_core
