#pragma once
// The static description of a cord attenuator: its taper and how its badge reads.
#include <cstdint>
#include <variant>

namespace vantel_dsp::atten {

// How knob travel maps to the coefficient's magnitude.
struct AttenTaper {
    struct Linear {
        bool operator==(const Linear&) const = default;
    };
    // Two straight pieces meeting at (travel, value).
    struct Knee {
        float travel = 0.0f;
        float value = 0.0f;
        bool operator==(const Knee&) const = default;
    };
    std::variant<Linear, Knee> form{Linear{}};
    bool operator==(const AttenTaper&) const = default;
};

enum class AttenReadout : std::uint8_t { Plain = 0, Percent = 1, Semitones = 2, Octaves = 3, Degrees = 4 };

}  // namespace vantel_dsp::atten
