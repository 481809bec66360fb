/*
 * Checks how a cord gets its shape, from the coefficient table up to the strokes it draws.
 * route_target sorts two ports into a sub-class, whose coefficients in a RouteTuning yield a
 * seven-point RouteShape. A Cord keeps a current and a target shape in anim: moving an end changes
 * neither until update computes the new target and jumps or eases to it. draw follows the current
 * shape and dims it by the cord's fade. The expected numbers rest on the default tuning, so new
 * defaults mean new numbers here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel/cord/cord.hpp"
#include "vantel/cord/route.hpp"
#include "vantel/cord/tuning.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

using namespace vantel::cord;

namespace {

CordPort port(float x, float y, float dx, float dy) { return {{x, y}, {dx, dy}}; }

// The expected points are written to three decimals, which can be off by 0.0005, so the tolerance
// leaves 0.001 for float error. A failed ASSERT returns from this helper before want is indexed;
// the calling test itself runs on.
void expect_points(const RouteShape& r, const std::vector<Point>& want) {
    ASSERT_EQ(want.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_NEAR(r.points[i].x, want[i].x, 0.0015f) << "point " << i;
        EXPECT_NEAR(r.points[i].y, want[i].y, 0.0015f) << "point " << i;
    }
}

}  // namespace

TEST(CoefficientTable, EmbeddedDefaultsHoldEverySubClassInOrder) {
    const CoefficientTable& t = embedded_defaults();
    ASSERT_EQ(t.size(), 8u);
    std::size_t i = 0;
    std::size_t total = 0;
    for (const auto& [sub, coeffs] : t.entries()) {
        EXPECT_EQ(sub, kSubClasses[i++]);
        for (ParamSlot s : kParamSlots) total += coeffs.slot(s).coefficients.size();
    }
    // The total catches a coefficient lost from or added to a slot, but not one moved between
    // slots.
    EXPECT_EQ(total, 139u);

    // The back-to-back defaults are constants: the geometry does not matter.
    const SubClassCoeffs& bb = t[SubClass::DownBack];
    RouteFeatures any{0.3f, -0.2f, 0.7f, 0.1f};
    EXPECT_EQ(bb.t.evaluate(any), 0.500819f);
    EXPECT_EQ(bb.P.evaluate(any), -0.00024414063f);
    EXPECT_EQ(bb.k1.evaluate(any), 0.6488904f);
    EXPECT_EQ(bb.k2.evaluate(any), 0.6488904f);
    EXPECT_EQ(bb.ls.evaluate(any), 0.16225588f);
    EXPECT_EQ(bb.le.evaluate(any), 0.18725586f);
    EXPECT_EQ(bb.alpha.evaluate(any), -0.55928636f);
}

TEST(CoefficientTable, EvaluateUsesTheShorterListAndTripleProducts) {
    RouteFeatures half{0.5f, 0.5f, 0.5f, 0.5f};
    // No pairs give zero. In the next line One pairs with 0.5 while Cs has no coefficient and adds
    // nothing, giving 0.5. The last is a product of three features times its coefficient: 2 * 0.5
    // * 0.5 * 0.5 = 0.25.
    EXPECT_EQ(ParamCoeffs{}.evaluate(half), 0.0f);
    EXPECT_EQ((ParamCoeffs{{FeatureName::One, FeatureName::Cs}, {0.5f}}.evaluate({9.0f, 0, 0, 0})), 0.5f);
    EXPECT_EQ((ParamCoeffs{{FeatureName::CsCeLat}, {2.0f}}.evaluate(half)), 0.25f);
}

TEST(CoefficientTable, NamesParseExactly) {
    EXPECT_EQ(*parse_sub_class("ed0_-1_tilted"), SubClass::UpTilted);
    for (const char* bad : {"CS", " cs", "cs ", "cs*cs"})
        EXPECT_EQ(parse_feature_name(bad).error().message, "Matching variant not found") << bad;
    EXPECT_EQ(parse_sub_class("ED1_0_TILT").error().message, "Matching variant not found");
}

TEST(CoefficientTable, EqualityAndCopiesAreDeep) {
    CoefficientTable copy;
    EXPECT_EQ(copy, embedded_defaults());
    // If the copy shared storage with the embedded table, this write would change both and the
    // inequality below would fail.
    copy[SubClass::Left].alpha.coefficients[0] += 0.001f;
    EXPECT_NE(copy, embedded_defaults());
    EXPECT_NE(copy[SubClass::Left], embedded_defaults()[SubClass::Left]);
    EXPECT_EQ(copy[SubClass::RightTilt], embedded_defaults()[SubClass::RightTilt]);

    // Equality is float equality, not a comparison of bits: a list holding NaN differs even from
    // itself, and 0 equals -0.
    ParamCoeffs nan{{FeatureName::One}, {NAN}};
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE((ParamCoeffs{{FeatureName::One}, {0.0f}} == ParamCoeffs{{FeatureName::One}, {-0.0f}}));
}

TEST(CoefficientTable, MissingSubClassIsFatal) {
    CoefficientTable t = CoefficientTable::empty();
    // Indexing an absent sub-class is fatal, where std::map's own operator[] would insert an
    // entry.
    EXPECT_FATAL((void)t[SubClass::Left], "coefficient table must contain every sub-class");
}

TEST(RouteTarget, WorkedRoutes) {
    RouteTuning tuning;
    RouteShape face = route_target(port(0, 0, 1, 0), port(100, 0, -1, 0), tuning);
    EXPECT_EQ(face.sub_class, SubClass::DownFace);
    EXPECT_FALSE(face.mirrored);
    EXPECT_FALSE(face.swapped);
    expect_points(
        face,
        {{0, 0}, {17.431f, 0}, {33.339f, -0.089f}, {49.976f, -0.009f}, {66.613f, 0.070f}, {82.572f, 0}, {100, 0}});

    EXPECT_EQ(route_target(port(0, 0, 1, 0), port(-100, 0, -1, 0), tuning).sub_class, SubClass::DownBack);

    RouteShape up = route_target(port(0, 0, 1, 0), port(0, 50, 1, 0), tuning);
    EXPECT_EQ(up.sub_class, SubClass::UpBalanced);
    EXPECT_FALSE(up.mirrored);
    std::vector<Point> want{{0, 0},       {5.954f, 0}, {12.999f, 8.491f}, {13.193f, 25.573f}, {13.388f, 42.785f},
                            {5.678f, 50}, {0, 50}};
    expect_points(up, want);

    // Reflecting the end across the start's axis keeps the sub-class and sets mirrored, so the
    // expected points differ only in the sign of y.
    RouteShape down = route_target(port(0, 0, 1, 0), port(0, -50, 1, 0), tuning);
    EXPECT_EQ(down.sub_class, SubClass::UpBalanced);
    EXPECT_TRUE(down.mirrored);
    for (Point& p : want) p.y = -p.y;
    expect_points(down, want);
}

TEST(RouteTarget, CoincidentEndsCollapseToTheFirstPosition) {
    RouteTuning tuning;
    // The second pair lies apart, but its start has no direction, and that alone collapses the
    // route too. The end at 50, 70 then plays no part in the points.
    for (auto [a, b] :
         {std::pair{port(5, 7, 1, 0), port(5, 7, -1, 0)}, std::pair{port(5, 7, 0, 0), port(50, 70, 1, 0)}}) {
        RouteShape r = route_target(a, b, tuning);
        for (const Point& p : r.points) EXPECT_EQ(p, (Point{5, 7}));
        EXPECT_EQ(r.sub_class, SubClass::RightTilt);
        EXPECT_FALSE(r.mirrored);
        EXPECT_FALSE(r.swapped);
    }
}

TEST(RouteTarget, SwappingTheArgumentsReversesThePoints) {
    RouteTuning tuning;
    CordPort a = port(0, 0, 1, 0), b = port(80, 30, 0, 1);
    RouteShape ab = route_target(a, b, tuning), ba = route_target(b, a, tuning);
    // Exactly one of the two calls swaps its ports, yet both return points in their caller's
    // order, so point i of one is point 6 - i of the other.
    EXPECT_NE(ab.swapped, ba.swapped);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_FLOAT_EQ(ab.points[i].x, ba.points[6 - i].x);
        EXPECT_FLOAT_EQ(ab.points[i].y, ba.points[6 - i].y);
    }
}

TEST(RouteTarget, LeversNeverGoBelowTheFloor) {
    RouteTuning tuning;
    // The cast opens the const view for writing. With One as the sole feature, ls evaluates to -1
    // whatever the geometry is.
    for (auto& [sub, coeffs] : const_cast<std::map<SubClass, SubClassCoeffs>&>(tuning.coefficients.entries()))
        coeffs.ls = ParamCoeffs{{FeatureName::One}, {-1.0f}};
    RouteShape r = route_target(port(0, 0, 1, 0), port(100, 0, -1, 0), tuning);
    // The floor is 4.9, the default k_min of 0.049 times the 100 between the ports.
    EXPECT_NEAR(r.points[1].x, 4.9f, 1e-4f);
}

TEST(RouteDistance, CountsOnlyInteriorPoints) {
    RouteTuning tuning;
    RouteShape a = route_target(port(0, 0, 1, 0), port(100, 0, -1, 0), tuning);
    EXPECT_EQ(route_distance(a, a), 0.0f);
    RouteShape b = a;
    b.points[0] = {-50, -50};
    b.points[6] = {500, 500};
    EXPECT_EQ(route_distance(a, b), 0.0f);
    b.points[3].y += 3.0f;
    // A NaN coordinate must neither turn the result into NaN nor add to it, so the 3 from point 3
    // is what remains.
    b.points[2].x = NAN;
    EXPECT_FLOAT_EQ(route_distance(a, b), 3.0f);
}

TEST(CordAnimation, RigidInsideARegimeAndEasedAcrossOne) {
    RouteTuning tuning;  // anim_ms 0, transition_ms 200
    Cord c = Cord::make(port(0, 0, 1, 0), port(100, 0, -1, 0), tuning);
    c.end.position = {120, 10};
    c.update(1.0f / 60, std::nullopt, tuning);
    EXPECT_EQ(c.anim.current.points, c.anim.target.points);
    EXPECT_FALSE(c.anim.animating);

    // Moving the end behind the start changes the sub-class: the route glides.
    c.end.position = {-100, 0};
    c.update(1.0f / 60, std::nullopt, tuning);
    EXPECT_TRUE(c.anim.animating);
    EXPECT_TRUE(c.anim.transition);
    EXPECT_EQ(c.anim.current.points[0], c.anim.target.points[0]);
    EXPECT_EQ(c.anim.current.points[6], c.anim.target.points[6]);
    EXPECT_NE(c.anim.current.points[3], c.anim.target.points[3]);
    int frames = 0;
    // The cap turns a glide that does not settle into a failure instead of a hang. Three frames
    // are 50 ms of the 200 ms transition, so ending that soon would be a jump.
    while (c.anim.animating && frames < 1000) {
        c.update(1.0f / 60, std::nullopt, tuning);
        ++frames;
    }
    EXPECT_GT(frames, 3);
    EXPECT_FALSE(c.anim.transition);
    EXPECT_EQ(c.anim.current.points, c.anim.target.points);

    // Back inside one regime, moves are rigid again.
    c.end.position = {-110, 5};
    c.update(1.0f / 60, std::nullopt, tuning);
    EXPECT_EQ(c.anim.current.points, c.anim.target.points);
}

TEST(CordAnimation, SmallMovesAreTakenAtOnceEvenWithAnEasingTime) {
    RouteTuning tuning;
    tuning.thresholds.anim_ms = 100;
    Cord c = Cord::make(port(0, 0, 1, 0), port(100, 0, -1, 0), tuning);
    c.end.position = {100.2f, 0};
    // A move of 0.2 lands within this single tick although anim_ms is 100; an eased one would
    // still trail its target.
    EXPECT_FALSE(c.anim.tick(route_target(c.start, c.end, tuning), 16, tuning));
    EXPECT_EQ(c.anim.current.points, c.anim.target.points);
}

TEST(CordFade, ReachesExactlyZeroAndOne) {
    RouteTuning tuning;
    Cord c = Cord::make(port(0, 0, 1, 0), port(100, 0, -1, 0), tuning);
    ViewRect far{1000, 1000, 2000, 2000};
    // The fade has to land on zero, not just approach it: otherwise the loop runs to its cap and
    // both checks fail. 240 frames of 1/240 s give it one second.
    int frames = 0;
    while (c.fade != 0.0f && frames < 1000) c.update(1.0f / 240, far, tuning), ++frames;
    EXPECT_EQ(c.fade, 0.0f);
    EXPECT_LT(frames, 240);
    // This view holds the cord's start at the origin, so the cord fades back in. frames runs on
    // from the first loop, hence the higher cap.
    ViewRect near{-10, -10, 10, 10};
    while (c.fade != 1.0f && frames < 2000) c.update(1.0f / 240, near, tuning), ++frames;
    EXPECT_EQ(c.fade, 1.0f);
}

namespace {
// The cord strokes a frame recorded: plain ones (one colour) and split ones (two gradients).
struct Drawn {
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    // g is built from scene and shadows, so it has to be declared after them: members are
    // initialised in order of declaration.
    vantel::surface::ScaledGraphics g{scene, shadows, 1.0f, 800.0f, 600.0f};
    std::vector<const vantel::graphics::cmd::Stroke*> strokes() const {
        std::vector<const vantel::graphics::cmd::Stroke*> out;
        for (const auto& c : scene.commands())
            if (auto* s = std::get_if<vantel::graphics::cmd::Stroke>(&c)) out.push_back(s);
        return out;
    }
};
}  // namespace

TEST(CordDraw, OpacityCullingAndGradients) {
    using vantel::graphics::Color;
    using vantel::graphics::LinearGradient;
    RouteTuning tuning;
    vantel::theme::Theme theme;
    Cord c = Cord::make(port(0, 0, 1, 0), port(100, 0, -1, 0), tuning);

    Drawn r;
    c.draw(r.g, theme, true, 0.25f, std::nullopt, std::nullopt);  // opacity 0.5 squared
    auto split = r.strokes();
    ASSERT_EQ(split.size(), 2u);
    const auto& first = std::get<LinearGradient>(split[0]->brush);
    const auto& second = std::get<LinearGradient>(split[1]->brush);
    EXPECT_FLOAT_EQ(first.stops[0].color.a, 1.0f);
    // The alpha falls from 1 at the port to the drawn opacity of 0.25 at the middle of the cord.
    // The stop between them is a quarter of the way back up: 0.25 + 0.25 * 0.75 = 0.4375.
    EXPECT_FLOAT_EQ(first.stops[1].color.a, 0.4375f);
    EXPECT_FLOAT_EQ(first.stops[2].color.a, 0.25f);
    EXPECT_FLOAT_EQ(second.stops[0].color.a, 0.25f);
    EXPECT_FLOAT_EQ(second.stops[2].color.a, 1.0f);
    // Each gradient runs along its own half of the cord.
    const auto& pts = c.anim.current.points;
    EXPECT_EQ(first.start, (vantel::graphics::Vec2{pts[0].x, pts[0].y}));
    EXPECT_EQ(first.end, (vantel::graphics::Vec2{pts[3].x, pts[3].y}));
    EXPECT_EQ(second.end, (vantel::graphics::Vec2{pts[6].x, pts[6].y}));

    Drawn plain;
    c.fade = 0.5f;
    c.draw(plain.g, theme, false, 1.0f, ViewRect{100, 0, 200, 10}, std::nullopt);  // touches an edge
    auto one = plain.strokes();
    ASSERT_EQ(one.size(), 1u);
    const Color& col = std::get<Color>(one[0]->brush);
    EXPECT_EQ(col.r, theme.current.magenta.r);
    EXPECT_FLOAT_EQ(col.a, 0.5f);

    Drawn culled;
    // The view starts one unit past the end at 100, so the cord is culled. The second draw has no
    // view, which leaves the zero fade as its sole reason to draw nothing; both use one scene, so
    // a single check covers them.
    c.draw(culled.g, theme, true, 1.0f, ViewRect{101, 0, 200, 10}, std::nullopt);
    c.fade = 0.0f;
    c.draw(culled.g, theme, true, 1.0f, std::nullopt, std::nullopt);
    EXPECT_TRUE(culled.scene.commands().empty());
}
