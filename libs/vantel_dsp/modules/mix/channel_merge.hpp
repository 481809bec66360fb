#pragma once
// The ChannelMerge kind: a left and a right stream become one stream of stereo pairs.
#include <cstdint>
#include <optional>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::channel_merge {

using State = module::settings::EmptyState;

struct ChannelMerge {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::ChannelMerge;
    static constexpr module::Hooks HOOKS{module::Hook::ShapeRule};
    using State = ::vantel_dsp::modules::channel_merge::State;

    State state;

    // Inside a feedback loop the lanes keep their count, so the two sides can only be mixed.
    module::processor::Outputs<1> tick(const module::processor::Inputs<2>& in, float) const {
        return {(in[0].value_or(0.0f) + in[1].value_or(0.0f)) * 0.5f};
    }
    // Every lane of the module is written whenever either side is live, whatever the live
    // voice counts of the sources.
    void begin_lanes_block() {}
    std::uint64_t block_lanes(std::uint64_t input_voices, const stream::StreamShape&, std::uint64_t capacity) const {
        return input_voices == 0 ? 0 : capacity;
    }
    std::optional<std::uint64_t> process_wide(module::io::WideContext<2, 1>& ctx) const;
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        using R = ::vantel_dsp::shape_rule::AxisRule;
        return ::vantel_dsp::shape_rule::ShapeRule{R::Fixed{2}, R::Keep{}, R::Keep{}};
    }
};

}  // namespace vantel_dsp::modules::channel_merge

extern template class VANTEL_PACK_OF(vantel_dsp::modules::channel_merge::ChannelMerge);
