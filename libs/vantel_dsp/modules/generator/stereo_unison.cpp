/*
 * The copies' offsets are worked out once a block from the settings, then added to each voice's
 * pitch on every row.
 */
#include "vantel_dsp/modules/generator/stereo_unison.hpp"

#include <algorithm>
#include <cmath>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::stereo_unison {

// At count 3, detune 0.01 and spread 1, the copies are (-0.01, -0.01), (-0.005, 0.005) and (0.01,
// 0.01).
CopyList CopyList::of(const State& state) noexcept {
    CopyList k;
    const std::size_t c = std::clamp<std::size_t>(state.count.value, 1, 16);
    const float d = state.detune.value;
    const float h = state.spread.value * d * 0.5f;
    k.count = c;
    for (std::size_t i = 0; i < c; ++i) {
        // A lone copy sits at the centre, which also avoids dividing by c - 1 = 0.
        const float p = c == 1 ? 0.0f : static_cast<float>(2 * i) / static_cast<float>(c - 1) - 1.0f;
        const float m = d * p;
        // The outermost copies get no width, so with two copies the spread changes nothing.
        const float w = (1.0f - std::fabs(p)) * h;
        k.copies[i] = {m - w, m + w};
    }
    return k;
}

std::optional<std::uint64_t> StereoUnison::process_wide(module::io::WideContext<1, 1>& ctx) const {
    if (!ctx.inputs[0] || !ctx.outputs[0]) return std::nullopt;
    const CopyList k = CopyList::of(state);
    const std::size_t c = k.count;
    const std::size_t cap = ctx.capacity;
    std::size_t v_count = std::max<std::size_t>(1, ctx.live_voices());
    // Keeps whole voices only: 64 lanes at 16 copies hold 2. Where not even one fits, the lane
    // test below cuts its copies short.
    if (cap / (2 * c) >= 1) v_count = std::min(v_count, cap / (2 * c));
    const module::io::PortBuf in = *ctx.inputs[0];
    const auto& out = *ctx.outputs[0];
    for (std::size_t t = 0; t < ctx.rows; ++t) {
        const float* row = in.samples + t * in.stride;
        float* o = out.samples + t * out.stride;
        for (std::size_t v = 0; v < v_count; ++v) {
            // An input with fewer lanes than voices is read round again from lane 0.
            const float x = row[v < in.stride ? v : v % in.stride];
            for (std::size_t j = 0; j < c; ++j) {
                const std::size_t l = (v * c + j) * 2;
                if (l + 1 >= cap) break;
                o[l] = x + k.copies[j].left;
                o[l + 1] = x + k.copies[j].right;
            }
        }
    }
    return std::min<std::uint64_t>(c * v_count * 2, cap);
}

}  // namespace vantel_dsp::modules::stereo_unison

template class VANTEL_PACK_OF(vantel_dsp::modules::stereo_unison::StereoUnison);
