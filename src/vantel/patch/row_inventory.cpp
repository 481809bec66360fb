/*
 * Works out, from the cords of a patch, which tracker row each module serves, keeping nothing
 * between calls. A module's cords are split into drivers and destinations, the drivers are
 * followed back through relays and teleports, and the first that ends at a tracker sequencer names
 * the row. The searches for samplers, envelopes and kits put that test to the modules of a kind.
 * Row membership is found differently, by spreading ownership over a graph of links without
 * direction, so it also reaches modules that no tracker drives.
 */
#include "vantel/patch/row_inventory.hpp"

#include <algorithm>
#include <variant>

#include "vantel/patch/teleport.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::rows {

using vantel_dsp::modules::ModuleDiscriminants;

std::vector<std::pair<InputAddr, float>> Wires::destinations_of(std::uint64_t output) const {
    std::vector<std::pair<InputAddr, float>> out;
    for (const Destination& d : destinations)
        if (d.output == output) out.emplace_back(d.target, d.gain);
    return out;
}

std::optional<OutputAddr> Wires::driver(std::uint64_t input) const {
    for (const Driver& d : drivers)
        if (d.input == input) return d.source;
    return std::nullopt;
}

// Both lists keep the store's order, and the first-match searches over them (driver,
// tracker_driver, track_tap) give answers that depend on it.
Wires wires_of(const world::World& world, ModuleId module) {
    Wires w;
    for (const auto& id : world.cords.signal_cords_for_module(module)) {
        const float gain = world.wiring.coef_of(id);
        if (id.dst.module_id == module)
            w.drivers.push_back(Driver{id.src, id.dst.port_idx.value, gain});
        else if (id.src.module_id == module)
            w.destinations.push_back(Destination{id.dst, id.src.port_idx.value, gain});
    }
    return w;
}

// A missing parameter and one of another type both come back as none, so a caller cannot tell them
// apart.
std::optional<float> knob(const world::World& world, ModuleId module, std::uint64_t param) {
    const auto* value = world.params.find_param({module, vantel_core::param::ParamId{param}});
    if (value == nullptr) return std::nullopt;
    if (const auto* f = value->get_if<vantel_core::param::ParamValue::F32>()) return f->value;
    return std::nullopt;
}

std::optional<OutputAddr> effective_source(const world::World& world, const OutputAddr& output) {
    return teleport::effective_source(teleport::Patch{world.registry, world.cords, world.teleports}, output);
}

namespace {

// The tracker output a driver really comes from, if it comes from one.
std::optional<OutputAddr> tracker_source(const world::World& world, const OutputAddr& source) {
    auto real = effective_source(world, source);
    // The trail may end nowhere or at another kind of module; either counts as no tracker, and
    // tracker_driver goes on to the next driver.
    if (!real || !world.registry.is(real->module_id, ModuleDiscriminants::TrackerSequencer)) return std::nullopt;
    return real;
}

}  // namespace

std::optional<OutputAddr> tracker_driver(const world::World& world, const std::vector<Driver>& drivers) {
    for (const Driver& d : drivers)
        if (auto t = tracker_source(world, d.source)) return t;
    return std::nullopt;
}

std::optional<ModuleId> driving_sequencer(const world::World& world, const Wires& wires) {
    if (auto t = tracker_driver(world, wires.drivers)) return t->module_id;
    return std::nullopt;
}

std::optional<ModuleId> driving_sequencer(const world::World& world, ModuleId module) {
    return driving_sequencer(world, wires_of(world, module));
}

std::uint64_t row_voices(const vantel_dsp::song_data::SequencerPatternData& song) {
    if (const auto* pads = std::get_if<vantel_dsp::song_data::LaneMeanings::Instrument>(&song.lane_meaning))
        return pads->pads.pads.size();
    return song.lanes.size();
}

// A sampler fed by two trackers is listed only for the one its earliest tracker-led driver comes
// from. One without a tracker gives none, which equals no row.
std::vector<ModuleId> row_samplers(const world::World& world, ModuleId row) {
    std::vector<ModuleId> out;
    for (auto kind : {ModuleDiscriminants::Roller, ModuleDiscriminants::Machine, ModuleDiscriminants::Sampler})
        for (ModuleId id : world.registry.ids_of(kind))
            if (driving_sequencer(world, id) == row) out.push_back(id);
    return out;
}

bool rows_carry_an_envelope(const world::World& world, std::span<const ModuleId> rows) {
    for (ModuleId id : world.registry.ids_of(ModuleDiscriminants::RetroMseg)) {
        auto driver = driving_sequencer(world, id);
        if (driver && std::find(rows.begin(), rows.end(), *driver) != rows.end()) return true;
    }
    return false;
}

std::map<ModuleId, ModuleId> modules_by_row(const world::World& world, std::span<const ModuleId> rows) {
    // Every link, in either direction, as a neighbour list per module.
    std::map<ModuleId, std::set<ModuleId>> next;
    // Links are kept both ways because ownership spreads against a cord as well as along it. A
    // module linked to itself is left out, as it could bring itself no owner.
    auto join = [&](ModuleId a, ModuleId b) {
        if (a == b) return;
        next[a].insert(b);
        next[b].insert(a);
    };
    for (const auto& [id, entry] : world.registry.entries())
        for (const auto& cord : world.cords.signal_cords_for_module(id)) join(cord.src.module_id, cord.dst.module_id);
    for (const auto& [from, to] : world.voice_hold_links) join(from.module, to.module);
    for (const auto& [consumer, sources] : world.song_coupling.by_consumer())
        for (const auto& source : sources) join(source.module, consumer.module);
    for (const auto& [rx, tx] : world.receptions.map()) join(rx, tx);

    // A row owns itself; a hub is settled as nobody's.
    std::map<ModuleId, std::optional<ModuleId>> owner;
    // An entry without a value means settled with no owner: later layers skip the module and it
    // passes nothing on, whereas a module with no entry is still open. Rows go in first because
    // emplace keeps an entry that is already there.
    for (ModuleId row : rows) owner.emplace(row, row);
    for (auto kind : {ModuleDiscriminants::Clock, ModuleDiscriminants::Arranger, ModuleDiscriminants::Mixer})
        for (ModuleId id : world.registry.ids_of(kind)) owner.emplace(id, std::nullopt);

    std::vector<ModuleId> order;
    for (const auto& [id, entry] : world.registry.entries()) order.push_back(id);
    // Each round settles at least one more module or ends the loop, so links that form a ring
    // cannot keep it going. In a chain A, m, n, k, B with rows A and B, the first layer gives m to
    // A and k to B; the second finds n between both and settles it as nobody's.
    for (;;) {
        // Within a layer every module sees the owners as they were when it began.
        std::vector<std::pair<ModuleId, std::optional<ModuleId>>> noted;
        for (ModuleId id : order) {
            if (owner.contains(id)) continue;
            std::set<ModuleId> owners;
            if (auto n = next.find(id); n != next.end())
                for (ModuleId m : n->second)
                    if (auto o = owner.find(m); o != owner.end() && o->second) owners.insert(*o->second);
            if (owners.empty()) continue;
            noted.emplace_back(id, owners.size() == 1 ? std::optional<ModuleId>(*owners.begin()) : std::nullopt);
        }
        if (noted.empty()) break;
        for (auto& [id, o] : noted) owner.emplace(id, o);
    }
    std::map<ModuleId, ModuleId> out;
    for (const auto& [id, o] : owner)
        if (o) out.emplace(id, *o);
    return out;
}

std::vector<ModuleId> operation_targets(const std::set<ModuleId>& selection, std::optional<ModuleId> given,
                                        std::optional<ModuleId> under_pointer) {
    if (!selection.empty()) return {selection.begin(), selection.end()};
    if (given) return {*given};
    if (under_pointer) return {*under_pointer};
    return {};
}

namespace {

// The outputs a module's panel shows; a receiver shows the channels its transmitter carries.
std::vector<std::uint64_t> shown_outputs(const world::World& world, ModuleId module) {
    std::vector<std::uint64_t> out;
    // The channel numbers serve directly as output port numbers here.
    if (world.registry.is(module, ModuleDiscriminants::TeleRx)) {
        for (std::uint8_t c : world.teleports.channels(module)) out.push_back(c);
        return out;
    }
    auto panel = world.panels.find(module);
    if (panel == world.panels.end()) return out;
    return panel->second.signal_ports(vantel_core::ids::Direction::Out);
}

}  // namespace

// The module at the gate may be a relay or receiver instead of the tracker itself, so each output
// it shows is followed back and compared with the wanted one. If receiver 9 feeds the gate and its
// channel 2 carries output 3 of tracker 4, tap 3 answers output 2 of module 9. A module with no
// panel that is not a receiver shows no outputs and gives none.
std::optional<OutputAddr> track_tap(const world::World& world, const std::vector<Driver>& drivers, std::uint64_t tap) {
    const auto tracker = driving_sequencer(world, Wires{drivers, {}});
    if (!tracker) return std::nullopt;
    auto gate = std::find_if(drivers.begin(), drivers.end(), [](const Driver& d) { return d.input == 0; });
    if (gate == drivers.end()) return std::nullopt;
    const ModuleId x = gate->source.module_id;
    const OutputAddr wanted{*tracker, {tap}};
    for (std::uint64_t o : shown_outputs(world, x)) {
        const OutputAddr candidate{x, {o}};
        if (effective_source(world, candidate) == wanted) return candidate;
    }
    return std::nullopt;
}

std::optional<ModuleDiscriminants> retype_of(const world::World& world, ModuleId module) {
    if (world.registry.is(module, ModuleDiscriminants::Machine)) return ModuleDiscriminants::Roller;
    if (world.registry.is(module, ModuleDiscriminants::Roller)) return ModuleDiscriminants::Machine;
    return std::nullopt;
}

std::optional<Velocity> velocity_vca(const world::World& world, const std::vector<std::pair<InputAddr, float>>& to,
                                     const OutputAddr& expected) {
    for (const auto& [input, gain] : to) {
        if (input.port_idx.value != 0 || !world.registry.is(input.module_id, ModuleDiscriminants::Vca)) continue;
        // Input 1 is the level. Its source is compared after relays are followed, but the driver
        // handed back is the output the cord directly leaves, which may be a relay's.
        auto level = wires_of(world, input.module_id).driver(1);
        if (level && effective_source(world, *level) == expected) return Velocity{input.module_id, *level};
    }
    return std::nullopt;
}

// The level input is not looked at, so a VCA that velocity_vca would pick can be returned here
// too.
std::optional<std::pair<InputAddr, float>> row_gain(const world::World& world,
                                                    const std::vector<std::pair<InputAddr, float>>& to) {
    for (const auto& d : to)
        if (d.first.port_idx.value == 0 && world.registry.is(d.first.module_id, ModuleDiscriminants::Vca)) return d;
    return std::nullopt;
}

// Empty slots leave no gap, so a position in the answer is not a slot number: with slots 0 and 2
// filled, slot 2 comes second.
std::vector<std::pair<std::string, vantel_dsp::sample::data::SharedSample>> loaded_slots(
    const vantel_dsp::sample::slot_table::SlotTable& table) {
    std::vector<std::pair<std::string, vantel_dsp::sample::data::SharedSample>> out;
    for (const auto& slot : table.slots)
        if (slot.sample) out.emplace_back(slot.name, slot.sample);
    return out;
}

// Numbers count from 0, so number n needs n + 1 slots: 2 and 9 with a minimum of 8 give 10.
// Repeats add nothing, and an empty list gives the minimum.
std::size_t instrument_slots_needed(std::span<const std::uint8_t> numbers, std::size_t minimum) {
    std::size_t need = minimum;
    for (std::uint8_t n : numbers) need = std::max(need, std::size_t{n} + 1);
    return need;
}

std::optional<ModuleId> driven_kit(const world::World& world, ModuleId tracker) {
    for (ModuleId id : world.registry.ids_of(ModuleDiscriminants::Machine))
        if (driving_sequencer(world, id) == tracker) return id;
    return std::nullopt;
}

}  // namespace vantel::rows
