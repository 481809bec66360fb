/*
 * Wraps items onto lines and cuts rectangles to a clip, working only from the arguments.
 */
#include "vantel/prefs/rows.hpp"

#include <algorithm>

namespace vantel::prefs::rows {

Flowed flow(const std::vector<float>& widths, float width, float s) {
    Flowed out;
    const float start = 16.0f * s, limit = width - 16.0f * s;
    float cursor = start;
    std::size_t line = 0;
    for (const float w : widths) {
        // At width 200 and scale 1 the limit is 184: after a 100 wide item the cursor is 124, so
        // an 80 wide one would end at 204 and wraps.
        if (cursor > start && cursor + w > limit) {
            ++line;
            cursor = start;
        }
        out.items.push_back({line, cursor});
        cursor += w + 8.0f * s;
    }
    out.lines = line + 1;
    return out;
}

std::optional<graphics::Rect> shown(graphics::Rect r, graphics::Rect clip) {
    const float left = std::max(r.x, clip.x), top = std::max(r.y, clip.y);
    const float right = std::min(r.right(), clip.right()), bottom = std::min(r.bottom(), clip.bottom());
    // Rectangles that only share an edge overlap by zero and give nothing.
    if (!(right > left && bottom > top)) return std::nullopt;
    return graphics::Rect{left, top, right - left, bottom - top};
}

}  // namespace vantel::prefs::rows
