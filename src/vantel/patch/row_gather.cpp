/*
 * Decides whether a sampler row can be gathered with others and what it would give up. The survey
 * finds the row's sequencer, song and slot table, works out where the row sits in the stereo field
 * and lists its candidate instruments. A position is a constant, moving or none; a moving one
 * refuses the row, and the others are kept so that two rows can be compared later. The resulting
 * row then turns its unopposed candidates into a source for the gathering.
 */
#include "vantel/patch/row_gather.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "vantel/patch/row_inventory.hpp"
#include "vantel_dsp/formats/effect.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::rows {

using vantel_dsp::modules::ModuleDiscriminants;

namespace {

using vantel_dsp::formats::effect::EffectCode;
using vantel_dsp::formats::effect::VolCmd;
using vantel_dsp::song_data::PanParam;

// Whether some cell of the song sets or slides its lane's pan, by the commands its pan rule
// honours.
bool moves_pan(const vantel_dsp::song_data::SequencerPatternData& song) {
    // Cells of every pattern are looked at, whether or not the pattern is ever played.
    for (const auto& pattern : song.patterns)
        for (const auto& c : pattern.cells) {
            // The volume column's pan commands count whatever the song's pan rule is, unlike the
            // effects below.
            if (c.vol_cmd == VolCmd::SetPanning || c.vol_cmd == VolCmd::PanSlideLeft ||
                c.vol_cmd == VolCmd::PanSlideRight)
                return true;
            switch (c.effect_cmd) {
                case EffectCode::PanningSlide:
                case EffectCode::Panbrello: return true;
                case EffectCode::SetPan:
                    if (song.pan_param == PanParam::Full ||
                        (song.pan_param == PanParam::Half && (c.effect_val <= 128 || c.effect_val == 0xA4)))
                        return true;
                    break;
                case EffectCode::Extended:
                    // Only the high digit is tested: 0x8C masks to 0x80 and counts, 0x9C masks to
                    // 0x90 and does not.
                    if (song.pan_param != PanParam::Ignored && (c.effect_val & 0xF0) == 0x80) return true;
                    break;
                default: break;
            }
        }
    return false;
}

// Where the row's tracker holds its pan lane when nothing in its song moves it (-1 left to +1
// right); none when the song moves it, or its lanes rest apart.
std::optional<float> resting_pan(const world::World& world, ModuleId tracker) {
    const auto song = world.song_data.get(tracker);
    if (!song || song->lanes.empty() || moves_pan(*song)) return std::nullopt;
    const float rest = song->lanes.front().default_pan;
    // Written as a negated equality so that a NaN pan, which equals nothing, also yields none.
    for (const auto& lane : song->lanes)
        if (!(lane.default_pan == rest)) return std::nullopt;
    // Maps 0 to 1 onto -1 to +1: 0.5 becomes 0 and 0.25 becomes -0.5.
    return 2.0f * rest - 1.0f;
}

// A Pan's position: its knob, plus whatever its position input adds. A cord from the row's own
// pan lane adds where that lane rests, as an imported row has it; any other cord moves it.
RowPosition pan_position(const world::World& world, ModuleId sampler, ModuleId pan) {
    const auto tracker = driving_sequencer(world, sampler);
    std::vector<float> lane_gains;
    for (const Driver& d : wires_of(world, pan).drivers) {
        if (d.input != 1) continue;
        // The cord is judged by its resolved source. One that cannot be resolved, or a row with no
        // sequencer, counts as moving.
        const auto real = effective_source(world, d.source);
        if (!tracker || !real || real->port_idx.value != kTapPan || real->module_id != *tracker)
            return RowPositions::Moving{};
        lane_gains.push_back(d.gain);
    }
    // Without lane cords nothing is added, so the song need not be examined. A lane cord is
    // collected only when a tracker was found, which is what allows the dereference.
    const auto rest = lane_gains.empty() ? std::optional<float>{0.0f} : resting_pan(world, *tracker);
    if (!rest) return RowPositions::Moving{};
    const auto value = knob(world, pan, 0);
    if (!value) return RowPositions::None{};
    float position = *value;
    // Each cord adds its own share: a knob at 0.2 and one cord of gain 0.5 from a lane resting at
    // -0.5 give -0.05.
    for (float gain : lane_gains) position += gain * *rest;
    return RowPositions::Constant{position};
}

}  // namespace

RowPosition row_position(const world::World& world, ModuleId sampler) {
    ModuleId at = sampler;
    // Follows the first destination of output 0 for at most four steps, so a Pan that is the
    // fourth module after the sampler is still found. The limit also ends the walk when cords form
    // a loop.
    for (int depth = 0; depth < 4; ++depth) {
        const auto out = wires_of(world, at).destinations_of(0);
        if (out.empty()) break;
        at = out.front().first.module_id;
        if (world.registry.is(at, ModuleDiscriminants::Pan)) return pan_position(world, sampler, at);
    }
    return RowPositions::None{};
}

bool placed_apart(const RowPosition& host, const RowPosition& other) {
    // Rows of different sorts are apart, even a constant 0 against none. Two rows without a
    // position are together, as neither holds a constant to compare.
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
    // The instrument number serves as the index into the slot table, and numbers past its end are
    // passed over.
    for (std::uint8_t slot : taking())
        if (slot < table->slots.size()) s.slots.emplace_back(slot, table->slots[slot]);
    // A raw pointer that does not keep the song alive, so this row must outlive the source it
    // returns.
    s.song = song.get();
    return s;
}

bool GatherRow::gives_up_everything() const {
    // The emptiness test is needed because `all_of` is true for an empty list, and a row with no
    // candidates gives up nothing.
    return !candidates.empty() &&
           std::all_of(candidates.begin(), candidates.end(), [](const auto& c) { return !c.objection; });
}

Survey survey_row(const world::World& world, ModuleId sampler) {
    const auto tracker = driving_sequencer(world, sampler);
    if (!tracker) return {};
    auto song = world.song_data.get(*tracker);
    auto table = world.slot_configs.flat(sampler);
    // An empty survey, with neither row nor sentence, means there is nothing here to gather; the
    // refusals below carry their reason.
    if (!song || !table) return {};
    if (vantel_dsp::gather::has_muted_positions(*song))
        return {std::nullopt, "A row with a muted position cannot be gathered"};
    RowPosition position = row_position(world, sampler);
    if (std::holds_alternative<RowPositions::Moving>(position))
        return {std::nullopt, "A row whose position moves cannot be gathered"};
    // Must run before the return below, which moves the song and the table into the row.
    auto candidates = vantel_dsp::gather::survey(*song, *table);
    return {GatherRow{std::move(candidates), std::move(song), std::move(table), sampler, *tracker, position}, {}};
}

}  // namespace vantel::rows
