/*
 * Draws the computed layout as coloured outlines, bands, arrows and dots, plus a legend for the
 * colours. The panel and dot functions read a filled LayoutCache and shift its panel-relative
 * geometry by the panel's origin. Outlines and dots go through the canvas-unit calls, while filled
 * bands are converted to raw coordinates by Pen. The legend depends on no panel, only on the right
 * edge, the fonts and the colours.
 */
#include "vantel/layout/debug.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vantel/fonts/fonts.hpp"
#include "vantel/surface/scaled.hpp"

namespace vantel::layout::debug {

// The order decides: LEDs and the static kinds are picked out by type first, so is_display is
// asked only about the remaining specs, and whatever is left counts as interactive.
WidgetClass class_of(const widget_spec::WidgetSpec& spec) noexcept {
    using namespace widget_spec;
    if (spec.get_if<LedSpec>() || spec.get_if<MultiLedSpec>()) return WidgetClass::Led;
    if (spec.get_if<IconSpec>() || spec.get_if<ReadoutSpec>() || spec.get_if<TitleSpec>()) return WidgetClass::Static;
    if (spec.is_display()) return WidgetClass::Display;
    return WidgetClass::Interactive;
}

namespace {

Color colour_of(WidgetClass k, const OverlayColours& c) {
    switch (k) {
        case WidgetClass::Display: return c.cyan;
        case WidgetClass::Led: return c.bright_yellow;
        case WidgetClass::Static: return c.bright_black;
        case WidgetClass::Interactive: return c.green;
    }
    // Reached only by a value outside the four enumerators.
    return c.green;
}

struct Pen {
    surface::ScaledGraphics& g;
    float ox, oy;
    void line(float x0, float y0, float x1, float y1, float width, Color c) const {
        g.draw_line(ox + x0, oy + y0, ox + x1, oy + y1, width, c);
    }
    void box(const graphics::Rect& r, float width, Color c) const {
        line(r.x, r.y, r.x + r.w, r.y, width, c);
        line(r.x + r.w, r.y, r.x + r.w, r.y + r.h, width, c);
        line(r.x + r.w, r.y + r.h, r.x, r.y + r.h, width, c);
        line(r.x, r.y + r.h, r.x, r.y, width, c);
    }
    void fill(float x0, float y0, float x1, float y1, Color c) const {
        const auto cam = g.camera();
        const float s = g.scale();
        // The raw call bypasses the camera and scale, so both are applied here. With ox 100, x0
        // 10, camera x 50 and scale 2, the left edge lands at 120. The last two numbers are the
        // opposite corner, not a size.
        g.draw_raw_rect((ox + x0 - cam.x) * s, (oy + y0 - cam.y) * s, (ox + x1 - cam.x) * s, (oy + y1 - cam.y) * s, c);
    }
};

}  // namespace

void draw_panel_overlay(const descriptor::PanelDescriptor& d, const cache::LayoutCache& c, float origin_x,
                        float origin_y, surface::ScaledGraphics& g, const OverlayColours& colours) {
    const float W = c.outer[0], H = c.outer[1];
    if (W == 0.0f && H == 0.0f) return;
    const Pen pen{g, origin_x, origin_y};
    pen.box({0, 0, W, H}, 1.5f, colours.magenta);
    const graphics::Rect& ct = c.content;
    const Color band = colours.yellow.with_alpha(0.18f);
    // The top and bottom bands span the full width and the side bands only the content's height,
    // so no corner is tinted twice by the translucent colour. A side without an inset draws
    // nothing.
    if (ct.y > 0.0f) pen.fill(0, 0, W, ct.y, band);
    if (H - (ct.y + ct.h) > 0.0f) pen.fill(0, ct.y + ct.h, W, H, band);
    if (ct.x > 0.0f) pen.fill(0, ct.y, ct.x, ct.y + ct.h, band);
    if (W - (ct.x + ct.w) > 0.0f) pen.fill(ct.x + ct.w, ct.y, W, ct.y + ct.h, band);
    pen.box(ct, 1.0f, colours.bright_cyan);
    for (std::size_t i = 0; i < c.widgets.size(); ++i) {
        const auto& w = c.widgets[i];
        pen.box(w.cell_rect, 1.0f, colours.bright_blue);
        // Widget layouts and slots are paired by index; a layout beyond the last slot has no spec
        // to classify and keeps just its footprint.
        if (i >= d.slots.size()) continue;
        const Color k = colour_of(class_of(d.slots[i].widget.spec), colours);
        // Centre and size give the box: centre 50 with width 20 spans 40 to 60. A visual size of 0
        // by 0 falls back to the cell rectangle.
        if (w.visual[0] != 0.0f || w.visual[1] != 0.0f)
            pen.box({w.centre[0] - w.visual[0] / 2.0f, w.centre[1] - w.visual[1] / 2.0f, w.visual[0], w.visual[1]},
                    1.0f, k);
        else
            pen.box(w.cell_rect, 1.0f, k);
    }
    for (const auto& p : c.ports) {
        const auto n = cache::outward_normal(p.ranking.first());
        const float px = p.calm_position[0], py = p.calm_position[1];
        const float tx = px + 14.0f * n[0], ty = py + 14.0f * n[1];
        pen.line(px, py, tx, ty, 1.5f, colours.red);
        // The head starts 4 back from the tip and spreads 4 to either side along the normal turned
        // by a quarter. For a port at (10, 20) with normal (1, 0) the tip is (24, 20) and the
        // barbs end at (20, 24) and (20, 16).
        const float bx = tx - 4.0f * n[0], by = ty - 4.0f * n[1];
        const float sx = -4.0f * n[1], sy = 4.0f * n[0];
        pen.line(tx, ty, bx + sx, by + sy, 1.5f, colours.red);
        pen.line(tx, ty, bx - sx, by - sy, 1.5f, colours.red);
    }
}

namespace {
bool on_cell_edge(float offset) {
    // The second fmod brings negative offsets into the 0 to 32 range. In each 32 px period, 0 and
    // 24 count as edges, so of the 8 px steps 0, 24, 32 and 56 match while 8, 16, 40 and 48 do
    // not. The test against 32 catches a remainder just below the full period.
    const float r = std::fmod(std::fmod(offset, 32.0f) + 32.0f, 32.0f);
    return std::fabs(r) <= 0.01f || std::fabs(r - 24.0f) <= 0.01f || std::fabs(r - 32.0f) <= 0.01f;
}
}  // namespace

void draw_grid_dots(const cache::LayoutCache& c, float origin_x, float origin_y, surface::ScaledGraphics& g,
                    const OverlayColours& colours) {
    const float W = c.outer[0], H = c.outer[1];
    if ((W == 0.0f && H == 0.0f) || W < 0.0f || H < 0.0f) return;
    const Color fine = colours.foreground.times_alpha(0.25f);
    // The small tolerance keeps the dot on the far edge despite rounding. A 64 by 32 panel gets 9
    // by 5 dots, 15 of them major.
    for (float f = 0.0f; f <= W + 0.001f; f += 8.0f)
        for (float m = 0.0f; m <= H + 0.001f; m += 8.0f) {
            const bool major = on_cell_edge(f) && on_cell_edge(m);
            g.draw_circle(origin_x + f, origin_y + m, major ? 1.4f : 0.6f, major ? colours.cyan : fine);
        }
}

void LegendOverlay::draw(surface::ScaledGraphics& g, float right, fonts::Fonts& fonts,
                         const OverlayColours& colours) const {
    auto text = [&](std::string_view s) { return fonts.layout_scaled_text_uncached("Iosevka", 300, s, 18.0f, 1.0f); };
    const fonts::ScaledTextBlock title = text(kTitle);
    std::vector<fonts::ScaledTextBlock> labels;
    labels.reserve(kEntries.size());
    float widest = 0.0f;
    for (const auto& e : kEntries) {
        labels.push_back(text(e.label));
        widest = std::max(widest, labels.back().width());
    }
    // The 30 covers an 18 wide swatch and a 12 gap before the label, and the 24 is the padding of
    // both sides. A title of 150 and a widest label of 100 give a box of 174.
    const float box = std::max(title.width(), widest + 30.0f) + 24.0f;
    const float x0 = right - box - 16.0f;
    // The height is fixed for nine rows: the last swatch ends at 245.85, and a tenth would reach
    // 267.85, past the bottom at 259.
    g.draw_raw_rect(x0, 16.0f, x0 + box, 259.0f, colours.background.with_alpha(0.78f));
    g.draw_raw_text(x0 + 12.0f, 22.0f, colours.foreground, title);
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
        const float row = 52.8f + 22.0f * static_cast<float>(i);
        g.draw_raw_rect(x0 + 12.0f, row + 4.95f, x0 + 30.0f, row + 4.95f + 12.1f, colours.*kEntries[i].colour);
        // The anchor lies 11 below the row's top, which is also the middle of the swatch.
        g.draw_raw_text_anchored(x0 + 42.0f, row + 11.0f, 1, colours.foreground, labels[i]);
    }
}

}  // namespace vantel::layout::debug
