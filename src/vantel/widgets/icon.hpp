#pragma once
// A panel's static icon, filling a square in one theme colour.
#include <cstdint>

#include "vantel/theme/colors.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}

namespace vantel::widgets::icon {

struct IconWidget {
    float size = 16.0f;
    std::uint16_t icon = 0;  // a catalogue number; one past the catalogue is a broken invariant
    theme::ThemeColor colour = theme::ThemeColor::Foreground;

    // The square of side `size` centred on (x, y); secondary fills at 0.2 of the colour's alpha.
    void draw(surface::ScaledGraphics& g, float x, float y, const theme::Theme& theme) const;
};

}  // namespace vantel::widgets::icon
