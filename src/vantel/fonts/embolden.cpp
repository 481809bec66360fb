#include "vantel/fonts/embolden.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "vantel_core/fatal.hpp"

namespace vantel::fonts {

float EmboldenProfile::amount(float px) const {
    const float t = (start_px - px) / (start_px - full_px);
    // A ramp without length gives an infinite or undefined quotient: only the sizes below it
    // (+inf) take the full amount.
    if (std::isnan(t) || t <= 0.0f) return 0.0f;
    return std::max(0.0f, std::min(t, 1.0f) * max_px);
}

const EmboldenProfile& FamilyEmbolden::for_weight(int weight) const {
    switch (weight) {
        case 200: return extra_light;
        case 300: return light;
        case 500: return medium;
        default: return regular;
    }
}

const FamilyEmbolden& EmboldenConfig::for_family(std::string_view family) const {
    if (family == kMonoFamily) return mono;
    if (family == kDisplayFamily) return display;
    vantel_core::fatal("no stem darkening for font family " + std::string(family));
}

}  // namespace vantel::fonts
