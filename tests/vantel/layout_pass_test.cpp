/*
 * Pins down the layout passes with small hand-made panels whose pixel results can be worked out on
 * paper. The helpers build a descriptor from slots and ports, passes() turns it into a
 * LayoutCache, and the tests read rectangles, size variants and port rankings from that cache.
 * Belt flow is a separate step that needs widths: a test either calls flow_belt with its own after
 * the passes, or hands fonts to run_all_passes so that they are measured. Broken panels are
 * expected to stop with an exact fatal message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/layout/pass.hpp"
#include "vantel/layout/size.hpp"
#include "vantel/widgets/port_pack.hpp"
#include "vantel/widgets/widget.hpp"

using namespace vantel::layout;
using namespace vantel::layout::widget_spec;
using cache::EdgeRanking;
using cache::LayoutCache;
using descriptor::PanelDescriptor;
using vantel::graphics::Rect;
using vantel_panel_decl::align::Anchor;
using vantel_panel_decl::align::Frame;
using vantel_panel_decl::align::Midway;
using vantel_panel_decl::align::PanelAxis;
using vantel_panel_decl::align::Side;
using vantel_panel_decl::edge_set::EdgeSet;
using vantel_panel_decl::orient::Edge;

namespace {

// Sizes are in cells. The rectangles expected below follow a 32 px pitch with the last 8 px gap
// left out, so n cells measure 32n - 8: 2 cells are 56 px, 3 are 88 and 8 are 248.
PanelDescriptor panel(std::uint16_t main, std::uint16_t cross) {
    PanelDescriptor d;
    d.main_cells = main;
    d.cross_cells = cross;
    return d;
}

descriptor::SlotDecl slot(WidgetSpec spec, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
    descriptor::SlotDecl s{descriptor::WidgetDecl{std::move(spec)}};
    s.cell = {x, y};
    s.cells = {w, h};
    return s;
}

descriptor::PortDecl port(std::uint8_t kind, std::uint8_t dir, EdgeSet edges) {
    descriptor::PortDecl p;
    p.kind = kind;
    p.direction = dir;
    p.region.edges = edges;
    p.label = "P";
    return p;
}

// Leaves out the fonts, so belt widgets are not measured and unanchored slots keep the full belt
// rectangle until a test calls flow_belt with widths of its own.
LayoutCache passes(const PanelDescriptor& d) {
    LayoutCache c;
    pass::run_all_passes(d, c);
    return c;
}

}  // namespace

TEST(LayoutSizes, KnobsButtonsAndSelectors) {
    const WidgetSpec knob{KnobSpec{}};
    const auto v = size::WidgetSized::visual_bounds(knob, 0);
    // The ring's extent radius is 19.917, so the width is twice that, 39.83, while the height
    // stays at the full 48. Centring the ring drops the extra height and leaves a square.
    EXPECT_NEAR(v.w, 39.83f, 0.01f);
    EXPECT_EQ(v.h, 48.0f);
    KnobSpec centred;
    centred.ring_centred = true;
    EXPECT_NEAR(size::WidgetSized::visual_bounds(WidgetSpec{centred}, 0).h, 39.83f, 0.01f);
    EXPECT_NEAR(size::knob_extent_radius(48.0f), 19.917f, 0.001f);

    ButtonSpec round;
    round.shape = ButtonShape::Round;
    for (std::uint8_t variant = 0; variant < 4; ++variant)
        EXPECT_EQ(size::WidgetSized::visual_bounds(round, variant), (size::Size2{40.0f, 40.0f}));
    ButtonSpec wide;
    wide.size = ButtonSpec::Size::Wide;
    EXPECT_EQ(size::button_half_extents(wide, 1), (size::Size2{22.0f, 11.0f}));
    EXPECT_EQ(size::WidgetSized::cell_footprint(wide), (size::Cells2{2, 1}));

    CycleSelectorSpec selector;
    selector.labels = {"a", "b", "c"};
    selector.pictures = std::vector<IconId>{1, 2};
    EXPECT_FATAL(check_cycle_selector(selector), "one picture per choice: 2 pictures for 3 labels");

    KnobSpec log;
    log.mode = vantel_core::param::KnobMode::Log;
    log.range = {0.0f, 2.0f};
    check_knob(log);  // a range from 0 upwards is fine
    // A logarithmic range may start at 0 only if it ends above 0. {0, 0} fails because the end is
    // not greater, {-1, 0} because the start is negative.
    log.range = {0.0f, 0.0f};
    EXPECT_FATAL(check_knob(log),
                 "assertion failed: range.start > 0.0 || (range.start == 0.0 && (range.end > range.start))");
    log.range = {-1.0f, 0.0f};
    EXPECT_FATAL(check_knob(log),
                 "assertion failed: range.start > 0.0 || (range.start == 0.0 && (range.end > range.start))");
}

// The slot's cell span picks the variant: 2 x 2 cells give 0, a single cell gives 2. The third
// slot asks for 1 but is one cell wide, so it falls to 2 like the single cell.
TEST(LayoutPasses, SizeVariantsFollowTheSlotsCells) {
    PanelDescriptor d = panel(4, 2);
    d.slots.push_back(slot(KnobSpec{}, 0, 0, 2, 2));
    d.slots.push_back(slot(KnobSpec{}, 2, 0, 1, 1));
    auto preferred = slot(KnobSpec{}, 3, 0, 1, 2);
    preferred.widget.size_variant = 1;  // a footprint of 2 x 2 does not fit one cell: candidates decide
    d.slots.push_back(preferred);
    const LayoutCache c = passes(d);
    EXPECT_EQ(c.widgets[0].size_variant, 0);
    EXPECT_EQ(c.widgets[1].size_variant, 2);
    EXPECT_EQ(c.widgets[2].size_variant, 2);
}

TEST(LayoutPasses, FrameInsetsBeltsAndSections) {
    // One cross cell: a 4 px port margin, which leaves no room for labels.
    PanelDescriptor thin = panel(2, 1);
    thin.ports.push_back(port(0, 0, EdgeSet::of(Edge::Head)));
    const LayoutCache t = passes(thin);
    EXPECT_EQ(t.content.x, 4.0f);
    EXPECT_TRUE(t.labels_cramped);
    PanelDescriptor roomy = panel(2, 2);
    roomy.ports.push_back(port(0, 0, EdgeSet::of(Edge::Head)));
    EXPECT_EQ(passes(roomy).content.x, 20.0f);
    EXPECT_FALSE(passes(roomy).labels_cramped);

    // A lead belt slot claims 20 px even without ports there.
    PanelDescriptor belted = panel(3, 2);
    belted.belt.push_back(descriptor::BeltSlot{TitleSpec{"T"}});
    const LayoutCache b = passes(belted);
    EXPECT_EQ(b.content.y, 20.0f);
    ASSERT_EQ(b.belts.size(), 1u);
    // The belt is 16 px high behind a 4 px margin, which makes up the 20 px taken from the
    // content.
    EXPECT_EQ(b.belts[0].rect, (Rect{0, 4, 88, 16}));

    // A depth-2 section open on Head.
    PanelDescriptor sectioned = panel(5, 2);
    sectioned.section = descriptor::PanelSection{{}, 2, EdgeSet::all(), Edge::Head};
    sectioned.belt.push_back(descriptor::BeltSlot{TitleSpec{"T"}});
    auto trail = descriptor::BeltSlot{TitleSpec{"U"}};
    trail.side = 1;
    sectioned.belt.push_back(trail);
    const LayoutCache s = passes(sectioned);
    // A section two cells deep is 56 px wide, and the body starts after the next gap, at 2 x 32 =
    // 64. Both belts span the section's 56 px instead of the panel's 152, and they report the same
    // rectangle, so the rectangle does not tell lead from trail.
    EXPECT_EQ(s.body.x, 64.0f);
    ASSERT_TRUE(s.section);
    EXPECT_EQ(*s.section, (Rect{0, 0, 56, 56}));
    ASSERT_EQ(s.belts.size(), 2u);
    EXPECT_EQ(s.belts[0].rect, (Rect{0, 4, 56, 16}));
    EXPECT_EQ(s.belts[1].rect, (Rect{0, 4, 56, 16}));

    // A closed section is no section.
    sectioned.section->placement.reset();
    EXPECT_FALSE(passes(sectioned).section);
}

TEST(LayoutPasses, CellGroupsAreCentredAndSectionsHoldThem) {
    PanelDescriptor d = panel(4, 3);
    d.slots.push_back(slot(KnobSpec{}, 0, 0, 2, 2));
    const LayoutCache c = passes(d);
    // The panel is 120 x 88 and the group 56 x 56, so the leftover 64 and 32 px are halved: x 32,
    // y 16.
    EXPECT_EQ(c.widgets[0].cell_rect, (Rect{32, 16, 56, 56}));
    // A LeadSide strip taller than the room left stops the group from rising above the content.
    PanelDescriptor s = panel(2, 4);
    s.section = descriptor::PanelSection{{}, 2, EdgeSet::all(), Edge::LeadSide};
    // The section takes 64 of the panel's 120 px, leaving 56 for a group of three cells, 88 px.
    // Plain centring would start it at (56 - 88) / 2 = -16 from the content, so the offset has to
    // stop at 0.
    s.slots.push_back(slot(KnobSpec{}, 0, 0, 2, 3));
    const LayoutCache cs = passes(s);
    EXPECT_EQ(cs.widgets[0].cell_rect.y, cs.content.y);
}

TEST(LayoutPasses, MidwaySlotsAndTheirRefusals) {
    PanelDescriptor d = panel(6, 2);
    d.slots.push_back(slot(KnobSpec{}, 0, 0, 2, 2));
    d.slots.push_back(slot(KnobSpec{}, 4, 0, 2, 2));
    auto mid = slot(IconSpec{}, 0, 0, 1, 1);
    // The first frame is for Main, the second for the cross axis. Standing in the Panel frame on
    // Main keeps this slot out of the cell group, whose centring must be done before its two
    // neighbours' positions can be used.
    mid.frames = {Frame::Panel, Frame::Cells};
    mid.relation = Midway{Anchor::SlotAnchor{0, std::nullopt, Side::End},
                          Anchor::SlotAnchor{1, std::nullopt, Side::Start}, PanelAxis::Main};
    d.slots.push_back(mid);
    const LayoutCache c = passes(d);
    // The anchors are the drawn edges, not the cell edges: half the visual width is added to one
    // centre and taken from the other.
    const float a = c.widgets[0].centre[0] + c.widgets[0].visual[0] / 2.0f;
    const float b = c.widgets[1].centre[0] - c.widgets[1].visual[0] / 2.0f;
    EXPECT_FLOAT_EQ(c.widgets[2].centre[0], (a + b) / 2.0f);

    PanelDescriptor cells = d;
    cells.slots[2].frames = {Frame::Cells, Frame::Cells};
    EXPECT_FATAL(passes(cells),
                 "a slot standing midway on Main is placed after centring and cannot take part in it; "
                 "name the frame it stands in there");
    PanelDescriptor later = d;
    later.slots[2].relation->b = Anchor::SlotAnchor{3, std::nullopt, Side::Start};
    later.slots.push_back(slot(IconSpec{}, 0, 0, 1, 1));
    EXPECT_FATAL(passes(later), "a slot stands midway only from slots declared before it: widget 2 names 3");
    PanelDescriptor ring = d;
    // Inserting an icon at the front shifts the midway slot from 2 to 3 and makes index 0 name the
    // icon, which has no ring.
    ring.slots.insert(ring.slots.begin(), slot(IconSpec{}, 0, 0, 1, 1));
    ring.slots[3].relation->a = Anchor::SlotAnchor{0, vantel_panel_decl::align::Part::Ring, Side::Start};
    EXPECT_FATAL(passes(ring), "widget 0 has no Ring for widget 3 to stand by");
}

TEST(LayoutPasses, BeltFlow) {
    PanelDescriptor d = panel(8, 2);
    d.head_padding = d.tail_padding = 20.0f;
    // Alignment 3 spreads the items. Three of 36 px in the 208 px between the paddings leave 100
    // px, shared by two gaps of 50: the starts are 20, 106 and 192.
    d.belt_align = {3, 0};
    for (int i = 0; i < 3; ++i) d.belt.push_back(descriptor::BeltSlot{TitleSpec{"x"}});
    LayoutCache c = passes(d);
    const std::vector<std::optional<float>> widths(3, 36.0f);
    pass::flow_belt(d, c, widths);
    EXPECT_EQ(c.belt_slots[0].rect.x, 20.0f);
    EXPECT_EQ(c.belt_slots[1].rect.x, 20.0f + 36.0f + 50.0f);
    EXPECT_EQ(c.belt_slots[2].rect.x, 20.0f + 2.0f * (36.0f + 50.0f));

    // Spread with one item centres it; end alignment packs to the right with 6 px gaps.
    PanelDescriptor one = d;
    one.belt.erase(one.belt.begin() + 1, one.belt.end());
    LayoutCache c1 = passes(one);
    pass::flow_belt(one, c1, std::vector<std::optional<float>>{36.0f});
    EXPECT_EQ(c1.belt_slots[0].rect.x, 20.0f + (208.0f - 36.0f) / 2.0f);
    d.belt_align = {2, 0};
    LayoutCache ce = passes(d);
    pass::flow_belt(d, ce, widths);
    // With alignment 2 the last item ends where the content does, at 248 - 20 = 228.
    EXPECT_EQ(ce.belt_slots[2].rect.x, 228.0f - 36.0f);

    // An anchored slot keeps its anchor's x and width and does not flow.
    PanelDescriptor anchored = panel(4, 2);
    anchored.slots.push_back(slot(KnobSpec{}, 2, 0, 2, 2));
    auto led = descriptor::BeltSlot{LedSpec{}};
    led.anchor = ids::WidgetRef{0};
    anchored.belt.push_back(led);
    const LayoutCache ca = passes(anchored);
    EXPECT_EQ(ca.belt_slots[0].rect.x, ca.widgets[0].cell_rect.x);
    EXPECT_EQ(ca.belt_slots[0].rect.w, 56.0f);
    auto stray = anchored;
    stray.belt[0].anchor = ids::WidgetRef{4};
    EXPECT_FATAL(passes(stray), "belt slot anchor references unknown widget");

    PanelDescriptor runs = panel(8, 2);
    runs.belt.push_back(descriptor::BeltSlot{TitleSpec{"a"}});
    runs.belt.push_back(descriptor::BeltSlot{TitleSpec{"b"}, std::nullopt, 0, 1});
    LayoutCache cr = passes(runs);
    // The passes without fonts accepted these conflicting slots; the disagreement comes to light
    // only when the run is flowed.
    EXPECT_FATAL(pass::flow_belt(runs, cr, std::vector<std::optional<float>>{10.0f, 10.0f}),
                 "belt slots flowing in one run disagree about its span");
}

TEST(LayoutPasses, BeltWidgetsAreMeasuredWithTheFonts) {
    vantel::fonts::Fonts fonts;
    // The extent is an optional float, empty for widgets without a measurable belt width, so
    // comparing it with a number also checks that there is one.
    auto extent = [&](WidgetSpec spec) {
        return pass::belt_content_extent(spec.realize(0, 48.0f, 16.0f, &fonts), fonts);
    };

    // Buttons by their effective half extents: the declared body unless sized by content.
    ButtonSpec square;
    EXPECT_EQ(extent(square), 48.0f);
    ButtonSpec round;
    round.shape = ButtonShape::Round;
    EXPECT_EQ(extent(round), 40.0f);
    ButtonSpec sized;
    sized.size = ButtonSpec::Size::Explicit;
    sized.width = 30.0f;
    sized.height = 10.0f;
    EXPECT_EQ(extent(sized), 30.0f);

    ButtonSpec text;
    text.sized_by_content = true;
    text.label = "Mute";
    const float label = *extent(text);
    EXPECT_GT(label, 10.0f);
    EXPECT_EQ(text.build(0).effective_radius(fonts, 1.0f).ry, 8.0f);
    ButtonSpec with_icon = text;
    with_icon.icon_off = IconId{3};
    // An icon adds 16 px and a 4 px gap to the label; a second text adds its own width and the
    // same gap. With an icon alone there is no gap.
    EXPECT_FLOAT_EQ(*extent(with_icon), label + 4.0f + 16.0f);
    ButtonSpec icon_only;
    icon_only.sized_by_content = true;
    icon_only.icon_on = IconId{3};
    EXPECT_EQ(extent(icon_only), 16.0f);
    ButtonSpec second = text;
    second.second_text = "Mute";
    EXPECT_FLOAT_EQ(*extent(second), 2.0f * label + 4.0f);
    ButtonSpec ghost = text;
    ghost.shape = ButtonShape::Ghost;  // its label is set smaller
    EXPECT_LT(*extent(ghost), label);

    EXPECT_EQ(extent(CycleSelectorSpec{std::nullopt, {"Sin", "Saw"}}), 36.0f);
    EXPECT_EQ(extent(NumberSpinnerSpec{}), 36.0f);
    // Readouts are measured in the monospaced family, titles in the proportional one.
    const auto narrow = extent(ReadoutSpec{"iiii"});
    ASSERT_TRUE(narrow);
    EXPECT_GT(*narrow, 0.0f);
    EXPECT_FLOAT_EQ(*narrow, *extent(ReadoutSpec{"WWWW"}));
    EXPECT_LT(*extent(TitleSpec{"iiii"}), *extent(TitleSpec{"WWWW"}));
    // An empty title is measured by its fallback; with neither it has no width.
    TitleSpec unnamed;
    unnamed.editable = TitleBinding{{}, "Name"};
    EXPECT_EQ(extent(unnamed), extent(TitleSpec{"Name"}));
    EXPECT_EQ(extent(TitleSpec{}), std::nullopt);
    EXPECT_EQ(extent(KnobSpec{}), std::nullopt);
    EXPECT_EQ(extent(LedSpec{}), std::nullopt);

    // The passes flow what they can measure: two 36 px widgets centred in the 208 px content run
    // 6 px apart; an empty title and an anchored LED keep their rectangles.
    PanelDescriptor d = panel(8, 2);
    d.head_padding = d.tail_padding = 20.0f;
    d.slots.push_back(slot(KnobSpec{}, 0, 0, 2, 2));
    d.belt.push_back(descriptor::BeltSlot{CycleSelectorSpec{std::nullopt, {"Sin"}}});
    d.belt.push_back(descriptor::BeltSlot{TitleSpec{}});
    d.belt.push_back(descriptor::BeltSlot{NumberSpinnerSpec{}});
    auto led = descriptor::BeltSlot{LedSpec{}};
    led.anchor = ids::WidgetRef{0};
    d.belt.push_back(led);
    LayoutCache c;
    pass::run_all_passes(d, c, &fonts);
    // 78 is two 36 px widgets and one 6 px gap. The run starts at 85 and its second widget 42 px
    // on, at 127: the empty title declared between them takes neither width nor gap.
    const float first = 20.0f + (208.0f - 78.0f) / 2.0f;
    EXPECT_EQ(c.belt_slots[0].rect, (Rect{first, 4, 36, 16}));
    EXPECT_EQ(c.belt_slots[2].rect, (Rect{first + 42.0f, 4, 36, 16}));
    EXPECT_EQ(c.belt_slots[1].rect, (Rect{0, 4, 248, 16}));
    EXPECT_EQ(c.belt_slots[3].rect.x, c.widgets[0].cell_rect.x);
    EXPECT_EQ(c.belt_slots[3].rect.w, 56.0f);
    // Without fonts nothing flows.
    const LayoutCache plain = passes(d);
    EXPECT_EQ(plain.belt_slots[0].rect, (Rect{0, 4, 248, 16}));
    EXPECT_EQ(plain.belt_slots[2].rect, (Rect{0, 4, 248, 16}));
}

TEST(LayoutPasses, EdgeRankingAndPortFallbacks) {
    // Nothing touches any edge: every score is infinite, so the reversed order stands.
    PanelDescriptor d = panel(3, 3);
    d.ports.push_back(port(1, 0, EdgeSet::all()));
    auto preferring = port(1, 0, EdgeSet::all());
    // Edge 0 is Head, which comes last in the reversed order; preferring it lifts it to the front.
    preferring.preferred_edge = 0;
    d.ports.push_back(preferring);
    auto by_reach = port(0, 0, EdgeSet::of(Edge::Tail));  // an input may not sit on the output end
    // Tail is struck from this port's region, which leaves no edge, so the edges of reach are used
    // and by_reach records it. The normal of LeadSide points to negative y, out of the panel.
    by_reach.reach = region::Region{std::nullopt, EdgeSet::of(Edge::LeadSide)};
    d.ports.push_back(by_reach);
    const LayoutCache c = passes(d);
    EXPECT_EQ(c.ports[0].ranking.edges(), (std::vector<Edge>{Edge::TrailSide, Edge::LeadSide, Edge::Tail, Edge::Head}));
    EXPECT_EQ(c.ports[1].ranking.first(), Edge::Head);
    EXPECT_TRUE(c.ports[2].by_reach);
    EXPECT_EQ(c.ports[2].ranking.edges(), (std::vector<Edge>{Edge::LeadSide}));
    EXPECT_EQ(c.ports[2].normal, (std::array<float, 2>{0.0f, -1.0f}));

    // A pull towards negative x puts Head first. An empty list or a zero vector gives no
    // direction, so the ranking comes back unchanged.
    const EdgeRanking left = c.ports[0].ranking.facing({{-3.0f, 0.0f}});
    EXPECT_EQ(left.first(), Edge::Head);
    EXPECT_EQ(c.ports[0].ranking.facing({}), c.ports[0].ranking);
    EXPECT_EQ(c.ports[0].ranking.facing({{0.0f, 0.0f}}), c.ports[0].ranking);

    PanelDescriptor stuck = panel(2, 2);
    // Same port without a reach: nothing is left to fall back on, so the passes stop. Tail has the
    // bit value 2, hence EdgeSet(2) in the message.
    stuck.ports.push_back(port(0, 0, EdgeSet::of(Edge::Tail)));
    EXPECT_FATAL(passes(stuck),
                 "port P has no valid edge after resolution (region Region { near: None, edges: "
                 "EdgeSet(2) }, reach None, forced EdgeSet(0))");
    EXPECT_FATAL(EdgeRanking::make({}), "a port ranks at least one edge");
    EXPECT_FATAL(EdgeRanking::make({Edge::Head, Edge::Head}), "Head ranked twice in EdgeRanking(Head, Head)");
}

TEST(LayoutPasses, CrowdedEdgesRankBelowCalmOnesAndCalmPointsStayFinite) {
    PanelDescriptor d = panel(4, 2);
    d.slots.push_back(slot(KnobSpec{}, 0, 0, 2, 2));  // touches Head, LeadSide and TrailSide
    d.ports.push_back(port(1, 0, EdgeSet::all()));
    const LayoutCache c = passes(d);
    EXPECT_EQ(c.ports[0].ranking.first(), Edge::Tail);

    // A panel whose content has no length puts its ports in the middle instead of at NaN.
    PanelDescriptor empty = panel(1, 1);
    // One cell is 24 px and the two paddings use it up, so the content has zero width and starts
    // at 12. A position found by dividing by that width would be NaN.
    empty.head_padding = empty.tail_padding = 12.0f;
    empty.ports.push_back(port(1, 0, EdgeSet::of(Edge::LeadSide)));
    const LayoutCache e = passes(empty);
    EXPECT_EQ(e.content.w, 0.0f);
    EXPECT_EQ(e.ports[0].calm_position, (std::array<float, 2>{12.0f, 0.0f}));
}

TEST(LayoutPasses, CalmPointsStepAroundBeltSlots) {
    PanelDescriptor d = panel(4, 2);
    d.belt.push_back(descriptor::BeltSlot{TitleSpec{"T"}});
    d.ports.push_back(port(1, 0, EdgeSet::of(Edge::LeadSide)));
    LayoutCache c = passes(d);
    // The slot must be flowed before the point is computed, since until then its rectangle covers
    // the whole belt. A 40 px item centred in 120 px starts at 40, and the expected 36 lies 4 px
    // before it.
    pass::flow_belt(d, c, std::vector<std::optional<float>>{40.0f});  // centred: 40 .. 80
    // The belt item blocks the middle; the point moves to the nearest free stretch's edge.
    const auto p = pass::compute_calm_position(Edge::LeadSide, 1, 0.0f, std::nullopt, c);
    EXPECT_EQ(p[0], 36.0f);
}

TEST(LayoutPasses, FreeIntervals) {
    using vantel::widgets::port_dynamic::compute_free_intervals;
    using V = std::vector<std::array<float, 2>>;
    EXPECT_EQ(compute_free_intervals(0, 10, {}), (V{{0, 10}}));
    // Blocked ranges may come unsorted and overlapping: {2, 4} and {3, 5} act as one block from 2
    // to 5, leaving 0 to 2, 5 to 6 and 8 to 10. A block reaching past both ends leaves nothing,
    // and a span without length has no free stretch.
    EXPECT_EQ(compute_free_intervals(0, 10, {{6, 8}, {2, 4}, {3, 5}}), (V{{0, 2}, {5, 6}, {8, 10}}));
    EXPECT_EQ(compute_free_intervals(0, 10, {{-5, 15}}), V{});
    EXPECT_EQ(compute_free_intervals(5, 5, {}), V{});
}
