/*
 * Implements the fade, the raised surface, the filter row and the key caps of floating surfaces.
 * The only state that changes is a Popover's progress, moved by advance; everything else draws
 * from its arguments, with the opacity handed in by the caller. Key caps pass through a chain:
 * draw_cap lays out the text, draw_cap_block turns one colour and an opacity into fill and ink,
 * and draw_cap_plated does the drawing and returns the width.
 */
#include "vantel/widgets/popover.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/fonts/embolden.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/outline.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/field.hpp"
#include "vantel/widgets/text_field.hpp"

namespace vantel::widgets::popover {

using fonts::kDisplayFamily;

// Expects 0 to 1, which the clamp in advance guarantees. The second half mirrors the first, so
// ease(p) + ease(1 - p) is 1: 0.4 gives 0.32 and 0.6 gives 0.68.
float ease(float p) {
    if (p < 0.5f) return 2.0f * p * p;
    const float q = 2.0f - 2.0f * p;
    return 1.0f - q * q / 2.0f;
}

std::optional<float> Popover::advance(float dt) {
    // The step depends on elapsed seconds, not on frames: 0.05 s moves the progress by 0.4.
    // Flipping `closing` midway reverses the fade without a jump, as the progress is kept.
    progress = std::clamp(progress + (closing ? -dt : dt) * kRate, 0.0f, 1.0f);
    // The test follows the step, so the frame that reaches 0 already reports the end and no fully
    // transparent frame is returned for a closing surface.
    if (closing && progress <= 0.0f) return std::nullopt;
    return ease(progress);
}

void Popover::draw_surface(surface::ScaledGraphics& g, float opacity, float width, float height,
                           const theme::Theme& theme, float s, elevation::tokens::Level level) const {
    // Square top corners let an attached surface sit flush against the control above it; the
    // bottom ones stay rounded either way.
    const float top = attached ? 0.0f : 6.0f * s;
    const graphics::Corners corners{top, top, 6.0f * s, 6.0f * s};
    const Color fill = theme.current.surface_low.times_alpha(0.97f * opacity);
    const float x0 = position.x, y0 = position.y, x1 = x0 + width, y1 = y0 + height;
    g.with_raw_elevation(x0, y0, x1, y1, corners, opacity, level, elevation::tokens::Tier::Full,
                         [&](surface::ScaledGraphics& in) {
                             // The fill uses the radii as magnitudes and the edges in sorted
                             // order, so it stays well formed even if a size or the scale is
                             // negative.
                             const graphics::Corners body{std::abs(corners.tl), std::abs(corners.tr),
                                                          std::abs(corners.br), std::abs(corners.bl)};
                             in.draw_raw_rounded_rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
                                                      std::max(y0, y1), body, fill);
                         });
}

void draw_filter(surface::ScaledGraphics& g, fonts::Fonts& fonts, float opacity, const theme::Theme& theme,
                 const text_field::TextField& field, std::string_view placeholder, std::string_view count, float x,
                 float y, float width, float s) {
    const theme::Colors& c = theme.current;
    // The box takes the strip from 5 to 27 logical pixels below the surface's top, and its width
    // loses 5 on each side.
    graphics::Rect box{x + 5.0f * s, y + 5.0f * s, width - 10.0f * s, 22.0f * s};
    const bool empty = field.text().empty();
    field::FieldStyle style;
    style.border = true;
    style.border_colour = c.foreground.times_alpha(0.3f * opacity);
    style.background = field::Background::Box;
    style.background_colour = c.surface_mid.times_alpha(opacity);
    style.size = 12.0f;
    style.scale = s;
    style.text_colour = empty ? c.muted.times_alpha(0.7f * opacity) : c.foreground.times_alpha(opacity);
    style.selection_colour = c.foreground.times_alpha(0.3f * opacity);
    style.caret_colour = c.foreground.times_alpha(opacity);
    style.radius = 3.0f * s;
    style.padding_x = 8.0f * s;
    style.font = field::FieldFont::Display;
    // The field is drawn before the status text, so the text lies on top of the box's background
    // instead of beneath it.
    field::draw(g, fonts, field, empty ? placeholder : std::string_view(field.text()), box, style);
    // Without a status there is nothing to lay out, and the uncached layout is skipped.
    if (count.empty()) return;
    const fonts::ScaledTextBlock block = fonts.layout_scaled_text_uncached(kDisplayFamily, 400, count, 10.0f, s);
    // Anchor 3: the right end at the point, centred on it.
    g.draw_raw_text_anchored(box.right() - 8.0f * s, box.y + box.h / 2.0f, 3, c.muted.times_alpha(0.75f * opacity),
                             block);
}

fonts::ScaledTextBlock cap_text(fonts::Fonts& fonts, std::string_view text, float s) {
    return fonts.layout_scaled_text_uncached(kDisplayFamily, 500, text, 10.0f, s);
}

// Has to use the same label layout and the same 10 of padding as draw_cap_plated, or caps placed
// by this measure would overlap or leave gaps.
float cap_width(fonts::Fonts& fonts, std::string_view text, float s) {
    return cap_text(fonts, text, s).width() * s + 10.0f * s;
}

float draw_cap(surface::ScaledGraphics& g, fonts::Fonts& fonts, float opacity, float x, float y, std::string_view text,
               Color colour, float s) {
    return draw_cap_block(g, opacity, x, y, cap_text(fonts, text, s), colour, s);
}

// Takes a label already laid out, so a caller that holds the block does not pay for a second
// uncached layout.
float draw_cap_block(surface::ScaledGraphics& g, float opacity, float x, float y, const fonts::ScaledTextBlock& block,
                     Color colour, float s) {
    // One colour serves both parts: at opacity 0.5 the plate gets 0.05 of its alpha and the label
    // 0.35.
    return draw_cap_plated(g, x, y, block, colour.times_alpha(0.1f * opacity), colour.times_alpha(0.7f * opacity), s);
}

float draw_cap_plated(surface::ScaledGraphics& g, float x, float y, const fonts::ScaledTextBlock& block, Color fill,
                      Color ink, float s) {
    const float w = block.width() * s + 10.0f * s, h = 16.0f * s;
    g.draw_raw_rounded_rect(x, y, x + w, y + h, graphics::Corners::all(4.0f * s), fill);
    // The 5 on the left is half of the 10 added to the width, which centres the label across the
    // cap.
    g.draw_raw_text(x + 5.0f * s, y + (h - block.height() * s) / 2.0f, ink, block);
    return w;
}

// The thickness is used as given, in window pixels; a caller wanting a logical one multiplies by
// the scale first.
void draw_rule(surface::ScaledGraphics& g, float opacity, float x, float y, float width, const theme::Theme& theme,
               float thickness) {
    g.draw_raw_rect(x, y, x + width, y + thickness, theme.current.muted.times_alpha(0.22f * opacity));
}

}  // namespace vantel::widgets::popover
