#pragma once
// The Trigger kind: a gate becomes a trigger on every rise past the upper threshold (opening)
// after a fall below the lower one (shutting), and its panel button throws one by hand. The panel
// shows the block's input level on the threshold range and flashes a lamp on every trigger.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::trigger {

using vantel_core::param::ClampedF32;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    // The name a saved text may put before its parenthesis.
    static constexpr const char* record_name = "__RawState";
    ClampedF32 low = ClampedF32::make(0.375f, 0.0f, 1.0f);
    ClampedF32 high = ClampedF32::make(0.625f, 0.0f, 1.0f);
    std::uint16_t size = 3;
    // The last value written to toggle 0; never saved.
    bool pressed = false;

    template <class V>
    void fields(V& v) {
        v.required("low", low);
        v.required("high", high);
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
    static constexpr module::Hooks HOOKS{module::Hook::PreBlock,        module::Hook::PostBlock,
                                         module::Hook::OnToggleChanged, module::Hook::ReadBlock,
                                         module::Hook::SetWatch,        module::Hook::ServiceView,
                                         module::Hook::SizeView,        module::Hook::ReconfigureView};
    using State = ::vantel_dsp::modules::trigger::State;
    using LaneState = Watch;

    Trigger();
    Trigger(Trigger&&) noexcept;
    Trigger& operator=(Trigger&&) noexcept;
    ~Trigger();

    State state;
    // A press from the panel not yet put out; it goes to the first lane ticked.
    bool pending = false;
    // Some lane triggered since the block's lamp word was recorded.
    bool fired = false;
    // The input level of the last finished block, for the range control.
    float level = 0.0f;
    bool unwatched = false;

    module::processor::Outputs<1> tick_mut(Watch& lane, const module::processor::Inputs<1>& in, float);
    // The button works unpatched: the module runs its own voices.
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    void on_toggle_changed(ToggleId id, bool on) {
        if (id.value == 0 && on) pending = true;
    }

    void pre_block(std::span<Watch> lanes);
    void post_block(std::span<const float> block, std::uint64_t live_lanes);
    void read_block(const ReadingSpan& span, ViewBufferPool<float>& pool);
    void service_view(std::uint64_t at_seconds, std::uint32_t at_nanos, ViewSink& sink);
    void size_view(const CallbackSize& size);
    module::RetiredReadings reconfigure_view(const CallbackSize& size);
    void set_watch(bool quiet);

private:
    struct Readings;
    std::unique_ptr<Readings> readings_;
    // The largest input of the running block over the lanes that ran (the level's source).
    float block_peak_ = 0.0f;
};

}  // namespace vantel_dsp::modules::trigger

extern template class VANTEL_PACK_OF(vantel_dsp::modules::trigger::Trigger);
