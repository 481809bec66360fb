/*
 * Draws an editable line of text and maps a pointer position back to a byte offset in it. A draw
 * lays the text out, settles the box, then paints background, selection, text, caret and border in
 * that order, and returns a Layout. Hit testing measures prefixes with the font, size and scale
 * kept in that Layout, so it agrees with what was drawn as long as it is given the same text.
 */
#include "vantel/widgets/field.hpp"

#include <cmath>
#include <limits>

#include "vantel/fonts/fonts.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/widgets/text_field.hpp"

namespace vantel::widgets::field {

namespace {

fonts::ScaledTextBlock lay_out(fonts::Fonts& fonts, FieldFont font, std::string_view text, float size, float scale) {
    switch (font) {
        case FieldFont::Mono: return fonts.layout_mono_regular_uncached(text, size, scale);
        case FieldFont::Figures: return fonts.layout_figures_uncached(text, size, scale);
        case FieldFont::Display: break;
    }
    return fonts.layout_medium_uncached(text, size, scale);
}

// A block's size in the field's units: logical when scaled, else device pixels.
std::array<float, 2> extent(const fonts::ScaledTextBlock& b, bool scaled, float scale) {
    // At a scale of 2 a block 50 logical units wide counts as 100 when the field works in window
    // pixels.
    const float k = scaled ? 1.0f : scale;
    return {b.width() * k, b.height() * k};
}

// The prefix is laid out as a text of its own, so i must fall on a character boundary or the cut
// would split a character.
float prefix_width(fonts::Fonts& fonts, FieldFont font, std::string_view text, std::size_t i, float size, float scale,
                   bool scaled) {
    if (i == 0) return 0.0f;
    return extent(lay_out(fonts, font, text.substr(0, i), size, scale), scaled, scale)[0];
}

}  // namespace

bool caret_visible(float clock) {
    if (clock < 0.5f) return true;
    // The clock is in seconds. The caret goes off at 0.5, where p is 0.6, comes back at about
    // 0.83, where p reaches 1, and goes off again at 1.25.
    const float p = clock * 1.2f;
    return p - std::floor(p) < 0.5f;
}

void fill_rect(surface::ScaledGraphics& g, bool scaled, float x0, float y0, float x1, float y1, float radius,
               Color colour) {
    // The raw calls below take window pixels, so logical corners are moved by the camera and then
    // scaled: x 120 with the camera at 100 and a scale of 2 lands on 40. The radius is a length
    // and is only scaled.
    if (scaled) {
        const auto cam = g.camera();
        const float s = g.scale();
        x0 = (x0 - cam.x) * s;
        y0 = (y0 - cam.y) * s;
        x1 = (x1 - cam.x) * s;
        y1 = (y1 - cam.y) * s;
        radius *= s;
    }
    if (radius > 0.0f)
        g.draw_raw_rounded_rect(x0, y0, x1, y1, graphics::Corners::all(radius), colour);
    else
        g.draw_raw_rect(x0, y0, x1, y1, colour);
}

Layout draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const text_field::TextField& field, std::string_view text,
            Rect& box, const FieldStyle& style) {
    const fonts::ScaledTextBlock block = lay_out(fonts, style.font, text, style.size, style.scale);
    const auto [w, h] = extent(block, style.scaled, style.scale);
    if (style.background != Background::None) {
        if (style.background == Background::Fit) {
            const float cx = box.x + box.w / 2.0f, cy = box.y + box.h / 2.0f;
            // Text 30 wide with a minimum of 40 and padding of 6 gets a box 52 wide, around the
            // old centre.
            const float bw = std::max(w, style.minimum_width) + 2.0f * style.padding_x;
            const float bh = h + 2.0f * style.padding_y;
            box = Rect{cx - bw / 2.0f, cy - bh / 2.0f, bw, bh};
        }
        fill_rect(g, style.scaled, box.x, box.y, box.right(), box.bottom(), style.radius, style.background_colour);
    }
    const float x = style.centred ? box.x + box.w / 2.0f - w / 2.0f : box.x + style.padding_x;
    const float y = box.y + box.h / 2.0f - h / 2.0f;
    auto position = [&](std::size_t i) {
        // The offsets come from the field's own text while the text shown may be a placeholder, so
        // they are capped to its length.
        return prefix_width(fonts, style.font, text, std::min(i, text.size()), style.size, style.scale, style.scaled);
    };
    const auto selection = field.selection();
    // Painted before the text so that the glyphs stay on top of the highlight.
    if (selection)
        fill_rect(g, style.scaled, x + position(selection->first), y, x + position(selection->second), y + h, 0.0f,
                  style.selection_colour);
    if (style.scaled)
        g.draw_scaled_text(x, y, style.text_colour, block);
    else
        g.draw_raw_text(x, y, style.text_colour, block);
    if (!selection && caret_visible(field.clock)) {
        // The caret thickens with the font: 1.25 at size 13, 2.5 at size 26, times the scale when
        // drawing in window pixels.
        const float cw = 1.25f * style.size / 13.0f * (style.scaled ? 1.0f : style.scale);
        const float cx = x + position(field.caret());
        fill_rect(g, style.scaled, cx, y, cx + cw, y + h, 0.0f, style.caret_colour);
    }
    if (style.background != Background::None && style.border) {
        if (style.scaled)
            g.draw_rounded_rectangle_outline(box.x, box.y, box.right(), box.bottom(), style.radius, 2.0f,
                                             style.border_colour);
        else
            g.draw_raw_rounded_outline(box.x, box.y, box.right(), box.bottom(), style.radius, 2.0f * style.scale,
                                       style.border_colour);
    }
    return Layout{x, y, w, h, box, style.size, style.scale, style.font, style.scaled};
}

std::size_t Layout::caret_at(fonts::Fonts& fonts, std::string_view text, float px) const {
    std::size_t best = 0;
    float nearest = std::numeric_limits<float>::infinity();
    // Starts at offset 0, so an empty text answers 0, and ends when there is no further boundary.
    // Each boundary costs one layout of its prefix, so long texts take more work.
    for (std::optional<std::size_t> i = 0; i; i = text_field::TextField::boundary_after(text, *i)) {
        const float d = std::fabs(text_x + prefix_width(fonts, font, text, *i, size, scale, scaled) - px);
        if (d < nearest) {
            nearest = d;
            best = *i;
        }
    }
    return best;
}

}  // namespace vantel::widgets::field
