#pragma once
// What the present pass draws under the frame: the canvas colour and its lattice of lines and
// dots, computed per pixel on the GPU. The record is laid out as the shader's uniform block
// (std140) reads it, field for field.
#include <cstdint>
#include <vector>

#include "vantel/graphics/path.hpp"
#include "vantel/graphics/raster.hpp"

namespace vantel::present {

inline constexpr std::uint32_t kLines = 1, kDots = 2, kKnockout = 4, kRound = 8, kSpotlight = 16;

// The record the present pass reads, in the shading language's uniform layout.
struct BackdropUniform {
    float bg[4];
    float ink[4];
    float camera[2];
    float scale;
    float pitch;
    float origin;
    float fine_alpha;
    std::int32_t step;
    std::int32_t stride;
    float line_half;
    float line_opacity;
    float dot_radius;
    float dot_opacity;
    float knockout_half;
    float spot_radius;
    float spot_centre[2];
    float spot_falloff;
    std::uint32_t flags;
    std::uint32_t pad[2];
};
static_assert(sizeof(BackdropUniform) == 112);

// The colour the present pass gives the physical pixel centred on (px, py), premultiplied: the
// reference the shader is held to.
graphics::Color backdrop_at(const BackdropUniform& u, float px, float py);

// Splits `area` of a target `height` rows tall (row 0 the top one) into the rectangles where the
// backdrop's marks may show (`marked`) and those where it is the plain canvas (`plain`), apart
// from one another and covering the area between them. A lattice of small dots leaves most of a
// target plain, and a software renderer computes every mark for every pixel it shades: the plain
// rectangles can go through a pass that never computes them. Conservative: a plain pixel is one
// that `backdrop_at` gives the canvas exactly, with a margin for the pass's rounding. Where that
// cannot be bounded cheaply (lines, a lattice too fine or too far out for single precision, a
// number that is not finite), or little would be left plain, the whole area is marked.
void split_marks(const BackdropUniform& u, const graphics::Area& area, int height, std::vector<graphics::Area>& marked,
                 std::vector<graphics::Area>& plain);

}  // namespace vantel::present
