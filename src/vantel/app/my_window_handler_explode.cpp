// The handler's side of a slot sampler taken apart into a dispatcher row per slot and put back
// together: the rows are read by `rows::read_implosion` and the checks here, then rebuilt.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <variant>

#include <fmt/format.h>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/patch/row_chain.hpp"
#include "vantel/patch/side_links.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_panel_decl/grid.hpp"

namespace vantel {

namespace kinds = vantel_dsp::modules;
namespace mseg = vantel_dsp::modules::retro_mseg;
namespace slot_table = vantel_dsp::sample::slot_table;
using kinds::ModuleDiscriminants;
using vantel_core::ids::CrossEnd;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using world::GridPos;

namespace {

// A pixel distance on the canvas as whole cells: rounded, clamped, NaN 0.
std::int32_t cells_of(double px) {
    // std::clamp would let a NaN through, and converting one to an integer is undefined.
    if (std::isnan(px)) return 0;
    // A cell is 32 px wide and halves round away from zero: 100 px is 3.125 and gives 3, 112 px is
    // 3.5 and gives 4, -48 px is -1.5 and gives -2.
    const double cells = std::round(px / 32.0);
    // The clamp runs on the double, before the cast, because casting a value outside the integer's
    // range is undefined. Both limits are exact as doubles.
    return static_cast<std::int32_t>(std::clamp(cells, double{std::numeric_limits<std::int32_t>::min()},
                                                double{std::numeric_limits<std::int32_t>::max()}));
}

// Where a placed panel stands, its top-left corner in canvas pixels, and its size.
struct Footing {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// Empty when the module has no panel or its panel claims no cell. A panel at cell (3, 2) stands at
// pixel (96, 64).
std::optional<Footing> footing(const world::World& world, ModuleId module) {
    const auto panel = world.panels.find(module);
    if (panel == world.panels.end()) return std::nullopt;
    const auto cell = panel->second.placement.claimed_cell();
    if (!cell) return std::nullopt;
    return Footing{static_cast<float>(cell->x) * 32.0f, static_cast<float>(cell->y) * 32.0f,
                   vantel_panel_decl::grid::cells_px(panel->second.footprint.w),
                   vantel_panel_decl::grid::cells_px(panel->second.footprint.h)};
}

// The x where the column after these panels starts: 40 px past the furthest right edge among the
// placed ones, never left of `previous`.
double column_after(const world::World& world, const std::vector<ModuleId>& column, double previous) {
    // Starting from the previous column keeps the layout from moving back when the list is empty
    // or holds no placed panel. With previous at 96 and one panel at x 96, 64 px wide, the result
    // is 200, which cells_of later turns into cell 6.
    double x = previous;
    for (ModuleId m : column)
        if (const auto f = footing(world, m)) x = std::max(x, double{f->x} + double{f->width} + 40.0);
    return x;
}

// What an explode reads of one sampler's envelope stage.
struct OldEnvelope {
    ModuleId envelope;
    ModuleId vca;
    // A copy, since the envelope it was read from is removed before the shapes are handed out.
    mseg::EnvelopeBank bank;
    std::optional<bool> smooth;
    // Indexed by the envelope's input port. Entry 1, the gate, stays empty because each new
    // envelope takes its gate from the dispatcher.
    std::optional<OutputAddr> inputs[4];
};

}  // namespace

void MyWindowHandler::implode_dispatchers(std::optional<ModuleId> given) {
    std::vector<ModuleId> targets = operation_targets(given);
    std::erase_if(targets, [&](ModuleId m) { return !world_.registry.is(m, ModuleDiscriminants::Dispatcher); });
    if (targets.empty()) {
        say("Nothing here routes notes by instrument");
        return;
    }
    // Read before the loop, because implode takes the modules it removes or replaces out of the
    // selection.
    const bool reselect = !selection_.empty();
    std::size_t total = 0;
    std::vector<ModuleId> kept;
    for (ModuleId d : targets) {
        auto read = rows::read_implosion(world_, d);
        if (auto* refusal = std::get_if<rows::Refusal>(&read)) {
            say(refusal->text);
            // A refused dispatcher is left as it stands and the remaining targets are still tried.
            continue;
        }
        total += implode(d, std::get<rows::Implosion>(read));
        kept.push_back(d);
    }
    // A dispatcher keeps its id when it becomes a Roller, so the same ids can be selected again.
    if (reselect) selection_.insert(kept.begin(), kept.end());
    recompute_graph_for(crew_);
    if (total != 0) say(fmt::format("Imploded {} slots", total));
    document_.mark_dirty(clock_->now());
}

// Turns one dispatcher row into a single Roller under the dispatcher's own id and returns how many
// slots hold sound. The wires come from `read`, which was filled while the row still stood, so the
// modules can go first and the connections be made afterwards.
std::size_t MyWindowHandler::implode(ModuleId d, const rows::Implosion& read) {
    std::vector<kinds::SlotChain> chains;
    for (const rows::Chain& c : read.chains) chains.push_back({c.name, c.sample, c.gain, c.pan, c.instrument});
    const slot_table::SlotConfig config{
        slot_table::SlotConfig::Flat{std::make_shared<const slot_table::SlotTable>(kinds::table_from_chains(chains))}};
    std::size_t loaded = 0;
    // Each sample moves to the Roller before the sampler holding it goes, so its entry (id,
    // storage, source) outlives the removal.
    for (const auto& slot : config.slots()) {
        if (!slot.sample) continue;
        // A sample with no frames is still registered and kept in its slot, but is not counted in
        // the message.
        if (slot.sample->frames > 0) ++loaded;
        (void)world_.samples.register_slot(d, slot.sample, slot.name);
    }
    const auto drop = [&](ModuleId m) {
        world::remove_module(world_, m, departed_, fonts_);
        selection_.erase(m);
    };
    for (const rows::Chain& c : read.chains) {
        drop(c.sampler);
        if (c.pan_module) drop(*c.pan_module);
        if (c.envelope) {
            drop(c.envelope->envelope);
            drop(c.envelope->vca);
        }
    }
    // What the mixer fed is kept in read.downstream and is wired to the new output at the end.
    drop(read.mixer);

    world::install_sampler(world_, d, ModuleDiscriminants::Roller, config, read.settings, departed_, headless_, fonts_);
    selection_.erase(d);
    for (const auto& slot : config.slots())
        if (slot.sample) (void)world_.samples.register_slot(d, slot.sample, slot.name);
    // An input that had no source stays unconnected; the others are joined at gain 1.
    const auto feed = [&](const std::optional<OutputAddr>& from, ModuleId to, std::uint64_t input) {
        if (from) world::connect_signal(world_, *from, InputAddr{to, {input}}, 1.0f, fonts_);
    };
    // The Roller's inputs are 0 gate, 1 pitch, 2 slot selector, 3 retrigger and 4 start offset.
    // explode reads the same numbers back, so the two must change together.
    feed(read.gate, d, 0);
    feed(read.pitch, d, 1);
    feed(read.selector, d, 2);
    feed(read.retrigger, d, 3);
    feed(read.start_offset, d, 4);

    // The output that will feed the downstream wires: the Roller itself, or the VCA once an
    // envelope stage is added.
    OutputAddr end{d, {0}};
    if (read.envelopes) {
        const auto& shared = *read.envelopes;
        const auto at = footing(world_, d);
        VANTEL_ASSERT(at.has_value(), "a placed panel has a cell");
        const auto next = [&] {
            auto id = world_.registry.next_id();
            if (!id) vantel_core::fatal(id.error().message);
            return *id;
        };
        const ModuleId e = next();
        kinds::Module envelope = kinds::Module::create(ModuleDiscriminants::RetroMseg, e);
        const mseg::EnvelopeBank bank = mseg::EnvelopeBank::from_slots(shared.slots);
        // With a single shape there is nothing to select, so the envelope's selector input is left
        // unwired in that case.
        const bool several_shapes = bank.shapes.size() > 1;
        kinds::set_envelope(envelope, bank);
        envelope.as<kinds::RetroMsegPack>()->state().role = mseg::EnvelopeRole::Level;
        if (shared.smooth) envelope.set_toggle(ToggleId{0}, *shared.smooth);
        // The landing point is 40 px beyond the Roller's own height above its top: with y 320 and
        // height 128 it is 152.
        world::Introduction::of(world_, headless_, fonts_)
            .introduce(std::move(envelope), world::Landing{world::Landing::Centred{at->x, at->y - at->height - 40.0f}},
                       world::PortFlow::Forward);
        feed(read.gate, e, 1);
        feed(shared.clock, e, 0);
        feed(shared.position, e, 2);
        feed(shared.retrigger, e, 3);
        if (several_shapes) feed(read.selector, e, 4);

        // This id is asked for after the envelope has been introduced, unlike in explode, where
        // ids are counted up locally.
        const ModuleId vca = next();
        world::Introduction::of(world_, headless_, fonts_)
            .introduce(kinds::Module::create(ModuleDiscriminants::Vca, vca),
                       world::Landing{world::Landing::Centred{at->x + at->width + 40.0f, at->y}},
                       world::PortFlow::Forward);
        // Sound goes into VCA input 0 and the envelope into input 1. With the voice-hold link from
        // envelope to Roller, this is the arrangement explode checks for before it takes an
        // envelope stage apart.
        feed(end, vca, 0);
        feed(OutputAddr{e, {0}}, vca, 1);
        (void)world::couple_cross(world_, CrossEnd{e, 0}, CrossEnd{d, 0}, cord::CrossKind::VoiceHold,
                                  &files_.cord_tuning.value(), fonts_);
        end = OutputAddr{vca, {0}};
    }
    for (const auto& [to, gain] : read.downstream) world::connect_signal(world_, end, to, gain, fonts_);
    return loaded;
}

// Machines are turned into Rollers first, and a target that is not a Roller after that is skipped.
// Graph and editors are settled once, after the last target, rather than per sampler.
void MyWindowHandler::explode_slot_samplers(std::optional<ModuleId> given) {
    std::vector<ModuleId> targets = operation_targets(given);
    std::erase_if(targets, [&](ModuleId m) { return world_.slot_configs.flat(m) == nullptr; });
    if (targets.empty()) {
        say("Nothing here plays a flat slot table");
        return;
    }
    std::size_t slots = 0;
    std::size_t enveloped = 0;
    for (ModuleId m : targets) {
        if (world_.registry.is(m, ModuleDiscriminants::Machine)) retype_slot_sampler(m);
        if (!world_.registry.is(m, ModuleDiscriminants::Roller)) continue;
        if (const auto done = explode(m)) {
            slots += done->first;
            if (done->second) ++enveloped;
        }
    }
    settle_editors();
    recompute_graph_for(crew_);
    // With nothing exploded no summary is said, so the reason given by a refusal remains the last
    // message.
    if (slots != 0) {
        std::string line = fmt::format("Exploded {} slots", slots);
        if (enveloped != 0) line += fmt::format("; {} rows now hold each slot with an envelope of its own", enveloped);
        say(line);
    }
    document_.mark_dirty(clock_->now());
}

// Replaces one Roller by a dispatcher, a player per loaded slot, optional envelope, VCA and pan
// stages, and a mixer. The refusals come first and the wires, parameters and position are read
// next, since removing the old modules takes those away. Returns the slot count and whether an
// envelope stage was split, or nothing after saying why it refused.
std::optional<std::pair<std::size_t, bool>> MyWindowHandler::explode(ModuleId sampler) {
    const slot_table::SharedTable table = world_.slot_configs.flat(sampler);
    VANTEL_ASSERT(table != nullptr, "an exploded sampler plays a flat table");
    // The dispatcher is given its instrument numbers as bytes, so slot indices may run from 0 to
    // 255 and a table of 257 slots is refused.
    if (table->slots.size() > 256) {
        say("Too many slots to name by instrument");
        return std::nullopt;
    }
    const std::vector<kinds::SlotChain> chains = kinds::chains_from_table(*table);
    if (chains.empty()) {
        say("No loaded slots to explode");
        return std::nullopt;
    }
    if (chains.size() > kinds::dispatcher::kMaxGroups) {
        say(fmt::format("A dispatcher reaches {} instruments; this table plays {}", kinds::dispatcher::kMaxGroups,
                        chains.size()));
        return std::nullopt;
    }
    const rows::Wires wires = rows::wires_of(world_, sampler);
    // The first driver that leads back to a tracker sequencer decides; drivers from other sources
    // are passed over. A tracker without song data counts as one voice.
    for (const rows::Driver& d : wires.drivers) {
        const auto real = rows::effective_source(world_, d.source);
        if (!real || !world_.registry.is(real->module_id, ModuleDiscriminants::TrackerSequencer)) continue;
        const auto song = world_.song_data.get(real->module_id);
        const std::uint64_t voices = song ? rows::row_voices(*song) : 1;
        if (voices >= 2) {
            say(fmt::format("A dispatcher plays one voice; this row has {}", voices));
            return std::nullopt;
        }
        break;
    }
    const auto gate = wires.driver(0);
    if (!gate) {
        say("Nothing plays this sampler");
        return std::nullopt;
    }
    // A tap the lane still has to grow is grown only once nothing below refuses.
    std::optional<OutputAddr> select = wires.driver(2);
    // An explicit selector wire wins over a tap on the lane. The last argument is false here, so
    // this asks for a tap that already exists; if there is none, room for one is enough to go on.
    if (!select) select = lane_tap(wires.drivers, rows::kTapInstrument, false);
    if (!select && !lane_tap_room(wires.drivers, rows::kTapInstrument)) {
        say("Nothing here says which slot to play");
        return std::nullopt;
    }

    std::optional<OldEnvelope> old;
    {
        // A set of modules, because one envelope may hold the sampler through several links and
        // must still count once.
        std::set<ModuleId> holders;
        for (const auto& [writer, held] : world_.voice_hold_links)
            if (held.module == sampler) holders.insert(writer.module);
        const auto refuse = [&](const char* text) {
            say(text);
            return std::nullopt;
        };
        if (holders.size() > 1) return refuse("Several envelopes hold this sampler's tails");
        if (holders.size() == 1) {
            const ModuleId e = *holders.begin();
            if (!world_.registry.is(e, ModuleDiscriminants::RetroMseg))
                return refuse("What holds this sampler's tails is not an envelope");
            const auto* carried = world_.introduced.envelope(e);
            if (carried == nullptr) return refuse("This envelope's shapes were never read");
            const rows::Wires ew = rows::wires_of(world_, e);
            // The envelope and its VCA are about to be removed, so a second destination would lose
            // its source.
            if (ew.destinations.size() != 1) return refuse("This envelope does not open exactly one stage");
            const InputAddr opened = ew.destinations.front().target;
            if (opened.port_idx.value != 1 || !world_.registry.is(opened.module_id, ModuleDiscriminants::Vca))
                return refuse("This envelope opens something that is not a VCA");
            // The VCA's sound input must come straight from this sampler's output 0; anything in
            // between would have no place in the rebuilt rows.
            if (rows::wires_of(world_, opened.module_id).driver(0) != OutputAddr{sampler, {0}})
                return refuse("This sampler does not run through its own envelope");
            // The sources are noted as addresses while the envelope is still wired. Its selector
            // input is not noted, as each new envelope gets a single shape and has nothing to
            // select.
            old = OldEnvelope{e,
                              opened.module_id,
                              carried->bank,
                              world_.params.get_toggle({e, ToggleId{0}}),
                              {ew.driver(0), std::nullopt, ew.driver(2), ew.driver(3)}};
        }
    }
    // The refusals about voices and envelopes are behind, so now the lane may really grow its tap.
    if (!select) select = lane_tap(wires.drivers, rows::kTapInstrument, true);
    if (!select) {
        say("Nothing here says which slot to play");
        return std::nullopt;
    }

    // The wires to restore leave from the end of the old path, which is the VCA when there was an
    // envelope.
    const auto downstream = rows::wires_of(world_, old ? old->vca : sampler).destinations_of(0);
    const auto interp = world_.params.get_param({sampler, ParamId{1}});
    const auto at = footing(world_, sampler);
    VANTEL_ASSERT(world_.panels.contains(sampler), "the sampler is still here");
    VANTEL_ASSERT(at.has_value(), "a placed panel has a cell");
    const world::PortFlow flow = world_.panels.at(sampler).port_flow;
    const GridPos cell = *world_.panels.at(sampler).placement.claimed_cell();

    // The new ids are taken while the old modules still stand, so none of them is reused in the
    // assignment that retires those.
    auto first = world_.registry.next_id();
    if (!first) vantel_core::fatal(first.error().message);
    // Ids are counted up here without asking the registry again. With a first id of 40 and three
    // slots, the dispatcher is 40 and the players 41 to 43; with envelopes, those are 44 to 46 and
    // the VCAs 47 to 49. No other module may be registered in between.
    std::uint64_t taken = first->value;
    const auto next = [&] { return ModuleId{taken++}; };
    const ModuleId d = next();
    std::vector<ModuleId> players;
    for (std::size_t i = 0; i < chains.size(); ++i) players.push_back(next());
    // Each sample moves to its new player before the old sampler goes, so its entry (id,
    // storage, source) outlives the removal.
    for (std::size_t i = 0; i < chains.size(); ++i)
        world_.samples.register_sample(players[i], chains[i].sample, chains[i].name, std::nullopt);
    for (ModuleId gone :
         old ? std::vector<ModuleId>{sampler, old->envelope, old->vca} : std::vector<ModuleId>{sampler}) {
        world::remove_module(world_, gone, departed_, fonts_);
        selection_.erase(gone);
    }

    auto introduce = [&](kinds::Module module, GridPos where) {
        world::Introduction::of(world_, headless_, fonts_)
            .introduce(std::move(module), world::Landing{world::Landing::At{where}}, flow);
    };
    const auto connect = [&](const std::optional<OutputAddr>& from, ModuleId to, std::uint64_t input) {
        if (from) world::connect_signal(world_, *from, InputAddr{to, {input}}, 1.0f, fonts_);
    };
    {
        kinds::Module dispatcher = kinds::Module::create(ModuleDiscriminants::Dispatcher, d);
        // The order of this list sets the groups: for slots 0, 4 and 7, group 1 answers to
        // instrument 4 and its outputs 3 and 4 feed players[1].
        std::vector<std::uint8_t> numbers;
        for (const auto& c : chains) numbers.push_back(c.slot);
        dispatcher.as<kinds::DispatcherPack>()->state().set_instruments(numbers);
        introduce(std::move(dispatcher), cell);
    }
    // The dispatcher takes pitch at 0, gate at 1 and the instrument at 3, which is not the
    // Roller's numbering.
    connect(gate, d, 1);
    connect(select, d, 3);
    connect(wires.driver(1), d, 0);

    const std::size_t n = chains.size();
    // Rows are 148 px apart and centred on the old sampler's top edge. With y 320 and three slots
    // they fall at 172, 320 and 468 px, which are cells 5, 10 and 15; a single slot stays level
    // with the old sampler.
    const auto row_cell = [&](std::size_t i) {
        return cells_of(double{at->y} + 148.0 * (static_cast<double>(i) - static_cast<double>(n - 1) / 2.0));
    };
    double column_x = column_after(world_, {d}, double{at->x});
    std::vector<OutputAddr> ends;
    for (std::size_t i = 0; i < n; ++i) {
        kinds::Module player = kinds::Module::create(ModuleDiscriminants::Sampler, players[i]);
        // The setting read from the old sampler's parameter 1 goes to each player; without a
        // stored value the player keeps its default.
        if (interp) player.set_param(ParamId{1}, *interp);
        const auto* entry = world_.samples.get_entry_for_module(players[i]);
        (void)kinds::apply_sample(player, chains[i].sample, entry && entry->source_path ? *entry->source_path : "",
                                  chains[i].name);
        introduce(std::move(player), GridPos{cells_of(column_x), row_cell(i)});
        // Group i owns outputs 3i and 3i + 1 here: the first drives the player's pitch, the second
        // its gate. Retrigger and start offset do not pass through the dispatcher, so the players
        // share the old sources.
        connect(OutputAddr{d, {3 * i}}, players[i], 1);
        connect(OutputAddr{d, {3 * i + 1}}, players[i], 0);
        connect(wires.driver(3), players[i], 2);
        connect(wires.driver(4), players[i], 3);
        // ends[i] is the current tail of row i. Each later stage reads it as its source and then
        // puts its own output there, so the stages must be built in signal order.
        ends.push_back(OutputAddr{players[i], {0}});
    }
    column_x = column_after(world_, players, column_x);

    if (old) {
        std::vector<ModuleId> envelopes;
        for (std::size_t i = 0; i < n; ++i) {
            const ModuleId e = next();
            kinds::Module envelope = kinds::Module::create(ModuleDiscriminants::RetroMseg, e);
            // The slot number, not the row index, picks the shape. Slots that shared a shape each
            // get an envelope with that one shape.
            kinds::set_envelope(envelope,
                                mseg::EnvelopeBank::single(old->bank.shape(old->bank.slot_shape(chains[i].slot))));
            envelope.as<kinds::RetroMsegPack>()->state().role = mseg::EnvelopeRole::Level;
            if (old->smooth) envelope.set_toggle(ToggleId{0}, *old->smooth);
            introduce(std::move(envelope), GridPos{cells_of(column_x), row_cell(i)});
            // The same group output that gates the player, so an envelope starts with its own slot
            // alone.
            connect(OutputAddr{d, {3 * i + 1}}, e, 1);
            connect(old->inputs[0], e, 0);
            connect(old->inputs[2], e, 2);
            connect(old->inputs[3], e, 3);
            envelopes.push_back(e);
        }
        column_x = column_after(world_, envelopes, column_x);
        std::vector<ModuleId> levels;
        for (std::size_t i = 0; i < n; ++i) {
            const ModuleId vca = next();
            introduce(kinds::Module::create(ModuleDiscriminants::Vca, vca), GridPos{cells_of(column_x), row_cell(i)});
            connect(ends[i], vca, 0);
            // Each envelope opens its own VCA and holds its own player's voice, where one envelope
            // did both for the whole sampler before.
            connect(OutputAddr{envelopes[i], {0}}, vca, 1);
            (void)world::couple_cross(world_, CrossEnd{envelopes[i], 0}, CrossEnd{players[i], 0},
                                      cord::CrossKind::VoiceHold, &files_.cord_tuning.value(), fonts_);
            ends[i] = OutputAddr{vca, {0}};
            levels.push_back(vca);
        }
        column_x = column_after(world_, levels, column_x);
    }

    if (std::any_of(chains.begin(), chains.end(), [](const auto& c) { return c.pan != 0.0f; })) {
        std::vector<ModuleId> pans;
        for (std::size_t i = 0; i < n; ++i) {
            // A centred slot gets no Pan module, and its tail goes straight to the mixer. For pans
            // 0, -0.5 and 0 only row 1 gains one.
            if (chains[i].pan == 0.0f) continue;
            const ModuleId pan = next();
            kinds::Module module = kinds::Module::create(ModuleDiscriminants::Pan, pan);
            module.set_param(ParamId{0}, ParamValue{ParamValue::F32{chains[i].pan}});
            introduce(std::move(module), GridPos{cells_of(column_x), row_cell(i)});
            connect(ends[i], pan, 0);
            ends[i] = OutputAddr{pan, {0}};
            pans.push_back(pan);
        }
        column_x = column_after(world_, pans, column_x);
    }

    const ModuleId mixer = next();
    kinds::Module sum = kinds::Module::create(ModuleDiscriminants::Mixer, mixer);
    // Level i and mixer input i belong to the same row, so both loops must run in chain order.
    for (std::size_t i = 0; i < n; ++i) sum.set_param(ParamId{i}, ParamValue{ParamValue::F32{chains[i].level}});
    introduce(std::move(sum), GridPos{cells_of(column_x), cells_of(double{at->y})});
    for (std::size_t i = 0; i < n; ++i) connect(ends[i], mixer, i);
    // The mixer takes over the old output's destinations with the gains they had.
    for (const auto& [to, gain] : downstream) world::connect_signal(world_, OutputAddr{mixer, {0}}, to, gain, fonts_);
    return std::pair{n, old.has_value()};
}

}  // namespace vantel
