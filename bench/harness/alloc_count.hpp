#pragma once
// Counts heap allocations and frees made on the render threads (the coordinator and the
// "Worker-{n}" threads) while armed. The program that links alloc_count.cpp replaces the global
// allocation functions.
#include <cstdint>

namespace vantel_bench::alloc_count {

// The calling thread coordinates the render.
void mark_render_thread() noexcept;
void arm() noexcept;
// Stops counting and answers the allocations plus frees counted since `arm`.
std::uint64_t disarm() noexcept;

}  // namespace vantel_bench::alloc_count
