#pragma once
// The Scope kind: its settings record and its processor.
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

namespace vantel_dsp::modules::scope {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    bool slow = false;

    template <class V>
    void fields(V& v) {
        v("slow", slow);
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, slow);
    }
    bool operator==(const State&) const = default;
};

struct Scope {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Scope;
    using State = ::vantel_dsp::modules::scope::State;

    State state;
    float sample_rate = 44100.0f;
    std::uint64_t input_lanes = 1;
    void set_input_lanes(std::uint64_t n) { input_lanes = n > 1 ? n : 1; }

    // Its signal comes only from the block path.
    module::processor::Outputs<1> tick(const module::processor::Inputs<1>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        return module::fixed_shape(1, 1, 1);
    }
    void set_sample_rate(float rate) { sample_rate = rate; }
};

}  // namespace vantel_dsp::modules::scope

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::scope::Scope, 1, 1>;
