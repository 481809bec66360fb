#pragma once
// The end of an imported song's signal path: the rows summed by a Mixer (a tree of them past 32
// rows), a high-pass against drift when the user keeps it, the song's global volume, a fixed
// attenuator for headroom and a Scope.
#include <optional>
#include <vector>

#include "vantel_dsp/formats/import.hpp"
#include "vantel_dsp/formats/imported_patch.hpp"

namespace vantel_dsp::formats::import {

// The VCA that the song's global volume drives, and where its teleport receiver goes.
struct GlobalVolumeStage {
    ModuleId vca;
    GridPos receiver;
};

struct MasterSection {
    bool built = false;
    std::optional<GlobalVolumeStage> stage;
};

MasterSection wire_master_section(const std::vector<OutputAddr>& row_outputs, std::int32_t x, std::int32_t y,
                                  bool without_global_volume, MasterHighPass high_pass, PatchLists& lists);

}  // namespace vantel_dsp::formats::import
