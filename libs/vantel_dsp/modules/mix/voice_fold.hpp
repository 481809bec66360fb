#pragma once
// The VoiceFold kind: the sum of all voices of a stream, per unison copy and channel.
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

namespace vantel_dsp::modules::voice_fold {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

using State = module::settings::EmptyState;

struct VoiceFold : LaneReshape {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::VoiceFold;
    static constexpr module::Hooks HOOKS{module::Hook::ShapeRule};
    // It reads the voice masks' further word (voices 64 to 127).
    static constexpr bool FOLLOWS_VOICES_PAST_64 = true;
    using State = ::vantel_dsp::modules::voice_fold::State;

    State state;

    std::optional<std::uint64_t> process_wide(module::io::WideContext<1, 1>& ctx) const;
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        using R = ::vantel_dsp::shape_rule::AxisRule;
        return ::vantel_dsp::shape_rule::ShapeRule{R::Keep{}, R::Fixed{1}, R::Keep{}};
    }
};

// The long lists' walk in its AVX encoding from now on where `wanted` and the processor has it;
// answers whether it is taken (a test's choice of encoding).
bool take_avx_kernels(bool wanted) noexcept;

}  // namespace vantel_dsp::modules::voice_fold

extern template class VANTEL_PACK_OF(vantel_dsp::modules::voice_fold::VoiceFold);
