#include "vantel_dsp/modules/mix/voice_fold.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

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
    // Only the voices that hold live lanes are summed. The silent ones beyond are +0, and adding
    // +0 any number of times is adding it once (it turns a -0 sum into +0), so one addition
    // stands for all of them.
    const std::size_t live = std::min(ctx.input_live[0], in.stride);
    const std::size_t sounding = std::clamp<std::size_t>((live + w1 - 1) / w1, 1, std::max<std::size_t>(m, 1));
    const std::size_t rows = ctx.rows;
    // Voices the input's mask calls silent are +0 throughout and are left out too: adding +0
    // only turns a -0 sum into +0, wherever it is added, so the one addition at the end stands
    // for every voice left out.
    const module::io::VoiceMask heard = in_shape.lanes_per_voice() == w1 ? in.sounding : module::io::ALL_VOICES;
    const auto sounds = [&](std::size_t v) { return v >= 64 || ((heard >> v) & 1) != 0; };
    std::size_t first = 0;
    while (first < sounding && !sounds(first)) ++first;
    const module::io::VoiceMask flagged = module::io::voices_below(std::min<std::size_t>(sounding, 64));
    const bool silent_rest = sounding < m || (heard & flagged) != flagged;
    if (first == sounding) {
        // Memory the block before left silent reads +0 already.
        if (out.held != 0)
            for (std::size_t t = 0; t < rows; ++t) std::fill_n(out.samples + t * out.stride, w1, 0.0f);
        ctx.output_sounding[0] = 0;
        return w1;
    }
    if (w1 == 2) {
        // Stereo voices, the usual case: the lanes of the voices that sound, then each row's pair
        // summed in registers over them in voice order, as the voice-by-voice adds take them.
        std::array<std::uint32_t, 64> at;
        std::size_t n = 0;
        bool listed = true;
        for (std::size_t v = first + 1; v < sounding && listed; ++v) {
            if (!sounds(v)) continue;
            listed = n < at.size();
            if (listed) at[n++] = static_cast<std::uint32_t>(v * 2);
        }
        if (listed) {
            const auto fold = [&](auto rest) {
                for (std::size_t t = 0; t < rows; ++t) {
                    const float* x = in.samples + t * in.stride;
                    float left = x[first * 2], right = x[first * 2 + 1];
                    for (std::size_t k = 0; k < n; ++k) {
                        left += x[at[k]];
                        right += x[at[k] + 1];
                    }
                    if constexpr (decltype(rest)::value) {
                        left += 0.0f;
                        right += 0.0f;
                    }
                    out.samples[t * 2] = left;
                    out.samples[t * 2 + 1] = right;
                }
            };
            if (silent_rest) {
                fold(std::true_type{});
            } else {
                fold(std::false_type{});
            }
            ctx.output_sounding[0] = module::io::ALL_VOICES;
            return w1;
        }
    }
    // Voice by voice over the whole block: each output sample still adds its voices in voice
    // order, but the sums of different rows no longer wait for each other.
    const float* head = in.samples + first * w1;
    for (std::size_t t = 0; t < rows; ++t) std::copy_n(head + t * in.stride, w1, out.samples + t * out.stride);
    for (std::size_t v = first + 1; v < sounding; ++v) {
        if (!sounds(v)) continue;
        const float* voice = in.samples + v * w1;
        if (w1 == 2) {
            // Stereo voices, the usual case: the pair without a loop of its own.
            for (std::size_t t = 0; t < rows; ++t) {
                const float* x = voice + t * in.stride;
                float* o = out.samples + t * 2;
                o[0] += x[0];
                o[1] += x[1];
            }
            continue;
        }
        for (std::size_t t = 0; t < rows; ++t) {
            const float* x = voice + t * in.stride;
            float* o = out.samples + t * out.stride;
            for (std::size_t k = 0; k < w1; ++k) o[k] += x[k];
        }
    }
    if (silent_rest)
        for (std::size_t t = 0; t < rows; ++t) {
            float* o = out.samples + t * out.stride;
            for (std::size_t k = 0; k < w1; ++k) o[k] += 0.0f;
        }
    ctx.output_sounding[0] = module::io::ALL_VOICES;
    return w1;
}

}  // namespace vantel_dsp::modules::voice_fold

template class VANTEL_PACK_OF(vantel_dsp::modules::voice_fold::VoiceFold);
