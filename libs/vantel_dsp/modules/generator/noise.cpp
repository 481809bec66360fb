#include "vantel_dsp/modules/generator/noise.hpp"

#include "vantel_dsp/module/module_pack_impl.hpp"

namespace vantel_dsp::modules::noise {

std::uint32_t lane_seed(std::size_t lane) {
    // A zero state would never leave zero.
    const std::uint32_t s = (static_cast<std::uint32_t>(lane) * 0x9E3779B9u) ^ kLaneZeroSeed;
    return s == 0 ? 0x9E3779B9u : s;
}

module::processor::Outputs<1> Noise::tick_mut(NoiseVoice& voice, const module::processor::Inputs<1>& in, float) const {
    if (in[0]) {
        const float x = *in[0];
        const bool rises = x > voice.threshold && voice.threshold > voice.last_clock;
        voice.last_clock = x;
        if (!rises) return {voice.held};
    }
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
    return {y};
}

}  // namespace vantel_dsp::modules::noise

template class VANTEL_PACK_OF(vantel_dsp::modules::noise::Noise);
