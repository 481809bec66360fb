#pragma once
// Which worker runs which element, and in what order.
#include <cstddef>
#include <vector>

#include "vantel/engine/schedule/assignment.hpp"
#include "vantel/engine/schedule/graph.hpp"

namespace vantel::engine {

// `workers` is the crew size W, 1 to 16. Returns an assignment whose graph half is filled:
// `workers`, `work_graph`, `graph`, `module_order`, `owners` and `element_preds`.
FullAssignment graph_distribute(const std::vector<ModuleId>& modules, EdgeMap edges, std::size_t workers);

}  // namespace vantel::engine
