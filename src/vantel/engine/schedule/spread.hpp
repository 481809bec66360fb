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
// start, its wake-up after the short poll and the sockets handed between processors. Measured
// with it-64ch.it spread over two lists that wait on each other once each way, the other list's
// thread parked between sub-blocks and the coordinator polling at its joins: 30 to 45 us of
// processor time a sub-block. Lists that waited at every cross-list read had cost 40 to 150 us
// and saved no wall (docs/bench.md).
inline constexpr std::uint64_t kOfflineThreadNanoseconds = 40'000;
// What a hand-over between two lists of a headless crew costs the list that waits for it: the
// other list's flag seen from this processor, a parked coordinator's wake-up aside.
inline constexpr std::uint64_t kOfflineWaitNanoseconds = 5'000;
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
// once the one before it on its list and all its producers have finished, a producer on another
// list `wait` after it finished (the hand-over between processors, which lists that wait on each
// other often pay often). Lists that wait on each other in a cycle take their serial sum.
std::uint64_t lists_makespan(const FullAssignment& full, std::span<const std::uint64_t> cost, std::uint64_t wait = 0);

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

// A headless crew's choice among its counts of lists for `cost` (one per element of `full`,
// distributed over `crew` workers, its shapes filled): the serial work, the makespan over 2, 3, ...
// lists, and the count `offline_spread_lists` takes. Over two or more, `full` is left spread over
// them and `makespan` is theirs; over one it is the serial work and `full` must be built again
// for one worker.
struct OfflineSpread {
    std::size_t lists = 1;
    std::uint64_t serial = 0;
    std::uint64_t makespan = 0;
    std::vector<std::uint64_t> makespans;
};
OfflineSpread spread_offline(FullAssignment& full, std::span<const std::uint64_t> cost, std::size_t crew,
                             std::uint64_t thread = kOfflineThreadNanoseconds,
                             std::uint64_t wait = kOfflineWaitNanoseconds);

// Places the elements of `full` (distributed, its shapes filled) on `workers` workers anew, by
// `cost` (one per element): the patch is cut where its branches join (an element and everything
// whose every way to a sink leads through it), the branches that carry more than a worker's share
// are cut again at their own joins, and the branches go heaviest first to the least loaded worker;
// the light rest and the joins follow their producers, or go on worker 0. The lists wait on each
// other once each way: every list reads only itself and worker 0, and worker 0 runs first what the
// other lists read and last what reads them, each run in the elements' depth order; what breaks
// that shape moves to worker 0 with the cheaper of what lies upstream or downstream of it on other
// lists. The heaviest branches then try the other workers and keep the one whose lists finish
// soonest, each read of another list's socket costing `wait` (in the unit of `cost`). The waits
// are computed again.
// `full` may be spread again, over another count, from the same costs. Answers the lists'
// `lists_makespan` under `wait`.
std::uint64_t spread_by_costs(FullAssignment& full, std::size_t workers, std::span<const std::uint64_t> cost,
                              std::uint64_t wait = 0);

// The spread by the lanes the elements run (`element_lanes`).
inline void spread_by_lanes(FullAssignment& full, std::size_t workers) {
    spread_by_costs(full, workers, element_lanes(full));
}

}  // namespace vantel::engine
