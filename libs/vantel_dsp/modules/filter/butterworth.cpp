/*
 * Filters one sample per call: the cutoff is modulated and clamped, the lane's coefficients are
 * renewed if it moved, then the recursion runs on the lane's last two inputs and outputs.
 */
#include "vantel_dsp/modules/filter/butterworth.hpp"

#include <algorithm>
#include <cmath>

#include "vantel_dsp/module/module_pack_impl.hpp"
#include "vantel_dsp/modules/shared/fast_pow2.hpp"

namespace vantel_dsp::modules::butterworth {

void LowPassUpdater::update_coefficients(ButterworthVoice& v, float rate, float cutoff) noexcept {
    // At a quarter of the rate t is 1, giving b0 = 0.293, a1 = 0 and a2 = 0.172; the gain at DC
    // stays 1.
    const float t = std::tan(3.1415927f * cutoff / rate);
    const float n = 1.0f / ((1.4142135f * t + 1.0f) + t * t);
    v.a1 = ((t + t) * t - 2.0f) * n;
    v.a2 = ((1.0f - 1.4142135f * t) + t * t) * n;
    v.b0 = (t * t) * n;
    v.b1 = v.b0 + v.b0;
    v.b2 = v.b0;
}

template <class Updater>
module::processor::Outputs<1> ButterworthBase<Updater>::tick_mut(ButterworthVoice& v,
                                                                 const module::processor::Inputs<3>& in,
                                                                 float) const noexcept {
    const float high = top();
    const float base = std::min(std::max(state.cutoff.value, 1.0f), high);
    // The modulation is in semitones.
    float fc = in[1] ? fast_pow2(*in[1] / 12.0f) * base : base;
    // Clamped again because modulation can pass top(); nearer half the rate the tangent would run
    // off to infinity.
    fc = std::min(std::max(fc, 1.0f), high);
    // Compared with the cutoff last computed for, so slow drift adds up until it counts.
    if (!(v.has_coefficients != 0 && std::fabs(fc - v.coefficient_cutoff) <= 0.0002f * fc)) {
        Updater::update_coefficients(v, sample_rate, fc);
        v.has_coefficients = 1;
        v.coefficient_cutoff = fc;
    }
    const float x = in[0].value_or(0.0f);
    const float y = ((v.b0 * x + v.b1 * v.x1) + v.b2 * v.x2) - v.a1 * v.y1 - v.a2 * v.y2;
    // Older values shift first, before x1 and y1 are overwritten.
    v.x2 = v.x1;
    v.x1 = x;
    v.y2 = v.y1;
    v.y1 = y;
    return {y};
}

template struct ButterworthBase<LowPassUpdater>;

}  // namespace vantel_dsp::modules::butterworth

template class VANTEL_PACK_OF(vantel_dsp::modules::butterworth::ButterworthLpf);
