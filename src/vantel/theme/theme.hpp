#pragma once
// The colours of the current theme that are drawn so far; the theme registry fills them.
#include "vantel/graphics/scaled.hpp"

namespace vantel::theme {

struct Theme {
    graphics::Color foreground{0.9f, 0.9f, 0.9f, 1.0f};
    graphics::Color color_06{0.4f, 0.7f, 0.9f, 1.0f};
};

}  // namespace vantel::theme
