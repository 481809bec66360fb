#pragma once
// An icon's parsed art: fill paths in a 256-unit box, each marked primary or secondary. The icon
// catalogue parses and keeps these; drawing only reads them.
#include <vector>

#include "vantel/graphics/path.hpp"

namespace vantel::icons {

struct ArtFill {
    graphics::Path path;
    bool primary = true;
};

using IconArt = std::vector<ArtFill>;

}  // namespace vantel::icons
