#pragma once
// A plain linear slider over one parameter, horizontal or vertical (bottom to top). Dragging it
// across its whole length sweeps the whole range.
#include <array>
#include <cstdint>

#include "vantel/widgets/linear.hpp"
#include "vantel_core/param.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}

namespace vantel::widgets::slider {

using vantel_core::param::ParamId;

struct Slider {
    float width = 0.0f;
    float height = 0.0f;
    ParamId param{};
    float min = 0.0f;
    float max = 1.0f;
    float default_value = 0.0f;
    bool vertical = false;
    // A double-click reset puts the slider at 0 (clamped into the range) instead of the default;
    // its fill then grows from 0 too.
    bool resets_to_zero = false;

    // Centred on the logical point (x, y): track, the fill from the slider's start (or from 0)
    // to the value, and the thumb. A value that is not finite draws at the minimum.
    void draw(surface::ScaledGraphics& g, float x, float y, const theme::Theme& theme, float value, bool hovered) const;
    // One drag step; dx and dy are the pointer travel (down positive) times the slider
    // sensitivity. A value that is not finite takes no step.
    linear::Step handle_mouse_delta(float value, float dx, float dy) const;
    float open(std::uint8_t mode, random::Random& rng) const;
};

// The rounded track of a slider or range centred on (x, y): raised, more so when hovered; corners
// of at most 2.
void draw_track(surface::ScaledGraphics& g, float x, float y, float width, float height, const theme::Theme& theme,
                bool hovered);
// The part of the track between fractions lo and hi of its travel: left, top, right, bottom.
std::array<float, 4> span_between(float x, float y, float width, float height, bool vertical, float lo, float hi);
// A thumb across the track at fraction f of its travel (from the bottom when vertical).
void draw_thumb(surface::ScaledGraphics& g, float x, float y, float width, float height, bool vertical, float f,
                const theme::Theme& theme);

}  // namespace vantel::widgets::slider
