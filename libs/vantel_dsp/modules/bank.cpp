/*
 * Holds a row of 32 values between 0 and 1 and gives each lane its own, mapped to -1 to 1 when
 * bipolar. Edits and saved text go to `state`, while the audio tick reads `live`, a working copy.
 * A parameter change copies one value across and a load copies them all, so both must follow the
 * write to `state`. A rising input replaces the lane's entry in `live` with a random one and
 * leaves the settings as they were. Lane slots and seeds come from `lanes_resized`, which must run
 * before lanes tick.
 */
#include "vantel_dsp/modules/bank.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "vantel_dsp/module/module_pack_impl.hpp"

// These specialisations must be declared before anything instantiates them, so they stand above
// the `ModulePack` instantiation that ends the file.
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::bank::Polarity> {
    static constexpr std::string_view name = "Polarity";
    static constexpr std::array<std::string_view, 2> variants{"Unipolar", "Bipolar"};
};
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::bank::SliderWidth> {
    static constexpr std::string_view name = "SliderWidth";
    static constexpr std::array<std::string_view, 2> variants{"Slim", "Wide"};
};

template <>
struct vantel_core::notation::Codec<vantel_dsp::modules::bank::ValueBank> {
    static void write(Writer& w, const vantel_dsp::modules::bank::ValueBank& bank) {
        w.begin_list();
        // Stops after the last non-zero value, so a bank of zeros is saved as an empty list.
        for (std::size_t i = 0; i < bank.written(); ++i) {
            w.item();
            w.write_f32(bank[i]);
        }
        w.end_list();
    }
    static void read(Reader& r, vantel_dsp::modules::bank::ValueBank& bank) {
        bank = {};
        std::size_t n = 0;
        r.open('[', "to open a list");
        for (bool first = true; r.next_member(']', first); first = false) {
            float x = 0.0f;
            read_value(r, x);
            // Tested before the store, so `n` never indexes past the last lane. A list of exactly
            // `kLanes` items passes; one more fails.
            if (n == vantel_dsp::modules::bank::kLanes)
                r.fail("invalid length " + std::to_string(n + 1) + ", expected at most 32 lanes");
            // NaN is tested first because `std::clamp` would pass it through. 1.5 is read as 1.
            bank[n++] = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
        }
        r.close(']');
    }
};

namespace vantel_dsp::modules::bank {

// One past the last non-zero lane, not a count of non-zero ones: 0.5, 0, 0.25 and then zeros gives
// 3.
std::size_t ValueBank::written() const {
    std::size_t w = 0;
    for (std::size_t i = 0; i < kLanes; ++i)
        if (v[i] != 0.0f) w = i + 1;
    return w;
}

using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

namespace {

[[noreturn]] void no_such(std::uint64_t id) { vantel_core::fatal("a bank has no " + std::to_string(id)); }

// Floats saturate and lose their fraction (2.9 gives 2), but wide integers keep only their low 16
// bits: a U64 of 65537 gives 1.
std::uint16_t low_bits(const ParamValue& value) {
    if (const auto* f = value.get_if<ParamValue::F32>()) {
        if (std::isnan(f->value)) return 0;
        return static_cast<std::uint16_t>(std::clamp(f->value, 0.0f, 65535.0f));
    }
    if (const auto* u = value.get_if<ParamValue::U8>()) return u->value;
    if (const auto* u = value.get_if<ParamValue::U16>()) return u->value;
    if (const auto* u = value.get_if<ParamValue::U64>()) return static_cast<std::uint16_t>(u->value);
    if (const auto* i = value.get_if<ParamValue::I32>()) return static_cast<std::uint16_t>(i->value);
    return 0;
}

// Unlike `low_bits`, large numbers saturate at 65535, and a negative, NaN or unhandled kind gives
// `fallback`. Zero is accepted.
std::uint16_t cell_count(const ParamValue& value, std::uint16_t fallback) {
    if (const auto* u = value.get_if<ParamValue::U8>()) return u->value;
    if (const auto* u = value.get_if<ParamValue::U16>()) return u->value;
    if (const auto* i = value.get_if<ParamValue::I32>(); i && i->value >= 0)
        return static_cast<std::uint16_t>(std::min(i->value, 65535));
    if (const auto* f = value.get_if<ParamValue::F32>(); f && f->value >= 0.0f)
        return static_cast<std::uint16_t>(std::min(f->value, 65535.0f));
    return fallback;
}

}  // namespace

std::uint16_t count_cap(std::uint64_t param) { return param == 3 ? 2 : 32; }

// Zero becomes 1, so a lane count is never empty. 40 gives 32 for parameter 1 and 2 for parameter
// 3.
std::uint16_t count_from(const ParamValue& value, std::uint64_t param) {
    const std::uint16_t n = low_bits(value);
    return std::min<std::uint16_t>(n == 0 ? 1 : n, count_cap(param));
}

std::uint16_t State::count(std::uint64_t param) const {
    switch (param) {
        case 1: return lanes.unison;
        case 2: return lanes.voices;
        default: return lanes.spatial;
    }
}

// The dereference holds because `get_param` answers every id below 4 + `kLanes`; a new id must be
// added to both.
std::vector<std::pair<ParamId, ParamValue>> State::params() const {
    std::vector<std::pair<ParamId, ParamValue>> out;
    for (std::uint64_t id = 0; id < 4 + kLanes; ++id) out.emplace_back(ParamId{id}, *get_param(ParamId{id}));
    return out;
}

// Id 0 is the axis, 1 to 3 the lane counts, and 4 onwards the values, so id 6 reads `values[2]`.
std::optional<ParamValue> State::get_param(ParamId id) const {
    if (id.value == 0) return ParamValue::U8{static_cast<std::uint8_t>(dimension)};
    if (id.value <= 3) return ParamValue::U16{count(id.value)};
    if (id.value < 4 + kLanes) return ParamValue::F32{values[id.value - 4]};
    return std::nullopt;
}

// An axis of the wrong kind or index is fatal, while counts are brought into range by
// `count_from`.
void State::set_param(ParamId id, const ParamValue& value) {
    if (id.value == 0) {
        const auto* axis = value.get_if<ParamValue::U8>();
        if (axis == nullptr) vantel_core::fatal("a stream axis is a U8 index, got " + debug_string(value));
        if (axis->value > 2) vantel_core::fatal("no stream axis at index " + std::to_string(axis->value));
        dimension = static_cast<stream::StreamAxis>(axis->value);
    } else if (id.value <= 3) {
        const std::uint16_t n = count_from(value, id.value);
        (id.value == 1 ? lanes.unison : id.value == 2 ? lanes.voices : lanes.spatial) = n;
    } else if (id.value < 4 + kLanes) {
        values[id.value - 4] = std::clamp(value.as_float(), 0.0f, 1.0f);
    } else {
        no_such(id.value);
    }
}

// An unknown id reads as off here, but setting one is fatal.
bool State::get_toggle(ToggleId id) const {
    if (id.value == 0) return polarity == Polarity::Bipolar;
    if (id.value == 1) return sliders == SliderWidth::Wide;
    return false;
}

void State::set_toggle(ToggleId id, bool on) {
    if (id.value == 0) {
        polarity = on ? Polarity::Bipolar : Polarity::Unipolar;
    } else if (id.value == 1) {
        sliders = on ? SliderWidth::Wide : SliderWidth::Slim;
    } else {
        no_such(id.value);
    }
}

// Run by `state_text::read` on a freshly read record, whose counts have not passed through
// `count_from`. The limits here must match `count_cap`.
void State::settle() {
    lanes.unison = std::clamp<std::uint16_t>(lanes.unison, 1, 32);
    lanes.voices = std::clamp<std::uint16_t>(lanes.voices, 1, 32);
    lanes.spatial = std::clamp<std::uint16_t>(lanes.spatial, 1, 2);
    for (float& v : values.v) v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

// The present width is the fallback, so a value that cannot be used leaves the size alone.
void apply_width(State& s, const ParamValue& v) { s.size.width = cell_count(v, s.size.width); }
ParamValue read_width(const State& s) { return ParamValue::U16{s.size.width}; }
void apply_height(State& s, const ParamValue& v) { s.size.height = cell_count(v, s.size.height); }
ParamValue read_height(const State& s) { return ParamValue::U16{s.size.height}; }

namespace {
const LayoutParamSpec<State> kLayout[] = {
    {&apply_width, &read_width, LayoutParamId{0}},
    {&apply_height, &read_height, LayoutParamId{1}},
};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

// Takes the value from `state` and not from the argument, so `state` must already hold the change.
// This overwrites any random value the lane had drawn.
void Bank::on_param_changed(ParamId id, const ParamValue&) {
    if (id.value >= 4 && id.value < 4 + kLanes) {
        live[id.value - 4] = std::clamp(state.values[id.value - 4], 0.0f, 1.0f);
        refresh = true;
    }
}

// Random values drawn since the last load are dropped in every lane.
void Bank::on_state_loaded() { live = state.values; }

module::processor::Outputs<1> Bank::tick_mut(BankLane& lane, const module::processor::Inputs<1>& in, float) {
    if (lane.slot >= kLanes) vantel_core::fatal("index out of range: bank slot " + std::to_string(lane.slot) + " of 32");
    if (in[0] && rises(*in[0], lane.threshold, lane.last)) {
        const std::uint32_t s = xorshift32(lane.seed);
        // The top 24 bits fit a float exactly: `s` of 0x80000000 gives 8388608 / 16777216 = 0.5,
        // and the largest draw stays just under 1.
        live[lane.slot] = std::min(static_cast<float>(s >> 8) * 0x1p-24f, 1.0f);
        refresh = true;
    }
    // Read after the draw, so a trigger is heard in the same tick. With no input connected the
    // lane holds its value.
    const float v = live[lane.slot];
    return {state.polarity == Polarity::Bipolar ? 2.0f * v - 1.0f : v};
}

::vantel_dsp::shape_rule::ShapeRule Bank::shape_rule() const {
    // Pairs the chosen axis with its lane count and the parameter that sets it. Spatial leaves the
    // switch for the final return, so every path returns a pair.
    return ::vantel_dsp::shape_rule::ShapeRule::on_axis(ParamId{0}, state.dimension, [&](stream::StreamAxis axis) {
        switch (axis) {
            case stream::StreamAxis::Unison: return std::pair{state.lanes.unison, ParamId{1}};
            case stream::StreamAxis::Voices: return std::pair{state.lanes.voices, ParamId{2}};
            case stream::StreamAxis::Spatial: break;
        }
        return std::pair{state.lanes.spatial, ParamId{3}};
    });
}

void Bank::lanes_resized(std::span<BankLane> lanes, stream::StreamShape, stream::StreamShape before) {
    const std::size_t kept = before.lanes();
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        lanes[i].slot = static_cast<std::uint32_t>(i);
        // Only added lanes are seeded: growing from 4 to 8 leaves lanes 0 to 3 in the middle of
        // their random sequences and starts 4 to 7 from their index.
        if (i >= kept) lanes[i].seed = lane_seed(i, 0x5EEDBA4Cu);
    }
}

}  // namespace vantel_dsp::modules::bank

template class vantel_dsp::module::ModulePack<vantel_dsp::modules::bank::Bank, 1, 1>;
