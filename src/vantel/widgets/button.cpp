/*
 * Measures, hit-tests and draws a button, and produces the toggle write it makes on opening.
 * `effective_radius` gives the half extents that both the hit test and the drawing use, so the
 * clickable area follows the drawn size. `draw` paints the face first, then works out the colours
 * from the flash, the reading and the pulse, and lastly places the label, icon and second text.
 * Text blocks come from the button's own caches, keyed with the current scale.
 */
#include "vantel/widgets/button.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "vantel/icons/icon_art.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/led.hpp"
#include "vantel/widgets/random.hpp"

namespace vantel::widgets::button {

namespace {

using graphics::Color;
using theme::mix;

constexpr float kIcon = 16.0f;
constexpr float kGap = 4.0f;

const icons::IconArt* art_of(std::optional<std::uint16_t> icon) {
    if (!icon) return nullptr;
    return &icons::IconExt::art(vantel_icons::Icon(*icon));
}

// Takes the icon's centre, while the surface wants its top-left corner.
void draw_icon_at(surface::ScaledGraphics& g, const icons::IconArt& art, float cx, float cy, Color c) {
    g.draw_icon(art, cx - kIcon / 2.0f, cy - kIcon / 2.0f, kIcon, kIcon, c);
}

}  // namespace

HalfExtents Button::effective_radius(fonts::Fonts& fonts, float scale) const {
    if (!sized_by_content) return half;
    // Either icon reserves the slot, so the extents do not change as the switch goes on and off. A
    // label 30 wide with an icon gives 30 + 4 + 16 = 50, thus 25 by 8 in half extents.
    const bool has_icon = icon.has_value() || icon_on.has_value();
    float width = label.empty() ? 0.0f : label_cache_.get_medium(fonts, label, label_size(), scale).width();
    if (!label.empty() && has_icon) width += kGap;
    if (has_icon) width += kIcon;
    if (second_text) width += kGap + second_cache_.get_medium(fonts, *second_text, label_size(), scale).width();
    return {width / 2.0f, 8.0f};
}

bool Button::is_point_inside(float px, float py, float cx, float cy, fonts::Fonts& fonts, float scale) const {
    HalfExtents r = effective_radius(fonts, scale);
    // Content-sized extents hug the text, so the target gets 4 more on every side: 25 by 8 becomes
    // 29 by 12. Fixed extents are used as they are, and the edges count as inside.
    if (sized_by_content) {
        r.rx += 4.0f;
        r.ry += 4.0f;
    }
    return cx - r.rx <= px && px <= cx + r.rx && cy - r.ry <= py && py <= cy + r.ry;
}

std::optional<engine::ModuleWrite> Button::open(std::uint8_t mode, SwitchReading reading, random::Random& rng) const {
    // Tests whether there is a reading, not whether it is on: a reading of false still gives a
    // write. Returning here also leaves the random sequence untouched.
    if (!reading) return std::nullopt;
    const bool on = mode == 1 ? rng.coin() : default_on;
    return engine::ModuleWrite{engine::ModuleWrite::Toggle{toggle, on}};
}

void Button::draw(surface::ScaledGraphics& g, float x, float y, fonts::Fonts& fonts, const theme::Theme& theme,
                  SwitchReading reading, led_bank::ButtonLight lamp, bool hovered, bool inverse) {
    const theme::Colors& c = theme.current;
    const float j = lamp.flash;
    const HalfExtents r = effective_radius(fonts, g.scale());

    switch (shape) {
        case ButtonShape::Pad: {
            const Color base = theme::pick(c, base_color);
            const Color lit = theme::pick(c, hovered ? lit_hover_color : lit_color);
            // A corner of four segments has five points, hence 4 * 5 = 20. The outline starts at
            // its own top-left corner, so it is drawn offset by the half extents.
            std::array<graphics::Point, 20> points;  // four corners of four segments
            led::fill_rounded_rectangle_vertices(2.0f * r.rx, 2.0f * r.ry, 4.0f, points);
            g.draw_polygon(points, x - r.rx, y - r.ry, mix(base, lit, j));
            break;
        }
        case ButtonShape::Round:
            g.draw_circle(x, y, std::min(r.rx, r.ry),
                          mix(hovered ? c.surface_high : c.surface_mid, hovered ? c.muted : c.foreground, j));
            break;
        case ButtonShape::Ghost: break;
    }

    // The ink moves towards the background as the flash lights the face, which keeps it readable;
    // a Ghost has no face, so its ink alone carries the flash.
    Color ink = mix(c.foreground, c.background, j);
    if (shape == ButtonShape::Ghost)
        ink = inverse ? mix(mix(c.foreground, c.surface, 0.5f), c.surface, j) : mix(c.muted, c.foreground, j);

    const bool on = reading.value_or(false);
    // A switch that is on but has no icon for that state keeps the ordinary one, and a missing
    // reading counts as off.
    const icons::IconArt* art = art_of(on && icon_on ? icon_on : icon);
    // Empty art is dropped here so that the layout below leaves no gap for it.
    if (art != nullptr && art->empty()) art = nullptr;

    const Color plain_text = inverse ? c.surface : c.foreground;
    const bool pulsing = pulses && on;
    const auto pulsed = [&](Color base) {
        if (!pulsing) return base;
        // The cosine makes the pulse wrap without a jump: phase 0 gives 0, 0.25 gives 0.5, 0.5
        // gives 1, and phase 1 is back at 0.
        const float p = (1.0f - std::cos(2.0f * std::numbers::pi_v<float> * lamp.phase)) / 2.0f;
        return mix(plain_text, c.bright_cyan, p);
    };

    if (name_below) {
        if (art != nullptr) draw_icon_at(g, *art, x, y, ink);
        if (label.empty()) return;
        // With no face, the name hangs from the icon's lower edge, 8 below the centre, instead of
        // the button's.
        const float z = shape == ButtonShape::Ghost && art != nullptr ? 8.0f : r.ry;
        const auto& b = label_cache_.get_medium(fonts, label, 10.0f, g.scale());
        g.draw_scaled_text(x - b.width() / 2.0f, y + z + 4.0f, plain_text, b);
        return;
    }
    if (label.empty()) {
        if (art != nullptr) draw_icon_at(g, *art, x, y, ink);
        return;
    }

    const float size = label_size();
    const auto& lb = label_cache_.get_medium(fonts, label, size, g.scale());
    const fonts::ScaledTextBlock* sb =
        second_text ? &second_cache_.get_medium(fonts, *second_text, size, g.scale()) : nullptr;
    // Adds up only what will be drawn, so the row stays centred on `x`. Label 30, icon and second
    // text 20 make 74: the row starts at x - 37, the icon centres on x + 5 and the second text
    // starts at x + 17.
    float total = lb.width();
    if (art != nullptr) total += kGap + kIcon;
    if (sb != nullptr) total += kGap + sb->width();

    Color label_colour = ink;
    Color icon_colour = ink;
    Color second_colour = ink;
    // With a second text the label stops following the ink and fades as the flash rises, the icon
    // holds a steady colour, and the pulse moves from the label to the second text.
    if (sb != nullptr) {
        label_colour = inverse ? mix(c.surface, mix(c.foreground, c.surface, 0.5f), j) : mix(c.foreground, c.muted, j);
        icon_colour = inverse ? c.surface : c.foreground;
        second_colour = pulsed(ink);
    } else {
        label_colour = pulsed(ink);
    }

    float at = x - total / 2.0f;
    g.draw_scaled_text(at, y - lb.height() / 2.0f, label_colour, lb);
    at += lb.width();
    if (art != nullptr) {
        draw_icon_at(g, *art, at + kGap + kIcon / 2.0f, y, icon_colour);
        at += kGap + kIcon;
    }
    if (sb != nullptr) g.draw_scaled_text(at + kGap, y - sb->height() / 2.0f, second_colour, *sb);
}

}  // namespace vantel::widgets::button
