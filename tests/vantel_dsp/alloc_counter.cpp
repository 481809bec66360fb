/*
 * Replaces the global operator new and delete so that a test can count how often a stretch of code
 * uses the heap. Allocations go through malloc or aligned_alloc, releases through free, and both
 * add to thread-local counters while counting is on. A guard zeroes the counters and switches
 * counting on until it is destroyed, so keep to one guard at a time per thread: a second would
 * reset the first one's counts.
 */
#include "alloc_counter.hpp"

#include <cstdlib>
#include <new>

namespace {
// Held per thread, so what other threads allocate meanwhile is not counted and no lock is needed.
thread_local bool counting = false;
thread_local std::size_t allocs = 0;
thread_local std::size_t freed = 0;

void* allocate(std::size_t n) {
    if (counting) ++allocs;
    // malloc(0) may return null, which would pass for a failure here, while operator new must
    // return a non-null pointer; hence at least one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* allocate_aligned(std::size_t n, std::align_val_t a) {
    if (counting) ++allocs;
    const std::size_t al = static_cast<std::size_t>(a);
    // Rounds the size up to a multiple of the alignment, as C11 asked of aligned_alloc: 100 bytes
    // at 64 become 128.
    if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
    throw std::bad_alloc();
}
void release(void* p) {
    // Deleting null is legal and frees nothing, so it is not counted.
    if (p && counting) ++freed;
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
// The nothrow forms too: the standard library takes temporary buffers with them (stable_sort),
// and a form left to the default would pair another allocator with this free.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    // An exception leaving a noexcept function would end the program, so the failure becomes null.
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocate_aligned(n, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocate_aligned(n, a);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
// free needs neither size nor alignment, so these forms drop them.
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace vantel_dsp::test_support {
AllocationGuard::AllocationGuard() {
    allocs = 0;
    freed = 0;
    counting = true;
}
AllocationGuard::~AllocationGuard() { counting = false; }
std::size_t AllocationGuard::allocations() const { return allocs; }
// Counts releases of blocks taken before the guard as well, so it can exceed allocations().
std::size_t AllocationGuard::frees() const { return freed; }
}  // namespace vantel_dsp::test_support
