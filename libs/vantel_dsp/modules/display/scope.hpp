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
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/modules/display/view_tap.hpp"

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
        v(0, slow);
    }
    bool operator==(const State&) const = default;
};

struct Scope {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Scope;
    using State = ::vantel_dsp::modules::scope::State;
    // One lane: the sum of whatever arrives.
    static constexpr std::array<module::processor::LaneTake, 1> LANE_TAKES{module::processor::LaneTake::SumLanes};

    State state;
    view_tap::ViewTap tap;
    bool unwatched = false;
    std::uint64_t lanes = 1;
    float rate = 44100.0f;

    // The output itself is silent: cords from it are wired to the input's source.
    module::processor::Outputs<1> tick_mut(module::processor::NoLaneState&, const module::processor::Inputs<1>& in,
                                           float) {
        if (!unwatched) tap.push(in[0].value_or(0.0f));
        return {0.0f};
    }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const { return module::fixed_shape(1, 1, 1); }
    void set_input_lanes(std::uint64_t n) { lanes = n > 1 ? n : 1; }
    void set_sample_rate(float r) { rate = r; }

    void read_block(const ReadingSpan& span, ViewBufferPool<float>&) { tap.anchor_at(span); }
    void service_view(std::uint64_t, std::uint32_t, ViewSink& sink);
    void size_view(const CallbackSize& size) { tap.size(size); }
    module::RetiredReadings reconfigure_view(const CallbackSize& size) { return {tap.reconfigure(size)}; }
    void set_watch(bool quiet) {
        unwatched = quiet;
        if (quiet) tap.close();
    }
};

}  // namespace vantel_dsp::modules::scope

extern template class VANTEL_PACK_OF(vantel_dsp::modules::scope::Scope);
