#pragma once
// Eases a cord's drawn route toward the route its ends call for, so that a change of regime
// (another sub-class, a mirrored or swapped frame) glides instead of jumping.
#include "vantel/cord/route.hpp"

namespace vantel::cord {

struct RouteTuning;

struct Regime {
    SubClass sub_class = SubClass::RightTilt;
    bool mirrored = false;
    bool swapped = false;
    bool operator==(const Regime&) const = default;
};

inline Regime regime_of(const RouteShape& s) { return {s.sub_class, s.mirrored, s.swapped}; }

struct CordAnimState {
    RouteShape current;
    RouteShape target;
    Regime regime;
    bool animating = false;
    bool transition = false;

    static CordAnimState settled(const RouteShape& shape) {
        return CordAnimState{shape, shape, regime_of(shape), false, false};
    }

    // True while the drawn route is still easing toward the target.
    bool tick(const RouteShape& new_target, float dt_ms, const RouteTuning& tuning);
};

}  // namespace vantel::cord
