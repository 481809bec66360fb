#pragma once
// Everything that shapes and animates the drawn cords, kept in "vantel-cord-tuning.vset".
#include <string>
#include <string_view>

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

    template <class V>
    void fields(V& v) {
        v("k_min", k_min);
        v("ed1_0_tilt_cs", ed1_0_tilt_cs);
        v("ed0_1_back_to_back", ed0_1_back_to_back);
        v("ed0_m1_high_coax", ed0_m1_high_coax);
        v("ed0_m1_tilted_cs", ed0_m1_tilted_cs);
        v("anim_ms", anim_ms);
        v("transition_ms", transition_ms);
    }
};

struct RouteTuning {
    Thresholds thresholds;
    CoefficientTable coefficients;  // a copy of the embedded defaults
    bool operator==(const RouteTuning&) const = default;

    template <class V>
    void fields(V& v) {
        v("thresholds", thresholds);
        v("coefficients", coefficients);
    }
};

// The text of "vantel-cord-tuning.vset" and back. Reading refuses the whole file on any error
// (the loader then keeps the defaults); a table that lacks sub-classes takes them from the
// embedded defaults, since every route needs its sub-class; numbers that are not finite are
// refused like any other bad value.
std::string tuning_to_text(const RouteTuning& tuning);
vantel_core::Result<RouteTuning> tuning_from_text(std::string_view text);

}  // namespace vantel::cord
