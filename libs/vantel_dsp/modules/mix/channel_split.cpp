/*
 * Separates interleaved lanes into a left and a right output, row by row, or copies a mono input
 * to both.
 */
#include "vantel_dsp/modules/mix/channel_split.hpp"

#include <algorithm>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::channel_split {

std::optional<std::uint64_t> ChannelSplit::process_wide(module::io::WideContext<1, 2>& ctx) const {
    const auto& in = ctx.inputs[0];
    // Returns before any output is touched when nothing feeds the input.
    if (!in) return std::nullopt;
    const std::size_t lanes = ctx.capacity;
    const std::size_t width = in->stride;
    // The even/odd rule is flat: any input of two or more channels gives its lanes 2j and 2j + 1.
    const bool stereo = ctx.input_shapes[0].spatial >= 2;
    // A stereo input 6 lanes wide holds 3 pairs, so with a capacity of 4 lanes 0 to 2 are filled
    // and lane 3 is zeroed. The minimum also stops a wider input from writing past the capacity.
    const std::size_t filled = std::min(lanes, stereo ? width / 2 : width);
    for (std::size_t side = 0; side < 2; ++side) {
        const auto& out = ctx.outputs[side];
        if (!out) continue;
        for (std::size_t r = 0; r < ctx.rows; ++r) {
            const float* src = in->samples + r * width;
            float* row = out->samples + r * out->stride;
            for (std::size_t j = 0; j < filled; ++j) row[j] = stereo ? src[2 * j + side] : src[j];
            std::fill(row + filled, row + lanes, 0.0f);
        }
    }
    return lanes;
}

}  // namespace vantel_dsp::modules::channel_split

template class VANTEL_PACK_OF(vantel_dsp::modules::channel_split::ChannelSplit);
