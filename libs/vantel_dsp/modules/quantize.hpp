#pragma once
// The Quantize kind: its settings record and its processor.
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

namespace vantel_dsp::modules::quantize {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    std::array<bool, 12> notes{true, false, false, true, false, false, false, true, false, false, true, false};

    template <class V>
    void fields(V& v) {
        v("notes", notes);
    }
    template <class V>
    void each_toggle(V&& v) {
        for (std::uint64_t k = 0; k < 12; ++k) v(k, notes[k]);
    }
    bool operator==(const State&) const = default;
};

struct Quantize {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Quantize;
    using State = ::vantel_dsp::modules::quantize::State;

    State state;

    // Outputs nothing until the kind's processing is built.
    module::processor::Outputs<1> tick(const module::processor::Inputs<1>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
};

}  // namespace vantel_dsp::modules::quantize

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::quantize::Quantize, 1, 1>;
