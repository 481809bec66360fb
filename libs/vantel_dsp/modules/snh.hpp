#pragma once
// The SampleHold kind: its settings record and its processor.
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

namespace vantel_dsp::modules::snh {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 rate = ClampedF32::make(1.0f, 0.1f, 100.0f);
    bool use_external_clock = false;

    template <class V>
    void fields(V& v) {
        v("rate", rate);
        v("use_external_clock", use_external_clock);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, rate);
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, use_external_clock);
    }
    bool operator==(const State&) const = default;
};

struct SampleHold {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::SampleHold;
    using State = ::vantel_dsp::modules::snh::State;

    State state;

    // Outputs nothing until the kind's processing is built.
    module::processor::Outputs<1> tick(const module::processor::Inputs<3>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
};

}  // namespace vantel_dsp::modules::snh

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::snh::SampleHold, 3, 1>;
