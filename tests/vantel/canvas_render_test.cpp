/*
 * Checks the grid backdrop behind the canvas and the marks that preview a drop. Backdrop::make
 * turns settings, camera and scale into a set of marks, uniform() packs them into the block of
 * numbers for drawing, and backdrop_at computes a single pixel's colour from that block, so pixels
 * can be checked without a GPU. DropPreview is separate: retarget() takes a drop plan and
 * advance() moves its marks over time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "vantel/canvas/render.hpp"
#include "vantel/config/config.hpp"

using namespace vantel::canvas::render;
using vantel::canvas::placement::DropPlan;
using vantel::canvas::placement::ResolvedPos;
using vantel::config::Canvas;
using vantel::config::GridShape;
using vantel_core::ids::ModuleId;
using vantel_panel_decl::grid::GridSize;

namespace {

const Color kInk{1, 1, 1, 1};
const Color kBg{0, 0, 0.5f, 1};

// Camera and spotlight both sit at the origin, leaving the settings and the scales as the only
// inputs that vary.
Backdrop make(const Canvas& s, float scale, float window_scale = 1.0f) {
    return Backdrop::make(kInk, kBg, s, 0, 0, scale, 0, 0, window_scale);
}

}  // namespace

TEST(Backdrop, StepsThinTheLatticeAsTheViewZoomsOut) {
    Canvas s;
    s.spotlight = false;
    // At 8 pixels per cell the step doubles to 2, which puts the main marks 16 pixels apart, above
    // the 12 pixel pitch.
    const Backdrop far = make(s, 0.25f);  // 8 px cells under a 12 px pitch
    ASSERT_TRUE(far.marks);
    EXPECT_EQ(far.step, 2u);
    EXPECT_FLOAT_EQ(far.fine_alpha, 1.0f / 3.0f);
    const BackdropUniform u = far.uniform();
    // The stride stays at 1 although the step is 2, as the marks between still show with the fine
    // alpha of one third.
    EXPECT_EQ(u.stride, 1);
    EXPECT_EQ(u.step, 2);
    EXPECT_EQ(u.pitch, 32.0f);
    EXPECT_EQ(u.origin, -4.0f);

    const Backdrop near = make(s, 1.0f);
    EXPECT_EQ(near.step, 1u);
    EXPECT_EQ(near.fine_alpha, 0.0f);
    EXPECT_EQ(near.uniform().stride, 1);

    Canvas none = s;
    none.grid = GridShape::None;
    // Three ways to get no marks: no grid chosen, a scale of zero, and a scale so small that only
    // a step of 2048 would bring the marks 12 pixels apart.
    for (const Backdrop& b : {make(none, 1.0f), make(s, 0.0f), make(s, 12.0f / 32.0f / 2048.0f)}) {
        EXPECT_FALSE(b.marks);
        const BackdropUniform plain = b.uniform();
        EXPECT_EQ(plain.flags, 0u);
        // The background colour must still be filled in, since it is all that a plain backdrop
        // draws.
        EXPECT_EQ(plain.bg[2], 0.5f);
        EXPECT_EQ(plain.scale, 0.0f);
    }
}

TEST(Backdrop, DotsLinesKnockoutAndMarkScale) {
    Canvas s;
    s.spotlight = false;
    const Backdrop dots = make(s, 1.0f);
    ASSERT_TRUE(dots.dots);
    EXPECT_FALSE(dots.lines);
    EXPECT_FALSE(dots.dots->knockout);       // no lines to cut
    EXPECT_TRUE(dots.dots->round == false);  // 2.2 units at scale 1 is under 4 px: square
    EXPECT_TRUE(make(s, 2.0f).dots->round);

    s.grid = GridShape::LinesAndDots;
    const BackdropUniform both = make(s, 2.0f).uniform();
    EXPECT_EQ(both.flags, kLines | kDots | kKnockout | kRound);
    // The gap cut into the lines reaches past the dot: half its size of 2.2, then 1.6 more.
    EXPECT_FLOAT_EQ(both.knockout_half, 1.1f + 1.6f);

    s.mark_scale = vantel::config::MarkScale::Screen;
    // Half widths are kept in canvas units, so multiplying by the scale gives pixels. In Screen
    // mode that product must not change with zoom; in Canvas mode it doubles when the scale does.
    const float at1 = make(s, 1.0f).lines->half * 1.0f;
    const float at2 = make(s, 2.0f).lines->half * 2.0f;  // on-screen size: half width times scale
    EXPECT_FLOAT_EQ(at1, at2);
    s.mark_scale = vantel::config::MarkScale::Canvas;
    EXPECT_FLOAT_EQ(make(s, 2.0f).lines->half * 2.0f, 2.0f * make(s, 1.0f).lines->half);
}

TEST(Backdrop, UniformLayoutAndSpotlight) {
    // These byte offsets are fixed by the test, so inserting, resizing or moving a field ahead of
    // one of them fails here.
    EXPECT_EQ(offsetof(BackdropUniform, ink), 16u);
    EXPECT_EQ(offsetof(BackdropUniform, camera), 32u);
    EXPECT_EQ(offsetof(BackdropUniform, step), 56u);
    EXPECT_EQ(offsetof(BackdropUniform, line_half), 64u);
    EXPECT_EQ(offsetof(BackdropUniform, spot_centre), 88u);
    EXPECT_EQ(offsetof(BackdropUniform, flags), 100u);
    Canvas s;
    const BackdropUniform u = Backdrop::Backdrop::make(kInk, kBg, s, 10, 20, 2.0f, 110, 70, 1.0f).uniform();
    EXPECT_TRUE(u.flags & kSpotlight);
    // The centre is measured from the camera and then scaled: (110 - 10) * 2 = 200 and (70 - 20) *
    // 2 = 100.
    EXPECT_EQ(u.spot_centre[0], 200.0f);
    EXPECT_EQ(u.spot_centre[1], 100.0f);
    EXPECT_EQ(u.spot_radius, 560.0f);
}

TEST(Backdrop, ANonFiniteSettingGivesAPlainBackground) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Canvas s;
        // One bad setting turns off all marks, not just the dots, and the colour worked out from
        // the result must still be finite.
        s.dot_size = bad;
        const BackdropUniform u = make(s, 1.0f).uniform();
        EXPECT_EQ(u.flags, 0u);
        const Color c = backdrop_at(u, 3.5f, 3.5f);
        EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.a));
        Canvas f;
        f.spotlight_falloff = bad;
        EXPECT_EQ(make(f, 1.0f).uniform().flags, 0u);
    }
}

TEST(Backdrop, PixelsOfTheReference) {
    Canvas s;
    s.spotlight = false;
    s.grid = GridShape::Lines;
    const BackdropUniform u = make(s, 1.0f).uniform();
    // Lines lie at -4 + 32 k; pixel centre 28.5 is on the line through x = 28, off every y line.
    const Color on = backdrop_at(u, 28.5f, 10.5f);
    const Color off = backdrop_at(u, 12.5f, 10.5f);
    EXPECT_FLOAT_EQ(off.b, 0.5f);
    EXPECT_FLOAT_EQ(off.r, 0.0f);
    // The pixel spans 28 .. 29 and the line 27.5 .. 28.5: half coverage at opacity 0.4.
    EXPECT_NEAR(on.r, 0.2f, 1e-5f);
    // The major line at index 0 (x = -4 + 0) is boosted to twice the opacity.
    const Color major = backdrop_at(u, -3.5f, 10.5f);
    // This pixel is half covered too, spanning -4 to -3 against a line from -4.5 to -3.5, so the
    // boost alone makes it brighter.
    EXPECT_GT(major.r, on.r);

    s.grid = GridShape::Dots;
    s.dot_shape = vantel::config::DotShape::Square;
    const BackdropUniform d = make(s, 4.0f).uniform();
    // The dot's centre at 28 units falls on pixel 112 at scale 4. The dot reaches 4.4 pixels each
    // way, so this pixel is fully covered and shows the plain dot opacity.
    const Color dot = backdrop_at(d, (28.0f) * 4.0f + 0.5f, (28.0f) * 4.0f + 0.5f);
    EXPECT_NEAR(dot.r, 0.7f, 1e-5f);
    EXPECT_FLOAT_EQ(backdrop_at(d, 40.5f, 40.5f).r, 0.0f);
}

TEST(DropPreview, MarksAppearMoveAndGo) {
    DropPreview preview;
    auto footprint = [](ModuleId id) -> std::optional<GridSize> {
        // Panel 9 has no size to draw, so three planned positions give only two marks.
        if (id.value == 9) return std::nullopt;  // no panel
        return GridSize{2, 1};
    };
    DropPlan plan;
    plan.dropped = {{ModuleId{1}, ResolvedPos{1, 2}}, {ModuleId{9}, ResolvedPos{0, 0}}};
    plan.displaced = {{ModuleId{2}, ResolvedPos{5, 5}}};
    preview.retarget(plan, footprint);
    ASSERT_EQ(preview.marks().size(), 2u);
    const Mark& a = preview.marks().at(ModuleId{1});
    // A new mark starts at its target, with cells turned into units of 32: cell (1, 2) becomes
    // (32, 64).
    EXPECT_EQ(a.x.value, 32.0f);
    EXPECT_EQ(a.y.value, 64.0f);
    EXPECT_TRUE(preview.marks().at(ModuleId{2}).displaced);

    plan.dropped = {{ModuleId{1}, ResolvedPos{3, 2}}};
    plan.displaced.clear();
    // Panel 2 is missing from the new plan, so its mark goes at once, while panel 1 keeps its mark
    // and gets a new target.
    preview.retarget(plan, footprint);
    EXPECT_EQ(preview.marks().size(), 1u);
    EXPECT_EQ(preview.marks().at(ModuleId{1}).x.value, 32.0f);  // glides, does not jump
    // Sixty steps make half a second, enough to bring the mark within half a unit of 3 * 32 = 96.
    for (int i = 0; i < 60; ++i) preview.advance(1.0f / 120.0f);
    EXPECT_NEAR(preview.marks().at(ModuleId{1}).x.value, 96.0f, 0.5f);
}
