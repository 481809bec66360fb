// Drawn ports and attenuator badges: the half-shapes, dots, labels and resting badges as the scene
// records them, the label row's hit test, what a panel works out for each of its ports, the full
// badge over a dragged one, and a picture of a panel's ports of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "support/expect_fatal.hpp"
#include "support/golden.hpp"
#include "support/widget_picture.hpp"
#include "vantel/cord/store.hpp"
#include "vantel/cord/tuning.hpp"
#include "vantel/cord/wiring.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/embolden.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/layout/panel_ports_draw.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/atten.hpp"
#include "vantel/widgets/port.hpp"

namespace {

using namespace vantel;
namespace ph = widgets::port_handle;
namespace mp = layout::module_panel;
using graphics::Color;
using graphics::Point;
using vantel_core::ids::CordId;
using vantel_core::ids::CrossEnd;
using vantel_core::ids::Direction;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using widgets::atten::AttenWidget;
using widgets::port::DrawInputs;
using widgets::port::Place;
using widgets::port::PortGlyph;
using widgets::port::RowPart;
using widgets::port::VisualInstance;
using Meta = mp::LogicalPortMeta;

// A box around a recorded path: the extent of its points.
struct Box {
    // The extents start inside out, so the first point sets all four sides. A path without points
    // leaves w() and h() at -2e9, which no check here would accept as a size.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    double w() const { return x1 - x0; }
    double h() const { return y1 - y0; }
};

// One recorded fill or stroke, cut down to what the tests compare. For a stroke the box follows
// the path itself and leaves out the line's thickness.
struct Shape {
    Color color;
    Box box;
};

// x and y are the translation of the glyph run's transform, so x is where the run starts, not its
// middle. Tests for right-aligned or centred labels must take the text's width into account.
struct Text {
    Color color;
    double x = 0, y = 0;
    std::uint64_t font = 0;
};

// A scene drawn at scale 1 without a camera, so canvas units are its pixels.
struct Drawn {
    // Members are initialised in the order they are declared: shadows and scene have to come
    // before g, which is built from them, and theme before c, which refers into it.
    elevation::ShadowRenderer shadows;
    graphics::Scene scene;
    surface::ScaledGraphics g{scene, shadows, 1.0f, 400.0f, 400.0f};
    theme::Theme theme;
    fonts::Fonts fonts;
    const theme::Colors& c = theme.current;

    // Only the end point of each path element counts. The bulge of a curve between two end points
    // is missed, so a half-disc of radius 4 measures 4 sin 60 = 3.46 deep here instead of 4.
    Box box_of(graphics::PathRange r) const {
        Box b;
        for (const auto& e : scene.path(r)) {
            if (e.verb == graphics::Verb::Close) continue;
            b.x0 = std::min(b.x0, e.end().x);
            b.x1 = std::max(b.x1, e.end().x);
            b.y0 = std::min(b.y0, e.end().y);
            b.y1 = std::max(b.y1, e.end().y);
        }
        return b;
    }
    // The fills or the strokes, in the order drawn.
    template <class Cmd>
    std::vector<Shape> shapes() const {
        // std::get throws if a brush holds something other than a plain colour, so such a fill
        // ends the test with an exception instead of being passed over. The commands' order is
        // kept, and tests rely on it to tell a plate from the track drawn over it.
        std::vector<Shape> out;
        for (const auto& cmd : scene.commands())
            if (const auto* f = std::get_if<Cmd>(&cmd)) out.push_back({std::get<Color>(f->brush), box_of(f->path)});
        return out;
    }
    std::vector<Shape> fills() const { return shapes<graphics::cmd::Fill>(); }
    std::vector<Shape> strokes() const { return shapes<graphics::cmd::Stroke>(); }
    std::vector<Text> texts() const {
        std::vector<Text> out;
        // One entry for each glyph run, so the tests that count labels also expect each label to
        // be recorded as a single run.
        for (const auto& cmd : scene.commands())
            if (const auto* t = std::get_if<graphics::cmd::GlyphRun>(&cmd))
                out.push_back({t->color, t->transform.e, t->transform.f, t->font_id});
        return out;
    }
    // Measures at size 10 and scale 1, the same size as the port labels, so that expected
    // positions follow the real font instead of fixed numbers.
    float medium_width(const std::string& s) { return fonts.layout_medium_uncached(s, 10.0f, 1.0f).width(); }
};

// The fills of one colour.
std::vector<Shape> in_colour(const std::vector<Shape>& shapes, Color c) {
    // Colours must match exactly, and the drawing order survives the filter. Two parts that share
    // a theme colour both come through, so callers check the count before they index.
    std::vector<Shape> out;
    std::copy_if(shapes.begin(), shapes.end(), std::back_inserter(out), [&](const Shape& s) { return s.color == c; });
    return out;
}

// Leaves rest and rest_normal at their defaults. The tests that draw a single port pass its place
// in DrawInputs instead; PanelScene::add fills in both fields for a port on a panel.
VisualInstance port_named(std::string name, widgets::port::VisualRole role, std::uint16_t logical) {
    VisualInstance p;
    p.role = std::move(role);
    p.name = std::move(name);
    p.logical_idx = logical;
    return p;
}

// The value is stored as given and is not held to max. It is an amount on the scale of max, so 2
// with a max of 2 is a full badge, not twice one.
AttenWidget badge(AttenWidget::Mode mode, float value, float max = 1.0f) {
    AttenWidget a;
    a.mode = mode;
    a.max = max;
    a.value = value;
    return a;
}

// The panel's own module. It is also the input end of each cord that cord_into names, so those
// cords end on this panel.
constexpr ModuleId kVca{7};
const OutputAddr kSrcA{ModuleId{3}, {0}};
const OutputAddr kSrcB{ModuleId{4}, {0}};

// The same id keys both the cord store and the panel's attenuators. Building it in one place keeps
// a badge and its cord matched: cord_into(kSrcA, 1) names the badge added in PanelScene as well as
// the cord that connect(kSrcA, 1) inserts.
CordId cord_into(OutputAddr src, std::uint64_t input) { return CordId{src, InputAddr{kVca, {input}}}; }

// The tests look at whether a cord is there and which ends it joins, never at its route, so one
// short horizontal run of 50 serves them all. The tuning is static and outlives each cord made
// with it.
cord::Cord a_cord() {
    static const cord::RouteTuning tuning;
    return cord::Cord::make({{0, 0}, {1, 0}}, {{50, 0}, {-1, 0}}, tuning);
}

// A VCA's panel 100 x 60 at the canvas origin (20, 30): its audio input on the left, a cord's
// slot of its control input with that cord's badge and the input's empty slot on the right, a
// voice-hold input on top, a song-data output and its square output at the bottom.
struct PanelScene {
    mp::ModulePanel panel = mp::ModulePanel::for_module(vantel_dsp::modules::ModuleDiscriminants::Vca, kVca, 1);
    cord::CordStore store = cord::CordStore::make();
    cord::wiring::Wiring wiring;
    Point origin{20, 30};

    PanelScene() {
        // The layout is optional and has to be given a value before its ports can be assigned
        // through it.
        panel.layout.emplace();
        // A port's logical_idx is a position in this list, so the order matters. The entry's kind
        // has to agree with the role of the port that points at it, or drawing stops with a fatal
        // error. Entries 0 and 4 both have port number 0: the first is the audio input, the last
        // the output.
        panel.layout->logical_ports = {
            Meta{Meta::Kind::Signal, 0, PortGlyph::Circle}, Meta{Meta::Kind::Signal, 1, PortGlyph::Circle},
            Meta{Meta::Kind::VoiceHold, 0, PortGlyph::Circle}, Meta{Meta::Kind::SongData, 0, PortGlyph::Circle},
            Meta{Meta::Kind::Signal, 0, PortGlyph::Square}};
        // The order of these calls fixes the indices used in the tests: 0 the audio input, 1 the
        // cord's slot, 2 the empty slot, 3 voice hold, 4 song data, 5 the output. Add new ports at
        // the end, or handle() and ports[i] will mean other ports.
        add("In", ph::SignalIn{0, ph::SingleSource{}}, 0, {0, 20}, {-1, 0});
        // This slot and the empty one below share logical entry 1: they are two visible ports of
        // one control input, told apart by the slot in their role.
        add("CV", ph::SignalIn{0, ph::MultiSlot{kSrcA}}, 1, {100, 20}, {1, 0});
        add("CV", ph::SignalIn{0, ph::Vacancy{}}, 1, {100, 44}, {1, 0});
        add("Hold", ph::VoiceHold{Direction::In, 0}, 2, {30, 0}, {0, -1});
        add("Song", ph::SongData{Direction::Out, 0}, 3, {30, 60}, {0, 1});
        add("Out", ph::SignalOut{}, 4, {70, 60}, {0, 1});
        // The badge is there from the start, but no cord is. Until a test calls connect, the
        // control input counts as free although its slot names kSrcA.
        panel.view.attens[cord_into(kSrcA, 1)] = badge(AttenWidget::Mode::Bipolar, 0.5f);
        panel.size = {100, 60};
    }
    // The point is relative to the panel's corner, and n points out of the panel. With the origin
    // at (20, 30), a port at (100, 20) is drawn at (120, 50); the expected numbers in the tests
    // are sums of this kind.
    void add(std::string name, widgets::port::VisualRole role, std::uint16_t logical, Point at, Point n) {
        VisualInstance p = port_named(std::move(name), std::move(role), logical);
        p.rest = at;
        p.rest_normal = n;
        panel.ports.push_back(std::move(p));
    }
    // Goes through the manipulator, which is given the store and the wiring together, instead of
    // writing to the store alone.
    void connect(OutputAddr src, std::uint64_t input) {
        cord::CordsManipulator{store, wiring}.insert_signal(cord_into(src, input), a_cord(), 1.0f, false);
    }
    // The result holds pointers into this PanelScene and into d, so both have to outlive it.
    // Hover, drag and the add-cord hint keep their defaults, and each test sets just the ones it
    // is about.
    mp::PortsScene scene_for(Drawn& d) {
        mp::PortsScene s;
        s.cords = &store;
        s.colors = &d.c;
        s.fonts = &d.fonts;
        return s;
    }
    // The handle is worked out from the port's record at the time of the call. Change a port's
    // role first and ask for its handle afterwards, as the golden test does for its added slot.
    // The index is not checked.
    ph::PortHandle handle(std::size_t i) const { return panel.handle_for(panel.ports[i]); }
};

TEST(DrawnPort, FillDotAndLabelFollowConnectionAndHover) {
    const struct {
        const char* what;
        bool connected, hovered;
    } cases[] = {
        {"connected", true, false},
        {"connected, hovered", true, true},
        {"free, hovered", false, true},
        {"free", false, false},
    };
    // Being connected decides the half-disc before hover does: a connected port keeps the
    // background colour under the pointer, and only its dot and label turn yellow. A free port
    // shows hover in the half-disc itself.
    for (const auto& k : cases) {
        Drawn d;
        const VisualInstance port = port_named("Gain", ph::SignalIn{0, ph::SingleSource{}}, 0);
        DrawInputs in;
        in.connected = k.connected;
        in.hovered = k.hovered;
        // The place is relative to the panel's corner, here (100, 100), so the port's point lands
        // at (100, 120). The left edge's normal points to -x, and the shape and label therefore
        // extend to +x.
        in.place = {{0, 20}, {-1, 0}};
        port.draw(d.g, {100, 100}, d.fonts, d.c, in);
        const auto fills = d.fills();
        // A free port has the half-disc alone, a connected one the dot on top. The assertion stops
        // the test before fills[1] is read from a shorter list.
        ASSERT_EQ(fills.size(), k.connected ? 2u : 1u) << k.what;
        // The half-disc lies inside the left edge: right of the port's point.
        const Color half = k.connected ? d.c.background : k.hovered ? d.c.foreground : d.c.surface_mid;
        EXPECT_EQ(fills[0].color, half) << k.what;
        // The arc is recorded in thirds: its points lie on the circle at 60 degree steps.
        EXPECT_NEAR(fills[0].box.x0, 100.0, 1e-4) << k.what;
        // The arc has radius 4, with points at 0, 60, 120 and 180 degrees. The two deepest lie 4
        // sin 60 = 3.46 inside the edge, so the box ends at 103.46.
        EXPECT_NEAR(fills[0].box.x1, 4.0 * std::sin(std::numbers::pi / 3) + 100.0, 1e-4) << k.what;
        // Both ends of the arc lie on the panel's edge, so along the edge the box shows the full
        // diameter of 8.
        EXPECT_NEAR(fills[0].box.h(), 8.0, 1e-4) << k.what;
        if (k.connected) {
            EXPECT_EQ(fills[1].color, k.hovered ? d.c.yellow : d.c.foreground) << k.what;
            EXPECT_NEAR(fills[1].box.w(), 4.8, 1e-4) << k.what << ": a 2.4 dot";
        }
        const auto texts = d.texts();
        ASSERT_EQ(texts.size(), 1u) << k.what;
        const Color ink =
            k.hovered ? (k.connected ? d.c.yellow : d.c.foreground) : (k.connected ? d.c.foreground : d.c.muted);
        EXPECT_EQ(texts[0].color, ink) << k.what;
        EXPECT_NEAR(texts[0].x, 108.0, 1e-4) << k.what << ": the label 8 to the right";
    }
}

// The normal points out of the panel and the shape lies on the other side of the port's point. On
// the top edge, with normal (0, -1), a square covers y 50 to 54; on the bottom edge 46 to 50. A
// square reaches 4 from the point and a diamond 5. The circle's 2 sqrt(3) is 4 sin 60, the depth
// its recorded points show.
TEST(DrawnPort, HalfShapesHugTheEdgeFromInside) {
    const struct {
        const char* what;
        PortGlyph glyph;
        Point normal;
        Box want;  // around the port at (50, 50)
    } cases[] = {
        {"square on the top edge", PortGlyph::Square, {0, -1}, {46, 50, 54, 54}},
        {"square on the bottom edge", PortGlyph::Square, {0, 1}, {46, 46, 54, 50}},
        {"square on the right edge", PortGlyph::Square, {1, 0}, {46, 46, 50, 54}},
        {"diamond on the top edge", PortGlyph::Diamond, {0, -1}, {45, 50, 55, 55}},
        {"diamond on the left edge", PortGlyph::Diamond, {-1, 0}, {50, 45, 55, 55}},
        {"circle on the bottom edge", PortGlyph::Circle, {0, 1}, {46, 50 - 2 * std::sqrt(3.0), 54, 50}},
    };
    for (const auto& k : cases) {
        Drawn d;
        DrawInputs in;
        in.glyph = k.glyph;
        in.place = {{50, 50}, k.normal};
        // The panel's corner is at (0, 0), so the place is already in canvas units. The port is
        // left unconnected, so no dot adds a second fill.
        port_named("", ph::SignalOut{}, 0).draw(d.g, {0, 0}, d.fonts, d.c, in);
        const auto fills = d.fills();
        ASSERT_EQ(fills.size(), 1u) << k.what;
        EXPECT_NEAR(fills[0].box.x0, k.want.x0, 1e-4) << k.what;
        EXPECT_NEAR(fills[0].box.y0, k.want.y0, 1e-4) << k.what;
        EXPECT_NEAR(fills[0].box.x1, k.want.x1, 1e-4) << k.what;
        EXPECT_NEAR(fills[0].box.y1, k.want.y1, 1e-4) << k.what;
        EXPECT_TRUE(d.texts().empty()) << k.what << ": no name, no label";
    }
}

TEST(DrawnPort, LabelRowPlacesTextAndRestingBadgeByEdge) {
    // One badge serves all the cases, because only its position is measured. The value is above
    // zero, so a bar is drawn too, but in the foreground colour, which the search for the track
    // leaves out.
    const AttenWidget a = badge(AttenWidget::Mode::Unipolar, 0.5f);
    const struct {
        const char* what;
        Point normal;
        bool attenuated;
        // The text's start is 60 + text_x_from_p + width_share * w. A share of 0 starts the text
        // at that offset, -1 ends it there and -0.5 centres it. On the right edge with a badge the
        // text ends at 45 and the badge's centre is at 50, so its 4 wide track starts at 48, 3
        // after the text.
        float text_x_from_p;  // plus the width's share below
        float width_share;
        Point badge_from_p;
    } cases[] = {
        {"left", {-1, 0}, false, 8, 0, {}},
        {"left with a badge", {-1, 0}, true, 8, 0, {25, 0}},
        {"right", {1, 0}, false, -8, -1, {}},
        {"right with a badge", {1, 0}, true, -15, -1, {-10, 0}},
        {"top", {0, -1}, false, 0, -0.5f, {}},
        {"top with a badge", {0, -1}, true, 2, -1, {7, 12}},
        {"bottom with a badge", {0, 1}, true, 2, -1, {7, -12}},
    };
    for (const auto& k : cases) {
        Drawn d;
        DrawInputs in;
        // A connected port's half-disc has the background colour. A free one would be filled with
        // surface_mid, the same as the badge's track, and would be counted as a second track
        // below.
        in.connected = true;
        in.place = {{60, 60}, k.normal};
        in.atten = k.attenuated ? &a : nullptr;
        port_named("Rate", ph::SignalIn{0, ph::SingleSource{}}, 0).draw(d.g, {0, 0}, d.fonts, d.c, in);
        const float w = d.medium_width("Rate");
        const auto texts = d.texts();
        ASSERT_EQ(texts.size(), 1u) << k.what;
        EXPECT_NEAR(texts[0].x, 60.0 + k.text_x_from_p + k.width_share * w, 1e-3) << k.what;
        // The resting badge's track is the raised-surface fill, 4 wide and 8 tall about its centre.
        const auto tracks = in_colour(d.fills(), d.c.surface_mid);
        // The count is asserted in both directions: exactly one track with a badge, none without.
        // Only after that is tracks[0] safe to read.
        ASSERT_EQ(tracks.size(), k.attenuated ? 1u : 0u) << k.what;
        if (!k.attenuated) continue;
        EXPECT_NEAR((tracks[0].box.x0 + tracks[0].box.x1) / 2, 60.0 + k.badge_from_p.x, 1e-4) << k.what;
        EXPECT_NEAR((tracks[0].box.y0 + tracks[0].box.y1) / 2, 60.0 + k.badge_from_p.y, 1e-4) << k.what;
    }
}

TEST(DrawnPort, UnlabelledPortStillDrawsItsBadge) {
    Drawn d;
    const AttenWidget a = badge(AttenWidget::Mode::Unipolar, 0.0f);
    VisualInstance port = port_named("CV", ph::SignalIn{0, ph::SingleSource{}}, 0);
    // The name stays "CV"; this flag alone keeps the label from being drawn. The badge keeps its
    // place 25 inside the left edge, so its 4 wide track starts at 23.
    port.labelled = false;
    DrawInputs in;
    in.place = {{0, 10}, {-1, 0}};
    in.atten = &a;
    port.draw(d.g, {0, 0}, d.fonts, d.c, in);
    EXPECT_TRUE(d.texts().empty());
    const auto tracks = in_colour(d.fills(), d.c.surface_mid);
    // The port is free, so its half-disc shares the track's colour and comes first in drawing
    // order. With a value of 0 the badge adds no bar.
    ASSERT_EQ(tracks.size(), 2u) << "the free half-disc and the badge's track";
    EXPECT_NEAR(tracks[1].box.x0, 23.0, 1e-4);
}

TEST(DrawnPort, RowTestSplitsLabelAndBadge) {
    const VisualInstance labelled = port_named("Rate", ph::SignalOut{}, 0);
    const VisualInstance nameless = port_named("", ph::SignalOut{}, 0);
    const Point o{10, 10};
    // The points are on the canvas and the places on the panel, so the corner (10, 10) comes
    // between them: the right-edge port at (100, 40) stands at x 110. A point at x 98 is 12 inside
    // and hits the badge, 90 is 20 inside and hits the label, and 81, at 29, is past the row.
    // Without a badge the row already ends at 20. On the top edge a badge also widens the row: 10
    // aside hits it, where 9 aside misses without one.
    const struct {
        const char* what;
        const VisualInstance* port;
        Place place;
        bool attenuated;
        Point at;  // canvas
        RowPart want;
    } cases[] = {
        {"right edge, 12 inside", &labelled, {{100, 40}, {1, 0}}, true, {98, 50}, RowPart::Attenuator},
        {"right edge, 20 inside", &labelled, {{100, 40}, {1, 0}}, true, {90, 50}, RowPart::Label},
        {"right edge, 28 inside", &labelled, {{100, 40}, {1, 0}}, true, {82, 50}, RowPart::Label},
        {"right edge, past the row", &labelled, {{100, 40}, {1, 0}}, true, {81, 50}, RowPart::None},
        {"right edge, beside the port", &labelled, {{100, 40}, {1, 0}}, true, {108, 50}, RowPart::None},
        {"right edge, 9 below", &labelled, {{100, 40}, {1, 0}}, true, {95, 59}, RowPart::None},
        {"left edge, no badge reaches 20", &labelled, {{0, 40}, {-1, 0}}, false, {30, 50}, RowPart::Label},
        {"left edge, no badge, 21 inside", &labelled, {{0, 40}, {-1, 0}}, false, {31, 50}, RowPart::None},
        {"top edge, 12 below", &labelled, {{50, 0}, {0, -1}}, false, {60, 22}, RowPart::Label},
        {"top edge, 9 aside", &labelled, {{50, 0}, {0, -1}}, false, {69, 22}, RowPart::None},
        {"top edge with a badge, right half", &labelled, {{50, 0}, {0, -1}}, true, {70, 22}, RowPart::Attenuator},
        {"bottom edge, 12 above", &labelled, {{50, 60}, {0, 1}}, false, {60, 58}, RowPart::Label},
        {"no name, no badge", &nameless, {{100, 40}, {1, 0}}, false, {90, 50}, RowPart::None},
        {"no name with a badge", &nameless, {{100, 40}, {1, 0}}, true, {98, 50}, RowPart::Attenuator},
    };
    // The answer depends on the arguments and the port's name, not on an earlier draw, so no scene
    // is needed here.
    for (const auto& k : cases)
        EXPECT_EQ(k.port->row_part_at(k.at.x, k.at.y, o.x, o.y, k.place, k.attenuated), k.want) << k.what;
}

TEST(AttenBadge, RestingBarShowsTheAmount) {
    const struct {
        const char* what;
        AttenWidget a;
        bool hovered;
        // The track runs from y 46 to 54. A unipolar amount grows from the bottom by 8 * value /
        // max: 0.5 gives 50 to 54, and 2 of a max of 2 fills it. A bipolar amount grows from the
        // middle at 50 by 4 * value / max, upwards when positive: -0.5 gives 50 to 52.
        std::optional<Box> bar;  // around a badge at (50, 50)
    } cases[] = {
        {"unipolar half fills the lower half", badge(AttenWidget::Mode::Unipolar, 0.5f), false, Box{48, 50, 52, 54}},
        {"bipolar -0.5 fills 2 down from the middle", badge(AttenWidget::Mode::Bipolar, -0.5f), false,
         Box{48, 50, 52, 52}},
        {"bipolar +1 fills the upper half", badge(AttenWidget::Mode::Bipolar, 1.0f), false, Box{48, 46, 52, 50}},
        {"unipolar of max 2 at 2 is full", badge(AttenWidget::Mode::Unipolar, 2.0f, 2.0f), true, Box{48, 46, 52, 54}},
        {"zero draws no bar", badge(AttenWidget::Mode::Bipolar, 0.0f), false, std::nullopt},
    };
    for (const auto& k : cases) {
        Drawn d;
        k.a.draw_at_rest(d.g, 50, 50, k.hovered, d.c);
        auto fills = d.fills();
        // The plate is drawn before the track. Removing it after its own checks lets the rest of
        // the loop use index 0 for the track and 1 for the bar, hovered or not.
        if (k.hovered) {
            ASSERT_FALSE(fills.empty());
            EXPECT_EQ(fills[0].color, d.c.foreground) << k.what << ": a plate under a hovered badge";
            EXPECT_NEAR(fills[0].box.w(), 8.0, 1e-4) << k.what;
            EXPECT_NEAR(fills[0].box.h(), 12.0, 1e-4) << k.what;
            fills.erase(fills.begin());
        }
        // The track is drawn even at zero; the bar is then left out altogether, not drawn with no
        // height.
        ASSERT_EQ(fills.size(), k.bar ? 2u : 1u) << k.what;
        const Color track = k.hovered ? theme::mix(d.c.foreground, d.c.surface, 0.1f) : d.c.surface_mid;
        EXPECT_EQ(fills[0].color, track) << k.what;
        EXPECT_NEAR(fills[0].box.h(), 8.0, 1e-4) << k.what;
        if (!k.bar) continue;
        EXPECT_EQ(fills[1].color, k.hovered ? d.c.surface : d.c.foreground) << k.what;
        EXPECT_NEAR(fills[1].box.x0, k.bar->x0, 1e-4) << k.what;
        EXPECT_NEAR(fills[1].box.y0, k.bar->y0, 1e-4) << k.what;
        EXPECT_NEAR(fills[1].box.x1, k.bar->x1, 1e-4) << k.what;
        EXPECT_NEAR(fills[1].box.y1, k.bar->y1, 1e-4) << k.what;
    }
}

// Whether the pixel shows the colour (opaque colours, to within rounding).
bool shows(const graphics::Image& img, int x, int y, Color c) {
    const graphics::Pixel p = img.pixel(x, y);
    // Theme colours are floats from 0 to 1 and pixels are bytes. A channel of 0.5 asks for 127.5,
    // so 126 to 129 pass. Alpha is not compared.
    const auto near = [](std::uint8_t v, float want) { return std::abs(v - want * 255.0f) <= 2.0f; };
    return near(p.r, c.r) && near(p.g, c.g) && near(p.b, c.b);
}

TEST(AttenBadge, RestingBarPixels) {
    // Scale 4: the badge at (10, 10) spans pixels 32..48 across and 24..56 down.
    const struct {
        const char* what;
        AttenWidget a;
        // Pixel rows, sampled in column 40 through the badge's middle, which is also at row 40.
        // One canvas unit is 4 pixels, so bipolar -0.5 fills 2 units, rows 40 to 48: row 44 shows
        // the bar and row 52 the bare track. Each sample stays at least 4 pixels from a boundary,
        // clear of smoothed edges.
        int filled_y, empty_y;
    } cases[] = {
        {"unipolar 0.5: the lower half", badge(AttenWidget::Mode::Unipolar, 0.5f), 50, 30},
        {"bipolar -0.5: a quarter below the middle", badge(AttenWidget::Mode::Bipolar, -0.5f), 44, 52},
        {"bipolar +0.5: a quarter above the middle", badge(AttenWidget::Mode::Bipolar, 0.5f), 36, 44},
    };
    for (const auto& k : cases) {
        test::WidgetPicture pic(20, 20, 4);
        k.a.draw_at_rest(pic.g(), 10, 10, false, pic.theme().current);
        const graphics::Image img = pic.image();
        EXPECT_TRUE(shows(img, 40, k.filled_y, pic.theme().current.foreground)) << k.what;
        EXPECT_TRUE(shows(img, 40, k.empty_y, pic.theme().current.surface_mid)) << k.what;
        EXPECT_TRUE(shows(img, 40, 20, pic.theme().current.surface)) << k.what << ": nothing above the track";
    }
}

// The face a text of the amount at that weight is drawn in.
std::uint64_t amount_face(Drawn& d, int weight, float size) {
    // Draws into a scratch scene, so the scene under test gains no commands. The text comes from
    // the same Fonts as the badge's, so the two font ids can be compared. "50%" is what a badge of
    // 0.5 shows.
    graphics::Scene s;
    d.fonts.layout_with_tracking_uncached(fonts::kMonoFamily, weight, "50%", size, 1.0f, 0.1f)
        .draw(s, {}, d.c.foreground, {});
    for (const auto& cmd : s.commands())
        if (const auto* t = std::get_if<graphics::cmd::GlyphRun>(&cmd)) return t->font_id;
    // Reached only when the text produced no glyph run at all.
    return 0;
}

TEST(AttenBadge, FullFormGrowsWithTheTextSize) {
    const struct {
        float size;
        double bar, margin;
        int weight;
    } cases[] = {{11, 8, 2, 400}, {13, 11, 3, 400}, {14, 13, 3, 300}, {16, 16, 4, 300}};
    // The bar stands on the base line at 54 and grows upwards, and the plate adds its margin on
    // both ends. At size 11 that is a bar from 46 to 54 and a plate from 44 to 56; at 16 the bar
    // starts at 38 and the plate at 34. The bar stays 4 wide, which puts its left side at 98 for
    // every size.
    for (const auto& k : cases) {
        Drawn d;
        const AttenWidget a = badge(AttenWidget::Mode::Bipolar, 0.5f);
        const widgets::atten::BadgeAnchor at{100, 50, 60, 44};
        a.draw_badge(d.g, d.fonts, d.c, "CV", at, false, k.size);
        const auto fills = d.fills();
        ASSERT_GE(fills.size(), 3u) << k.size;
        const double e = 54;  // the base line 4 below the anchor
        EXPECT_EQ(fills[0].color, d.c.foreground) << k.size;
        EXPECT_NEAR(fills[0].box.x0, 60 - k.margin, 1e-4) << k.size;
        EXPECT_NEAR(fills[0].box.y0, e - k.bar - k.margin, 1e-4) << k.size;
        EXPECT_NEAR(fills[0].box.y1, e + k.margin, 1e-4) << k.size;
        EXPECT_NEAR(fills[1].box.h(), k.bar, 1e-4) << k.size << ": the bar's track";
        EXPECT_NEAR(fills[1].box.x0, 98, 1e-4) << k.size;
        const auto texts = d.texts();
        // The name comes first and the amount second. Both are checked by index, so a change in
        // drawing order shows up here.
        ASSERT_EQ(texts.size(), 2u) << k.size;
        EXPECT_EQ(texts[0].color, d.c.surface) << k.size;
        EXPECT_NEAR(texts[0].x, 60, 1e-4) << k.size;
        EXPECT_NEAR(texts[1].x, 105, 1e-4) << k.size << ": the amount 5 right of the bar";
        EXPECT_EQ(texts[1].font, amount_face(d, k.weight, k.size)) << k.size;
    }
}

TEST(AttenBadge, CombineMarkIsACrossOrAPlus) {
    for (const bool multiplies : {true, false}) {
        Drawn d;
        const AttenWidget a = badge(AttenWidget::Mode::Unipolar, 1.0f);
        a.draw_badge(d.g, d.fonts, d.c, "In", widgets::atten::BadgeAnchor{100, 50, 60, 44}, multiplies, 11);
        const auto strokes = d.strokes();
        ASSERT_EQ(strokes.size(), 2u) << multiplies;
        // The mark is a disc with two strokes over it. The disc is the last fill of the whole
        // badge, which is how it is found without knowing its x beforehand.
        const auto fills = d.fills();
        const Box disc = fills.back().box;
        EXPECT_EQ(fills.back().color, d.c.surface) << multiplies;
        EXPECT_NEAR(disc.w(), 8.0, 1e-4) << multiplies;
        const double cx = (disc.x0 + disc.x1) / 2, cy = (disc.y0 + disc.y1) / 2;
        EXPECT_NEAR(cy, 50.0, 1e-4) << multiplies << ": on the bar's middle line";
        for (const auto& s : strokes) {
            EXPECT_EQ(s.color, d.c.foreground);
            EXPECT_NEAR((s.box.x0 + s.box.x1) / 2, cx, 1e-4);
            // Both marks have arms of length 3 from the centre. A diagonal covers 3 / sqrt(2) =
            // 2.1213 each way, in x and in y. A bar of the plus covers 6 in one direction and 0 in
            // the other, so the sum is 6 whichever of the two comes first.
            if (multiplies) {
                EXPECT_NEAR(s.box.w(), 2 * 2.1213, 1e-3) << "a diagonal";
                EXPECT_NEAR(s.box.h(), 2 * 2.1213, 1e-3) << "a diagonal";
            } else {
                EXPECT_NEAR(s.box.w() + s.box.h(), 6.0, 1e-4) << "one bar of the plus";
            }
        }
    }
}

TEST(AttenBadge, ABadgeWithoutAModeIsNeverDrawn) {
    Drawn d;
    const AttenWidget none = badge(AttenWidget::Mode::None, 1.0f);
    const AttenWidget some = badge(AttenWidget::Mode::Unipolar, 1.0f);
    EXPECT_FATAL(none.draw_at_rest(d.g, 0, 0, false, d.c), "a port with no attenuator has no slider to draw");
    // An anchor is passed here so that the missing mode is the only thing to object to. The last
    // case turns this round: a proper mode, but no anchor.
    EXPECT_FATAL(none.draw_badge(d.g, d.fonts, d.c, "In", widgets::atten::BadgeAnchor{}, false, 11),
                 "a port with no attenuator has no badge");
    EXPECT_FATAL(some.draw_badge(d.g, d.fonts, d.c, "In", std::nullopt, false, 11),
                 "a badge stands over an attenuated port");
}

TEST(PanelPorts, TheOriginPlacesAndGlyphsTheVoiceHoldPort) {
    PanelScene p;
    Drawn d;
    // The cord is what makes the port connected and gives it a dot. The port's logical entry says
    // Circle, yet a diamond is expected: the glyph of a voice-hold port does not come from that
    // entry.
    cord::CordsManipulator{p.store, p.wiring}.insert_vh({CrossEnd{ModuleId{2}, 0}, CrossEnd{kVca, 0}}, a_cord());
    mp::draw_ports(d.g, p.panel, p.origin, p.scene_for(d));
    // The voice-hold port on the top edge at (30, 0): a half-diamond hanging inside, a magenta dot.
    const auto dots = in_colour(d.fills(), d.c.magenta);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_NEAR(dots[0].box.w(), 6.0, 1e-4) << "a diamond of half-diagonal 3";
    EXPECT_NEAR(dots[0].box.x0, 47.0, 1e-4);
    bool half_diamond = false;
    // The half-shape is searched for by its box because other fills may share its colour. The port
    // is at (50, 30) on the canvas, so a half-diamond reaching 5 starts at x 45 and measures 10 by
    // 5.
    for (const auto& s : in_colour(d.fills(), d.c.background))
        half_diamond |= std::abs(s.box.x0 - 45) < 1e-4 && std::abs(s.box.y0 - 30) < 1e-4 &&
                        std::abs(s.box.w() - 10) < 1e-4 && std::abs(s.box.h() - 5) < 1e-4;
    EXPECT_TRUE(half_diamond);
}

TEST(PanelPorts, HoverMotionAndShownComeFromThePanel) {
    PanelScene p;
    Drawn d;
    p.connect(kSrcA, 0);
    // Only the drawing is switched off; the record stays in the list, so the indices of the other
    // ports do not shift. Six ports less this one leave five labels.
    p.panel.ports[4].shown = false;  // the song-data port
    // The audio input slid down its edge: drawn where its motion is.
    widgets::port_dynamic::PortMotion m = widgets::port_dynamic::PortMotion::resting({0, 40}, {});
    m.normal = {-1, 0};
    // Motions are looked up by handle, and this one overrides the port's rest position of (0, 20).
    // The dot is expected at y 30 + 40 = 70 instead of 50, while the label still starts 8 inside
    // the left edge, at 28.
    p.panel.view.motions.insert(p.handle(0), m);
    mp::PortsScene s = p.scene_for(d);
    // The hovered port and the hovered badge are set apart and belong to different ports here: the
    // first turns yellow, and the second only puts a plate under its badge.
    s.hovered_port = p.handle(0);
    s.hovered_badge = p.handle(1);
    mp::draw_ports(d.g, p.panel, p.origin, s);

    const auto texts = d.texts();
    ASSERT_EQ(texts.size(), 5u) << "the hidden port has no label";
    EXPECT_EQ(texts[0].color, d.c.yellow) << "the hovered, connected input";
    EXPECT_NEAR(texts[0].x, 28.0, 1e-4);
    EXPECT_EQ(texts[1].color, d.c.muted) << "the control input has no cord in the store";
    const auto dots = in_colour(d.fills(), d.c.yellow);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_NEAR((dots[0].box.y0 + dots[0].box.y1) / 2, 70.0, 1e-4) << "at the motion's place";
    // The hovered badge sits on its plate 10 inside the right edge.
    bool plate = false;
    // The badge's centre is 10 inside the port at x 120, so its 8 wide plate starts at 110 - 4 =
    // 106.
    for (const auto& f : in_colour(d.fills(), d.c.foreground))
        plate |= std::abs(f.box.w() - 8) < 1e-4 && std::abs(f.box.h() - 12) < 1e-4 && std::abs(f.box.x0 - 106) < 1e-4;
    EXPECT_TRUE(plate);
}

TEST(PanelPorts, AFullDotWithAPlusOffersRoomWhileACordIsAdded) {
    const struct {
        const char* what;
        int cords;
        bool hint;
        double dot;
        bool plus;
    } cases[] = {
        {"room and the hint", 1, true, 8.0, true},
        {"room without the hint", 1, false, 4.8, false},
        // The store lists a cord from the module into itself twice; it counts once.
        {"three of four, one from the module itself", 3, true, 8.0, true},
        {"full with the hint", 4, true, 4.8, false},
    };
    // The cases take the first k.cords of these. The module's own output comes first, so each case
    // has the cord that is listed twice. With three cords the list holds four entries but only
    // three different cords, which still leaves room for one. kSrcA is not among them: the slot
    // shows its dot because its input has cords, whichever source the slot names.
    const OutputAddr sources[] = {{kVca, {0}}, kSrcB, {ModuleId{5}, {0}}, {ModuleId{6}, {0}}};
    for (const auto& k : cases) {
        PanelScene p;
        Drawn d;
        for (int i = 0; i < k.cords; ++i) p.connect(sources[i], 1);
        mp::PortsScene s = p.scene_for(d);
        s.add_cord_hint = k.hint;
        mp::draw_ports(d.g, p.panel, p.origin, s);
        // The control input's cord slot at (100, 20), drawn at (120, 50).
        std::vector<Shape> at_slot;
        // Only shapes centred on the port's own point pass. The half-disc lies wholly inside the
        // edge, so its centre is off to the left and its background colour is not counted with the
        // plus's bars, which have the same colour.
        for (const auto& f : d.fills())
            if (std::abs((f.box.y0 + f.box.y1) / 2 - 50) < 1e-3 && std::abs((f.box.x0 + f.box.x1) / 2 - 120) < 1e-3)
                at_slot.push_back(f);
        const auto dots = in_colour(at_slot, d.c.foreground);
        ASSERT_EQ(dots.size(), 1u) << k.what;
        EXPECT_NEAR(dots[0].box.w(), k.dot, 1e-4) << k.what;
        EXPECT_EQ(in_colour(at_slot, d.c.background).size(), k.plus ? 2u : 0u) << k.what << ": the plus's two bars";
    }
}

TEST(PanelPorts, BrokenPortRecordsAreFatal) {
    Drawn d;
    {
        PanelScene p;
        // The panel has five logical entries, so 9 is past the end. The message names both
        // numbers.
        p.panel.ports[0].logical_idx = 9;
        EXPECT_FATAL(mp::draw_ports(d.g, p.panel, p.origin, p.scene_for(d)),
                     "logical_idx 9 out of range (logical_meta len = 5)");
    }
    {
        PanelScene p;
        // Index 0 is in range but belongs to a signal entry, while port 3 is a voice-hold port.
        // The range check alone would let this through. Each half builds its own panel, so the
        // first broken record does not reach the second.
        p.panel.ports[3].logical_idx = 0;
        EXPECT_FATAL(mp::draw_ports(d.g, p.panel, p.origin, p.scene_for(d)),
                     "VisualRole / LogicalPortMeta kind mismatch at logical_idx 0: VoiceHold { dir: In, channel: 0 } "
                     "vs Signal { port_idx: 0, glyph: Circle }");
    }
}

TEST(PanelPorts, DraggedBadgeStandsOverItsPort) {
    // With no value the module's own rule decides, and for this input that is a cross. An explicit
    // false overrides it and gives a plus.
    for (const std::optional<bool> multiplies : {std::optional<bool>{}, std::optional<bool>{false}}) {
        PanelScene p;
        Drawn d;
        p.connect(kSrcA, 1);
        mp::PortsScene s = p.scene_for(d);
        s.dragged_badge = p.handle(1);
        s.dragged_badge_multiplies = multiplies;
        mp::draw_dragged_badge(d.g, p.panel, p.origin, s);
        // The port faces right at (120, 50): the name ends 15 before it, the bar 10 before it.
        const float w = d.fonts.layout_scaled_text_uncached(fonts::kDisplayFamily, 500, "CV", 10.0f, 1.0f).width();
        const auto fills = d.fills();
        ASSERT_GE(fills.size(), 2u);
        // Counted back from the port at 120: the bar's centre at 110, its left side at 108, a gap
        // of 3 to the end of the name at 105, then the name's width and the plate's margin of 2.
        EXPECT_NEAR(fills[0].box.x0, 120 - 12 - 3 - w - 2, 1e-3) << "the plate, a margin left of the name";
        EXPECT_NEAR((fills[1].box.x0 + fills[1].box.x1) / 2, 110, 1e-4) << "the bar's track";
        const auto strokes = d.strokes();
        ASSERT_EQ(strokes.size(), 2u);
        // Both strokes of a cross have width and height, while a bar of the plus has only one of
        // them. Looking at the first stroke is therefore enough to tell the marks apart.
        EXPECT_EQ(strokes[0].box.w() > 0.1 && strokes[0].box.h() > 0.1, !multiplies.has_value())
            << "a VCA's control input multiplies unless told otherwise";
    }
    PanelScene p;
    Drawn d;
    mp::PortsScene s = p.scene_for(d);
    // Port 2 is the empty slot. The panel's only attenuator belongs to the cord from kSrcA, so
    // there is no badge to draw for this handle.
    s.dragged_badge = p.handle(2);
    EXPECT_FATAL(mp::draw_dragged_badge(d.g, p.panel, p.origin, s), "a dragged attenuator is on its panel");
}

TEST(PanelPorts, Golden) {
    for (const float scale : {1.0f, 2.0f}) {
        test::WidgetPicture pic(160, 110, scale);
        fonts::Fonts fonts;
        PanelScene p;
        p.panel.ports[0].name = "Audio";
        p.panel.ports.push_back(p.panel.ports[1]);
        // A reference into the ports vector, good only until the vector grows again. The copied
        // role still names kSrcA; without the new slot the two ports would stand for the same
        // cord.
        auto& second = std::get<ph::SignalIn>(p.panel.ports.back().role);
        second.slot = ph::MultiSlot{kSrcB};
        p.panel.ports.back().rest = {100, 32};
        p.panel.view.attens[cord_into(kSrcB, 1)] = badge(AttenWidget::Mode::Bipolar, -0.75f);
        // Two cords on the control input leave room under its limit of four, so with the hint set
        // the picture includes the full dot with a plus.
        p.connect(kSrcA, 1);
        p.connect(kSrcB, 1);
        p.connect(kSrcA, 0);
        cord::CordsManipulator{p.store, p.wiring}.insert_vh({CrossEnd{ModuleId{2}, 0}, CrossEnd{kVca, 0}}, a_cord());
        mp::PortsScene s;
        s.cords = &p.store;
        s.colors = &pic.theme().current;
        s.fonts = &fonts;
        // The handles are taken after the extra slot has its own role and place. Index 5 is the
        // free output and 6 the added slot, so the picture has a hovered port and a hovered badge
        // besides the dragged one.
        s.hovered_port = p.handle(5);
        s.hovered_badge = p.handle(6);
        s.add_cord_hint = true;
        s.dragged_badge = p.handle(1);
        // The panel's body goes down first, since later drawing covers earlier. The dragged badge
        // comes last so that it lies over the ports and labels near it.
        pic.g().draw_rect(p.origin.x, p.origin.y, p.origin.x + 100, p.origin.y + 60, pic.theme().current.surface_low);
        mp::draw_ports(pic.g(), p.panel, p.origin, s);
        mp::draw_dragged_badge(pic.g(), p.panel, p.origin, s);
        // Each scale has a picture of its own, because the 2x image has twice the pixels each way
        // and is not compared with the 1x one.
        test::expect_golden(pic.image(), scale == 1.0f ? "ports_and_badges" : "ports_and_badges_2x");
    }
}

}  // namespace
