#include "vantel/utils/zoom.hpp"

#include <algorithm>
#include <array>

namespace vantel::utils::zoom {

namespace {

constexpr std::array<float, 15> kStops{0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f,  1.75f, 2.0f,
                                       2.25f, 2.5f, 3.0f,  4.0f, 6.0f,  10.0f, 16.0f};
// A zoom this close to a stop counts as standing on it, so a step always moves to a new stop.
constexpr float kOnStop = 0.0001f;

}  // namespace

float clamp(float zoom) { return std::clamp(zoom, kMin, kMax); }

float clamp_ln(float ln_zoom) { return std::clamp(ln_zoom, kLnMin, kLnMax); }

float step(float zoom, int steps) {
    float z = clamp(zoom);
    // The loops end at the ladder's ends, so a huge step count costs no more than the ladder.
    for (int i = 0; i < steps && z < kMax; ++i) {
        const auto* up = std::upper_bound(kStops.begin(), kStops.end(), z + kOnStop);
        z = up == kStops.end() ? kMax : *up;
    }
    for (int i = 0; i > steps && z > kMin; --i) {
        const auto* down = std::lower_bound(kStops.begin(), kStops.end(), z - kOnStop);
        z = down == kStops.begin() ? kMin : *(down - 1);
    }
    return z;
}

}  // namespace vantel::utils::zoom
