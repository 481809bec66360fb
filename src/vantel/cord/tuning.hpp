#pragma once
// Everything that shapes and animates the drawn cords, kept in "vantel-cord-tuning.vset".
#include "vantel/cord/coefficients.hpp"

namespace vantel::cord {

struct Thresholds {
    float k_min = 0.049f;
    float ed1_0_tilt_cs = -0.05f;
    float ed0_1_back_to_back = -0.1f;
    float ed0_m1_high_coax = 0.82f;
    float ed0_m1_tilted_cs = 0.416f;
    float anim_ms = 0.0f;
    float transition_ms = 200.0f;
    bool operator==(const Thresholds&) const = default;
};

struct RouteTuning {
    Thresholds thresholds;
    CoefficientTable coefficients;  // a copy of the embedded defaults
    bool operator==(const RouteTuning&) const = default;
};

}  // namespace vantel::cord
