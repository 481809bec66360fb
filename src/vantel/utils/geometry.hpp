#pragma once
// The program's one point and one rectangle, in 32-bit floats: logical units or pixels as the
// user says. They are the drawing layer's (namespace `graphics`) but live in the bottom layer,
// so that the view and its motion (utils/view) below the drawing layer use them too. Paths keep
// their own 64-bit `Vec2` (graphics/path.hpp).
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
    Point centre() const { return {x + w * 0.5f, y + h * 0.5f}; }
    bool operator==(const Rect&) const = default;
};

}  // namespace vantel::graphics
