/*
 * Averages two inputs into one output sample by sample, carrying nothing from one call to the
 * next, while its shape rule fixes the first axis at 2 and keeps the other two.
 */
#pragma once
// The ChannelMerge kind: its settings record and its processor.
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

namespace vantel_dsp::modules::channel_merge {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

using State = module::settings::EmptyState;

struct ChannelMerge {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::ChannelMerge;
    using State = ::vantel_dsp::modules::channel_merge::State;

    State state;

    // An input without a value counts as 0 but the half gain stays: 0.8 alone gives 0.4, while 0.8
    // and 0.4 give 0.6.
    module::processor::Outputs<1> tick(const module::processor::Inputs<2>& in, float) const {
        return {(in[0].value_or(0.0f) + in[1].value_or(0.0f)) * 0.5f};
    }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        using R = ::vantel_dsp::shape_rule::AxisRule;
        return ::vantel_dsp::shape_rule::ShapeRule{R::Fixed{2}, R::Keep{}, R::Keep{}};
    }
};

}  // namespace vantel_dsp::modules::channel_merge

// Stops including files from instantiating the pack implicitly; channel_merge.cpp holds the one
// explicit instantiation, whose arguments must match these.
extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::channel_merge::ChannelMerge, 2, 1>;
