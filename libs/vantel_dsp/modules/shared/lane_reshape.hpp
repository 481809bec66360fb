#pragma once
// What the kinds share that only reshape the lanes of one input into one output (Fold, UnisonFold,
// VoiceFold, Stack, StereoUnison): their block work is their own `process_wide`; inside a feedback
// loop, where lanes are run one at a time, nothing is summed, copied or split and each lane passes
// its input through; and they keep no voices of their own.
#include <cstdint>

#include "vantel_dsp/module/processor.hpp"
#include "vantel_dsp/stream.hpp"

namespace vantel_dsp::modules {

struct LaneReshape {
    module::processor::Outputs<1> tick(const module::processor::Inputs<1>& in, float) const {
        return {in[0].value_or(0.0f)};
    }
    std::uint64_t live_voices(const stream::StreamShape&) const { return 0; }
};

}  // namespace vantel_dsp::modules
