/*
 * Holds the Bank's settings and turns them into one value per lane. Parameter and toggle writes
 * change State, and on_param_changed or on_state_loaded then copies the values into `live`, the
 * array that both tick_mut and process_wide put out. A rising edge on R changes `live` alone, so a
 * draw leaves State untouched, and service_view sends the drawn values on while `refresh` is set.
 * lanes_resized gives each lane the slot it reads and draws into.
 */
#include "vantel_dsp/modules/tool/bank.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/shape_rule.hpp"
#include "vantel_dsp/view_event.hpp"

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
    using ValueBank = vantel_dsp::modules::bank::ValueBank;
    // Trailing zeros are dropped and inner ones kept: 0.5, 0, 0.25 and then zeros gives a list of
    // three, and an all-zero bank gives an empty list.
    static void write(Writer& w, const ValueBank& bank) {
        w.begin_list();
        for (float x : bank.lanes(bank.written())) {
            w.item();
            write_value(w, x);
        }
        w.end_list();
    }
    static void read(Reader& r, ValueBank& bank) {
        // Cleared first, since a short list leaves the lanes past its end untouched and they must
        // read as zero.
        bank = ValueBank{};
        r.open('[', "to open a list");
        std::size_t n = 0;
        for (bool first = true; r.next_member(']', first); first = false) {
            float x = 0.0f;
            read_value(r, x);
            if (n == vantel_dsp::modules::bank::kLanes)
                r.fail(fmt::format("invalid length {}, expected at most 32 lanes", n + 1));
            bank.set(n++, x);
        }
        r.close(']');
    }
};

namespace vantel_dsp::modules::bank {

using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

namespace {

[[noreturn]] void no_such(std::uint64_t id) { vantel_core::fatal("a bank has no " + std::to_string(id)); }

// NaN is tested apart because std::clamp hands it back unchanged: both of its comparisons come out
// false.
float unit(float x) { return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f); }

stream::StreamAxis axis_of(const ParamValue& value) {
    const auto* axis = value.get_if<ParamValue::U8>();
    if (axis == nullptr) vantel_core::fatal("a stream axis is a U8 index, got " + debug_string(value));
    if (axis->value > 2) vantel_core::fatal("no stream axis at index " + std::to_string(axis->value));
    return static_cast<stream::StreamAxis>(axis->value);
}

// The count parameter of an axis: 1 unison, 2 voices, 3 spatial.
ParamId count_param_of(stream::StreamAxis axis) { return ParamId{static_cast<std::uint64_t>(axis) + 1}; }

}  // namespace

void ValueBank::set(std::size_t index, float value) {
    VANTEL_ASSERT(index < kLanes, "a bank holds 32 values");
    v[index] = unit(value);
}

std::span<const float> ValueBank::lanes(std::size_t n) const {
    return std::span<const float>(v).first(std::min(n, kLanes));
}

std::size_t ValueBank::written() const {
    std::size_t w = 0;
    for (std::size_t i = 0; i < kLanes; ++i)
        if (v[i] != 0.0f) w = i + 1;
    return w;
}

std::uint16_t count_cap(std::uint64_t param) { return param == 3 ? 2 : 32; }

std::uint16_t count_from(const ParamValue& value, std::uint64_t param) {
    const std::uint16_t n = shape_rule::count_of(value);
    return std::min<std::uint16_t>(n == 0 ? 1 : n, count_cap(param));
}

std::uint16_t State::count(std::uint64_t param) const {
    switch (param) {
        case 1: return lanes.unison;
        case 2: return lanes.voices;
        default: return lanes.spatial;
    }
}

std::uint16_t State::selected_count() const { return count(count_param_of(dimension).value); }

// Ids run from 0 to 35: the dimension, three counts, then 32 values. get_param answers for each of
// them, so the dereference holds.
std::vector<std::pair<ParamId, ParamValue>> State::params() const {
    std::vector<std::pair<ParamId, ParamValue>> out;
    for (std::uint64_t id = 0; id < 4 + kLanes; ++id) out.emplace_back(ParamId{id}, *get_param(ParamId{id}));
    return out;
}

std::optional<ParamValue> State::get_param(ParamId id) const {
    if (id.value == 0) return ParamValue::U8{static_cast<std::uint8_t>(dimension)};
    if (id.value <= 3) return ParamValue::U16{count(id.value)};
    if (id.value < 4 + kLanes) return ParamValue::F32{values[id.value - 4]};
    return std::nullopt;
}

// An id of 36 or more is fatal here, while get_param returns nothing for it. Only State changes;
// Bank::on_param_changed carries a lane value over to `live`.
void State::set_param(ParamId id, const ParamValue& value) {
    if (id.value == 0) {
        dimension = axis_of(value);
    } else if (id.value <= 3) {
        const std::uint16_t n = count_from(value, id.value);
        (id.value == 1 ? lanes.unison : id.value == 2 ? lanes.voices : lanes.spatial) = n;
    } else if (id.value < 4 + kLanes) {
        values.set(id.value - 4, value.as_float());
    } else {
        no_such(id.value);
    }
}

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

// Runs each count through the rule set_param uses, so a saved spatial count of 8 becomes 2 and a
// saved 0 becomes 1.
void State::settle() {
    lanes.unison = count_from(ParamValue::U16{lanes.unison}, 1);
    lanes.voices = count_from(ParamValue::U16{lanes.voices}, 2);
    lanes.spatial = count_from(ParamValue::U16{lanes.spatial}, 3);
}

void apply_width(State& s, const ParamValue& v) { s.size.width = shape_rule::count_of(v); }
ParamValue read_width(const State& s) { return ParamValue::U16{s.size.width}; }
void apply_height(State& s, const ParamValue& v) { s.size.height = shape_rule::count_of(v); }
ParamValue read_height(const State& s) { return ParamValue::U16{s.size.height}; }

namespace {
const LayoutParamSpec<State> kLayout[] = {
    {&apply_width, &read_width, LayoutParamId{0}},
    {&apply_height, &read_height, LayoutParamId{1}},
};
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

// ---- processing ----

std::uint32_t lane_seed(std::size_t lane) { return static_cast<std::uint32_t>(lane) * 0x9E3779B9u ^ 0x5EEDBA4Cu; }

float Bank::out_value(std::size_t slot) const {
    if (slot >= kLanes) module::pack_detail::index_out_of_range("bank slot", slot, kLanes);
    const float v = live[slot];
    // `live` stays in 0..1 whatever the polarity. The stretch to -1..1 is made on the way out, so
    // 0.25 reads as -0.5 and switching back loses nothing.
    return state.polarity == Polarity::Bipolar ? v * 2.0f - 1.0f : v;
}

void Bank::step(BankLane& lane, float r) {
    // With the threshold at 0.5, going from 0.2 to 0.8 draws, while 0.8 to 0.9 does not, as the
    // last value is already above.
    if (r > lane.threshold && lane.threshold > lane.last) {
        if (lane.slot >= kLanes) module::pack_detail::index_out_of_range("bank slot", lane.slot, kLanes);
        std::uint32_t s = lane.seed;
        // An xorshift step. Zero would map to zero for ever, so the state must not start there;
        // lane_seed gives lanes 0 to 31 non-zero starts.
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        lane.seed = s;
        // The top 24 bits fit a float exactly, and the factor is 2^-24: 8388608 gives 0.5, and the
        // largest, 16777215, stays just below 1.
        live[lane.slot] = std::min(static_cast<float>(s >> 8) * 5.9604645e-08f, 1.0f);
        refresh = true;
    }
    lane.last = r;
}

module::processor::Outputs<1> Bank::tick_mut(BankLane& lane, const module::processor::Inputs<1>& in, float) {
    if (in[0]) step(lane, *in[0]);
    return {out_value(lane.slot)};
}

std::optional<std::uint64_t> Bank::process_wide(module::io::WideContext<1, 1>& ctx, std::span<BankLane> lanes) {
    // Unconnected, the per-sample loops still run so that R's edges draw.
    if (!ctx.outputs[0]) return std::nullopt;
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const std::size_t n = std::min(ctx.lanes, lanes.size());
    const auto& r = ctx.inputs[0];
    if (r && !r->steady_from(1, ctx.rows)) {
        for (std::size_t i = 0; i < n; ++i) {
            // An R with fewer lanes feeds its last lane to the lanes above it.
            const std::size_t from = std::min(i, r->stride - 1);
            for (std::size_t s = 0; s < ctx.rows; ++s) {
                // The draw comes before the read, so a new value is heard on the very row of its
                // edge.
                step(lanes[i], r->samples[s * r->stride + from]);
                out.samples[s * out.stride + i] = out_value(lanes[i].slot);
            }
        }
        return n;
    }
    // A steady R can cross the threshold only at its first row, against the value kept from the
    // block before, so one step per lane and one output row are enough.
    if (r)
        for (std::size_t i = 0; i < n; ++i) step(lanes[i], r->samples[std::min(i, r->stride - 1)]);
    for (std::size_t i = 0; i < n; ++i) out.samples[i] = out_value(lanes[i].slot);
    out.fill_from_first_row(ctx.rows);
    return n;
}

// Expects `state` to hold the new value already, for it reads that and not its argument. Ids 0 to
// 3 leave `live` alone, so drawn values outlast a change of axis or count.
void Bank::on_param_changed(ParamId id, const ParamValue&) {
    if (id.value >= 4 && id.value < 4 + kLanes) live[id.value - 4] = unit(state.values[id.value - 4]);
}

void Bank::on_state_loaded() { live = state.values.v; }

::vantel_dsp::shape_rule::ShapeRule Bank::shape_rule() const {
    return ::vantel_dsp::shape_rule::ShapeRule::on_axis(ParamId{0}, state.dimension, [&](stream::StreamAxis axis) {
        return std::pair{state.count(count_param_of(axis).value), count_param_of(axis)};
    });
}

void Bank::lanes_resized(std::span<BankLane> lanes, stream::StreamShape, stream::StreamShape before) {
    const std::size_t kept = before.lanes();
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        lanes[i].slot = static_cast<std::uint32_t>(i);
        // Going from 4 lanes to 8 seeds lanes 4 to 7; lanes 0 to 3 carry on with their generators.
        if (i >= kept) lanes[i].seed = lane_seed(i);
    }
}

void Bank::service_view(std::uint64_t, std::uint32_t, ViewSink& sink) {
    if (!refresh) return;
    // A dry pool counts the miss; the run goes again at the next service.
    auto buf = sink.take_buf();
    if (!buf) return;
    std::vector<float>& values = buf->buf();
    values.clear();
    // Capacity is one of the limits so that the insert never has to allocate; a smaller buffer
    // sends fewer values.
    const std::size_t c = std::min<std::size_t>({state.selected_count(), kLanes, values.capacity()});
    values.insert(values.end(), live.begin(), live.begin() + static_cast<std::ptrdiff_t>(c));
    refresh = sink.send_param_run(ParamId{4}, std::move(*buf));
}

}  // namespace vantel_dsp::modules::bank

// Pairs with the extern template in the header, so the pack's code is generated here and not in
// each file that includes it.
template class VANTEL_PACK_OF(vantel_dsp::modules::bank::Bank);
