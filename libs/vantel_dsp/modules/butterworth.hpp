#pragma once
// The ButterworthLpf kind: its settings record and its processor.
// Its signal processing is still to come; until then the processor keeps the settings,
// answers the module interface and outputs nothing.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::butterworth {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 cutoff = ClampedF32::make(261.626f, 20.0f, 20000.0f);
    ClampedF32 res = ClampedF32::make(0.1f, 0.1f, 10.0f);

    template <class V>
    void fields(V& v) {
        v("cutoff", cutoff);
        v("res", res);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, cutoff);
        v(1, res);
    }
    bool operator==(const State&) const = default;
};

struct ButterworthLpf {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::ButterworthLpf;
    static constexpr bool COMBINING = true;
    using State = ::vantel_dsp::modules::butterworth::State;

    State state;
    float sample_rate = 44100.0f;

    // Outputs nothing until the kind's processing is built.
    module::processor::Outputs<1> tick(const module::processor::Inputs<3>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
    void set_sample_rate(float rate) { sample_rate = rate; }
};

}  // namespace vantel_dsp::modules::butterworth

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::butterworth::ButterworthLpf, 3, 1>;
