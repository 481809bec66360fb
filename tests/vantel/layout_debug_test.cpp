/*
 * Draws the layout debugging aids into a recorded scene and checks them by draw-command count and
 * by rasterized pixels. A panel descriptor goes through the layout passes into a cache, the debug
 * functions read that cache and draw through a scaled surface, and the scene is then counted or
 * turned into an image. The legend needs no layout, so it is drawn straight onto a surface of its
 * own at scale 1.
 */
#include <gtest/gtest.h>

#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/layout/debug.hpp"
#include "vantel/layout/pass.hpp"
#include "vantel/surface/scaled.hpp"

using namespace vantel::layout;
using vantel::graphics::Color;

namespace {

// Only cyan and foreground differ from the shared red here, which is enough to tell the two kinds
// of grid dot apart.
debug::OverlayColours colours() {
    debug::OverlayColours c{};
    c.cyan = {0, 1, 1, 1};
    c.foreground = {1, 1, 1, 1};
    c.magenta = c.bright_cyan = c.yellow = c.bright_blue = c.green = c.bright_yellow = c.red =
        c.bright_black = {1, 0, 0, 1};
    return c;
}

// Member order matters: g is built from scene and shadows, so both must be declared before it. The
// scale of 4 means a layout position is multiplied by 4 to find its pixel, as the grid test does.
struct Surface {
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g{scene, shadows, 4.0f, 400, 200};
};

}  // namespace

TEST(LayoutDebug, GridDotsMarkTheCellEdges) {
    descriptor::PanelDescriptor d;
    d.main_cells = 2;
    d.cross_cells = 1;
    cache::LayoutCache c;
    pass::run_all_passes(d, c);
    Surface s;
    debug::draw_grid_dots(c, 10, 10, s.g, colours());
    // That is 8 columns by 4 rows, with one draw command per dot.
    EXPECT_EQ(s.scene.commands().size(), 8u * 4u);  // x 0 .. 56 and y 0 .. 24 by 8
    vantel::graphics::Image img(400, 200);
    vantel::graphics::rasterize(s.scene, img);
    for (int f = 0; f <= 56; f += 8)
        for (int m = 0; m <= 24; m += 8) {
            // A cell is 24 long with a gap of 8, so two cells along the main axis have edges at 0,
            // 24, 32 and 56, and the single cross cell at 0 and 24. A dot is major only where both
            // axes are on an edge: (24, 0) is major, (24, 8) is not.
            const bool major = (f == 0 || f == 24 || f == 32 || f == 56) && (m == 0 || m == 24);
            const auto p = img.pixel((10 + f) * 4, (10 + m) * 4);
            SCOPED_TRACE(testing::Message() << f << ", " << m);
            if (major) {
                // Cyan has no red, so a red value of zero together with a high alpha identifies a
                // major dot; the others carry some red and stay faint.
                EXPECT_EQ(p.r, 0);
                EXPECT_GT(p.a, 200);
            } else {
                EXPECT_GT(p.r, 0);
                EXPECT_LT(p.a, 100);
            }
        }
}

// The cache never goes through the passes, so neither drawing function has any geometry to work
// from and both must leave the scene empty.
TEST(LayoutDebug, APanelNotLaidOutDrawsNothing) {
    descriptor::PanelDescriptor d;
    const cache::LayoutCache empty;
    Surface s;
    debug::draw_panel_overlay(d, empty, 0, 0, s.g, colours());
    debug::draw_grid_dots(empty, 0, 0, s.g, colours());
    EXPECT_TRUE(s.scene.commands().empty());
}

TEST(LayoutDebug, OverlayDrawsBoxesBandsAndArrows) {
    descriptor::PanelDescriptor d;
    d.main_cells = 3;
    d.cross_cells = 2;
    descriptor::SlotDecl knob{descriptor::WidgetDecl{widget_spec::KnobSpec{}}};
    knob.cells = {2, 2};
    d.slots.push_back(knob);
    descriptor::PortDecl p;
    p.kind = 1;
    p.region.edges = vantel_panel_decl::edge_set::EdgeSet::of(vantel_panel_decl::orient::Edge::Head);
    d.ports.push_back(p);
    cache::LayoutCache c;
    pass::run_all_passes(d, c);
    Surface s;
    debug::draw_panel_overlay(d, c, 0, 0, s.g, colours());
    // Outer 4, the Head band, content 4, cell 4, visual 4, arrow 3.
    EXPECT_EQ(s.scene.commands().size(), 4u + 1u + 4u + 4u + 4u + 3u);
    EXPECT_EQ(debug::class_of(widget_spec::WidgetSpec{widget_spec::TitleSpec{}}), debug::WidgetClass::Static);
    EXPECT_EQ(debug::class_of(widget_spec::WidgetSpec{widget_spec::ScopeSpec{}}), debug::WidgetClass::Display);
    EXPECT_EQ(debug::class_of(widget_spec::WidgetSpec{widget_spec::MultiLedSpec{}}), debug::WidgetClass::Led);
    EXPECT_EQ(debug::class_of(widget_spec::WidgetSpec{widget_spec::FaderSpec{}}), debug::WidgetClass::Interactive);
}

// The legend sits 16 px in from the window's right edge, one swatch per entry in the overlay's
// own colours, with its labels inside the box.
TEST(LayoutDebug, LegendNamesTheColoursInTheTopRightCorner) {
    // The eight hues differ from one another, so a legend entry pointing at the wrong field fails
    // on its swatch. None of them has all three channels high, which lets the white test below
    // pick out label text.
    debug::OverlayColours c{};
    c.magenta = {1, 0, 0, 1};
    c.bright_cyan = {0, 1, 0, 1};
    c.yellow = {0, 0, 1, 1};
    c.bright_blue = {1, 1, 0, 1};
    c.green = {1, 0, 1, 1};
    c.cyan = {0, 1, 1, 1};
    c.bright_yellow = {1, 0.5f, 0, 1};
    c.red = {0.5f, 0, 1, 1};
    c.foreground = {1, 1, 1, 1};
    c.background = {0, 0, 0, 1};
    vantel::fonts::Fonts fonts;
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g{scene, shadows, 1.0f, 600, 300};
    debug::LegendOverlay{}.draw(g, 600.0f, fonts, c);
    vantel::graphics::Image img(600, 300);
    vantel::graphics::rasterize(scene, img);

    // Finds the box's left edge by scanning row 18, just below its top, for the first pixel with
    // any alpha. If nothing was drawn the scan ends at 600 and the assertion below stops the test
    // before x0 is used.
    int x0 = 0;
    while (x0 < 600 && img.pixel(x0, 18).a == 0) ++x0;
    ASSERT_LT(x0, 500);
    // The right edge is at 600 - 16 = 584, so 583 is covered and 585 is clear. The next three
    // probes bracket the bottom and the top in the same way.
    EXPECT_GT(img.pixel(583, 18).a, 0);
    EXPECT_EQ(img.pixel(585, 18).a, 0);
    EXPECT_GT(img.pixel(x0 + 2, 257).a, 0);
    EXPECT_EQ(img.pixel(x0 + 2, 261).a, 0);
    EXPECT_EQ(img.pixel(x0 + 2, 14).a, 0);

    auto white = [](vantel::graphics::Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    for (std::size_t i = 0; i < debug::LegendOverlay::kEntries.size(); ++i) {
        SCOPED_TRACE(debug::LegendOverlay::kEntries[i].label);
        // The entry holds a pointer to a member of OverlayColours, so the expected colour is read
        // from the same palette that was passed to draw.
        const Color want = c.*debug::LegendOverlay::kEntries[i].colour;
        // Rows are 22 px apart from 52.8, truncated to whole pixels: entry 0 starts at 52, entry 1
        // at 74, entry 2 at 96.
        const int row = static_cast<int>(52.8f + 22.0f * static_cast<float>(i));
        const auto swatch = img.pixel(x0 + 21, row + 11);
        EXPECT_NEAR(swatch.r, want.r * 255.0f, 1.0f);
        EXPECT_NEAR(swatch.g, want.g * 255.0f, 1.0f);
        EXPECT_NEAR(swatch.b, want.b * 255.0f, 1.0f);
        EXPECT_EQ(swatch.a, 255);
        // The label is drawn in its row, right of the swatch and inside the box.
        bool inked = false;
        for (int y = row + 2; y < row + 20; ++y)
            for (int x = x0 + 42; x < 584; ++x) inked = inked || white(img.pixel(x, y));
        EXPECT_TRUE(inked);
        // Label text that ran past the box would leave white pixels from column 584 on.
        for (int y = row; y < row + 22; ++y)
            for (int x = 584; x < 600; ++x) ASSERT_FALSE(white(img.pixel(x, y))) << x << ", " << y;
    }
}
