// Placing the panels' drawn ports: belt widgets blocking stretches of the edges, ports turning
// towards the panels their cords lead to, a multi-input whose cords do not all fit, and the frame
// advance that places them once nothing is dragged.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/fonts.hpp"
#include "support/scoped_log_filter.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/layout/port_positioner.hpp"
#include "vantel/patch/world.hpp"

namespace {

using namespace vantel_test;
using vantel::layout::cache::EdgeRanking;
using vantel::layout::module_panel::LogicalPortMeta;
using vantel::layout::module_panel::ModulePanel;
using vantel::layout::module_panel::PanelPlacement;
using vantel::layout::port_positioner::FarEnds;
using vantel::layout::port_positioner::PanelMap;
using vantel::layout::port_positioner::Positioner;
using vantel::widgets::port_pack::Placement;
using vantel::widgets::widget::WidgetKind;
using vantel_panel_decl::orient::Edge;
namespace ph = vantel::widgets::port_handle;

Placement at(Edge e, float offset) { return {offset, static_cast<std::uint8_t>(e)}; }

vantel::fonts::Fonts& fonts() { return vantel::test::shared_fonts(); }

struct PortSpec {
    std::vector<Edge> ranking;
    std::uint8_t anchor = 1;
};

// A 100 x 100 panel settled at the origin with one drawn output per spec and, when given, one
// belt widget in a belt slot.
ModulePanel bare(const std::vector<PortSpec>& ports, std::optional<WidgetKind> belt = std::nullopt,
                 Edge belt_edge = Edge::LeadSide, vantel::graphics::Rect slot = {}) {
    ModulePanel p;
    p.module = M(1);
    p.size = p.layout_cache.outer = {100.0f, 100.0f};
    p.placement.v = PanelPlacement::Settled{{0, 0}};
    p.layout.emplace();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        p.layout->logical_ports.push_back(LogicalPortMeta{LogicalPortMeta::Kind::Signal, i});
        vantel::layout::cache::PortLayout l;
        l.ranking = EdgeRanking::make(ports[i].ranking);
        l.along_code = ports[i].anchor;
        p.layout_cache.ports.push_back(l);
        vantel::widgets::port::VisualInstance v{ph::SignalOut{}, "P" + std::to_string(i)};
        v.logical_idx = static_cast<std::uint16_t>(i);
        p.ports.push_back(std::move(v));
    }
    if (belt) {
        p.belt_widgets.push_back(vantel::widgets::widget::Widget{std::move(*belt)});
        p.layout_cache.belt_slots.push_back({slot, belt_edge});
    }
    return p;
}

std::vector<Placement> placed(const ModulePanel& panel) {
    Positioner positioner;
    const PanelMap none;
    const auto out = positioner.place_panel(panel, FarEnds{}, none, &fonts());
    return {out.begin(), out.end()};
}

WidgetKind button(float rx) {
    vantel::widgets::button::Button b;
    b.half = {rx, 8.0f};
    return WidgetKind{b};
}

TEST(PortPlacement, BeltWidgetsBlockTheirEdgeAndTheCornerTheyComeNear) {
    constexpr std::uint8_t kStart = 0, kEnd = 2;
    const vantel::widgets::readout::Readout readout("-00.0 dB");
    const float half = readout.measure_template_width(fonts(), 1.0f) / 2.0f;
    ASSERT_GT(half, 4.0f);
    const PortSpec head{{Edge::Head}, kStart}, tail{{Edge::Tail}, kStart}, top{{Edge::LeadSide}, kStart};
    struct Case {
        const char* what;
        std::optional<WidgetKind> widget;
        Edge edge;
        vantel::graphics::Rect slot;
        std::vector<PortSpec> ports;
        std::vector<Placement> want;
    };
    const Case cases[] = {
        {"nothing in the belt",
         std::nullopt,
         Edge::LeadSide,
         {},
         {head, top},
         {at(Edge::Head, 12), at(Edge::LeadSide, 28)}},
        // The readout spans [4, 4 + 2 half]: the left edge loses the belt's 24 units of depth, the
        // top edge the readout's width and 4 either side.
        {"a readout near the left corner",
         WidgetKind{readout},
         Edge::LeadSide,
         {4.0f, 0.0f, 2.0f * half, 24.0f},
         {head, top},
         {at(Edge::Head, 32), at(Edge::LeadSide, 2.0f * half + 16.0f)}},
        {"a button ending 19 before the right end",
         button(8.0f),
         Edge::LeadSide,
         {65.0f, 0.0f, 16.0f, 24.0f},
         {tail},
         {at(Edge::Tail, 32)}},
        {"a button ending 21 before the right end",
         button(8.0f),
         Edge::LeadSide,
         {63.0f, 0.0f, 16.0f, 24.0f},
         {tail},
         {at(Edge::Tail, 12)}},
        {"a bottom belt near the right corner",
         button(8.0f),
         Edge::TrailSide,
         {70.0f, 76.0f, 16.0f, 24.0f},
         {PortSpec{{Edge::Tail}, kEnd}, PortSpec{{Edge::TrailSide}, kEnd}},
         {at(Edge::Tail, 68), at(Edge::TrailSide, 58)}},
        {"a selector takes 18 either side of its centre",
         WidgetKind{vantel::widgets::cycle_selector::CycleSelector({"A", "B"}, std::nullopt, {36.0f, 16.0f}, 0, {},
                                                                   false, false)},
         Edge::LeadSide,
         {45.0f, 0.0f, 20.0f, 24.0f},
         {PortSpec{{Edge::LeadSide}}},
         {at(Edge::LeadSide, 25)}},
        {"an empty title blocks nothing",
         WidgetKind{vantel::widgets::title::Title{}},
         Edge::LeadSide,
         {4.0f, 0.0f, 30.0f, 24.0f},
         {head, top},
         {at(Edge::Head, 12), at(Edge::LeadSide, 28)}},
        {"a belt without depth blocks only its own edge",
         button(8.0f),
         Edge::LeadSide,
         {4.0f, 0.0f, 16.0f, 0.0f},
         {head, top},
         {at(Edge::Head, 12), at(Edge::LeadSide, 32)}},
        // A belt down the left edge runs along y: its top end meets the top edge.
        {"a belt on the left edge",
         button(8.0f),
         Edge::Head,
         {0.0f, 4.0f, 24.0f, 16.0f},
         {head, top},
         {at(Edge::Head, 32), at(Edge::LeadSide, 32)}},
    };
    for (const Case& c : cases) EXPECT_EQ(placed(bare(c.ports, c.widget, c.edge, c.slot)), c.want) << c.what;

    // Without fonts to measure them, belt widgets block nothing.
    Positioner positioner;
    const auto out = positioner.place_panel(bare({head}, button(8.0f), Edge::LeadSide, {4.0f, 0.0f, 16.0f, 24.0f}),
                                            FarEnds{}, PanelMap{}, nullptr);
    EXPECT_EQ(out[0], at(Edge::Head, 12));
}

// Where a port's motion ends, once every motion has run out.
Edge settled_edge(ModulePanel& panel, const ph::PortHandle& h) {
    EXPECT_TRUE(panel.find_port(h)) << "a drawn port of the panel";
    panel.settle_ports();
    return panel.motion_for(h).edge;
}

ph::PortHandle cv_slot(std::uint64_t vca, std::uint64_t source) {
    return {M(vca), ph::SignalIn{1, ph::MultiSlot{vantel_core::ids::OutputAddr{M(source), {0}}}}};
}

TEST(PortPlacement, PortsTurnTowardsThePanelsTheirCordsLeadTo) {
    vantel::world::LoadContext ctx;
    ctx.fonts = &fonts();
    // A VCA between a sine above it and one below, both into its CV input (which takes several
    // cords and sits on the top or the bottom edge); a third sine, on the VCA's right, into its
    // signal input, which may only sit on the left.
    vantel::world::World w = vantel::world::from_project(
        project_of(
            {{1, K::Vca, 10, 10}, {2, K::Sin, 10, 0}, {3, K::Sin, 10, 20}, {4, K::Sin, 20, 10}, {5, K::Sin, -10, 10}},
            {{2, 0, 1, 1}, {3, 0, 1, 1}, {4, 0, 1, 0}}),
        ctx);
    Positioner positioner;
    positioner.recompute_positions(w.panels, w.cords, &fonts());
    ModulePanel& vca = w.panels.at(M(1));
    EXPECT_EQ(settled_edge(vca, cv_slot(1, 2)), Edge::LeadSide);
    EXPECT_EQ(settled_edge(vca, cv_slot(1, 3)), Edge::TrailSide);
    EXPECT_EQ(settled_edge(vca, {M(1), ph::SignalIn{0, ph::SingleSource{}}}), Edge::Head) << "its only edge";
    // The sines' outputs face the VCA (down, up, to the left) where their rankings allow it; the
    // unconnected one keeps its ranking's first edge.
    auto out_of = [&](std::uint64_t m) {
        ModulePanel& sine = w.panels.at(M(m));
        const ph::PortHandle h{M(m), ph::SignalOut{0}};
        const auto found = sine.find_port(h);
        EXPECT_TRUE(found);
        return std::pair(settled_edge(sine, h), sine.layout_cache.ports[found->port->logical_idx].ranking);
    };
    EXPECT_EQ(out_of(5).first, out_of(5).second.first());
    const std::pair<std::uint64_t, Edge> facing[] = {{2, Edge::TrailSide}, {3, Edge::LeadSide}, {4, Edge::Head}};
    for (const auto& [m, want] : facing) {
        const auto [edge, ranking] = out_of(m);
        const auto edges = ranking.edges();
        const Edge expected = std::find(edges.begin(), edges.end(), want) != edges.end() ? want : ranking.first();
        EXPECT_EQ(edge, expected) << m << " " << ranking.debug_string();
    }

    // The VCA moved below the lower sine: the upper sine's cord now leads down as well, and its
    // port follows once the ports are placed again.
    vca.placement.v = PanelPlacement::Settled{{10, 30}};
    positioner.recompute_positions(w.panels, w.cords, &fonts());
    EXPECT_EQ(settled_edge(vca, cv_slot(1, 2)), Edge::LeadSide);
    EXPECT_EQ(settled_edge(vca, cv_slot(1, 3)), Edge::LeadSide);
}

// What `fn` wrote to the log at warning level and above.
std::string warnings(const std::function<void()>& fn) {
    vantel_core::log::Filter filter;
    filter.set({"vantel::layout::port_positioner", vantel_core::log::Level::Warn});
    const ScopedLogFilter pass(filter);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    std::fflush(stderr);
    return ::testing::internal::GetCapturedStderr() + ::testing::internal::GetCapturedStdout();
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(PortPlacement, FortyCordsIntoOneInputOpenWithOneWarning) {
    std::vector<ModSpec> mods{{1, K::Vca, 0, 0}};
    std::vector<CordSpec> cords;
    for (std::uint64_t i = 0; i < 40; ++i) {
        mods.push_back(
            {i + 2, K::Sin, static_cast<std::int32_t>(4 * (i % 8)) - 16, 8 + static_cast<std::int32_t>(i / 8) * 4});
        cords.push_back({i + 2, 0, 1, 1});
    }
    vantel::world::LoadContext ctx;
    ctx.fonts = &fonts();
    vantel::world::World w = vantel::world::from_project(project_of(mods, cords), ctx);
    ASSERT_EQ(w.cords.signal_count(), 40u);
    Positioner positioner;
    // Placed again on every frame a panel lands: still the one warning.
    const std::string log = warnings([&] {
        for (int frame = 0; frame < 5; ++frame) positioner.recompute_positions(w.panels, w.cords, &fonts());
    });
    EXPECT_EQ(count(log, "has room for port"), 1u) << log;
    EXPECT_NE(log.find("Vca: no edge in EdgeRanking("), std::string::npos) << log;
    EXPECT_NE(log.find("has room for port CV"), std::string::npos) << log;
    // Every port has a place on the panel's outline, the ones left over among the others.
    ModulePanel& vca = w.panels.at(M(1));
    vca.settle_ports();
    for (const auto& port : vca.ports) {
        const auto m = vca.motion_for(vca.handle_for(port));
        EXPECT_GE(m.position.x, 0.0f);
        EXPECT_LE(m.position.x, vca.size[0]);
        EXPECT_GE(m.position.y, 0.0f);
        EXPECT_LE(m.position.y, vca.size[1]);
    }
}

TEST(PortPlacement, TheFrameAdvancePlacesThePortsOnceNoPanelIsDragged) {
    HandlerRig rig("port_positions", 2, Serve::Test);
    auto& h = rig.handler;
    h.load_world(std::nullopt);
    (void)rig.waiting();
    auto& world = h.world();
    ASSERT_TRUE(world.positions_dirty);
    ASSERT_GT(world.cords.signal_count(), 0u);

    // A panel held by the pointer: nothing is placed and the flag waits.
    auto& held = world.panels.begin()->second;
    const PanelPlacement before = held.placement;
    held.placement.v = PanelPlacement::Dragging{*before.claimed_cell(), 0.0f, 0.0f};
    (void)h.advance_frame(1.0f, {1920, 1080});
    EXPECT_TRUE(world.positions_dirty);
    std::size_t moving = 0;
    for (const auto& [id, panel] : world.panels) moving += panel.view.motions.animating();
    EXPECT_EQ(moving, 0u);

    // Dropped: the ports are placed and the flag is cleared; each signal cord's ends sit where
    // the ports' motions have them after this frame's step.
    held.placement = before;
    (void)h.advance_frame(1.0f, {1920, 1080});
    EXPECT_FALSE(world.positions_dirty);
    world.cords.for_each_signal([&](const vantel_core::ids::CordId& id) {
        const auto& from = world.panels.at(id.src.module_id);
        const auto port = from.motion_for({id.src.module_id, ph::SignalOut{id.src.port_idx.value}});
        const auto* cord = world.cords.signal_get(id);
        ASSERT_NE(cord, nullptr);
        EXPECT_FLOAT_EQ(cord->start.position.x, from.pos()->x + port.position.x);
        EXPECT_FLOAT_EQ(cord->start.position.y, from.pos()->y + port.position.y);
    });
}

}  // namespace
