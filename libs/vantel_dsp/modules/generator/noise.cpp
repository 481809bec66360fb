#include "vantel_dsp/modules/generator/noise.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::noise {

namespace {
// The most lanes whose clock state a block walked row by row keeps on the stack.
constexpr std::size_t kRowWiseLanes = 256;
}  // namespace

std::uint32_t lane_seed(std::size_t lane) {
    // A zero state would never leave zero.
    const std::uint32_t s = (static_cast<std::uint32_t>(lane) * 0x9E3779B9u) ^ kLaneZeroSeed;
    return s == 0 ? 0x9E3779B9u : s;
}

// Whether the clock sample `x` crosses the voice's threshold upwards; the voice keeps it as the
// last clock either way. The sample loop and the block path both step the clock through here.
namespace {
bool clock_rises(NoiseVoice& voice, float x) noexcept {
    const bool rises = x > voice.threshold && voice.threshold > voice.last_clock;
    voice.last_clock = x;
    return rises;
}

// Whether any of `n` lanes rises through its threshold at clock values x[l * step], as
// `clock_rises` asks it, four lanes a step.
bool any_rises(const float* x, std::size_t step, const float* threshold, const float* last, std::size_t n) noexcept {
    using F4 = float __attribute__((vector_size(16)));
    using I4 = std::int32_t __attribute__((vector_size(16)));
    I4 any{};
    std::size_t l = 0;
    for (; l + 4 <= n; l += 4) {
        F4 c;
        if (step == 0) {
            c = F4{x[0], x[0], x[0], x[0]};
        } else {
            std::memcpy(&c, x + l, sizeof c);
        }
        F4 t;
        F4 p;
        std::memcpy(&t, threshold + l, sizeof t);
        std::memcpy(&p, last + l, sizeof p);
        any |= (c > t) & (t > p);
    }
    bool rises = (any[0] | any[1] | any[2] | any[3]) != 0;
    for (; l < n; ++l) rises |= (x[l * step] > threshold[l]) & (threshold[l] > last[l]);
    return rises;
}
}  // namespace

float Noise::draw(NoiseVoice& voice) const noexcept {
    std::uint32_t s = voice.rng;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    voice.rng = s;
    const float w = static_cast<float>(static_cast<std::int32_t>(s)) * 4.656612873077393e-10f;
    const float p = state.color.value * 0.99f;
    const float y = voice.filtered * p + w * (1.0f - p);
    voice.filtered = y;
    voice.held = y;
    return y;
}

module::processor::Outputs<1> Noise::tick_mut(NoiseVoice& voice, const module::processor::Inputs<1>& in, float) const {
    if (in[0]) {
        if (!clock_rises(voice, *in[0])) return {voice.held};
    }
    return {draw(voice)};
}

std::optional<std::uint64_t> Noise::process_wide(module::io::WideContext<1, 1>& ctx,
                                                 std::span<NoiseVoice> voices) const {
    if (!ctx.outputs[0]) return std::nullopt;
    const auto& clock = ctx.inputs[0];
    const bool direct = clock && clock->stride != 1;
    if (direct && !(ctx.input_shapes[0] == ctx.shape && clock->stride == ctx.shape.lanes())) return std::nullopt;
    const module::io::PortBufMut& out = *ctx.outputs[0];
    const std::size_t lanes = ctx.lanes;
    const std::size_t rows = ctx.rows;
    if (lanes > voices.size() || lanes > out.stride) return std::nullopt;
    if (clock && lanes <= kRowWiseLanes) {
        // Row by row over the lanes: a pan swing's Noise runs a lane per voice of its track and
        // each row's clock and output lanes lie side by side, where a walk down each lane's rows
        // had touched a cache line per row and lane. A lane draws only on its clock's rises, a
        // few a note; otherwise it stores what it holds. Each lane draws from its own generator,
        // so the order of the lanes changes no value.
        std::array<float, kRowWiseLanes> last;
        std::array<float, kRowWiseLanes> threshold;
        std::array<float, kRowWiseLanes> held;
        for (std::size_t l = 0; l < lanes; ++l) {
            last[l] = voices[l].last_clock;
            threshold[l] = voices[l].threshold;
            held[l] = voices[l].held;
        }
        // Most rows hold no rise in any lane: the test of a whole row goes first, with no branch
        // a lane, and such a row is a copy of what the lanes hold.
        const auto walk = [&](auto lane_step) {
            for (std::size_t r = 0; r < rows; ++r) {
                const float* x = clock->samples + r * clock->stride;
                float* y = out.samples + r * out.stride;
                if (!any_rises(x, lane_step, threshold.data(), last.data(), lanes)) [[likely]] {
                    for (std::size_t l = 0; l < lanes; ++l) {
                        last[l] = x[l * lane_step];
                        y[l] = held[l];
                    }
                    continue;
                }
                for (std::size_t l = 0; l < lanes; ++l) {
                    const float c = x[l * lane_step];
                    // As `clock_rises` asks it.
                    const bool rises = (c > threshold[l]) & (threshold[l] > last[l]);
                    last[l] = c;
                    if (rises) [[unlikely]]
                        held[l] = draw(voices[l]);
                    y[l] = held[l];
                }
            }
        };
        if (direct) {
            walk(std::integral_constant<std::size_t, 1>{});
        } else {
            walk(std::integral_constant<std::size_t, 0>{});
        }
        for (std::size_t l = 0; l < lanes; ++l) voices[l].last_clock = last[l];
        return lanes;
    }
    for (std::size_t l = 0; l < lanes; ++l) {
        NoiseVoice& v = voices[l];
        float* y = out.samples + l;
        if (!clock) {
            for (std::size_t r = 0; r < rows; ++r) y[r * out.stride] = draw(v);
            continue;
        }
        const float* x = clock->samples + (direct ? l : 0);
        for (std::size_t r = 0; r < rows; ++r) {
            y[r * out.stride] = clock_rises(v, x[r * clock->stride]) ? draw(v) : v.held;
        }
    }
    return lanes;
}

}  // namespace vantel_dsp::modules::noise

template class VANTEL_PACK_OF(vantel_dsp::modules::noise::Noise);
