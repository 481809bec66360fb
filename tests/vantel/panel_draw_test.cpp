// One module panel drawn into a recorded scene: where its origin lands on the pixel grid, the
// border ring, the resize preview standing in for everything else, the depths, the controls
// layer's reads, the wedges and the layout overlay; and what the frame narrows to each panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/default_frame.hpp"
#include "vantel/canvas/hover.hpp"
#include "vantel/drawing/one_panel.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/debug.hpp"
#include "vantel/layout/panel_draw.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/patch_fixture.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/widgets/display.hpp"
#include "vantel/widgets/number_spinner.hpp"

namespace {

using namespace vantel;
using graphics::Color;
using graphics::Point;
using layout::module_panel::ModulePanel;
using layout::module_panel::PanelDepth;
using layout::module_panel::PanelDrawContext;
using layout::module_panel::PanelPlacement;
using vantel_core::ids::ModuleId;
using vantel_panel_decl::orient::Edge;

// A bare panel with no ports, widgets or descriptor, so a test sees just what it adds. The
// dragging placement takes any coordinates, including ones between pixels. `size` and the layout's
// outer size are set alike, and the id matches the one the Stage's settings read.
ModulePanel panel_at(float x, float y, float w, float h) {
    ModulePanel p;
    p.module = ModuleId{7};
    p.placement.v = PanelPlacement::Dragging{{}, x, y};
    p.size = {w, h};
    p.layout_cache.outer = {w, h};
    return p;
}

// A scene at a zoom with the camera on the canvas origin, and what one panel is drawn with.
struct Stage {
    // Members are initialised in the order they are declared, and later ones are built from
    // earlier ones: the settings from the store, the contexts from the labels, the graphics from
    // the scene and the shadows. Keep that order when adding to it.
    theme::Theme theme;
    engine::ui_param_store::UiParamStore store;
    engine::ui_param_store::Settings settings{store, ModuleId{7}};
    widgets::panel_context::ArrangerLabels labels;
    widgets::panel_context::PanelContext contexts{labels};
    elevation::ShadowRenderer shadows;
    graphics::Scene scene;
    surface::ScaledGraphics g;
    explicit Stage(float zoom = 1.0f) : g(scene, shadows, zoom, 800.0f, 500.0f) {}

    PanelDrawContext context() {
        PanelDrawContext ctx{.fonts = test::shared_fonts(), .theme = theme, .settings = settings, .contexts = contexts};
        // Smoothing is off so that the drawn corners have the same profile as contour() below;
        // otherwise the paths could not be compared element by element.
        ctx.look.corners.smoothing = 0.0f;
        return ctx;
    }
    // The fills in drawing order, which tests use to tell the border from the body. The pointers
    // lead into the scene's command list, so take them after the drawing is done.
    std::vector<const graphics::cmd::Fill*> fills() const {
        std::vector<const graphics::cmd::Fill*> out;
        for (const auto& c : scene.commands())
            if (const auto* f = std::get_if<graphics::cmd::Fill>(&c)) out.push_back(f);
        return out;
    }
    std::vector<graphics::PathEl> path_of(const graphics::cmd::Fill& f) const {
        const auto els = scene.path(f.path);
        return {els.begin(), els.end()};
    }
    // Counts the runs of text. The bare panels draw none of their own, so a count of 1 is the
    // label or title under test.
    std::size_t count_runs() const {
        std::size_t n = 0;
        for (const auto& c : scene.commands()) n += std::holds_alternative<graphics::cmd::GlyphRun>(c) ? 1 : 0;
        return n;
    }
};

// The smooth rectangle's contour in pixels, as the fills record it.
std::vector<graphics::PathEl> contour(double x0, double y0, double x1, double y1, float radius) {
    // One radius for all four corners and a profile without smoothing, matching what
    // Stage::context() sets up.
    graphics::outline::Outline o{{radius, radius, radius, radius}, graphics::outline::Profile::make(0.0f)};
    return graphics::outline::SmoothRect::of(x0, y0, x1, y1, o).path();
}

TEST(PanelDraw, TheOriginSnapsToThePixelGrid) {
    struct Case {
        float zoom, x, drawn_x;
    };
    // The snap is to device pixels, not to whole units. At zoom 1.5, 10.1 is pixel 15.15, rounded
    // to 15 and back to 10; at zoom 2, 10.3 is pixel 20.6, rounded to 21 and back to 10.5.
    // Negative positions go to the nearest pixel too, -3.6 to -4.
    const Case cases[] = {{1.5f, 10.1f, 10.0f}, {1.0f, 10.4f, 10.0f}, {2.0f, 10.3f, 10.5f}, {1.0f, -3.6f, -4.0f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(layout::module_panel::snap_to_pixels({c.x, 0.0f}, c.zoom).x, c.drawn_x) << c.zoom << " " << c.x;
        Stage stage(c.zoom);
        ModulePanel panel = panel_at(c.x, 0.0f, 64.0f, 32.0f);
        panel.draw(stage.g, stage.context());
        const auto fills = stage.fills();
        ASSERT_FALSE(fills.empty());
        // The body is the first fill: its contour starts on the left edge.
        EXPECT_EQ(stage.path_of(*fills.front()),
                  contour(c.drawn_x * c.zoom, 0.0, (c.drawn_x + 64.0f) * c.zoom, 32.0 * c.zoom, 12.0f * c.zoom))
            << c.zoom << " " << c.x;
    }
}

TEST(PanelDraw, TheBorderIsARingAroundTheBodyAtItsOpacity) {
    struct Case {
        float radius;
        float ring_radius;
    };
    // The ring's corner radius is the body's plus the thickness, 12 + 2 = 14, which keeps the
    // border equally wide round the bend. A square body keeps a square ring: 0 stays 0 instead of
    // becoming 2.
    for (const Case c : {Case{12.0f, 14.0f}, Case{0.0f, 0.0f}}) {
        Stage stage;
        PanelDrawContext ctx = stage.context();
        ctx.look.border = {.shown = true, .thickness = 2.0f, .opacity = 0.5f};
        ctx.look.corners.radius = c.radius;
        ModulePanel panel = panel_at(100.0f, 50.0f, 64.0f, 32.0f);
        panel.draw(stage.g, ctx);
        const auto fills = stage.fills();
        ASSERT_GE(fills.size(), 2u);
        // The ring is a filled shape 2 units larger on each side, 98 to 166 across for a body from
        // 100 to 164. The body is filled over it afterwards, so the order of these two fills is
        // what makes it look like a ring.
        EXPECT_EQ(stage.path_of(*fills[0]), contour(98.0, 48.0, 166.0, 84.0, c.ring_radius)) << c.radius;
        const Color fg = stage.theme.current.foreground;
        EXPECT_EQ(std::get<Color>(fills[0]->brush), fg.times_alpha(0.5f));
        EXPECT_EQ(stage.path_of(*fills[1]), contour(100.0, 50.0, 164.0, 82.0, c.radius)) << c.radius;
        EXPECT_EQ(std::get<Color>(fills[1]->brush), stage.theme.current.surface);
    }
}

TEST(PanelDraw, ASectionBandRoundsOnlyItsOutwardCorners) {
    graphics::outline::Outline look{{12, 12, 12, 12}, graphics::outline::Profile::make(0.5f)};
    struct Case {
        Edge edge;
        std::array<float, 4> radii;  // top-left, top-right, bottom-right, bottom-left
    };
    // Head is the left edge, Tail the right, LeadSide the top and TrailSide the bottom. The two
    // corners on the named edge keep their radius; the two that meet the rest of the panel are
    // square, so that no gap opens at the join.
    const Case cases[] = {{Edge::Head, {12, 0, 0, 12}},
                          {Edge::Tail, {0, 12, 12, 0}},
                          {Edge::LeadSide, {12, 12, 0, 0}},
                          {Edge::TrailSide, {0, 0, 12, 12}}};
    for (const Case& c : cases) {
        const auto band = layout::module_panel::band_outline(look, c.edge);
        EXPECT_EQ(band.radii, c.radii);
        EXPECT_EQ(band.profile, look.profile);
    }
}

TEST(PanelDraw, SkeletonKnobsTakeTheirRingAndLabelSizeFromTheirCell) {
    EXPECT_NEAR(layout::module_panel::skeleton_knob_radius(36.0f), 12.14f, 0.01f);
    EXPECT_FLOAT_EQ(layout::module_panel::skeleton_knob_radius(10.0f), 4.0f);  // never below 4
    struct Case {
        float cell;
        float label_size;
    };
    // The label's size goes in steps: a cell of 36 still gets size 10, and one unit more gets 12.
    for (const Case c : {Case{36.0f, 10.0f}, Case{37.0f, 12.0f}}) {
        Stage stage;
        ModulePanel panel = panel_at(0.0f, 0.0f, 96.0f, 64.0f);
        layout::module_panel::ResizePreviewFrame preview;
        preview.skeleton.frame = {0, 0, 128, 64};
        preview.skeleton.knobs.push_back({"Freq", 40.0f, 30.0f, c.cell});
        PanelDrawContext ctx = stage.context();
        ctx.resize_preview = &preview;
        panel.draw(stage.g, ctx);
        // The knob's label is the one text in this preview, so the run found here is that label's.
        std::optional<float> size;
        for (const auto& cmd : stage.scene.commands())
            if (const auto* run = std::get_if<graphics::cmd::GlyphRun>(&cmd)) size = run->size;
        ASSERT_TRUE(size) << c.cell;
        EXPECT_FLOAT_EQ(*size, c.label_size) << c.cell;
    }
}

TEST(PanelDraw, AResizingPanelDrawsItsPreviewAloneAtAnyDepth) {
    // The shallowest and the deepest level are both tried, since the preview must replace the
    // panel before the depth is looked at.
    for (const PanelDepth depth : {PanelDepth::Plates, PanelDepth::Everything}) {
        Stage stage;
        ModulePanel panel = panel_at(0.0f, 0.0f, 96.0f, 64.0f);
        layout::module_panel::ResizePreviewFrame preview;
        preview.skeleton.frame = {0, 0, 160, 64};
        preview.skeleton.buttons.push_back({20.0f, 20.0f, 10.0f, 8.0f, {}, false});
        PanelDrawContext ctx = stage.context();
        ctx.look.depth = depth;
        ctx.resize_preview = &preview;
        panel.draw(stage.g, ctx);
        const theme::Colors& c = stage.theme.current;
        for (const auto& cmd : stage.scene.commands()) {
            const auto* f = std::get_if<graphics::cmd::Fill>(&cmd);
            if (f) {
                // The panel's body is the fill in the surface colour, so its absence shows that
                // the preview has taken the panel's place.
                EXPECT_NE(std::get<Color>(f->brush), c.surface) << "the body is drawn";
            }
        }
        std::vector<Color> strokes;
        for (const auto& cmd : stage.scene.commands())
            if (const auto* s = std::get_if<graphics::cmd::Stroke>(&cmd)) strokes.push_back(std::get<Color>(s->brush));
        // The preview's outline comes first, in the bright colour, and then the one button.
        // Anything else stroked by the panel would lengthen this list.
        EXPECT_EQ(strokes, (std::vector<Color>{c.bright_cyan, c.cyan}));
    }
}

// A preview's ports are 1-unit rings of radius 8 around their centres, placed with the preview.
TEST(PanelDraw, ThePreviewsPortsAreRingsAroundTheirCentres) {
    // A zoom of 2 together with a panel position and a preview offset, so that leaving out any of
    // the three shows in the numbers.
    Stage stage(2.0f);
    ModulePanel panel = panel_at(10.0f, 20.0f, 96.0f, 64.0f);
    layout::module_panel::ResizePreviewFrame preview;
    preview.skeleton.frame = {0, 0, 96, 48};
    preview.skeleton.ports = {{0.0f, 24.0f}, {96.0f, 30.0f}};
    preview.offset = {0.0f, 16.0f};
    PanelDrawContext ctx = stage.context();
    ctx.resize_preview = &preview;
    panel.draw(stage.g, ctx);
    struct Ring {
        double x0, y0, x1, y1, width;
    };
    std::vector<Ring> rings;
    bool outline = true;  // the preview's outline is stroked first
    for (const auto& cmd : stage.scene.commands()) {
        const auto* s = std::get_if<graphics::cmd::Stroke>(&cmd);
        // The exchange drops the first stroke, the outline, and keeps the rest. Other commands are
        // turned away by the test before it and do not use the flag up.
        if (!s || std::exchange(outline, false)) continue;
        EXPECT_EQ(std::get<Color>(s->brush), stage.theme.current.cyan);
        Ring r{1e9, 1e9, -1e9, -1e9, s->style.width};
        for (const auto& el : stage.scene.path(s->path)) {
            // How many of an element's points count: three for a cubic, two for a quad, none for a
            // close and one for a move or a line. The remaining entries are not part of the path
            // and would spoil the bounds.
            const std::size_t used = el.verb == graphics::Verb::Cubic   ? 3
                                     : el.verb == graphics::Verb::Quad  ? 2
                                     : el.verb == graphics::Verb::Close ? 0
                                                                        : 1;
            // Control points are counted like end points, so the bounds match the circle's as long
            // as no control point lies outside its square.
            for (std::size_t i = 0; i < used; ++i) {
                const auto& p = el.p[i];
                r.x0 = std::min(r.x0, static_cast<double>(p.x));
                r.y0 = std::min(r.y0, static_cast<double>(p.y));
                r.x1 = std::max(r.x1, static_cast<double>(p.x));
                r.y1 = std::max(r.y1, static_cast<double>(p.y));
            }
        }
        rings.push_back(r);
    }
    // At zoom 2: the panel at (10, 20), the preview 16 lower, the centres inside it.
    const Point centres[] = {{10.0f, 60.0f}, {106.0f, 66.0f}};
    // The count is asserted first because the loop below indexes two rings.
    ASSERT_EQ(rings.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // For the first ring the centre is 10 + 0 across and 20 + 16 + 24 = 60 down. At zoom 2 its
        // left edge is 2 * (10 - 8) = 4 and its right edge 2 * (10 + 8) = 36.
        EXPECT_NEAR(rings[i].x0, 2.0 * (centres[i].x - 8.0f), 1e-3) << i;
        EXPECT_NEAR(rings[i].x1, 2.0 * (centres[i].x + 8.0f), 1e-3) << i;
        EXPECT_NEAR(rings[i].y0, 2.0 * (centres[i].y - 8.0f), 1e-3) << i;
        EXPECT_NEAR(rings[i].y1, 2.0 * (centres[i].y + 8.0f), 1e-3) << i;
        EXPECT_DOUBLE_EQ(rings[i].width, 2.0) << i;
    }
}

TEST(PanelDraw, TheIdLabelShowsAboveThePanelWithStatsEvenAtPlates) {
    for (const bool stats : {false, true}) {
        Stage stage;
        PanelDrawContext ctx = stage.context();
        ctx.look.stats = stats;
        // Plates is the shallowest depth, so the label has to follow the stats switch alone and
        // not the depth.
        ctx.look.depth = PanelDepth::Plates;
        ModulePanel panel = panel_at(0.0f, 40.0f, 64.0f, 32.0f);
        panel.draw(stage.g, ctx);
        EXPECT_EQ(stage.count_runs(), stats ? 1u : 0u);
    }
}

TEST(PanelDraw, TheResizeAndSectionWedgesShowAtEverythingOnly) {
    struct Case {
        const char* what;
        PanelDepth depth;
        std::optional<Point> pointer;
        bool section_corner_hovered;
        std::size_t wedges;
    };
    // A resizable panel whose section may open on the left or on top: the resize wedge always,
    // the section's top-left wedge only with the pointer over the panel or a corner hovered.
    const Case cases[] = {
        {"pointer away", PanelDepth::Everything, Point{500, 500}, false, 1},
        {"pointer inside", PanelDepth::Everything, Point{10, 10}, false, 2},
        {"pointer on the panel's edge", PanelDepth::Everything, Point{64, 32}, false, 2},
        {"a corner hovered", PanelDepth::Everything, std::nullopt, true, 2},
        {"controls depth", PanelDepth::Controls, Point{10, 10}, true, 0},
    };
    for (const Case& c : cases) {
        Stage stage;
        // The panel covers 0 to 64 by 0 to 32, so the pointer at (64, 32) lies exactly on its far
        // corner and still counts as over it.
        ModulePanel panel = panel_at(0.0f, 0.0f, 64.0f, 32.0f);
        panel.resize = layout::module_panel::ResizeSpec{};
        panel.section = layout::descriptor::PanelSection{};
        panel.section->edges = vantel_panel_decl::edge_set::EdgeSet::of(Edge::Head);
        PanelDrawContext ctx = stage.context();
        ctx.look.depth = c.depth;
        ctx.pointer = c.pointer;
        // Index 0 is a corner like any other; what counts is that the optional holds a value. This
        // stands in for a pointer, which that case leaves out.
        if (c.section_corner_hovered) ctx.hover.section_corner = 0;
        panel.draw(stage.g, ctx);
        // The body and then one fill per wedge.
        EXPECT_EQ(stage.fills().size(), 1 + c.wedges) << c.what;
    }
}

TEST(PanelDraw, ACornerWedgeIsTheBodysCornerCutStraightOrClippedWhenShorterThanTheBend) {
    struct Case {
        float leg;
        bool clipped;
    };
    // The corner's bend has a radius of 12. A leg of 16 ends on the straight edges, so the wedge
    // can be one path; a leg of 8 would end within the bend, so the shape is clipped instead.
    for (const Case c : {Case{16.0f, false}, Case{8.0f, true}}) {
        Stage stage;
        // The corner is given in the panel's own units. With the origin at (100, 100) it lands on
        // (164, 132), the point the ends below are measured from.
        const layout::module_panel::SectionWedge wedge{{64, 32}, {1, 1}, {64, 32}, c.leg};
        graphics::outline::Outline shape{{12, 12, 12, 12}, graphics::outline::Profile::make(0.0f)};
        layout::module_panel::draw_corner_wedge(stage.g, wedge, {100, 100}, shape, stage.theme.current.muted);
        bool clip = false;
        for (const auto& cmd : stage.scene.commands()) clip |= std::holds_alternative<graphics::cmd::PushClip>(cmd);
        EXPECT_EQ(clip, c.clipped) << c.leg;
        const auto fills = stage.fills();
        ASSERT_EQ(fills.size(), 1u);
        // With a clip the fill's own path is not the visible shape, so its points say nothing
        // here.
        if (c.clipped) continue;
        // From the leg's end on the right edge, round the bend, to the leg's end on the bottom.
        const auto path = stage.path_of(*fills[0]);
        // The first end is one leg up the right edge, 132 - 16 = 116. The other end is read from
        // the element before the last one.
        EXPECT_EQ(path.front().p[0], (graphics::Vec2{164, 132 - 16}));
        EXPECT_EQ(path[path.size() - 2].p[0], (graphics::Vec2{164 - 16, 132}));
    }
}

TEST(PanelDraw, EachDepthDrawsMoreOfTheDefaultPatchsPanels) {
    test::DefaultFrame frame(800, 500, 1.0f);
    // Every panel of the default patch at every depth: each depth draws what the one before
    // does and more, and none breaks on the values its widgets read.
    for (auto& [id, panel] : frame.world.panels) {
        // Whether the panel has a widget outside the four kinds listed. Such a panel must draw
        // strictly more at controls depth; for the others the same number of commands is allowed.
        const bool controls = std::any_of(panel.widgets.begin(), panel.widgets.end(), [](const auto& w) {
            using K = widgets::WidgetKindDiscriminant;
            const K k = w.kind.discriminant().kind;
            return k != K::Display && k != K::ArrangementMatrix && k != K::Machine && k != K::Readout;
        });
        std::size_t before = 0;
        for (const PanelDepth depth :
             {PanelDepth::Plates, PanelDepth::Displays, PanelDepth::Controls, PanelDepth::Everything}) {
            // A new stage for each depth, so the command count is that of one drawing and not a
            // running total.
            Stage stage;
            // The settings read this panel's module from the patch's parameters. The stage's own
            // would read module 7 from a store nobody has filled.
            const engine::ui_param_store::Settings settings(frame.world.params, id);
            PanelDrawContext ctx{
                .fonts = test::shared_fonts(), .theme = stage.theme, .settings = settings, .contexts = stage.contexts};
            ctx.look.depth = depth;
            panel.draw(stage.g, ctx);
            const std::size_t n = stage.scene.commands().size();
            // The depths run from shallow to deep and `before` holds the last count, so a deeper
            // level may add commands but not lose any.
            EXPECT_GE(n, before) << id.value;
            if (depth == PanelDepth::Controls && controls) {
                EXPECT_GT(n, before) << id.value;
            }
            before = n;
        }
    }
}

TEST(PanelDraw, ABeltWidgetTakesItsSlotsCentreAndAReadoutWithoutTextDrawsNothing) {
    Stage stage;
    ModulePanel panel = panel_at(0.0f, 0.0f, 96.0f, 64.0f);
    // Two slots of 40 by 16 side by side. Their centres are 10 + 20 = 30 and 50 + 20 = 70 across,
    // and 2 + 8 = 10 down.
    panel.layout_cache.belt_slots = {{{10, 2, 40, 16}, Edge::LeadSide}, {{50, 2, 40, 16}, Edge::LeadSide}};
    panel.belt_widgets.push_back({.kind = widgets::readout::Readout("-00.0 dB", {vantel_core::param::ReadoutId{1}})});
    panel.belt_widgets.push_back({.kind = widgets::readout::Readout("-00.0 dB", {vantel_core::param::ReadoutId{2}})});
    // Readout 2 alone is given text. The string both were made with is not drawn in its place, so
    // one run of text is expected for two widgets.
    panel.view.set_readout(vantel_core::param::ReadoutId{2}, "-3.0 dB");
    layout::module_panel::draw_controls(stage.g, panel, {0, 0}, stage.context());
    // The widgets were added without a centre; drawing the controls writes it from the slot with
    // the same index.
    EXPECT_EQ(panel.belt_widgets[0].centre, (Point{30, 10}));
    EXPECT_EQ(panel.belt_widgets[1].centre, (Point{70, 10}));
    EXPECT_EQ(stage.count_runs(), 1u);
}

TEST(PanelDraw, ATitleBeingRenamedIsLeftToTheTextField) {
    const widgets::WidgetKey key{widgets::BeltSlotKey{0}};
    for (const bool renaming : {false, true}) {
        Stage stage;
        ModulePanel panel = panel_at(0.0f, 0.0f, 96.0f, 64.0f);
        panel.layout_cache.belt_slots = {{{10, 2, 60, 16}, Edge::LeadSide}};
        panel.belt_widgets.push_back({.kind = widgets::title::Title("Bass", std::nullopt), .key = key});
        // The title is recognised by its key. While the text field edits it, drawing it here too
        // would put the old name underneath the new one.
        if (renaming) stage.contexts.text_target = key;
        layout::module_panel::draw_controls(stage.g, panel, {0, 0}, stage.context());
        EXPECT_EQ(stage.count_runs(), renaming ? 0u : 1u);
    }
}

TEST(PanelDraw, TheRollersSpinnerShowsTheViewedSlotClampedToTheTable) {
    struct Case {
        std::size_t slots;
        std::optional<std::uint64_t> first, second;
        std::optional<std::uint16_t> shown;
    };
    // With four slots the last index is 3. The second choice wins over the first where both are
    // given, 9 is held at 3, and with neither given slot 0 is shown. An empty table has no valid
    // index, so there is no override at all.
    const Case cases[] = {
        {4, 2, std::nullopt, 2},
        {4, 1, 3, 3},
        {4, 9, std::nullopt, 3},
        {4, std::nullopt, std::nullopt, 0},
        {0, 2, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto o = layout::module_panel::roller_spinner_override(c.slots, c.first, c.second);
        // Asserted and not merely expected, because the value is read right after the empty case
        // has been passed over.
        ASSERT_EQ(o.has_value(), c.shown.has_value()) << c.slots;
        if (!o) continue;
        EXPECT_EQ(o->value, *c.shown);
        EXPECT_EQ(o->param, vantel_core::param::ParamId{3});
    }
    EXPECT_EQ(layout::module_panel::tracker_spinner_override(5).param, vantel_core::param::ParamId{2});
}

TEST(PanelDraw, TheLayoutOverlayLiesAtTheSnappedOriginAndOnlyWithTheSwitchOn) {
    test::DefaultFrame frame(800, 500, 1.0f);
    auto& [id, panel] = *frame.world.panels.begin();
    ASSERT_TRUE(panel.descriptor());
    // 40.2 lies between pixels. At zoom 1 it snaps to 40, which is where the overlay drawn alone
    // is placed.
    panel.placement.v = PanelPlacement::Dragging{{}, 40.2f, 30.0f};
    const engine::ui_param_store::Settings settings(frame.world.params, id);
    std::size_t off = 0;
    // The run without the overlay must come first: its command count marks where the overlay
    // starts in the second run.
    for (const bool layout : {false, true}) {
        Stage stage;
        PanelDrawContext ctx{
            .fonts = test::shared_fonts(), .theme = stage.theme, .settings = settings, .contexts = stage.contexts};
        ctx.look.layout = layout;
        panel.draw(stage.g, ctx);
        const auto& drawn = stage.scene.commands();
        if (!layout) {
            off = drawn.size();
            continue;
        }
        // The overlay by itself in a scene of its own, as the pattern for the tail of the full
        // drawing.
        Stage alone;
        layout::debug::draw_panel_overlay(*panel.descriptor(), panel.layout_cache, 40.0f, 30.0f, alone.g,
                                          layout::debug::OverlayColours::of(alone.theme.current));
        const auto& overlay = alone.scene.commands();
        // The two counts add up exactly, so switching the overlay on appends its commands and
        // changes nothing in the number before them.
        ASSERT_EQ(drawn.size(), off + overlay.size());
        // Same commands, and the same points: the overlay at (40, 30), not at 40.2.
        for (std::size_t i = 0; i < overlay.size(); ++i) {
            const auto* a = std::get_if<graphics::cmd::Stroke>(&drawn[off + i]);
            const auto* b = std::get_if<graphics::cmd::Stroke>(&overlay[i]);
            // At each place both scenes have a stroke or neither has; without this a stroke
            // missing on one side would be dereferenced below.
            ASSERT_EQ(a != nullptr, b != nullptr);
            if (!a) continue;
            // Each path is looked up in the scene that recorded it. The full drawing stored other
            // paths before the overlay's, so the points are compared and not the references.
            const auto pa = stage.scene.path(a->path), pb = alone.scene.path(b->path);
            EXPECT_TRUE(std::equal(pa.begin(), pa.end(), pb.begin(), pb.end()));
        }
    }
}

TEST(DrawOnePanel, TheHoverReachesOnlyThePanelItLiesOn) {
    using canvas::hover::Hover;
    using canvas::hover::HoveredWidget;
    const widgets::WidgetKey key{};
    // The hover names one item on module 3. hover_on turns it into what a given panel may light
    // up, which for module 4 is nothing.
    const Hover on_widget{Hover::PanelItem{HoveredWidget{HoveredWidget::Widget{key}}, ModuleId{3}}};
    const Hover on_corner{Hover::PanelItem{HoveredWidget{HoveredWidget::SectionCorner{1, 1}}, ModuleId{3}}};
    const Hover on_body{Hover::PanelBody{ModuleId{3}}};
    EXPECT_EQ(drawing::hover_on(&on_widget, ModuleId{3}).widget, key);
    EXPECT_FALSE(drawing::hover_on(&on_widget, ModuleId{4}).widget);
    EXPECT_EQ(drawing::hover_on(&on_corner, ModuleId{3}).section_corner, std::uint8_t{1});
    // Being over the body is not being over a widget, so even the right panel gets none.
    EXPECT_FALSE(drawing::hover_on(&on_body, ModuleId{3}).widget);
    // Without a hover the pointer is null, and the result is simply empty.
    EXPECT_FALSE(drawing::hover_on(nullptr, ModuleId{3}).widget);
}

TEST(DrawOnePanel, TheAddCordHintWantsShiftWhileACordIsDraggedFromItsOutput) {
    namespace ph = vantel::widgets::port_handle;
    // Four drags that differ in what is held: a cord from a signal output, one from an input, one
    // from a voice hold output, and a resize.
    const Dragging from_output{Dragging::Cord{{ModuleId{1}, ph::SignalOut{0}}}};
    const Dragging from_input{Dragging::Cord{{ModuleId{1}, ph::SignalIn{0, ph::SingleSource{}}}}};
    const Dragging from_hold_output{Dragging::Cord{{ModuleId{1}, ph::VoiceHold{ph::Direction::Out, 0}}}};
    const Dragging resizing{Dragging::Resize{ModuleId{1}}};
    EXPECT_TRUE(drawing::add_cord_hint(true, &from_output));
    EXPECT_FALSE(drawing::add_cord_hint(false, &from_output));
    EXPECT_FALSE(drawing::add_cord_hint(true, &from_input));
    // The direction of the port decides, not its kind: a hold output counts just as a signal
    // output does.
    EXPECT_TRUE(drawing::add_cord_hint(true, &from_hold_output));
    EXPECT_FALSE(drawing::add_cord_hint(true, &resizing));
    // Shift alone is not enough; with nothing being dragged there is no cord to hint about.
    EXPECT_FALSE(drawing::add_cord_hint(true, nullptr));
}

}  // namespace

namespace {

TEST(DrawOnePanel, ADraggedPanelLiesOverTheCordsAndTheRestingPanels) {
    test::DefaultFrame frame(800, 500, 1.0f);
    const auto& [first, panel] = *frame.world.panels.begin();
    const auto rect = drawing::panel_rect(panel);
    ASSERT_TRUE(rect);
    // The first panel in the map is dragged. Its turn among the resting panels would come early,
    // so finding it last is the work of the drag.
    frame.dragging = Dragging{Dragging::Panels{{first}}};
    (void)frame.record(0.0f);
    const auto& commands = frame.scene.commands();
    const Color surface = frame.theme.current.surface;
    std::vector<std::size_t> bodies;
    // Cords are told from other strokes by their brush, which is not a plain colour; the first one
    // recorded marks where the cords begin.
    std::optional<std::size_t> first_cord;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // A panel's body is a fill in the theme's surface colour. The brush's type is checked
        // first, since std::get throws on any other alternative.
        if (const auto* f = std::get_if<graphics::cmd::Fill>(&commands[i]);
            f && std::holds_alternative<Color>(f->brush) && std::get<Color>(f->brush) == surface)
            bodies.push_back(i);
        if (const auto* s = std::get_if<graphics::cmd::Stroke>(&commands[i]);
            s && !std::holds_alternative<Color>(s->brush) && !first_cord)
            first_cord = i;
    }
    // At least one resting panel is needed besides the dragged one, or coming last would prove
    // nothing.
    ASSERT_GE(bodies.size(), 2u);
    ASSERT_TRUE(first_cord);
    EXPECT_GT(bodies.back(), *first_cord);
    // The last body drawn is the dragged panel's: its left edge at the panel's snapped x.
    double left = 1e9;
    // A close carries no point of its own, so it is skipped; the leftmost end point of the others
    // is the body's left edge.
    for (const auto& el : frame.scene.path(std::get<graphics::cmd::Fill>(commands[bodies.back()]).path))
        if (el.verb != graphics::Verb::Close) left = std::min(left, static_cast<double>(el.end().x));
    // The x is rounded before the pan is taken off and the zoom applied, so the dragged panel lies
    // on the same grid as a resting one.
    EXPECT_NEAR(left, (std::round(rect->x) - frame.view.pan.x) * frame.view.zoom, 1e-3);
}

}  // namespace

// A Roller's belt spinner sits on its display: the slot label's band is that spinner's row, with
// room for a label between the display's left edge and the spinner. A Scope's belt holds no
// spinner, and its display gets no band.
TEST(PanelDraw, TheRollersLabelBandIsItsBeltSpinnersRow) {
    using K = vantel_dsp::modules::ModuleDiscriminants;
    // One module of each sort, 10 apart so that they do not share a place: the Roller must have a
    // band and the Scope must not.
    const test::DefaultFrame frame(800, 500, 1.0f,
                                   vantel_test::project_of({{1, K::Roller, 0, 0}, {2, K::Scope, 10, 0}}, {}));
    for (const auto& [id, panel] : frame.world.panels) {
        const auto display = std::find_if(panel.widgets.begin(), panel.widgets.end(), [](const auto& w) {
            // The lambda's parameter is generic, so `template` is needed for the compiler to read
            // get_if as a template.
            return w.kind.template get_if<widgets::display::DisplayKind>() != nullptr;
        });
        ASSERT_NE(display, panel.widgets.end());
        const auto band = layout::module_panel::label_band(panel, *display);
        if (panel.kind == K::Scope) {
            EXPECT_FALSE(band);
            continue;
        }
        ASSERT_TRUE(band);
        const auto size = display->kind.get_if<widgets::display::DisplayKind>()->size();
        const auto spinner = std::find_if(panel.belt_widgets.begin(), panel.belt_widgets.end(), [](const auto& w) {
            return w.kind.template get_if<widgets::number_spinner::NumberSpinner>() != nullptr;
        });
        ASSERT_NE(spinner, panel.belt_widgets.end());
        // Taken with the panel's origin at zero, which puts the corner in the panel's own units,
        // the same as the spinner's centre.
        const Point corner = layout::module_panel::display_origin(*display, {0.0f, 0.0f});
        // The band's offset is measured from the display's top edge, so adding the corner must
        // give the middle of the spinner's row.
        EXPECT_FLOAT_EQ(corner.y + band->offset, spinner->centre.y);
        EXPECT_GT(band->offset, 0.0f);
        EXPECT_LT(band->offset, size[1]);
        // The label starts 32 units in and ends 8 short of the spinner's left edge.
        const float half = spinner->kind.get_if<widgets::number_spinner::NumberSpinner>()->size()[0] / 2.0f;
        // `room` runs from the display's left edge to the spinner's left edge, which is its centre
        // less half its width.
        EXPECT_FLOAT_EQ(corner.x + band->room, spinner->centre.x - half);
        // The text may use what lies between 32 and room - 8, so the room must be more than 40 for
        // any width to be left.
        EXPECT_GT(band->room - 8.0f, 32.0f);
        EXPECT_LT(band->room, size[0]);
    }
}
