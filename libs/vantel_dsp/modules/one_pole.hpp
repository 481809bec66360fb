#pragma once
// The one-pole high-pass and low-pass kinds: one settings record, two processors. Their filtering
// is still to come; until then they keep their settings and rate and output nothing.
#include <cstdint>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::one_pole {

using vantel_core::param::ClampedF32;

struct State final : module::settings::Settings<State> {
    ClampedF32 cutoff = ClampedF32::make(261.626f, 20.0f, 20000.0f);

    template <class V>
    void fields(V& v) {
        v("cutoff", cutoff);
    }
    template <class V>
    void each_param(V&& v) {
        v(0, cutoff);
    }
    bool operator==(const State&) const = default;
};

// What both filters share: the settings and the rate with its angular step.
struct Base {
    State state;
    float sample_rate = 44100.0f;
    // 2 pi over the rate, in single precision.
    float omega = 6.2831855f / 44100.0f;

    module::processor::Outputs<1> tick(const module::processor::Inputs<2>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape&) const { return 0; }
    void set_sample_rate(float rate) {
        sample_rate = rate;
        omega = 6.2831855f / rate;
    }
};

struct Hpf : Base {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Hpf;
    using State = ::vantel_dsp::modules::one_pole::State;
};

struct Lpf : Base {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Lpf;
    using State = ::vantel_dsp::modules::one_pole::State;
};

}  // namespace vantel_dsp::modules::one_pole

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::one_pole::Hpf, 2, 1>;
extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::one_pole::Lpf, 2, 1>;
