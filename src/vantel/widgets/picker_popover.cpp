/*
 * Fades, paints and fills a floating surface in window pixels. Popover::advance steps the stored
 * progress and hands back an eased opacity; the drawing functions take an opacity as a parameter
 * and never read the progress themselves, so a frame has to advance first and pass the result on.
 * draw_surface reads only the position and the attached flag from the object. The cap functions
 * share one label layout, which keeps a measured cap and a drawn cap equally wide.
 */
#include "vantel/widgets/picker_popover.hpp"

#include <algorithm>

#include "vantel/fonts/fonts.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/field.hpp"
#include "vantel/widgets/text_field.hpp"

namespace vantel::widgets::popover {

namespace {

// A full open or close takes an eighth of a second.
constexpr float kRate = 8.0f;

}  // namespace

float ease(float p) {
    if (p < 0.5f) return 2.0f * p * p;
    const float u = 2.0f - 2.0f * p;
    return 1.0f - u * u / 2.0f;
}

std::optional<float> Popover::advance(float dt) {
    // Closing runs the same progress backwards, so a surface closed halfway through opening fades
    // from where it stands. The clamp keeps a long frame from overshooting either end.
    progress = std::clamp(progress + (closing ? -dt : dt) * kRate, 0.0f, 1.0f);
    // Only a closing surface can end here. One that has just begun to open also stands at 0, yet
    // gets an opacity of 0 and lives on.
    if (closing && progress <= 0.0f) return std::nullopt;
    return ease(progress);
}

void Popover::draw_surface(surface::ScaledGraphics& g, float opacity, float width, float height,
                           const theme::Theme& theme, float s, elevation::tokens::Level level) const {
    const float top = attached ? 0.0f : 6.0f * s;
    const graphics::Corners corners{top, top, 6.0f * s, 6.0f * s};
    const float x0 = position.x, y0 = position.y, x1 = x0 + width, y1 = y0 + height;
    const graphics::Color fill = theme.current.surface_low.times_alpha(0.97f * opacity);
    g.with_raw_elevation(x0, y0, x1, y1, corners, opacity, level, elevation::tokens::Tier::Full,
                         [&](surface::ScaledGraphics& in) {
                             // The corners are put in order first, so a negative width or height
                             // still gives a proper rectangle.
                             in.draw_raw_rounded_rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
                                                      std::max(y0, y1), corners, fill);
                         });
}

void draw_filter(surface::ScaledGraphics& g, fonts::Fonts& fonts, float opacity, const theme::Theme& theme,
                 const text_field::TextField& field, std::string_view placeholder, std::string_view count, float x,
                 float y, float width, float s) {
    const theme::Colors& c = theme.current;
    graphics::Rect box{x + 5 * s, y + 5 * s, width - 10 * s, 22 * s};
    // Emptiness picks both the string and its colour, so the placeholder is never shown in the
    // colour of typed text.
    const bool empty = field.text().empty();
    field::FieldStyle style{
        .border = true,
        .border_colour = c.foreground.times_alpha(0.3f * opacity),
        .background = field::Background::Box,
        .background_colour = c.surface_mid.times_alpha(opacity),
        .size = 12.0f,
        .scale = s,
        .text_colour = empty ? c.muted.times_alpha(0.7f * opacity) : c.foreground.times_alpha(opacity),
        .selection_colour = c.foreground.times_alpha(0.3f * opacity),
        .caret_colour = c.foreground.times_alpha(opacity),
        .radius = 3 * s,
        .padding_x = 8 * s,
        .font = field::FieldFont::Display,
    };
    (void)field::draw(g, fonts, field, empty ? placeholder : std::string_view(field.text()), box, style);
    if (count.empty()) return;
    const fonts::ScaledTextBlock block = fonts.layout_regular_uncached(count, 10, s);
    // With x = 0, width 240 and s = 1 the box spans 5 to 235, so the status text ends at 227.
    g.draw_raw_text_anchored(box.right() - 8 * s, box.y + box.h / 2, 3, c.muted.times_alpha(0.75f * opacity), block);
}

fonts::ScaledTextBlock cap_text(fonts::Fonts& fonts, std::string_view text, float s) {
    return fonts.layout_medium_uncached(text, 10, s);
}

float cap_width(fonts::Fonts& fonts, std::string_view text, float s) {
    // Block widths are logical and need the scale: a label 20 wide at s = 2 gives 40 + 20 = 60
    // pixels.
    return cap_text(fonts, text, s).width() * s + 10 * s;
}

float draw_cap(surface::ScaledGraphics& g, fonts::Fonts& fonts, float opacity, float x, float y, std::string_view text,
               graphics::Color colour, float s) {
    const fonts::ScaledTextBlock label = cap_text(fonts, text, s);
    const float w = label.width() * s + 10 * s, h = 16 * s;
    g.draw_raw_rounded_rect(x, y, x + w, y + h, graphics::Corners::all(std::min(4 * s, std::min(w, h) / 2)),
                            colour.times_alpha(0.1f * opacity));
    // Half the spare height goes above the label: one 12 high in a 16 high cap starts 2 below its
    // top at s = 1.
    g.draw_raw_text(x + 5 * s, y + (h - label.height() * s) / 2, colour.times_alpha(0.7f * opacity), label);
    return w;
}

void draw_rule(surface::ScaledGraphics& g, float opacity, float x, float y, float width, const theme::Theme& theme,
               float thickness) {
    g.draw_raw_rect(x, y, x + width, y + thickness, theme.current.muted.times_alpha(0.22f * opacity));
}

}  // namespace vantel::widgets::popover
