#pragma once
// What the schedule rebuild works in, kept with the world between rebuilds: every edit rebuilds
// the schedule, and reusing the room of the rebuild before spares a large patch the allocation
// and first touch of its tables each time.
#include <vector>

#include "vantel/patch/shape_rule.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/module/cordman.hpp"

namespace vantel::recompute {

struct RebuildBuffers {
    // The engine cords of the drawn cords, and the module pair of each.
    std::vector<vantel_dsp::module::cordman::InputCord> cords;
    std::vector<vantel_core::ids::CordId> edges;
    shape_rule::ShapeTables shapes;
};

}  // namespace vantel::recompute
