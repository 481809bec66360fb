// The pointer over a panel's controls through the window handler: presses found by the hover,
// drags, releases and the wheel writing through the router to the store and the workers' control
// queues; the resize grip's gesture; the gain badges; the title's text entry.
#include <gtest/gtest.h>

#include <cmath>
#include <variant>
#include <vector>

#include "handler_fixture.hpp"
#include "support/manual_clock.hpp"
#include "support/recording_window.hpp"
#include "vantel/layout/widget_spec.hpp"

using namespace vantel_test;
using namespace std::chrono_literals;
using vantel::Dragging;
using vantel::input::MouseButton;
using vantel::input::wheel::Wheel;
using vantel::input::wheel::WheelKind;
using vantel::widgets::WidgetKey;
using vantel_core::ids::CordId;
using vantel_core::ids::ModuleId;
using vantel_core::param::KnobMode;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_dsp::WorkerMessage;
namespace spec = vantel::layout::widget_spec;
namespace mp = vantel::layout::module_panel;

namespace {

// A base class, not a member, so that the clock is built before everything in Rig and destroyed
// after it; the handler is given a pointer to it.
struct Clocked {
    ManualClock clock;
};

// The default patch at zoom 1 over two workers' control queues; the first panel's widgets are
// replaced by the test's own, so that each case has exactly the control it needs.
struct Rig : Clocked {
    // The receiving ends of the workers' queues, kept here so that sent() can read what the
    // handler wrote.
    std::vector<vantel_core::chan::Receiver<WorkerMessage>> controls;
    std::unique_ptr<HandlerRig> rig;
    vantel::test::RecordingWindow window;
    ModuleId module{};

    Rig() {
        vantel::MyWindowHandler::ViewLinks views;
        for (int w = 0; w < 2; ++w) {
            auto [tx, rx] = vantel_core::chan::channel<WorkerMessage>();
            views.controls.push_back(std::move(tx));
            controls.push_back(std::move(rx));
        }
        // Made here and not in an initialiser list because the queues' sending ends have to exist
        // first; they are moved into the handler.
        rig = std::make_unique<HandlerRig>("pointer_controls", 2, Serve::Test, vantel_test_support::kRate,
                                           std::move(views), &clock);
        h().load_world(std::nullopt);
        (void)rig->waiting();
        module = h().world().panels.begin()->first;
        panel().widgets.clear();
        panel().belt_widgets.clear();
        // Cleared last, so that a dirty mark seen by a test comes from the test's own gesture and
        // not from the set-up.
        h().document().dirty_since.reset();
    }

    vantel::MyWindowHandler& h() { return rig->handler; }
    mp::ModulePanel& panel() { return h().world().panels.at(module); }
    vantel::graphics::Point origin() { return *panel().pos(); }

    // A widget of `spec`, `width` wide, in the middle of the panel.
    void place(const spec::WidgetSpec& s, WidgetKey key, float width = 40.0f, float height = 10.0f) {
        // The centre is what gets stored, so a widget 40 wide reaches 20 units to either side of
        // it. The key is the name by which a drag or a wheel hold later finds the widget again.
        const vantel::graphics::Point c{panel().size[0] / 2.0f, panel().size[1] / 2.0f};
        panel().widgets.push_back({s.realize(0, width, height, nullptr), std::nullopt, c, 0, std::move(key)});
    }
    vantel::graphics::Point centre() { return panel().widgets.at(0).centre; }
    // The pointer at a panel-local point (the window shows the canvas at zoom 1).
    void at(float x, float y) {
        // Panel-local to window: add the panel's origin, take away the pan. There is no scaling
        // step, so this holds at zoom 1 only.
        const auto o = origin();
        const auto pan = h().view().pan;
        h().on_mouse_move_impl(window, o.x + x - pan.x, o.y + y - pan.y);
        h().release_pointer(window);
    }
    // Presses and releases where the pointer last stood. The clock does not move, so a test that
    // wants time between clicks advances it itself.
    void click() {
        h().on_mouse_button_down_impl(window, MouseButton::left());
        h().release_pointer(window);
        h().on_mouse_button_up_impl(window, MouseButton::left());
        h().release_pointer(window);
    }
    // The parameter and layout writes the workers were sent since the last call.
    std::vector<WorkerMessage> sent() {
        // Empties both queues, so a discarded call throws away earlier writes before a step is
        // measured. Watch messages are dropped as they are not writes. The result lists all of the
        // first worker's messages before the second's, so it does not tell the order between
        // workers.
        std::vector<WorkerMessage> out;
        for (auto& rx : controls)
            while (auto m = rx.try_recv())
                if (!std::holds_alternative<WorkerMessage::Watch>(m->v)) out.push_back(std::move(*m));
        return out;
    }
    // Empty when the parameter has no value in the store.
    std::optional<ParamValue> stored(std::uint64_t p) { return h().world().params.get_param({module, ParamId{p}}); }
    // Goes straight to the store and sends the workers nothing; the cases that expect sent() to be
    // empty afterwards depend on that.
    void store(std::uint64_t p, ParamValue v) { h().world().params.set_param(module, ParamId{p}, std::move(v)); }
    // The wheel adjusts the control under the pointer.
    void adjusts() { h().files().settings.edit().pointer.control_wheel = vantel::config::ControlWheel::Adjusts; }
};

// Bound to parameter 900, the same one kKey names, so that the widget, its key and the stored
// value all agree.
spec::KnobSpec knob(KnobMode mode, float min, float max, float def) {
    spec::KnobSpec k;
    k.param = ParamId{900};
    k.mode = mode;
    k.range = {min, max};
    k.default_value = def;
    return k;
}

const WidgetKey kKey{ParamId{900}};

TEST(PointerSteps, ACaptionedSpinnerStepsByItsArrowsAndDragsInside) {
    using Spinner = vantel_panel_decl::decl::SlotControl::Spinner;
    struct Case {
        const char* what;
        std::uint16_t value;
        // The spinner is 40 wide, so 13 units from the right is 27 from the left. Less than 14
        // units from either edge is an arrow; what lies between is the drag area.
        float inside;  // from the spinner's left edge
        // Empty means that no message is sent and the stored value stays as it was.
        std::optional<std::uint16_t> written;
        bool held;
    } cases[] = {
        {"13 units in steps down", 7, 13.0f, 6, false},
        {"14 units in drags", 7, 14.0f, std::nullopt, true},
        {"13 units from the right steps up", 7, 40.0f - 13.0f, 8, false},
        {"at 65535 up changes nothing and writes nothing", 65535, 39.0f, std::nullopt, false},
        {"at 65535 down writes", 65535, 1.0f, 65534, false},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so that neither a held drag nor a queued message reaches the
        // next one.
        Rig r;
        // The range is the whole of a 16-bit value, so a step up from 65535 has to stop there and
        // must not wrap round to 0.
        r.place(spec::NumberSpinnerSpec{ParamId{900}, 0.0f, 65535.0f, Spinner::Form{Spinner::CaptionedHexU16{"Pos"}}},
                kKey);
        r.store(900, ParamValue::U16{c.value});
        // The left edge is 20 left of the centre: with `inside` at 13 the pointer stands 7 left of
        // the centre.
        r.at(r.centre().x - 20.0f + c.inside, r.centre().y);
        r.h().on_mouse_button_down_impl(r.window, MouseButton::left());
        EXPECT_EQ(r.h().dragging().has_value(), c.held) << c.what;
        const auto sent = r.sent();
        if (c.written) {
            EXPECT_EQ(r.stored(900), ParamValue{ParamValue::U16{*c.written}}) << c.what;
            // One message over both queues: a write goes to a single worker, not to each of them.
            ASSERT_EQ(sent.size(), 1u) << c.what;
            EXPECT_EQ(std::get<WorkerMessage::Param>(sent[0].v).value, ParamValue{ParamValue::U16{*c.written}});
            EXPECT_TRUE(r.h().document().dirty_since) << c.what;
        } else {
            EXPECT_TRUE(sent.empty()) << c.what;
            EXPECT_EQ(r.stored(900), ParamValue{ParamValue::U16{c.value}}) << c.what;
        }
    }
}

TEST(PointerSteps, AKnobResetsOnADoubleClickAndDragsOnTheThird) {
    Rig r;
    r.place(knob(KnobMode::Linear, 0.0f, 1.0f, 0.25f), kKey);
    r.store(900, ParamValue::F32{0.7f});
    r.at(r.centre().x, r.centre().y);
    r.click();
    EXPECT_EQ(r.stored(900), ParamValue{ParamValue::F32{0.7f}}) << "a single click writes nothing";
    r.clock.advance(100ms);
    // The second press comes 100 ms after the first click, close enough to count as a double
    // click. The button is still down when the checks run, which shows that the reset happens on
    // the press and takes no hold of the knob.
    r.h().on_mouse_button_down_impl(r.window, MouseButton::left());
    EXPECT_FALSE(r.h().dragging()) << "the double click resets without a drag";
    EXPECT_EQ(r.stored(900), ParamValue{ParamValue::F32{0.25f}});
    r.h().on_mouse_button_up_impl(r.window, MouseButton::left());
    r.clock.advance(100ms);

    // The third click holds the knob; dragging up turns it, the release marks the document.
    r.h().on_mouse_button_down_impl(r.window, MouseButton::left());
    // Another 100 ms later, yet this press is neither a second double click nor a reset: the
    // double click used up the count, and a new one starts here.
    ASSERT_TRUE(r.h().dragging());
    const auto* control = std::get_if<Dragging::Control>(&r.h().dragging()->v);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->key, kKey);
    EXPECT_TRUE(r.h().dragging()->holding(r.module, kKey));
    (void)r.sent();
    // Cleared together with the queues, so that the single message and the dirty mark below belong
    // to the drag and not to the reset before it.
    r.h().document().dirty_since.reset();
    // Window y grows downwards, so 20 less is a drag upwards.
    r.at(r.centre().x, r.centre().y - 20.0f);
    const auto turned = r.stored(900);
    ASSERT_TRUE(turned);
    // Just the direction is checked, so a change of drag sensitivity does not break this case.
    EXPECT_GT(turned->as_float(), 0.25f);
    EXPECT_EQ(r.sent().size(), 1u);
    r.h().on_mouse_button_up_impl(r.window, MouseButton::left());
    r.h().release_pointer(r.window);
    EXPECT_FALSE(r.h().dragging());
    EXPECT_TRUE(r.h().document().dirty_since);
}

TEST(PointerSteps, AControlWhoseWidgetWentIsLetGo) {
    Rig r;
    r.place(knob(KnobMode::Linear, 0.0f, 1.0f, 0.25f), kKey);
    r.store(900, ParamValue::F32{0.5f});
    // Copied while the widget exists: centre() reads the first widget, and at(0) would throw once
    // the list is cleared.
    const auto c = r.centre();
    r.at(c.x, c.y);
    r.h().on_mouse_button_down_impl(r.window, MouseButton::left());
    ASSERT_TRUE(r.h().dragging());
    // The widget goes while the button is still down. The drag holds a key and not a pointer, so
    // the next move can look it up and find nothing.
    r.panel().widgets.clear();
    // The same 20 units upwards would have turned a live knob, so the empty queues show that
    // nothing was written for the missing one.
    r.at(c.x, c.y - 20.0f);
    EXPECT_FALSE(r.h().dragging()) << "the move drops a gesture whose widget is gone";
    EXPECT_TRUE(r.sent().empty());
}

TEST(PointerSteps, TheWheelOverAKnobWritesOnlyChangesAndCarriesTheRemainder) {
    {
        // By default the wheel passes over controls to the canvas.
        Rig r;
        r.place(knob(KnobMode::Linear, 0.0f, 1.0f, 0.0f), kKey);
        r.store(900, ParamValue::F32{0.5f});
        r.at(r.centre().x, r.centre().y);
        // A negative y is a scroll up, away from the user.
        r.h().on_wheel_impl(Wheel{WheelKind::Notches, 0.0f, -1.0f});
        EXPECT_TRUE(r.sent().empty());
        // The zoom target is kept as a logarithm: 0 stands for zoom 1, and exp gives the factor.
        EXPECT_GT(std::exp(r.h().view().motion.zoom.target), 1.0f);
    }
    {
        Rig r;
        // Needed in the cases where the wheel should turn the knob; without it the event goes on
        // to the canvas.
        r.adjusts();
        r.place(knob(KnobMode::Linear, 0.0f, 1.0f, 0.0f), kKey);
        r.store(900, ParamValue::F32{1.0f});
        r.at(r.centre().x, r.centre().y);
        r.h().on_wheel_impl(Wheel{WheelKind::Notches, 0.0f, -1.0f});
        EXPECT_TRUE(r.sent().empty()) << "a knob at its maximum scrolled up writes nothing";
        EXPECT_EQ(r.stored(900), ParamValue{ParamValue::F32{1.0f}});
        // The knob takes the event even when it has nothing to change. If it passed it on,
        // reaching the maximum would suddenly start to zoom the canvas.
        EXPECT_FLOAT_EQ(std::exp(r.h().view().motion.zoom.target), 1.0f) << "and the canvas does not zoom";
    }
    {
        // An 8-bit knob over 0..100 steps once per 0.01 of travel: 2 px at sensitivity 0.5.
        Rig r;
        r.adjusts();
        r.place(knob(KnobMode::DiscreteU8, 0.0f, 100.0f, 0.0f), kKey);
        r.store(900, ParamValue::U8{10});
        r.at(r.centre().x, r.centre().y);
        // Two nudges of 0.4 make 0.8 and leave the value at 10; the third makes 1.2 and gives 11.
        // Each is too small to step by itself, so without a kept remainder a slow scroll would
        // never move the knob.
        for (int i = 0; i < 2; ++i) r.h().on_wheel_impl(Wheel{WheelKind::Pixels, 0.0f, -0.4f});
        EXPECT_EQ(r.stored(900), ParamValue{ParamValue::U8{10}});
        r.h().on_wheel_impl(Wheel{WheelKind::Pixels, 0.0f, -0.4f});
        EXPECT_EQ(r.stored(900), ParamValue{ParamValue::U8{11}}) << "the remainder carried the nudges to a step";
        // The hold records which control the remainder belongs to.
        ASSERT_TRUE(r.h().wheel_hold);
        EXPECT_EQ(r.h().wheel_hold->key, kKey);
    }
}

TEST(PointerSteps, ResizeSnapsThroughTheGestureAndCommitsLayoutWrites) {
    // A main axis from 2 to 3 cells (extents 56 and 88) on layout parameter 7, grip at the bottom.
    struct Case {
        // Panel-local. 60 is nearer to 56 and keeps 2 cells; 72 lies halfway between 56 and 88 and
        // already goes to 3; 500 is past the last extent and stays at 3.
        float x;
        std::optional<std::uint16_t> written;
    } cases[] = {{60.0f, std::nullopt}, {72.0f, 3}, {500.0f, 3}};
    for (const Case& c : cases) {
        Rig r;
        mp::ResizeSpec resize;
        // The two extents belong to 2 and 3 cells in that order, and the last number is the
        // current count.
        resize.axes.main = mp::ResizeSteps{{56.0f, 88.0f}, LayoutParamId{7}, 2, 3, 2};
        // Called with the steps of the drag to get the outline shown meanwhile. This one sets the
        // frame's width alone, as that is all the test reads. It dereferences `main`, so it suits
        // a panel that resizes along its main axis.
        resize.preview = std::make_shared<const mp::ResizePreview>(
            [](const mp::DraggedAxes& steps, const vantel_dsp::layout_ctx::UiConcepts&) {
                mp::PanelSkeleton s;
                s.frame.w = *steps.main == 3 ? 88.0f : 56.0f;
                return s;
            });
        r.panel().resize = resize;
        // A copy, because the panel is laid out again on release and its size may then differ.
        const auto size = r.panel().size;
        // One unit inside the bottom right corner, where the grip is.
        r.at(size[0] - 1.0f, size[1] - 1.0f);
        r.h().on_mouse_button_down_impl(r.window, MouseButton::left());
        ASSERT_TRUE(r.h().dragging()) << c.x;
        ASSERT_TRUE(std::holds_alternative<Dragging::Resize>(r.h().dragging()->v));
        r.at(c.x, size[1] - 1.0f);
        const auto& preview = std::get<Dragging::Resize>(r.h().dragging()->v).preview;
        // During the drag just the preview follows the pointer; the steps and the outline must
        // agree at each position.
        EXPECT_EQ(preview.steps.main, c.written.value_or(2)) << c.x;
        EXPECT_EQ(preview.skeleton.frame.w, c.written ? 88.0f : 56.0f) << c.x;
        (void)r.sent();
        // The release commits the step. The queue was emptied just before, so the message counted
        // below is the release's own.
        r.h().on_mouse_button_up_impl(r.window, MouseButton::left());
        const auto sent = r.sent();
        const auto stored = r.h().world().params.get_layout_param(r.module, LayoutParamId{7});
        if (c.written) {
            EXPECT_EQ(stored, ParamValue{ParamValue::U16{*c.written}}) << c.x;
            EXPECT_EQ(sent.size(), 1u) << c.x;
            // Laid out again at once and placed again where it stands.
            EXPECT_FALSE(r.panel().layout->stale) << c.x;
            EXPECT_TRUE(std::holds_alternative<mp::PanelPlacement::Landing>(r.panel().placement.v)) << c.x;
        } else {
            // Ending on the step it began with is no change: nothing is sent and the panel stays
            // settled instead of landing again.
            EXPECT_TRUE(sent.empty()) << c.x;
            EXPECT_TRUE(std::holds_alternative<mp::PanelPlacement::Settled>(r.panel().placement.v)) << c.x;
        }
        // The committed step becomes the current one, from which the next drag starts.
        EXPECT_EQ(r.panel().resize->axes.main->current, c.written.value_or(2));
    }
}

// The pointer over a panel's resize corner shows the arrow of the axes the panel resizes along,
// and leaving the corner brings the default back.
TEST(PointerSteps, AResizeCornerShowsTheArrowOfItsAxes) {
    using Icon = vantel::window_helper_shim::CursorIcon;
    // Used for either axis: the arrow depends on which axes are set, not on their extents.
    const mp::ResizeSteps steps{{56.0f, 88.0f}, LayoutParamId{7}, 2, 3, 2};
    struct Case {
        const char* what;
        bool main, cross, top;
        Icon shown;
    } cases[] = {
        {"width only", true, false, false, Icon::EastWestResize},
        {"height only", false, true, false, Icon::NorthSouthResize},
        {"both from the bottom", true, true, false, Icon::SouthEastResize},
        {"both from the top", true, true, true, Icon::NorthEastResize},
    };
    for (const Case& c : cases) {
        Rig r;
        mp::ResizeSpec resize;
        if (c.main) resize.axes.main = steps;
        if (c.cross) resize.axes.cross = steps;
        resize.mirrored = c.top;
        r.panel().resize = resize;
        const auto size = r.panel().size;
        // A mirrored panel has its grip at the top, so the pointer goes to 1 unit below the top
        // edge instead of 1 above the bottom.
        r.at(size[0] - 1.0f, c.top ? 1.0f : size[1] - 1.0f);
        // Searches the recorded calls from the newest back, passing over other kinds. A window
        // that was never given an icon counts as showing the default.
        const auto last_icon = [&] {
            for (auto call = r.window.calls.rbegin(); call != r.window.calls.rend(); ++call)
                if (call->kind == vantel::test::RecordingWindow::Call::Kind::CursorIcon) return call->icon;
            return Icon::Default;
        };
        EXPECT_EQ(last_icon(), c.shown) << c.what;
        // The arrow's call is still in the record, so this passes only if leaving the corner sets
        // the default anew.
        r.at(size[0] / 2.0f, size[1] / 2.0f);
        EXPECT_EQ(last_icon(), Icon::Default) << c.what;
    }
}

TEST(PointerSteps, BadgesNudgeByTheirModeAndResetToTheirRest) {
    using Mode = vantel::widgets::atten::AttenWidget::Mode;
    using Taper = vantel_dsp::AttenTaper;
    struct Case {
        const char* what;
        Mode mode;
        Taper taper;
        float value;
        // Negative is up and raises the value.
        float dy;  // logical pixels, down
        // Half the travel adds 0.5 on a linear taper: 0.2 becomes 0.7, and -0.2 becomes 0.3 with
        // no stop at zero. The knee puts 0.25 at half the travel, and a bipolar badge mirrors that
        // below zero.
        float expected;
    } cases[] = {
        // 100 px up at sensitivity 0.5: half the travel.
        {"unipolar linear", Mode::Unipolar, Taper{Taper::Linear{}}, 0.2f, -100.0f, 0.7f},
        {"bipolar linear crosses zero", Mode::Bipolar, Taper{Taper::Linear{}}, -0.2f, -100.0f, 0.3f},
        {"unipolar knee", Mode::Unipolar, Taper{Taper::Knee{0.5f, 0.25f}}, 0.0f, -100.0f, 0.25f},
        {"bipolar knee downwards", Mode::Bipolar, Taper{Taper::Knee{0.5f, 0.25f}}, 0.0f, 100.0f, -0.25f},
        {"no attenuator keeps its value", Mode::None, Taper{Taper::Linear{}}, 0.6f, -100.0f, 0.6f},
    };
    for (const Case& c : cases) {
        Rig r;
        // The cord ends at this panel's input 0, and the badge is kept in the view of the
        // destination panel under the cord's id.
        const CordId cord{vantel_core::ids::OutputAddr{ModuleId{41}, {0}}, vantel_core::ids::InputAddr{r.module, {0}}};
        vantel::widgets::atten::AttenWidget badge;
        badge.mode = c.mode;
        badge.taper = c.taper;
        badge.max = 1.0f;
        badge.value = c.value;
        badge.rest = 0.5f;
        r.panel().view.attens.insert_or_assign(cord, badge);
        // Emptied so that the last request found below was made by the drag.
        r.rig->requests.clear();
        // A drag of the badge moves it by the pointer's logical travel.
        r.at(100.0f, 100.0f);
        // The drag is set directly, without a press on the badge. The move before it matters: it
        // gives the position from which the travel is measured.
        r.h().dragging() = Dragging{Dragging::Badge{cord, r.module}};
        r.at(100.0f, 100.0f + c.dy);
        // One value in three places: the badge, the wiring and the request to the engine must
        // agree, or what is shown differs from what is heard. The badge without an attenuator also
        // sends a request, with its value unchanged.
        EXPECT_NEAR(r.panel().view.attens.at(cord).value, c.expected, 1e-5f) << c.what;
        EXPECT_NEAR(r.h().world().wiring.coef_of(cord), c.expected, 1e-5f) << c.what;
        ASSERT_FALSE(r.rig->requests.empty()) << c.what;
        const auto* sent = std::get_if<vantel::engine::EngineReq::CordCoef>(&r.rig->requests.back().req);
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->cord, cord);
        EXPECT_NEAR(sent->coef, c.expected, 1e-5f);
        // Let go first, so that the reset is tested with no drag in progress.
        r.h().dragging().reset();

        // Goes to the badge's own rest value, 0.5 here, in every mode of the table, even the one
        // that ignores the drag.
        r.h().reset_atten(r.module, cord);
        EXPECT_EQ(r.panel().view.attens.at(cord).value, 0.5f) << c.what;
    }
}

TEST(PointerSteps, ATitleOpensForEntryAndCommitsItsTextAsALayoutWrite) {
    Rig r;
    const WidgetKey key{vantel::widgets::BeltSlotKey{0}};
    vantel::widgets::title::Title title("Lead", LayoutParamId{3}, "Osc");
    r.panel().belt_widgets.push_back({vantel::widgets::widget::WidgetKind{title}, std::nullopt, {10, 10}, 0, key});
    r.at(10.0f, 10.0f);
    (void)r.h().press_belt_slot(r.module, key);
    // The slot's first press was made just before; 100 ms later the second counts as a double
    // click.
    r.clock.advance(100ms);
    // The press only returns what should follow. No entry is open until begin_panel_text is called
    // with it.
    const auto pressed = r.h().press_belt_slot(r.module, key);
    const auto* edit = std::get_if<vantel::MyWindowHandler::WidgetPress::EditText>(&pressed.follow_up);
    ASSERT_NE(edit, nullptr) << "a double click on a title of its own text edits it";
    r.h().begin_panel_text(*edit);
    ASSERT_TRUE(r.h().text_entry);
    // The field starts with the title's present text, not empty.
    EXPECT_EQ(r.h().text_entry->field.text(), "Lead");
    // Replaces the whole field in place of typing. The spaces around the word are there to show
    // that the commit trims them: "  Bass " is stored as "Bass".
    r.h().text_entry->field = vantel::widgets::text_field::TextField("  Bass ");
    r.h().commit_text();
    // Committing also closes the entry.
    EXPECT_FALSE(r.h().text_entry);
    EXPECT_EQ(r.h().world().params.get_layout_param(r.module, LayoutParamId{3}), ParamValue{ParamValue::Str{"Bass"}});
}

}  // namespace
