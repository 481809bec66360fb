/*
 * Draws one port and finds which part of its label row a point is over. Drawing goes from the
 * bottom layer up: half glyph, dot, plus, name, badge. The row test repeats the distances that
 * place the name and badge, so a change to one has to be matched in the other. Both tell the
 * inward side from the edge's normal, with y growing downwards.
 */
#include "vantel/widgets/port.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "vantel/surface/scaled.hpp"
#include "vantel/theme/colors.hpp"
#include "vantel/widgets/atten.hpp"

namespace vantel::widgets::port {

namespace {

using graphics::Point;

// A port on a side edge faces left or right; one on the top or bottom edge faces up or down.
bool on_side_edge(Point n) { return std::abs(n.x) >= std::abs(n.y); }

// Takes its bounds in either order, because offsets multiplied by a normal swap ends between
// opposite edges.
bool between(float v, float a, float b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// The half of the glyph that lies inside the panel, at p with the edge's outward normal n.
void draw_half_glyph(surface::ScaledGraphics& g, PortGlyph glyph, Point p, Point n, graphics::Color c) {
    switch (glyph) {
        case PortGlyph::Circle:
            // The half turn starts a quarter turn past the normal, so its middle points inward. On
            // the left edge the normal's angle is pi, and the slice runs from 3pi/2 to 5pi/2,
            // centred on the +x direction.
            g.draw_pie_slice(p.x, p.y, 4.0f, std::atan2(n.y, n.x) + std::numbers::pi_v<float> / 2.0f,
                             std::numbers::pi_v<float>, c);
            return;
        case PortGlyph::Square:
            if (std::abs(n.x) < 0.5f) {
                const float y1 = n.y < 0.0f ? p.y + 4.0f : p.y - 4.0f;
                g.draw_rect(p.x - 4.0f, std::min(p.y, y1), p.x + 4.0f, std::max(p.y, y1), c);
            } else {
                const float x1 = n.x < 0.0f ? p.x + 4.0f : p.x - 4.0f;
                g.draw_rect(std::min(p.x, x1), p.y - 4.0f, std::max(p.x, x1), p.y + 4.0f, c);
            }
            return;
        case PortGlyph::Diamond: {
            // The normal turned by 90 degrees gives the base along the edge; the tip lies 5 units
            // inward. For a top edge, normal (0, -1), the base spans p.x - 5 to p.x + 5 and the
            // tip is at p.y + 5.
            const Point along{-n.y * 5.0f, n.x * 5.0f};
            g.draw_triangle({p.x - along.x, p.y - along.y}, {p.x + along.x, p.y + along.y},
                            {p.x - 5.0f * n.x, p.y - 5.0f * n.y}, c);
            return;
        }
    }
}

// The dot of a connected port, at scale m of its full size.
void draw_mark(surface::ScaledGraphics& g, PortGlyph glyph, Point p, float m, graphics::Color c) {
    switch (glyph) {
        case PortGlyph::Circle: g.draw_circle(p.x, p.y, 4.0f * m, c); return;
        case PortGlyph::Square: g.draw_rect(p.x - 4.0f * m, p.y - 4.0f * m, p.x + 4.0f * m, p.y + 4.0f * m, c); return;
        case PortGlyph::Diamond: {
            const float r = 5.0f * m;
            const std::array<Point, 4> pts{{{p.x, p.y - r}, {p.x + r, p.y}, {p.x, p.y + r}, {p.x - r, p.y}}};
            g.draw_polygon(pts, 0.0f, 0.0f, c);
            return;
        }
    }
}

}  // namespace

RowPart row_part_of(Point point, const Place& place, bool labelled, bool attenuated) {
    if (!labelled && !attenuated) return RowPart::None;
    const Point p = place.position, n = place.normal;
    float x0, x1;
    bool inside;
    if (on_side_edge(n)) {
        // For a left-edge port at x = 0 with a badge the row covers 4 to 28, split at 16. For a
        // right-edge port at x = 100 it covers 72 to 96, split at 84, so there the badge's half is
        // the one nearer the port.
        const float reach = attenuated ? 28.0f : 20.0f;
        x0 = std::min(p.x - 4.0f * n.x, p.x - reach * n.x);
        x1 = std::max(p.x - 4.0f * n.x, p.x - reach * n.x);
        inside = between(point.x, x0, x1) && between(point.y, p.y - 8.0f, p.y + 8.0f);
    } else {
        const float across = attenuated ? 12.0f : 8.0f;
        x0 = p.x - across;
        x1 = p.x + across;
        inside = between(point.x, x0, x1) && between(point.y, p.y - 4.0f * n.y, p.y - 20.0f * n.y);
    }
    if (!inside) return RowPart::None;
    return attenuated && point.x >= (x0 + x1) / 2.0f ? RowPart::Attenuator : RowPart::Label;
}

void VisualInstance::draw(surface::ScaledGraphics& g, Point origin, fonts::Fonts& fonts, const theme::Colors& c,
                          const DrawInputs& in) const {
    const Point p{origin.x + in.place.position.x, origin.y + in.place.position.y};
    const Point n = in.place.normal;
    const bool cross = is_voice_hold() || is_song_data();
    // Connection outranks hover for the fill, while hover outranks the role's colour for the dot;
    // a connected port therefore shows hover through its dot and name.
    const graphics::Color fill = in.connected ? c.background : in.hovered ? c.foreground : c.surface_mid;
    const graphics::Color mark = in.hovered ? c.yellow : cross ? c.magenta : c.foreground;
    // A connected input that can take the cord being dragged shows a full dot with a plus on it.
    const bool offers = in.add_hint && in.has_room && in.connected;
    // At 0.6 a rim of the fill stays visible around the dot; the full size gives the plus enough
    // ground to stand out.
    const float m = offers ? 1.0f : 0.6f;

    draw_half_glyph(g, in.glyph, p, n, fill);
    if (in.connected) draw_mark(g, in.glyph, p, m, mark);
    if (offers) {
        const float s = in.glyph == PortGlyph::Diamond ? 5.0f : 4.0f;
        // The plus is two crossed bars in the background colour, each 1.2 s long and 0.36 s thick:
        // 4.8 by 1.44 units for a circle or square.
        g.draw_rect(p.x - 0.6f * s, p.y - 0.18f * s, p.x + 0.6f * s, p.y + 0.18f * s, c.background);
        g.draw_rect(p.x - 0.18f * s, p.y - 0.6f * s, p.x + 0.18f * s, p.y + 0.6f * s, c.background);
    }

    const bool side = on_side_edge(n);
    const bool left = side && n.x < 0.0f;
    // On a top or bottom edge the row's middle is 12 units inward, halfway through the 4 to 20
    // band that row_part_of tests.
    const float row_y = side ? p.y : p.y - 12.0f * n.y;
    if (draws_label()) {
        // The layout depends on the canvas scale, and its width is needed before the name can be
        // aligned to the right or centred.
        const fonts::ScaledTextBlock& b = label_cache.get_medium(fonts, name, 10.0f, g.scale());
        const float w = b.width();
        float x;
        if (left)
            x = p.x + 8.0f;
        else if (side)
            x = in.atten ? p.x - 15.0f - w : p.x - 8.0f - w;
        else
            x = in.atten ? p.x + 2.0f - w : p.x - w / 2.0f;
        // Hover lifts each state by one step: muted to foreground when unconnected, foreground to
        // yellow when connected.
        const graphics::Color ink =
            in.hovered ? (in.connected ? c.yellow : c.foreground) : (in.connected ? c.foreground : c.muted);
        g.draw_scaled_text(x, row_y - b.height() / 2.0f + 0.5f, ink, b);
    }
    if (in.atten) {
        // Each offset falls in the half that row_part_of gives to the badge: 25 within 16 to 28 on
        // the left edge, -10 within -16 to -4 on the right, 7 within 0 to 12 on top or bottom.
        const float ax = left ? p.x + 25.0f : side ? p.x - 10.0f : p.x + 7.0f;
        in.atten->draw_at_rest(g, ax, row_y, in.atten_hovered, c);
    }
}

std::string debug_string(const VisualRole& role) {
    return std::visit(
        [](const auto& r) -> std::string {
            using T = std::decay_t<decltype(r)>;
            // The branches must be chosen at compile time, since only SignalIn has a slot and only
            // the last two roles have a direction and channel.
            if constexpr (std::is_same_v<T, ph::SignalOut>) {
                return "Signal(Out)";
            } else if constexpr (std::is_same_v<T, ph::SignalIn>) {
                if (const auto* m = std::get_if<ph::MultiSlot>(&r.slot))
                    return "Signal(In(MultiSlot { cord_src: " + vantel_core::ids::debug_string(m->source) + " }))";
                if (std::holds_alternative<ph::Vacancy>(r.slot)) return "Signal(In(MultiVacancy))";
                return "Signal(In(SingleSource))";
            } else {
                const char* name = std::is_same_v<T, ph::VoiceHold> ? "VoiceHold" : "SongData";
                // Doubled braces print as single ones in fmt.
                return fmt::format("{} {{ dir: {}, channel: {} }}", name, vantel_core::ids::debug_string(r.direction),
                                   r.channel);
            }
        },
        role);
}

}  // namespace vantel::widgets::port
