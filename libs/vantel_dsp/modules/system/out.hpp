#pragma once
// The Out kind: its settings record and its processor.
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

namespace vantel_dsp::modules::out {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

using State = module::settings::EmptyState;

struct Out {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Out;
    using State = ::vantel_dsp::modules::out::State;

    State state;

    module::processor::Outputs<0> tick(const module::processor::Inputs<1>&, float) const { return {}; }
    // The whole block at once: a sink writes nothing and keeps nothing, so its block is done
    // without resolving its input for the per-sample loops.
    std::optional<std::uint64_t> process_wide(module::io::WideContext<1, 0>& ctx) const { return ctx.lanes; }
    std::uint64_t live_voices(const stream::StreamShape&) const {
        // Busy only through its inputs.
        return 0;
    }
};

}  // namespace vantel_dsp::modules::out

extern template class VANTEL_PACK_OF(vantel_dsp::modules::out::Out);
