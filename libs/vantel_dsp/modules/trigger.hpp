#pragma once
// The Trigger kind: a gate becomes a trigger on every rise past the upper threshold, and its
// panel button throws one by hand. Its block processing and readings are still to come.
#include <algorithm>
#include <cstdint>
#include <span>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::trigger {

using vantel_core::param::ClampedF32;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    ClampedF32 low = ClampedF32::make(0.375f, 0.0f, 1.0f);
    ClampedF32 high = ClampedF32::make(0.625f, 0.0f, 1.0f);
    std::uint16_t size = 3;
    // The last value written to toggle 0; never saved.
    bool pressed = false;

    template <class V>
    void fields(V& v) {
        v("low", low);
        v("high", high);
        v("size", size);
    }
    template <class V>
    void each_param(V&& v) {
        v(0, low);
        v(1, high);
    }
    template <class V>
    void each_toggle(V&& v) {
        v(0, pressed);
    }
    static std::span<const vantel_core::param::LayoutParamSpec<State>> layout_params();
    bool operator==(const State& o) const { return low == o.low && high == o.high && size == o.size; }
};

// A U16: below 3 the compact size 2, else the large size 3. Other value kinds are ignored.
void apply_size(State& s, const ParamValue& v);
ParamValue read_size(const State& s);

// One lane's gate: the largest input seen this block and whether the gate is open.
struct Watch {
    float peak = 0.0f;
    bool open = false;
    bool operator==(const Watch&) const = default;
};

struct Trigger {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Trigger;
    using State = ::vantel_dsp::modules::trigger::State;
    using LaneState = Watch;

    State state;
    // A press from the panel not yet put out, and whether a trigger fired (for the display).
    bool pending = false;
    bool fired = false;

    // The largest activity of the last block, for the display; not updated while unwatched.
    float display = 0.0f;
    bool quiet = false;

    // Opens above the upper threshold (firing once), shuts below the lower; a panel press fires
    // when the gate does not.
    module::processor::Outputs<1> tick_mut(Watch& w, const module::processor::Inputs<1>& in, float) {
        const float x = in[0].value_or(0.0f);
        if (x > w.peak) w.peak = x;
        if (w.open && x < state.low.value) {
            w.open = false;
        } else if (!w.open && x > state.high.value) {
            w.open = true;
            pending = false;
            fired = true;
            return {1.0f};
        }
        const bool press = pending;
        pending = false;
        if (press) fired = true;
        return {press ? 1.0f : 0.0f};
    }
    void pre_block(std::span<Watch> lanes) {
        for (Watch& w : lanes) w.peak = 0.0f;
    }
    void set_watch(bool q) { quiet = q; }
    void after_block(std::span<const Watch> lanes, std::uint64_t live) {
        if (quiet) return;
        float largest = 0.0f;
        for (std::size_t i = 0; i < live && i < lanes.size(); ++i) largest = std::max(largest, lanes[i].peak);
        display = largest;
    }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    void on_toggle_changed(ToggleId id, bool on) {
        if (id.value == 0 && on) pending = true;
    }
};

}  // namespace vantel_dsp::modules::trigger

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::trigger::Trigger, 1, 1>;
