#pragma once
// Asks the processor to start loading the cache line that holds `p`, without waiting for it.
// An empty asm statement keeps the request: the compiler sees __builtin_prefetch as free of
// effects and drops it where it proves a whole function does nothing else.
namespace vantel_core {

inline void prefetch(const void* p) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(p));
#else
    __builtin_prefetch(p);
    asm volatile("" : : "r"(p) : "memory");
#endif
}

}  // namespace vantel_core
