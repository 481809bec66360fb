#pragma once
// The Stack kind: widens a stream to at least the channels, voices and unison copies its
// settings ask for; every output lane repeats one input lane, each axis index wrapped around the
// input's count on that axis.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"
#include "vantel_dsp/modules/shared/lane_reshape.hpp"

namespace vantel_dsp::modules::stack {

using vantel_core::param::ClampedU16;
using vantel_core::param::ParamId;

enum class VoiceStack : std::uint8_t { One, Two, Three, Four, Five, Six, Seven, Eight, Ten, Twelve, Sixteen };

// The voices each variant stands for, by variant index.
inline constexpr std::array<std::uint16_t, 11> VOICE_COUNTS{1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 16};

struct State final : module::settings::Settings<State> {
    ClampedU16 channels = ClampedU16::make(1, 1, 2);
    VoiceStack voices = VoiceStack::One;
    ClampedU16 unison = ClampedU16::make(1, 1, 32);

    template <class V>
    void fields(V& v) {
        v.required("channels", channels);
        v.required("voices", voices);
        v.required("unison", unison);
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

struct Stack : LaneReshape {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Stack;
    static constexpr module::Hooks HOOKS{module::Hook::ShapeRule};
    using State = ::vantel_dsp::modules::stack::State;

    State state;

    std::optional<std::uint64_t> process_wide(module::io::WideContext<1, 1>& ctx) const;
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        using R = ::vantel_dsp::shape_rule::AxisRule;
        return ::vantel_dsp::shape_rule::ShapeRule{
            R::AtLeast{state.channels.value, ParamId{0}},
            R::AtLeastListed{static_cast<std::uint16_t>(state.voices), ParamId{1}, VOICE_COUNTS},
            R::AtLeast{state.unison.value, ParamId{2}}};
    }
};

}  // namespace vantel_dsp::modules::stack

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::stack::VoiceStack> {
    static constexpr std::string_view name = "VoiceStack";
    static constexpr std::array<std::string_view, 11> variants{"One",   "Two",   "Three", "Four",   "Five",   "Six",
                                                               "Seven", "Eight", "Ten",   "Twelve", "Sixteen"};
};

extern template class VANTEL_PACK_OF(vantel_dsp::modules::stack::Stack);
