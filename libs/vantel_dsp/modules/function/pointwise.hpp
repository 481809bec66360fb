#pragma once
// The whole-block form of a one-input, one-output kind whose output sample is a function of the
// same sample of its input alone (the shapers, the polarity converters).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

#include "vantel_dsp/module/io.hpp"

namespace vantel_dsp::modules::pointwise {

enum class Reach : std::uint8_t { Broadcast, Direct };

// How the block's input rows meet its output lanes; none without an input or an output, or when
// only the loops' lane mapping can tell.
inline std::optional<Reach> reach(const module::io::WideContext<1, 1>& ctx) {
    if (!ctx.outputs[0]) return std::nullopt;
    switch (module::io::input_reach(ctx, 0).value_or(module::io::InputReach::Absent)) {
        case module::io::InputReach::Absent: return std::nullopt;
        case module::io::InputReach::Broadcast: return Reach::Broadcast;
        case module::io::InputReach::Direct: return Reach::Direct;
    }
    return std::nullopt;
}

using F4 = float __attribute__((vector_size(16)));

// dst[i] = f(src[i]) for i in [0, n). A map that takes four values as a vector too (the Attn's
// product, written once for both) is run four a step and the rest one at a time, each value the
// same operation: the plain loop of a run-time length was left scalar at -O2.
template <class F>
[[gnu::always_inline]] inline void map_run(float* dst, const float* src, std::size_t n, F& f) {
    std::size_t i = 0;
    if constexpr (std::is_invocable_r_v<F4, F&, F4>) {
        for (; i + 4 <= n; i += 4) {
            F4 v;
            std::memcpy(&v, src + i, sizeof v);
            v = f(v);
            std::memcpy(dst + i, &v, sizeof v);
        }
    }
    for (; i < n; ++i) dst[i] = f(src[i]);
}

// Writes f(x) for every live lane of every row; declines (nullopt) where `reach` does. The
// caller's f is the kind's own per-sample map, so the block gives the per-sample path's bits.
template <class F>
std::optional<std::uint64_t> map_block(module::io::WideContext<1, 1>& ctx, F&& f) {
    const auto how = reach(ctx);
    if (!how) return std::nullopt;
    const module::io::PortBuf& in = *ctx.inputs[0];
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const std::size_t lanes = ctx.lanes;
    const std::size_t rows = ctx.rows;
    if (lanes == 1) {
        const float* src = in.samples;
        float* dst = out.samples;
        const std::size_t step = in.stride;
        for (std::size_t r = 0; r < rows; ++r) dst[r * out.stride] = f(src[r * step]);
        return lanes;
    }
    if (*how == Reach::Direct && in.stride == lanes && out.stride == lanes) {
        // Rows packed end to end on both sides: one run over the whole block.
        const float* src = in.samples;
        float* dst = out.samples;
        map_run(dst, src, rows * lanes, f);
        return lanes;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const float* src = in.samples + r * in.stride;
        float* dst = out.samples + r * out.stride;
        if (*how == Reach::Broadcast) {
            const float y = f(src[0]);
            for (std::size_t l = 0; l < lanes; ++l) dst[l] = y;
        } else {
            map_run(dst, src, lanes, f);
        }
    }
    return lanes;
}

}  // namespace vantel_dsp::modules::pointwise
