#include "vantel_dsp/modules/mix/mixer.hpp"

#include <cmath>

#include <fmt/format.h>

#include "vantel_core/log.hpp"
#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::mixer {

std::string debug_string(const InputIter& inputs) { return fmt::format("InputIter {{ len: {} }}", inputs.len()); }

void State::settle() {
    for (std::size_t i = 0; i < kInputs; ++i) {
        if (std::isfinite(amps[i])) continue;
        VANTEL_WARN("vantel_dsp::modules::mixer", "the level of input {} was not a number and is now 1.0", i);
        amps[i] = 1.0f;
    }
}

std::optional<std::uint64_t> Mixer::process_wide(module::io::WideContext<kInputs, 1>& ctx) const {
    if (!ctx.outputs[0]) return std::nullopt;
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const std::size_t cap = out.stride;
    const std::size_t rows = ctx.rows;
    const std::size_t lanes = std::min(cap, ctx.lanes);
    for (std::size_t r = 0; r < rows; ++r) std::fill_n(out.samples + r * cap, lanes, 0.0f);

    const stream::StreamShape own = module::detail::counted(ctx.shape);
    // Inputs are added from input 0 upward, so the rounding of the sum never depends on which
    // inputs happen to be patched later.
    for (InputIter inputs; const auto next = inputs.next();) {
        const std::size_t i = *next;
        const auto& in = ctx.inputs[i];
        if (!in || in->stride == 0) continue;
        const float gain = state.amps[i];
        const float* x = in->samples;
        const std::size_t stride = in->stride;
        const stream::StreamShape shape = module::detail::counted(ctx.input_shapes[i]);
        if (stride == 1 && lanes == 1 && cap == 1) {
            // The one-lane sum of a mixer tree: a straight run, with no lane loop per row.
            float* sum = out.samples;
            for (std::size_t r = 0; r < rows; ++r) sum[r] += x[r] * gain;
        } else if (stride == 1) {
            for (std::size_t r = 0; r < rows; ++r) {
                const float v = x[r] * gain;
                float* row = out.samples + r * cap;
                for (std::size_t k = 0; k < lanes; ++k) row[k] += v;
            }
        } else if (shape == own) {
            for (std::size_t r = 0; r < rows; ++r) {
                const float* src = x + r * stride;
                float* row = out.samples + r * cap;
                for (std::size_t k = 0; k < lanes; ++k) row[k] += src[k] * gain;
            }
        } else {
            for (std::size_t k = 0; k < lanes; ++k) {
                const std::size_t from = stream::StreamShape::map_lane(own, shape, k);
                if (from >= stride) continue;
                for (std::size_t r = 0; r < rows; ++r) out.samples[r * cap + k] += x[r * stride + from] * gain;
            }
        }
    }
    return lanes;
}

}  // namespace vantel_dsp::modules::mixer

template class VANTEL_PACK_OF(vantel_dsp::modules::mixer::Mixer);
