#pragma once

#include "vantel/utils/geometry.hpp"

namespace vantel::cord {

using Point = graphics::Point;

// One end of a cord: where it is and the unit direction in which the cord leaves (or enters).
struct CordPort {
    Point position;
    Point direction;
};

}  // namespace vantel::cord
