#include "vantel_dsp/modules/mix/pan.hpp"

#include <algorithm>

#include "vantel_dsp/module/module_pack_impl.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::utils::PanLaw> {
    static constexpr std::string_view name = "PanLaw";
    static constexpr std::array<std::string_view, 2> variants{"EqualPower", "Linear"};
};

namespace vantel_dsp::modules::pan {

std::optional<std::uint64_t> Pan::process_wide(module::io::WideContext<2, 1>& ctx) const {
    const auto& in = ctx.inputs[0];
    if (!in || !ctx.outputs[0]) return 0;
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const std::size_t width = in->stride;
    const std::size_t spatial = std::max<std::size_t>(ctx.input_shapes[0].spatial, 1);
    const bool mono = spatial == 1;
    const std::size_t in_voices = std::max<std::size_t>(width / spatial, 1);
    const std::size_t voices = std::min({in_voices, ctx.capacity / 2, mono ? ctx.lanes : ctx.lanes / 2});
    const auto& cv = ctx.inputs[1];
    const float balance = state.balance.value;
    const PanLaw law = state.law;
    for (std::size_t r = 0; r < ctx.rows; ++r) {
        const float* x = in->samples + r * width;
        float* y = out.samples + r * out.stride;
        for (std::size_t v = 0; v < voices; ++v) {
            float p = balance;
            if (cv && cv->stride != 0) p += cv->samples[r * cv->stride + v % cv->stride];
            const auto [left, right] = utils::pan_gains(law, p);
            if (mono) {
                y[2 * v] = left * x[v];
                y[2 * v + 1] = right * x[v];
                continue;
            }
            // A voice of more than two channels is re-balanced by its first two.
            const float l = x[v * spatial];
            const float rr = x[v * spatial + 1];
            if (law == PanLaw::Linear) {
                y[2 * v] = left * l;
                y[2 * v + 1] = right * rr;
            } else {
                // At the edges both channels fold into one side instead of losing one.
                y[2 * v] = left * l + (1.0f - right) * rr;
                y[2 * v + 1] = right * rr + (1.0f - left) * l;
            }
        }
    }
    return 2 * voices;
}

}  // namespace vantel_dsp::modules::pan

template class VANTEL_PACK_OF(vantel_dsp::modules::pan::Pan);
