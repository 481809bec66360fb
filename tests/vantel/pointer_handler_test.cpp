// The pointer through the window handler: the order a press is offered in, pointer capture, the
// canvas hold from press to release, and the wheel and pinch over the canvas and the title bar.
// The window only records what it is asked.
#include <gtest/gtest.h>

#include <cmath>
#include <variant>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/fonts.hpp"
#include "support/manual_clock.hpp"
#include "support/recording_window.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/graphics/scene.hpp"
#include "vantel/layout/panel_draw.hpp"
#include "vantel/layout/widget_spec.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/titlebar/titlebar.hpp"
#include "vantel/utils/zoom.hpp"
#include "vantel/widgets/field.hpp"
#include "vantel/widgets/machine.hpp"

using namespace vantel_test;
using namespace std::chrono_literals;
using vantel::Dragging;
using vantel::input::MouseButton;
using vantel::input::wheel::Wheel;
using vantel::input::wheel::WheelKind;
using vantel::mousemap::Binding;
using vantel::mousemap::ClickGesture;
using vantel::mousemap::Clicks;
using vantel::mousemap::DragGesture;
using vantel::mousemap::Scope;
using vantel::test::RecordingWindow;
using vantel_core::ids::ModuleId;
using Kind = RecordingWindow::Call::Kind;
using HoldKind = vantel::input::canvas::HoldKind;

namespace {

// A base of the rig, not a member of it: bases are built in the order they are listed, so the
// clock already exists when HandlerRig's constructor is handed its address, and it is destroyed
// after the handler.
struct Clocked {
    ManualClock clock;
};

// A 1920 x 1080 window at zoom 1 with nothing on the canvas, unless a test loads the default patch;
// the workers' control queues take the router's writes.
struct Rig : Clocked, vantel_test::WorkerControls, HandlerRig {
    // views() runs while HandlerRig's arguments are being evaluated, so whatever it reads has to
    // belong to a base listed ahead of HandlerRig. Moving HandlerRig to the front of the list
    // would break that, for the clock as well.
    Rig() : HandlerRig("pointer_handler", 2, Serve::Thread, vantel_test_support::kRate, views(), &clock) {}

    // Each of the three event helpers ends with release_pointer, which leaves a capture alone
    // while its drag lasts. A test that has to look at the capture between moves calls
    // on_mouse_move_impl itself, as the control drag test does.
    void move(float x, float y) {
        handler.on_mouse_move_impl(window, x, y);
        handler.release_pointer(window);
    }
    void press(MouseButton b) {
        handler.on_mouse_button_down_impl(window, b);
        handler.release_pointer(window);
    }
    void release(MouseButton b) {
        handler.on_mouse_button_up_impl(window, b);
        handler.release_pointer(window);
    }
    // The list replaces the default bindings: with a click alone bound to Left, a Left press no
    // longer pans but holds with HoldKind::None. A test that wants a click and a drag on one
    // trigger has to name both.
    void bind(std::vector<Binding> bindings) { handler.files().mousemap.edit().rebuild(std::move(bindings)); }
    // The target is kept as a natural logarithm, so 0 stands for zoom 1 and log 2 for zoom 2.
    float zoom_target() const { return std::exp(handler.view().motion.zoom.target); }
    // Null both when nothing is dragged and when the drag is of another kind. The pointer leads
    // into the handler's own drag state, so ask again after each event instead of keeping it.
    const Dragging::CanvasHold* hold() const {
        const auto& d = handler.dragging();
        return d ? std::get_if<Dragging::CanvasHold>(&d->v) : nullptr;
    }
    // The open theme picker drawn once, so that its rows take the pointer.
    void lay_out_theme_picker() {
        vantel::fonts::Fonts& fonts = vantel::test::shared_fonts();
        vantel::graphics::Scene scene;
        vantel::elevation::ShadowRenderer shadows;
        vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 1920, 1080);
        // The picker must be open already, as it is dereferenced here. A failed ASSERT leaves only
        // this helper, not the test that called it.
        ASSERT_TRUE(handler.theme_picker()->draw(g, fonts, handler.theme(), 0.0f, 1.0f));
    }
    // The title bar laid out as a frame lays it out, so that the pointer can hit its elements.
    void lay_out_title_bar() {
        // draw leaves behind the layout that tests read through titlebar().layout() to find where
        // to point, so this has to run first. Only the theme is filled in; the rest of the context
        // keeps its defaults.
        vantel::fonts::Fonts& fonts = vantel::test::shared_fonts();
        vantel::graphics::Scene scene;
        vantel::elevation::ShadowRenderer shadows;
        vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 1920, 28);
        vantel::titlebar::TitlebarContext ctx;
        ctx.theme = &handler.theme();
        handler.titlebar().draw(g, fonts, 1920, 1.0f, ctx);
    }

    RecordingWindow window;
};

const vantel::keymap::chord::Mods none{};

TEST(PointerPress, ARightPressDuringACordDragOpensTheSpawnCardAndReachesNothingUnderIt) {
    Rig rig;
    rig.move(900, 500);
    // The drag is put in place directly, with a default cord, so no port has to be found and
    // pressed first.
    rig.handler.dragging() = Dragging{Dragging::Cord{}};
    rig.press(MouseButton::right());
    EXPECT_FALSE(rig.handler.dragging()) << "the cord drag ends at the card";
    ASSERT_NE(rig.handler.live_spawn_card(), nullptr);
    EXPECT_EQ(rig.handler.live_spawn_card()->end, Dragging::Cord{}.handle);
    EXPECT_FALSE(rig.handler.live_menu());
}

TEST(PointerPress, OutsideTheThemePickerRightRestoresAndGoesOnLeftOnlyCloses) {
    Rig rig;
    const std::size_t first = rig.handler.theme().index();
    // Both rounds share one rig, so each has to leave the first theme in force and no menu open
    // for the next.
    for (const MouseButton b : {MouseButton::left(), MouseButton::right()}) {
        rig.handler.open_theme_picker_at({600, 28}, false);
        rig.lay_out_theme_picker();
        // Row 2, under the filter band, previews its theme.
        rig.move(600 - 264 + 20, 28 + 33 + 24 * 2 + 12);
        // The move went to (356, 121): 28 for the picker's top, 33 for the filter band, two rows
        // of 24 and half of a third. Unless the theme changed here, the check that it is restored
        // would prove nothing.
        ASSERT_NE(rig.handler.theme().index(), first);
        rig.move(1000, 700);
        rig.press(b);
        ASSERT_TRUE(rig.handler.theme_picker());
        // The picker is still there after the press, only marked as closing, so ask closing() and
        // not whether the picker exists.
        EXPECT_TRUE(rig.handler.theme_picker()->picker().closing());
        EXPECT_EQ(rig.handler.theme().index(), first);
        rig.release(b);
        // Right reaches the canvas: its click opens the canvas menu.
        EXPECT_EQ((rig.handler.live_menu() != nullptr), b == MouseButton::right()) << b.debug();
        rig.handler.menu().reset();
    }
}

TEST(PointerPress, DuringACanvasHoldAnotherButtonNeverReachesTheCanvasUnderIt) {
    Rig rig;
    rig.move(900, 500);
    rig.press(MouseButton::middle());
    ASSERT_TRUE(rig.hold());
    EXPECT_EQ(rig.hold()->kind, HoldKind::Pan);
    // Left pans on empty canvas: it becomes the hold's pan button, and starts nothing of its own.
    rig.press(MouseButton::left());
    ASSERT_TRUE(rig.hold());
    // button is the one that began the hold and does not change; pan_button is a second one taken
    // in while the hold lasts.
    EXPECT_EQ(rig.hold()->button, MouseButton::middle());
    EXPECT_EQ(rig.hold()->pan_button, MouseButton::left());
    // Right does not pan: taken, and ignored.
    rig.press(MouseButton::right());
    ASSERT_TRUE(rig.hold());
    EXPECT_EQ(rig.hold()->button, MouseButton::middle());
    EXPECT_EQ(rig.hold()->pan_button, MouseButton::left());
}

TEST(PointerPress, ACanvasDoubleClickRunsItsGestureAtTheSecondPress) {
    Rig rig;
    rig.bind({Binding::click_of(MouseButton::left(), Clicks::Double, none, Scope::EmptyCanvas,
                                ClickGesture::view(vantel::input::view::ViewCommand::ToggleDouble)),
              Binding::drag_of(MouseButton::left(), none, Scope::EmptyCanvas, DragGesture::Pan)});
    rig.move(900, 500);
    rig.press(MouseButton::left());
    rig.release(MouseButton::left());
    EXPECT_FALSE(rig.handler.view().motion.double_memory);
    // The clock moves only when told to, so the two presses are exactly 400 ms apart, the longest
    // gap the DoubleClick test in pointer_steps_test.cpp accepts as a pair.
    rig.clock.advance(400ms);
    rig.press(MouseButton::left());
    // Read before the release, since the gesture belongs to the second press.
    EXPECT_TRUE(rig.handler.view().motion.double_memory);
    // The pan bound to the same trigger still holds.
    ASSERT_TRUE(rig.hold());
    EXPECT_EQ(rig.hold()->kind, HoldKind::Pan);
    rig.release(MouseButton::left());
    // A third press starts a new pair.
    rig.clock.advance(100ms);
    rig.press(MouseButton::left());
    // Had the third press paired with the second, ToggleDouble would have run a second time. It
    // comes only 100 ms later, so time alone does not keep them apart.
    EXPECT_TRUE(rig.handler.view().motion.double_memory);
}

TEST(PointerCapture, AControlDragKeepsCountingPastTheEdgeAndTheCursorComesBack) {
    // One round with a window that grants the grab and one with a window that refuses it; the
    // travel counted has to come out the same.
    for (const bool grants : {true, false}) {
        Rig rig;
        rig.window.grants_grab = grants;
        rig.handler.load_world(std::nullopt);
        rig.move(1800, 500);
        // A knob the drag holds; moved only sideways, it writes nothing.
        const ModuleId module = rig.handler.world().panels.begin()->first;
        // The drag names its knob by this key, so the widget pushed below and the drag have to
        // carry the same one.
        const vantel::widgets::WidgetKey key{vantel_core::param::ParamId{900}};
        vantel::layout::widget_spec::KnobSpec knob;
        knob.param = vantel_core::param::ParamId{900};
        knob.range = {0.0f, 1.0f};
        rig.handler.world().panels.at(module).widgets.push_back(
            {vantel::layout::widget_spec::WidgetSpec{knob}.realize(0, 40, 40, nullptr), std::nullopt, {0, 0}, 0, key});
        rig.handler.world().params.set_param(module, knob.param, vantel_core::param::ParamValue::F32{0.5f});
        rig.handler.dragging() = Dragging{Dragging::Control{module, {}, key}};
        // 300 pixels to the right, past the window's 1920.
        for (int i = 1; i <= 30; ++i) rig.handler.on_mouse_move_impl(rig.window, 1800 + 10, 500);
        // Each move reports 1810 and counts as 10 from the anchor at 1800, as the cursor is taken
        // to be back there before the next one: 30 moves make 300. Measured from the previous
        // event instead, the moves after the first would add nothing.
        EXPECT_FLOAT_EQ(rig.handler.pointer_lock.travel.x, 300.0f) << grants;
        EXPECT_EQ(rig.handler.pointer_lock.virtual_pointer(1.0f), (vantel::graphics::Point{2100, 500}));
        // The view keeps the anchor as its pointer; only the virtual pointer, 1800 + 300 = 2100,
        // goes beyond the window.
        EXPECT_EQ(rig.handler.view().pointer, (vantel::graphics::Point{1800, 500}));
        // One request for the whole drag, even when it is refused.
        EXPECT_EQ(rig.window.count(Kind::Grab), 1u);
        EXPECT_EQ(rig.window.count(Kind::CursorVisible), 1u);
        // Without the grab the cursor is put back after every move.
        EXPECT_EQ(rig.window.count(Kind::CursorPosition), grants ? 0u : 30u) << grants;
        // A capture is not let go while the drag lasts.
        rig.handler.release_pointer(rig.window);
        EXPECT_EQ(rig.window.count(Kind::Release), 0u);

        rig.window.calls.clear();
        rig.release(MouseButton::left());
        EXPECT_FALSE(rig.handler.dragging());
        // Both windows get the same three requests in this order: the grab goes first, then the
        // cursor is put back at 1800, 500, and only then is it shown, so it appears at the spot
        // where the drag began.
        ASSERT_EQ(rig.window.calls.size(), 3u);
        EXPECT_EQ(rig.window.calls[0].kind, Kind::Release);
        EXPECT_EQ(rig.window.calls[1].kind, Kind::CursorPosition);
        EXPECT_EQ(rig.window.calls[1].x, 1800.0f);
        EXPECT_EQ(rig.window.calls[1].y, 500.0f);
        EXPECT_EQ(rig.window.calls[2].kind, Kind::CursorVisible);
        EXPECT_TRUE(rig.window.calls[2].flag);
        EXPECT_FALSE(rig.handler.pointer_lock.on());
    }
}

TEST(PointerRelease, ARightPressAndReleaseEndsAHeldControl) {
    Rig rig;
    rig.handler.load_world(std::nullopt);
    const ModuleId module = rig.handler.world().panels.begin()->first;
    // The pointer is placed before the drag exists, so this move cannot be counted as travel of
    // the control.
    rig.move(5, 1000);
    rig.handler.dragging() = Dragging{Dragging::Control{module}};
    rig.press(MouseButton::right());
    rig.release(MouseButton::right());
    EXPECT_FALSE(rig.handler.dragging());
    EXPECT_FALSE(rig.handler.pointer_lock.on());
}

// Travel is in window pixels and is divided by the scale before it is held against 3: 5.9 at scale
// 2 is 2.95 and clicks, 6.0 is exactly 3 and does not.
TEST(PointerRelease, AClickOnlyTriggerClicksUnderThreeLogicalPixels) {
    struct Case {
        float travel;
        float scale;
        bool clicks;
    } cases[] = {{0.0f, 1.0f, true}, {2.9f, 1.0f, true}, {3.0f, 1.0f, false}, {5.9f, 2.0f, true}, {6.0f, 2.0f, false}};
    for (const Case& c : cases) {
        Rig rig;
        rig.handler.set_window({1920, 1080}, c.scale);
        rig.bind({Binding::click_of(MouseButton::left(), Clicks::Single, none, Scope::EmptyCanvas,
                                    ClickGesture::canvas_menu())});
        rig.move(900, 500);
        rig.press(MouseButton::left());
        // A press with only a click bound still makes a hold, of kind None, which lasts until the
        // release can tell how far the pointer went.
        ASSERT_TRUE(rig.hold());
        EXPECT_EQ(rig.hold()->kind, HoldKind::None);
        rig.move(900 + c.travel, 500);
        rig.release(MouseButton::left());
        EXPECT_FALSE(rig.handler.dragging());
        EXPECT_EQ((rig.handler.live_menu() != nullptr), c.clicks) << c.travel << " at " << c.scale;
    }
}

// The factor is 2 to the power of -dy / zoom_speed, kept between 0.25 and 16: 70 down at speed 70
// gives 0.5, 70 up gives 2, and 700 would give 1/1024 or 1024 and stops at the ends. A speed of 0
// counts as 1, so a single pixel down already halves.
TEST(PointerRelease, ADragZoomHalvesPerZoomSpeedAndStopsAtTheEnds) {
    struct Case {
        std::uint32_t zoom_speed;
        float dy;
        float target;
    } cases[] = {{70, 70, 0.5f}, {70, -70, 2.0f}, {70, 700, 0.25f}, {70, -700, 16.0f}, {0, 1, 0.5f}, {0, 10, 0.25f}};
    for (const Case& c : cases) {
        Rig rig;
        rig.handler.files().settings.edit().pointer.zoom_speed = c.zoom_speed;
        rig.bind({Binding::drag_of(MouseButton::left(), none, Scope::EmptyCanvas, DragGesture::Zoom)});
        rig.move(900, 400);
        rig.press(MouseButton::left());
        rig.move(900, 400 + c.dy);
        // Matters for the speed of 0, where a plain division would make the target infinite.
        EXPECT_TRUE(std::isfinite(rig.handler.view().motion.zoom.target));
        EXPECT_NEAR(rig.zoom_target(), c.target, 1e-4f) << c.zoom_speed << " " << c.dy;
        // The zoom holds the press still.
        EXPECT_EQ(rig.handler.view().motion.anchor, vantel::utils::view::Anchor::fixed({900, 400}));
        rig.release(MouseButton::left());
    }
}

TEST(PointerRelease, ThePanButtonUnderABandPansAndKeepsTheBand) {
    Rig rig;
    rig.move(900, 500);
    // By default a Right press on empty canvas starts a band, while a Right click there opens the
    // canvas menu; which of the two it was is settled by the release.
    rig.press(MouseButton::right());
    ASSERT_TRUE(rig.hold());
    ASSERT_EQ(rig.hold()->kind, HoldKind::Select);
    rig.press(MouseButton::middle());
    const auto pan = rig.handler.view().pan;
    rig.move(950, 520);
    // The canvas follows the hand: 50 right and 20 down take 50 and 20 off the pan, since at zoom
    // 1 a window point is the canvas point minus the pan.
    EXPECT_EQ(rig.handler.view().pan, (vantel::graphics::Point{pan.x - 50, pan.y - 20}));
    rig.release(MouseButton::middle());
    // Only the button that began the hold ends it, so letting Middle go leaves the band in place
    // with no pan button.
    ASSERT_TRUE(rig.hold());
    EXPECT_EQ(rig.hold()->kind, HoldKind::Select);
    EXPECT_FALSE(rig.hold()->pan_button);
    // Without the pan button the band only grows.
    rig.move(1000, 520);
    EXPECT_EQ(rig.handler.view().pan, (vantel::graphics::Point{pan.x - 50, pan.y - 20}));
    rig.release(MouseButton::right());
    EXPECT_FALSE(rig.handler.dragging());
}

TEST(PointerRelease, ARubberBandSelectsThePanelsWhoseCentresItHolds) {
    Rig rig;
    rig.handler.load_world(std::nullopt);
    auto& h = rig.handler;
    // Two panels' centres in window pixels (zoom 1).
    std::vector<std::pair<ModuleId, vantel::graphics::Point>> centres;
    // Panels without a rectangle are passed over. A centre is taken from canvas to window pixels
    // by subtracting the pan.
    for (const auto& [id, panel] : h.world().panels)
        if (const auto r = panel.rect())
            centres.push_back({id, {r->x + r->w / 2 - h.view().pan.x, r->y + r->h / 2 - h.view().pan.y}});
    ASSERT_GE(centres.size(), 2u);
    const auto [a, pa] = centres[0];
    const auto [b, pb] = centres[1];
    // Put in beforehand to show that a band replaces the selection instead of adding to it.
    const ModuleId stale{999};
    h.selection().insert(stale);
    // From just outside the two centres' box, well clear of any panel's body...
    const float x0 = std::min(pa.x, pb.x) - 1, y0 = std::min(pa.y, pb.y) - 1;
    // One pixel of margin on each side puts both centres inside the band. Other panels may fall in
    // it too, so the test asks only about these two and the stale id.
    const float x1 = std::max(pa.x, pb.x) + 1, y1 = std::max(pa.y, pb.y) + 1;
    // ...the band is drawn from its far corner back over them (the press must land on empty canvas).
    h.dragging() = Dragging{Dragging::CanvasHold{.kind = HoldKind::Select,
                                                 .anchor = {x0 + h.view().pan.x, y0 + h.view().pan.y},
                                                 .button = MouseButton::right(),
                                                 .press = {x0, y0}}};
    // The hold above keeps its anchor on the canvas, the window point plus the pan, and its press
    // in window pixels. This move brings the corner opposite the press.
    rig.move(x1, y1);
    rig.release(MouseButton::right());
    EXPECT_TRUE(h.selection().contains(a));
    EXPECT_TRUE(h.selection().contains(b));
    EXPECT_FALSE(h.selection().contains(stale));

    // A band of no size on empty canvas empties the selection.
    rig.move(5, 1070);
    rig.press(MouseButton::right());
    rig.release(MouseButton::right());
    EXPECT_TRUE(h.selection().empty());
}

TEST(PointerWheel, OverTheCanvasAndTheTitleBar) {
    // Each wheel carries its time from the start of the case, not from the wheel before it. A
    // negative y is a notch up, which zooms in: over the canvas by zoom::step, over the readout by
    // 0.25.
    struct Case {
        const char* what;
        bool on_title_bar;
        std::vector<std::pair<std::chrono::milliseconds, Wheel>> wheels;
        float target;
    } cases[] = {
        {"notches 30 ms apart make one step",
         false,
         {{0ms, {WheelKind::Notches, 0, -1}}, {30ms, {WheelKind::Notches, 0, -1}}},
         vantel::utils::zoom::step(1.0f, 1)},
        {"60 ms apart two",
         false,
         {{0ms, {WheelKind::Notches, 0, -1}}, {60ms, {WheelKind::Notches, 0, -1}}},
         vantel::utils::zoom::step(1.0f, 2)},
        {"a reversal always counts",
         false,
         {{0ms, {WheelKind::Notches, 0, -1}}, {1ms, {WheelKind::Notches, 0, 1}}},
         1.0f},
        {"the zoom readout a notch up", true, {{0ms, {WheelKind::Notches, 0, -1}}}, 1.25f},
        {"the zoom readout a notch down", true, {{0ms, {WheelKind::Notches, 0, 1}}}, 0.75f},
    };
    for (const Case& c : cases) {
        Rig rig;
        if (c.on_title_bar) {
            // The bar has to be drawn before its layout is read, and the pointer moved onto the
            // readout before the wheel turns.
            rig.lay_out_title_bar();
            const auto& zoom = rig.handler.titlebar().layout()->zoom;
            rig.move(zoom.x + zoom.w / 2, zoom.y + zoom.h / 2);
            ASSERT_TRUE(rig.handler.titlebar_hit()) << c.what;
        } else {
            rig.move(900, 500);
        }
        // Turns the times from the start into gaps: for 0 and 60 ms the clock advances by 0, then
        // by 60.
        auto last = 0ms;
        for (const auto& [at, w] : c.wheels) {
            rig.clock.advance(at - last);
            last = at;
            rig.handler.on_wheel_impl(w);
        }
        // For the reversal, one step up and one down 1 ms later cancel out and bring the target
        // back to 1; had the second been merged into the first, it would have stayed one step up.
        EXPECT_NEAR(rig.zoom_target(), c.target, 1e-4f) << c.what;
    }
}

TEST(PointerWheel, ATrackpadPansAndPinchesAsBound) {
    Rig rig;
    rig.move(900, 500);
    rig.bind({Binding::scroll_of(vantel::mousemap::ScrollSource::Trackpad, none,
                                 vantel::mousemap::ScrollGesture::PanHorizontal)});
    const auto pan = rig.handler.view().pan;
    // Pixel deltas count as the trackpad's, and PanHorizontal turns the vertical 12 into a
    // sideways pan.
    rig.handler.on_wheel_impl({WheelKind::Pixels, 0, 12});
    EXPECT_EQ(rig.handler.view().pan, (vantel::graphics::Point{pan.x + 12, pan.y}));

    // A pinch scales by 1 plus its size. At -1 that is 0, which has no finite logarithm, and at 0
    // it is 1, so neither may move the target.
    for (const double nothing : {0.0, -1.0}) {
        rig.handler.on_pinch_impl(nothing);
        EXPECT_FLOAT_EQ(rig.zoom_target(), 1.0f) << nothing;
    }
    // 1 + 1 = 2, so the zoom doubles. The list bound above holds only a scroll, and the pinch
    // zooms all the same.
    rig.handler.on_pinch_impl(1.0);
    EXPECT_NEAR(rig.zoom_target(), 2.0f, 1e-5f);
    EXPECT_EQ(rig.handler.view().motion.anchor, vantel::utils::view::Anchor::pointer());
}

TEST(PointerWheel, TheThemeControlStepsThroughTheThemesAndWraps) {
    Rig rig;
    rig.lay_out_title_bar();
    const auto& control = rig.handler.titlebar().layout()->theme_control;
    rig.move(control.x + control.w / 2, control.y + control.h / 2);
    const std::size_t count = rig.handler.theme().entries().size();
    const std::size_t first = rig.handler.theme().index();
    rig.handler.on_wheel_impl({WheelKind::Notches, 0, -1});
    // A notch up goes one theme back. count is added before the 1 is taken off because the index
    // is unsigned: from theme 0 this gives count - 1, the last one.
    EXPECT_EQ(rig.handler.theme().index(), (first + count - 1) % count);
    // The settings keep the theme by name, and they change together with the theme in force.
    EXPECT_EQ(rig.handler.files().settings.value().look.theme, rig.handler.theme().name());
    rig.clock.advance(100ms);
    rig.handler.on_wheel_impl({WheelKind::Notches, 0, 1});
    EXPECT_EQ(rig.handler.theme().index(), first);
}

}  // namespace

namespace {

TEST(PointerRename, AnUntitledProjectIsSavedUnderANewNameInstead) {
    vantel::fonts::Fonts& fonts = vantel::test::shared_fonts();
    HandlerRig rig("pointer_rename", 1, Serve::Thread, vantel_test_support::kRate, {}, &vantel_core::steady_clock(), {},
                   &fonts);
    auto& h = rig.handler;
    // Without a window there is no save dialog to run: the strip says so, as an error.
    h.begin_rename();
    ASSERT_EQ(h.messages().lines().size(), 1u);
    EXPECT_EQ(h.messages().lines().back().tone, vantel::messages::Tone::Error);
    // A project with a path has a name to edit: no save is started.
    h.document().path = vantel::document::DocumentPath(rig.folder / "named.vntl");
    h.begin_rename();
    EXPECT_EQ(h.messages().lines().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(rig.folder / "named.vntl"));
}

}  // namespace

namespace {

TEST(PointerPress, ACutStrokeHidesTheCursorUntilItsRelease) {
    Rig rig;
    rig.move(900, 500);
    // Ctrl has to be down before the press, as the press chooses the gesture: with it Right cuts,
    // without it Right starts a band.
    rig.handler.on_modifiers({.ctrl = true});
    rig.press(MouseButton::right());
    ASSERT_TRUE(rig.hold());
    EXPECT_EQ(rig.hold()->kind, HoldKind::Stroke);
    // The stroke lives in the handler beside the hold, not inside it, so both have to be there
    // during the drag, and the stroke has to be gone after it.
    ASSERT_TRUE(rig.handler.stroke);
    EXPECT_EQ(rig.handler.stroke->kind, vantel::drawing::HeldStroke::Kind::Cut);
    // The start is kept on the canvas, as the window point plus the pan.
    EXPECT_EQ(rig.handler.stroke->start,
              (vantel::graphics::Point{900 + rig.handler.view().pan.x, 500 + rig.handler.view().pan.y}));
    ASSERT_EQ(rig.window.count(Kind::CursorVisible), 1u);
    EXPECT_FALSE(rig.window.calls.back().flag);
    rig.move(1000, 600);
    rig.release(MouseButton::right());
    EXPECT_FALSE(rig.handler.stroke);
    // One request to hide the cursor and one to show it again; more would mean that the moves ask
    // too.
    EXPECT_EQ(rig.window.count(Kind::CursorVisible), 2u);
    // A stroke is no click: the canvas menu bound to the bare Right click stays shut.
    EXPECT_FALSE(rig.handler.live_menu());
}

TEST(PointerPress, ARightPressOnAPanelOpensItsMenuAtThePointer) {
    Rig rig;
    rig.handler.load_world(std::nullopt);
    auto& h = rig.handler;
    // Counts the panels really pressed, since the loop skips some; a run that skipped them all
    // would otherwise pass.
    std::size_t pressed = 0;
    for (const auto& [id, panel] : h.world().panels) {
        const auto r = panel.rect();
        if (!r) continue;
        // Two levels can be empty, the menu member itself and the function inside it, and both
        // have to be tested before the call further down.
        const bool has_menu = panel.menu && *panel.menu;
        const float x = r->x + r->w / 2 - h.view().pan.x, y = r->y + r->h / 2 - h.view().pan.y;
        rig.move(x, y);
        if (!std::holds_alternative<vantel::canvas::hover::Hover::PanelBody>(h.hover.v)) continue;
        // An empty menu is opened first, so that a panel kind without one of its own can show that
        // the press closes it.
        h.menu() = vantel::widgets::menu::Menu({}, {});
        rig.press(MouseButton::right());
        ++pressed;
        EXPECT_FALSE(h.dragging()) << id.value;
        // A kind without a menu only closes the open one.
        ASSERT_EQ(h.live_menu() != nullptr, has_menu) << id.value;
        if (has_menu) {
            namespace menu = vantel::widgets::menu;
            const menu::MenuContext of_panel{menu::MenuContext::Panel{id}};
            // The context names the panel by id. The expected items are made by calling the
            // panel's own menu function again with the same parameters and module.
            EXPECT_EQ(h.menu()->context, of_panel);
            EXPECT_EQ(h.menu()->items.size(),
                      (*panel.menu)({.store = &h.world().params, .module = id}, of_panel).items.size());
        }
        rig.release(MouseButton::right());
    }
    EXPECT_GT(pressed, 0u);
}

}  // namespace

namespace {

TEST(PointerPress, ACanvasMenuBoundToADoubleClickStaysOpen) {
    Rig rig;
    rig.bind({Binding::click_of(MouseButton::right(), Clicks::Double, none, Scope::EmptyCanvas,
                                ClickGesture::canvas_menu())});
    rig.move(900, 500);
    rig.press(MouseButton::right());
    rig.release(MouseButton::right());
    EXPECT_FALSE(rig.handler.live_menu());
    rig.clock.advance(100ms);
    rig.press(MouseButton::right());
    rig.release(MouseButton::right());
    // The gesture runs at the second press, so this looks after the release: the button coming up
    // must not close the menu that has just opened.
    EXPECT_TRUE(rig.handler.live_menu());
}

}  // namespace

namespace {

// A panel title open for entry, drawn at 100..300 x 100..120 on the canvas.
struct TextRig : Clocked, HandlerRig {
    // Static because the constructor calls it for HandlerRig's arguments, before the object is
    // built.
    static vantel::fonts::Fonts& fonts() { return vantel::test::shared_fonts(); }
    TextRig() : HandlerRig("pointer_text", 1, Serve::Thread, vantel_test_support::kRate, {}, &clock, {}, &fonts()) {
        handler.begin_text({vantel::MyWindowHandler::TextTarget::PanelPart{ModuleId{1}, {}}}, "abcdefgh");
        // The layout is written by hand instead of drawn, so the tests' points can be read against
        // plain numbers: text from x = 100, and a box down to y = 120.
        vantel::widgets::field::Layout drawn;
        drawn.text_x = 100.0f;
        drawn.box = {100.0f, 100.0f, 200.0f, 20.0f};
        handler.text_entry->layout = drawn;
    }
    // At canvas point (x, y).
    void move(float x, float y) {
        // Canvas to window by subtracting the pan, which is enough at zoom 1 only. Unlike Rig's
        // helper, this one does not call release_pointer.
        handler.on_mouse_move_impl(window, x - handler.view().pan.x, y - handler.view().pan.y);
    }
    RecordingWindow window;
};

TEST(PointerText, APressInTheFieldSweepsASelectionAndOneOutsideCommits) {
    TextRig rig;
    auto& h = rig.handler;
    // A reference into text_entry, so it must not be used once the entry has closed, which the
    // last press of this test brings about.
    auto& field = h.text_entry->field;
    // Half a pixel right of the text's start at 100, which puts the caret before the first
    // character.
    rig.move(100.5f, 110.0f);
    h.on_mouse_button_down_impl(rig.window, MouseButton::left());
    ASSERT_TRUE(h.dragging());
    ASSERT_TRUE(std::holds_alternative<Dragging::Sweep>(h.dragging()->v));
    // Anchor and caret are both at 0, and an empty range is reported as no selection.
    EXPECT_EQ(field.selection(), std::nullopt);
    EXPECT_EQ(field.caret(), 0u);
    // The sweep: the anchor stays where it began, the caret follows the pointer.
    rig.move(100.5f, 110.0f);
    rig.move(5000.0f, 110.0f);
    EXPECT_EQ(field.anchor(), 0u);
    // The pointer is far beyond the text; the caret stops at its length, the eight characters of
    // "abcdefgh".
    EXPECT_EQ(field.caret(), 8u);
    h.on_mouse_button_up_impl(rig.window, MouseButton::left());
    EXPECT_FALSE(h.dragging());
    EXPECT_EQ(field.selection(), (std::pair<std::size_t, std::size_t>{0, 8}));

    // Right inside goes on (to the canvas) and leaves the field open; a press outside commits it.
    rig.move(150.0f, 110.0f);
    h.on_mouse_button_down_impl(rig.window, MouseButton::right());
    EXPECT_TRUE(h.text_entry);
    h.on_mouse_button_up_impl(rig.window, MouseButton::right());
    rig.move(150.0f, 130.0f);
    h.on_mouse_button_down_impl(rig.window, MouseButton::left());
    EXPECT_FALSE(h.text_entry);
    // The press that commits is used up by that: it starts no drag on the canvas.
    EXPECT_FALSE(h.dragging());
}

}  // namespace

namespace {

TEST(PointerPress, APressClearsTheEditorsFocusAndTheyLeaveWriteMode) {
    for (const MouseButton b : {MouseButton::left(), MouseButton::right()}) {
        Rig rig;
        auto& h = rig.handler;
        rig.move(900, 500);
        h.focus = vantel::MyWindowHandler::Focus::Pattern;
        // Write mode is a flag apart from the focus, so the press has to clear both.
        h.tracker_edit.write = true;
        rig.press(b);
        EXPECT_EQ(h.focus, vantel::MyWindowHandler::Focus::Unset) << b.debug();
        EXPECT_FALSE(h.tracker_edit.write) << b.debug();
        rig.release(b);
    }
    // A Left press that only closes a menu keeps the focus.
    Rig rig;
    rig.move(900, 500);
    rig.handler.menu() = vantel::widgets::menu::Menu({}, {});
    rig.handler.focus = vantel::MyWindowHandler::Focus::Pattern;
    // The open menu takes the press first, so it does not get as far as clearing the focus.
    rig.press(MouseButton::left());
    EXPECT_EQ(rig.handler.focus, vantel::MyWindowHandler::Focus::Pattern);
}

}  // namespace

// A press on a Machine's pad writes 1.0 to its trigger, parameter 64 + pad, and holds the pad;
// the release writes 0.0 and lets it go.
TEST(PointerPress, APadPressWritesItsTriggerAndTheReleaseClearsIt) {
    namespace st = vantel_dsp::sample::slot_table;
    using K = vantel_dsp::modules::ModuleDiscriminants;
    using vantel_core::param::ParamId;
    using vantel_core::param::ParamValue;
    Rig rig;
    rig.handler.load_world(project_of({{2, K::Machine, 0, 0}}, {}));
    auto& w = rig.handler.world();
    auto table = std::make_shared<st::SlotTable>();
    // The pad count checked further down comes from these two slots.
    for (const char* name : {"low", "high"})
        table->slots.push_back(
            st::Slot::make(name, vantel_dsp::sample::data::SampleData::from_values(
                                     std::vector<float>(64, 0.5f), 1, 44'100, vantel_dsp::sample::data::BitDepth::F32)
                                     .into_arc()));
    std::vector<ModuleId> departed;
    vantel::world::install_sampler(w, M(2), K::Machine, st::SlotConfig{st::SlotConfig::Flat{table}}, {}, departed,
                                   true);
    const auto& panel = w.panels.at(M(2));
    // The pad grid is found by its widget type and not by its place in the list, so other widgets
    // may stand around it.
    const vantel::widgets::widget::Widget* pads = nullptr;
    for (const auto& x : panel.widgets)
        if (x.kind.get_if<vantel::widgets::machine::MachineWidget>()) pads = &x;
    ASSERT_NE(pads, nullptr);
    const auto& grid = *pads->kind.get_if<vantel::widgets::machine::MachineWidget>();
    ASSERT_EQ(grid.pads().size(), 2u);
    ASSERT_GE(grid.columns(), 2);
    const auto corner = vantel::layout::module_panel::display_origin(*pads, *panel.pos());
    // One and a half columns across and half a row down is the middle of the second cell, pad 1.
    // This needs the two columns asserted above; with one, the point would miss the grid.
    const vantel::graphics::Point cell{corner.x + 1.5f * grid.width() / grid.columns(),
                                       corner.y + 0.5f * grid.height() / grid.rows()};
    const auto& view = rig.handler.view();
    rig.move((cell.x - view.pan.x) * view.zoom, (cell.y - view.pan.y) * view.zoom);
    // The parameter writes the workers were sent since the last look.
    const auto sent = [&] {
        // try_recv empties the queues, so each call returns only what arrived after the one
        // before. The first result is thrown away to be rid of writes made during the setup.
        // Messages of other kinds or for other modules are dropped.
        std::vector<std::pair<ParamId, ParamValue>> out;
        for (auto& queue : rig.controls)
            while (auto m = queue.try_recv())
                if (const auto* p = std::get_if<vantel::engine::WorkerMessage::Param>(&m->v))
                    if (p->module == M(2)) out.emplace_back(p->param, p->value);
        return out;
    };
    (void)sent();
    rig.press(MouseButton::left());
    // Pad 1 writes to 64 + 1 = 65. Comparing the whole list also shows that exactly one write was
    // sent, over all the queues together.
    const std::vector<std::pair<ParamId, ParamValue>> struck{{ParamId{65}, ParamValue::F32{1.0f}}};
    EXPECT_EQ(sent(), struck);
    ASSERT_TRUE(rig.handler.dragging());
    EXPECT_TRUE(std::holds_alternative<Dragging::MachinePad>(rig.handler.dragging()->v));
    rig.release(MouseButton::left());
    const std::vector<std::pair<ParamId, ParamValue>> left{{ParamId{65}, ParamValue::F32{0.0f}}};
    EXPECT_EQ(sent(), left);
    EXPECT_FALSE(rig.handler.dragging());
}
