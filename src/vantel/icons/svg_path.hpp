#pragma once
// SVG path data (M L H V C S Q T A Z, absolute and relative) into a path; arcs become cubic
// pieces of at most a quarter turn each.
#include <optional>
#include <string_view>

#include "vantel/graphics/path.hpp"

namespace vantel::icons {

// None when the text is not path data.
std::optional<graphics::Path> parse_svg_path(std::string_view text);

}  // namespace vantel::icons
