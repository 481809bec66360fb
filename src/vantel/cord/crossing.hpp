#pragma once
// Where a straight segment meets a cord's drawn curve (two cubic Bézier segments, seven points),
// how near a rectangle's centre a curve crosses its outline, and the component-wise median of a
// set of points. A cut stroke, cord picking and the graft's splice search ask these of every
// drawn cord on every frame, so each is pure and allocates nothing.
#include <array>
#include <optional>
#include <span>

#include "vantel/cord/port.hpp"
#include "vantel/cord/route.hpp"
#include "vantel/cord/store.hpp"

namespace vantel::cord {

using Curve = std::array<Point, 7>;

// The distance from `p0`, along the segment to `p1`, of the nearest point where the segment meets
// the curve; touching at either end of the segment counts. A segment shorter than 2^-23 meets
// nothing.
std::optional<float> crossing(const Curve& curve, Point p0, Point p1);

// How far from the rectangle's centre the curve crosses its outline, the least over the edges it
// crosses (top, right, bottom, left, each at its nearest crossing from its start corner); none
// when it crosses no edge, as for a curve wholly inside.
std::optional<float> crossing_depth(const Curve& curve, Point min, Point max);

// Whether the box of the curve's seven points overlaps the rectangle, edges touching included: the
// cheap test that spares most cords the cubic.
bool box_overlaps(const Curve& curve, Point min, Point max);

// The cord a pick box of half side `half` around `centre` aims: of the cords on view (fade above 0)
// whose route's box overlaps it, the one crossing its outline nearest the centre, the first in the
// store's walk on equal distances; a cord wholly inside the box crosses no edge and is never aimed.
struct PickedCord {
    CrossedCord cord;
    SubClass sub_class = SubClass::RightTilt;
};
std::optional<PickedCord> pick_cord(const CordStore& store, Point centre, float half);

// The middle x and the middle y, each chosen on its own (the upper middle for an even count);
// the origin for no points.
Point median(std::span<const Point> points);

}  // namespace vantel::cord
