#include "vantel_dsp/modules/filter/one_pole.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vantel_dsp/magnitudes.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/modules/shared/fast_pow2.hpp"

namespace vantel_dsp::modules::one_pole {

float Base::coefficient(const std::optional<float>& m) const noexcept {
    // One unit of modulation sweeps sixteen octaves.
    const float g = m ? omega * (state.cutoff.value * fast_pow2(16.0f * *m)) : omega * state.cutoff.value;
    // Far up the modulation the gain overflows to infinity, where the pole's weight reaches 1;
    // the quotient alone would give NaN and leave the lane's memory NaN for good.
    if (std::isinf(g)) return 1.0f;
    return g / (g + 1.0f);
}

namespace {

// The difference equations, as types so that the block loops inline them.
// `rest` is 1 - a, taken once per weight rather than per lane and sample. Each works on one lane's
// floats or on a stereo pair's two-float vectors, with the same operations on each lane.
using F2 = float __attribute__((vector_size(8)));
// A stereo pair in the low half of a 16-byte register, the high half +0 throughout.
using F4 = float __attribute__((vector_size(16)));

template <class T>
struct LpfState {
    T y;
};
template <class T>
struct HpfState {
    T x;
    T y;
};

struct LowPass {
    template <class V, class T>
    T operator()(V& v, T a, T rest, T x) const {
        v.y = rest * v.y + a * x;
        return v.y;
    }
    template <class T>
    static LpfState<T> pair(const LpfVoice& l, const LpfVoice& r) {
        return {T{l.y, r.y}};
    }
    template <class T>
    static void unpair(const LpfState<T>& p, LpfVoice& l, LpfVoice& r) {
        l.y = p.y[0];
        r.y = p.y[1];
    }
};

struct HighPass {
    template <class V, class T>
    T operator()(V& v, T, T rest, T x) const {
        const T y = ((x - v.x) + v.y) * rest;
        v.x = x;
        v.y = y;
        return y;
    }
    template <class T>
    static HpfState<T> pair(const HpfVoice& l, const HpfVoice& r) {
        return {T{l.x, r.x}, T{l.y, r.y}};
    }
    template <class T>
    static void unpair(const HpfState<T>& p, HpfVoice& l, HpfVoice& r) {
        l.x = p.x[0];
        r.x = p.x[1];
        l.y = p.y[0];
        r.y = p.y[1];
    }
};

// Far from overflow: under 2^100 in magnitude, which a block of either equation cannot carry to
// infinity. Only where every value is this tame does the block loop run, since there no NaN can
// arise, and so none whose sign would hang on the order in which the compiler takes operands.
constexpr std::int32_t kTameBits = 227 << 23;
bool tame(float v) noexcept { return (std::bit_cast<std::int32_t>(v) & 0x7fffffff) < kTameBits; }
bool tame(const LpfVoice& v) noexcept { return tame(v.y); }
bool tame(const HpfVoice& v) noexcept { return tame(v.x) && tame(v.y); }

using Reach = module::io::InputReach;

#if defined(__SSE2__)
// A stereo pair's rows, packed in and out, each side's row loaded and stored as one 8-byte move
// straight to and from the register. Four rows a step, so that each row's input is the next
// one's memory without a copy between registers and the rows share the loop's count and test;
// still one row after the other. A pair lies at any float's alignment, where a double's load or
// store is undefined: the moves are the unaligned 64-bit integer ones.
inline F4 load_pair(const float* p) noexcept {
    return F4(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
inline void store_pair(float* p, F4 v) noexcept {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(__m128(v)));
}

template <class Equation, class State, class WeightOf, class RestOf>
[[gnu::always_inline]] inline void stereo_rows(const Equation& equation, State& pair, const float* x, float* y,
                                               std::size_t rows, WeightOf weight_of, RestOf rest_of) {
    State s = pair;
    const auto row = [&](std::size_t r) {
        const float w = weight_of(r), rest = rest_of(r);
        store_pair(y + 2 * r, equation(s, F4{w, w, 0.0f, 0.0f}, F4{rest, rest, 0.0f, 0.0f}, load_pair(x + 2 * r)));
    };
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) {
        row(r);
        row(r + 1);
        row(r + 2);
        row(r + 3);
    }
    for (; r < rows; ++r) row(r);
    pair = s;
}
#endif

// Both filters' block: the per-sample equation lane by lane over the block's rows (the lanes
// share nothing, so their order is free), the pole's weight worked out once per block for the
// knob alone and once per new value of a one-lane modulation. Declines (nullopt) before it
// writes anything.
template <class Voice, class Equation>
std::optional<std::uint64_t> filter_block(const Base& f, module::io::WideContext<2, 1>& ctx, std::span<Voice> voices) {
    constexpr Equation equation{};
    const auto signal = module::io::input_reach(ctx, 0);
    const auto mod = module::io::input_reach(ctx, 1);
    // A modulation lane per lane keeps a weight per sample: the loops serve it as well.
    if (!signal || !mod || *mod == Reach::Direct || !ctx.outputs[0]) return std::nullopt;
    const std::size_t lanes = ctx.lanes;
    const std::size_t rows = ctx.rows;
    const module::io::PortBufMut& out = *ctx.outputs[0];
    if (lanes > voices.size() || lanes > out.stride || rows > module::io::ZEROS_LEN) return std::nullopt;
    const float* x = *signal == Reach::Absent ? module::io::ZEROS.data() : ctx.inputs[0]->samples;
    const std::size_t x_step = *signal == Reach::Absent ? 1 : ctx.inputs[0]->stride;
    const std::size_t x_lane = *signal == Reach::Direct ? 1 : 0;
    const float* m = *mod == Reach::Absent ? nullptr : ctx.inputs[1]->samples;
    const std::size_t m_step = m ? ctx.inputs[1]->stride : 0;
    const std::size_t y_step = out.stride;

    // The weight is a function of the modulation's bits alone, so a repeated value reuses it;
    // without a modulation it is the knob's alone, the same for every row.
    std::array<float, module::io::ZEROS_LEN> weights;
    std::array<float, module::io::ZEROS_LEN> rests;
    const float knob = m ? 0.0f : f.coefficient(std::nullopt);
    const float knob_rest = 1.0f - knob;
    bool ok = true;
    if (m) {
        std::uint32_t bits = 0;
        for (std::size_t r = 0; r < rows; ++r) {
            const float v = m[r * m_step];
            const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
            if (r == 0 || b != bits) {
                weights[r] = f.coefficient(v);
                bits = b;
            } else {
                weights[r] = weights[r - 1];
            }
        }
        for (std::size_t r = 0; r < rows; ++r) rests[r] = 1.0f - weights[r];
        // The weights lie in [0, 1] unless a NaN modulation made them NaN.
        for (std::size_t r = 0; r < rows; ++r) ok &= weights[r] == weights[r];
    }
    const std::size_t x_width = *signal == Reach::Direct ? lanes : 1;
    if (x_width == x_step) {
        // Rows packed end to end: one run, without a branch per value.
        ok &= !any_magnitude_from(x, rows * x_step, kTameBits);
    } else {
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t l = 0; l < x_width; ++l) ok &= tame(x[r * x_step + l]);
    }
    for (std::size_t l = 0; l < lanes; ++l) ok &= tame(voices[l]);
    if (!ok) return std::nullopt;
    const auto rows_with = [&](auto weight_of, auto rest_of) {
        float* const y0 = out.samples;
#if defined(__SSE2__)
        if (lanes == 2 && x_lane == 1 && x_step == 2 && y_step == 2) {
            // Both sides of a row loaded and stored as one 8-byte move straight to and from the
            // register, the rows packed in and out: the same operations per side as below.
            auto pair = Equation::template pair<F4>(voices[0], voices[1]);
            stereo_rows(equation, pair, x, y0, rows, weight_of, rest_of);
            Equation::unpair(pair, voices[0], voices[1]);
            return;
        }
#endif
        if (lanes == 2 && x_lane == 1 && x_step == 2) {
            // A stereo signal lane for lane: both sides of a row in one vector.
            auto pair = Equation::template pair<F2>(voices[0], voices[1]);
            const float* xr = x;
            float* yr = y0;
            for (std::size_t r = 0; r < rows; ++r, xr += 2, yr += y_step) {
                const float w = weight_of(r), rest = rest_of(r);
                F2 in, a = {w, w}, rests2 = {rest, rest};
                std::memcpy(&in, xr, sizeof in);
                const F2 y = equation(pair, a, rests2, in);
                std::memcpy(yr, &y, sizeof y);
            }
            Equation::unpair(pair, voices[0], voices[1]);
            return;
        }
        // Two lanes at a time: each recurrence waits on its own last sample, so a pair in one row
        // loop runs in the time of one.
        std::size_t l = 0;
        for (; l + 2 <= lanes; l += 2) {
            Voice v0 = voices[l], v1 = voices[l + 1];
            const float* x0 = x + l * x_lane;
            const float* x1 = x + (l + 1) * x_lane;
            float* y = y0 + l;
            for (std::size_t r = 0; r < rows; ++r) {
                y[r * y_step] = equation(v0, weight_of(r), rest_of(r), x0[r * x_step]);
                y[r * y_step + 1] = equation(v1, weight_of(r), rest_of(r), x1[r * x_step]);
            }
            voices[l] = v0;
            voices[l + 1] = v1;
        }
        if (l < lanes) {
            Voice v = voices[l];
            const float* xl = x + l * x_lane;
            float* yl = y0 + l;
            for (std::size_t r = 0; r < rows; ++r)
                yl[r * y_step] = equation(v, weight_of(r), rest_of(r), xl[r * x_step]);
            voices[l] = v;
        }
    };
    if (m)
        rows_with([&](std::size_t r) { return weights[r]; }, [&](std::size_t r) { return rests[r]; });
    else
        rows_with([knob](std::size_t) { return knob; }, [knob_rest](std::size_t) { return knob_rest; });
    return lanes;
}

}  // namespace

module::processor::Outputs<1> Lpf::tick_mut(LpfVoice& v, const module::processor::Inputs<2>& in, float) const {
    const float a = coefficient(in[1]);
    return {LowPass{}(v, a, 1.0f - a, in[0].value_or(0.0f))};
}

module::processor::Outputs<1> Hpf::tick_mut(HpfVoice& v, const module::processor::Inputs<2>& in, float) const {
    const float a = coefficient(in[1]);
    return {HighPass{}(v, a, 1.0f - a, in[0].value_or(0.0f))};
}

std::optional<std::uint64_t> Lpf::process_wide(module::io::WideContext<2, 1>& ctx, std::span<LpfVoice> lanes) const {
    return filter_block<LpfVoice, LowPass>(*this, ctx, lanes);
}

std::optional<std::uint64_t> Hpf::process_wide(module::io::WideContext<2, 1>& ctx, std::span<HpfVoice> lanes) const {
    return filter_block<HpfVoice, HighPass>(*this, ctx, lanes);
}

}  // namespace vantel_dsp::modules::one_pole

template class VANTEL_PACK_OF(vantel_dsp::modules::one_pole::Hpf);
template class VANTEL_PACK_OF(vantel_dsp::modules::one_pole::Lpf);
