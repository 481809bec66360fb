/*
 * Sums input lanes, row by row, along whichever of the channel, unison and voice axes the state
 * folds to one. Sums are not scaled: four equal lanes fold to four times their value.
 */
#include "vantel_dsp/modules/mix/fold.hpp"

#include <algorithm>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::fold {

std::optional<std::uint64_t> Fold::process_wide(module::io::WideContext<1, 1>& ctx) const {
    if (!ctx.inputs[0] || !ctx.outputs[0]) return std::nullopt;
    const stream::StreamShape in_shape = ctx.input_shapes[0];
    const std::size_t si = in_shape.spatial, ui = in_shape.unison, vi = in_shape.voices;
    const std::size_t s = state.channels ? 1 : si;
    const std::size_t u = state.unison ? 1 : ui;
    const std::size_t v = state.voices ? 1 : vi;
    const std::size_t lanes = std::min<std::size_t>({ctx.capacity, s * u * v, stream::MAX_LANES});
    const module::io::PortBuf in = *ctx.inputs[0];
    const auto& out = *ctx.outputs[0];
    for (std::size_t t = 0; t < ctx.rows; ++t) {
        float* o = out.samples + t * out.stride;
        // Cleared first because the loops below accumulate; an input with an empty axis thus
        // leaves zeros.
        std::fill(o, o + lanes, 0.0f);
        if (si == 0 || ui == 0 || vi == 0) continue;
        const float* row = in.samples + t * in.stride;
        std::size_t lane = 0;
        // Lanes past what the input socket holds were cut off with it and add nothing.
        for (std::size_t vv = 0; vv < vi && lane < in.stride; ++vv)
            for (std::size_t uu = 0; uu < ui && lane < in.stride; ++uu)
                for (std::size_t c = 0; c < si && lane < in.stride; ++c, ++lane) {
                    // Channels vary fastest, then unison, then voices. With 2 channels, 1 unison
                    // and 3 voices, folding only voices sends input lane 5 (voice 2, channel 1) to
                    // lane 1.
                    const std::size_t j =
                        ((state.voices ? 0 : vv) * u + (state.unison ? 0 : uu)) * s + (state.channels ? 0 : c);
                    // Sums for lanes beyond the capacity or MAX_LANES limit are dropped.
                    if (j < lanes) o[j] += row[lane];
                }
    }
    return lanes;
}

}  // namespace vantel_dsp::modules::fold

template class VANTEL_PACK_OF(vantel_dsp::modules::fold::Fold);
