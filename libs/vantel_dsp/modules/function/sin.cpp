#include "vantel_dsp/modules/function/sin.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::sin {

namespace {

using F4 = float __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));

// The longest block: the one-lane path keeps its arguments on the stack.
constexpr std::size_t kRowsMax = module::io::ZEROS_LEN;

// Past this the three-part reduction by pi/4 loses bits; such lanes take the library sine.
constexpr float kReducible = 8192.0f;

}  // namespace

void sin8(const float* in, float* out) {
    F8 x;
    std::memcpy(&x, in, sizeof x);
    const I8 bits = reinterpret_cast<I8>(x);
    const I8 sign = bits & static_cast<std::int32_t>(0x80000000u);
    const I8 magnitude = bits & 0x7fffffff;
    // Lanes out of reach (and NaNs) are reduced as zeros here and replaced below.
    const I8 reducible = reinterpret_cast<F8>(magnitude) <= kReducible;
    const F8 ax = reinterpret_cast<F8>(magnitude & reducible);

    // The octant: round |x| / (pi/4) up to an even count, so the remainder lies in +-pi/4.
    I8 j = __builtin_convertvector(ax * 1.27323954473516f, I8);
    j = (j + 1) & ~1;
    const F8 y = __builtin_convertvector(j, F8);
    const I8 flip = (j & 4) << 29;
    const I8 use_cos = (j & 2) != 0;

    const F8 r = ((ax - y * 0.78515625f) - y * 2.4187564849853515625e-4f) - y * 3.77489497744594108e-8f;
    const F8 z = r * r;
    const F8 c =
        ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z - 0.5f * z + 1.0f;
    const F8 s = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
    const I8 pick = (reinterpret_cast<I8>(c) & use_cos) | (reinterpret_cast<I8>(s) & ~use_cos);
    const F8 result = reinterpret_cast<F8>(pick ^ sign ^ flip);
    std::memcpy(out, &result, sizeof result);

    for (int k = 0; k < 8; ++k)
        if (!(std::fabs(in[k]) <= kReducible)) out[k] = std::sin(in[k]);
}

std::optional<std::uint64_t> Sin::process_wide(module::io::WideContext<1, 1>& ctx) const {
    // Rows are read side by side: an input of the module's own shape lane for lane, a single lane
    // for every lane. Any other shape goes through the loops' lane mapping.
    const auto how = pointwise::reach(ctx);
    if (!how) return std::nullopt;
    const std::size_t lanes = ctx.lanes;
    if (lanes == 1 && ctx.inputs[0]->stride == 1 && ctx.outputs[0]->stride == 1 && ctx.rows <= kRowsMax) {
        // One lane in, one lane out: the arguments first, four at a time (the same product per
        // sample), then a loop that only calls the library sine, as the per-sample path does.
        const float* src = ctx.inputs[0]->samples;
        float* dst = ctx.outputs[0]->samples;
        const std::size_t rows = ctx.rows;
        alignas(16) float args[kRowsMax];
        std::size_t r = 0;
        for (; r + 4 <= rows; r += 4) {
            F4 x;
            std::memcpy(&x, src + r, sizeof x);
            x *= kTwoPi;
            std::memcpy(args + r, &x, sizeof x);
        }
        for (; r < rows; ++r) args[r] = src[r] * kTwoPi;
        for (r = 0; r < rows; ++r) dst[r] = std::sin(args[r]);
        return lanes;
    }
    // Rows narrower than a vector take the library sine lane by lane, as the per-sample path does.
    if (lanes < 8) return pointwise::map_block(ctx, sine_of_phase);
    const module::io::PortBuf& in = *ctx.inputs[0];
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const bool broadcast = *how == pointwise::Reach::Broadcast;
    const std::size_t groups = lanes >= 8 ? lanes / 8 : 0;
    alignas(32) float args[8];
    alignas(32) float sines[8];
    for (std::size_t r = 0; r < ctx.rows; ++r) {
        const float* src = in.samples + r * in.stride;
        float* dst = out.samples + r * out.stride;
        for (std::size_t g = 0; g < groups; ++g) {
            for (std::size_t k = 0; k < 8; ++k) args[k] = (broadcast ? src[0] : src[g * 8 + k]) * kTwoPi;
            sin8(args, sines);
            std::copy_n(sines, 8, dst + g * 8);
        }
        for (std::size_t l = groups * 8; l < lanes; ++l) dst[l] = sine_of_phase(broadcast ? src[0] : src[l]);
    }
    return lanes;
}

void Sin::process(std::optional<std::span<const float>> in, std::span<float> out) {
    if (!in) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    const std::size_t n = std::min(in->size(), out.size());
    alignas(32) float args[8];
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (std::size_t k = 0; k < 8; ++k) args[k] = (*in)[i + k] * kTwoPi;
        sin8(args, out.data() + i);
    }
    for (; i < n; ++i) out[i] = sine_of_phase((*in)[i]);
}

}  // namespace vantel_dsp::modules::sin

template class VANTEL_PACK_OF(vantel_dsp::modules::sin::Sin);
