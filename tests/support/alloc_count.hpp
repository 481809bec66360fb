#pragma once
// Counts heap allocations and frees while a count is open, on the counted threads: the threads
// marked with `count_this_thread`, and, for a count that takes them, the "Worker-{n}" threads.
// A program that links alloc_count.cpp (every test binary and vantel-bench) replaces the global
// allocation functions to feed it.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantel_test_support {

// Marks or unmarks the calling thread as counted.
void count_this_thread(bool on) noexcept;

enum class CountedThreads { Marked, MarkedAndWorkers };

// One count open at a time; opening one starts from zero.
class AllocationCount {
public:
    explicit AllocationCount(CountedThreads threads);
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    std::size_t allocations() const;
    std::size_t frees() const;
};

// The same count as two calls, for a loop that opens and closes it often: `arm` opens a count of
// the marked and the worker threads, `disarm` closes it and answers its allocations plus frees.
void arm() noexcept;
std::size_t disarm() noexcept;

// The calling thread's allocations while the guard is alive.
class AllocationGuard {
public:
    AllocationGuard();
    ~AllocationGuard();
    AllocationGuard(const AllocationGuard&) = delete;
    AllocationGuard& operator=(const AllocationGuard&) = delete;
    std::size_t allocations() const { return count_.allocations(); }
    std::size_t frees() const { return count_.frees(); }

private:
    AllocationCount count_{CountedThreads::Marked};
};

// The allocations of the "Worker-{n}" threads and of the thread that opened the window (the
// render's coordinator) while the window is open.
class WorkerAllocationWindow : public AllocationCount {
public:
    WorkerAllocationWindow();
    ~WorkerAllocationWindow();
    // The names of the "Worker-{n}" threads that spent time running since the window opened,
    // sorted: a window over threads that never ran, or that are named otherwise, counted
    // nothing. Asking counts nothing either.
    std::vector<std::string> workers_that_ran() const;

private:
    struct Seen {
        pid_t tid = 0;
        std::uint64_t runtime_ns = 0;
    };
    static constexpr std::size_t kMaxWorkers = 64;
    Seen opened_[kMaxWorkers]{};
    std::size_t opened_count_ = 0;
};

}  // namespace vantel_test_support

namespace vantel_dsp::test_support {
using vantel_test_support::AllocationGuard;
}
namespace vantel::test_support {
using vantel_test_support::WorkerAllocationWindow;
}
