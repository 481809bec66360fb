#pragma once
// The engine's whole schedule rebuilt from the patch after every edit: which modules run on
// which worker in which order, what they wait for, which socket each output writes, what shape
// every stream has and how voice holds are coupled. UI thread only; nothing here is sent.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "vantel/cord/store.hpp"
#include "vantel/engine/schedule/assignment.hpp"
#include "vantel/patch/rebuild_buffers.hpp"
#include "vantel/patch/song_ops.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/shape_rule.hpp"

namespace vantel::registry {
class ModuleRegistry;
}
namespace vantel::cord::wiring {
class Wiring;
}
namespace vantel_dsp::layout_ctx {
class TeleportMap;
}
namespace vantel::world {
struct World;
}

namespace vantel::recompute {

using cord::CrossPair;
using vantel_core::ids::CrossEnd;
using vantel_core::ids::ModuleId;

// What the recomputation reads of the patch.
struct PatchView {
    const registry::ModuleRegistry& registry;
    const cord::CordStore& cords;
    const cord::wiring::Wiring& wiring;
    const vantel_dsp::layout_ctx::TeleportMap& teleports;
    // (writer end, reader end) of every voice-hold link.
    const std::set<CrossPair>& voice_hold_links;
    const std::map<ModuleId, std::shared_ptr<vantel_dsp::voice_hold::VoiceHoldCell>>& voice_hold_cells;
    const vantel::shape_rule::RuleMap& shape_rules;
    std::optional<ModuleId> output_module;
    const song_coupling::SongCoupling& song_coupling;
    const vantel_dsp::layout_ctx::SongDataRegistry& song_data;
    // Kept with the world across rebuilds.
    song_ops::SongState& song_state;
    // The rebuild's working room, kept with the world across rebuilds.
    RebuildBuffers& buffers;

    static PatchView of(world::World& world);
};

// The assignment for `crew` workers (1 to 16), with its graph, shapes, sockets, cords, voice-hold
// couplings and waits filled; what travels with it to the engine (removed modules, module
// objects, held writes, generation) is the hand-over's to add.
engine::FullAssignment recompute_graph(const PatchView& patch, std::uint8_t crew);

// The song-data operations of the whole patch, as the assignment carries them and as a changed
// song sends them on their own.
std::vector<engine::SongDataOp> song_data_ops(const PatchView& patch);

// The voice-hold writer ends behind `end`: the end itself, or for a receiver's channel the
// writers feeding its transmitter's channel, through any number of receivers, each once. An
// untuned receiver has none behind it.
std::vector<CrossEnd> voice_hold_behind(const PatchView& patch, const CrossEnd& end);

// The writer ends of the voice-hold links into `module`, in link order.
std::vector<CrossEnd> voice_hold_writers(const std::set<CrossPair>& links, ModuleId module);

}  // namespace vantel::recompute
