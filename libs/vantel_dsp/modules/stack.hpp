/*
 * Copies its one input to its one output unchanged; the settings never touch the samples.
 * Channels, voices and unison act through shape_rule, which hands each to its own axis as a lower
 * bound, together with the parameter id that sets it. State numbers those parameters in
 * each_param, so the two must agree.
 */
#pragma once
// The Stack kind: its settings record and its processor.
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

namespace vantel_dsp::modules::stack {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

// A value is a place in the selector, not a count: V10 is 8 and V16 is 10. Adding or moving one
// means changing kVoiceCounts, the 11 in choice and the names in stack.cpp alike.
enum class VoiceCount : std::uint8_t { V1, V2, V3, V4, V5, V6, V7, V8, V10, V12, V16 };

struct State final : module::settings::Settings<State> {
    ClampedU16 channels = ClampedU16::make(1, 1, 2);
    VoiceCount voices = VoiceCount::V1;
    ClampedU16 unison = ClampedU16::make(1, 1, 32);

    template <class V>
    void fields(V& v) {
        v("channels", channels);
        v("voices", voices);
        v("unison", unison);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, channels);
        v(1, choice<11>(voices));
        v(2, unison);
    }
    bool operator==(const State&) const = default;
};

struct Stack {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Stack;
    using State = ::vantel_dsp::modules::stack::State;

    State state;
    // The voice counts the selector offers, by index.
    static constexpr std::array<std::uint16_t, 11> kVoiceCounts{1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 16};

    // An absent input reads as 0.
    module::processor::Outputs<1> tick(const module::processor::Inputs<1>& in, float) const {
        return {in[0].value_or(0.0f)};
    }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        using R = ::vantel_dsp::shape_rule::AxisRule;
        // Voices go as a selector index with the list to look it up in: V12 gives 9, and
        // kVoiceCounts[9] is 12.
        return ::vantel_dsp::shape_rule::ShapeRule{R::AtLeast{state.channels.value, ParamId{0}}, R::AtLeastListed{static_cast<std::uint16_t>(state.voices), ParamId{1}, kVoiceCounts}, R::AtLeast{state.unison.value, ParamId{2}}};
    }
};

}  // namespace vantel_dsp::modules::stack

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::stack::Stack, 1, 1>;
