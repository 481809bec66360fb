#pragma once
// What the engine learns of the patch's songs after every rebuild: each consumer's tracks, and
// for every transport group (consumers fed by one song source) one shared transport cue with at
// most one driving Arranger. UI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include <memory>
#include <set>

#include "vantel/engine/schedule/tasks.hpp"
#include "vantel/patch/song_coupling.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/layout_ctx.hpp"

namespace vantel::registry {
class ModuleRegistry;
}
namespace vantel::layout::module_panel {
struct ModulePanel;
}

namespace vantel::song_ops {

using vantel_core::ids::CrossEnd;
using vantel_core::ids::ModuleId;

// (source module, source channel, consumer module) of one song link.
using SongLink = std::tuple<ModuleId, std::uint8_t, ModuleId>;
// The module that really provides the song behind a source end (through teleport receivers).
using Behind = std::function<ModuleId(const CrossEnd&)>;

// Consumer to its group's key, the group's smallest consumer: consumers fed by the same source.
std::map<ModuleId, ModuleId> transport_groups(const std::vector<SongLink>& links, const Behind& behind);

// Group key to its driver: the group's Arranger of the smallest id. Clocks never drive.
std::map<ModuleId, ModuleId> transport_drivers(const std::map<ModuleId, ModuleId>& groups,
                                               const registry::ModuleRegistry& registry);

// What the builds keep between them, with the world: the consumers of the last build, and each
// group's cue, so that the engine goes on reading the same cue across rebuilds.
struct SongState {
    std::set<ModuleId> previous_consumers;
    std::map<ModuleId, std::shared_ptr<vantel_dsp::song_data::TransportCue>> cues;
};

// What the builder reads of the patch.
struct SongView {
    const registry::ModuleRegistry& registry;
    const song_coupling::SongCoupling& coupling;
    const vantel_dsp::layout_ctx::SongDataRegistry& song_data;
    Behind behind;
    // The panels whose Arranger matrices take each build's snapshot; none leaves them be.
    std::map<ModuleId, layout::module_panel::ModulePanel>* panels = nullptr;
};

// The tracks of every consumer (and none for the consumers the last build had and this one has
// not), then every group member's cue with its role: one list, applied between blocks. Each
// Arranger's matrix view takes the cells and jumps of its tracks (empty when it is gone).
std::vector<engine::SongDataOp> build_song_data_ops(const SongView& view, SongState& state);

// The song a tracker with the voice-pool rule `rule` plays: the song itself when its pool already
// holds what the rule asks for (when the rule pools and the lanes are voices, 64 less two per
// lane, within 0..32; else none), otherwise a copy with that pool.
vantel_dsp::song_data::SharedSong counted(const vantel_dsp::module::PoolRule& rule,
                                          vantel_dsp::song_data::SharedSong song);

}  // namespace vantel::song_ops
