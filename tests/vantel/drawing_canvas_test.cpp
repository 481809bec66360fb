// The canvas stages over small fixtures: which panels the view watches, where the layout dots
// go, the alpha the cords are drawn with, and the highlight a cord takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "vantel/config/config.hpp"
#include "vantel/cord/crossing.hpp"
#include "vantel/cord/store.hpp"
#include "vantel/cord/tuning.hpp"
#include "vantel/cord/wiring.hpp"
#include "vantel/drawing/canvas.hpp"
#include "vantel/drawing/dsp_performance.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace {

using namespace vantel;
using drawing::CanvasScene;
using drawing::CanvasView;
using graphics::Point;
using layout::module_panel::ModulePanel;
using layout::module_panel::PanelMap;
using layout::module_panel::PanelPlacement;
using vantel_core::ids::CordId;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;

// The Dragging placement carries plain coordinates, and writing the cached outer size spares a
// layout run, so the panel lies exactly at (x, y). What the stages treat as dragged is the set in
// CanvasScene::dragged, not this placement.
ModulePanel panel_at(float x, float y, float w, float h) {
    ModulePanel p;
    p.placement.v = PanelPlacement::Dragging{{}, x, y};
    p.layout_cache.outer = {w, h};
    return p;
}

CordId cord_id(std::uint64_t from, std::uint64_t to) {
    return CordId{OutputAddr{ModuleId{from}, {0}}, InputAddr{ModuleId{to}, {0}}};
}

// A canvas of panels and cords, drawn at zoom 1 with the camera on the canvas origin.
struct Canvas {
    PanelMap panels;
    cord::CordStore cords = cord::CordStore::make();
    cord::wiring::Wiring wiring;
    cord::RouteTuning tuning;
    config::Config settings;
    theme::Theme theme;
    std::unordered_set<ModuleId> selection;
    elevation::ShadowRenderer shadows;
    graphics::Scene scene;
    // Built from scene and shadows, so both must stay declared above it.
    surface::ScaledGraphics g{scene, shadows, 1.0f, 800.0f, 500.0f};
    // At zoom 1 without pan the view covers canvas points (0, 0) to (400, 200), smaller than the
    // 800 by 500 given to g; the on-view cases are laid out against the view.
    CanvasView view{.pan = {0, 0}, .extent = {400, 200}, .zoom = 1.0f, .pointer = {0, 0}};

    // Gathers the fields as they are now, so a test changes the canvas first. The optional parts,
    // such as dragged, stroke and band_anchor, keep their defaults until the test sets them on the
    // result; those given by pointer must live as long as it.
    CanvasScene input() {
        return CanvasScene{.panels = panels,
                           .cords = cords,
                           .cord_tuning = tuning,
                           .settings = settings,
                           .theme = theme,
                           .view = view,
                           .dt = 1.0f / 60.0f,
                           .selection = selection};
    }
    void add_cord(const CordId& id, Point from, Point to) {
        cord::CordsManipulator(cords, wiring)
            .insert_signal(id, cord::Cord::make({from, {1, 0}}, {to, {-1, 0}}, tuning), 1.0f, false);
    }
    // Every point of every path the scene fills.
    std::vector<graphics::Vec2> filled_points() const {
        std::vector<graphics::Vec2> out;
        for (const auto& c : scene.commands())
            if (const auto* f = std::get_if<graphics::cmd::Fill>(&c))
                for (const auto& el : scene.path(f->path))
                    if (el.verb != graphics::Verb::Close) out.push_back(el.end());
        return out;
    }
    // In draw order, so the first brush belongs to the first stroke and the size counts strokes.
    // Nothing here clears the scene, so after several frames the list spans them all.
    std::vector<graphics::Brush> stroke_brushes() const {
        std::vector<graphics::Brush> out;
        for (const auto& c : scene.commands())
            if (const auto* s = std::get_if<graphics::cmd::Stroke>(&c)) out.push_back(s->brush);
        return out;
    }
};

TEST(CanvasStages, TheViewWatchesPanelsWithinAQuarterOfItsSizeAndNotThoseThatOnlyTouch) {
    // The view (0, 0, 400, 200) watches (-100, -50) to (500, 250).
    struct Case {
        const char* what;
        float x, y, w, h;
        bool watched;
    };
    // A quarter of 400 by 200 adds 100 at each side and 50 above and below. A panel 64 wide at
    // -164 ends at -100, just on the edge, and is left out; at -163 it reaches one unit in. At the
    // top -82 + 32 gives -50, again only touching.
    const Case cases[] = {
        {"touching the left edge from outside", -164, 0, 64, 32, false},
        {"a unit in from the left", -163, 0, 64, 32, true},
        {"touching the right edge from outside", 500, 0, 64, 32, false},
        {"a unit in from the right", 499, 0, 64, 32, true},
        {"touching the top edge from outside", 0, -82, 64, 32, false},
        {"a unit in from the bottom", 0, 249, 64, 32, true},
        {"on view", 100, 100, 64, 32, true},
        {"far off", 2000, 0, 64, 32, false},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.panels[ModuleId{1}] = panel_at(c.x, c.y, c.w, c.h);
        std::vector<ModuleId> watched;
        drawing::watched_panels(canvas.panels, canvas.view, watched);
        EXPECT_EQ(!watched.empty(), c.watched) << c.what;
    }
    // An unplaced panel is never watched.
    Canvas canvas;
    canvas.panels[ModuleId{1}] = ModulePanel{};
    // The list starts with a leftover id, so an empty result also shows that the stage clears it.
    std::vector<ModuleId> watched{ModuleId{7}};
    drawing::watched_panels(canvas.panels, canvas.view, watched);
    EXPECT_TRUE(watched.empty());
}

// Panel 1 lies on view and panel 2 far off, with a destination for each, so the message sent must
// name panel 1 alone.
TEST(CanvasStages, TheWatchStageSendsTheViewsPanelsUnlessHeld) {
    Canvas canvas;
    canvas.panels[ModuleId{1}] = panel_at(10, 10, 64, 32);
    canvas.panels[ModuleId{2}] = panel_at(5000, 10, 64, 32);
    auto pool = engine::watch::Pool::with_room(4096, 0, 8);
    engine::watch::WatchFeed feed(1, pool, vantel_dsp::CallbackSize{});
    auto [tx, rx] = vantel_core::chan::channel<vantel_dsp::WorkerMessage>();
    std::vector<engine::router::ControlSender> senders;
    senders.push_back(std::move(tx));
    engine::watch::Destinations dest{{ModuleId{1}, {0}}, {ModuleId{2}, {0}}};
    std::vector<ModuleId> scratch;

    // The last value in the braces is the hold. Both calls share one feed, so the set withheld by
    // the first must still count as unsent for the second.
    drawing::update_watches(canvas.input(), {feed, dest, senders, true}, scratch);
    EXPECT_FALSE(rx.try_recv()) << "a held gate sends nothing";
    drawing::update_watches(canvas.input(), {feed, dest, senders, false}, scratch);
    auto sent = rx.try_recv();
    ASSERT_TRUE(sent);
    EXPECT_EQ(std::get<vantel_dsp::WorkerMessage::Watch>(sent->v).watched, engine::watch::WatchSet{ModuleId{1}});
}

// This list keeps to the view itself, without the margin the watch stage adds. Panel 2 ends at -64
// + 64 = 0 and only touches the left edge, so it is out, while panel 5 overlaps by 10 units each
// way and is in.
TEST(CanvasStages, TheDrawListHoldsPlacedPanelsOnViewThatAreNotDragged) {
    Canvas canvas;
    canvas.panels[ModuleId{1}] = panel_at(10, 10, 64, 32);
    canvas.panels[ModuleId{2}] = panel_at(-64, 10, 64, 32);  // touches the view from outside
    canvas.panels[ModuleId{3}] = panel_at(100, 10, 64, 32);
    canvas.panels[ModuleId{4}] = ModulePanel{};
    canvas.panels[ModuleId{5}] = panel_at(390, 190, 64, 32);  // partly off screen
    const std::set<ModuleId> dragged{ModuleId{3}};
    CanvasScene in = canvas.input();
    in.dragged = &dragged;
    drawing::DrawList list;
    // A leftover entry, which filling the list has to replace rather than add to.
    list.modules = {ModuleId{9}};
    drawing::fill_draw_list(in, list);
    EXPECT_EQ(list.modules, (std::vector<ModuleId>{ModuleId{1}, ModuleId{5}}));
}

TEST(CanvasStages, LayoutDotsGoOnTheFirstPanelUnderThePointerOnly) {
    struct Case {
        const char* what;
        bool layout_on;
        Point pointer;
        std::optional<float> on_panel_at;  // the left edge of the panel that gets the dots
    };
    // Panel 1 at x 0, panel 2 at x 40 over it, panel 3 at x 200; each 56 by 24.
    const Case cases[] = {
        {"over panel 3", true, {210, 10}, 200.0f},
        {"on panel 3's bottom-right corner", true, {256, 24}, 200.0f},
        {"where 1 and 2 overlap: the lower id", true, {50, 10}, 0.0f},
        {"over no panel", true, {150, 10}, std::nullopt},
        {"over panel 3 with the switch off", false, {210, 10}, std::nullopt},
    };
    // A panel's far edges count as on it: 200 + 56 = 256 and 24 is still over panel 3. At x 50
    // panels 1 (0 to 56) and 2 (40 to 96) both qualify, and only the lower id is dotted.
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.settings.debug.layout = c.layout_on;
        canvas.panels[ModuleId{1}] = panel_at(0, 0, 56, 24);
        canvas.panels[ModuleId{2}] = panel_at(40, 0, 56, 24);
        canvas.panels[ModuleId{3}] = panel_at(200, 0, 56, 24);
        canvas.panels[ModuleId{4}] = panel_at(150, 0, 0, 0);  // not laid out: never dotted
        canvas.view.pointer = c.pointer;
        drawing::draw_layout_dots(canvas.g, canvas.input());
        const auto points = canvas.filled_points();
        if (!c.on_panel_at) {
            EXPECT_TRUE(points.empty()) << c.what;
            continue;
        }
        ASSERT_FALSE(points.empty()) << c.what;
        // 8 columns by 4 rows of dots, each a closed circle of a few points.
        EXPECT_EQ(canvas.scene.commands().size(), 32u) << c.what;
        for (const auto& p : points) {
            // Two units of slack leave room for the size of a dot. Where panels 1 and 2 overlap, a
            // dot drawn for panel 2 past x 58 fails here.
            EXPECT_GE(p.x, *c.on_panel_at - 2) << c.what;
            EXPECT_LE(p.x, *c.on_panel_at + 56 + 2) << c.what;
        }
    }
}

// A panel counts by its centre, 30 right of its left edge. At 60 the centre is 90 and inside, at
// 70 it is 100 and on the edge, which still counts, and at 71 it is 101 and out.
TEST(CanvasStages, TheRubberBandOutlinesThePanelsWhoseCentreItHolds) {
    struct Case {
        const char* what;
        float x;
        bool outlined;
    };
    // The band runs from (0, 0) to (100, 100); each panel is 60 by 40 at y 10.
    const Case cases[] = {
        {"wholly inside", 10, true},
        {"centre inside, right side out", 60, true},
        {"half inside, centre on the edge", 70, true},
        {"more than half out", 71, false},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.panels[ModuleId{1}] = panel_at(c.x, 10, 60, 40);
        CanvasScene in = canvas.input();
        in.view.pointer = {100, 100};
        in.band_anchor = Point{0, 0};
        drawing::draw_rubber_band(canvas.g, in);
        // Four sides of the band, then one outline per panel.
        EXPECT_EQ(canvas.stroke_brushes().size(), c.outlined ? 5u : 4u) << c.what;
    }
}

// Panel 2 is being written to and gets a wider red outline, 2.5 against the 1.5 of the resting
// cyan one. Id 9 is selected but has no panel, and must be passed over like the unplaced panel 3.
TEST(CanvasStages, SelectionOutlinesAreStrongForPanelsBeingWrittenTo) {
    Canvas canvas;
    canvas.panels[ModuleId{1}] = panel_at(0, 0, 60, 40);
    canvas.panels[ModuleId{2}] = panel_at(100, 0, 60, 40);
    canvas.panels[ModuleId{3}] = ModulePanel{};  // selected but unplaced: no outline
    canvas.selection = {ModuleId{1}, ModuleId{2}, ModuleId{3}, ModuleId{9}};
    const std::unordered_set<ModuleId> writing{ModuleId{2}};
    CanvasScene in = canvas.input();
    in.writing = &writing;
    drawing::draw_resting_selection(canvas.g, in);
    std::vector<std::pair<double, graphics::Color>> outlines;
    for (const auto& cmd : canvas.scene.commands())
        if (const auto* s = std::get_if<graphics::cmd::Stroke>(&cmd))
            outlines.emplace_back(s->style.width, std::get<graphics::Color>(s->brush));
    // The selection is an unordered set, so the draw order is not fixed; sorting by width puts
    // panel 1's outline first.
    std::sort(outlines.begin(), outlines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_DOUBLE_EQ(outlines[0].first, 1.5);
    EXPECT_EQ(outlines[0].second, canvas.theme.current.cyan);
    EXPECT_DOUBLE_EQ(outlines[1].first, 2.5);
    EXPECT_EQ(outlines[1].second, canvas.theme.current.red);

    // While panels are dragged their outlines follow them, so none is drawn at rest.
    Canvas dragging;
    dragging.panels[ModuleId{1}] = panel_at(0, 0, 60, 40);
    dragging.selection = {ModuleId{1}};
    const std::set<ModuleId> dragged{ModuleId{1}};
    CanvasScene moving = dragging.input();
    moving.dragged = &dragged;
    drawing::draw_resting_selection(dragging.g, moving);
    EXPECT_TRUE(dragging.scene.commands().empty());
}

// The setting is multiplied by itself before use: 0.5 draws at 0.5 * 0.5 = 0.25, and 1 stays 1.
TEST(CanvasStages, CordsAreDrawnAtTheOpacitySquared) {
    struct Case {
        float opacity;
        float far_alpha;
    };
    for (const Case c : {Case{0.5f, 0.25f}, Case{1.0f, 1.0f}}) {
        Canvas canvas;
        canvas.settings.cords.opacity = c.opacity;
        canvas.add_cord(cord_id(1, 2), {20, 20}, {200, 100});
        drawing::Crossings crossings;
        drawing::draw_cords(canvas.g, canvas.input(), crossings);
        const auto brushes = canvas.stroke_brushes();
        ASSERT_FALSE(brushes.empty()) << c.opacity;
        // Starts above any alpha, so the first colour seen replaces it. A cord may be stroked in a
        // solid colour or a gradient, and the faintest of all colours and stops is what is
        // compared.
        float lowest = 2.0f;
        for (const auto& b : brushes) {
            if (const auto* solid = std::get_if<graphics::Color>(&b)) lowest = std::min(lowest, solid->a);
            if (const auto* grad = std::get_if<graphics::LinearGradient>(&b))
                for (const auto& stop : grad->used()) lowest = std::min(lowest, stop.color.a);
        }
        EXPECT_FLOAT_EQ(lowest, c.far_alpha) << c.opacity;
    }
    EXPECT_FLOAT_EQ(drawing::cord_alpha(0.5f), 0.25f);
}

// The order is a held stroke that crosses the cord, then picked, then the graft target, then the
// plain foreground. The first row has all three at once and must still come out red.
TEST(CanvasStages, ACordTakesTheFirstHighlightThatApplies) {
    const CordId id = cord_id(1, 2);
    const cord::CrossedCord named{cord::CrossedCord::Signal{id}};
    struct Case {
        const char* what;
        std::optional<drawing::HeldStroke::Kind> stroke;
        bool picked, graft;
        graphics::Color theme::Colors::*want;
    };
    const Case cases[] = {
        {"a cut over a picked cord", drawing::HeldStroke::Kind::Cut, true, true, &theme::Colors::red},
        {"a teleport stroke", drawing::HeldStroke::Kind::Teleport, false, false, &theme::Colors::blue},
        {"picked and grafted", std::nullopt, true, true, &theme::Colors::yellow},
        {"the graft target", std::nullopt, false, true, &theme::Colors::green},
        {"nothing", std::nullopt, false, false, &theme::Colors::foreground},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        // Full opacity, because the squared opacity goes into the drawn colour's alpha, which
        // would otherwise no longer equal the theme's.
        canvas.settings.cords.opacity = 1.0f;
        canvas.add_cord(id, {20, 20}, {200, 100});
        CanvasScene in = canvas.input();
        const drawing::HeldStroke held{{0, 0}, c.stroke.value_or(drawing::HeldStroke::Kind::Cut)};
        if (c.stroke) {
            in.stroke = &held;
            // Reports each cord as crossed, whatever the line, so the result rests on the kind of
            // stroke and not on geometry.
            in.crossing = [](const cord::Cord&, Point, Point) { return std::optional<float>(0.5f); };
        }
        if (c.picked) in.picked = named;
        if (c.graft) in.graft_cord = id;
        drawing::Crossings crossings;
        drawing::draw_cords(canvas.g, in, crossings);
        const auto brushes = canvas.stroke_brushes();
        ASSERT_FALSE(brushes.empty()) << c.what;
        const auto* solid = std::get_if<graphics::Color>(&brushes.front());
        ASSERT_NE(solid, nullptr) << c.what;
        EXPECT_EQ(*solid, canvas.theme.current.*c.want) << c.what;
        EXPECT_EQ(crossings.size(), c.stroke ? 1u : 0u) << c.what;
    }
}

// The view ends at (400, 200), so no part of this cord's route comes near it. The cord still
// passes through the stage, as its fade has to advance, and ends with nothing stroked.
TEST(CanvasStages, ACordFarOffTheViewIsUpdatedButNotDrawn) {
    Canvas canvas;
    canvas.add_cord(cord_id(1, 2), {5000, 5000}, {5200, 5100});
    drawing::UiPerformance timing;
    CanvasScene in = canvas.input();
    in.timing = &timing;
    in.dt = 1.0f;  // long enough to fade it out at once
    drawing::Crossings crossings;
    drawing::draw_cords(canvas.g, in, crossings);
    EXPECT_TRUE(canvas.stroke_brushes().empty());
    EXPECT_EQ(timing.counters[2], 0u);
    EXPECT_EQ(timing.counters[3], 1u);
}

// A held stroke from `start` to the pointer, its crossings taken by the curve test the frame uses,
// drawn and ordered as one frame does.
struct StrokeFrame {
    Canvas& canvas;
    drawing::HeldStroke held;
    // The crossings start empty in each frame, draw_cords fills them and order_crossings turns
    // them into held.crossed, so a cord the line has left drops out. Drawing the stroke comes
    // before the ordering, so held.crossed still has the previous frame's list at that point. The
    // result is a copy.
    std::vector<cord::CrossedCord> frame(Point pointer, float dt = 1.0f / 60.0f) {
        canvas.view.pointer = pointer;
        CanvasScene in = canvas.input();
        in.dt = dt;
        in.stroke = &held;
        // Tested against the points the cord has now in its animation, not where it will come to
        // rest.
        in.crossing = [](const cord::Cord& c, Point a, Point b) { return cord::crossing(c.anim.current.points, a, b); };
        drawing::Crossings crossings;
        drawing::draw_cords(canvas.g, in, crossings);
        drawing::draw_stroke(canvas.g, in);
        drawing::order_crossings(crossings, held.crossed);
        return held.crossed;
    }
};

TEST(CanvasStages, AStrokeListsTheCordsItsLineCrossesInTheLastFrameNearestFirst) {
    Canvas canvas;
    // Two upright cords at x = 100 and x = 60, crossed by the horizontal stroke from (0, 50).
    const CordId far = cord_id(1, 2), near = cord_id(3, 4);
    // The far cord has the lower id and goes in first, so neither the order of insertion nor that
    // of ids would give nearest first.
    canvas.add_cord(far, {100, 0}, {100, 100});
    canvas.add_cord(near, {60, 0}, {60, 100});
    StrokeFrame s{canvas, drawing::HeldStroke{{0, 50}, drawing::HeldStroke::Kind::Cut}};
    using Signal = cord::CrossedCord::Signal;
    EXPECT_TRUE(s.frame({0, 50}).empty()) << "a stroke of no length crosses nothing";
    EXPECT_EQ(s.frame({150, 50}), (std::vector<cord::CrossedCord>{{Signal{near}}, {Signal{far}}}));
    EXPECT_EQ(s.frame({80, 50}), (std::vector<cord::CrossedCord>{{Signal{near}}}))
        << "drawn back short of the far cord";

    // Its line, its cross and its icon are drawn in the cut's colour.
    const auto brushes = canvas.stroke_brushes();
    const auto red = std::count_if(brushes.begin(), brushes.end(), [&](const graphics::Brush& b) {
        const auto* solid = std::get_if<graphics::Color>(&b);
        return solid && *solid == canvas.theme.current.red;
    });
    EXPECT_GE(red, 3);
}

TEST(CanvasStages, AStrokeSkipsFadedCordsAndListsTiesSignalFirst) {
    Canvas canvas;
    const CordId signal = cord_id(5, 6);
    const vantel::cord::CrossPair hold{{ModuleId{1}, 0}, {ModuleId{2}, 0}};
    const vantel::cord::CrossPair song{{ModuleId{0}, 0}, {ModuleId{3}, 0}};
    // The same upright route three times: one crossing distance for all.
    const auto upright = [&] { return cord::Cord::make({{60, 0}, {0, 1}}, {{60, 100}, {0, -1}}, canvas.tuning); };
    // Inserted in the reverse of the expected order, and the module ids run the same way: 0 for
    // song data, 1 for the hold, 5 for the signal. Neither explains the result, so the kind of
    // cord has to settle the tie.
    cord::CordsManipulator(canvas.cords, canvas.wiring).insert_sd(song, upright());
    cord::CordsManipulator(canvas.cords, canvas.wiring).insert_vh(hold, upright());
    cord::CordsManipulator(canvas.cords, canvas.wiring).insert_signal(signal, upright(), 1.0f, false);
    StrokeFrame s{canvas, drawing::HeldStroke{{0, 50}, drawing::HeldStroke::Kind::Teleport}};
    EXPECT_EQ(s.frame({150, 50}), (std::vector<cord::CrossedCord>{{cord::CrossedCord::Signal{signal}},
                                                                  {cord::CrossedCord::VoiceHold{hold}},
                                                                  {cord::CrossedCord::SongData{song}}}));

    // Far off the view a cord fades out, and a stroke over its route no longer crosses it.
    Canvas off;
    // The stroke from 4900 to 5100 at y 50 would cross this route at x 5000. The frame lasts a
    // full second, long enough for the cord to fade out within it, so the list stays empty.
    off.add_cord(signal, {5000, 0}, {5000, 100});
    StrokeFrame far{off, drawing::HeldStroke{{4900, 50}, drawing::HeldStroke::Kind::Cut}};
    EXPECT_TRUE(far.frame({5100, 50}, 1.0f).empty());
}

}  // namespace
