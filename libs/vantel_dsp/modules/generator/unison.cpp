/*
 * Each block turns the settings into a position, a pitch offset and an amplitude per copy, then
 * writes them row by row for every voice. Voice v's copy j lands in lane v * c + j of all three
 * outputs, so a lane's pitch, pan and amplitude belong together.
 */
#include "vantel_dsp/modules/generator/unison.hpp"

#include <algorithm>
#include <cmath>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::unison {

// The count is clamped to 32, the length of the arrays here and of PRIMES.
Copies Copies::of(const State& state) noexcept {
    Copies k;
    const std::size_t c = std::clamp<std::size_t>(state.count.value, 1, 32);
    const float d = state.detune.value;
    const float cf = static_cast<float>(c);
    k.count = c;
    // Even places from -1 to +1: three copies give -1, 0 and 1. A single copy is centred, since c
    // - 1 would divide by zero.
    auto equal = [&](std::size_t i) {
        return c == 1 ? 0.0f : static_cast<float>(2 * i) / static_cast<float>(c - 1) - 1.0f;
    };
    for (std::size_t i = 0; i < c; ++i) {
        float p = equal(i);
        float o = d * p;
        switch (state.spread) {
            case SpreadMode::Equal: break;
            case SpreadMode::Alternate:
                // Changes the pitch offsets alone; positions stay evenly spaced. One or two copies
                // keep their Equal offsets.
                if (c >= 3) {
                    const float s = i % 2 == 0 ? -1.0f : 1.0f;
                    // Signs alternate while the distance from the middle sets the size: four
                    // copies at detune d give -d, +d/2, -d/2 and +d.
                    o = s * d * (std::fabs((cf - 1.0f) / 2.0f - static_cast<float>(i)) + 0.5f) / (cf / 2.0f);
                }
                break;
            case SpreadMode::Prime:
                // The first copy stays undetuned in the centre.
                if (i == 0) {
                    p = 0.0f;
                    o = 0.0f;
                } else {
                    const float s = i % 2 == 1 ? 1.0f : -1.0f;
                    // Later copies move closer to the input pitch: +d/2, -d/3, +d/5 and so on.
                    o = s * d / static_cast<float>(PRIMES[i]);
                    // Ranks are divided by the largest rank, ceil(c / 2), so that odd counts
                    // stay within -1..+1 as even counts do.
                    const float rank = static_cast<float>(i / 2 + 1);
                    // With four copies the positions after the first are 0.5, -1 and 1.
                    p = s * rank / static_cast<float>((c + 1) / 2);
                }
                break;
        }
        k.position[i] = p;
        k.offset[i] = o;
        // Falls from 1 at the centre to 0 at either edge, in every spread mode.
        k.amplitude[i] = 1.0f - std::fabs(p);
    }
    return k;
}

std::optional<std::uint64_t> Unison::process_wide(module::io::WideContext<1, 3>& ctx) const {
    if (!ctx.inputs[0] || !ctx.outputs[0]) return std::nullopt;
    const Copies k = Copies::of(state);
    const std::size_t c = k.count;
    const std::size_t cap = ctx.capacity;
    std::size_t v_count = std::max<std::size_t>(1, ctx.live_voices());
    // Drops voices whose copies would not all fit: 64 lanes at 3 copies leave 21 voices.
    if (cap / c >= 1) v_count = std::min(v_count, cap / c);
    const module::io::PortBuf in = *ctx.inputs[0];
    const auto& cv = *ctx.outputs[0];
    const auto& pan = ctx.outputs[1];
    const auto& amp = ctx.outputs[2];
    for (std::size_t t = 0; t < ctx.rows; ++t) {
        const float* row = in.samples + t * in.stride;
        for (std::size_t v = 0; v < v_count; ++v) {
            const float x = row[v < in.stride ? v : v % in.stride];
            for (std::size_t j = 0; j < c; ++j) {
                const std::size_t lane = v * c + j;
                if (lane >= cap) break;
                cv.samples[t * cv.stride + lane] = x + k.offset[j];
                // Pan and amplitude are optional outputs, each with its own stride; only the pitch
                // output is required.
                if (pan) pan->samples[t * pan->stride + lane] = k.position[j];
                if (amp) amp->samples[t * amp->stride + lane] = k.amplitude[j];
            }
        }
    }
    return std::min<std::uint64_t>(c * v_count, cap);
}

}  // namespace vantel_dsp::modules::unison

template class VANTEL_PACK_OF(vantel_dsp::modules::unison::Unison);
