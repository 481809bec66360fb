#pragma once
// How wheel notches and trackpad pixels become steps, zoom changes and pans. A mouse wheel often
// reports one physical notch as a burst of events; the coalescer keeps such a burst to one step.
#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

#include "vantel/input/wheel.hpp"
#include "vantel/utils/view.hpp"

namespace vantel::input::wheel {

using time_point = std::chrono::steady_clock::time_point;

enum class Direction : std::uint8_t { Up, Down };

// Notches closer together than this, in one direction, count once.
inline constexpr std::chrono::milliseconds kNotchGap{50};

class NotchCoalescer {
public:
    // Whether the notch counts; a rejected notch leaves the last accepted one in place.
    bool steps(Direction direction, time_point now);

private:
    struct Last {
        time_point at;
        Direction direction;
    };
    std::optional<Last> last_;
};

// Steps from a wheel: whole notches one at a time, pixels gathered until they make a step.
struct Steps {
    std::uint32_t count = 0;
    std::optional<Direction> direction;  // none: no step
    bool operator==(const Steps&) const = default;
};

class Stepper {
public:
    // `step_length` pixels (logical) make one step; a length of 0 counts as 1.
    Steps take(WheelKind kind, float delta, float step_length, float scale_factor, time_point now);

private:
    NotchCoalescer notches_;
    float remainder_ = 0.0f;
};

// The pointer settings the wheel and the drag-zoom read. A hand-edited settings file may hold 0
// for either count; the arithmetic then takes 1 (the stored value stays as it is).
struct WheelTuning {
    bool zooms_in = true;  // scrolling up (or dragging up) zooms in
    std::uint32_t zoom_speed = 70;
    std::uint32_t wheel_step = 48;
    float speed() const noexcept { return zoom_speed == 0 ? 1.0f : static_cast<float>(zoom_speed); }
    float step() const noexcept { return wheel_step == 0 ? 1.0f : static_cast<float>(wheel_step); }
};

// The zoom change, natural-log units, of moving `dy` physical pixels down: `zoom_speed` logical
// pixels halve the zoom (they double it with the direction reversed).
float zoom_change(float dy, float scale_factor, const WheelTuning& tuning);

// What a scroll does to the canvas: zoom steps along the ladder, a zoom change in natural-log
// units, a pan in physical pixels, or nothing.
struct CanvasScroll {
    struct Nothing {
        bool operator==(const Nothing&) const = default;
    };
    struct ZoomSteps {
        int steps = 0;
        bool operator==(const ZoomSteps&) const = default;
    };
    struct ZoomBy {
        float change = 0.0f;
        bool operator==(const ZoomBy&) const = default;
    };
    struct PanBy {
        graphics::Point offset{};
        bool operator==(const PanBy&) const = default;
    };
    std::variant<Nothing, ZoomSteps, ZoomBy, PanBy> v{Nothing{}};
    bool operator==(const CanvasScroll&) const = default;
};

CanvasScroll canvas_scroll(const Wheel& wheel, ScrollGesture gesture, const WheelTuning& tuning,
                           NotchCoalescer& notches, time_point now, float scale_factor);

// A trackpad pinch of relative size change `delta`: the zoom change ln(1 + delta), or none when
// that is 0, infinite or not a number.
std::optional<float> pinch(double delta);

}  // namespace vantel::input::wheel
