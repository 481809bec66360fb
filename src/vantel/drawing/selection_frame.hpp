#pragma once
// The frame drawn round a selected panel.
#include <cstdint>

namespace vantel::graphics {
class ScaledGraphics;
}
namespace vantel::theme {
struct Theme;
}

namespace vantel::drawing {

// The panel look the frame follows: the settings' border and corners.
struct PanelLook {
    bool border_shown = false;
    float border_thickness = 1.0f;
    float corner_radius = 12.0f;
    float corner_smoothing = 0.6f;
};

struct SelectionFrame {
    // Strong: 2.5 units in `red`; normal: 1.5 units in `cyan`.
    enum class Kind : std::uint8_t { Strong, Normal };

    static void draw(Kind kind, graphics::ScaledGraphics& g, float x, float y, float width, float height,
                     const PanelLook& look, const theme::Theme& theme);
};

}  // namespace vantel::drawing
