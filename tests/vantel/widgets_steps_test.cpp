// Presses and wheel steps on panel widgets, written through a recording router.
#include <gtest/gtest.h>

#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel/config/config.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/layout/widget_spec.hpp"
#include "vantel/widgets/control_steps.hpp"
#include "vantel/widgets/random.hpp"
#include "vantel/widgets/widget.hpp"

namespace {

using namespace vantel::widgets;
using namespace vantel::layout::widget_spec;
using steps::Hand;
using steps::PressOutcome;
using vantel::engine::ModuleWrite;
using vantel::input::wheel::Wheel;
using vantel::input::wheel::WheelKind;
using vantel_core::ids::ModuleId;
using vantel_core::param::ParamValue;
using F32 = ParamValue::F32;
using U8 = ParamValue::U8;
using U16 = ParamValue::U16;

// Stands in for the real router: it keeps writes in order and does not apply them to the store. A
// test that wants a later step to start from a written value has to set that value in the store
// itself.
struct Recording final : steps::Writes {
    std::vector<std::pair<ModuleId, ModuleWrite>> writes;
    // The answer returned for each write. A press passes it on, which is how setting it to true
    // yields Wrote{true}.
    bool recompute = false;
    bool write(ModuleId m, const ModuleWrite& w) override {
        writes.emplace_back(m, w);
        return recompute;
    }
    // Both parameter entry points funnel into write(), so a test finds their writes in the one
    // list whichever of them the code under test calls.
    bool param(ModuleId m, ParamId p, ParamValue v) override { return write(m, {ModuleWrite::Param{p, v}}); }
    bool write_param(ModuleId m, ParamId p, ParamValue v) override { return write(m, {ModuleWrite::Param{p, v}}); }
};

// Members are initialised in declaration order, so settings has to follow store, and cx has to
// follow the settings, swings, rng and router it is built from.
struct Steps : ::testing::Test {
    static constexpr ModuleId kM{3};
    vantel::engine::ui_param_store::UiParamStore store;
    vantel::engine::ui_param_store::Settings settings{store, kM};
    knob::SwingMap swings;
    random::Random rng{5};
    Recording router;
    steps::Context cx{kM, settings, swings, rng, router};
    vantel::config::Pointer pointer;

    // Runs before each test body, so the module is already declared when a test sets its first
    // value.
    void SetUp() override { store.declare(kM, {}); }

    // Puts the widget's centre at (100, 100). A widget 80 wide therefore spans x 60 to 140, and
    // the pointer positions in the tests are to be read against those edges.
    static widget::Widget placed(const WidgetSpec& spec, WidgetKey key) {
        return widget::Widget{spec.realize(0, 80, 10, nullptr), std::nullopt, {100, 100}, 0, key};
    }
    // Parameter 1 serves both as the knob's value and as its key, so the store value set for
    // ParamId{1} is the one the knob starts from.
    static widget::Widget knob_widget(KnobMode mode, float min, float max, float def) {
        KnobSpec k;
        k.param = ParamId{1};
        k.mode = mode;
        k.range = {min, max};
        k.default_value = def;
        return placed(k, WidgetKey{ParamId{1}});
    }
};

TEST_F(Steps, AKnobIsHeldOrResetByItsDoubleClick) {
    // The stored 0.7 differs from the default 0.25, so the reset by double click is a real change
    // and produces a write.
    store.set_param(kM, ParamId{1}, F32{0.7f});
    const auto w = knob_widget(KnobMode::Linear, 0.0f, 1.0f, 0.25f);
    // Press, double click, third press: the handler's detector answers false, true, false.
    EXPECT_EQ(steps::press_widget(w, {100, 100}, false, cx), (PressOutcome{PressOutcome::Held{Hand{Hand::Knob{}}}}));
    EXPECT_TRUE(router.writes.empty());
    router.recompute = true;
    EXPECT_EQ(steps::press_widget(w, {100, 100}, true, cx), (PressOutcome{PressOutcome::Wrote{true}}));
    ASSERT_EQ(router.writes.size(), 1u);
    EXPECT_EQ(router.writes[0].second, (ModuleWrite{ModuleWrite::Param{ParamId{1}, F32{0.25f}}}));
    // Outcome index 1 is a write and index 2 a hold. The write count checked next stays at 1, so
    // this press starts a drag without resetting the knob again.
    EXPECT_EQ(steps::press_widget(w, {100, 100}, false, cx).v.index(), 2u) << "the third click drags again";
    EXPECT_EQ(router.writes.size(), 1u);
}

TEST_F(Steps, ButtonsFlipAndOtherKindsTakeNothing) {
    store.set_toggle(kM, ToggleId{4}, true);
    ButtonSpec b;
    b.toggle = ToggleId{4};
    const auto button = placed(b, WidgetKey{ToggleId{4}});
    // The double-click flag is true here and false for the belt slot, yet both presses write: a
    // button flips on each press, unlike a knob, which treats the second click as a reset.
    EXPECT_EQ(steps::press_widget(button, {100, 100}, true, cx).v.index(), 1u);
    EXPECT_EQ(steps::press_belt_slot(button, {100, 100}, false, cx).v.index(), 1u);
    ASSERT_EQ(router.writes.size(), 2u);
    EXPECT_EQ(router.writes[0].second, (ModuleWrite{ModuleWrite::Toggle{ToggleId{4}, false}}));

    // A title pressed as an ordinary widget does nothing. The same kind of widget does respond
    // when pressed through press_belt_slot, as the belt title test shows.
    for (const WidgetSpec& spec : {WidgetSpec{LedSpec{}}, WidgetSpec{ReadoutSpec{"0"}}, WidgetSpec{TitleSpec{"t"}}})
        EXPECT_EQ(steps::press_widget(placed(spec, {}), {100, 100}, false, cx), PressOutcome{});
    EXPECT_EQ(router.writes.size(), 2u);
}

TEST_F(Steps, BeltTitlesGrabEditOrFoldByTheirText) {
    const auto fixed = placed(TitleSpec{"Mix"}, WidgetKey{BeltSlotKey{0}});
    // The title has no text of its own, only a binding with a fallback. The binding is what turns
    // a double click from folding the section into editing the title.
    TitleSpec bound{"", TitleBinding{vantel_core::param::LayoutParamId{2}, "Mix"}};
    const auto editable = placed(bound, WidgetKey{BeltSlotKey{0}});
    EXPECT_EQ(steps::press_belt_slot(fixed, {}, false, cx), (PressOutcome{PressOutcome::GrabPanel{}}));
    EXPECT_EQ(steps::press_belt_slot(fixed, {}, true, cx), (PressOutcome{PressOutcome::ToggleSection{}}));
    EXPECT_EQ(steps::press_belt_slot(editable, {}, true, cx), (PressOutcome{PressOutcome::EditTitle{}}));
}

TEST_F(Steps, ARangeIsTakenByTheEndNearerThePointer) {
    store.set_param(kM, ParamId{1}, F32{0.2f});
    store.set_param(kM, ParamId{2}, F32{0.6f});
    RangeSpec r{ParamId{1}, ParamId{2}, 80, 10, {0.0f, 1.0f}, false};
    const auto w = placed(r, WidgetKey{ParamId{1}});
    // The track runs from x 60 to 140; the handles' midpoint 0.4 lies at x 92.
    EXPECT_EQ(steps::press_widget(w, {91, 100}, false, cx), (PressOutcome{PressOutcome::Held{Hand{Hand::Range{}}}}));
    // A pointer exactly on the midpoint takes the upper end. One pixel to the left, at 91, it
    // takes the lower one, which is the default Range{}.
    EXPECT_EQ(steps::press_widget(w, {92, 100}, false, cx),
              (PressOutcome{PressOutcome::Held{Hand{Hand::Range{true}}}}));
    Hand high{Hand::Range{true}};
    // 400 px to the left is five times the track's width, enough to carry the upper end past the
    // lower one. It is held at 0.2, the lower end's value, so the ends cannot cross.
    const auto moved = steps::nudge_kind(w, high, {false, 0, -400.0f, 0.0f}, settings, pointer, {});
    EXPECT_EQ(moved, (std::pair<ParamId, ParamValue>{ParamId{2}, F32{0.2f}})) << "the upper end stops at the lower";
    store.set_param(kM, ParamId{2}, F32{0.2f});
    // With both ends at 0.2 the same nudge changes nothing, and the answer is no value rather than
    // the same value again.
    EXPECT_EQ(steps::nudge_kind(w, high, {false, 0, -400.0f, 0.0f}, settings, pointer, {}), std::nullopt);
}

TEST_F(Steps, CaptionedSpinnersStepByTheirArrowsAndDragElsewhere) {
    using Spinner = vantel_panel_decl::decl::SlotControl::Spinner;
    NumberSpinnerSpec s{ParamId{1}, 0.0f, 65535.0f, Spinner::Form{Spinner::CaptionedHexU16{"Pos"}}};
    const auto w = placed(s, WidgetKey{ParamId{1}});  // 80 wide around x 100: edges at 60 and 140
    // The left edge. The arrows take the outer 13 px at either side, boundary included: x 73 steps
    // down, 74 begins a drag and 127 steps up.
    const float left = 100.0f - 40.0f;
    store.set_param(kM, ParamId{1}, U16{7});
    struct Case {
        float x;
        std::size_t outcome;  // 1 wrote, 2 held
        std::optional<ParamValue> write;
    } cases[] = {
        {left + 13.0f, 1, U16{6}},
        {left + 14.0f, 2, std::nullopt},
        {left + 80.0f - 13.0f, 1, U16{8}},
    };
    for (const auto& c : cases) {
        // Only the recorded writes are cleared. The store still holds 7, because the recorder
        // applies nothing, so the right arrow gives 8 rather than stepping back from 6 to 7.
        router.writes.clear();
        EXPECT_EQ(steps::press_widget(w, {c.x, 100}, false, cx).v.index(), c.outcome) << c.x;
        if (c.write) {
            ASSERT_EQ(router.writes.size(), 1u);
            EXPECT_EQ(router.writes[0].second, (ModuleWrite{ModuleWrite::Param{ParamId{1}, *c.write}}));
        } else {
            EXPECT_TRUE(router.writes.empty());
        }
    }
    router.writes.clear();
    // At the top of the range the up arrow must not wrap round to 0. The down arrow still works
    // from there and gives 65534.
    store.set_param(kM, ParamId{1}, U16{65535});
    EXPECT_EQ(steps::press_widget(w, {left + 79.0f, 100}, false, cx), PressOutcome{}) << "no change, no write";
    EXPECT_TRUE(router.writes.empty());
    EXPECT_EQ(steps::press_widget(w, {left + 1.0f, 100}, false, cx).v.index(), 1u);
    EXPECT_EQ(router.writes.at(0).second, (ModuleWrite{ModuleWrite::Param{ParamId{1}, U16{65534}}}));
}

TEST_F(Steps, SelectorsAreHeldUnlessLockedAndNudgeByIndex) {
    CycleSelectorSpec c{std::nullopt, {"a", "b", "c"}, 0, ParamId{1}};
    const auto sel = placed(c, WidgetKey{ParamId{1}});
    store.set_param(kM, ParamId{1}, U8{1});
    EXPECT_EQ(steps::press_widget(sel, {100, 100}, false, cx),
              (PressOutcome{PressOutcome::Held{Hand{Hand::Selector{}}}}));
    EXPECT_EQ(steps::press_belt_slot(sel, {100, 100}, false, cx).v.index(), 2u);
    // A locked selector gives the empty outcome: it is neither held nor written.
    c.locked = true;
    EXPECT_EQ(steps::press_widget(placed(c, {}), {100, 100}, false, cx), PressOutcome{});

    Hand h{Hand::Selector{}};
    const steps::Amount up{true, 1, -12.0f, -12.0f};
    // One notch moves one choice, 1 to 2. The -12 px that come with it do not add to the step.
    EXPECT_EQ(steps::nudge_kind(sel, h, up, settings, pointer, {}),
              (std::pair<ParamId, ParamValue>{ParamId{1}, U8{2}}));
    store.set_param(kM, ParamId{1}, U8{2});
    EXPECT_EQ(steps::nudge_kind(sel, h, up, settings, pointer, {}), std::nullopt) << "the last choice stays";
    // Trackpad pixels, 20 px a choice at sensitivity 1: 30 px down from 2 reaches 0.5, which
    // rounds to 1 and leaves a drift of -0.5; 10 px more reach 0.
    pointer.selector_sensitivity = 1.0f;
    Hand drift{Hand::Selector{}};
    EXPECT_EQ(steps::nudge_kind(sel, drift, {false, 0, 0.0f, 30.0f}, settings, pointer, {}),
              (std::pair<ParamId, ParamValue>{ParamId{1}, U8{1}}));
    EXPECT_EQ(drift, Hand{Hand::Selector{-0.5f}});
    // nudge_kind returns the new value without storing it, so the test stores choice 1 before
    // nudging again. The next result is then 1 - 0.5 carried - 10/20 = 0.
    store.set_param(kM, ParamId{1}, U8{1});
    EXPECT_EQ(steps::nudge_kind(sel, drift, {false, 0, 0.0f, 10.0f}, settings, pointer, {}),
              (std::pair<ParamId, ParamValue>{ParamId{1}, U8{0}}));
}

TEST_F(Steps, SpinnersNudgeByNotchOrByTwentyPixels) {
    using Spinner = vantel_panel_decl::decl::SlotControl::Spinner;
    NumberSpinnerSpec d{ParamId{1}, 0.0f, 10.0f, Spinner::Form{Spinner::Decimal{2, 0.1f, 1.0f, 12.0f}}};
    const auto w = placed(d, WidgetKey{ParamId{1}});
    store.set_param(kM, ParamId{1}, F32{1.0f});
    // The side of the centre picks which of two step sizes the drag uses: 0.1 for hand 0 on the
    // left, 1.0 for hand 1 on the right. A pointer exactly on the centre counts as right.
    EXPECT_EQ(steps::take_hand(w, {90, 100}, w.centre, settings), Hand{Hand::Spinner{0}}) << "left of the centre";
    EXPECT_EQ(steps::take_hand(w, {100, 100}, w.centre, settings), Hand{Hand::Spinner{1}});
    Hand primary{Hand::Spinner{0}};
    const auto moved = steps::nudge_kind(w, primary, {false, 0, 0.0f, -45.0f}, settings, pointer, {});
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->second.as_float(), 1.2f, 1e-5f) << "45 px up at sensitivity 1: two steps of 0.1";
    EXPECT_EQ(primary, (Hand{Hand::Spinner{0, 5.0f}})) << "and 5 px carried";
    Hand secondary{Hand::Spinner{1}};
    // The store still holds 1.0, since the previous nudge was only returned. One notch with the
    // coarser step of 1.0 therefore gives 2.0, whatever its pixel distance.
    EXPECT_EQ(steps::nudge_kind(w, secondary, {true, 1, 0.0f, -12.0f}, settings, pointer, {}),
              (std::pair<ParamId, ParamValue>{ParamId{1}, F32{2.0f}}));
    // The two halves step by different amounts, so pixels left over from one are not carried into
    // the other.
    EXPECT_FALSE(Hand{Hand::Spinner{0}}.carries(Hand{Hand::Spinner{1}}));
}

TEST_F(Steps, WheelNudgesWriteOnlyChanges) {
    // A notch up as the wheel hands it over: a drag up and right of the control wheel step.
    vantel::input::wheel::NotchCoalescer notches;
    // A wheel delta of -1 is a notch up and comes out as step +1. Upward movement is negative in y
    // but raises the value.
    const auto wheel_up = vantel::input::nudge::wheel_amount(Wheel{WheelKind::Notches, 0.0f, -1.0f}, notches, {},
                                                             pointer.control_wheel_step, 1);
    EXPECT_EQ(wheel_up.step, 1);

    store.set_param(kM, ParamId{1}, F32{1.0f});
    const auto full = knob_widget(KnobMode::Linear, 0.0f, 1.0f, 0.0f);
    Hand hand{Hand::Knob{}};
    EXPECT_EQ(steps::nudge_widget(full, hand, wheel_up, store, kM, pointer, {}, router), steps::Nudged{})
        << "a knob at its maximum scrolled up writes nothing";
    EXPECT_TRUE(router.writes.empty());

    // An 8-bit knob over 0..100 steps once per 0.01 of travel: 2 px at sensitivity 0.5.
    store.set_param(kM, ParamId{1}, U8{10});
    const auto u8 = knob_widget(KnobMode::DiscreteU8, 0.0f, 100.0f, 0.0f);
    Hand small = steps::hand_for(std::nullopt, kM, WidgetKey{ParamId{1}}, Hand{Hand::Knob{}});
    // Each nudge is 0.4 px, or 0.2 of a step. The running totals are 0.2, 0.4 and 0.6, and only
    // the last rounds up to a whole step, so 10 becomes 11 on the third call. The same hand has to
    // be passed each time, because it holds the remainder.
    const steps::Amount nudge{false, 0, 0.0f, -0.4f};
    EXPECT_FALSE(steps::nudge_widget(u8, small, nudge, store, kM, pointer, {}, router).wrote);
    EXPECT_FALSE(steps::nudge_widget(u8, small, nudge, store, kM, pointer, {}, router).wrote);
    const auto third = steps::nudge_widget(u8, small, nudge, store, kM, pointer, {}, router);
    EXPECT_TRUE(third.wrote) << "the remainder carried the small nudges to a step";
    ASSERT_EQ(router.writes.size(), 1u);
    EXPECT_EQ(router.writes[0].second, (ModuleWrite{ModuleWrite::Param{ParamId{1}, U8{11}}}));

    // The held hand, with its remainder of 0.25, is reused only for the same module, the same key
    // and the same kind of hand. With another key or another kind the fresh hand is returned, so a
    // remainder cannot leak into a different control.
    const steps::WheelHold hold{kM, WidgetKey{ParamId{1}}, Hand{Hand::Knob{0.25f}}};
    EXPECT_EQ(steps::hand_for(hold, kM, WidgetKey{ParamId{1}}, Hand{Hand::Knob{}}), hold.hand);
    EXPECT_EQ(steps::hand_for(hold, kM, WidgetKey{ParamId{2}}, Hand{Hand::Knob{}}), Hand{Hand::Knob{}});
    EXPECT_EQ(steps::hand_for(hold, kM, WidgetKey{ParamId{1}}, Hand{Hand::Slider{}}), Hand{Hand::Slider{}});

    // A hand must match the kind of widget it moves. A mismatch stops the program, and the message
    // names the hand first, then the widget.
    Hand wrong{Hand::Fader{}};
    EXPECT_FATAL(steps::nudge_kind(u8, wrong, nudge, settings, pointer, {}),
                 "internal error: entered unreachable code: Fader holds a Knob");
}

}  // namespace
