#pragma once
// A handle of the AD and ADSR envelope display and the parameter it drags: what the envelope core
// reads the stages by, and what the panels declare.
#include <cstdint>

#include "vantel_core/param.hpp"

namespace vantel_dsp::modules::envelope {

struct Handle {
    std::uint8_t kind = 0;  // 0 a stage's end, 1 a stage's bend, 2 the sustain level
    std::uint8_t stage = 0;
    vantel_core::param::ParamId param{};
    constexpr bool operator==(const Handle&) const = default;
};

}  // namespace vantel_dsp::modules::envelope
