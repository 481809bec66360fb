#include "vantel_dsp/modules/tool/dispatcher.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/module/steady_lanes.hpp"

namespace vantel_dsp::modules::dispatcher {

using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

std::optional<std::vector<std::uint8_t>> State::instruments() const {
    std::vector<std::optional<std::uint8_t>> slots(std::min(num_groups, kMaxGroups));
    // The map walks instruments in ascending order, so a later one replaces an earlier one.
    for (const auto& [instrument, group] : instrument_to_group) {
        if (group >= slots.size()) return std::nullopt;
        slots[group] = instrument;
    }
    std::vector<std::uint8_t> out;
    out.reserve(slots.size());
    for (const auto& slot : slots) {
        if (!slot) return std::nullopt;
        out.push_back(*slot);
    }
    return out;
}

void State::settle() { num_groups = std::min(num_groups, kMaxGroups); }

namespace {
void check_group_count(std::size_t n) {
    VANTEL_ASSERT(n <= kMaxGroups, "a demux fans to 16 groups and was handed " + std::to_string(n) +
                                       "; a caller that cannot fit must not build one");
}
}  // namespace

void State::set_groups(std::span<const std::vector<std::uint8_t>> groups) {
    check_group_count(groups.size());
    instrument_to_group.clear();
    num_groups = groups.size();
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const std::uint8_t instrument : groups[g]) instrument_to_group[instrument] = g;
}

void State::set_instruments(std::span<const std::uint8_t> instruments) {
    check_group_count(instruments.size());
    instrument_to_group.clear();
    num_groups = instruments.size();
    for (std::size_t g = 0; g < instruments.size(); ++g) instrument_to_group[instruments[g]] = g;
}

std::uint8_t instrument_of(float ins) noexcept {
    if (!(ins > 0.0f)) return 0;  // NaN and everything at or below 0
    if (ins >= 255.0f) return 255;
    // Half away from zero without a call: below 255 the fraction is exact.
    const auto whole = static_cast<std::uint8_t>(ins);
    return static_cast<std::uint8_t>(whole + (ins - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

GroupTable group_table(const State& s) noexcept {
    GroupTable table;
    table.fill(kUnassigned);
    for (const auto& [instrument, group] : s.instrument_to_group)
        if (group < kMaxGroups) table[instrument] = static_cast<std::uint8_t>(group);
    return table;
}

Routed route(DispatcherVoice& voice, std::uint8_t group, float cv, float gate, float velocity) noexcept {
    const bool rising = gate > 0.5f && voice.previous_gate <= 0.5f;
    voice.previous_gate = gate;
    if (group == kUnassigned) {
        voice.selected = false;
        return {};
    }
    const bool changed = gate > 0.5f && (!voice.selected || voice.last_group != group);
    voice.selected = true;
    voice.last_group = group;
    voice.held_pitch[group] = cv;
    voice.held_velocity[group] = velocity;
    return {group, rising || changed, gate};
}

namespace {

std::size_t active_groups(const State& s) noexcept {
    return static_cast<std::size_t>(std::min(s.num_groups, kMaxGroups));
}

// The group an instrument's notes go to, read from the map: the per-sample path builds no table.
std::uint8_t group_in_map(const State& s, std::uint8_t instrument) {
    const auto it = s.instrument_to_group.find(instrument);
    return it != s.instrument_to_group.end() && it->second < kMaxGroups ? static_cast<std::uint8_t>(it->second)
                                                                        : kUnassigned;
}

// Lane j of an input at row r; an unpatched input reads 0 and a narrower one repeats its last lane.
float input_at(const std::optional<module::io::PortBuf>& port, std::size_t r, std::size_t j) noexcept {
    if (!port || port->stride == 0) return 0.0f;
    return port->samples[r * port->stride + std::min(j, port->stride - 1)];
}

}  // namespace

module::processor::Outputs<48> Dispatcher::tick_mut(DispatcherVoice& voice, const module::processor::Inputs<4>& in,
                                                    float) {
    const std::uint8_t group = group_in_map(state, instrument_of(in[3].value_or(0.0f)));
    const Routed routed = route(voice, group, in[0].value_or(0.0f), in[1].value_or(0.0f), in[2].value_or(0.0f));
    module::processor::Outputs<48> out{};
    for (std::size_t g = 0; g < active_groups(state); ++g) {
        out[3 * g] = voice.held_pitch[g];
        out[3 * g + 1] = routed.gate_of(g);
        out[3 * g + 2] = voice.held_velocity[g];
    }
    return out;
}

std::optional<std::uint64_t> Dispatcher::process_wide(module::io::WideContext<4, 48>& ctx,
                                                      std::span<DispatcherVoice> voices) {
    const std::size_t lanes = std::min({voices.size(), ctx.lanes, ctx.capacity});
    const std::size_t groups = active_groups(state);
    // With no active group the voices still follow their inputs; nothing is written.
    if (lanes == 0 || ctx.rows == 0) return lanes;
    const GroupTable table = group_table(state);
    // The engine leaves the outputs uncleared before the block (`writes_whole_blocks`): those of
    // groups past the count are published silent, so they are made +0 here unless the memory
    // already holds nothing else.
    for (std::size_t o = 3 * groups; o < ctx.outputs.size(); ++o)
        if (const auto& port = ctx.outputs[o]; port && port->held != 0)
            for (std::size_t r = 0; r < ctx.rows; ++r) std::fill_n(port->samples + r * port->stride, lanes, 0.0f);

    // Lanes are routed a chunk at a time, then each active port's run of the row is written in
    // one pass: the output rows are lane-contiguous.
    constexpr std::size_t kChunk = 64;
    std::array<Routed, kChunk> routed;
    const auto route_lane = [&](std::size_t r, std::size_t j) {
        const std::uint8_t instrument = instrument_of(input_at(ctx.inputs[3], r, j));
        return route(voices[j], table[instrument], input_at(ctx.inputs[0], r, j), input_at(ctx.inputs[1], r, j),
                     input_at(ctx.inputs[2], r, j));
    };
    auto run_chunk = [&](std::size_t r, std::size_t j0, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) routed[k] = route_lane(r, j0 + k);
        for (std::size_t g = 0; g < groups; ++g) {
            if (const auto& c = ctx.outputs[3 * g]) {
                float* row = c->samples + r * c->stride + j0;
                for (std::size_t k = 0; k < n; ++k) row[k] = voices[j0 + k].held_pitch[g];
            }
            if (const auto& gt = ctx.outputs[3 * g + 1]) {
                float* row = gt->samples + r * gt->stride + j0;
                for (std::size_t k = 0; k < n; ++k) row[k] = routed[k].gate_of(g);
            }
            if (const auto& v = ctx.outputs[3 * g + 2]) {
                float* row = v->samples + r * v->stride + j0;
                for (std::size_t k = 0; k < n; ++k) row[k] = voices[j0 + k].held_velocity[g];
            }
        }
    };
    auto run_row = [&](std::size_t r) {
        for (std::size_t j0 = 0; j0 < lanes; j0 += kChunk) run_chunk(r, j0, std::min(kChunk, lanes - j0));
    };

    // Rows 2 on repeat row 1. Where the memory keeps this output's block before, whose rows
    // from 1 on were all one row (the lanes past its count +0), and row 2 of it equals the row
    // just written, those rows hold it already: in a held song most blocks leave most outputs
    // as they were.
    const auto repeat_row_1 = [&](const module::io::PortBufMut& port) {
        const float* row = port.samples + port.stride;
        if (port.kept_repeats_from <= 2 && ctx.rows > 2 &&
            std::memcmp(row, row + port.stride, lanes * sizeof(float)) == 0)
            return;
        port.repeat_row(1, lanes, ctx.rows);
    };
    // Lane j reads lane min(j, stride - 1) of an input: the lanes past those are not compared.
    const bool steady =
        ctx.rows >= 2 && std::all_of(ctx.inputs.begin(), ctx.inputs.end(), [&](const auto& port) {
            return !port || module::io::lanes_steady_from(*port, 1, ctx.rows, std::min(port->stride, lanes));
        });
    if (steady) {
        // Past its second sample a block of constant inputs repeats that sample: the first may
        // carry a rise and its kill pulses, the second is what the voices settle to.
        run_row(0);
        run_row(1);
        for (std::size_t o = 0; o < 3 * groups; ++o)
            if (const auto& port = ctx.outputs[o]) repeat_row_1(*port);
        ctx.output_repeats_from.fill(2);
        return lanes;
    }
    // The same holds lane by lane: a lane whose inputs repeat its row before bit for bit settles
    // its voice on the first such row and writes the same values on the rows after it. Notes
    // change a few lanes now and then, so a row mostly repeats the one before and only the lanes
    // that changed are routed.
    // One bit for each lane of a chunk whose inputs repeat the row before bit for bit: each input
    // compared over the chunk's lanes in one pass, which vectorises, instead of input by input
    // within each lane.
    const auto repeating_lanes = [&](std::size_t r, std::size_t j0, std::size_t n) {
        std::array<std::uint8_t, kChunk> same;
        same.fill(1);
        for (const auto& port : ctx.inputs) {
            // From its writer's repeat record on, an input's rows repeat bit for bit.
            if (!port || port->stride == 0 || r >= port->repeats_from) continue;
            const float* now = port->samples + r * port->stride;
            const float* before = now - port->stride;
            // Lanes past an input's last one read that last lane.
            const std::size_t own = port->stride > j0 ? std::min(n, port->stride - j0) : 0;
            for (std::size_t k = 0; k < own; ++k)
                same[k] &= static_cast<std::uint8_t>(std::bit_cast<std::uint32_t>(now[j0 + k]) ==
                                                     std::bit_cast<std::uint32_t>(before[j0 + k]));
            if (own < n) {
                const std::size_t last = port->stride - 1;
                const auto held = static_cast<std::uint8_t>(std::bit_cast<std::uint32_t>(now[last]) ==
                                                            std::bit_cast<std::uint32_t>(before[last]));
                for (std::size_t k = own; k < n; ++k) same[k] &= held;
            }
        }
        // Eight flags of 0 or 1 at a time to eight bits: the product gathers byte i's flag into
        // bit 56 + i without a carry.
        std::uint64_t bits = 0;
        for (std::size_t k = 0; k < n; k += 8) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, same.data() + k, sizeof eight);
            bits |= ((eight * 0x0102040810204080u) >> 56) << k;
        }
        return n >= kChunk ? bits : bits & ((std::uint64_t{1} << n) - 1);
    };
    run_row(0);
    if (ctx.rows == 1) return lanes;
    constexpr std::size_t kMaxChunks = 256;
    if (lanes <= kChunk * kMaxChunks && ctx.rows <= module::io::ZEROS_LEN) {
        // Every lane settles on row 1, which the rows after repeat; then each lane that moves
        // later is walked down its own rows, routed where its inputs changed and holding its
        // values between. Lanes are routed apart, so walking them one after another, a chunk of
        // lanes at a time, routes each exactly as the rows in turn would.
        run_row(1);
        for (std::size_t o = 0; o < 3 * groups; ++o)
            if (const auto& port = ctx.outputs[o]) repeat_row_1(*port);
        // The inputs' rows past their writers' repeat records are not compared.
        std::size_t changing = 1;
        for (const auto& port : ctx.inputs)
            if (port && port->stride != 0) changing = std::max(changing, port->repeats_from);
        changing = std::min(changing, ctx.rows);
        std::size_t last_move = 1;
        // The lanes of a chunk each row routes; only rows 2 on are set and read.
        std::array<std::uint64_t, module::io::ZEROS_LEN + 1> moves;
        // A moving lane mostly changes one or two of its outputs (a glide moves one group's
        // pitch): the rows hold row 1's values already, so only the outputs whose held value
        // differs from row 1's bit for bit are stored.
        std::array<float, 3 * kMaxGroups> held{};
        std::array<std::uint8_t, 3 * kMaxGroups> differing{};
        for (std::size_t j0 = 0; j0 < lanes; j0 += kChunk) {
            const std::size_t n = std::min(kChunk, lanes - j0);
            const std::uint64_t every = n == kChunk ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
            std::uint64_t moved = 0;
            std::uint64_t before = repeating_lanes(1, j0, n);
            std::size_t r = 2;
            for (; r < changing; ++r) {
                const std::uint64_t repeats = repeating_lanes(r, j0, n);
                moves[r] = every & ~(repeats & before);
                moved |= moves[r];
                if (moves[r] != 0) last_move = std::max(last_move, r);
                before = repeats;
            }
            // From the records on every lane repeats: a lane that changed on the row before
            // settles on this one.
            if (r < ctx.rows) {
                moves[r] = every & ~before;
                moved |= moves[r];
                if (moves[r] != 0) last_move = std::max(last_move, r);
                ++r;
            }
            std::fill(moves.begin() + static_cast<std::ptrdiff_t>(r),
                      moves.begin() + static_cast<std::ptrdiff_t>(ctx.rows), std::uint64_t{0});
            for (std::uint64_t left = moved; left != 0; left &= left - 1) {
                const auto k = static_cast<std::size_t>(std::countr_zero(left));
                const std::size_t j = j0 + k;
                std::size_t row = 2;
                while (((moves[row] >> k) & 1) == 0) ++row;
                std::size_t differ = 0;
                for (; row < ctx.rows; ++row) {
                    if ((moves[row] >> k) & 1) {
                        const Routed routed_j = route_lane(row, j);
                        for (std::size_t g = 0; g < groups; ++g) {
                            held[3 * g] = voices[j].held_pitch[g];
                            held[3 * g + 1] = routed_j.gate_of(g);
                            held[3 * g + 2] = voices[j].held_velocity[g];
                        }
                        differ = 0;
                        for (std::size_t o = 0; o < 3 * groups; ++o)
                            if (const auto& port = ctx.outputs[o];
                                port && std::bit_cast<std::uint32_t>(held[o]) !=
                                            std::bit_cast<std::uint32_t>(port->samples[port->stride + j]))
                                differing[differ++] = static_cast<std::uint8_t>(o);
                    }
                    for (std::size_t i = 0; i < differ; ++i) {
                        const auto& port = ctx.outputs[differing[i]];
                        port->samples[row * port->stride + j] = held[differing[i]];
                    }
                }
            }
        }
        ctx.output_repeats_from.fill(last_move + 1);
        return lanes;
    }
    // Past the longest sub-block or the widest stream the rows are routed in turn.
    for (std::size_t r = 1; r < ctx.rows; ++r) run_row(r);
    return lanes;
}

void apply_num_groups(State& s, const ParamValue& v) {
    if (const auto* u = v.get_if<ParamValue::U8>()) s.num_groups = std::min<std::uint64_t>(u->value, kMaxGroups);
}
ParamValue read_num_groups(const State& s) {
    return ParamValue::U8{static_cast<std::uint8_t>(std::min(s.num_groups, kMaxGroups))};
}

namespace {
const LayoutParamSpec<State> kLayout[] = {{&apply_num_groups, &read_num_groups, LayoutParamId{0}}};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

}  // namespace vantel_dsp::modules::dispatcher

template class VANTEL_PACK_OF(vantel_dsp::modules::dispatcher::Dispatcher);
