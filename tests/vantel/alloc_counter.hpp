#pragma once
// Counts heap allocations and frees made on the "Worker-{n}" threads while a window is open.
// The test binary replaces the global operator new and delete to feed it.
#include <cstddef>

namespace vantel::test_support {

class WorkerAllocationWindow {
public:
    WorkerAllocationWindow();
    ~WorkerAllocationWindow();
    WorkerAllocationWindow(const WorkerAllocationWindow&) = delete;
    WorkerAllocationWindow& operator=(const WorkerAllocationWindow&) = delete;
    std::size_t allocations() const;
    std::size_t frees() const;
};

}  // namespace vantel::test_support
