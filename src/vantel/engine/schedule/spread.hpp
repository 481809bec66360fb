#pragma once
// A crew's lists balanced by the lanes their modules run, for a render that has no device to keep
// up with and pays for every wake-up between its threads.
#include <cstddef>

#include "vantel/engine/schedule/assignment.hpp"

namespace vantel::engine {

// Places the elements of `full` (distributed, its shapes filled) on `workers` workers anew, by
// the lanes each runs: the patch is cut where its branches join (an element and everything whose
// every way to a sink leads through it), the branches that carry more than a worker's share are
// cut again at their own joins, and the branches go heaviest first to the least loaded worker;
// the light rest and the joins follow their producers, or go on worker 0. Every list keeps the
// elements' depth order, so no two workers wait for each other. The waits are computed again.
void spread_by_lanes(FullAssignment& full, std::size_t workers);

}  // namespace vantel::engine
