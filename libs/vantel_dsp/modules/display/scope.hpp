/*
 * Declares a scope module built on TapCollector, which gathers the summed input while the panel is
 * watched. This kind adds one switch, the lane count of its input and the step that hands a
 * finished run to the sink. The count only travels beside the run: the samples themselves are
 * already one summed lane.
 */
#pragma once
// The Scope kind: collects its input for the panel's scope display while one watches it.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/display/tap_collector.hpp"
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
        v.required("slow", slow);
    }
    template <class V>
    void each_toggle(V&& v) {
        // Toggle 0 is the number that the panel's T(0) switch refers to.
        v(0, slow);
    }
    bool operator==(const State&) const = default;
};

struct Scope : view_tap::TapCollector {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Scope;
    // SetInputLanes and ServiceView are met in this struct, the other hooks by TapCollector.
    static constexpr module::Hooks HOOKS{module::Hook::SetInputLanes, module::Hook::SetSampleRate,
                                         module::Hook::ShapeRule,     module::Hook::ReadBlock,
                                         module::Hook::SetWatch,      module::Hook::ServiceView,
                                         module::Hook::SizeView,      module::Hook::ReconfigureView};
    using State = ::vantel_dsp::modules::scope::State;

    State state;
    std::uint64_t lanes = 1;

    // A count of zero becomes one, the same as the initial value.
    void set_input_lanes(std::uint64_t n) { lanes = n > 1 ? n : 1; }
    void service_view(std::uint64_t, std::uint32_t, ViewSink& sink);
};

}  // namespace vantel_dsp::modules::scope

extern template class VANTEL_PACK_OF(vantel_dsp::modules::scope::Scope);
