#include "vantel_dsp/modules/mix/channel_merge.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::channel_merge {

std::optional<std::uint64_t> ChannelMerge::process_wide(module::io::WideContext<2, 1>& ctx) const {
    if (!ctx.outputs[0]) return std::nullopt;
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const std::size_t lanes = out.stride;
    const std::size_t pairs = lanes / 2;
    // Each side is read in its own flat lane order, wrapped by its lane count: a one-lane side
    // feeds every pair, a side from a source of the module's voices lines up pair for pair.
    for (std::size_t side = 0; side < 2; ++side) {
        const auto& in = ctx.inputs[side];
        for (std::size_t r = 0; r < ctx.rows; ++r) {
            float* row = out.samples + r * out.stride + side;
            if (!in || in->stride == 0) {
                for (std::size_t j = 0; j < pairs; ++j) row[2 * j] = 0.0f;
                continue;
            }
            const float* src = in->samples + r * in->stride;
            for (std::size_t j = 0; j < pairs; ++j) row[2 * j] = src[j % in->stride];
        }
    }
    return lanes;
}

}  // namespace vantel_dsp::modules::channel_merge

template class VANTEL_PACK_OF(vantel_dsp::modules::channel_merge::ChannelMerge);
