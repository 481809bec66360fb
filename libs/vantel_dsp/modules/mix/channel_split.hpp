#pragma once
// The ChannelSplit kind: a stereo stream becomes its left and its right channel.
#include <cstdint>
#include <optional>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::channel_split {

using State = module::settings::EmptyState;

struct ChannelSplit {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::ChannelSplit;
    static constexpr module::Hooks HOOKS{module::Hook::ShapeRule};
    using State = ::vantel_dsp::modules::channel_split::State;

    State state;

    // Inside a feedback loop the channels are not told apart: both sides carry the lane.
    module::processor::Outputs<2> tick(const module::processor::Inputs<1>& in, float) const {
        const float x = in[0].value_or(0.0f);
        return {x, x};
    }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its input.
        return 0;
    }
    // Publishes every lane of the module on both outputs; lanes the input cannot fill are
    // silent rather than left over from an earlier block.
    std::optional<std::uint64_t> process_wide(module::io::WideContext<1, 2>& ctx) const;
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        using R = ::vantel_dsp::shape_rule::AxisRule;
        return ::vantel_dsp::shape_rule::ShapeRule{R::Fixed{1}, R::Keep{}, R::Keep{}};
    }
};

}  // namespace vantel_dsp::modules::channel_split

extern template class VANTEL_PACK_OF(vantel_dsp::modules::channel_split::ChannelSplit);
