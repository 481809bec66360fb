/*
 * Passes the one input through to the first output and holds the other two at 0 and 1, while the
 * shape rule multiplies the third axis by the count setting. The settings record is visited in two
 * ways, by name in fields and by number in each_param, and shape_rule refers back to one of those
 * numbers. The extern declaration at the end keeps includers from instantiating the pack
 * themselves.
 */
#pragma once
// The Unison kind: its settings record and its processor.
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

namespace vantel_dsp::modules::unison {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

enum class Spread : std::uint8_t { Equal, Alternate, Prime };

struct State final : module::settings::Settings<State> {
    ClampedU8 count = ClampedU8::make(3, 1, 32);
    ClampedF32 detune = ClampedF32::make(0.01f, 0.0f, 0.1f);
    Spread spread = Spread::Equal;

    template <class V>
    void fields(V& v) {
        v("count", count);
        v("detune", detune);
        v("spread", spread);
    }
    // The numbers identify the parameters, so a setting keeps its number when the list is
    // reordered.
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, count);
        v(1, detune);
        v(2, choice<3>(spread));
    }
    bool operator==(const State&) const = default;
};

struct Unison {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Unison;
    using State = ::vantel_dsp::modules::unison::State;

    State state;

    // An input without a value counts as 0.
    module::processor::Outputs<3> tick(const module::processor::Inputs<1>& in, float) const {
        return {in[0].value_or(0.0f), 0.0f, 1.0f};
    }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        using R = ::vantel_dsp::shape_rule::AxisRule;
        // With the default count of 3 the third axis is multiplied by 3. ParamId 0 has to match
        // the number each_param gives count.
        return ::vantel_dsp::shape_rule::ShapeRule{R::Keep{}, R::Keep{}, R::Multiply{state.count.value, ParamId{0}}};
    }
};

}  // namespace vantel_dsp::modules::unison

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::unison::Unison, 1, 3>;
