/*
 * Looks up the artwork for a catalogue number and draws it centred on the given point, taking half
 * the size off both coordinates; empty artwork draws nothing.
 */
#include "vantel/widgets/icon.hpp"

#include "vantel/icons/icon_art.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace vantel::widgets::icon {

void IconWidget::draw(surface::ScaledGraphics& g, float x, float y, const theme::Theme& theme) const {
    const icons::IconArt& art = icons::IconExt::art(vantel_icons::Icon(icon));
    if (art.empty()) return;
    g.draw_icon(art, x - size / 2.0f, y - size / 2.0f, size, size, theme::pick(theme.current, colour));
}

}  // namespace vantel::widgets::icon
