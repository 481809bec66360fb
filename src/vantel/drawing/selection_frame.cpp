#include "vantel/drawing/selection_frame.hpp"

#include "vantel/graphics/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::drawing {

void SelectionFrame::draw(Kind kind, graphics::ScaledGraphics& g, float x, float y, float width, float height,
                          const PanelLook& look, const theme::Theme& theme) {
    const graphics::Color color = kind == Kind::Strong ? theme.red : theme.cyan;
    const float stroke = kind == Kind::Strong ? 2.5f : 1.5f;
    const graphics::outline::Outline outline{
        {look.corner_radius, look.corner_radius, look.corner_radius, look.corner_radius},
        graphics::outline::Profile::make(look.corner_smoothing)};
    if (look.border_shown)
        g.fill_band_outside(x, y, x + width, y + height, outline, look.border_thickness, color);
    else
        g.stroke_outline(x, y, x + width, y + height, outline, stroke, color);
}

}  // namespace vantel::drawing
