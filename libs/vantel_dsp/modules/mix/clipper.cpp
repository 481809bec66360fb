/*
 * Shapes audio with a log-log transfer curve and reports how far apart the lanes' peaks lie.
 * `pre_block` must run first: it rebuilds the curve from the state and clears the peaks.
 * `process_wide` then applies the curve and gathers peaks while watched, and `read_block` records
 * the pair `spread` makes of them before the next block clears it.
 */
#include "vantel_dsp/modules/mix/clipper.hpp"

#include <algorithm>
#include <cmath>

#include "vantel_dsp/block_readings.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/view_event.hpp"

namespace vantel_dsp::modules::clipper {

using vantel_core::param::LayoutParamId;
using vantel_core::param::LayoutParamSpec;

void apply_section(State& s, const ParamValue& v) { panel::apply_section(s.section, v); }
ParamValue read_section(const State& s) { return panel::read_section(s.section); }

namespace {
const LayoutParamSpec<State> kLayout[] = {
    {&apply_section, &read_section, LayoutParamId{0}},
};

float unit(float v) noexcept { return std::min(std::max(v, 0.0f), 1.0f); }
}  // namespace

std::span<const LayoutParamSpec<State>> State::layout_params() { return kLayout; }

Curve Curve::of(float knee, float softness) noexcept {
    Curve c;
    // Knee 1 gives slope 0, a flat ceiling at 0 dB; knee 0 gives a quarter turn's tangent, 1,
    // which changes nothing.
    c.slope = std::tan((1.0f - unit(knee)) * 0.7853982f);
    // Twelve decibels in octaves of amplitude, at 6.0206 dB an octave.
    c.depth = unit(softness) * 12.0f / 6.0206f;
    // Softness 0.5 gives a depth of about 0.997 octaves, so the bend starts near 0.501.
    c.knee_start = c.slope >= 1.0f ? std::numeric_limits<float>::infinity() : std::exp2(-c.depth);
    return c;
}

float Curve::apply(float x) const noexcept {
    const float a = std::fabs(x);
    if (knee_start >= a) return x;
    const float l = std::log2(a);
    // The bend meets both neighbours: at l = -depth it yields l, at l = depth it yields depth *
    // slope. Depth 0 never reaches the division, since l is then at least 0.
    const float m = l >= depth ? l * slope : ((slope + -1.0f) * (l + depth)) * (l + depth) / (depth * 4.0f) + l;
    return std::copysign(std::exp2(m), x);
}

void Clipper::pre_block(std::span<module::processor::NoLaneState>) {
    curve = Curve::of(state.knee.value, state.softness.value);
    std::fill(peaks.begin(), peaks.end(), 0.0f);
    lanes_measured = 0;
}

std::optional<std::uint64_t> Clipper::process_wide(module::io::WideContext<1, 1>& ctx) {
    if (!ctx.inputs[0]) return 0;
    const module::io::PortBuf in = *ctx.inputs[0];
    const std::size_t lanes = std::min<std::size_t>({ctx.lanes, ctx.capacity, in.stride});
    if (peaks.size() < lanes) peaks.resize(lanes, 0.0f);
    const bool measure = !unwatched;
    for (std::size_t r = 0; r < ctx.rows; ++r) {
        const float* row = in.samples + r * in.stride;
        float* out = ctx.outputs[0] ? ctx.outputs[0]->samples + r * ctx.outputs[0]->stride : nullptr;
        for (std::size_t j = 0; j < lanes; ++j) {
            const float x = row[j];
            // In this argument order a NaN sample leaves the peak as it was.
            if (measure) peaks[j] = std::max(peaks[j], std::fabs(x));
            if (out) out[j] = curve.apply(x);
        }
    }
    lanes_measured = lanes;
    return lanes;
}

std::array<float, 2> Clipper::spread() const noexcept {
    if (lanes_measured == 0) return {0.0f, 0.0f};
    float low = std::numeric_limits<float>::infinity();
    float high = 0.0f;
    for (std::size_t j = 0; j < lanes_measured && j < peaks.size(); ++j) {
        const float p = peaks[j];
        if (std::isnan(p)) continue;
        low = std::min(low, p);
        high = std::max(high, p);
    }
    // If no peak lowered `low` from infinity, this makes the pair (0, 0).
    return {std::min(low, high), high};
}

PeakReadings::PeakReadings() : rows(std::make_unique<BlockReadings<float>>()) {}
// Defined here, where `BlockReadings` is complete, as the `unique_ptr` needs to delete it; the
// header only declares it.
PeakReadings::~PeakReadings() = default;
PeakReadings::PeakReadings(PeakReadings&&) noexcept = default;
PeakReadings& PeakReadings::operator=(PeakReadings&&) noexcept = default;

// Two values a row, the low and high of `spread`.
void Clipper::size_view() { readings.rows->fit(2); }

void Clipper::set_watch(bool quiet) {
    unwatched = quiet;
    readings.rows->set_watch(quiet);
}

void Clipper::read_block(ReadingSpan span, ViewBufferPool<float>& pool) {
    if (unwatched) return;
    const auto pair = spread();
    readings.rows->record(pool, span, pair);
}

void Clipper::service_view(ViewSink& sink) {
    readings.rows->send(sink, [](BlockRows<float>&& rows) {
        return ViewPayload{ViewPayload::Display{DisplayPayload{DisplayPayload::Clipper{std::move(rows)}}}};
    });
}

}  // namespace vantel_dsp::modules::clipper

template class VANTEL_PACK_OF(vantel_dsp::modules::clipper::Clipper);
