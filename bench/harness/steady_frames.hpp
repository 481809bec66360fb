#pragma once
// What a steady frame allocates: a benchmark's loop that times one frame an iteration and counts
// the allocations and frees the frame makes on this thread, as the counter
// `allocs_and_frees_per_frame`.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <type_traits>

#include "support/alloc_count.hpp"

namespace vantel_bench {

// No work before a frame: the timing is not paused at all.
struct NothingBefore {
    void operator()() const {}
};

// `before` runs first in each iteration, outside the timing and the count.
template <class Before, class Frame>
void steady_frames(benchmark::State& state, Before&& before, Frame&& frame) {
    namespace count = vantel_test_support;
    std::uint64_t allocations = 0, frames = 0;
    count::count_this_thread(true);
    for (auto _ : state) {
        if constexpr (!std::is_same_v<std::decay_t<Before>, NothingBefore>) {
            state.PauseTiming();
            before();
            state.ResumeTiming();
        }
        count::arm();
        frame();
        allocations += count::disarm();
        ++frames;
    }
    count::count_this_thread(false);
    state.counters["allocs_and_frees_per_frame"] = double(allocations) / double(frames);
}

template <class Frame>
void steady_frames(benchmark::State& state, Frame&& frame) {
    steady_frames(state, NothingBefore{}, frame);
}

}  // namespace vantel_bench
