#include "vantel_dsp/modules/filter/one_pole.hpp"

#include <cmath>

#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/modules/shared/fast_pow2.hpp"

namespace vantel_dsp::modules::one_pole {

float Base::coefficient(const std::optional<float>& m) const noexcept {
    // One unit of modulation sweeps sixteen octaves.
    const float g = m ? omega * (state.cutoff.value * fast_pow2(16.0f * *m)) : omega * state.cutoff.value;
    // Far up the modulation the gain overflows to infinity, where the pole's weight reaches 1;
    // the quotient alone would give NaN and leave the lane's memory NaN for good.
    if (std::isinf(g)) return 1.0f;
    return g / (g + 1.0f);
}

module::processor::Outputs<1> Lpf::tick_mut(LpfVoice& v, const module::processor::Inputs<2>& in, float) const {
    const float a = coefficient(in[1]);
    const float x = in[0].value_or(0.0f);
    v.y = (1.0f - a) * v.y + a * x;
    return {v.y};
}

module::processor::Outputs<1> Hpf::tick_mut(HpfVoice& v, const module::processor::Inputs<2>& in, float) const {
    const float a = coefficient(in[1]);
    const float x = in[0].value_or(0.0f);
    const float y = ((x - v.x) + v.y) * (1.0f - a);
    v.x = x;
    v.y = y;
    return {y};
}

}  // namespace vantel_dsp::modules::one_pole

template class VANTEL_PACK_OF(vantel_dsp::modules::one_pole::Hpf);
template class VANTEL_PACK_OF(vantel_dsp::modules::one_pole::Lpf);
