#pragma once
// The floating browser: the body in three columns on a card raised over the canvas, moved by
// any bare place of it, resized by its edges, its side columns set by the lines between them.
// It fades in and out at a fixed rate; its frame is what the app state keeps.
#include <cstdint>
#include <optional>

#include "vantel/browser/body.hpp"
#include "vantel/browser/host_style.hpp"

namespace vantel::browser::floating {

using graphics::Rect;

// What a pointer move over a host comes to.
enum class Shape : std::uint8_t { Default, EastWest, NorthSouth, NorthEastSouthWest, NorthWestSouthEast };
struct PointerAnswer {
    enum class Is : std::uint8_t { Shape, Left, Outside };
    Is is = Is::Outside;
    Shape shape = Shape::Default;
};

// The card as last drawn, in pixels.
struct Geometry {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    float left = 0.0f, right = 0.0f;
    Rect card() const { return {x, y, w, h}; }
};

struct Grip {
    enum class Is : std::uint8_t { Edge, Move, LeftDivider, RightDivider };
    Is is = Is::Move;
    // -1 the left or top edge, 1 the right or bottom one, 0 neither.
    std::int8_t horizontal = 0;
    std::int8_t vertical = 0;
    bool operator==(const Grip&) const = default;
};

// The grip under a point of the drawn card, within 4·s of an edge or divider; the move grip
// is never found here.
std::optional<Grip> grip_at(const Geometry& g, float px, float py, float s);
Shape shape_of(const Grip& grip);
Shape shape_of(body::Cursor cursor);

// The card's wanted place in a window of W × H pixels: its size held to the room under the
// title bar, its corner centred when the frame has none and kept inside the window, and the
// side columns shrunk in proportion when the middle would fall under its least width.
Geometry lay_out(const CardFrame& frame, float width, float height, float s);

class FloatingBrowser {
public:
    static FloatingBrowser open(const offer::Offer& offer, const FloatingStyle& style, float scale);
    FloatingStyle style(float scale) const { return {body.style, frame, body.spot(scale)}; }

    // False once a close has faded out. `pinned`: the pin drawn filled, as the settings hold it.
    bool draw(body::DrawContext& c, const offer::Offer& offer, float width, float height, float dt, bool pinned);
    bool holds(float x, float y, float s) const;
    PointerAnswer pointer_moved(float x, float y, float s);
    body::BrowserPress press(const offer::Offer& offer, float x, float y, std::chrono::milliseconds interval, float s,
                             body::Clock::time_point now);
    // A drag with the button held: the grip moves, or the body has it; answers a kind that has
    // just left its row.
    std::optional<body::Kind> dragged(float x, float y, float s);
    void released();
    void close() { closing = true; }
    bool shown() const { return !closing; }

    body::Browser body;
    CardFrame frame;
    float progress = 0.0f;
    bool closing = false;
    std::optional<Geometry> drawn;

private:
    struct Held {
        Grip grip;
        graphics::Point pointer;
        Geometry at;  // unscaled
    };
    std::optional<Held> held_;
    std::optional<Grip> hovered_;
    bool holding_ = false;
};

}  // namespace vantel::browser::floating
