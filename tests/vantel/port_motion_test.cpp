#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

#include "support/expect_fatal.hpp"
#include "vantel/widgets/port_dynamic.hpp"
#include "vantel_core/fatal.hpp"

using vantel::widgets::port_dynamic::MotionStore;
using vantel::widgets::port_dynamic::perimeter_param;
using vantel::widgets::port_dynamic::PortMotion;
using vantel::widgets::port_handle::PortHandle;
using vantel::widgets::port_handle::SignalIn;
using vantel::widgets::port_handle::SignalOut;
using vantel::widgets::port_handle::SingleSource;
using vantel_core::ids::ModuleId;
using vantel_panel_decl::orient::Edge;

namespace {

PortHandle out(std::uint64_t port) { return PortHandle{ModuleId{1}, SignalOut{port}}; }

}  // namespace

TEST(PerimeterParam, CornersAndOutsidePointsTakeTheNearestEdge) {
    struct Case {
        float x, y, want;
    } cases[] = {
        {0, 0, 0},       // top wins the tie with left
        {100, 0, 100},   // top wins the tie with right
        {100, 50, 150},  // right wins the tie with bottom
        {0, 50, 250},    // bottom wins the tie with left
        {-10, 20, 280},  // left, measured from the unclamped point
        {50, 0, 50},    {100, 25, 125}, {50, 50, 200},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(perimeter_param(c.x, c.y, 100, 50), c.want) << c.x << ", " << c.y;
    EXPECT_FATAL(perimeter_param(0, 0, -1, 5), "min > max, or either was NaN");
}

TEST(MotionStore, MotionGoesTheShorterWayAndEndsOnItsTargetWithItsEdgesNormal) {
    MotionStore store;
    const PortMotion rest = PortMotion::resting({50, 0}, Edge::LeadSide);
    // From the middle of the top edge to the middle of the bottom edge of a square: both ways
    // are as long, and clockwise is taken.
    store.animate(out(0), rest, Edge::TrailSide, 50, 100, 100, 100);
    ASSERT_EQ(store.animating(), 1u);
    EXPECT_EQ(store.get(out(0))->state, PortMotion::State::Clockwise);
    store.tick(1.0f / 60.0f, 100, 100);
    // A clockwise start from the top edge moves right along it.
    EXPECT_GT(store.get(out(0))->position.x, 50.0f);
    EXPECT_EQ(store.get(out(0))->position.y, 0.0f);

    // From the right end of the top edge to the top of the left edge the way back is shorter.
    store.animate(out(1), PortMotion::resting({90, 0}, Edge::LeadSide), Edge::Head, 0, 10, 100, 100);
    EXPECT_EQ(store.get(out(1))->state, PortMotion::State::CounterClockwise);
    EXPECT_EQ(store.animating(), 2u);

    store.settle(100, 100);
    EXPECT_EQ(store.animating(), 0u);
    const PortMotion& a = *store.get(out(0));
    EXPECT_EQ(a.position, (vantel::graphics::Point{50, 100}));
    EXPECT_EQ(a.normal, (vantel::graphics::Point{0, 1}));
    EXPECT_EQ(a.state, PortMotion::State::Rest);
    EXPECT_EQ(store.get(out(1))->normal, (vantel::graphics::Point{-1, 0}));
}

TEST(MotionStore, ReaimingAtTheSameTargetKeepsGoingElsewhereTurnsFromWhereItIs) {
    MotionStore store;
    store.animate(out(0), PortMotion::resting({0, 0}, Edge::LeadSide), Edge::LeadSide, 80, 0, 100, 50);
    for (int i = 0; i < 10; ++i) store.tick(1.0f / 60.0f, 100, 50);
    const PortMotion midway = *store.get(out(0));
    ASSERT_GT(midway.progress, 0.0f);
    store.animate(out(0), PortMotion{}, Edge::LeadSide, 80.2f, 0, 100, 50);
    EXPECT_EQ(store.get(out(0))->progress, midway.progress);
    store.animate(out(0), PortMotion{}, Edge::LeadSide, 10, 0, 100, 50);
    EXPECT_EQ(store.get(out(0))->progress, 0.0f);
    EXPECT_FLOAT_EQ(store.get(out(0))->start_param, midway.position.x);
    EXPECT_EQ(store.animating(), 1u);

    // A resting port already at the target stays at rest.
    store.animate(out(1), PortMotion::resting({30, 50}, Edge::TrailSide), Edge::TrailSide, 30.1f, 50, 100, 50);
    EXPECT_EQ(store.animating(), 1u);
}

TEST(MotionStore, InsertRetainAndClearKeepTheRunningCount) {
    MotionStore store;
    PortMotion moving = PortMotion::resting({0, 0}, Edge::Head);
    moving.state = PortMotion::State::Clockwise;
    store.insert(out(0), moving);
    store.insert(out(1), moving);
    store.insert(out(2), PortMotion::resting({0, 0}, Edge::Head));
    EXPECT_EQ(store.animating(), 2u);
    store.insert(out(1), PortMotion::resting({0, 0}, Edge::Head));  // replaced by a resting one
    EXPECT_EQ(store.animating(), 1u);
    store.retain({out(1), out(2)});
    EXPECT_EQ(store.animating(), 0u);
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(store.get(out(0)), nullptr);
    store.clear();
    EXPECT_EQ(store.size(), 0u);
}

TEST(MotionStore, SettleStopsAfterSixtyFourTicks) {
    // A motion this far behind its start cannot come within 0.999 of its end in 64 quarter-second
    // ticks, each of which covers 1 - 1/e of what is left.
    MotionStore store;
    PortMotion far = PortMotion::resting({0, 0}, Edge::LeadSide);
    far.state = PortMotion::State::Clockwise;
    far.target = {10, 0};
    far.end_param = 10;
    far.progress = -1e30f;
    store.insert(out(0), far);
    store.settle(100, 50);
    EXPECT_EQ(store.animating(), 1u);
    const double left = (1.0 + 1e30) * std::exp(-64.0);
    EXPECT_NEAR(1.0 - store.get(out(0))->progress, left, left * 1e-3);
}

TEST(PortHandle, HashAgreesWithEquality) {
    using vantel::widgets::port_handle::MultiSlot;
    using vantel::widgets::port_handle::Vacancy;
    using vantel::widgets::port_handle::VoiceHold;
    const vantel_core::ids::OutputAddr a{ModuleId{3}, {0}}, b{ModuleId{3}, {1}};
    const PortHandle handles[] = {
        {ModuleId{1}, SignalIn{0, SingleSource{}}},
        {ModuleId{1}, SignalIn{0, MultiSlot{a}}},
        {ModuleId{1}, SignalIn{0, MultiSlot{b}}},
        {ModuleId{1}, SignalIn{0, Vacancy{}}},
        {ModuleId{1}, SignalOut{0}},
        {ModuleId{2}, SignalOut{0}},
        {ModuleId{1}, VoiceHold{}},
    };
    std::unordered_set<PortHandle> set(std::begin(handles), std::end(handles));
    EXPECT_EQ(set.size(), std::size(handles));
    for (const auto& h : handles) {
        const PortHandle copy = h;
        EXPECT_TRUE(set.contains(copy));
        EXPECT_EQ(std::hash<PortHandle>{}(copy), std::hash<PortHandle>{}(h));
    }
}
