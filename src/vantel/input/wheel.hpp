#pragma once
// One turn of the wheel as the window handler takes it. The delta is stored with both signs
// inverted relative to the windowing layer's scroll delta, for real events and scripted ones:
// a positive `dy` scrolls down, a positive `dx` right.
#include <cstdint>

namespace vantel::input::wheel {

enum class WheelKind {
    Notches,  // line steps, as a mouse wheel reports them
    Pixels,   // as a trackpad reports them
};

struct Wheel {
    WheelKind kind = WheelKind::Notches;
    float dx = 0.0f;
    float dy = 0.0f;
    bool operator==(const Wheel&) const = default;
};

// What a scroll over the canvas does, as the mouse map binds it.
enum class ScrollGesture : std::uint8_t { Zoom, Pan, PanHorizontal };

}  // namespace vantel::input::wheel
