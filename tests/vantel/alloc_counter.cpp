#include "alloc_counter.hpp"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
std::atomic<bool> window_open{false};
std::atomic<std::size_t> allocs{0};
std::atomic<std::size_t> freed{0};

// Asked once per thread, by name, without allocating: the name sits in a fixed buffer.
bool on_worker() noexcept {
    thread_local int known = -1;
    if (known < 0) {
        char name[16] = {};
        known = pthread_getname_np(pthread_self(), name, sizeof name) == 0 &&
                std::strncmp(name, "Worker-", 7) == 0;
    }
    return known == 1;
}
bool counting() noexcept { return window_open.load(std::memory_order_relaxed) && on_worker(); }

void* allocate(std::size_t n) {
    if (counting()) allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* allocate_aligned(std::size_t n, std::align_val_t a) {
    if (counting()) allocs.fetch_add(1, std::memory_order_relaxed);
    const std::size_t al = static_cast<std::size_t>(a);
    if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
    throw std::bad_alloc();
}
void release(void* p) {
    if (p && counting()) freed.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}
template <class F>
void* quiet(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return nullptr;
    }
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
// The nothrow forms too, so that no form is left to an allocator this free does not match.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return quiet([&] { return allocate(n); }); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return quiet([&] { return allocate(n); }); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return quiet([&] { return allocate_aligned(n, a); });
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return quiet([&] { return allocate_aligned(n, a); });
}
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace vantel::test_support {
WorkerAllocationWindow::WorkerAllocationWindow() {
    allocs = 0;
    freed = 0;
    window_open = true;
}
WorkerAllocationWindow::~WorkerAllocationWindow() { window_open = false; }
std::size_t WorkerAllocationWindow::allocations() const { return allocs.load(); }
std::size_t WorkerAllocationWindow::frees() const { return freed.load(); }
}  // namespace vantel::test_support
