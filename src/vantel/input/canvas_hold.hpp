#pragma once
// The canvas hold: a press the mouse map binds on the canvas (pan, rubber band, cut or teleport
// stroke, drag-zoom, or only click gestures) held until its button comes up.
#include <cstdint>
#include <optional>

#include "vantel/input/mouse.hpp"
#include "vantel/utils/geometry.hpp"

namespace vantel::input::canvas {

enum class HoldKind : std::int8_t { None = -1, Pan = 0, Select = 1, Stroke = 2, Zoom = 3 };

// A click gesture as the hold keeps it: 0 the canvas menu, 1 the browser, 2 + n the view command
// n; `kNoClick` for none.
inline constexpr std::uint8_t kNoClick = 255;

struct CanvasHold {
    HoldKind kind = HoldKind::None;
    // Select: the canvas point of the press; zoom: the press in physical pixels.
    graphics::Point anchor{};
    MouseButton button{};
    // A second button bound to panning, pressed during the hold.
    std::optional<MouseButton> pan_button{};
    graphics::Point press{};  // physical pixels
    std::uint8_t click = kNoClick;
};

// Presses that travel less than this many logical pixels before their release are clicks.
inline constexpr float kClickTravel = 3.0f;

bool is_click(graphics::Point press, graphics::Point now, float scale_factor);

// The rubber band from `a` to `b`, corners sorted, and whether `p` lies in it (borders included).
struct Band {
    graphics::Point lo{};
    graphics::Point hi{};
    static Band between(graphics::Point a, graphics::Point b);
    bool holds(graphics::Point p) const { return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y; }
};

}  // namespace vantel::input::canvas
