/*
 * Replaces the global operator new and delete with malloc and free plus two counters, which move
 * only while a window is open and only for calls from a worker thread or the thread that opened
 * it. Each form of new ends in one of two allocating helpers and each delete in release, and these
 * ask counting() whether to count. Opening a window snapshots the workers' run times from /proc,
 * clears the counters and then opens the gate; workers_that_ran reads the times again and
 * compares. Gate and counters are shared by the whole process, so windows must not overlap.
 */
#include "alloc_counter.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
std::atomic<bool> window_open{false};
std::atomic<std::size_t> allocs{0};
std::atomic<std::size_t> freed{0};

// Asked once per thread, by name, without allocating: the name sits in a fixed buffer.
bool on_worker() noexcept {
    // -1 means not asked yet, 0 no and 1 yes. The answer lasts for the thread's life, so a thread
    // must carry its name before its first new or delete inside an open window.
    thread_local int known = -1;
    if (known < 0) {
        char name[16] = {};
        known = pthread_getname_np(pthread_self(), name, sizeof name) == 0 &&
                std::strncmp(name, "Worker-", 7) == 0;
    }
    return known == 1;
}
// The thread that opened the window coordinates the render it watches.
thread_local bool coordinator = false;
// The gate is tested first, so a thread's name is not looked up, or its answer fixed, while no
// window is open.
bool counting() noexcept { return window_open.load(std::memory_order_relaxed) && (coordinator || on_worker()); }

// Reads a small /proc file into `buf` with plain system calls, so that nothing is counted.
bool read_small(const char* path, char* buf, std::size_t size) noexcept {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = ::read(fd, buf, size - 1);
    ::close(fd);
    if (n <= 0) return false;
    buf[n] = '\0';
    return true;
}

// Calls `each(tid, name, runtime_ns)` for every thread of the process named "Worker-...".
template <class F>
void each_worker(F&& each) noexcept {
    DIR* dir = ::opendir("/proc/self/task");
    if (dir == nullptr) return;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const long tid = std::strtol(e->d_name, nullptr, 10);
        char path[64];
        char name[32];
        char text[128];
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/comm", tid);
        // A thread can exit between the listing and the read; a failed read just skips it.
        if (!read_small(path, name, sizeof name) || std::strncmp(name, "Worker-", 7) != 0) continue;
        if (char* end = std::strchr(name, '\n')) *end = '\0';
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/schedstat", tid);
        if (!read_small(path, text, sizeof text)) continue;
        // The first field of schedstat is the time spent on the CPU in nanoseconds, and the
        // conversion stops at the space after it.
        each(static_cast<pid_t>(tid), static_cast<const char*>(name), std::strtoull(text, nullptr, 10));
    }
    ::closedir(dir);
}

void* allocate(std::size_t n) {
    if (counting()) allocs.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhaustion here, so an empty request takes
    // one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* allocate_aligned(std::size_t n, std::align_val_t a) {
    if (counting()) allocs.fetch_add(1, std::memory_order_relaxed);
    const std::size_t al = static_cast<std::size_t>(a);
    // The size is rounded up to a multiple of the alignment, as C11 aligned_alloc demands: 20
    // bytes at alignment 16 become 35 / 16 * 16 = 32.
    if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
    throw std::bad_alloc();
}
void release(void* p) {
    // Deleting null is legal and frees nothing, so it is not counted.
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
    each_worker([this](pid_t tid, const char*, std::uint64_t runtime) {
        if (opened_count_ < kMaxWorkers) opened_[opened_count_++] = Seen{tid, runtime};
    });
    allocs = 0;
    freed = 0;
    coordinator = true;
    // The gate opens last, after the snapshot and the reset, so nothing done while preparing
    // reaches the counters.
    window_open = true;
}
WorkerAllocationWindow::~WorkerAllocationWindow() {
    window_open = false;
    coordinator = false;
}
std::size_t WorkerAllocationWindow::allocations() const { return allocs.load(); }
std::size_t WorkerAllocationWindow::frees() const { return freed.load(); }
std::vector<std::string> WorkerAllocationWindow::workers_that_ran() const {
    const bool was = coordinator;
    // The strings and the vector built below would otherwise count as the coordinator's own
    // allocations.
    coordinator = false;
    std::vector<std::string> ran;
    each_worker([&](pid_t tid, const char* name, std::uint64_t runtime) {
        // A thread absent from the snapshot keeps 0, so one started after opening is reported once
        // it has run at all.
        std::uint64_t before = 0;
        for (std::size_t i = 0; i < opened_count_; ++i)
            if (opened_[i].tid == tid) before = opened_[i].runtime_ns;
        if (runtime > before) ran.emplace_back(name);
    });
    std::sort(ran.begin(), ran.end());
    coordinator = was;
    return ran;
}
}  // namespace vantel::test_support
