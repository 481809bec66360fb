/*
 * Tests how the canvas view moves and which part of the window it gets. A view is a pan and a
 * zoom: commands and zoom calls give Motion a target, and advance_view carries pan, zoom and
 * pointer along frame by frame, either on a spring around an anchor or as a glide to a finished
 * view. Most view tests build a ViewState, give a command, run frames and compare points on the
 * screen. The rest check the spring, the zoom ladder, the dock arithmetic and the boxes that Fit
 * receives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "placed_panel.hpp"
#include "vantel/canvas/viewport.hpp"
#include "vantel/input/view.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/utils/butter_spring.hpp"
#include "vantel/utils/view.hpp"
#include "vantel/utils/zoom.hpp"

using vantel::input::view::advance_view;
using vantel::input::view::run_view;
using vantel::input::view::ViewCommand;
using vantel::input::view::ViewState;
using vantel::layout::module_panel::ModulePanel;
using vantel::layout::module_panel::PanelMap;
using vantel::layout::module_panel::PanelPlacement;
using vantel::utils::butter_spring::Spring;
using vantel::graphics::Rect;
using vantel::utils::view::Motion;
using vantel::graphics::Point;
using vantel::utils::view::View;
using vantel_core::ids::ModuleId;
using vantel_panel_decl::grid::GridPos;
namespace viewport = vantel::canvas::viewport;
namespace zoom = vantel::utils::zoom;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The pointer is kept as pixels divided by zoom, without the pan: the middle of an 800 by 600
// canvas at zoom 2 is {200, 150}. Motion starts at the same zoom as the view, so nothing moves
// until a command is given.
ViewState state_at(float zoom, Point pan, float scale = 1.0f, Rect canvas = {0, 0, 800, 600}) {
    ViewState s;
    s.zoom = zoom;
    s.pan = pan;
    s.scale_factor = scale;
    s.canvas = canvas;
    s.pointer = {canvas.w * 0.5f / zoom, canvas.h * 0.5f / zoom};
    s.motion = Motion(zoom);
    return s;
}

// Frames until the motion rests; fails the test when five seconds are not enough.
int settle(ViewState& s) {
    // Three hundred frames of 1/60 s make the five seconds. The frame that changes nothing is
    // counted too, so a view already at rest returns 1.
    for (int frame = 1; frame <= 300; ++frame) {
        const View before = s.view();
        advance_view(s, kFrame);
        if (!s.motion.glide && s.view() == before) return frame;
    }
    ADD_FAILURE() << "the view never came to rest";
    return 0;
}

// Pan is the canvas point at the window's origin. With pan {10, 20} and zoom 2, canvas point {160,
// 170} shows at {300, 300}; canvas_at goes the other way.
Point screen_of(Point canvas_point, const ViewState& s) {
    return {(canvas_point.x - s.pan.x) * s.zoom, (canvas_point.y - s.pan.y) * s.zoom};
}

Point canvas_at(Point screen, const ViewState& s) { return {s.pan.x + screen.x / s.zoom, s.pan.y + screen.y / s.zoom}; }

constexpr auto panel = vantel::test::placed_panel;
using vantel::test::settled;

}  // namespace

TEST(ButterSpring, StepMovesTheValueByTheNewVelocityAndBendsALimitedAcceleration) {
    // The pull is 100 * (1 - 0) = 100, so 0.1 s gives a velocity of 10, and moving by that new
    // velocity gives a value of 1.
    Spring free{0.0f, 0.0f, 1.0f, 100.0f, 0.0f, std::nullopt};
    free.update(0.1f);
    EXPECT_FLOAT_EQ(free.velocity, 10.0f);
    EXPECT_FLOAT_EQ(free.value, 1.0f);  // an explicit step would leave it at 0

    Spring limited{0.0f, 0.0f, 1.0f, 100.0f, 0.0f, 5.0f};
    limited.update(0.1f);
    // A limit of 5 squeezes the pull of 100 to 5 * tanh(100 / 5), just about 5, which leaves a
    // velocity near 0.5 and a value near 0.05.
    EXPECT_NEAR(limited.velocity, 5.0f * std::tanh(20.0f) * 0.1f, 1e-6f);
    EXPECT_NEAR(limited.value, limited.velocity * 0.1f, 1e-6f);
}

TEST(ButterSpring, FrameTimeIsSpentInStepsOfAtMostOne480th) {
    // One frame of 1/60 s makes 8 steps of 1/480 s, and 40000 s make 40000 * 480 = 19200000. Zero
    // or negative time makes none, and 0.001 s is shorter than a step and is spent in one go. The
    // count may be one off because of rounding.
    struct Case {
        float dt;
        long steps;
    };
    // 40000 s: a frame after a night asleep, where a float clock would stop counting down.
    for (const Case c : {Case{kFrame, 8}, Case{0.0f, 0}, Case{-1.0f, 0}, Case{0.001f, 1}, Case{40000.0f, 19200000}}) {
        long steps = 0;
        double spent = 0.0;
        float longest = 0.0f;
        vantel::utils::butter_spring::in_steps(c.dt, [&](float h) {
            ++steps;
            spent += h;
            longest = std::max(longest, h);
        });
        EXPECT_NEAR(static_cast<double>(steps), static_cast<double>(c.steps), 1.0) << c.dt;
        EXPECT_NEAR(spent, std::max(c.dt, 0.0f), 1e-3) << c.dt;
        EXPECT_LE(longest, 1.0f / 480.0f) << c.dt;
    }
}

TEST(ZoomStep, MovesAlongTheLadderAndHoldsAtItsEnds) {
    struct Case {
        float zoom;
        int steps;
        float expected;
    };
    // Between two rungs a step goes to the nearest rung in its direction, so 1.1 gives 1.25 or 1.
    // A zoom within a hair of a rung counts as on it: 0.99995 steps up to 1.25, not to 1. Values
    // off the ladder are brought to its end first, so 40 steps down to 10 and 0.1 up to 0.5. The
    // extreme step counts must land on the ends without overflowing.
    const Case cases[] = {
        {1.1f, 1, 1.25f},      {1.1f, -1, 1.0f},       {16.0f, 1, 16.0f},      {0.25f, -1, 0.25f}, {3.0f, -1, 2.5f},
        {1.25f, 1, 1.5f},      {1.25f, -1, 1.0f},      {1.0f, 3, 1.75f},       {2.5f, 2, 4.0f},    {10.0f, -2, 4.0f},
        {0.1f, 0, 0.25f},      {40.0f, 0, 16.0f},      {40.0f, -1, 10.0f},     {0.1f, 1, 0.5f},    {0.99995f, 1, 1.25f},
        {1.00005f, -1, 0.75f}, {1.0f, INT_MAX, 16.0f}, {1.0f, INT_MIN, 0.25f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zoom::step(c.zoom, c.steps), c.expected) << c.zoom << " by " << c.steps;
    }
}

TEST(ViewMotion, ResetZoomAnimatesToExactlyOneAroundTheCanvasCentre) {
    // The canvas starts right of a dock, so its centre is not the window's.
    ViewState s = state_at(2.0f, {10.0f, 20.0f}, 1.0f, {300, 0, 500, 600});
    s.pointer = {5.0f, 5.0f};
    const Point centre = s.canvas.centre();
    // The centre is pixel {550, 300}, which shows canvas point {10 + 550 / 2, 20 + 300 / 2} =
    // {285, 170}; that point has to stay put.
    const Point shown = canvas_at(centre, s);

    run_view(s, ViewCommand::ResetZoom, {});
    advance_view(s, kFrame);
    EXPECT_GT(s.zoom, 1.0f);
    EXPECT_LT(s.zoom, 2.0f);
    EXPECT_GT(settle(s), 1);

    EXPECT_EQ(s.zoom, 1.0f);
    EXPECT_NEAR(canvas_at(centre, s).x, shown.x, 1e-3f);
    EXPECT_NEAR(canvas_at(centre, s).y, shown.y, 1e-3f);
    // The pointer kept its place on the screen.
    EXPECT_NEAR(s.pointer.x * s.zoom, 10.0f, 1e-3f);
    EXPECT_FALSE(s.motion.advance(kFrame, s.view(), {}, centre));
}

TEST(ViewMotion, FitCentresThePatchInTheCanvasBelowItsTopStrip) {
    struct Case {
        const char* what;
        std::vector<std::pair<PanelPlacement, Point>> panels;  // placement, size
        float scale;
        float zoom;
        Point patch_centre;  // canvas units
        Point on_screen;     // the centre of the canvas less its top strip
    };
    // Cell {3, 1} starts at {96, 32}, 32 units to a cell. With the settled panel at the origin the
    // patch spans 160 by 96, hence the 160 in its row.
    const PanelPlacement dragged{PanelPlacement::Dragging{GridPos{3, 1}, 500.0f, 500.0f}};
    // At scale 1 the strip takes 28 of the 600 pixels, so the middle is 28 + 572 / 2 = 314; at
    // scale 2 it takes 56, giving 328. Where no limit applies, width decides the zoom: 800 less 96
    // is 704, and 800 less 192 at scale 2 is 608. The tiny and the wide patch run into the zoom
    // limits of 16 and 0.25, but are centred all the same.
    const Case cases[] = {
        {"one panel", {{settled(0, 0), {56, 24}}}, 1.0f, 704.0f / 56.0f, {28, 12}, {400, 314}},
        {"one panel at scale 2", {{settled(0, 0), {56, 24}}}, 2.0f, 608.0f / 56.0f, {28, 12}, {400, 328}},
        {"a tiny panel", {{settled(5, -2), {1, 1}}}, 1.0f, 16.0f, {160.5f, -63.5f}, {400, 314}},
        {"a patch wider than the room",
         {{settled(-200, 0), {56, 24}}, {settled(200, 3), {56, 24}}},
         1.0f,
         0.25f,
         {28, 60},
         {400, 314}},
        // The dragged panel counts at the cell it is over, not where it is drawn.
        {"a settled and a dragged panel",
         {{settled(0, 0), {64, 64}}, {dragged, {64, 64}}},
         1.0f,
         704.0f / 160.0f,
         {80, 48},
         {400, 314}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelMap panels;
        std::uint64_t id = 1;
        for (const auto& [placement, size] : c.panels) panels.emplace(ModuleId{id++}, panel(placement, size.x, size.y));

        ViewState s = state_at(1.0f, {-30.0f, 40.0f}, c.scale);
        run_view(s, ViewCommand::Fit, viewport::placed_boxes(panels));
        ASSERT_TRUE(s.motion.glide);
        settle(s);

        EXPECT_FLOAT_EQ(s.zoom, c.zoom);
        EXPECT_NEAR(screen_of(c.patch_centre, s).x, c.on_screen.x, 1e-2f);
        EXPECT_NEAR(screen_of(c.patch_centre, s).y, c.on_screen.y, 1e-2f);
    }
}

TEST(ViewMotion, FitWithNothingToShowLeavesTheView) {
    PanelMap panels;
    const std::vector<Rect> none;
    panels.emplace(ModuleId{1}, panel(PanelPlacement{}, 56, 24));  // unplaced
    const auto unplaced = viewport::placed_boxes(panels);
    // A box without height leaves no patch to scale, so it is treated like an empty list.
    const std::vector<Rect> flat{{0, 0, 56, 0}};
    for (const auto& boxes : {none, unplaced, flat}) {
        ViewState s = state_at(2.0f, {7.0f, 8.0f});
        s.motion.toggle_double(s.view(), {100, 100});
        run_view(s, ViewCommand::Fit, boxes);
        EXPECT_FALSE(s.motion.glide);
        EXPECT_TRUE(s.motion.double_memory);  // not even the memory is dropped
    }
    EXPECT_TRUE(unplaced.empty());
}

TEST(ViewMotion, AGlideCarriesThePatchCentreStraightWhileTheZoomMovesLogLinearly) {
    ViewState s = state_at(0.5f, {-100.0f, -50.0f});
    const std::vector<Rect> boxes{{64, 32, 56, 24}};
    const Point c = boxes[0].centre();
    const Point p0 = screen_of(c, s);
    run_view(s, ViewCommand::Fit, boxes);
    const Point p1{400, 314};
    const float ln0 = std::log(0.5f), ln1 = std::log(704.0f / 56.0f);
    for (int frame = 0; frame < 6; ++frame) {
        advance_view(s, kFrame);
        // Progress is read off the zoom itself, so the test does not depend on how fast the spring
        // runs. If pan and zoom were eased apart, the point would leave the straight line.
        const float t = (std::log(s.zoom) - ln0) / (ln1 - ln0);
        ASSERT_GT(t, 0.0f);
        ASSERT_LT(t, 1.0f);
        const Point at = screen_of(c, s);
        EXPECT_NEAR(at.x, p0.x + (p1.x - p0.x) * t, 1e-2f) << frame;
        EXPECT_NEAR(at.y, p0.y + (p1.y - p0.y) * t, 1e-2f) << frame;
    }
}

TEST(ViewMotion, ToggleDoubleTwiceComesBackToTheFirstView) {
    for (bool standalone : {false, true}) {
        SCOPED_TRACE(standalone ? "Motion::toggle_double" : "run_view");
        ViewState s = state_at(1.5f, {-40.0f, 25.0f});
        s.pointer = {100.0f, 80.0f};
        const View first = s.view();
        const Point anchor{150.0f, 120.0f};  // the pointer in pixels
        const Point under = canvas_at(anchor, s);
        auto toggle = [&] {
            if (standalone) {
                s.motion.toggle_double(s.view(), anchor);
            } else {
                run_view(s, ViewCommand::ToggleDouble, {});
            }
        };

        toggle();
        // The way in is an ordinary zoom around the pointer, from 1.5 to 3, and just the way back
        // is a glide.
        EXPECT_FALSE(s.motion.glide);
        settle(s);
        EXPECT_FLOAT_EQ(s.zoom, 3.0f);
        EXPECT_NEAR(canvas_at(anchor, s).x, under.x, 1e-3f);
        EXPECT_NEAR(canvas_at(anchor, s).y, under.y, 1e-3f);
        ASSERT_TRUE(s.motion.double_memory);

        toggle();
        EXPECT_TRUE(s.motion.glide);
        EXPECT_FALSE(s.motion.double_memory);
        // On the way back, the canvas point the first view shows at the return point travels
        // straight to it; run_view returns around the centre of the canvas less its top strip.
        const Point back_at = standalone ? anchor : Point{400.0f, 314.0f};
        const Point point = canvas_at(back_at, state_at(first.zoom, first.pan));
        const Point from = screen_of(point, s);
        const float ln_from = std::log(s.zoom);
        advance_view(s, kFrame);
        const float t = (std::log(s.zoom) - ln_from) / (std::log(first.zoom) - ln_from);
        ASSERT_GT(t, 0.0f);
        ASSERT_LT(t, 1.0f);
        EXPECT_NEAR(screen_of(point, s).x, from.x + (back_at.x - from.x) * t, 1e-2f);
        EXPECT_NEAR(screen_of(point, s).y, from.y + (back_at.y - from.y) * t, 1e-2f);
        settle(s);
        EXPECT_EQ(s.view(), first);
        EXPECT_FALSE(s.motion.advance(kFrame, s.view(), {}, {}));
    }
}

TEST(ViewMotion, ToggleDoubleNearTheTopHoldsAtSixteenAndStillReturns) {
    ViewState s = state_at(10.0f, {3.0f, 4.0f});
    const View first = s.view();
    run_view(s, ViewCommand::ToggleDouble, {});
    settle(s);
    // Doubling 10 stops at 16. The way back has to use the remembered view, since halving 16 would
    // give 8.
    EXPECT_EQ(s.zoom, 16.0f);
    run_view(s, ViewCommand::ToggleDouble, {});
    settle(s);
    EXPECT_EQ(s.view(), first);
}

TEST(ViewMotion, AFrameWithoutTimeWhileGlidingGivesTheSameView) {
    ViewState s = state_at(1.0f, {0.0f, 0.0f});
    run_view(s, ViewCommand::Fit, std::vector<Rect>{{0, 0, 56, 24}});
    advance_view(s, kFrame);
    const View mid = s.view();
    const Point pointer = s.pointer;
    // No time means no spring step, so the glide has to arrive at the same view again and must not
    // take standing still for having finished.
    advance_view(s, 0.0f);
    EXPECT_EQ(s.view(), mid);
    EXPECT_EQ(s.pointer, pointer);
    EXPECT_TRUE(s.motion.glide);
}

TEST(ViewMotion, ANewZoomOrAPanEndsTheGlideAndTheMemory) {
    const std::vector<Rect> boxes{{0, 0, 56, 24}};
    {
        ViewState s = state_at(1.0f, {0.0f, 0.0f});
        run_view(s, ViewCommand::ToggleDouble, {});
        // The amounts are in log zoom: a step of 10 goes far past ln 16, about 2.77, and is held
        // there, and 20 down from that is held at ln 0.25, about -1.39.
        s.motion.zoom_by(10.0f, vantel::utils::view::Anchor::pointer());
        EXPECT_FALSE(s.motion.double_memory);
        EXPECT_FLOAT_EQ(s.motion.zoom.target, zoom::kLnMax);
        s.motion.zoom_by(-20.0f, vantel::utils::view::Anchor::pointer());
        EXPECT_FLOAT_EQ(s.motion.zoom.target, zoom::kLnMin);
    }
    {
        ViewState s = state_at(1.0f, {0.0f, 0.0f});
        run_view(s, ViewCommand::Fit, boxes);
        for (int frame = 0; frame < 3; ++frame) advance_view(s, kFrame);
        const float mid = s.zoom;
        ASSERT_GT(mid, 3.0f);
        s.motion.zoom_to(2.0f, vantel::utils::view::Anchor::centre());
        EXPECT_FALSE(s.motion.glide);
        // The zoom heads for 2 from where the glide left it, without a jump.
        advance_view(s, kFrame);
        EXPECT_LT(s.zoom, mid);
        EXPECT_GT(s.zoom, 2.0f);
        settle(s);
        EXPECT_FLOAT_EQ(s.zoom, 2.0f);
    }
    {
        ViewState s = state_at(1.0f, {0.0f, 0.0f});
        run_view(s, ViewCommand::Fit, boxes);
        advance_view(s, kFrame);
        s.pan = {s.pan.x + 50.0f, s.pan.y};  // a drag pan
        // The pan was written straight into the state, so the motion has to be told; otherwise the
        // glide would go on steering the view.
        s.motion.panned(s.zoom);
        const View panned = s.view();
        advance_view(s, kFrame);
        EXPECT_EQ(s.view(), panned);
        EXPECT_FALSE(s.motion.glide);
    }
}

TEST(CanvasRect, TheWindowLessTheDocksThatTakeRoom) {
    using vantel::config::browser::OnDrag;
    using vantel::config::dock::DockSide;
    using vantel::graphics::Rect;
    constexpr auto L = DockSide::Left;
    constexpr auto R = DockSide::Right;
    struct Case {
        const char* what;
        float w, h, scale;
        viewport::Docks docks;
        Rect expected;
    };
    // Dock widths are multiplied by the scale, held between 200 and half the window, and brought
    // to whole pixels, as 301 * 1.25 = 376.25 becomes 376. A sidebar on the same side as the
    // preferences gets at most half of what they leave: (1280 - 320) / 2 = 480, so the canvas
    // starts at 800. One that steps aside or closes takes no room. In the 300 pixel window the
    // minimum of 200 beats the half of 150, and the canvas width stops at 0.
    const Case cases[] = {
        {"no dock", 1280, 800, 1, {}, {0, 0, 1280, 800}},
        {"preferences left", 1280, 800, 1, {viewport::Dock{320, L}, {}, OnDrag::Stay}, {320, 0, 960, 800}},
        {"preferences right at scale 2", 2560, 1600, 2, {viewport::Dock{320, R}, {}, OnDrag::Stay}, {0, 0, 1920, 1600}},
        {"at least 200", 1280, 800, 1, {viewport::Dock{100, L}, {}, OnDrag::Stay}, {200, 0, 1080, 800}},
        {"at most half", 1280, 800, 1, {viewport::Dock{2000, L}, {}, OnDrag::Stay}, {640, 0, 640, 800}},
        {"whole pixels", 1280, 800, 1.25f, {viewport::Dock{301, L}, {}, OnDrag::Stay}, {376, 0, 904, 800}},
        {"sidebar beyond the preferences",
         1280,
         800,
         1,
         {viewport::Dock{320, L}, viewport::Dock{600, L}, OnDrag::Stay},
         {800, 0, 480, 800}},
        {"sidebar on the other side",
         1280,
         800,
         1,
         {viewport::Dock{320, L}, viewport::Dock{600, R}, OnDrag::Stay},
         {320, 0, 360, 800}},
        {"sidebar alone", 1280, 800, 1, {{}, viewport::Dock{300, R}, OnDrag::Stay}, {0, 0, 980, 800}},
        {"sidebar that steps aside",
         1280,
         800,
         1,
         {viewport::Dock{320, L}, viewport::Dock{600, R}, OnDrag::StepAside},
         {320, 0, 960, 800}},
        {"sidebar that closes", 1280, 800, 1, {{}, viewport::Dock{600, R}, OnDrag::Close}, {0, 0, 1280, 800}},
        {"no room left", 300, 200, 1, {viewport::Dock{320, L}, viewport::Dock{320, R}, OnDrag::Stay}, {200, 0, 0, 200}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(viewport::canvas_rect(c.w, c.h, c.scale, c.docks), c.expected) << c.what;
    }
}

TEST(CanvasRect, PanelsCountAtTheCellTheyClaim) {
    PanelMap panels;
    // Stands for a landing panel still on its way, at 100 with 64 as its goal; the box has to use
    // cell {2, 2}, which is {64, 64}.
    Spring at_100{100.0f, 3.0f, 64.0f, 1.0f, 1.0f, std::nullopt};
    panels.emplace(ModuleId{1}, panel(settled(-2, 3), 56, 24));
    panels.emplace(ModuleId{2}, panel(PanelPlacement{PanelPlacement::Dragging{GridPos{4, 0}, 999.0f, 999.0f}}, 64, 32));
    panels.emplace(ModuleId{3},
                   panel(PanelPlacement{PanelPlacement::Landing{GridPos{2, 2}, {at_100, at_100}}}, 10, 20));
    panels.emplace(ModuleId{4}, panel(PanelPlacement{}, 30, 30));
    const std::vector<Rect> expected{{-64, 96, 56, 24}, {128, 0, 64, 32}, {64, 64, 10, 20}};
    EXPECT_EQ(viewport::placed_boxes(panels), expected);
}
