#pragma once
// The frame drawn round a selected panel.
#include <cstdint>

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
struct Theme;
}
namespace vantel::config {
struct PanelBorder;
struct PanelCorners;
}

namespace vantel::drawing {

struct SelectionFrame {
    // Strong: 2.5 units in `red`; normal: 1.5 units in `cyan`. The frame follows the panel look:
    // a band of the border's thickness when the border is shown, else a stroke.
    enum class Kind : std::uint8_t { Strong, Normal };

    static void draw(Kind kind, surface::ScaledGraphics& g, float x, float y, float width, float height,
                     const config::PanelBorder& border, const config::PanelCorners& corners, const theme::Theme& theme);
};

}  // namespace vantel::drawing
