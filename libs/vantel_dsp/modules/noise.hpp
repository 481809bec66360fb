#pragma once
// The Noise kind: its settings record and its processor.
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

namespace vantel_dsp::modules::noise {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 color = ClampedF32::make(0.5f, 0.0f, 1.0f);

    template <class V>
    void fields(V& v) {
        v("color", color);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, color);
    }
    bool operator==(const State&) const = default;
};

struct Noise {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Noise;
    using State = ::vantel_dsp::modules::noise::State;

    State state;

    // Outputs nothing until the kind's processing is built.
    module::processor::Outputs<1> tick(const module::processor::Inputs<1>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // One voice's worth, whatever the voices count.
        return 1;
    }
};

}  // namespace vantel_dsp::modules::noise

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::noise::Noise, 1, 1>;
