#include "vantel/patch/row_gather.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/patch/row_inventory.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::rows {

using vantel_dsp::modules::ModuleDiscriminants;

RowPosition row_position(const world::World& world, ModuleId sampler) {
    ModuleId at = sampler;
    for (int depth = 0; depth < 4; ++depth) {
        const auto out = wires_of(world, at).destinations_of(0);
        if (out.empty()) break;
        at = out.front().first.module_id;
        if (!world.registry.is(at, ModuleDiscriminants::Pan)) continue;
        if (wires_of(world, at).driver(1)) return RowPositions::Moving{};
        if (const auto value = knob(world, at, 0)) return RowPositions::Constant{*value};
        return RowPositions::None{};
    }
    return RowPositions::None{};
}

bool placed_apart(const RowPosition& host, const RowPosition& other) {
    if (std::holds_alternative<RowPositions::Moving>(other) || host.index() != other.index()) return true;
    const auto* a = std::get_if<RowPositions::Constant>(&host);
    const auto* b = std::get_if<RowPositions::Constant>(&other);
    // NaN differs from every value, itself included.
    return a && b && !(a->value == b->value);
}

std::vector<std::uint8_t> GatherRow::taking() const {
    std::vector<std::uint8_t> out;
    for (const auto& c : candidates)
        if (!c.objection) out.push_back(c.instrument);
    return out;
}

vantel_dsp::gather::Source GatherRow::source() const {
    vantel_dsp::gather::Source s;
    for (std::uint8_t slot : taking())
        if (slot < table->slots.size()) s.slots.emplace_back(slot, table->slots[slot]);
    s.song = song.get();
    return s;
}

bool GatherRow::gives_up_everything() const {
    return !candidates.empty() &&
           std::all_of(candidates.begin(), candidates.end(), [](const auto& c) { return !c.objection; });
}

Survey survey_row(const world::World& world, ModuleId sampler) {
    const auto tracker = driving_sequencer(world, sampler);
    if (!tracker) return {};
    auto song = world.song_data.get(*tracker);
    auto table = world.slot_configs.flat(sampler);
    if (!song || !table) return {};
    if (vantel_dsp::gather::has_muted_positions(*song))
        return {std::nullopt, "A row with a muted position cannot be gathered"};
    RowPosition position = row_position(world, sampler);
    if (std::holds_alternative<RowPositions::Moving>(position))
        return {std::nullopt, "A row whose position moves cannot be gathered"};
    auto candidates = vantel_dsp::gather::survey(*song, *table);
    return {GatherRow{std::move(candidates), std::move(song), std::move(table), sampler, *tracker, position}, {}};
}

}  // namespace vantel::rows
