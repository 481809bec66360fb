#pragma once
// Counts heap allocations and frees made on this thread while a guard is alive. The test
// binary replaces the global operator new and delete to feed it.
#include <cstddef>

namespace vantel_dsp::test_support {

class AllocationGuard {
public:
    AllocationGuard();
    ~AllocationGuard();
    AllocationGuard(const AllocationGuard&) = delete;
    AllocationGuard& operator=(const AllocationGuard&) = delete;
    std::size_t allocations() const;
    std::size_t frees() const;
};

}  // namespace vantel_dsp::test_support
