/*
 * Sums the unison copies of every voice and channel into one lane, walking the block row by row
 * and dropping lanes beyond either socket.
 */
#include "vantel_dsp/modules/mix/unison_fold.hpp"

#include <algorithm>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::unison_fold {

std::optional<std::uint64_t> UnisonFold::process_wide(module::io::WideContext<1, 1>& ctx) const {
    if (!ctx.inputs[0] || !ctx.outputs[0]) return std::nullopt;
    const stream::StreamShape in_shape = ctx.input_shapes[0];
    const std::size_t vi = in_shape.voices, ui = in_shape.unison, si = in_shape.spatial;
    const std::size_t k = ctx.capacity;
    const module::io::PortBuf in = *ctx.inputs[0];
    const auto& out = *ctx.outputs[0];
    // With no voices or no channels nothing is written and no lane is reported.
    if (vi == 0 || si == 0) return 0;
    for (std::size_t t = 0; t < ctx.rows; ++t) {
        const float* row = in.samples + t * in.stride;
        float* o = out.samples + t * out.stride;
        for (std::size_t v = 0; v < vi && v * si < k; ++v)
            for (std::size_t c = 0; c < si; ++c) {
                const std::size_t j = v * si + c;
                if (j >= k) break;
                float sum = 0.0f;
                for (std::size_t u = 0; u < ui; ++u) {
                    // With 3 copies of a stereo voice, voice 1, copy 2, channel 1 is lane (1 * 3 +
                    // 2) * 2 + 1 = 11, added into output lane 3.
                    const std::size_t lane = (v * ui + u) * si + c;
                    // Lanes past what the input socket holds were cut off with it.
                    if (lane >= in.stride) break;
                    sum += row[lane];
                }
                // The sum is not scaled by the copy count: two equal copies come out at double
                // level.
                o[j] = sum;
            }
    }
    return std::min<std::uint64_t>(k, vi * si);
}

}  // namespace vantel_dsp::modules::unison_fold

template class VANTEL_PACK_OF(vantel_dsp::modules::unison_fold::UnisonFold);
