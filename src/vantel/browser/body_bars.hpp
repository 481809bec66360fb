#pragma once
// The control bars over the listing: the filter field's slot, the three sort-key chips and the
// slot after them, on one bar while the filter keeps room enough beside the chips, on two bars
// otherwise, and the chips folded into one dropdown when even a bar of their own is too narrow.
#include <array>
#include <variant>

#include "vantel/utils/geometry.hpp"

namespace vantel::fonts {
class Fonts;
}

namespace vantel::browser::body {

struct Bars {
    // The top-left corner of each key chip, Name, Recent, Used; or the dropdown's rectangle.
    std::variant<std::array<graphics::Point, 3>, graphics::Rect> keys;
    // The bars' right edge, where the slot after the keys ends.
    float right = 0.0f;
    // The top of the bar that holds the keys.
    float keys_y = 0.0f;
    // The filter field's width; it starts at the left limit on the first bar.
    float lead = 0.0f;
    float bottom = 0.0f;

    // `chips` are the key chips' widths in pixels, `widest` the widest key label's.
    static Bars lay_out(std::array<float, 3> chips, float widest, float left, float right, float top, float s);
    // The same, the labels measured in the chrome's label face.
    static Bars lay_out(fonts::Fonts& fonts, float left, float right, float top, float s);
};

}  // namespace vantel::browser::body
