/*
 * Each tick adopts the new target, then closes a share of the remaining distance that depends on
 * the elapsed time. The caller keeps ticking while it returns true; a snap ends the motion and
 * clears both flags.
 */
#include "vantel/cord/animation.hpp"

#include <cmath>

#include "vantel/cord/tuning.hpp"

namespace vantel::cord {

namespace {
constexpr float kSettle = 0.5f;  // canvas units
}

bool CordAnimState::tick(const RouteShape& new_target, float dt_ms, const RouteTuning& tuning) {
    const Regime r = regime_of(new_target);
    float T;
    if (r != regime) {
        transition = true;
        T = tuning.thresholds.transition_ms;
    } else {
        // A regime change keeps its own time constant on later ticks, until a snap clears the
        // flag.
        T = transition ? tuning.thresholds.transition_ms : tuning.thresholds.anim_ms;
    }
    regime = r;
    target = new_target;

    auto snap = [&] {
        current = target;
        animating = false;
        transition = false;
        return false;
    };
    if (T <= 0.0f) return snap();

    if (route_distance(current, target) >= kSettle)
        animating = true;
    else if (!animating)
        return snap();

    // With dt_ms 16 and T 100, k is about 0.15.
    const float k = 1.0f - std::exp(-dt_ms / T);
    current.points[0] = target.points[0];
    current.points[6] = target.points[6];
    for (std::size_t i = 1; i <= 5; ++i) {
        Point& p = current.points[i];
        const Point q = target.points[i];
        p = {p.x + (q.x - p.x) * k, p.y + (q.y - p.y) * k};
    }
    current.sub_class = target.sub_class;
    current.mirrored = target.mirrored;
    current.swapped = target.swapped;

    if (route_distance(current, target) >= kSettle) return true;
    return snap();
}

}  // namespace vantel::cord
