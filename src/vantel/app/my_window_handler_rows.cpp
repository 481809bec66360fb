// The application rows that act on modules rather than on the document or the view: the
// operation targets, the overlay close, the frame capture, the port reversal, the slot players'
// retype with the swap under it, and the lane meaning of a tracker's song.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <numeric>
#include <set>
#include <system_error>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/layout/panel_build.hpp"
#include "vantel/patch/recut.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_panel_decl/grid.hpp"

namespace vantel {

namespace kinds = vantel_dsp::modules;
namespace slot_table = vantel_dsp::sample::slot_table;
namespace song_data = vantel_dsp::song_data;
using kinds::ModuleDiscriminants;
using vantel_core::ids::CrossEnd;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

// A pointed panel is looked up only when nothing is selected and no module was given, so the
// cursor cannot widen or replace an explicit choice.
std::vector<ModuleId> MyWindowHandler::operation_targets(std::optional<ModuleId> given) const {
    const std::set<ModuleId> selected(selection_.begin(), selection_.end());
    const std::optional<ModuleId> pointed = selected.empty() && !given ? panel_under_cursor() : std::nullopt;
    return rows::operation_targets(selected, given, pointed);
}

// One call closes one layer: each branch returns, so the order of the tests is the order in which
// repeated calls peel things away. With nothing open, the call only names the quit keys and
// changes nothing.
void MyWindowHandler::close_overlay() {
    if (cord_pick) {
        (void)end_cord_pick();
        return;
    }
    if (stroke) {
        cancel_instrument();
        return;
    }
    if (dragging_ && std::holds_alternative<Dragging::Panels>(dragging_->v)) {
        cancel_panel_drag();
        return;
    }
    if (live_menu() != nullptr) {
        close_menu();
        return;
    }
    if (floating_shown()) {
        close_browser();
        return;
    }
    say("Quit: Cmd+Q / Ctrl+Q");
}

void MyWindowHandler::capture_frame() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives a negative count; it is clamped to 0 so that the file name
    // stays a plain number.
    const auto seconds = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
    const std::filesystem::path folder = paths_.project_data_dir();
    // The folder is made on the first capture of a fresh profile; a failure shows when the frame
    // cannot be written.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path path = folder / fmt::format("capture-{}.png", seconds);
    say(fmt::format("Capturing {}", path.string()));
    // Only the request is left here, with the path already chosen; the picture is not written in
    // this call.
    capture = CaptureRequest{path, false};
}

// Each target must have a panel, or the assertion stops the program. An empty list leaves the
// document unmarked.
void MyWindowHandler::reverse_ports(const std::vector<ModuleId>& targets) {
    for (ModuleId m : targets) {
        auto panel = world_.panels.find(m);
        VANTEL_ASSERT(panel != world_.panels.end(), "an operation target has a panel");
        world_.positions_dirty = true;
        layout::module_panel::PanelManipulator(panel->second).reverse_ports();
        // The cached layout still describes the old port order, so it is emptied before the panel
        // is rebuilt from the reversed one.
        panel->second.layout_cache = {};
        rematerialize(m);
    }
    if (!targets.empty()) document_.mark_dirty(clock_->now());
}

// Targets that cannot be retyped are dropped first, and if none remain neither the graph nor the
// document is touched. The graph is recomputed once, after the last swap, because swap_sampler
// leaves that to its callers.
void MyWindowHandler::retype_targets(std::optional<ModuleId> given) {
    std::vector<ModuleId> targets = operation_targets(given);
    std::erase_if(targets, [&](ModuleId m) { return !rows::retype_of(world_, m); });
    if (targets.empty()) {
        say("Nothing here plays a slot table");
        return;
    }
    // Noted before the loop, since swap_sampler erases each module from the selection and could
    // leave it empty by the time it is restored.
    const bool reselect = !selection_.empty();
    for (ModuleId m : targets) retype_slot_sampler(m);
    // A retyped module keeps its id, which its removal took out of the selection.
    if (reselect)
        for (ModuleId m : targets)
            if (world_.registry.contains(m)) selection_.insert(m);
    settle_editors();
    recompute_graph_for(crew_);
    document_.mark_dirty(clock_->now());
}

// Converts the slot table to the other kind's layout, changes how the driving tracker reads its
// lanes, then swaps the module. Every refusal comes before the first change to the patch, so a
// declined retype leaves module, song and cords as they were.
void MyWindowHandler::retype_slot_sampler(ModuleId module) {
    const auto to = rows::retype_of(world_, module);
    if (!to) return;
    const slot_table::SharedTable table = world_.slot_configs.flat(module);
    if (!table) return;
    // Taken while the old module still stands: swap_sampler replaces it under the same id and
    // restores its cords from this record.
    const rows::Wires wires = rows::wires_of(world_, module);
    // Pad numbers are held in 8 bits, so 256 slots, numbered 0 to 255, is the most that can be
    // addressed.
    if (table->slots.size() > 256) {
        say("Too many slots to lay out as pads");
        return;
    }
    const std::optional<OutputAddr> tracker = rows::tracker_driver(world_, wires.drivers);
    slot_table::SlotTable next;
    song_data::LaneMeaning meaning = song_data::LaneMeanings::Voice{};
    if (*to == ModuleDiscriminants::Machine) {
        // Kit and pad map are made together and must be used together: the map goes into the
        // tracker's song, where the opposite retype finds it to put the slots back under their
        // instruments.
        auto [kit, pads] = kinds::kit_from_table(*table);
        if (kit.slots.empty()) {
            say("No loaded slots to make a kit of");
            return;
        }
        next = std::move(kit);
        meaning = song_data::LaneMeanings::Instrument{std::move(pads)};
    } else {
        // The tracker's pads name the instruments the kit's slots go back to; without them
        // pad k is instrument k.
        std::optional<song_data::PadMap> pads;
        if (tracker)
            if (const auto song = world_.song_data.get(tracker->module_id))
                if (const auto* named = std::get_if<song_data::LaneMeanings::Instrument>(&song->lane_meaning))
                    pads = named->pads;
        if (!pads) {
            // Three slots, for example, give the map 0, 1, 2.
            std::vector<std::uint8_t> identity(table->slots.size());
            std::iota(identity.begin(), identity.end(), std::uint8_t{0});
            pads = song_data::PadMap::from(std::move(identity));
        }
        next = kinds::table_from_kit(*table, *pads);
    }
    if (tracker) reread_lanes(tracker->module_id, std::move(meaning));
    swap_sampler(module, *to == ModuleDiscriminants::Roller,
                 slot_table::SlotConfig{
                     slot_table::SlotConfig::Flat{std::make_shared<const slot_table::SlotTable>(std::move(next))}},
                 wires);
}

// Replaces the module under its own id and rebuilds its cords from `wires`, which must have been
// read before the call. Parameter 1 and the cords of output 0, with their gains, are carried over.
// The caller recomputes the graph afterwards.
void MyWindowHandler::swap_sampler(ModuleId module, bool to_roller, const slot_table::SlotConfig& config,
                                   const rows::Wires& wires) {
    std::vector<std::pair<ParamId, ParamValue>> carry;
    if (auto held = world_.params.get_param({module, ParamId{1}})) carry.emplace_back(ParamId{1}, std::move(*held));
    std::vector<std::pair<InputAddr, float>> destinations = wires.destinations_of(0);
    // What input 2 means changes with the kind: a Machine's level of the hit, a Roller's slot.
    std::optional<OutputAddr> third;
    std::optional<OutputAddr> velocity;
    if (to_roller) {
        velocity = wires.driver(2);
        // This may add a cord to the tracker's bus to reach the instrument output. When there is
        // no room the result is empty and input 2 stays uncabled.
        third = lane_tap(wires.drivers, rows::kTapInstrument, true);
    } else if (const auto tracker = rows::tracker_driver(world_, wires.drivers)) {
        // The VCA a Roller's velocity went through goes: its level source drives VEL again, and
        // what it fed takes the Machine's output.
        if (const auto v = rows::velocity_vca(world_, destinations, OutputAddr{tracker->module_id, {2}})) {
            third = v->driver;
            // The VCA's own destinations have to be read before it is removed, as its cords go
            // with it.
            destinations = rows::wires_of(world_, v->vca).destinations_of(0);
            world::remove_module(world_, v->vca, departed_, fonts_);
            selection_.erase(v->vca);
        }
    }
    world::install_sampler(world_, module, to_roller ? ModuleDiscriminants::Roller : ModuleDiscriminants::Machine,
                           config, carry, departed_, headless_, fonts_);
    selection_.erase(module);
    for (const rows::Driver& d : wires.drivers)
        if (d.input != 2) world::connect_signal(world_, d.source, InputAddr{module, {d.input}}, d.gain);
    if (third) world::connect_signal(world_, *third, InputAddr{module, {2}});
    if (!to_roller || !velocity) {
        for (const auto& [to, gain] : destinations) world::connect_signal(world_, OutputAddr{module, {0}}, to, gain);
        return;
    }
    // The Machine's level input has no place on a Roller: a VCA after it takes that source.
    auto next = world_.registry.next_id();
    if (!next) vantel_core::fatal(next.error().message);
    const auto& panel = world_.panels.at(module);
    const auto cell = panel.placement.claimed_cell().value_or(world::GridPos{0, 0});
    // Placement works in pixels, 32 to a grid cell. A panel at cell (3, 2) has its left edge at 96
    // and its top at 64, so the VCA is centred at 96 + panel width + 40 across and 64 down.
    const float right = static_cast<float>(cell.x) * 32.0f + vantel_panel_decl::grid::cells_px(panel.footprint.w);
    const float top = static_cast<float>(cell.y) * 32.0f;
    world::Introduction::of(world_, headless_, fonts_)
        .introduce(kinds::Module::create(ModuleDiscriminants::Vca, *next),
                   world::Landing{world::Landing::Centred{right + 40.0f, top}}, world::PortFlow::Forward);
    // The chain becomes module, VCA, old destinations. The original gains sit on the VCA's
    // outgoing cords, so each destination keeps its own level. A retype back to a Machine looks
    // for this VCA and takes it out.
    world::connect_signal(world_, OutputAddr{module, {0}}, InputAddr{*next, {0}});
    world::connect_signal(world_, *velocity, InputAddr{*next, {1}});
    for (const auto& [to, gain] : destinations) world::connect_signal(world_, OutputAddr{*next, {0}}, to, gain);
}

// Without `instrument`, each tracker goes back to voice lanes. With it, a tracker driving a kit
// gets one pad per slot, and one without a kit takes the pads its own song names.
void MyWindowHandler::read_instrument_column(bool instrument, std::optional<ModuleId> given) {
    std::vector<ModuleId> trackers = operation_targets(given);
    std::erase_if(trackers, [&](ModuleId m) { return !world_.registry.is(m, ModuleDiscriminants::TrackerSequencer); });
    if (trackers.empty()) {
        say("Nothing here plays a pattern");
        return;
    }
    for (ModuleId t : trackers) {
        if (!instrument) {
            reread_lanes(t, song_data::LaneMeanings::Voice{});
            continue;
        }
        const auto song = world_.song_data.get(t);
        // A song already read by instrument keeps its pad map, which may differ from the plain
        // numbering made below.
        if (song && std::holds_alternative<song_data::LaneMeanings::Instrument>(song->lane_meaning)) continue;
        if (const auto kit = rows::driven_kit(world_, t)) {
            // A pad per slot, pad i playing instrument i: numbers stop at 255.
            const slot_table::SharedTable table = world_.slot_configs.flat(*kit);
            if (!table || table->slots.size() > 256) {
                say("The kit on this track has no slot table to pick a pad on");
                continue;
            }
            std::vector<std::uint8_t> pads(table->slots.size());
            std::iota(pads.begin(), pads.end(), std::uint8_t{0});
            reread_lanes(t, song_data::LaneMeanings::Instrument{song_data::PadMap::from(std::move(pads))});
            continue;
        }
        if (song) reread_lanes(t, song_data::LaneMeanings::Instrument{song->named_pads()});
    }
    // Handing over a song can change the tracker's lane count and so its outputs; the graph is
    // recomputed after all the trackers are done.
    recompute_graph_for(crew_);
    document_.mark_dirty(clock_->now());
}

// An unchanged meaning ends here, which spares the tracker a needless hand-over and panel rebuild.
void MyWindowHandler::reread_lanes(ModuleId tracker, song_data::LaneMeaning meaning) {
    const auto song = world_.song_data.get(tracker);
    if (!song || song->lane_meaning == meaning) return;
    // The song is held by shared pointer, so the new meaning goes into a copy and other holders
    // keep seeing the old one.
    auto changed = std::make_shared<song_data::SequencerPatternData>(*song);
    changed->lane_meaning = std::move(meaning);
    hand_over_song(tracker, std::move(changed));
}

// A tracker stands for itself whatever the lane. For another module the lane indexes its coupled
// tracks: with two tracks, lanes 0 and 1 are looked up and lane 2 gives nothing.
std::optional<ModuleId> MyWindowHandler::row_module(ModuleId module, std::uint16_t lane) const {
    if (!world_.panels.contains(module)) return std::nullopt;
    if (world_.registry.is(module, ModuleDiscriminants::TrackerSequencer)) return module;
    const auto& tracks = world_.song_coupling.tracks(CrossEnd{module, 0});
    if (lane >= tracks.size()) return std::nullopt;
    return recut::provider(world_, tracks[lane]);
}

}  // namespace vantel
