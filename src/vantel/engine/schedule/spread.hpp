#pragma once
// A crew's lists balanced by the lanes their modules run, for a render that has no device to keep
// up with and pays for every wake-up between its threads.
#include <cstddef>
#include <cstdint>

#include "vantel/engine/schedule/assignment.hpp"

namespace vantel::engine {

// What each thread of a headless crew beyond the coordinator costs a sub-block, in lane samples
// (the crew estimate's unit): its start, its wake-ups and the sockets handed between processors.
// Measured on it-64ch.it once its silent lanes had grown cheap: counted at 2^18 lane samples, or
// at 1.5 times that, its crew of four went threaded and took 1.32 to 1.38 times the processor
// time of one worker, past the budget below; at 1.75 times it runs inline.
inline constexpr std::uint64_t kOfflineThreadLaneSamples = 1u << 19;
// The threads of a headless crew may add at most this share of the patch's serial work in
// processor time: four workers are to cost at most 1.3 times what one costs.
inline constexpr std::uint64_t kOfflineThreadBudgetPercent = 30;

// The lists a headless crew of `crew` workers spreads a patch over, whose serial work (every
// task's lanes, one after the other, times the sub-block's frames) is `serial_lane_samples`: the
// most whose threads' cost stays within the budget, or 1 when not even one thread's does.
std::size_t offline_spread_lists(std::uint64_t serial_lane_samples, std::size_t crew);

// What `lists` lists side by side must save a sub-block, in lane samples, to run threaded: the
// cost of their threads beyond the coordinator.
inline std::uint64_t offline_spread_hand_off(std::size_t lists) {
    return lists <= 1 ? 0 : (lists - 1) * kOfflineThreadLaneSamples;
}

// Places the elements of `full` (distributed, its shapes filled) on `workers` workers anew, by
// the lanes each runs: the patch is cut where its branches join (an element and everything whose
// every way to a sink leads through it), the branches that carry more than a worker's share are
// cut again at their own joins, and the branches go heaviest first to the least loaded worker;
// the light rest and the joins follow their producers, or go on worker 0. Every list keeps the
// elements' depth order, so no two workers wait for each other. The waits are computed again.
void spread_by_lanes(FullAssignment& full, std::size_t workers);

}  // namespace vantel::engine
