#include "support/alloc_count.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vantel_core/thread.hpp"

namespace vantel_test_support {
namespace {

std::atomic<bool> g_open{false};
std::atomic<bool> g_workers{false};
std::atomic<std::size_t> g_allocs{0};
std::atomic<std::size_t> g_frees{0};
thread_local bool t_marked = false;

// The thread name is read on every call rather than cached: a thread may allocate before its
// spawn has named it.
bool counted() noexcept {
    if (!g_open.load(std::memory_order_relaxed)) return false;
    if (t_marked) return true;
    if (!g_workers.load(std::memory_order_relaxed)) return false;
    const char* name = vantel_core::current_thread_name_raw();
    return name != nullptr && std::strncmp(name, "Worker-", 7) == 0;
}

}  // namespace

void* take(std::size_t n, std::size_t align) {
    if (counted()) g_allocs.fetch_add(1, std::memory_order_relaxed);
    void* p = nullptr;
    if (align <= alignof(std::max_align_t)) {
        p = std::malloc(n == 0 ? 1 : n);
    } else {
        const std::size_t rounded = (n + align - 1) / align * align;
        p = std::aligned_alloc(align, rounded == 0 ? align : rounded);
    }
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void give(void* p) noexcept {
    if (p == nullptr) return;
    if (counted()) g_frees.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}

void count_this_thread(bool on) noexcept { t_marked = on; }

namespace {
void open(CountedThreads threads) noexcept {
    g_allocs.store(0, std::memory_order_relaxed);
    g_frees.store(0, std::memory_order_relaxed);
    g_workers.store(threads == CountedThreads::MarkedAndWorkers, std::memory_order_relaxed);
    g_open.store(true, std::memory_order_seq_cst);
}
void close() noexcept { g_open.store(false, std::memory_order_seq_cst); }
}  // namespace

void arm() noexcept { open(CountedThreads::MarkedAndWorkers); }
std::size_t disarm() noexcept {
    close();
    return g_allocs.load() + g_frees.load();
}

AllocationCount::AllocationCount(CountedThreads threads) { open(threads); }
AllocationCount::~AllocationCount() { close(); }
std::size_t AllocationCount::allocations() const { return g_allocs.load(); }
std::size_t AllocationCount::frees() const { return g_frees.load(); }

AllocationGuard::AllocationGuard() { count_this_thread(true); }
AllocationGuard::~AllocationGuard() { count_this_thread(false); }

}  // namespace vantel_test_support

namespace {
template <class F>
void* quiet(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return nullptr;
    }
}
constexpr std::size_t kPlain = alignof(std::max_align_t);
using vantel_test_support::give;
using vantel_test_support::take;
}  // namespace

void* operator new(std::size_t n) { return take(n, kPlain); }
void* operator new[](std::size_t n) { return take(n, kPlain); }
void* operator new(std::size_t n, std::align_val_t a) { return take(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return take(n, static_cast<std::size_t>(a)); }
// The nothrow forms too, so that no form is left to an allocator this free does not match.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return quiet([&] { return take(n, kPlain); }); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return quiet([&] { return take(n, kPlain); }); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return quiet([&] { return take(n, static_cast<std::size_t>(a)); });
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return quiet([&] { return take(n, static_cast<std::size_t>(a)); });
}
void operator delete(void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { give(p); }
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }
void operator delete(void* p, std::align_val_t) noexcept { give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { give(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { give(p); }
