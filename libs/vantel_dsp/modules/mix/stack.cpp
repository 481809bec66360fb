/*
 * Fills each output lane by copying one input lane, found by splitting the output lane number into
 * channel, unison copy and voice and wrapping each by the input's counts.
 */
#include "vantel_dsp/modules/mix/stack.hpp"

#include <algorithm>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::stack {

std::optional<std::uint64_t> Stack::process_wide(module::io::WideContext<1, 1>& ctx) const {
    if (!ctx.inputs[0] || !ctx.outputs[0]) return std::nullopt;
    const stream::StreamShape in_shape = ctx.input_shapes[0];
    const stream::StreamShape out_shape = shape_rule().evaluate(in_shape);
    // An axis count of 0 is taken as 1, which keeps the divisions and remainders below defined.
    const std::size_t s = out_shape.spatial ? out_shape.spatial : 1;
    const std::size_t u = out_shape.unison ? out_shape.unison : 1;
    const std::size_t si = in_shape.spatial ? in_shape.spatial : 1;
    const std::size_t ui = in_shape.unison ? in_shape.unison : 1;
    const std::size_t vi = in_shape.voices ? in_shape.voices : 1;
    const std::size_t lanes = std::min<std::size_t>(ctx.capacity, out_shape.lanes());
    const module::io::PortBuf in = *ctx.inputs[0];
    const auto& out = *ctx.outputs[0];
    for (std::size_t t = 0; t < ctx.rows; ++t) {
        const float* row = in.samples + t * in.stride;
        float* o = out.samples + t * out.stride;
        for (std::size_t j = 0; j < lanes; ++j) {
            // Channels vary fastest, then unison copies, then voices. With a mono input of two
            // voices and a stereo output, lane 3 is channel 1 of voice 1 and reads input lane 1.
            const std::size_t c = j % s;
            const std::size_t cu = (j / s) % u;
            const std::size_t v = j / (s * u);
            std::size_t i = ((v % vi) * ui + cu % ui) * si + c % si;
            // A stream wider than a socket holds is cut at the socket: the lane wraps within it.
            if (i >= in.stride) i %= in.stride;
            o[j] = row[i];
        }
    }
    return lanes;
}

}  // namespace vantel_dsp::modules::stack

template class VANTEL_PACK_OF(vantel_dsp::modules::stack::Stack);
