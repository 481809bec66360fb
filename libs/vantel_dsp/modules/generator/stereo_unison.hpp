/*
 * Settings become a list of left and right offsets, and the kind adds that list to its input to
 * fill two output lanes per copy. The shape rule announces the same widening that the processing
 * writes, so the two must change together.
 */
#pragma once
// The StereoUnison kind: up to 16 evenly laid out copies of every voice, each put out as a left
// and a right pitch pulled apart by the spread.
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
#include "vantel_dsp/modules/shared/lane_reshape.hpp"

namespace vantel_dsp::modules::stereo_unison {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

struct State final : module::settings::Settings<State> {
    // The upper limit of 16 equals the room in CopyList::copies.
    ClampedU8 count = ClampedU8::make(3, 1, 16);
    // In pitch CV, where 1 is an octave: 0.01 is 12 cents, and the limit of 0.1 is 120.
    ClampedF32 detune = ClampedF32::make(0.01f, 0.0f, 0.1f);
    ClampedF32 spread = ClampedF32::make(1.0f, 0.0f, 1.0f);

    template <class V>
    void fields(V& v) {
        v.required("count", count);
        v.required("detune", detune);
        v.required("spread", spread);
    }
    // These ids are what the panel's knobs and the shape rule's ParamId{0} refer to, so their
    // numbering must stay in step with both.
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, count);
        v(1, detune);
        v(2, spread);
    }
    bool operator==(const State&) const = default;
};

// Left and right pitch offsets of one copy.
struct CopyParams {
    float left = 0.0f;
    float right = 0.0f;
    bool operator==(const CopyParams&) const = default;
};

struct CopyList {
    std::array<CopyParams, 16> copies{};
    // Entries from here on stay zero and are not read by process_wide.
    std::size_t count = 0;

    static CopyList of(const State& state) noexcept;
};

struct StereoUnison : LaneReshape {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::StereoUnison;
    static constexpr module::Hooks HOOKS{module::Hook::ShapeRule};
    using State = ::vantel_dsp::modules::stereo_unison::State;

    State state;

    // Answers the number of lanes filled, at most the capacity, or none when the input or the
    // output is absent.
    std::optional<std::uint64_t> process_wide(module::io::WideContext<1, 1>& ctx) const;
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        using R = ::vantel_dsp::shape_rule::AxisRule;
        // Two sides times the count: at count 3 a voice takes 6 lanes, as process_wide lays them
        // out.
        return ::vantel_dsp::shape_rule::ShapeRule{R::Fixed{2}, R::Keep{}, R::Multiply{state.count.value, ParamId{0}}};
    }
};

}  // namespace vantel_dsp::modules::stereo_unison

extern template class VANTEL_PACK_OF(vantel_dsp::modules::stereo_unison::StereoUnison);
