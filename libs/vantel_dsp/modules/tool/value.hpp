/*
 * Puts out one stored number as a constant signal. The settings record holds the number, clamped
 * to -1 to 1, and the processor copies it to its output on every tick.
 */
#pragma once
// The Value kind: its settings record and its processor.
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

namespace vantel_dsp::modules::value {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 value = ClampedF32::make(0.5f, -1.0f, 1.0f);

    template <class V>
    void fields(V& v) {
        // Required when read, unlike a field passed without a name check such as an optional one,
        // so a saved record has to carry it.
        v.required("value", value);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, value);
    }
    bool operator==(const State&) const = default;
};

struct Value {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Value;
    using State = ::vantel_dsp::modules::value::State;

    State state;

    // Const and without lane state: the voices all get the same number, and a changed setting
    // shows at the next tick.
    module::processor::Outputs<1> tick(const module::processor::Inputs<0>&, float) const { return {state.value.value}; }
    // With no input to take a voice count from, it runs as many voices as the shape gives.
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
};

}  // namespace vantel_dsp::modules::value

extern template class VANTEL_PACK_OF(vantel_dsp::modules::value::Value);
