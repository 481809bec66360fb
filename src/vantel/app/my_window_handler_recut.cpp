// The handler's side of a re-cut by instrument: the plan is checked and made by `recut::plan`,
// and applied here to the patch, track by track with the row it goes onto.
#include <algorithm>
#include <memory>
#include <set>
#include <variant>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/app/routed_writes.hpp"
#include "vantel/patch/recompute.hpp"
#include "vantel/patch/recut.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel/widgets/tracker_pattern.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/data/tracker_sequencer.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel {

namespace kinds = vantel_dsp::modules;
namespace slot_table = vantel_dsp::sample::slot_table;
using kinds::ModuleDiscriminants;
using vantel_core::ids::CrossEnd;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

void MyWindowHandler::hand_over_song(ModuleId module, vantel_dsp::song_data::SharedSong song) {
    song = song_ops::counted(world_.introduced.pool_rule(module), std::move(song));
    const auto lanes =
        static_cast<std::uint16_t>(std::min<std::uint64_t>(kinds::tracker_sequencer::voice_count(*song), 0xFFFF));
    const vantel_dsp::song_data::SharedSong shown = song;
    ship_song(module, std::move(song));
    // The tracker's own pattern editor edits a copy of what it shows.
    if (const auto seat = world_.panels.find(module); seat != world_.panels.end())
        if (const auto editor = seat->second.tracker_pattern_mut())
            editor->widget->take_song(*editor->view, shown->clone());
    const ParamValue count{ParamValue::U16{lanes}};
    if (world_.params.persist_param(module, ParamId{3}) == engine::ui_param_store::Persist::Store)
        document_.mark_dirty(clock_->now());
    // The lane count decides the tracker's output shape in the next graph.
    if (destinations_.contains(module)) {
        RoutedWrites routed = routed_writes();
        (void)routed.write_param(module, ParamId{3}, count);
    } else {
        world_.params.set_param(module, ParamId{3}, count);
    }
    // A tracker not yet on a worker has no destination for the write: the module the next
    // assignment places, and its shape, take the count here.
    if (kinds::Module* staged = world_.registry.staged_mut(module)) {
        staged->set_param(ParamId{3}, count);
        if (auto rule = world_.shape_rules.find(module); rule != world_.shape_rules.end())
            (void)rule->second.update(ParamId{3}, count);
    }
    // The tracker's panel shows an output per lane: rebuilt now, so that the cords on its new
    // outputs find them declared when the graph is recomputed.
    rematerialize(module);
}

std::optional<std::pair<OutputAddr, InputAddr>> MyWindowHandler::lane_tap_room(const std::vector<rows::Driver>& drivers,
                                                                               std::uint64_t tap) const {
    std::optional<ModuleId> tracker;
    for (const rows::Driver& d : drivers) {
        auto real = rows::effective_source(world_, d.source);
        if (real && world_.registry.is(real->module_id, ModuleDiscriminants::TrackerSequencer)) {
            tracker = real->module_id;
            break;
        }
    }
    auto gate = std::find_if(drivers.begin(), drivers.end(), [](const rows::Driver& d) { return d.input == 0; });
    if (!tracker || gate == drivers.end()) return std::nullopt;
    const ModuleId rx = gate->source.module_id;
    if (!world_.registry.is(rx, ModuleDiscriminants::TeleRx)) return std::nullopt;
    auto tx = world_.teleports.transmitter_of(rx);
    if (!tx) return std::nullopt;
    auto free = world::free_transmitter_input(world_, *tx);
    if (!free) return std::nullopt;
    return std::pair{OutputAddr{*tracker, {tap}}, InputAddr{*tx, {*free}}};
}

std::optional<OutputAddr> MyWindowHandler::lane_tap(const std::vector<rows::Driver>& drivers, std::uint64_t tap,
                                                    bool grow) {
    if (auto found = rows::track_tap(world_, drivers, tap)) return found;
    if (!grow) return std::nullopt;
    const auto room = lane_tap_room(drivers, tap);
    if (!room) return std::nullopt;
    world::connect_signal(world_, room->first, room->second, 1.0f, fonts_);
    return rows::track_tap(world_, drivers, tap);
}

void MyWindowHandler::recut_sampler(ModuleId sampler, const slot_table::SlotConfig& config) {
    const rows::Wires wires = rows::wires_of(world_, sampler);
    const auto kind = world_.registry.discriminant(sampler);
    if (kind == ModuleDiscriminants::Roller) {
        VANTEL_ASSERT(world_.slot_configs.flat(sampler) != nullptr,
                      "a slot-table edit named a module with no flat table");
        install_slot_config(sampler, config);
        document_.mark_dirty();
        if (auto select = lane_tap(wires.drivers, rows::kTapInstrument, true))
            world::connect_signal(world_, *select, InputAddr{sampler, {2}});
        return;
    }
    if (kind == ModuleDiscriminants::Machine) {
        swap_sampler(sampler, true, config, wires);
        return;
    }
    // A single-sample Sampler: a Roller takes its id and place, fed from the lane's taps.
    const auto destinations = wires.destinations_of(0);
    const std::vector<CrossEnd> holders = recompute::voice_hold_writers(world_.voice_hold_links, sampler);
    // The slot-select input is cabled to the lane's instrument output when the bus has room for
    // it: a Roller with nothing there plays slot 0, which no instrument number names.
    struct Feed {
        std::uint64_t tap;
        std::uint64_t input;
        bool grow;
    };
    const Feed feeds[] = {{rows::kTapGate, 0, false},
                          {rows::kTapPitch, 1, false},
                          {rows::kTapInstrument, 2, true},
                          {rows::kTapRetrigger, 3, false},
                          {rows::kTapOffset, 4, false}};
    std::vector<std::pair<OutputAddr, std::uint64_t>> taps;
    for (const Feed& f : feeds)
        if (auto source = lane_tap(wires.drivers, f.tap, f.grow)) taps.emplace_back(*source, f.input);
    world::install_sampler(world_, sampler, ModuleDiscriminants::Roller, config, {}, departed_, headless_, fonts_);
    for (const auto& [source, input] : taps) world::connect_signal(world_, source, InputAddr{sampler, {input}});
    for (const auto& [to, gain] : destinations) world::connect_signal(world_, OutputAddr{sampler, {0}}, to, gain);
    for (const CrossEnd& writer : holders)
        world_.voice_hold_links.insert(world::CrossPair{writer, CrossEnd{sampler, 0}});
}

void MyWindowHandler::extract_by_instrument(std::optional<ModuleId> target) {
    // The launch option and a headless run name no target: the patch's one song is re-cut.
    extract_by_instrument(target ? std::vector<ModuleId>{*target} : std::vector<ModuleId>{});
}

void MyWindowHandler::extract_by_instrument(const std::vector<ModuleId>& targets) {
    auto planned = recut::plan(world_, targets);
    if (auto* refusal = std::get_if<recut::Refusal>(&planned)) {
        say(refusal->text);
        return;
    }
    recut::Plan plan = std::move(std::get<recut::Plan>(planned));

    for (std::size_t t = 0; t < plan.outcome.tracks.size(); ++t) {
        const auto& track = plan.outcome.tracks[t];
        const ModuleId host = plan.hosts[t];
        const auto old = world_.song_data.get(host);
        VANTEL_ASSERT(old != nullptr, "a row holds its song");
        auto song = std::make_shared<vantel_dsp::song_data::SequencerPatternData>();
        song->patterns = track.patterns;
        song->sequence = track.orders;
        song->lanes = track.lanes;
        song->lane_meaning = vantel_dsp::song_data::LaneMeanings::Voice{};
        song->extra_voices = 0;
        song->row_delay = old->row_delay;
        song->pan_param = old->pan_param;
        song->format = old->format;
        hand_over_song(host, std::move(song));

        const slot_table::SlotConfig config{slot_table::SlotConfig::Flat{
            std::make_shared<const slot_table::SlotTable>(recut::track_table(track, plan.pool))}};
        VANTEL_ASSERT(config.addressing() == slot_table::SlotAddressing::Flat,
                      "a re-cut builds flat tables and declines the rest");
        for (ModuleId sampler : rows::row_samplers(world_, host)) {
            recut_sampler(sampler, config);
            for (const auto& slot : config.slots())
                if (slot.sample) world_.samples.register_slot(sampler, slot.sample, slot.name);
        }
    }

    const std::set<ModuleId> hosts(plan.hosts.begin(), plan.hosts.end());
    std::size_t removed = 0;
    for (const auto& [module, row] : rows::modules_by_row(world_, plan.rows)) {
        if (hosts.contains(row) || !world_.registry.contains(module)) continue;
        world::remove_module(world_, module, departed_, fonts_);
        ++removed;
    }
    recompute_graph_for(crew_);
    document_.mark_dirty();
    say(plan.summary + "; " + recut::counted(removed, "module") + " taken out");
}

}  // namespace vantel
