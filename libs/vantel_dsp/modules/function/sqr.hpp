/*
 * Turns a phase into a two-level wave by one comparison, with the same map serving single samples
 * and whole blocks. The phase is not wrapped first: 0.25 gives +1 and 0.5 gives -1, but 1.25 also
 * gives -1 and every negative phase gives +1.
 */
#pragma once
// The Sqr kind: its settings record and its processor.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/function/pointwise.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::sqr {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

using State = module::settings::EmptyState;

struct Sqr {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Sqr;
    using State = ::vantel_dsp::modules::sqr::State;

    State state;

    // NaN is not below 0.5, so it gives -1.
    static float level(float x) { return x < 0.5f ? 1.0f : -1.0f; }
    module::processor::Outputs<1> tick(const module::processor::Inputs<1>& in, float) const {
        // Without an input the answer is what level gives phase 0.
        return {in[0] ? level(*in[0]) : 1.0f};
    }
    std::optional<std::uint64_t> process_wide(module::io::WideContext<1, 1>& ctx) const {
        // map_block declines a block without an input, which leaves the unplugged value to tick.
        // level takes only a float, so map_run goes one value at a time.
        return pointwise::map_block(ctx, level);
    }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
};

}  // namespace vantel_dsp::modules::sqr

extern template class VANTEL_PACK_OF(vantel_dsp::modules::sqr::Sqr);
