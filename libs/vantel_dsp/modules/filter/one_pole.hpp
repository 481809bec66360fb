#pragma once
// The one-pole high-pass and low-pass kinds: one settings record, one cutoff rule, two
// difference equations. Each lane keeps its own filter memory.
#include <cstdint>
#include <optional>
#include <span>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::one_pole {

using vantel_core::param::ClampedF32;

struct State final : module::settings::Settings<State> {
    ClampedF32 cutoff = ClampedF32::make(261.626f, 20.0f, 20000.0f);

    template <class V>
    void fields(V& v) {
        v.required("cutoff", cutoff);
    }
    template <class V>
    void each_param(V&& v) {
        v(0, cutoff);
    }
    bool operator==(const State&) const = default;
};

struct LpfVoice {
    float y = 0.0f;
};

struct HpfVoice {
    float x = 0.0f;
    float y = 0.0f;
};

// What both filters share: the settings and the rate with its angular step.
struct Base {
    State state;
    float sample_rate = 44100.0f;
    // 2 pi over the rate, in single precision.
    float omega = 6.2831855f / 44100.0f;

    // The pole's weight a = g / (g + 1) for the modulation m (none: the knob alone).
    float coefficient(const std::optional<float>& m) const noexcept;
    // The filters make no sound of their own: only live inputs bring lanes.
    std::uint64_t live_voices(const stream::StreamShape&) const { return 0; }
    void set_sample_rate(float rate) {
        sample_rate = rate;
        omega = 6.2831855f / rate;
    }
};

struct Hpf : Base {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Hpf;
    static constexpr module::Hooks HOOKS{module::Hook::SetSampleRate};
    using State = ::vantel_dsp::modules::one_pole::State;
    using LaneState = HpfVoice;

    module::processor::Outputs<1> tick_mut(HpfVoice& v, const module::processor::Inputs<2>& in, float) const;
    std::optional<std::uint64_t> process_wide(module::io::WideContext<2, 1>& ctx, std::span<HpfVoice> lanes) const;
};

struct Lpf : Base {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Lpf;
    static constexpr module::Hooks HOOKS{module::Hook::SetSampleRate};
    using State = ::vantel_dsp::modules::one_pole::State;
    using LaneState = LpfVoice;

    module::processor::Outputs<1> tick_mut(LpfVoice& v, const module::processor::Inputs<2>& in, float) const;
    std::optional<std::uint64_t> process_wide(module::io::WideContext<2, 1>& ctx, std::span<LpfVoice> lanes) const;
};

}  // namespace vantel_dsp::modules::one_pole

extern template class VANTEL_PACK_OF(vantel_dsp::modules::one_pole::Hpf);
extern template class VANTEL_PACK_OF(vantel_dsp::modules::one_pole::Lpf);
