#pragma once

#include <atomic>

// Kernels that come in an AVX encoding beside the SSE2 one take it where the processor has it;
// both give the same bits, so a test chooses each in turn and checks it against the plain loop.
// Only a GNU-style x86 build whose baseline lacks AVX asks the processor at run time.
#if defined(__SSE2__) && !defined(__AVX__) && (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || defined(__i386__))
#define VANTEL_AVX_AT_RUN_TIME 1
#endif

namespace vantel_dsp {

// One family of kernels' choice; each family keeps its own, so a test of one leaves the others
// as the processor has them.
class AvxChoice {
public:
    // Whether the family takes its AVX encoding now.
    [[gnu::always_inline]] bool taken() const noexcept {
#if defined(VANTEL_AVX_AT_RUN_TIME)
        return taken_.load(std::memory_order_relaxed);
#elif defined(__AVX__)
        return true;
#else
        return false;
#endif
    }
    // The AVX encoding from now on where `wanted` and the processor has it (never where it lacks
    // it); answers whether it is taken.
    bool take(bool wanted) noexcept {
#if defined(VANTEL_AVX_AT_RUN_TIME)
        const bool t = wanted && processor_has();
        taken_.store(t, std::memory_order_relaxed);
        return t;
#elif defined(__AVX__)
        (void)wanted;
        return true;
#else
        (void)wanted;
        return false;
#endif
    }

private:
#if defined(VANTEL_AVX_AT_RUN_TIME)
    static bool processor_has() noexcept {
        static const bool has = [] {
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx") != 0;
        }();
        return has;
    }
    std::atomic<bool> taken_{processor_has()};
#endif
};

}  // namespace vantel_dsp
