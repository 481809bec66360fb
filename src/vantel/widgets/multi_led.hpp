#pragma once
// A grid of lamps showing the LED bank's row, laid out in as many columns as leave each lamp
// room enough, and centred in the widget's rectangle.
#include <cstddef>

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::theme {
class Theme;
}
namespace vantel::widgets::led_bank {
class LedBank;
}

namespace vantel::widgets::multi_led {

// Columns and rows of lamps, `pitch` panel units apart.
struct Grid {
    std::size_t columns = 1;
    std::size_t rows = 0;
    float pitch = 6.0f;
    float radius() const { return 0.35f * pitch; }
    bool operator==(const Grid&) const = default;
};

// The grid of n lamps in a w x h rectangle.
Grid grid_for(std::size_t n, float w, float h);

struct MultiLed {
    float width = 0.0f;
    float height = 0.0f;

    // The row's first row_len brightnesses, the rectangle's top-left corner at (x, y); nothing
    // while the row is empty.
    void draw(surface::ScaledGraphics& g, float x, float y, const theme::Theme& theme,
              const led_bank::LedBank& bank) const;
};

}  // namespace vantel::widgets::multi_led
