/*
 * Ties three on/off flags to the shape rule that collapses the matching axes. State offers its
 * flags to visitors by name or by toggle number, and Fold::shape_rule reads the same flags,
 * pairing each with its number.
 */
#pragma once
// The Fold kind: sums a stream across every axis whose toggle is set; plain addition, no gain.
#include <cstdint>
#include <optional>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/modules/shared/lane_reshape.hpp"

namespace vantel_dsp::modules::fold {

using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    bool voices = true;
    bool unison = true;
    bool channels = false;

    template <class V>
    void fields(V& v) {
        v.required("voices", voices);
        v.required("unison", unison);
        v.required("channels", channels);
    }
    // The numbers here must agree with the ToggleId values in shape_rule and the T(n) buttons of
    // the panel, or a switch would act on another axis.
    template <class V>
    void each_toggle(V&& v) {
        v(0, voices);
        v(1, unison);
        v(2, channels);
    }
    bool operator==(const State&) const = default;
};

struct Fold : LaneReshape {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Fold;
    static constexpr module::Hooks HOOKS{module::Hook::ShapeRule};
    using State = ::vantel_dsp::modules::fold::State;

    State state;

    std::optional<std::uint64_t> process_wide(module::io::WideContext<1, 1>& ctx) const;
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        using R = ::vantel_dsp::shape_rule::AxisRule;
        // The rule lists channels, voices, unison, so the ids run 2, 0, 1 rather than in toggle
        // order. With the defaults, voices and unison collapse and channels stay apart.
        return ::vantel_dsp::shape_rule::ShapeRule{R::Collapse{state.channels, ToggleId{2}},
                                                   R::Collapse{state.voices, ToggleId{0}},
                                                   R::Collapse{state.unison, ToggleId{1}}};
    }
};

}  // namespace vantel_dsp::modules::fold

extern template class VANTEL_PACK_OF(vantel_dsp::modules::fold::Fold);
