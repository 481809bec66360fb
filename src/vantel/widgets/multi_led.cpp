/*
 * Lays a row of brightnesses out as round lamps on a square grid, centred in a rectangle. grid_for
 * works out columns, rows and pitch from the lamp count and the rectangle alone, and
 * MultiLed::draw calls it on each draw of a row that is not empty, so a changed row length or size
 * needs no further update.
 */
#include "vantel/widgets/multi_led.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/led_bank.hpp"

namespace vantel::widgets::multi_led {

namespace {

constexpr float kSmallest = 6.0f;
constexpr float kLargest = 14.0f;

std::size_t ceil_div(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

// The lamp size c columns allow.
float size_for(std::size_t n, float w, float h, std::size_t c) {
    const float across = w / static_cast<float>(c);
    const float down = h / static_cast<float>(ceil_div(n, c));
    const float s = std::min(across, down);
    return std::isnan(s) ? across : s;
}

}  // namespace

Grid grid_for(std::size_t n, float w, float h) {
    if (n == 0) return Grid{1, 0, kSmallest};
    float best = 0.0f;
    std::size_t chosen = 0;
    // Powers of two are tried from the widest down and the first whose pitch reaches 6 wins, even
    // if fewer columns would give larger lamps. For 16 lamps in 90 x 30, 16 columns give 5.6, so 8
    // columns and 2 rows are taken at pitch 11.25.
    if (n > 1) {
        for (std::size_t c : {32u, 16u, 8u, 4u, 2u}) {
            if (c > n) continue;
            const float s = size_for(n, w, h, c);
            if (s >= kSmallest) {
                best = std::min(s, kLargest);
                chosen = c;
                break;
            }
        }
    }
    // For a single lamp, or when no power of two fits, any column count may win by its pitch. If
    // none reaches 6, the result is one column at pitch 6.
    if (chosen == 0) {
        best = 0.0f;
        for (std::size_t c = 1; c <= n; ++c) {
            const float s = size_for(n, w, h, c);
            if (s >= kSmallest && s > best) {
                best = std::min(s, kLargest);
                chosen = c;
            }
        }
    }
    const std::size_t columns = std::max<std::size_t>(chosen, 1);
    return Grid{columns, ceil_div(n, columns), std::clamp(best, kSmallest, kLargest)};
}

void MultiLed::draw(surface::ScaledGraphics& g, float x, float y, const theme::Theme& theme,
                    const led_bank::LedBank& bank) const {
    const auto row = bank.row();
    if (row.empty()) return;
    const Grid grid = grid_for(row.size(), width, height);
    const auto& c = theme.current;
    const float p = grid.pitch;
    const float left = x + (width - static_cast<float>(grid.columns) * p) / 2.0f;
    const float top = y + (height - static_cast<float>(grid.rows) * p) / 2.0f;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const float v = row[i];
        graphics::Color colour = c.surface_low;
        // A NaN brightness fails this test too and leaves the lamp in the unlit colour.
        if (v > 0.01f)
            colour = {v * c.cyan.r + (1 - v) * c.surface_low.r, v * c.cyan.g + (1 - v) * c.surface_low.g,
                      v * c.cyan.b + (1 - v) * c.surface_low.b, 1.0f};
        const float cx = left + (static_cast<float>(i % grid.columns) + 0.5f) * p;
        const float cy = top + (static_cast<float>(i / grid.columns) + 0.5f) * p;
        g.draw_circle(cx, cy, grid.radius(), colour);
    }
}

}  // namespace vantel::widgets::multi_led
