#pragma once
// Counts heap allocations and frees made on the "Worker-{n}" threads and on the thread that
// opened the window (the render's coordinator) while a window is open. The test binary replaces
// the global operator new and delete to feed it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>

namespace vantel::test_support {

class WorkerAllocationWindow {
public:
    WorkerAllocationWindow();
    ~WorkerAllocationWindow();
    WorkerAllocationWindow(const WorkerAllocationWindow&) = delete;
    WorkerAllocationWindow& operator=(const WorkerAllocationWindow&) = delete;
    std::size_t allocations() const;
    std::size_t frees() const;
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

}  // namespace vantel::test_support
