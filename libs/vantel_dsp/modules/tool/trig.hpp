#pragma once
// The Trig kind: a panel button that fires one one-sample trigger per press.
#include <cstdint>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::trig {

using vantel_core::param::ToggleId;

// Saved as an empty record: a press is never restored from a file.
struct State final : module::settings::Settings<State> {
    // The name a saved text may put before its parenthesis.
    static constexpr const char* record_name = "__RawState";
    // The last value written to toggle 0.
    bool pressed = false;

    template <class V>
    void fields(V&) {}
    template <class V>
    void each_toggle(V&& v) {
        v(0, pressed);
    }
    bool operator==(const State&) const { return true; }
};

struct Trig {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Trig;
    static constexpr module::Hooks HOOKS{module::Hook::OnToggleChanged, module::Hook::ShapeRule};
    using State = ::vantel_dsp::modules::trig::State;

    State state;
    // A press not yet put out; the first lane ticked takes it.
    bool pending = false;

    module::processor::Outputs<1> tick_mut(module::processor::NoLaneState&, const module::processor::Inputs<0>&,
                                           float) {
        const bool fire = pending;
        pending = false;
        return {fire ? 1.0f : 0.0f};
    }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const { return module::fixed_shape(1, 1, 1); }
    // Only a press arms it; releasing the button never takes a pending press back.
    void on_toggle_changed(ToggleId id, bool on) {
        if (id.value == 0 && on) pending = true;
    }
};

}  // namespace vantel_dsp::modules::trig

extern template class VANTEL_PACK_OF(vantel_dsp::modules::trig::Trig);
