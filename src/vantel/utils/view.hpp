#pragma once
// The canvas view (the canvas point at the window's top-left corner and the zoom) and its motion.
// Every zoom change is animated on the natural logarithm of the zoom, with one point of the screen
// held still; whole-view changes glide from the current view to the new one. Screen points are
// physical pixels, canvas points canvas units.
#include <cstdint>
#include <optional>

#include "vantel/utils/butter_spring.hpp"
#include "vantel/utils/geometry.hpp"

namespace vantel::utils::view {

using graphics::Point;
using graphics::Rect;

struct View {
    Point pan{};  // the canvas point at the window's top-left corner
    float zoom = 1.0f;
    bool operator==(const View&) const = default;
};

// The screen point a zoom keeps still.
struct Anchor {
    enum class Kind : std::uint8_t {
        Pointer,  // wherever the pointer is in each frame
        Centre,   // the canvas rectangle's centre
        Fixed,    // `at`
    };
    Kind kind = Kind::Pointer;
    Point at{};

    static Anchor pointer() { return {Kind::Pointer, {}}; }
    static Anchor centre() { return {Kind::Centre, {}}; }
    static Anchor fixed(Point at) { return {Kind::Fixed, at}; }
    bool operator==(const Anchor&) const = default;
};

// A move from one view to another: zoom log-linear in the progress, and one canvas point
// travelling in a straight line on the screen.
struct Glide {
    butter_spring::Spring progress;  // 0 to 1
    View start{};
    View end{};
    Point point{};  // the canvas point that travels
    Point from{};   // its screen position at the start
    Point to{};     // and at the end
};

// Critically damped at 10 pi per second: (10 pi)^2 and 20 pi.
inline constexpr float kStiffness = 986.9605f;
inline constexpr float kDamping = 62.831856f;

struct Motion {
    butter_spring::Spring zoom;           // on ln zoom
    std::optional<View> double_memory{};  // the view before the zoom was doubled
    Anchor anchor{};
    std::optional<Glide> glide{};

    Motion() : Motion(1.0f) {}
    explicit Motion(float initial_zoom);

    // Moves the animation by `dt` seconds from `view`; `pointer` and `centre` are where those
    // anchors are now. None while nothing moves: the view stays as it is.
    std::optional<View> advance(float dt, View view, Point pointer, Point centre);

    // The zoom target moves by `delta` natural-log units, within the zoom's range.
    void zoom_by(float delta, Anchor at);
    void zoom_to(float zoom, Anchor at);
    // Doubles the zoom around `at` and remembers the view, or glides back to the remembered view,
    // bringing the canvas point it showed at `at` back there.
    void toggle_double(View view, Point at);
    // The same, zooming in around `zoom_anchor` and gliding back around `back_at`.
    void toggle_double(View view, Anchor zoom_anchor, Point back_at);
    // Starts a glide from `from` to `to` that carries canvas point `point` to screen point `at`.
    void glide_to(View from, View to, Point point, Point at);
    // The view was panned by hand at `zoom`: a glide ends there and the zoom rests at `zoom`.
    void panned(float zoom);

private:
    std::optional<View> advance_glide(float dt);
    void drop_view_changes();
};

// The view that shows `bounds` (canvas units) whole and centred in `canvas` (pixels), `margin`
// pixels clear of each side; none for bounds without width or height.
std::optional<View> fit(Rect bounds, Rect canvas, float margin);

}  // namespace vantel::utils::view
