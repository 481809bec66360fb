#pragma once
// The program's one point and one rectangle, in 32-bit floats: logical units or pixels as the
// user says. Paths keep their own 64-bit `Vec2` (path.hpp).
namespace vantel::graphics {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Point&) const = default;
};

// Half-open: left and top edges inside, right and bottom outside.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    float right() const { return x + w; }
    float bottom() const { return y + h; }
    bool operator==(const Rect&) const = default;
};

}  // namespace vantel::graphics
