#pragma once
// The open patch as the UI thread holds it: the module registry, the cords with their sockets,
// what the UI keeps of every module beside the engine's copy, the teleports and the side-channel
// links. A world is built from a project (or the default patch), then its members are moved into
// whatever edits and plays it.
//
// Panels are not part of it yet. Where a panel would be built, placed or asked for a port, the
// world keeps each module's saved seat (its grid cell and port flow), draws signal cords between
// ports the modules' own cord lists name, and leaves voice-hold and song-data links undrawn; look
// for "Panels come in here" below and in world.cpp.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/canvas/placement.hpp"
#include "vantel/cord/store.hpp"
#include "vantel/cord/wiring.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/files/project.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/patch/rebuild_buffers.hpp"
#include "vantel/patch/registry.hpp"
#include "vantel/patch/song_coupling.hpp"
#include "vantel/patch/song_ops.hpp"
#include "vantel/patch/teleport.hpp"
#include "vantel/pump/ui_msg.hpp"
#include "vantel/tasks/task.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/shape_rule.hpp"
#include "vantel_panel_decl/grid.hpp"
#include "vantel_panel_decl/orient.hpp"

namespace vantel_dsp::voice_hold {
struct VoiceHoldCell;
}
namespace vantel::fonts {
class Fonts;
}
namespace vantel::cord {
struct RouteTuning;
}

namespace vantel::world {

using cord::CrossPair;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using vantel_panel_decl::grid::GridPos;
using vantel_panel_decl::orient::PortFlow;

using layout::module_panel::ModulePanel;

// Where a new panel is to land; every way ends on the free cell nearest the one it names.
struct Landing {
    struct At {
        GridPos cell;
    };
    // Centred on a canvas point (canvas units).
    struct Centred {
        float x = 0.0f;
        float y = 0.0f;
    };
    // Centred on a point, at the free spot of the area nearest it; `extra` cells count as taken.
    struct Nearest {
        float x = 0.0f;
        float y = 0.0f;
        vantel_panel_decl::grid::GridRect area;
        std::vector<vantel_panel_decl::grid::GridRect> extra;
    };
    // Where the area leaves the most room around the panel; centred on the area when nothing
    // there is free.
    struct MostFree {
        vantel_panel_decl::grid::GridRect area;
        std::vector<vantel_panel_decl::grid::GridRect> extra;
    };
    std::variant<At, Centred, Nearest, MostFree> where;
};

struct World {
    registry::ModuleRegistry registry;
    // Work queued while the world was built, for the "Tasks" thread once the engine has the
    // world's first assignment.
    std::vector<tasks::Task> pending_tasks;
    std::map<ModuleId, ModulePanel> panels;
    cord::CordStore cords = cord::CordStore::make();
    // The UI's copy of every module's settings.
    engine::ui_param_store::UiParamStore params;
    vantel_dsp::layout_ctx::SlotConfigRegistry slot_configs;
    // The saved form of each installed slot configuration, kept until every sample it names has
    // arrived.
    std::map<ModuleId, project::SlotConfigDto> saved_slot_configs;
    // The open project's samples.
    vantel_dsp::sample::registry::SampleRegistry samples;
    vantel_dsp::layout_ctx::SongDataRegistry song_data;
    std::map<ModuleId, std::shared_ptr<vantel_dsp::voice_hold::VoiceHoldCell>> voice_hold_cells;
    vantel_dsp::layout_ctx::IntroducedState introduced;
    vantel::shape_rule::RuleMap shape_rules;
    cord::wiring::Wiring wiring;
    // The tuned receivers.
    teleport::TeleportCoupling receptions;
    vantel_dsp::layout_ctx::TeleportMap teleports;
    // (from, to): writer end, reader end.
    std::set<CrossPair> voice_hold_links;
    // Each consumer's song sources, in the project's link order.
    song_coupling::SongCoupling song_coupling;
    // The song-data operations' memory between rebuilds.
    song_ops::SongState song_state;
    // The schedule rebuild's working room, reused by the next rebuild.
    recompute::RebuildBuffers rebuild_buffers;
    // The module whose input is played on the device.
    std::optional<ModuleId> output_module;
    std::optional<float> scale;
    std::optional<project::ViewPoint> view;
    // Panels or cords were placed; port places must be recomputed.
    bool positions_dirty = false;

    World();
    ~World();
    World(World&&) noexcept;
    World& operator=(World&&) noexcept;

    static World empty();

    // The registries a panel's layout reads, as the layout takes them.
    vantel_dsp::layout_ctx::UiConcepts ui_concepts() const {
        return {&slot_configs, &song_data, &teleports, &introduced};
    }

    // After samples arrived: restores again every kept configuration that gains a sample and
    // answers each with its module, to be installed there; forgets the saved forms whose samples
    // are all found.
    std::vector<std::pair<ModuleId, vantel_dsp::sample::slot_table::SlotConfig>> refill_slot_configs();
    // The saved form of every module's slot configuration, for a save; a slot whose sample has
    // not arrived names the hash its kept saved form names.
    std::map<ModuleId, project::SlotConfigDto> slot_config_dtos() const;

    // A transmitter's fed inputs: input number to the output feeding it.
    using TransmitterInputs = std::map<std::uint64_t, OutputAddr>;
    // A first teleport map, for a world whose cords are not stored yet: every transmitter carries
    // one signal channel per fed input, each flagged as an event channel when its source is a
    // gate, trigger or clock, and as many voice-hold and song-data channels as links end on it,
    // so the teleport ends' panels show the ports the cords are placed on. Every tuned
    // receiver's and transmitter's panel is laid out again for them. Once the cords are in,
    // `teleport::sync_teleports` derives the map that describes each channel.
    void restore_receptions(const std::map<ModuleId, TransmitterInputs>& transmitter_inputs,
                            const std::map<ModuleId, std::pair<std::uint64_t, std::uint64_t>>& link_counts,
                            fonts::Fonts* fonts = nullptr);
};

// What building a world reads from the program around it.
struct LoadContext {
    // The project's file, which the warnings of what was replaced name; empty for one that
    // comes from no file (the default patch).
    std::filesystem::path project_file;
    // The project's data folder: its file's path without the extension.
    std::filesystem::path data_dir;
    // Where error notices go for the user to see (a module that kept its defaults, cords that
    // were dropped), each also logged; the sample loads answer through a clone of it. May be null.
    pump::UiSender* ui_sender = nullptr;
    // The generation the new world will carry.
    std::uint64_t generation = 0;
    // The largest sample file a sampler's own load reads (the engine settings' `max_sample_mb`).
    std::uint64_t max_sample_bytes = std::uint64_t{512} * 1'048'576u;
    // Rendering headless: every clock starts running as it is introduced.
    bool headless = false;
    // Measures the panels' belt widgets; without it they keep their whole band.
    fonts::Fonts* fonts = nullptr;
    // Shapes the drawn cords' routes; without it the built-in tuning does.
    const cord::RouteTuning* route_tuning = nullptr;
};

// Whether the modules brought in get panels. Nothing of the sound comes from a panel, but a
// save and the edits after an import (the tracker recut among them) read the cells and ports
// they show; a headless render that only plays its import goes without.
enum class Panels : bool { None, LaidOut };

// The world's members that bringing in one module changes or reads.
struct Introduction {
    std::map<ModuleId, ModulePanel>& panels;
    bool& positions_dirty;
    // What the panel layout reads of the world.
    vantel_dsp::layout_ctx::UiConcepts concepts;
    engine::ui_param_store::UiParamStore& params;
    vantel::shape_rule::RuleMap& shape_rules;
    vantel_dsp::layout_ctx::SongDataRegistry& song_data;
    std::map<ModuleId, std::shared_ptr<vantel_dsp::voice_hold::VoiceHoldCell>>& voice_hold_cells;
    vantel_dsp::layout_ctx::IntroducedState& introduced;
    std::optional<ModuleId>& output_module;
    const vantel_dsp::sample::registry::SampleRegistry& samples;
    registry::ModuleRegistry& registry;
    bool headless = false;
    fonts::Fonts* fonts = nullptr;
    Panels laid_out = Panels::LaidOut;
    // The panels' claims, made at the first introduction and kept up with the later ones.
    std::optional<canvas::placement::ClaimIndex> claims = std::nullopt;

    static Introduction of(World& world, bool headless, fonts::Fonts* fonts = nullptr);

    // Brings the module in: its side registrations, its settings in the parameter store, its
    // panel (built by the panel factory and settled at the free cell nearest the wished one, so
    // a panel saved over another moves off it) and its registry entry (staged, or UI-resident
    // for a teleport end). An identity already there is replaced. Answers the panel's origin;
    // with `Panels::None`, no panel is built and the answer is the canvas origin.
    graphics::Point introduce(vantel_dsp::modules::Module module, const Landing& landing, PortFlow port_flow);
};

// The world a project holds: modules with their saved settings and cords, teleport receptions,
// links and view. Never fails: what cannot be used is logged, and dropped cords and modules that
// kept their defaults are also sent to `ctx.ui_sender` as error notices.
World from_project(project::Project project, const LoadContext& ctx);
// The project's world, or without one the default patch, which is embedded in the program.
World build(std::optional<project::Project> project, const LoadContext& ctx);

// Where the view centres a world: its saved view point, else the centre of the box around its
// placed panels, else the canvas origin.
graphics::Point focus(const World& world);

// The default patch as a project: a tone through a display and an attenuator to the output.
project::Project default_patch();

// Reads what the UI keeps of a module as it is introduced (its instruments, envelope, pool rule,
// arrived state); a panel build reads it back.
void read_introduced(vantel_dsp::layout_ctx::IntroducedState& introduced, const vantel_dsp::modules::Module& module);

}  // namespace vantel::world
