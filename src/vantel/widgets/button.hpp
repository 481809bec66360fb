#pragma once
// A panel button: switches one module toggle and shows whether it is lit. The value lives in the
// module's toggles; the button reads it when it draws and answers a toggle write when opened.
#include <cstdint>
#include <optional>
#include <string>

#include "vantel/engine/schedule/module_write.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/theme/colors.hpp"
#include "vantel/widgets/button_shape.hpp"
#include "vantel/widgets/led_bank.hpp"
#include "vantel_core/param.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}
namespace vantel::widgets::random {
class Random;
}

namespace vantel::widgets::button {

using vantel_core::param::LedId;
using vantel_core::param::ToggleId;

// The toggle's reading: off, on, or none (a command toggle, which has no value).
using SwitchReading = std::optional<bool>;

struct HalfExtents {
    float rx = 0.0f;
    float ry = 0.0f;
    bool operator==(const HalfExtents&) const = default;
};

class Button {
public:
    std::optional<LedId> lit_by{};
    std::string label;
    std::optional<std::string> second_text{};
    HalfExtents half{};
    ToggleId toggle{};
    std::optional<std::uint16_t> icon{};     // shown while off, and while on without `icon_on`
    std::optional<std::uint16_t> icon_on{};  // shown while on
    bool sized_by_content = false;
    bool default_on = false;
    bool name_below = false;
    bool pulses = false;
    ButtonShape shape = ButtonShape::Pad;
    theme::ThemeColor base_color = theme::ThemeColor::Background;
    theme::ThemeColor lit_color = theme::ThemeColor::Yellow;
    theme::ThemeColor lit_hover_color = theme::ThemeColor::BrightYellow;

    // Centred on (x, y). `inverse` picks the ink for a button drawn on a lit surface.
    void draw(surface::ScaledGraphics& g, float x, float y, fonts::Fonts& fonts, const theme::Theme& theme,
              SwitchReading reading, led_bank::ButtonLight lamp, bool hovered, bool inverse);
    // The half extents the button occupies: its declared ones, or for a button sized by its
    // content the label, icon and second text laid out at `scale`, 16 high.
    HalfExtents effective_radius(fonts::Fonts& fonts, float scale) const;
    // Bounds included; a button sized by its content is 4 more each way to aim at.
    bool is_point_inside(float px, float py, float cx, float cy, fonts::Fonts& fonts, float scale) const;
    // Initialise and double-click reset give the default state, randomise a fair coin; a toggle
    // without a value is left alone.
    std::optional<engine::ModuleWrite> open(std::uint8_t mode, SwitchReading reading, random::Random& rng) const;

private:
    float label_size() const { return shape == ButtonShape::Ghost ? 10.0f : 12.0f; }

    // Measuring is part of drawing, so the caches serve const measures as well.
    mutable fonts::TextCache label_cache_;
    mutable fonts::TextCache second_cache_;
};

}  // namespace vantel::widgets::button
