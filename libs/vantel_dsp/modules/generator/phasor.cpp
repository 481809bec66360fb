#include "vantel_dsp/modules/generator/phasor.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::phasor {

namespace {

// Each worker thread draws from its own xorshift, so no state is shared between workers. The
// seed mixes the thread's own address into a fixed word: distinct per thread, never zero.
std::uint32_t thread_word() {
    thread_local std::uint32_t s = 0;
    if (s == 0) {
        const auto here = reinterpret_cast<std::uintptr_t>(&s);
        s = static_cast<std::uint32_t>(here ^ (here >> 32)) * 0x9E3779B9u ^ 0xA5A5F00Du;
        if (s == 0) s = 0x9E3779B9u;
    }
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

inline float wrap_unit(float x) {
    // Nearly every sample is already in range, and fmod would hand it back unchanged.
    if (x >= 0.0f && x < 1.0f) return x;
    const float r = std::fmod(x, 1.0f);
    return r < 0.0f ? r + 1.0f : r;
}

// Which inputs a lane has this block, one bit each in processor order.
enum Present : unsigned { kCv = 1, kPm = 2, kFm = 4, kReset = 8 };

// One sample of one lane. The per-sample operation and the block loops both come here, so the
// two give the same bits; an absent input's value is not read.
[[gnu::always_inline]] inline float step(PhasorVoice& voice, const State& state, unsigned present, float cv, float pm,
                                         float fm, float reset, float dt) {
    if (present & kReset) {
        if (voice.last_reset < voice.threshold && voice.threshold < reset)
            voice.phase = state.random_phase ? random_phase_value() : 0.0f;
        voice.last_reset = reset;
    }
    const float m = (present & kCv) ? pitch_factor(cv) : 1.0f;
    const float out = wrap_unit(voice.phase + ((present & kPm) ? pm : 0.0f));
    const float g = (present & kFm) ? fm + 1.0f : 1.0f;
    const float increment = dt * (g * (state.freq.value * m));
    voice.phase = wrap_unit(voice.phase + increment);
    return out;
}

// Whether a value lies in [0, 1), where the wrap hands it back unchanged, read from its bits: -0,
// NaNs and everything from 1 up fail, and the full step then handles them.
[[gnu::always_inline]] inline bool inside_unit(float x) { return std::bit_cast<std::uint32_t>(x) < 0x3f800000u; }

// Samples from `r` on while the phase and the output stay inside [0, 1): there the step needs no
// wrap, so the loop keeps its values in registers and calls nothing. It stops at the first sample
// that would leave the range (a wrap, a jump, a NaN) without writing it; that sample goes through
// the full step. The arithmetic is the step's, in the same order, so the bits are the same.
template <unsigned PRESENT>
std::size_t run_inside(float& phase, float freq, const std::array<const float*, 4>& in, float* out, std::size_t stride,
                       std::size_t r, std::size_t rows, float dt) {
    static_assert((PRESENT & kReset) == 0, "a reset is an edge the full step detects");
    const float* const cv = in[0];
    const float* const pm = in[1];
    const float* const fm = in[2];
    float p = phase;
    // Unmodulated, the output is the phase itself (p + 0 is p for every p inside the range).
    if (!(PRESENT & kPm) && !inside_unit(p)) return r;
    for (; r < rows; ++r) {
        const float m = (PRESENT & kCv) ? pitch_factor(cv[r]) : 1.0f;
        const float o = (PRESENT & kPm) ? p + pm[r] : p;
        const float g = (PRESENT & kFm) ? fm[r] + 1.0f : 1.0f;
        const float next = p + dt * (g * (freq * m));
        if ((PRESENT & kPm) && !inside_unit(o)) break;
        if (!inside_unit(next)) break;
        out[r * stride] = o;
        p = next;
    }
    phase = p;
    return r;
}

// One lane over a block, the inputs present fixed for the whole loop. Each input is a single-lane
// column (or nothing); the output is strided by the module's lane capacity.
template <unsigned PRESENT>
void run_lane(PhasorVoice& voice, const State& state, const std::array<const float*, 4>& in, float* out,
              std::size_t stride, std::size_t rows, float dt) {
    PhasorVoice v = voice;
    for (std::size_t r = 0; r < rows; ++r) {
        if constexpr ((PRESENT & kReset) == 0) {
            r = run_inside<PRESENT>(v.phase, state.freq.value, in, out, stride, r, rows, dt);
            if (r == rows) break;
        }
        const float cv = (PRESENT & kCv) ? in[0][r] : 0.0f;
        const float pm = (PRESENT & kPm) ? in[1][r] : 0.0f;
        const float fm = (PRESENT & kFm) ? in[2][r] : 0.0f;
        const float reset = (PRESENT & kReset) ? in[3][r] : 0.0f;
        out[r * stride] = step(v, state, PRESENT, cv, pm, fm, reset, dt);
    }
    voice = v;
}

using LaneLoop = void (*)(PhasorVoice&, const State&, const std::array<const float*, 4>&, float*, std::size_t,
                          std::size_t, float);

template <std::size_t... M>
constexpr std::array<LaneLoop, sizeof...(M)> lane_loops(std::index_sequence<M...>) {
    return {&run_lane<static_cast<unsigned>(M)>...};
}
constexpr auto kLaneLoops = lane_loops(std::make_index_sequence<16>{});

}  // namespace

float random_phase_value() { return static_cast<float>(thread_word() >> 8) * 5.9604645e-08f; }

module::processor::Outputs<1> Phasor::tick_mut(PhasorVoice& voice, const module::processor::Inputs<4>& in,
                                               float dt) const {
    const auto& [cv, pm, fm, reset] = in;
    const unsigned present = (cv ? kCv : 0u) | (pm ? kPm : 0u) | (fm ? kFm : 0u) | (reset ? kReset : 0u);
    return {
        step(voice, state, present, cv.value_or(0.0f), pm.value_or(0.0f), fm.value_or(0.0f), reset.value_or(0.0f), dt)};
}

std::optional<std::uint64_t> Phasor::process_wide(module::io::WideContext<4, 1>& ctx,
                                                  std::span<PhasorVoice> lanes) const {
    if (ctx.lanes != 1 || lanes.empty() || !ctx.outputs[0]) return std::nullopt;
    std::array<const float*, 4> in{};
    unsigned present = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& port = ctx.inputs[i];
        if (!port) continue;
        // A wider input reaches lane 0 through the lane mapping; the per-sample loops do that.
        if (port->stride != 1 || port->len < ctx.rows) return std::nullopt;
        in[i] = port->samples;
        present |= 1u << i;
    }
    const module::io::PortBufMut& out = *ctx.outputs[0];
    kLaneLoops[present](lanes[0], state, in, out.samples, out.stride, ctx.rows, ctx.dt);
    return 1;
}

void Phasor::lanes_resized(std::span<PhasorVoice> lanes, stream::StreamShape, stream::StreamShape before) const {
    if (!state.random_phase) return;
    for (std::size_t i = before.lanes(); i < lanes.size(); ++i) lanes[i].phase = random_phase_value();
}

}  // namespace vantel_dsp::modules::phasor

template class VANTEL_PACK_OF(vantel_dsp::modules::phasor::Phasor);
