#pragma once
// A cord's attenuator works in knob travel 0..1; the taper turns travel into the magnitude of
// the coefficient and back, and the readout formats a coefficient for the badge over its port.
#include <cstdint>
#include <string>
#include <variant>

namespace vantel_dsp {

struct AttenTaper {
    struct Linear {
        bool operator==(const Linear&) const = default;
    };
    // Two straight pieces meeting at (travel, value).
    struct Knee {
        float travel = 0.5f;
        float value = 1.0f;
        bool operator==(const Knee&) const = default;
    };
    std::variant<Linear, Knee> v;

    // Knob travel of a coefficient magnitude, for an attenuator whose largest magnitude is `max`.
    float travel(float magnitude, float max) const;
    // Coefficient magnitude of a knob travel (clamped into 0..1).
    float magnitude(float travel, float max) const;

    bool operator==(const AttenTaper&) const = default;
};

enum class AttenReadout : std::uint8_t { Plain, Percent, Semitones, Octaves, Degrees };

// The badge text of `value`, right-aligned to the width `reference` takes, so the badge keeps
// its width as the coefficient changes.
std::string format(AttenReadout readout, float value, float reference);

}  // namespace vantel_dsp
