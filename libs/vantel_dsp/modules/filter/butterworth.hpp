#pragma once
// The Butterworth low-pass kind: one second-order section per lane from the bilinear transform
// with prewarping, its coefficients kept per lane and made anew only when the lane's modulated
// cutoff has moved by more than 0.02 %. The resonance is kept and saved but shapes nothing.
#include <cstdint>
#include <optional>
#include <span>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::butterworth {

using vantel_core::param::ClampedF32;

struct State final : module::settings::Settings<State> {
    ClampedF32 cutoff = ClampedF32::make(261.626f, 20.0f, 20000.0f);
    ClampedF32 res = ClampedF32::make(0.1f, 0.1f, 10.0f);

    template <class V>
    void fields(V& v) {
        v.required("cutoff", cutoff);
        v.required("res", res);
    }
    template <class V>
    void each_param(V&& v) {
        v(0, cutoff);
        v(1, res);
    }
    bool operator==(const State&) const = default;
};

struct ButterworthVoice {
    std::uint32_t has_coefficients = 0;
    float coefficient_cutoff = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f;
    float y1 = 0.0f, y2 = 0.0f;
};

struct LowPassUpdater {
    static void update_coefficients(ButterworthVoice& v, float rate, float cutoff) noexcept;
};

template <class Updater>
struct ButterworthBase {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::ButterworthLpf;
    static constexpr module::Hooks HOOKS{module::Hook::SetSampleRate};
    static constexpr bool COMBINING = true;
    using State = ::vantel_dsp::modules::butterworth::State;
    using LaneState = ButterworthVoice;

    State state;
    float sample_rate = 44100.0f;
    [[no_unique_address]] Updater updater{};

    // The highest cutoff the section is asked for at the current rate.
    float top() const noexcept { return 0.45f * sample_rate; }
    module::processor::Outputs<1> tick_mut(ButterworthVoice& v, const module::processor::Inputs<3>& in,
                                           float) const noexcept;
    std::uint64_t live_voices(const stream::StreamShape&) const { return 0; }
    // New coefficients on every lane at its next sample; the memories stay.
    void set_sample_rate(float rate, std::span<ButterworthVoice> voices) noexcept {
        sample_rate = rate;
        for (auto& v : voices) v.has_coefficients = 0;
    }
};

using ButterworthLpf = ButterworthBase<LowPassUpdater>;

}  // namespace vantel_dsp::modules::butterworth

extern template struct vantel_dsp::modules::butterworth::ButterworthBase<
    vantel_dsp::modules::butterworth::LowPassUpdater>;
extern template class VANTEL_PACK_OF(vantel_dsp::modules::butterworth::ButterworthLpf);
