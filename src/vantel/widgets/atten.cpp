/*
 * Turns an input's attenuation policy and a cord's coefficient into a bar position, an edited
 * coefficient and the drawn badge. `refresh` fills the fields that everything else reads; `travel`
 * maps the coefficient to the bar through the policy's taper, and `nudged` maps a moved bar back
 * to a coefficient without storing it. The resting and the full form both draw their bar through
 * `draw_slider`, after any plate that lies under it. Without an attenuator the arithmetic still
 * gives an answer, but drawing asserts.
 */
#include "vantel/widgets/atten.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "vantel/fonts/embolden.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/colors.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel::widgets::atten {

namespace {

// With no default case, a compiler that warns about unhandled enumerators can point at a newly
// added kind; any value not listed ends up as None.
AttenWidget::Mode mode_of(vantel_dsp::module::AttenKind k) {
    switch (k) {
        case vantel_dsp::module::AttenKind::Unipolar: return AttenWidget::Mode::Unipolar;
        case vantel_dsp::module::AttenKind::Bipolar: return AttenWidget::Mode::Bipolar;
        case vantel_dsp::module::AttenKind::Absent: break;
    }
    return AttenWidget::Mode::None;
}

}  // namespace

AttenWidget AttenWidget::of(const vantel_dsp::module::InputPolicy& policy, float coef) {
    AttenWidget w;
    w.refresh(policy, coef);
    return w;
}

void AttenWidget::refresh(const vantel_dsp::module::InputPolicy& policy, float coef) {
    mode = mode_of(policy.atten);
    readout = policy.readout;
    max = policy.max;
    taper = policy.taper;
    value = coef;
    // Without an attenuator there is no rest value, so `reset_value` falls back to 1.
    rest = mode == Mode::None ? std::nullopt : std::optional<float>(policy.initial);
}

float AttenWidget::travel() const {
    switch (mode) {
        case Mode::Unipolar: return taper.travel(value, max);
        // The taper sees only the magnitude, and the sign is put back afterwards, so gains of
        // equal size sit equally far from the middle.
        case Mode::Bipolar: return std::copysign(taper.travel(std::fabs(value), max), value);
        case Mode::None: break;
    }
    return 0.0f;
}

// Adds `d` in bar travel rather than in coefficient, so the taper decides how much the gain
// changes. `value` stays as it was.
float AttenWidget::nudged(float d) const {
    switch (mode) {
        case Mode::Unipolar: return taper.magnitude(taper.travel(value, max) + d, max);
        case Mode::Bipolar: {
            const float t = travel() + d;
            // The sign comes from the moved position, which lets a drag cross zero: travel 0.2
            // moved by -0.5 gives -0.3, hence the negated magnitude of 0.3.
            return std::copysign(taper.magnitude(std::fabs(t), max), t);
        }
        case Mode::None: break;
    }
    return value;
}

void AttenWidget::draw_slider(surface::ScaledGraphics& g, float x, float y, float height, bool on_foreground,
                              const theme::Colors& c) const {
    VANTEL_ASSERT(mode != Mode::None, "a port with no attenuator has no slider to draw");
    const float half = height / 2.0f;
    const theme::Color track = on_foreground ? theme::mix(c.foreground, c.surface, 0.1f) : c.surface_mid;
    g.draw_rect(x - 2.0f, y - half, x + 2.0f, y + half, track);
    const float t = travel();
    // At zero only the track shows.
    if (t == 0.0f) return;
    const theme::Color fill = on_foreground ? c.surface : c.foreground;
    if (mode == Mode::Unipolar) {
        // Fills from the bottom edge up: with height 8 and travel 0.25 the top of the fill is 2
        // above the bottom.
        g.draw_rect(x - 2.0f, y + half - t * height, x + 2.0f, y + half, fill);
    } else {
        // A bipolar bar grows from the middle: up for a positive gain, down for a negative one.
        const float end = y - t * half;
        g.draw_rect(x - 2.0f, std::min(y, end), x + 2.0f, std::max(y, end), fill);
    }
}

void AttenWidget::draw_at_rest(surface::ScaledGraphics& g, float x, float y, bool hovered,
                               const theme::Colors& c) const {
    if (hovered)
        g.draw_rounded_rect(x - 4.0f, y - 6.0f, x + 4.0f, y + 6.0f, graphics::Corners::all(2.0f), c.foreground);
    // The hovered plate is foreground coloured, so the same flag inverts the bar to keep it
    // visible. The 4 by 8 bar leaves 2 units of plate on each side.
    draw_slider(g, x, y, 8.0f, hovered, c);
}

void AttenWidget::draw_badge(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Colors& c,
                             std::string_view name, const std::optional<BadgeAnchor>& anchor, bool multiplies,
                             float text_size) const {
    VANTEL_ASSERT(mode != Mode::None, "a port with no attenuator has no badge");
    VANTEL_ASSERT(anchor.has_value(), "a badge stands over an attenuated port");
    // The bar, the margin and the amount's weight grow with the look's badge text size.
    const float k = (text_size - 11.0f) / 5.0f;
    // Size 11 gives a bar of 8 and a margin of 2, size 16 gives 16 and 4; rounding keeps sizes
    // between them whole, as 13 gives 11 and 3.
    const float m = std::round(8.0f + 8.0f * k);
    const float a = std::round(2.0f + 2.0f * k);
    const int weight = text_size <= 13.0f ? 400 : 300;
    const float z = g.scale();
    const fonts::ScaledTextBlock label = fonts.layout_scaled_text_uncached(fonts::kDisplayFamily, 500, name, 10.0f, z);
    const std::string text = vantel_dsp::format(readout, value, max);
    const fonts::ScaledTextBlock amount =
        fonts.layout_with_tracking_uncached(fonts::kMonoFamily, weight, text, text_size, z, 0.1f);

    const float bx = anchor->bar_x;
    const float e = anchor->base_y + 4.0f;
    const float mid = e - m / 2.0f;
    // Centre of the mark, 8 past the end of the amount, so a longer amount pushes the mark and the
    // plate's right edge outwards.
    const float d = bx + 5.0f + amount.width() + 8.0f;
    g.draw_rounded_rect(anchor->name_x - a, e - m - a, d + 8.0f, e + a, graphics::Corners::all(a), c.foreground);
    g.draw_scaled_text(anchor->name_x, anchor->name_y + 0.5f, c.surface, label);
    draw_slider(g, bx, mid, m, true, c);
    g.draw_scaled_text(bx + 5.0f, mid + 0.3675f * text_size - amount.height(), c.surface, amount);

    g.draw_circle(d, mid, 4.0f, c.surface);
    // A cross has arms 3 long on the diagonals; a plus 3 along the axes.
    const float s = multiplies ? 2.1213f : 3.0f;
    if (multiplies) {
        g.draw_line(d - s, mid - s, d + s, mid + s, 1.0f, c.foreground);
        g.draw_line(d - s, mid + s, d + s, mid - s, 1.0f, c.foreground);
    } else {
        g.draw_line(d - s, mid, d + s, mid, 1.0f, c.foreground);
        g.draw_line(d, mid - s, d, mid + s, 1.0f, c.foreground);
    }
}

}  // namespace vantel::widgets::atten
