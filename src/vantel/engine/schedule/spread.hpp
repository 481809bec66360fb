#pragma once
// A crew's lists balanced by what their modules cost (the lanes they run, or the time their blocks
// were measured to take), for a render that has no device to keep up with and pays for every
// wake-up between its threads.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "vantel/engine/schedule/assignment.hpp"

namespace vantel::engine {

// What each thread of a headless crew beyond the coordinator costs a sub-block, in nanoseconds: its
// start, its wake-ups after the short poll and the sockets handed between processors. Measured
// with the patch spread over two lists by its blocks' costs: 40 us of processor time a sub-block
// on Fight2.it, 64 on xm-32ch.xm, 113 to 150 on it-64ch.it and 144 on xm-8ch.xm, and in none of
// them did the wall shrink (docs/bench.md).
inline constexpr std::uint64_t kOfflineThreadNanoseconds = 120'000;
// The threads of a headless crew may add at most this share of the patch's serial work in
// processor time: four workers are to cost at most 1.3 times what one costs.
inline constexpr std::uint64_t kOfflineThreadBudgetPercent = 30;
// How long a headless render that may spread runs on one list, its steps timed, before it spreads
// by what they took: a second of song at 44.1 kHz, long enough for a song's first rows to have
// sounded, short enough that the timing's clock reads stay a small part of the render.
inline constexpr std::uint64_t kOfflineCalibrationFrames = 44'100;

// The measured work of each module in a sub-block (nanoseconds, or any one unit for all).
using ModuleCosts = std::map<ModuleId, std::uint64_t>;

// What each element of `full` runs a sub-block by the lanes of its modules (one for a module
// without a shape): the cost model that needs no measurement.
std::vector<std::uint64_t> element_lanes(const FullAssignment& full);
// What each element of `full` took by the measured costs of its modules; a module not measured
// counts nothing.
std::vector<std::uint64_t> element_costs(const FullAssignment& full, const ModuleCosts& modules);

// The lists of `full` side by side, in the unit of `cost` (one per element): each element starts
// once the one before it on its list and all its producers have finished. Lists that wait on each
// other in a cycle take their serial sum.
std::uint64_t lists_makespan(const FullAssignment& full, std::span<const std::uint64_t> cost);

// Whether `threads` threads beyond the coordinator stay within the budget of a patch whose serial
// work a sub-block is `serial` (both in nanoseconds): a render whose whole sub-blocks take less than
// one thread's share never times its steps.
bool offline_threads_fit(std::uint64_t serial, std::size_t threads, std::uint64_t thread = kOfflineThreadNanoseconds);

// How many lists a headless crew spreads a patch over, given its serial work a sub-block and the
// makespan of its spread over 2, 3, ... lists (`makespans[i]` for i + 2 lists), all in the unit of
// `thread`, what each thread beyond the coordinator costs: the count that saves most once its
// threads are paid for, among those whose threads stay within the budget; 1 (inline) when none
// saves anything.
std::size_t offline_spread_lists(std::uint64_t serial, std::span<const std::uint64_t> makespans,
                                 std::uint64_t thread = kOfflineThreadNanoseconds);

// Places the elements of `full` (distributed, its shapes filled) on `workers` workers anew, by
// `cost` (one per element): the patch is cut where its branches join (an element and everything
// whose every way to a sink leads through it), the branches that carry more than a worker's share
// are cut again at their own joins, and the branches go heaviest first to the least loaded worker;
// the light rest and the joins follow their producers, or go on worker 0. Every list keeps the
// elements' depth order, so no two workers wait for each other. The waits are computed again.
// `full` may be spread again, over another count, from the same costs.
void spread_by_costs(FullAssignment& full, std::size_t workers, std::span<const std::uint64_t> cost);

// The spread by the lanes the elements run (`element_lanes`).
inline void spread_by_lanes(FullAssignment& full, std::size_t workers) {
    spread_by_costs(full, workers, element_lanes(full));
}

}  // namespace vantel::engine
