#pragma once
// The gain badge of one cord into an input that attenuates its cords: the panel keeps one per
// cord and shows and edits the cord's coefficient through it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "vantel_dsp/atten.hpp"
#include "vantel_dsp/module/input_policy.hpp"

namespace vantel::fonts {
class Fonts;
}
namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
struct Colors;
}

namespace vantel::widgets::atten {

// Where the full badge stands: its bar's x and base line, and the top-left of the port's name.
struct BadgeAnchor {
    float bar_x = 0.0f;
    float base_y = 0.0f;
    float name_x = 0.0f;
    float name_y = 0.0f;
};

struct AttenWidget {
    enum class Mode : std::uint8_t { None = 0, Unipolar = 1, Bipolar = 2 };

    Mode mode = Mode::None;
    vantel_dsp::AttenReadout readout = vantel_dsp::AttenReadout::Plain;
    float max = 0.0f;
    vantel_dsp::AttenTaper taper{};
    float value = 0.0f;
    // What a reset brings the coefficient back to.
    std::optional<float> rest{};

    // A badge for a cord of coefficient `coef` on an input of that policy.
    static AttenWidget of(const vantel_dsp::module::InputPolicy& policy, float coef);
    // Takes a changed policy's attenuator and the cord's coefficient, keeping nothing else.
    void refresh(const vantel_dsp::module::InputPolicy& policy, float coef);

    // The bar's position for the current value: 0..1 unipolar, -1..1 bipolar, 0 without a mode.
    float travel() const;
    // The coefficient after moving the bar by `d` of its travel: a bipolar badge moves its
    // signed travel, a unipolar one its travel from 0; a badge without a mode keeps its value.
    float nudged(float d) const;
    // The coefficient a reset gives: the rest value, else 1.
    float reset_value() const { return rest.value_or(1.0f); }

    // The amount bar, `height` tall, centred at (x, y) in canvas units; `on_foreground` inverts
    // its colours for a bar drawn on a foreground plate.
    void draw_slider(surface::ScaledGraphics& g, float x, float y, float height, bool on_foreground,
                     const theme::Colors& c) const;
    // The resting form beside the cord's port, centred at (x, y); hovered, on a plate of its own.
    void draw_at_rest(surface::ScaledGraphics& g, float x, float y, bool hovered, const theme::Colors& c) const;
    // The full form while the badge is dragged: the port's name, the amount as text, a bigger bar
    // and the mark of how the input combines its cords (x when it multiplies them, + when it adds
    // them). `text_size` is the look's badge text size, 11 to 16.
    void draw_badge(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Colors& c, std::string_view name,
                    const std::optional<BadgeAnchor>& anchor, bool multiplies, float text_size) const;
};

}  // namespace vantel::widgets::atten
