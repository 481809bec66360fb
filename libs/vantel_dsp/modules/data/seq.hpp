#pragma once
// The Seq kind: a step sequencer of 16 values, of which the step count are played. Its stepping
// is still to come; the settings, their write rules and the playing position are here.
#include <array>
#include <cstdint>
#include <span>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/modules/data/step_count.hpp"

namespace vantel_dsp::modules::seq {

using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    std::array<float, kMaxSteps> steps{};
    std::uint16_t count = 8;

    template <class V>
    void fields(V& v) {
        v("steps", steps);
        v("count", count);
    }

    // The panel only sends its own ids and variants: anything else breaks its contract.
    std::vector<std::pair<ParamId, ParamValue>> params() const override;
    std::optional<ParamValue> get_param(ParamId id) const override;
    void set_param(ParamId id, const ParamValue& value) override;
    bool get_toggle(ToggleId id) const override;
    void set_toggle(ToggleId id, bool on) override;
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();

    // A saved count outside 1..16 is brought into range.
    void settle();
    bool operator==(const State&) const = default;
};

struct Seq : StepPosition {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Seq;
    static constexpr module::Hooks HOOKS{module::Hook::OnLayoutParamChanged, module::Hook::ShapeRule};
    using State = ::vantel_dsp::modules::seq::State;

    State state;

    // Outputs nothing until the kind's stepping is built.
    module::processor::Outputs<1> tick(const module::processor::Inputs<2>&, float) const { return {}; }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const { return module::fixed_shape(1, 1, 1); }
    void on_layout_param_changed(LayoutParamId id);
};

}  // namespace vantel_dsp::modules::seq

extern template class VANTEL_PACK_OF(vantel_dsp::modules::seq::Seq);
