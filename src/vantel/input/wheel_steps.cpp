/*
 * Turns wheel and trackpad deltas into whole steps, zoom changes or pans. Notches that count as
 * steps pass through a coalescer that drops quick repeats in the same direction, while pixel
 * deltas act in proportion or add up in a remainder. An empty result means that nothing moves.
 */
#include "vantel/input/wheel_steps.hpp"

#include <cmath>
#include <numbers>

namespace vantel::input::wheel {

bool NotchCoalescer::steps(Direction direction, time_point now) {
    // A dropped notch leaves last_ alone, so the gap runs from the last notch that counted and a
    // steady fast scroll still gets through at intervals.
    if (last_ && last_->direction == direction && now - last_->at < kNotchGap) return false;
    last_ = Last{now, direction};
    return true;
}

Steps Stepper::take(WheelKind kind, float delta, float step_length, float scale_factor, time_point now) {
    if (kind == WheelKind::Pixels) {
        const float length = step_length == 0.0f ? 1.0f : step_length;
        remainder_ += delta / scale_factor;
        const float count = std::trunc(remainder_ / length);
        // Keeps the travel short of a step, with its sign: 50 logical pixels at a length of 20
        // give 2 steps and leave 10.
        remainder_ -= length * count;
        if (count == 0.0f || !std::isfinite(count)) return {};
        return {static_cast<std::uint32_t>(std::fabs(count)), count > 0.0f ? Direction::Down : Direction::Up};
    }
    if (delta == 0.0f) return {};
    const Direction d = delta > 0.0f ? Direction::Down : Direction::Up;
    if (!notches_.steps(d, now)) return {};
    return {1, d};
}

float zoom_change(float dy, float scale_factor, const WheelTuning& tuning) {
    // Scrolling down by speed() logical pixels gives -ln 2 with zooms_in set, and +ln 2 without.
    const float change = dy / scale_factor * -std::numbers::ln2_v<float> / tuning.speed();
    return tuning.zooms_in ? change : -change;
}

namespace {

// Notches become pixels first: a notch is `wheel_step` logical pixels.
graphics::Point pixels_of(const Wheel& wheel, const WheelTuning& tuning, float scale_factor) {
    if (wheel.kind == WheelKind::Pixels) return {wheel.dx, wheel.dy};
    // The step is in logical pixels, so the scale factor brings notches to the physical pixels of
    // trackpad deltas.
    const float k = tuning.step() * scale_factor;
    return {wheel.dx * k, wheel.dy * k};
}

}  // namespace

CanvasScroll canvas_scroll(const Wheel& wheel, ScrollGesture gesture, const WheelTuning& tuning,
                           NotchCoalescer& notches, time_point now, float scale_factor) {
    switch (gesture) {
        case ScrollGesture::Zoom:
            if (wheel.dy == 0.0f) return {};
            if (wheel.kind == WheelKind::Notches) {
                // Scrolling down zooms out with ZoomsIn. One notch is one step, whatever its size.
                const bool down = wheel.dy > 0.0f;
                if (!notches.steps(down ? Direction::Down : Direction::Up, now)) return {};
                const int step = down == tuning.zooms_in ? -1 : 1;
                return {CanvasScroll::ZoomSteps{step}};
            }
            return {CanvasScroll::ZoomBy{zoom_change(wheel.dy, scale_factor, tuning)}};
        case ScrollGesture::Pan: {
            const graphics::Point p = pixels_of(wheel, tuning, scale_factor);
            if (p.x == 0.0f && p.y == 0.0f) return {};
            return {CanvasScroll::PanBy{p}};
        }
        case ScrollGesture::PanHorizontal: {
            const graphics::Point p = pixels_of(wheel, tuning, scale_factor);
            // Sideways travel wins; vertical travel is turned sideways only when there is none.
            if (p.x != 0.0f) return {CanvasScroll::PanBy{{p.x, 0.0f}}};
            if (p.y != 0.0f) return {CanvasScroll::PanBy{{p.y, 0.0f}}};
            return {};
        }
    }
    return {};
}

std::optional<float> pinch(double delta) {
    // A delta of -1 or less has no finite logarithm and ends up as none, as does 0.
    const auto c = static_cast<float>(std::log(1.0 + delta));
    if (c == 0.0f || !std::isfinite(c)) return std::nullopt;
    return c;
}

}  // namespace vantel::input::wheel
