#pragma once
// The static policy of one input port of a kind: its attenuator and how many cords it takes.
#include <cstdint>

#include "vantel_dsp/atten.hpp"

namespace vantel_dsp::module {

enum class AttenKind : std::uint8_t { Absent, Unipolar, Bipolar };

struct InputPolicy {
    AttenKind atten = AttenKind::Absent;
    AttenReadout readout = AttenReadout::Plain;
    float max = 0.0f;
    float initial = 0.0f;
    AttenTaper taper{};
    std::uint32_t max_cords = 1;

    bool is_multi_cord() const { return max_cords >= 2; }
    bool operator==(const InputPolicy&) const = default;
};

}  // namespace vantel_dsp::module
