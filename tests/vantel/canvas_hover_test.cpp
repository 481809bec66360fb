/*
 * Checks which thing on the canvas a pointer is over: an open theme picker or menu row, then an
 * item on a placed panel, then the panel's own body, or nothing. Most tests build a PanelMap by
 * hand, run it through `detect_hover` and compare the whole Hover record. The port-row and
 * corner-wedge tests call the geometry helpers directly, with plain numbers. The last test loads a
 * small project into a world, then moves two of its ports to known places so that the same rows
 * can be checked end to end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "patch_fixture.hpp"
#include "placed_panel.hpp"
#include "support/fonts.hpp"
#include "vantel/canvas/hover.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/layout/widget_spec.hpp"
#include "vantel/patch/world.hpp"

using namespace vantel::canvas::hover;
using vantel::layout::module_panel::PanelMap;
using vantel::test::placed_panel;
using vantel::test::settled;
using vantel::layout::module_panel::PanelPlacement;
using vantel::utils::butter_spring::Spring;
using vantel::widgets::BeltSlotKey;
using vantel::widgets::DisplayKindDiscriminant;
using vantel::widgets::SlotKey;
using vantel::widgets::WidgetKey;
using vantel::widgets::WidgetKindDiscriminant;
using vantel::widgets::port_handle::PortHandle;
using vantel::widgets::port_handle::SignalOut;
using vantel_panel_decl::edge_set::EdgeSet;
using vantel_panel_decl::grid::GridPos;
using vantel_panel_decl::orient::Edge;

namespace {

ModuleId M(std::uint64_t v) { return ModuleId{v}; }

// Takes the point in canvas coordinates and subtracts the pan to get the pointer, so a case names
// the spot it means whatever the pan. Zoom, picker and menu keep their defaults here; tests that
// need them call `detect_hover` themselves.
Hover at(const PanelMap& panels, Point canvas, Point pan = {}) {
    return detect_hover({.panels = panels, .pan = pan, .pointer = {canvas.x - pan.x, canvas.y - pan.y}});
}

// The expected result when the pointer is on a panel but on none of its items.
Hover body(std::uint64_t id) { return Hover{Hover::PanelBody{M(id)}}; }

}  // namespace

TEST(Hover, TheTopmostPlacedPanelAtItsDrawnPositionIsHovered) {
    PanelMap panels;
    panels[M(1)] = placed_panel(settled(0, 0), 100, 80);  // 0..100 x 0..80
    panels[M(2)] = placed_panel(settled(2, 1), 100, 80);  // 64..164 x 32..112, drawn over 1
    // Unplaced: nowhere, although it is the largest id.
    panels[M(9)] = placed_panel({}, 1000, 1000);
    // Dragged: it claims the cell at the origin but is drawn where the pointer holds it.
    panels[M(7)] = placed_panel({PanelPlacement::Dragging{GridPos{0, 0}, 500.0f, 400.0f}}, 50, 50);
    // Landing: drawn where its glide is now, not at the cell it lands on.
    Spring sx, sy;
    // A value of 300 puts the 40 by 40 panel at 300..340 x 0..40, so {310, 10} finds it while its
    // landing cell at the origin stays with panel 1.
    sx.value = 300.0f;
    sy.value = 0.0f;
    panels[M(5)] = placed_panel({PanelPlacement::Landing{GridPos{0, 0}, {sx, sy}}}, 40, 40);

    // The misses matter as much as the hits. At {10, 10} panel 7 would win by its larger id if its
    // claimed cell counted, and {200, 200} would fall in panel 9 if an unplaced panel were put at
    // the origin.
    struct Case {
        Point canvas;
        Hover want;
    } cases[] = {
        {{80, 50}, body(2)},    // both hold it: the larger id
        {{10, 10}, body(1)},    // only 1 (not the dragged panel's claimed cell)
        {{150, 100}, body(2)},  // only 2
        {{510, 410}, body(7)}, {{310, 10}, body(5)}, {{200, 200}, Hover{}},
    };
    for (const auto& c : cases) EXPECT_EQ(at(panels, c.canvas), c.want) << c.canvas.x << ", " << c.canvas.y;

    // The pointer's canvas point is the pan plus the pointer.
    EXPECT_EQ(at(panels, {80, 50}, {40, 20}), body(2));
    // The pointer here is {310, 210}, which is on no panel until the pan of {-300, -200} brings it
    // back to {10, 10}. In the check before, the pointer {40, 30} alone would give panel 1 instead
    // of 2.
    EXPECT_EQ(at(panels, {10, 10}, {-300, -200}), body(1));
}

TEST(Hover, APanelsEdgesAreOnThePanel) {
    PanelMap panels;
    panels[M(3)] = placed_panel(settled(10, 10), 100, 50);  // 320..420 x 320..370
    // All four edges count as inside, right and bottom included, so 420 and 370 hit while 420.1
    // and 370.1 miss. Menu rows differ: their right edge is outside.
    struct Case {
        Point p;
        bool on;
    } cases[] = {
        {{320, 320}, true},     {{420, 370}, true},       {{420, 345}, true},     {{370, 370}, true},
        {{320, 370}, true},     {{419.9f, 369.9f}, true}, {{420.1f, 345}, false}, {{319.9f, 345}, false},
        {{370, 370.1f}, false}, {{370, 319.9f}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(at(panels, c.p), c.on ? body(3) : Hover{}) << c.p.x << ", " << c.p.y;
}

// The order is picker, then menu from the deepest level up, then panels. The panel spans 400 by
// 400 from the origin, so it lies under every point used and shows up as soon as nothing above it
// takes the pointer.
TEST(Hover, TheOpenThemePickerAndMenuRowsComeBeforeThePanels) {
    PanelMap panels;
    panels[M(1)] = placed_panel(settled(0, 0), 400, 400);
    // Two levels at zoom 2: the root's rows at the top left, a flyout to the right of it whose
    // rows overlap the root's second row.
    const std::vector<std::vector<MenuRowBox>> menu{
        {{{0, 0, 100, 20}, true}, {{0, 20, 100, 20}, true}, {{0, 40, 100, 20}, false}},
        {{{90, 20, 100, 20}, true}, {{90, 40, 100, 20}, false}},
    };
    // Pointers are given before the zoom of 2 is applied, so each is half the menu coordinate it
    // aims at.
    auto hover = [&](Point pointer, bool picker) {
        return detect_hover(
            {.panels = panels, .pointer = pointer, .zoom = 2.0f, .over_theme_picker = picker, .menu = menu});
    };
    // Doubled, this is {20, 20}, on the root's second row and over the panel, yet the result is
    // empty: the picker hides what is below it and reports no hover of its own.
    EXPECT_EQ(hover({10, 10}, true), Hover{}) << "the picker covers the panel and the menu";
    // Menu rows are in physical pixels: the pointer times the zoom.
    EXPECT_EQ(hover({5, 5}, false), (Hover{Hover::MenuRow{0, 0}}));
    // {20, 15} becomes {40, 30}, in the root's second row and left of the flyout, which starts at
    // 90.
    EXPECT_EQ(hover({20, 15}, false), (Hover{Hover::MenuRow{0, 1}}));
    // The deeper level first where they overlap.
    EXPECT_EQ(hover({47.5f, 12.5f}, false), (Hover{Hover::MenuRow{1, 0}}));
    // A row that cannot be hovered lets the test fall through: a shallower level, then the panel.
    EXPECT_EQ(hover({47.5f, 22.5f}, false), body(1));
    // {50, 5} becomes {100, 10}. The first row spans 0 to 100, and the flyout only starts at a
    // height of 20, so no row holds the point.
    EXPECT_EQ(hover({50.0f, 5.0f}, false), body(1)) << "a row's right edge is outside it";
    // {45, 10} becomes {90, 20}, exactly the flyout's first corner. The root's second row holds it
    // too, so this also needs the deeper level to go first.
    EXPECT_EQ(hover({45.0f, 10.0f}, false), (Hover{Hover::MenuRow{1, 0}})) << "and its left and top edges inside";
    // Without a menu the same points are the panel's.
    EXPECT_EQ(detect_hover({.panels = panels, .pointer = {5, 5}, .zoom = 2.0f}), body(1));
}

// Two comparisons are kept apart: `eq` on an item looks at the item alone, while equality of Hover
// records also takes in the panel.
TEST(Hover, ItemsAreAlikeWhateverPanelTheyWereFoundOn) {
    const HoveredWidget knob{HoveredWidget::Widget{WidgetKey{vantel_core::param::ParamId{4}}}};
    const Hover on1{Hover::PanelItem{knob, M(1)}}, on2{Hover::PanelItem{knob, M(2)}};
    EXPECT_TRUE(on1.item()->eq(*on2.item()));
    EXPECT_NE(on1, on2) << "the hover record itself names its panel";
    EXPECT_EQ(on1.module(), M(1));

    // A port's handle names its module, so ports on two panels differ.
    const auto port = [](std::uint64_t module) {
        return HoveredWidget{HoveredWidget::Port{PortHandle{M(module), SignalOut{0}}}};
    };
    EXPECT_TRUE(port(1).eq(port(1)));
    EXPECT_FALSE(port(1).eq(port(2)));

    // Each pair differs in one respect at most, so a wrong answer points at the part of the key
    // that was missed or wrongly counted.
    struct Case {
        HoveredWidget a, b;
        bool alike;
    } cases[] = {
        {knob, HoveredWidget{HoveredWidget::Widget{WidgetKey{vantel_core::param::ParamId{5}}}}, false},
        // A parameter and a toggle with the same number are different widgets.
        {knob, HoveredWidget{HoveredWidget::Widget{WidgetKey{vantel_core::param::ToggleId{4}}}}, false},
        {HoveredWidget{HoveredWidget::Widget{WidgetKey{BeltSlotKey{1}}}},
         HoveredWidget{HoveredWidget::Widget{WidgetKey{BeltSlotKey{1}}}}, true},
        // The display kind tells displays apart, and only displays.
        {HoveredWidget{HoveredWidget::Widget{
             WidgetKey{SlotKey{1, 2, WidgetKindDiscriminant::Display, DisplayKindDiscriminant::Scope}}}},
         HoveredWidget{HoveredWidget::Widget{
             WidgetKey{SlotKey{1, 2, WidgetKindDiscriminant::Display, DisplayKindDiscriminant::Spectrum}}}},
         false},
        {HoveredWidget{HoveredWidget::Widget{
             WidgetKey{SlotKey{1, 2, WidgetKindDiscriminant::Led, DisplayKindDiscriminant::Scope}}}},
         HoveredWidget{HoveredWidget::Widget{
             WidgetKey{SlotKey{1, 2, WidgetKindDiscriminant::Led, DisplayKindDiscriminant::Spectrum}}}},
         true},
        {HoveredWidget{HoveredWidget::ResizeCorner{}}, HoveredWidget{HoveredWidget::ResizeCorner{}}, true},
        {HoveredWidget{HoveredWidget::SectionCorner{0, 1}}, HoveredWidget{HoveredWidget::SectionCorner{1, 1}}, false},
        {HoveredWidget{HoveredWidget::SectionCorner{0, 1}}, HoveredWidget{HoveredWidget::SectionCorner{0, 0}}, false},
        {HoveredWidget{HoveredWidget::ResizeCorner{}}, HoveredWidget{HoveredWidget::SectionCorner{}}, false},
    };
    // Both directions are checked, since a comparison that looks at the display kind of only one
    // side could pass one way and fail the other.
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.eq(c.b), c.alike) << c.a.v.index() << " vs " << c.b.v.index();
        EXPECT_EQ(c.b.eq(c.a), c.alike);
    }
}

namespace {
// One port's end and outward normal, and what it carries beside it.
struct Row {
    Point e, d;
    // The two flags are independent of each other. With neither set there is no row and only the
    // end itself can be hit.
    bool attenuated = false, labelled = false;
};
}  // namespace

// The row runs inward from the end, against the normal: 20 deep for a label alone, 28 with a badge
// when the port is on a left or right edge, and 20 on the top side either way. The halves are
// split by left and right on the canvas, not by distance from the end, so the badge is far from a
// left-edge end and near a right-edge one.
TEST(Hover, APortTakesItsEndAndItsLabelRowWhoseRightHalfIsTheBadge) {
    using P = std::optional<PortPart>;
    const P port = PortPart::Port, badge = PortPart::Badge, none = std::nullopt;
    // On the head (left) edge facing left, on the tail edge facing right, on the lead (top) side.
    const Point left_e{0, 30}, left_d{-1, 0}, right_e{100, 30}, right_d{1, 0}, top_e{50, 0}, top_d{0, -1};
    // With a badge, the left port's row covers 0..28, so 12 is in the left half and 16 in the
    // right. For the port at 100 the row covers 72..100, which makes 75 the label and 90 the
    // badge. A left-edge row reaches 8 to each side of the end: from 30, 38 is in and 38.5 is out.
    struct Case {
        const char* what;
        Row place;
        Point p;
        P want;
    } cases[] = {
        {"bare: the end", {left_e, left_d, false, false}, {8, 30}, port},
        {"bare: no row", {left_e, left_d, false, false}, {12, 30}, none},
        {"labelled: in the row", {left_e, left_d, false, true}, {15, 37}, port},
        {"labelled: row ends 20 in", {left_e, left_d, false, true}, {20, 38}, port},
        {"labelled: past the row", {left_e, left_d, false, true}, {20.5f, 30}, none},
        {"labelled: below the row", {left_e, left_d, false, true}, {15, 38.5f}, none},
        {"attenuated: 28 in", {left_e, left_d, true, false}, {28, 30}, badge},
        {"attenuated: right half", {left_e, left_d, true, false}, {16, 30}, badge},
        {"attenuated: left half", {left_e, left_d, true, false}, {12, 30}, port},
        {"attenuated: past the row", {left_e, left_d, true, false}, {28.5f, 30}, none},
        {"tail: right half is by the end", {right_e, right_d, true, false}, {90, 30}, badge},
        {"tail: left half", {right_e, right_d, true, false}, {75, 30}, port},
        {"top, labelled", {top_e, top_d, false, true}, {57, 15}, port},
        {"top, labelled: narrow", {top_e, top_d, false, true}, {59, 15}, none},
        {"top, attenuated: right half", {top_e, top_d, true, false}, {61, 15}, badge},
        {"top, attenuated: left half", {top_e, top_d, true, false}, {40, 15}, port},
        {"top: row ends 20 in", {top_e, top_d, true, false}, {55, 20.5f}, none},
        {"top: the end wins over the row", {top_e, top_d, true, false}, {53, 6}, port},
    };
    // Parts are told apart by position only, so one output role serves for all the cases.
    for (const auto& c : cases) {
        // A port draws its label when it is labelled and has a name.
        vantel::widgets::port::VisualInstance port{.role = SignalOut{0}, .name = c.place.labelled ? "Out" : ""};
        EXPECT_EQ(port_part_at(port, {c.place.e, c.place.d}, c.place.attenuated, c.p), c.want) << c.what;
    }
}

TEST(Hover, CornerWedges) {
    const std::array<float, 2> size{100, 50};
    // The wedge is a triangle at the right-hand corner: the distances in from the two edges may
    // add up to 16 at most. {92, 8} gives 8 + 8 = 16 and is in, {91, 8} gives 9 + 8 = 17 and is
    // out. `at_top` picks the upper or the lower corner, and a point beyond the right edge misses
    // even at zero depth.
    struct Resize {
        Point p;
        bool at_top, in;
    } resize[] = {
        {{100, 0}, true, true},   {{92, 8}, true, true},   {{91, 8}, true, false},   {{100, 16}, true, true},
        {{100, 50}, false, true}, {{92, 42}, false, true}, {{100, 0}, false, false}, {{100.5f, 0}, true, false},
    };
    for (const auto& c : resize)
        EXPECT_EQ(in_resize_corner(c.p, size, 16.0f, c.at_top), c.in) << c.p.x << ", " << c.p.y;

    using C = std::optional<std::uint8_t>;
    const EdgeSet head = EdgeSet::of(Edge::Head), tail = EdgeSet::of(Edge::Tail), lead = EdgeSet::of(Edge::LeadSide),
                  trail = EdgeSet::of(Edge::TrailSide);
    // Same triangle, but smaller, and always at the top: {6, 6} adds up to 12 and is in, {7, 6} to
    // 13 and is out. The result is 0 for the left corner and 1 for the right. A left or right edge
    // opens only its own corner, the lead side opens both, and the trail side does not open the
    // left one tested here.
    struct Section {
        EdgeSet edges;
        Point p;
        C want;
    } section[] = {
        {head, {0, 0}, 0},
        {head, {6, 6}, 0},
        {head, {7, 6}, std::nullopt},
        {head, {100, 0}, std::nullopt},
        {tail, {100, 0}, 1},
        {tail, {94, 6}, 1},
        {tail, {0, 0}, std::nullopt},
        {lead, {0, 0}, 0},
        {lead, {100, 0}, 1},
        {trail, {0, 0}, std::nullopt},
        {head | tail, {100, 0}, 1},
    };
    for (const auto& c : section)
        EXPECT_EQ(section_corner_at(c.p, size[0], c.edges), c.want)
            << int(c.edges.bits) << " at " << c.p.x << ", " << c.p.y;
}

namespace {

namespace spec = vantel::layout::widget_spec;

// Sizes the spec to `w` by `h` and places it by its centre, not by its top left corner. In the
// test below the panel sits at the origin, so these centres are canvas points as well.
vantel::widgets::widget::Widget placed_widget(const spec::WidgetSpec& s, Point centre, WidgetKey key, float w,
                                              float h) {
    return {s.realize(0, w, h, nullptr), std::nullopt, centre, 0, std::move(key)};
}

Hover widget_at(std::uint64_t id, WidgetKey key) {
    return Hover{Hover::PanelItem{HoveredWidget{HoveredWidget::Widget{std::move(key)}}, M(id)}};
}

}  // namespace

// The controls overlap on purpose, so a hit shows which kind is tried first and not merely which
// one is there.
TEST(Hover, ControlsAreFoundInTheirOrderOverTheBodyAndTheResizeCorner) {
    PanelMap panels;
    auto panel = placed_panel(settled(0, 0), 200, 100);
    panel.size = {200, 100};
    const WidgetKey knob{vantel_core::param::ParamId{1}}, selector{vantel_core::param::ParamId{2}},
        fader{vantel_core::param::ParamId{3}}, button{vantel_core::param::ToggleId{4}};
    spec::KnobSpec k;
    k.param = vantel_core::param::ParamId{1};
    spec::ButtonSpec b;
    b.toggle = vantel_core::param::ToggleId{4};
    // The button lies first in the list, under both the knob and the selector.
    panel.widgets.push_back(placed_widget(b, {40, 50}, button, 80, 40));
    // The order of these pushes is relied on below, where the button is read back as widget 0 and
    // the knob as widget 1.
    panel.widgets.push_back(placed_widget(k, {40, 30}, knob, 40, 40));
    spec::CycleSelectorSpec c{std::nullopt, {"a", "b"}, 0, vantel_core::param::ParamId{2}};
    panel.widgets.push_back(placed_widget(c, {40, 60}, selector, 36, 13));
    panel.widgets.push_back(
        placed_widget(spec::FaderSpec{vantel_core::param::ParamId{3}, 10, 40}, {150, 50}, fader, 10, 40));
    vantel::layout::module_panel::ResizeSpec resize;
    resize.handle_size = 16.0f;
    panel.resize = resize;
    // Geometry is read from the realized widgets, so the test points follow their real sizes.
    // `get_if` yields null for another kind, so the indexes must match the push order. This has to
    // come before the panel is moved into the map.
    const auto& knob_w = *panel.widgets[1].kind.get_if<vantel::widgets::knob::RotaryKnob>();
    // The knob's centre is at a height of 30; its ring is centred `ring_offset` above that.
    const float ring = 30.0f - knob_w.ring_offset;
    const auto half = panel.widgets[0].kind.get_if<vantel::widgets::button::Button>()->half;
    // The selector is 36 wide about the same x as the button, so it ends 18 out. Were the button
    // no wider, its corner point would not be clear of the selector's width.
    ASSERT_GT(half.rx, 18.0f) << "the button reaches past the selector";
    const Point corner{40 + half.rx, 50 + half.ry};
    panels[M(1)] = std::move(panel);
    // The fader is 10 wide about 150, so its own edge is at 155 and its reach ends at 159: 158.9
    // hits, 159.1 is the panel. For the resize wedge of 16, {199, 99} is 1 + 1 in from the lower
    // right corner, while {199, 80} is 1 + 20 and misses.
    struct Case {
        const char* what;
        Point p;
        Hover want;
    } cases[] = {
        {"the knob's ring over the button", {40, ring}, widget_at(1, knob)},
        {"the selector over the button", {40, 60}, widget_at(1, selector)},
        {"the button's own corner, edges included", corner, widget_at(1, button)},
        {"a fader is 4 wider on each side", {150 + 5 + 3.9f, 50}, widget_at(1, fader)},
        {"and no more", {150 + 5 + 4.1f, 50}, body(1)},
        {"the resize corner", {199, 99}, Hover{Hover::PanelItem{HoveredWidget{HoveredWidget::ResizeCorner{}}, M(1)}}},
        {"outside the wedge", {199, 80}, body(1)},
    };
    for (const auto& c : cases) EXPECT_EQ(at(panels, c.p), c.want) << c.what;
}

namespace {

vantel::fonts::Fonts& fonts() { return vantel::test::shared_fonts(); }

}  // namespace

// The ports of a real panel through the whole hover: a VCA with two cords into its control input,
// one into its signal input. The first cord's port is put on the right edge, where its row
// reaches 28 in, its far half (nearer the edge) the cord's badge.
TEST(Hover, APanelsPortsAndBadgesAreHoveredThroughTheirLabelRows) {
    using vantel_test::K;
    namespace ph = vantel::widgets::port_handle;
    vantel::world::LoadContext ctx;
    ctx.fonts = &fonts();
    // Modules are id, kind and grid place; cords are source module and output, then target module
    // and input. Modules 2 and 3 both feed input 1 of the VCA, and module 4 feeds input 0.
    vantel::world::World w = vantel::world::from_project(
        vantel_test::project_of({{1, K::Vca, 0, 0}, {2, K::Sin, -8, 0}, {3, K::Sin, -8, 4}, {4, K::Sin, -8, 8}},
                                {{2, 0, 1, 1}, {3, 0, 1, 1}, {4, 0, 1, 0}}),
        ctx);
    // A reference into the world's own map, so every change made to the panel below is what the
    // later lookups on `w.panels` see.
    auto& vca = w.panels.at(M(1));
    const auto logical = vca.logical_ports();
    vantel::widgets::port::VisualInstance* slot = nullptr;
    vantel::widgets::port::VisualInstance* input = nullptr;
    // Ports are found by what they connect to and not by index, so the test does not depend on
    // their order in the list. The pointers kept here point into `vca.ports`, which must not grow
    // or be rebuilt while they are in use.
    for (auto& port : vca.ports) {
        const auto handle = vantel::layout::module_panel::handle_from_role(port, logical, M(1));
        const auto* in = std::get_if<ph::SignalIn>(&handle.role);
        if (!in) continue;
        const auto* multi = std::get_if<ph::MultiSlot>(&in->slot);
        if (multi && multi->source == vantel_core::ids::OutputAddr{M(2), {0}}) slot = &port;
        if (in->port == 0) input = &port;
    }
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(input, nullptr);
    // These checks stop the test early if the loaded panel lacks what the cases rest on: without a
    // badge or a drawn label there would be no such row to hit.
    ASSERT_NE(vca.atten_for(*slot), nullptr) << "a cord into the control input has a badge";
    ASSERT_TRUE(input->draws_label());
    const float right = vca.size[0], bottom = vca.size[1];
    // Only the resting place and normal are changed; the port keeps its role and cord, so its
    // handle and badge stay those of the loaded project.
    slot->rest = {right, 10.0f};
    slot->rest_normal = {1.0f, 0.0f};
    // A motion takes precedence over the resting place, as the end of this test shows, so any left
    // from loading would hide the positions set here.
    vca.view.motions = {};
    // The signal input at rest on the bottom edge, away from the fader.
    input->rest = {10.0f, bottom};
    input->rest_normal = {0.0f, 1.0f};

    const auto slot_handle = vca.handle_for(*slot), input_handle = vca.handle_for(*input);
    const Hover port = Hover{Hover::PanelItem{HoveredWidget{HoveredWidget::Port{slot_handle}}, M(1)}};
    const Hover badge =
        Hover{Hover::PanelItem{HoveredWidget{HoveredWidget::AttenBadge{vantel_test::cord_id(2, 0, 1, 1)}}, M(1)}};
    const Hover signal = Hover{Hover::PanelItem{HoveredWidget{HoveredWidget::Port{input_handle}}, M(1)}};
    // Cases are written relative to the panel and shifted by its drawn position, which must exist
    // for the dereference to be valid.
    const Point origin = *vca.pos();
    // The slot's row runs 28 in from the right edge and splits at 14, so 12 in is the badge and 20
    // in the label. It is centred on 10 and reaches 8 down, so 18 still hits and 18.5 does not.
    // The bottom port has a label only, 20 deep: 15 in hits, 21 in is the panel.
    struct Case {
        const char* what;
        Point local;
        Hover want;
    } cases[] = {
        {"the slot's end", {right - 3.0f, 12.0f}, port},
        {"12 inside: the badge", {right - 12.0f, 10.0f}, badge},
        {"20 inside: the label", {right - 20.0f, 10.0f}, port},
        {"the row's bottom edge", {right - 12.0f, 18.0f}, badge},
        {"below the row", {right - 12.0f, 18.5f}, body(1)},
        {"the bottom port's row, 15 in", {14.0f, bottom - 15.0f}, signal},
        {"past its row", {14.0f, bottom - 21.0f}, body(1)},
    };
    for (const auto& c : cases) EXPECT_EQ(at(w.panels, {origin.x + c.local.x, origin.y + c.local.y}), c.want) << c.what;

    // A motion moves what is hit with what is drawn; a port not shown is not hit.
    vca.view.motions.insert(slot_handle,
                            {.position = {right, 40.0f}, .normal = {1.0f, 0.0f}, .target = {right, 40.0f}});
    EXPECT_EQ(at(w.panels, {origin.x + right - 12.0f, origin.y + 40.0f}), badge);
    // The resting place is still at 10, but nothing is hit there while the motion holds the port
    // at 40.
    EXPECT_EQ(at(w.panels, {origin.x + right - 12.0f, origin.y + 10.0f}), body(1));
    slot->shown = false;
    // The end, the badge half and the label half of the moved port, so hiding it has to remove all
    // three.
    for (const Point p : {Point{right - 3.0f, 40.0f}, Point{right - 12.0f, 40.0f}, Point{right - 20.0f, 40.0f}}) {
        const Hover h = at(w.panels, {origin.x + p.x, origin.y + p.y});
        // Only the port and its badge are ruled out; whatever else of the panel may lie under
        // these points is left open.
        EXPECT_NE(h, port);
        EXPECT_NE(h, badge);
    }
}
