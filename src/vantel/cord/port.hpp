#pragma once

namespace vantel::cord {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Point&) const = default;
};

// One end of a cord: where it is and the unit direction in which the cord leaves (or enters).
struct CordPort {
    Point position;
    Point direction;
};

}  // namespace vantel::cord
