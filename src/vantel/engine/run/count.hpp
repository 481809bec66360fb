#pragma once
// The number of DSP workers, 1 to 16, kept as the count minus one.
#include <cstdint>

#include "vantel_core/result.hpp"

namespace vantel::engine::count {

struct WorkerCount {
    std::uint8_t byte = 3;  // four workers

    std::uint32_t count() const noexcept { return std::uint32_t{byte} + 1; }
    // The preferences stepper's step (1 to 16) is the count itself.
    static WorkerCount from_step(std::uint32_t step);
    static WorkerCount of(std::uint32_t count) { return from_step(count); }

    // Saved as the count.
    std::uint64_t to_saved() const noexcept { return count(); }
    // `integer` is what the record notation read; it must fit a byte.
    static vantel_core::Result<WorkerCount> from_saved(std::uint64_t integer);

    bool operator==(const WorkerCount&) const = default;
};

}  // namespace vantel::engine::count
