/*
 * Draws a panel's selection frame along the panel's own corner outline, with the colour chosen by
 * kind.
 */
#include "vantel/drawing/selection_frame.hpp"

#include "vantel/config/config.hpp"

#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::drawing {

void SelectionFrame::draw(Kind kind, surface::ScaledGraphics& g, float x, float y, float width, float height,
                          const config::PanelBorder& border, const config::PanelCorners& corners,
                          const theme::Theme& theme) {
    const graphics::Color color = kind == Kind::Strong ? theme.current.red : theme.current.cyan;
    // Used only without a shown border; otherwise border.thickness sets the band's width and kind
    // changes the colour alone.
    const float stroke = kind == Kind::Strong ? 2.5f : 1.5f;
    const graphics::outline::Outline outline = corners.outline();
    if (border.shown)
        g.fill_band_outside(x, y, x + width, y + height, outline, border.thickness, color);
    else
        g.stroke_outline(x, y, x + width, y + height, outline, stroke, color);
}

}  // namespace vantel::drawing
