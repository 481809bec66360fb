#pragma once
// The coverage of the two shapes a trace is drawn with, where Cairo's scan conversion, which
// steps every edge through 15 sub-rows of each row it crosses, costs several times what their
// shape allows: a closed straight polygon that every vertical line crosses at most twice (the
// band: a top running one way and a bottom running back), by each edge's exact signed area summed
// into the cells it crosses; and the stroke of a line whose x rises from point to point (the mid
// line), cut exactly by verticals across each column. Both give Cairo's picture within a level
// or two at their rims.
#include <cstdint>
#include <span>
#include <vector>

#include "vantel/graphics/path.hpp"

namespace vantel::graphics {

// True when every vertical line crosses the closed polygon through `points` at most twice: its
// x rises (or stays) from its leftmost point to its rightmost one and falls back, going round.
// The non-zero and even-odd rules then fill the same region.
bool crosses_verticals_twice(std::span<const Vec2> points);

// The rows [first, end) of one column, counted from the top row asked for, outside which the
// column's coverage is under half a level of 255 (nothing a pixel shows): a trace crosses a few
// rows of each column, and what lays it down need look at no others.
struct ColumnRows {
    int first = 0, end = 0;
};

// The share of each pixel of the rows [top, top + height) and columns [left, left + width)
// covered by the polygon, 0 to 1, row by row into `out`. The polygon must cross every vertical
// line at most twice and lie within the columns: each row is summed from the left column, so a
// row of pixels comes out the same whichever rows are asked for. With `columns`, each column's
// rows that may be covered, column by column.
void monotone_coverage(std::span<const Vec2> points, int left, int top, int width, int height, std::vector<float>& out,
                       std::vector<ColumnRows>* columns = nullptr);

// True when x rises strictly from each point of `points` to the next, all of them finite.
bool rises_in_x(std::span<const Vec2> points);

// The same for the stroke of the open line through `points` (x rising from point to point), of
// half width `half`, with round joins and either butt or round ends: the line's trace. Each
// column of pixels is summed over `kStrokeSteps` verticals across it, each cut exactly where the
// stroke's top and bottom cross it; the stroke must lie within the columns.
inline constexpr int kStrokeSteps = 16;
void graph_stroke_coverage(std::span<const Vec2> points, double half, bool round_ends, int left, int top, int width,
                           int height, std::vector<float>& out, std::vector<ColumnRows>* columns = nullptr);

}  // namespace vantel::graphics
