// The widget record, its keys, buttons, knobs, folding sections, plates and the icon widget.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/layout/widget_spec.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/fold.hpp"
#include "vantel/widgets/plate.hpp"
#include "vantel/widgets/random.hpp"
#include "vantel/widgets/widget.hpp"

namespace {

using namespace vantel::widgets;
using vantel::engine::ModuleWrite;
using vantel::graphics::Point;
using vantel::layout::widget_spec::ButtonSpec;
using vantel::layout::widget_spec::KnobSpec;
using vantel_core::ids::ModuleId;
using vantel_core::param::KnobMode;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using F32 = ParamValue::F32;
using U8 = ParamValue::U8;
using U16 = ParamValue::U16;

// Stands for a damaged stored value: drags must write nothing for it, and a draw or a swing must
// not pass it on.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds the write a test expects, so that whole writes are compared, the parameter id included
// and not just the value.
ModuleWrite param_write(std::uint64_t id, ParamValue v) {
    return ModuleWrite{ModuleWrite::Param{ParamId{id}, std::move(v)}};
}

// The parameter id is fixed at 5, which is why tests that use this helper look for writes and
// swings under ParamId{5}. The default is not checked against the range here, so a test may pass
// one outside it.
knob::RotaryKnob make_knob(KnobMode mode, float min, float max, float def = 0.0f) {
    KnobSpec s;
    s.param = ParamId{5};
    s.range = {min, max};
    s.default_value = def;
    s.mode = mode;
    s.label = "Cut";
    return s.build(0);
}

// Widens the two integer forms so that one float comparison serves each knob mode. std::get throws
// for a toggle write, so it must be given a parameter write.
float as_f32(const ModuleWrite& w) {
    const ParamValue& v = std::get<ModuleWrite::Param>(w.v).value;
    if (const auto* u = v.get_if<U16>()) return u->value;
    if (const auto* u = v.get_if<U8>()) return u->value;
    return v.as_float();
}

// --- keys and the record ------------------------------------------------------------------------

TEST(WidgetKey, EqualityAndHashAgree) {
    using D = WidgetKindDiscriminant;
    using DK = DisplayKindDiscriminant;
    const WidgetKey led_a{SlotKey{1, 2, D::Led, DK::Scope}};
    const WidgetKey led_b{SlotKey{1, 2, D::Led, DK::Spectrum}};  // the display field is not a led's
    const WidgetKey icon{SlotKey{1, 2, D::Icon, DK::Scope}};
    const WidgetKey scope{SlotKey{1, 2, D::Display, DK::Scope}};
    const WidgetKey spectrum{SlotKey{1, 2, D::Display, DK::Spectrum}};
    // The cases differ in one respect at a time: the widget kind, the display kind, the type of id
    // around the same number 3, the belt slot, or the two slot numbers swapped.
    struct Case {
        WidgetKey a, b;
        bool equal;
    } cases[] = {
        {led_a, led_b, true},
        {led_a, icon, false},
        {scope, spectrum, false},
        {WidgetKey{NoKey{}}, WidgetKey{NoKey{}}, true},
        {WidgetKey{ParamId{3}}, WidgetKey{ToggleId{3}}, false},
        {WidgetKey{ParamId{3}}, WidgetKey{ParamId{3}}, true},
        {WidgetKey{BeltSlotKey{0}}, WidgetKey{BeltSlotKey{1}}, false},
        {WidgetKey{SlotKey{1, 2, D::Led}}, WidgetKey{SlotKey{2, 1, D::Led}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal);
        // Hashes are compared for equal keys alone, because unequal keys are allowed to collide.
        // Two equal keys with different hashes would break lookups in the unordered containers.
        if (c.equal) {
            EXPECT_EQ(std::hash<WidgetKey>{}(c.a), std::hash<WidgetKey>{}(c.b));
        }
    }
    // Seven keys go in. The two LED keys merge, and so do the default key and the explicit NoKey,
    // which leaves five.
    const std::unordered_set<WidgetKey> set{led_a, led_b, icon, scope, spectrum, WidgetKey{}, WidgetKey{NoKey{}}};
    EXPECT_EQ(set.size(), 5u) << "the two LED keys are one";
}

TEST(WidgetRecord, DiscriminantsFollowTheKindsAndPrintTheirNames) {
    using vantel::layout::widget_spec::ScopeSpec;
    using vantel::layout::widget_spec::TitleSpec;
    using vantel::layout::widget_spec::WidgetSpec;
    // A discriminant is taken from the realized widget and not from its spec, so this also checks
    // that realize builds the matching kind.
    const auto knob = WidgetSpec{KnobSpec{}}.realize(0, 0, 0, nullptr).discriminant();
    const auto scope = WidgetSpec{ScopeSpec{}}.realize(0, 100, 40, nullptr).discriminant();
    EXPECT_EQ(debug_string(knob), "Knob");
    EXPECT_EQ(debug_string(scope), "Display(Scope)");
    EXPECT_EQ(debug_string(WidgetSpec{TitleSpec{"t"}}.realize(0, 0, 0, nullptr).discriminant()), "Title");
    EXPECT_EQ(knob.kind, WidgetKindDiscriminant::Knob);
    // Both are displays, so the comparison has to look at the display kind as well.
    EXPECT_FALSE(scope == (Discriminant{WidgetKindDiscriminant::Display, DisplayKindDiscriminant::Spectrum}));
}

// Opens widgets against a small parameter store. Each test gets its own fixture, so the generator
// starts at seed 42 and the swing map starts empty whichever tests ran before.
struct OpenFixture : ::testing::Test {
    static constexpr ModuleId kM{9};
    vantel::engine::ui_param_store::UiParamStore store;
    random::Random rng{42};
    knob::SwingMap swings;

    void SetUp() override {
        store.declare(kM, {});
        // The button test gives its toggle a default of off, so storing it as on makes a reset to
        // the default differ from the stored state. The 0.25 is what a randomised knob must swing
        // away from.
        store.set_param(kM, ParamId{5}, F32{0.25f});
        store.set_toggle(kM, ToggleId{2}, true);
    }
    // Mode 0 initialises, 1 randomises and 2 is the reset of a double click. The swing map and
    // generator are shared by the calls of one test, so a random open leaves its swing behind for
    // later checks.
    std::optional<ModuleWrite> open(const widget::WidgetKind& k, std::uint8_t mode) {
        return k.open(mode, vantel::engine::ui_param_store::Settings(store, kM), swings, rng);
    }
};

TEST_F(OpenFixture, KindsWithoutAWritableValueWriteNothing) {
    using namespace vantel::layout::widget_spec;
    // The range names parameter 5, which the fixture does hold, so its silence comes from its kind
    // and not from a missing value.
    const WidgetSpec silent[] = {
        TitleSpec{"x"},      IconSpec{},  LedSpec{},      ReadoutSpec{"00"}, RangeSpec{ParamId{5}, ParamId{5}},
        NumberSpinnerSpec{}, ScopeSpec{}, EnvelopeSpec{}, MachineSpec{},     ArrangementMatrixSpec{},
        MultiLedSpec{}};
    for (const auto& spec : silent)
        for (std::uint8_t mode : {0, 1, 2})
            EXPECT_EQ(open(spec.realize(0, 40, 40, nullptr), mode), std::nullopt) << spec.index();

    KnobSpec k;
    k.param = ParamId{5};
    k.range = {-1.0f, 1.0f};
    k.default_value = 0.5f;
    const auto knob = WidgetSpec{k}.realize(0, 0, 0, nullptr);
    EXPECT_EQ(open(knob, 0), param_write(5, F32{0.5f}));
    EXPECT_EQ(open(knob, 2), open(knob, 0)) << "a double-click reset is an initialise";
    EXPECT_TRUE(swings.empty()) << "resets start no swing";
    const auto random = open(knob, 1);
    ASSERT_TRUE(random);
    // The random value comes from a half-open range: the minimum can be drawn, the maximum cannot.
    EXPECT_GE(as_f32(*random), -1.0f);
    EXPECT_LT(as_f32(*random), 1.0f);
    // The count is asserted first, so that the lookup below reads an entry made by open and does
    // not create one.
    ASSERT_EQ(swings.count(ParamId{5}), 1u);
    EXPECT_EQ(swings[ParamId{5}], (knob::KnobSwing{0.25f, 0.0f})) << "the swing starts at the value shown";

    ButtonSpec b;
    b.toggle = ToggleId{2};
    b.default_on = false;
    const auto button = WidgetSpec{b}.realize(0, 0, 0, nullptr);
    // The store says on, but initialising writes the button's own default of off.
    EXPECT_EQ(open(button, 0), (ModuleWrite{ModuleWrite::Toggle{ToggleId{2}, false}}));
    EXPECT_EQ(open(button, 2), open(button, 0));
    int on = 0;
    // An even draw gives about 100 of 200 with a standard deviation near 7, so the limits of 60
    // and 140 are more than five deviations away. They catch a stuck or badly skewed draw without
    // depending on the exact sequence.
    for (int i = 0; i < 200; ++i) on += std::get<ModuleWrite::Toggle>(open(button, 1)->v).on ? 1 : 0;
    EXPECT_GT(on, 60);
    EXPECT_LT(on, 140);
}

TEST_F(OpenFixture, FadersAndSlidersWriteTheirFloats) {
    using namespace vantel::layout::widget_spec;
    FaderSpec f;
    f.param = ParamId{5};
    f.max = 2.0f;
    f.default_value = 1.0f;
    EXPECT_EQ(open(WidgetSpec{f}.realize(0, 8, 100, nullptr), 0), param_write(5, F32{1.0f}));
    SliderSpec s;
    s.param = ParamId{6};
    s.range = {-1.0f, 1.0f};
    s.default_value = 0.5f;
    // A neutral slider treats zero as its rest position: a double click writes 0 while
    // initialising still writes the default of 0.5. That is the one case in these tests where
    // modes 0 and 2 differ.
    s.neutral = true;
    const auto slider = WidgetSpec{s}.realize(0, 60, 8, nullptr);
    EXPECT_EQ(open(slider, 0), param_write(6, F32{0.5f}));
    EXPECT_EQ(open(slider, 2), param_write(6, F32{0.0f})) << "a slider from zero resets to zero on a double click";
}

TEST_F(OpenFixture, SelectorsWriteAnIndexAmongTheirChoices) {
    using namespace vantel::layout::widget_spec;
    // The third member is the default index and not a count, so modes 0 and 2 write 2. The index
    // is written as U8, the type that the selector reads back.
    CycleSelectorSpec c{std::nullopt, {"a", "b", "c", "d"}, 2, ParamId{7}};
    const auto sel = WidgetSpec{c}.realize(0, 36, 13, nullptr);
    EXPECT_EQ(open(sel, 0), param_write(7, U8{2}));
    EXPECT_EQ(open(sel, 2), open(sel, 0));
    std::set<std::uint8_t> seen;
    // 400 draws among four choices make a missing one very unlikely, and a set with exactly 0 to 3
    // rules out an index one past the end.
    for (int i = 0; i < 400; ++i) seen.insert(std::get<ModuleWrite::Param>(open(sel, 1)->v).value.get_if<U8>()->value);
    EXPECT_EQ(seen, (std::set<std::uint8_t>{0, 1, 2, 3})) << "four choices never give 4";
}

TEST(Button, AToggleWithoutAValueIsLeftAloneInEveryMode) {
    random::Random rng{1};
    const button::Button b = ButtonSpec{}.build(0);
    // Without a stored state even the modes that would not need it, such as writing the default,
    // return nothing, so a button that is not connected cannot create a toggle.
    for (std::uint8_t mode : {0, 1, 2}) EXPECT_EQ(b.open(mode, std::nullopt, rng), std::nullopt);
}

// --- knobs --------------------------------------------------------------------------------------

TEST(Knob, DragsFollowTheTravelRule) {
    // At sensitivity 1 a drag of 100 pixels covers the range, and upward movement, a negative dy,
    // raises the value. The U16 case: 0.26 pixels are 0.0026 of 1000, so 10 + 2.6 = 12.6 is
    // written as 13.
    struct Case {
        const char* what;
        KnobMode mode;
        float min, max;
        ParamValue value;
        float dy;
        // The first flag is Shift and the second Ctrl. Shift divides the travel by 10, so 10
        // pixels move 0.01 of the range; both together divide it by 100.
        knob::Fine fine;
        std::optional<float> expect;
    } cases[] = {
        {"100 px up sweeps the range", KnobMode::Linear, 0.0f, 2.0f, F32{0.0f}, -100.0f, {}, 2.0f},
        {"down past the end stops there", KnobMode::Linear, 0.0f, 2.0f, F32{1.0f}, 500.0f, {}, 0.0f},
        {"Shift is ten times finer", KnobMode::Linear, 0.0f, 1.0f, F32{0.0f}, -10.0f, {true, false}, 0.01f},
        {"Shift and Ctrl a hundred", KnobMode::Linear, 0.0f, 1.0f, F32{0.0f}, -100.0f, {true, true}, 0.01f},
        {"outside the range: no write", KnobMode::Linear, 0.0f, 1.0f, F32{1.5f}, -10.0f, {}, std::nullopt},
        {"not finite: no write", KnobMode::Linear, 0.0f, 1.0f, F32{kNaN}, -10.0f, {}, std::nullopt},
        {"no length: no write", KnobMode::Linear, 1.0f, 1.0f, F32{1.0f}, -10.0f, {}, std::nullopt},
        {"U16 rounds", KnobMode::DiscreteU16, 0.0f, 1000.0f, U16{10}, -0.26f, {}, 13.0f},
    };
    for (const auto& c : cases) {
        const knob::RotaryKnob k = make_knob(c.mode, c.min, c.max);
        // Starts at zero for each case, so that no fraction from an earlier knob moves this one.
        float residual = 0.0f;
        const auto w = k.handle_mouse_delta(c.value, residual, c.dy, 1.0f, c.fine);
        ASSERT_EQ(w.has_value(), c.expect.has_value()) << c.what;
        if (w) {
            EXPECT_NEAR(as_f32(*w), *c.expect, 1e-5f) << c.what;
        }
    }
}

// Feeds each written value back in, as a held knob does. The written value is already rounded, so
// without the residual each one-pixel move would start again from a whole number and the knob
// would stay at 4.
TEST(Knob, SlowDiscreteDragsStepOnceAndKeepTheFraction) {
    const knob::RotaryKnob k = make_knob(KnobMode::DiscreteU8, 0.0f, 10.0f);
    ParamValue v = U8{4};
    float residual = 0.0f;
    int steps = 0;
    // One step is a tenth of the travel, 10 px at sensitivity 1.
    for (int px = 0; px < 14; ++px) {
        const auto w = k.handle_mouse_delta(v, residual, -1.0f, 1.0f, {});
        ASSERT_TRUE(w) << "a held knob writes every move, changed or not";
        const ParamValue next = std::get<ModuleWrite::Param>(w->v).value;
        // Writes arrive on each move, so steps are counted by a changed value and not by the
        // number of writes.
        if (next != v) ++steps;
        v = next;
    }
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(v, ParamValue{U8{5}});
    // 4.5 rounds up to 5 at the fifth pixel; nine more pixels carry 0.04 of travel towards 6.
    EXPECT_NEAR(residual, 0.04f, 1e-4f);
}

TEST(Knob, ResetsAndDrawsClampAndRandomiseStaysInRange) {
    random::Random rng{7};
    knob::SwingMap swings;
    // The default of 400 is first held to the range at 300 and then to the largest U8, 255.
    // Without the second limit the conversion would not fit the stored type.
    const knob::RotaryKnob u8 = make_knob(KnobMode::DiscreteU8, 0.0f, 300.0f, 400.0f);
    EXPECT_EQ(u8.open(0, U8{0}, swings, rng), param_write(5, U8{255})) << "default clamped to the range, then to u8";
    const knob::RotaryKnob k = make_knob(KnobMode::Log, 1.0f, 100.0f, 10.0f);
    for (int i = 0; i < 50; ++i) {
        // The stored value is NaN on purpose: the new value does not need it, but the swing starts
        // from the value shown, so that start must be made finite.
        const float v = as_f32(k.open(1, F32{kNaN}, swings, rng));
        EXPECT_GE(v, 1.0f);
        EXPECT_LT(v, 100.0f);
        EXPECT_TRUE(std::isfinite(swings[ParamId{5}].from)) << "a swing never starts at NaN";
    }
    // The stored type is checked against the mode even when randomising, because the swing has to
    // read the old value.
    EXPECT_FATAL(k.open(1, U8{1}, swings, rng), "a Log knob reads U8(1)");
}

struct DrawFixture : ::testing::Test {
    vantel::fonts::Fonts fonts;
    vantel::theme::Theme theme;
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    // Kept below scene and shadows, since members are constructed in the order they are declared
    // and this one is built from both.
    vantel::surface::ScaledGraphics g{scene, shadows, 1.0f, 200, 200};

    // Counts fills whose brush is exactly this plain colour. The same colour with another alpha
    // does not match, and the scene gathers commands until it is reset, so a test that draws twice
    // must reset between.
    std::size_t fills_in(vantel::graphics::Color c) const {
        std::size_t n = 0;
        for (const auto& cmd : scene.commands())
            if (const auto* f = std::get_if<vantel::graphics::cmd::Fill>(&cmd))
                n += f->brush == vantel::graphics::Brush{c} ? 1 : 0;
        return n;
    }
    // Reads the scene's path elements one at a time and stops at the first coordinate that is NaN
    // or infinite. With no elements it returns true, so it means something only after a draw.
    bool finite_path() const {
        for (std::size_t i = 0; i < scene.element_count(); ++i) {
            const auto el = scene.path({static_cast<std::uint32_t>(i), 1})[0];
            for (const auto& p : el.p)
                if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        }
        return true;
    }
};

TEST_F(DrawFixture, KnobsDrawTrackArcAndPointerByTheirValue) {
    make_knob(KnobMode::Linear, 1.0f, 1.0f).draw(g, 50, 50, fonts, theme, F32{1.0f}, std::nullopt, false, false);
    EXPECT_TRUE(scene.commands().empty()) << "a range without length draws nothing";

    const auto cyan = theme.current.cyan;
    make_knob(KnobMode::Linear, -1.0f, 1.0f).draw(g, 50, 50, fonts, theme, F32{0.0f}, std::nullopt, false, false);
    EXPECT_EQ(fills_in(cyan), 0u) << "a bipolar knob at its centre has no arc";
    EXPECT_EQ(fills_in(theme.current.surface_mid), 1u) << "the track";
    // Without this the track and arc of the previous knob would be counted again.
    scene.reset();
    make_knob(KnobMode::Linear, -1.0f, 1.0f).draw(g, 50, 50, fonts, theme, F32{0.5f}, std::nullopt, false, false);
    EXPECT_EQ(fills_in(cyan), 1u);
    scene.reset();
    // Drawn at its minimum, this knob has no arc either, which the count of zero below confirms.
    // The finite check matters by itself, as a NaN angle could spread into the path unseen.
    make_knob(KnobMode::Linear, 0.0f, 1.0f).draw(g, 50, 50, fonts, theme, F32{kNaN}, std::nullopt, true, false);
    EXPECT_TRUE(finite_path()) << "a stored NaN draws at the minimum";
    EXPECT_EQ(fills_in(cyan), 0u);
    EXPECT_FATAL(make_knob(KnobMode::DiscreteU16, 0, 9).draw(g, 0, 0, fonts, theme, F32{1}, std::nullopt, 0, 0),
                 "a DiscreteU16 knob reads F32(1.0)");
}

// --- buttons ------------------------------------------------------------------------------------

TEST_F(DrawFixture, AnEmptyContentSizedButtonIsSixteenHighAndTakesFourMore) {
    ButtonSpec s;
    s.sized_by_content = true;
    const button::Button b = s.build(0);
    // With no label and no icon the content has no width, but the height stays at 16, so the half
    // extents are 0 and 8.
    EXPECT_EQ(b.effective_radius(fonts, 1.0f), (button::HalfExtents{0.0f, 8.0f}));
    struct Case {
        float px, py;
        bool inside;
    } cases[] = {{4.0f, 12.0f, true}, {-4.0f, -12.0f, true}, {4.01f, 0.0f, false}, {0.0f, 12.01f, false}};
    // The hit area adds 4 on each side of those half extents, which makes it 4 by 12 from the
    // centre with the edge included: 4 is inside and 4.01 is not. Without the extra, an empty
    // button could hardly be hit.
    for (const auto& c : cases) EXPECT_EQ(b.is_point_inside(c.px, c.py, 0, 0, fonts, 1.0f), c.inside) << c.px;

    ButtonSpec fixed;  // a declared body is hit exactly
    const button::Button f = fixed.build(1);
    // Half extents of 22 mean a body 44 square. No margin is added here, so 22 is inside and 22.5
    // already misses.
    EXPECT_EQ(f.effective_radius(fonts, 1.0f), (button::HalfExtents{22.0f, 22.0f}));
    EXPECT_TRUE(f.is_point_inside(22.0f, 22.0f, 0, 0, fonts, 1.0f));
    EXPECT_FALSE(f.is_point_inside(22.5f, 0.0f, 0, 0, fonts, 1.0f));
}

TEST_F(DrawFixture, ButtonBodiesMixTowardsTheLitColourByTheLamp) {
    const auto& c = theme.current;
    ButtonSpec s;
    s.label = "Go";
    button::Button b = s.build(0);
    // The button is passed as on while its lamp is at 0, and the body keeps the base colour. The
    // body thus follows the lamp and not the state flag.
    b.draw(g, 50, 50, fonts, theme, true, {1.2f, 0.0f, 0.0f}, false, false);
    EXPECT_EQ(fills_in(c.background), 1u) << "unlit: the base colour";
    scene.reset();
    b.draw(g, 50, 50, fonts, theme, true, {1.2f, 0.0f, 1.0f}, true, false);
    EXPECT_EQ(fills_in(c.bright_yellow), 1u) << "lit and hovered";
    scene.reset();
    // Changes the shape on the spec and builds again; the button b made earlier keeps its own
    // shape.
    s.shape = button::ButtonShape::Ghost;
    s.build(0).draw(g, 50, 50, fonts, theme, false, {}, false, false);
    // Both colours are summed, so a body in either one would fail the check.
    EXPECT_EQ(fills_in(c.background) + fills_in(c.bright_yellow), 0u) << "a ghost has no body";
}

// --- folds, plates, icons -----------------------------------------------------------------------

TEST(Folds, SectionsEaseOpenAndShut) {
    const int sections[] = {1, 2, 3};
    std::set<int> folded{2};
    // The set of folded sections belongs to the caller. Folds reads it here to start section 2
    // shut with openness 0, and toggle and unfold then edit the set that is passed to them.
    fold::Folds<int> f(sections, folded);
    EXPECT_TRUE(f.is_open(1));
    EXPECT_FALSE(f.is_open(2));
    EXPECT_EQ(f.openness(2), 0.0f);

    f.unfold(1, folded);
    EXPECT_EQ(folded, (std::set<int>{2})) << "unfolding an open section changes nothing";
    // Toggling changes the open state and the caller's set at once, while the openness begins at 0
    // and follows through advance. Code that asks is_open therefore sees the goal and not the
    // animation.
    f.toggle(2, folded);
    EXPECT_TRUE(f.is_open(2)) << "open at once";
    EXPECT_TRUE(folded.empty());
    // One sixtieth of a second updates the velocity first and then moves the value by the new
    // velocity: 5.371 / 60 = 0.0895. The other order would leave the openness at 0 after this
    // step.
    f.advance(1.0f / 60.0f);
    EXPECT_NEAR(f.spring(2).velocity, 5.371f, 1e-3f);
    EXPECT_NEAR(f.openness(2), 0.0895f, 1e-4f);
    f.toggle(3, folded);
    EXPECT_EQ(folded, (std::set<int>{3}));
    // Section 4 was not in the list given at construction. That is fatal, and no new section is
    // added.
    EXPECT_FATAL(f.toggle(4, folded), "a section folds that was given to fold");
}

TEST(Folds, ALongFrameIsSpentInSixtiethsAndStaysBounded) {
    const int sections[] = {1};
    std::set<int> folded{1};
    fold::Folds<int> once(sections, folded), stepped(sections, folded);
    // toggle edits the set it is given, so each Folds gets its own copy; with a shared one the
    // second toggle would meet a set already changed by the first.
    std::set<int> a = folded, b = folded;
    once.toggle(1, a);
    stepped.toggle(1, b);
    // Half a second is thirty sixtieths, so one long frame has to match the thirty short ones
    // below. A spring moved by 0.5 in a single step would land elsewhere.
    once.advance(0.5f);
    for (int i = 0; i < 30; ++i) stepped.advance(1.0f / 60.0f);
    EXPECT_NEAR(once.spring(1).value, stepped.spring(1).value, 1e-5f);
    EXPECT_NEAR(once.spring(1).velocity, stepped.spring(1).velocity, 1e-4f);
    EXPECT_LT(std::fabs(once.spring(1).value - 1.0f), 0.05f);
    // An endless frame cannot be spent in sixtieths, so the time taken from one frame has to be
    // limited for this to return at all.
    once.advance(std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isfinite(once.spring(1).value));
}

TEST(Plate, HandlesWithinReachAndTheFillUnderACurve) {
    // Handles 1 and 2 are both 5 away from the origin and the earlier one wins the tie. Handle 3,
    // at 7.01, is out of reach, and alone it gives no hit.
    const std::pair<int, Point> handles[] = {{1, {5, 0}}, {2, {0, 5}}, {3, {7.01f, 0}}};
    const auto hit = plate::handle_at<int>(handles, {0, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first, 1) << "of equally near handles the first";
    EXPECT_EQ(hit->second, (Point{5, 0}));
    const std::pair<int, Point> far[] = {{3, {7.01f, 0}}};
    EXPECT_FALSE(plate::handle_at<int>(far, {0, 0}));

    // Begins with one leftover triangle, so the size of 4 below shows that fill_under replaces the
    // contents and does not append to them.
    std::vector<plate::Triangle> tri{{}};
    // Each of the two segments gives two triangles down to the bottom at 20. The last point is
    // past the right limit of 15: its x is moved to 15 while its y stays 8, and no point is
    // interpolated on the curve.
    const Point curve[] = {{0, 10}, {10, 5}, {20, 8}};
    plate::fill_under(curve, 20, 15, tri);
    ASSERT_EQ(tri.size(), 4u);
    EXPECT_EQ(tri[2], (plate::Triangle{Point{10, 5}, Point{15, 8}, Point{15, 20}}));
    EXPECT_EQ(tri[3], (plate::Triangle{Point{10, 5}, Point{15, 20}, Point{10, 20}}));
    // A single point makes no segment, so the triangles of the previous call must be cleared as
    // well.
    const Point one[] = {{0, 10}};
    plate::fill_under(one, 20, 15, tri);
    EXPECT_TRUE(tri.empty());
}

TEST_F(DrawFixture, IconsFillTheirSquareOrStopPastTheCatalogue) {
    icon::IconWidget w{24.0f, 3, vantel::theme::ThemeColor::Red};
    w.draw(g, 50, 50, theme);
    // An icon may fill some layers in the full colour and others at a fifth of its alpha, so
    // either kind counts as having drawn.
    EXPECT_GT(fills_in(theme.current.red) + fills_in(theme.current.red.times_alpha(0.2f)), 0u);
    // The number is a plain field that can be set to anything; the check against the catalogue
    // comes when the icon is drawn.
    w.icon = 1518;
    EXPECT_FATAL(w.draw(g, 50, 50, theme), "an icon number lies inside the catalogue");
}

}  // namespace
