#include "vantel_dsp/modules/mix/voice_fold.hpp"

#include <algorithm>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::voice_fold {

std::optional<std::uint64_t> VoiceFold::process_wide(module::io::WideContext<1, 1>& ctx) const {
    if (!ctx.inputs[0] || !ctx.outputs[0]) return std::nullopt;
    const stream::StreamShape in_shape = ctx.input_shapes[0];
    // One voice's lanes, capped at the socket limit as the output socket's own shape is.
    const std::size_t w1 = stream::StreamShape{in_shape.spatial, 1, in_shape.unison}.lanes();
    const auto& out = *ctx.outputs[0];
    VANTEL_ASSERT(out.stride == w1, "a fold writes one voice's worth of lanes");
    const module::io::PortBuf in = *ctx.inputs[0];
    const std::size_t m = in.stride / w1;
    for (std::size_t t = 0; t < ctx.rows; ++t) {
        const float* row = in.samples + t * in.stride;
        float* o = out.samples + t * out.stride;
        std::copy(row, row + w1, o);
        for (std::size_t v = 1; v < m; ++v)
            for (std::size_t k = 0; k < w1; ++k) o[k] += row[v * w1 + k];
    }
    return w1;
}

}  // namespace vantel_dsp::modules::voice_fold

template class VANTEL_PACK_OF(vantel_dsp::modules::voice_fold::VoiceFold);
