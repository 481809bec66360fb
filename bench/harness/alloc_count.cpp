/*
 * Replaces the global `new` and `delete` operators so that heap traffic on the render threads can
 * be counted. The operators go through `take` and `give`, which call `note` and then use the C
 * allocator. `note` adds to a shared count while the armed flag is set and the calling thread is a
 * render thread. A run calls `mark_render_thread` on its coordinator, then `arm`, and reads the
 * total from `disarm`.
 */
#include "alloc_count.hpp"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vantel_core/thread.hpp"

namespace vantel_bench::alloc_count {
namespace {

std::atomic<bool> g_armed{false};
std::atomic<std::uint64_t> g_count{0};
thread_local bool t_render = false;

// The thread name is read on every call rather than cached: a thread may allocate before its
// spawn has named it.
bool on_render_thread() noexcept {
    if (t_render) return true;
    const char* name = vantel_core::current_thread_name_raw();
    // Compares seven characters, so "Worker-3" matches and "Worker" doesn't.
    return name != nullptr && std::strncmp(name, "Worker-", 7) == 0;
}

// Runs inside each allocation, so nothing here may allocate through `new`, or it would call itself
// without end. The flag is tested first, which spares unarmed calls the name lookup.
void note() noexcept {
    if (g_armed.load(std::memory_order_relaxed) && on_render_thread())
        g_count.fetch_add(1, std::memory_order_relaxed);
}

void* take(std::size_t n, std::size_t align) {
    note();
    void* p = nullptr;
    if (align <= alignof(std::max_align_t)) {
        // `malloc(0)` may return null, which would be taken for a failure below, while `new` must
        // give a real pointer even for size zero.
        p = std::malloc(n == 0 ? 1 : n);
    } else {
        // Rounds the size up to a multiple of the alignment, as `aligned_alloc` asks: 100 bytes at
        // alignment 64 become 128. Size zero rounds to zero and takes one full alignment unit
        // instead.
        const std::size_t rounded = (n + align - 1) / align * align;
        p = std::aligned_alloc(align, rounded == 0 ? align : rounded);
    }
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// Memory from `malloc` and from `aligned_alloc` both goes back through `free`, so the sized and
// aligned forms of `delete` can ignore their extra arguments. Deleting null isn't counted.
void give(void* p) noexcept {
    if (p == nullptr) return;
    note();
    std::free(p);
}

}  // namespace

void mark_render_thread() noexcept { t_render = true; }
void arm() noexcept {
    // Zeroed before the flag goes up; the other way round, events already counted could be wiped.
    g_count.store(0, std::memory_order_relaxed);
    g_armed.store(true, std::memory_order_seq_cst);
}
std::uint64_t disarm() noexcept {
    g_armed.store(false, std::memory_order_seq_cst);
    return g_count.load(std::memory_order_relaxed);
}

}  // namespace vantel_bench::alloc_count

using vantel_bench::alloc_count::give;
using vantel_bench::alloc_count::take;

void* operator new(std::size_t n) { return take(n, alignof(std::max_align_t)); }
void* operator new[](std::size_t n) { return take(n, alignof(std::max_align_t)); }
void* operator new(std::size_t n, std::align_val_t a) { return take(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return take(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    // This form reports failure as null, and an exception leaving a `noexcept` function would end
    // the program.
    try {
        return take(n, alignof(std::max_align_t));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return take(n, alignof(std::max_align_t));
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }
void operator delete(void* p, std::align_val_t) noexcept { give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { give(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { give(p); }
