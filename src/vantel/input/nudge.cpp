/*
 * Turns wheel input into the amounts a drag would give, and decides whether a held control's state
 * carries over to a new nudge.
 */
#include "vantel/input/nudge.hpp"

namespace vantel::input::nudge {

bool Hand::carries(const Hand& fresh) const {
    if (v.index() != fresh.v.index()) return false;
    if (const auto* s = std::get_if<Spinner>(&v)) return s->half == std::get<Spinner>(fresh.v).half;
    return true;
}

Amount wheel_amount(const wheel::Wheel& wheel, wheel::NotchCoalescer& notches, wheel::time_point now,
                    std::uint32_t control_wheel_step, float scale_factor) {
    if (wheel.kind == wheel::WheelKind::Pixels) return drag_amount(wheel.dx / scale_factor, wheel.dy / scale_factor);
    const float v = wheel.dy != 0.0f ? wheel.dy : wheel.dx;
    if (v == 0.0f) return {true, 0, 0.0f, 0.0f};
    const bool up = v < 0.0f;
    // Only the step is coalesced: a repeat within the gap gives 0 here, yet x and y below still
    // carry its travel.
    const int step = notches.steps(up ? wheel::Direction::Up : wheel::Direction::Down, now) ? (up ? 1 : -1) : 0;
    const auto k = static_cast<float>(control_wheel_step);
    return {true, step, -v * k, v * k};
}

}  // namespace vantel::input::nudge
