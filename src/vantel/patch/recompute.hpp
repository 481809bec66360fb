#pragma once
// The engine's whole schedule rebuilt from the patch after every edit: which modules run on
// which worker in which order, what they wait for, which socket each output writes, what shape
// every stream has and how voice holds are coupled; and what the UI keeps of each rebuild: the
// workers' task lists, each drawn cord's socket and shape, and where a module's writes go. UI
// thread only; nothing here is sent.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "vantel/cord/store.hpp"
#include "vantel/engine/params/router.hpp"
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
using vantel_core::ids::CordId;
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
    // The panels, whose arrangement matrices each rebuild refreshes.
    std::map<ModuleId, layout::module_panel::ModulePanel>* panels = nullptr;

    static PatchView of(world::World& world);
};

// The assignment for `crew` workers (1 to 16), with its graph, shapes, sockets, cords, voice-hold
// couplings and waits filled; what travels with it to the engine (removed modules, module
// objects, held writes, generation) is the hand-over's to add.
engine::FullAssignment recompute_graph(const PatchView& patch, std::uint8_t crew);

// One entry of a worker's task list as the jobs overlay shows it: an element's modules, a
// feedback group named by its first module, or a wait for a socket another worker writes.
struct JobTask {
    struct Modules {
        std::vector<ModuleId> modules;
        bool operator==(const Modules&) const = default;
    };
    struct Group {
        ModuleId first;
        bool operator==(const Group&) const = default;
    };
    struct Wait {
        vantel_dsp::rail::RailSocket socket;
        bool operator==(const Wait&) const = default;
    };
    std::variant<Modules, Group, Wait> v;
    bool operator==(const JobTask&) const = default;
};
// One list per worker, in the order the worker runs its tasks.
using JobLists = std::vector<std::vector<JobTask>>;

// Each worker's elements in order, each after the waits that come before it.
JobLists job_lists(const engine::FullAssignment& full);

// What the cord debug overlay shows of a drawn cord: the socket its signal really comes from,
// the shape of that signal, and the label made of them ("s12  2ch 4v 1u  8/8").
struct CordLabel {
    std::string text;
    vantel_dsp::rail::RailSocket socket;
    vantel_dsp::stream::StreamShape shape;
    std::uint64_t lanes = 1;
};
// Every drawn cord that reaches the engine, in cord order; a cord into a teleport end, from an
// untuned receiver or from an output without a socket has none.
std::vector<std::pair<CordId, CordLabel>> cord_labels(const engine::FullAssignment& full);

// Where the router sends each registered module's writes: the worker the assignment places it
// on; a module it places nowhere (a teleport end) keeps its values in the store only.
std::unordered_map<ModuleId, engine::router::ParamDestination> param_destinations(
    const registry::ModuleRegistry& registry, const engine::FullAssignment& full);

// The song-data operations of the whole patch, as the assignment carries them and as a changed
// song sends them on their own.
std::vector<engine::SongDataOp> song_data_ops(const PatchView& patch);

// The writer ends of the voice-hold links into `module`, in link order.
std::vector<CrossEnd> voice_hold_writers(const std::set<CrossPair>& links, ModuleId module);

}  // namespace vantel::recompute
