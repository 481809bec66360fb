/*
 * Replaces the global operator new and delete with versions over malloc and free that bump two
 * shared counters while a count is open. The operators funnel into `take` and `give`, which ask
 * `counted` whether the calling thread matters. Opening zeroes the totals and raises the gate;
 * closing only lowers the gate, so the totals stay readable until the next opening. This state is
 * one set for the whole process, so counts must not nest or overlap: a second opening wipes the
 * first one's totals, and whichever closes first stops both.
 */
#include "support/alloc_count.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vantel_core/thread.hpp"

namespace vantel_test_support {
namespace {

// Constant-initialised, so an operator new that runs during another file's static initialisation
// already finds valid state.
std::atomic<bool> g_open{false};
std::atomic<bool> g_workers{false};
std::atomic<std::size_t> g_allocs{0};
std::atomic<std::size_t> g_frees{0};
// A flag, not a depth: one unmark cancels any number of marks on the thread.
thread_local bool t_marked = false;

// The thread name is read on every call rather than cached: a thread may allocate before its
// spawn has named it.
bool counted() noexcept {
    // The gate comes first, so outside a count an allocation pays for one relaxed load and no name
    // lookup.
    if (!g_open.load(std::memory_order_relaxed)) return false;
    if (t_marked) return true;
    if (!g_workers.load(std::memory_order_relaxed)) return false;
    const char* name = vantel_core::current_thread_name_raw();
    return name != nullptr && std::strncmp(name, "Worker-", 7) == 0;
}

// Reads a small /proc file into `buf` with plain system calls, so that nothing is counted.
bool read_small(const char* path, char* buf, std::size_t size) noexcept {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // One byte is kept back for the terminator: a 32-byte buffer takes at most 31 bytes, and
    // longer content is cut.
    const ssize_t n = ::read(fd, buf, size - 1);
    ::close(fd);
    if (n <= 0) return false;
    buf[n] = '\0';
    return true;
}

// Calls `each(tid, name, runtime_ns)` for every thread of the process named "Worker-...".
template <class F>
void each_worker(F&& each) noexcept {
    // The callback runs inside a noexcept function, so an exception leaving it ends the program.
    DIR* dir = ::opendir("/proc/self/task");
    if (dir == nullptr) return;
    while (const dirent* e = ::readdir(dir)) {
        // Passes over "." and "..", which are not thread ids.
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const long tid = std::strtol(e->d_name, nullptr, 10);
        char path[64];
        char name[32];
        char text[128];
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/comm", tid);
        // A thread may exit between the listing and this read; it is then skipped.
        if (!read_small(path, name, sizeof name) || std::strncmp(name, "Worker-", 7) != 0) continue;
        if (char* end = std::strchr(name, '\n')) *end = '\0';
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/schedstat", tid);
        if (!read_small(path, text, sizeof text)) continue;
        // The first field of schedstat is the time spent on the CPU in nanoseconds; strtoull stops
        // at the space after it.
        each(static_cast<pid_t>(tid), static_cast<const char*>(name), std::strtoull(text, nullptr, 10));
    }
    ::closedir(dir);
}
}  // namespace

void* take(std::size_t n, std::size_t align) {
    // Counted before the attempt, so an allocation that fails counts too.
    if (counted()) g_allocs.fetch_add(1, std::memory_order_relaxed);
    void* p = nullptr;
    if (align <= alignof(std::max_align_t)) {
        // malloc(0) may return null, which would be taken below for exhaustion, so one byte is
        // asked for.
        p = std::malloc(n == 0 ? 1 : n);
    } else {
        // The size is rounded up to a multiple of the alignment for aligned_alloc: 100 bytes at 64
        // become 163 / 64 * 64 = 128.
        const std::size_t rounded = (n + align - 1) / align * align;
        p = std::aligned_alloc(align, rounded == 0 ? align : rounded);
    }
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// free accepts memory from both branches of `take`, so no delete form has to pass on its size or
// alignment. Deleting null is not counted.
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
    // Raised last, after the totals are zeroed and the choice of threads is stored.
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

// The base has already opened the count here, so the scan keeps to a fixed array and adds no
// allocations of its own.
WorkerAllocationWindow::WorkerAllocationWindow() : AllocationCount(CountedThreads::MarkedAndWorkers) {
    each_worker([this](pid_t tid, const char*, std::uint64_t runtime) {
        if (opened_count_ < kMaxWorkers) opened_[opened_count_++] = Seen{tid, runtime};
    });
    // The thread that opened the window coordinates the render it watches.
    count_this_thread(true);
}
// Unmarks the thread that runs it, so the window must be destroyed on the thread that built it.
// The base closes the count afterwards.
WorkerAllocationWindow::~WorkerAllocationWindow() { count_this_thread(false); }

std::vector<std::string> WorkerAllocationWindow::workers_that_ran() const {
    // The vector and strings built below would count on a marked thread, so the mark is lifted and
    // then put back as it was.
    const bool was = t_marked;
    t_marked = false;
    std::vector<std::string> ran;
    each_worker([&](pid_t tid, const char* name, std::uint64_t runtime) {
        // A thread not recorded at opening keeps 0, so any running time at all lists it.
        std::uint64_t before = 0;
        for (std::size_t i = 0; i < opened_count_; ++i)
            if (opened_[i].tid == tid) before = opened_[i].runtime_ns;
        if (runtime > before) ran.emplace_back(name);
    });
    std::sort(ran.begin(), ran.end());
    t_marked = was;
    return ran;
}

// The member `count_` opens before this body marks the thread, and closes after the destructor has
// unmarked it.
AllocationGuard::AllocationGuard() { count_this_thread(true); }
AllocationGuard::~AllocationGuard() { count_this_thread(false); }

}  // namespace vantel_test_support

namespace {
// The nothrow forms must answer null where `take` throws.
template <class F>
void* quiet(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return nullptr;
    }
}
// Equal to the limit in `take`, so the plain forms go to malloc.
constexpr std::size_t kPlain = alignof(std::max_align_t);
using vantel_test_support::give;
using vantel_test_support::take;
}  // namespace

void* operator new(std::size_t n) { return take(n, kPlain); }
void* operator new[](std::size_t n) { return take(n, kPlain); }
void* operator new(std::size_t n, std::align_val_t a) { return take(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return take(n, static_cast<std::size_t>(a)); }
// The nothrow forms too, so that no form is left to an allocator this free does not match.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return quiet([&] { return take(n, kPlain); });
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return quiet([&] { return take(n, kPlain); });
}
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
