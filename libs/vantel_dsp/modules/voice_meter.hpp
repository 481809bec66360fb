#pragma once
// The VoiceMeter kind: its settings record and its processor.
// Its signal processing is still to come; until then the processor keeps the settings,
// answers the module interface and outputs nothing.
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

namespace vantel_dsp::modules::voice_meter {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;

using State = module::settings::EmptyState;

struct VoiceMeter {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::VoiceMeter;
    using State = ::vantel_dsp::modules::voice_meter::State;

    State state;

    module::processor::Outputs<0> tick(const module::processor::Inputs<1>&, float) const {
        return {};
    }
    std::uint64_t live_voices(const stream::StreamShape& shape) const { return shape.voices; }
};

}  // namespace vantel_dsp::modules::voice_meter

extern template class vantel_dsp::module::ModulePack<vantel_dsp::modules::voice_meter::VoiceMeter, 1, 0>;
