#pragma once
// Whether a threaded crew is worth its hand-off. Every sub-block a threaded crew pays for its
// starts, the wake-ups and the barrier; when what its workers run side by side saves less than
// that, the coordinator runs all their blocks itself, one worker after the other, in an order
// in which every cross-worker wait is met by a worker already run in full.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "vantel/engine/schedule/tasks.hpp"

namespace vantel::engine {

// What one hand-off costs a sub-block, in lane samples (one lane of one module for one sample:
// the unit of a task's cost below, times the sub-block's frames). A one-lane module block costs
// about 10 ns a sample here, and a hand-off (a start per worker, a barrier, the return; the
// workers poll between the sub-blocks of one buffer and are woken for the first) about 10 to
// 25 us. Tuned on the 15-core build machine with `sines N` at two workers, whose gain is N lanes
// at 64 frames: run inline it was faster than threaded at N = 8, level from 16 to 32 and slower
// from 48 up; `fx 16` (gain 1) and `poly 32` (gain 4) lose a whole hand-off threaded.
// docs/bench.md has the figures.
inline constexpr std::uint64_t kHandOffLaneSamples = 2048;
// A headless render's threads sleep between hand-offs instead of polling, and a sleeper's wake-up
// costs tens of microseconds in each of several hand-offs per sub-block: more than any crew of
// an imported song saves (Fight2.it threaded at four workers took 6.1 s and 17 s of processor
// time against 8.7 s and 8.7 s at one). Every crew whose order exists runs inline there.
inline constexpr std::uint64_t kOfflineHandOffLaneSamples = std::numeric_limits<std::uint64_t>::max();

// A crew light enough runs inline whatever it saves side by side: its whole serial work fits in
// a small share of the sub-block's period at the rate a device paces it, so the coordinator
// misses no deadline, and the crew is spared every sub-block's starts, polls and wake-ups, which
// on a window of 200 Sin panels at four workers cost the processor three times what the sines
// do (docs/bench.md). A lane sample is costed at the dearest one-lane blocks measured here
// (`fx 16`'s filters and delays, about 30 ns; a Sin's or a Phasor's about 2 ns), and the share
// is a third, so even a crew of such blocks leaves the callback two thirds of its period.
inline constexpr std::uint64_t kLightLaneSampleNanos = 30;
inline constexpr std::uint64_t kLightShareDivisor = 3;

// The most lanes a crew may run per sample and still count as light at `rate` samples a second;
// 0 when no device paces the crew (`rate` 0).
constexpr std::uint64_t light_crew_lanes(std::uint32_t rate) {
    return rate == 0 ? 0 : std::uint64_t{1'000'000'000} / (kLightShareDivisor * kLightLaneSampleNanos * rate);
}

// One task as the estimate sees it.
struct PlanTask {
    // The lanes it processes per sample; 0 for a wait.
    std::uint64_t cost = 0;
    // A wait: the socket another worker publishes.
    std::optional<RailSocket> awaits;
    // The sockets it marks ready once it has run.
    SocketList publishes;
};

struct CrewEstimate {
    // Every task of every worker one after the other.
    std::uint64_t serial = 0;
    // The workers side by side, each waiting where its tasks wait; equal to `serial` when the
    // waits cannot all be met.
    std::uint64_t makespan = 0;
    // The workers with something to run, in an order where each runs after every worker it
    // waits for (among the ready ones the lowest index first); none when they wait on each
    // other in a cycle or for a socket no worker publishes.
    std::optional<std::vector<std::size_t>> order;
    // Whether every wait is met with the workers side by side (each running as far as its waits
    // allow, in rounds), so that a crew without an order can still run inline, block by block.
    bool completes = true;

    // What running the workers side by side saves per sample.
    std::uint64_t gain() const { return serial - makespan; }
};

CrewEstimate estimate_crew(const std::vector<std::vector<PlanTask>>& workers);

// A prepared task list as the estimate sees it: a module costs its lane count (1 when it has no
// shape), a feedback group the sum of its members' lanes; a group publishes the outputs that
// modules outside it read.
std::vector<PlanTask> plan_tasks(const PreparedTasks& tasks, const ModuleShapes& shapes);

// The order in which the coordinator runs a crew of two or more useful workers inline, or none
// when the crew runs threaded: when the order exists and either what the workers save side by
// side in a sub-block of `frames` samples is below a hand-off or the crew is light at
// `paced_rate` (`light_crew_lanes`; 0 where no device paces it). At `kOfflineHandOffLaneSamples` a
// crew whose workers wait on each other both ways runs inline too, in worker order, each block
// stopping at a wait until its socket is published, as long as every wait can be met.
std::optional<std::vector<std::size_t>> inline_order(const std::vector<std::vector<PlanTask>>& workers,
                                                     std::uint64_t frames, std::uint64_t hand_off = kHandOffLaneSamples,
                                                     std::uint32_t paced_rate = 0);

}  // namespace vantel::engine
