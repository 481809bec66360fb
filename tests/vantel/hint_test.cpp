/*
 * Drives the hint card from the hovered thing to the drawn pixels. current_target picks what to
 * hint from the hover, the title bar, the panels and the open menu; advance times the rest on that
 * target and keeps the result in a HintState; text_of finds the words and card_rect the place. The
 * state carries over from call to call, so the timing tests depend on the order and the dt of
 * their calls: the first one on a new target only starts the wait. The tests of targets, texts and
 * places call those functions directly and run no frames.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/fonts.hpp"
#include "support/golden.hpp"
#include "vantel/config/config.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/hint/hint.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/menu.hpp"

using namespace vantel::hint;
using vantel::canvas::hover::Hover;
using vantel::canvas::hover::HoveredWidget;
using vantel::titlebar::HitCode;
using vantel::titlebar::TitlebarHit;
using vantel::widgets::WidgetKey;

namespace {

vantel::fonts::Fonts& fonts() { return vantel::test::shared_fonts(); }

// One window's frames: the surface each frame draws on, its hover, the title bar's hinted button
// and the settings; `frame` runs the hint's stage and tells whether it drew a card.
struct Window {
    float w, h, scale;
    vantel::theme::Theme theme;
    vantel::elevation::ShadowRenderer shadows;
    vantel::graphics::Scene scene;
    vantel::fonts::TextBatch batch;
    const vantel::fonts::TextSettings text_settings;
    // Members are built in the order they are declared, so the scene and the shadows that g is
    // given must stay above it.
    vantel::surface::ScaledGraphics g;
    vantel::config::General settings;
    Hover hover;
    std::optional<TitlebarHit> titlebar;
    Point pointer{700, 500};
    HintState state;

    explicit Window(float width = 800, float height = 600, float s = 1.0f)
        : w(width), h(height), scale(s), g(scene, shadows, s, width, height) {
        g.set_text(batch, text_settings);
        // Set here so that no test rests on the default of the switch. The delay is left at its
        // default, which the first test pins between 0.375 s, too short, and 0.4375 s, long
        // enough.
        settings.show_hints = true;
        shadows.begin_frame({}, theme, s, w, h);
    }
    bool frame(float dt) {
        // The result is read from the scene's commands, so the last frame's card must be cleared
        // first, or a frame that draws nothing would still count as drawn.
        scene.reset();
        update_and_draw_hint(state, g, fonts(), theme,
                             {.dt = dt,
                              .hover = hover,
                              .titlebar_hinted = titlebar,
                              .settings = settings,
                              .pointer = pointer,
                              .window_w = w,
                              .window_h = h,
                              .scale_factor = scale});
        return !scene.commands().empty();
    }
};

const TitlebarHit kBadge{HitCode::OversamplingBadge, 0};
constexpr float kStep = 1.0f / 16.0f;  // exact in binary, so the rest adds up without drift

// The numbers need no panel or widget behind them: advance and same work on the identities alone.
Target widget(std::uint64_t module, std::uint64_t param) {
    return Target{Target::Widget{ModuleId{module}, WidgetKey{vantel_core::param::ParamId{param}}}};
}

}  // namespace

// The wait is counted in steps of 0.0625 s after the first frame: six make 0.375 s, still short of
// the delay, and the seventh makes 0.4375 s. Once the target is left, the level falls from 1 to 0
// in 0.05 s, so the first frame of 0.025 s still draws at half level and the second draws nothing.
TEST(Hint, ShowsOnTheFirstFrameAfterTheDelayAndGoesAFifthOfATenthAfterLeaving) {
    Window win;
    win.titlebar = kBadge;
    EXPECT_FALSE(win.frame(kStep)) << "the first frame only starts the wait";
    for (int i = 1; i <= 6; ++i) EXPECT_FALSE(win.frame(kStep)) << "rested " << i * kStep << " s";
    EXPECT_TRUE(win.frame(kStep)) << "rested 0.4375 s";
    EXPECT_TRUE(win.state.shown);
    for (int i = 0; i < 4; ++i) win.frame(kStep);
    EXPECT_EQ(win.state.level, 1.0f);

    win.titlebar.reset();
    EXPECT_TRUE(win.frame(0.025f)) << "half way down, still drawn";
    EXPECT_FALSE(win.frame(0.025f));
    EXPECT_EQ(win.state.level, 0.0f);
    EXPECT_FALSE(win.state.target) << "dropped once the card is gone";

    // Resting exactly the delay is enough.
    HintState exact;
    // The first call starts the wait and the next two add 0.2 s each. Doubling a float is exact,
    // so the sum is 0.4f itself and the delay is met with nothing to spare; a test for strictly
    // more than the delay would fail here.
    advance(exact, widget(1, 0), 0.0f, 400);
    advance(exact, widget(1, 0), 0.2f, 400);
    advance(exact, widget(1, 0), 0.2f, 400);
    EXPECT_TRUE(exact.shown);

    // The delay is the setting's.
    win.settings.hint_delay_ms = 100;
    // The target was dropped with the card above, so the badge starts a new wait: 0.0625 s is
    // short of 0.1 s and 0.125 s is past it.
    win.titlebar = kBadge;
    win.frame(kStep);
    EXPECT_FALSE(win.frame(kStep));
    EXPECT_TRUE(win.frame(kStep)) << "rested 0.125 s";
}

TEST(Hint, ANewTargetWhileACardIsUpShowsAtOnceAndOneAfterItGoneWaitsAgain) {
    HintState s;
    advance(s, widget(1, 0), 0.0f, 400);
    advance(s, widget(1, 0), 0.4f, 400);
    ASSERT_TRUE(s.shown);
    advance(s, widget(1, 0), 0.05f, 400);
    // The new target comes with one step of 0.0625 s, far less than the delay, so the card can
    // only be up because it was up already for the widget before.
    advance(s, widget(2, 0), kStep, 400);
    EXPECT_TRUE(s.shown) << "no second wait";
    EXPECT_TRUE(s.target->same(widget(2, 0)));

    // Off the targets until the card is gone, then on a new one: the full wait.
    advance(s, std::nullopt, 0.05f, 400);
    ASSERT_FALSE(s.target);
    // The time of this first call must not count. If it did, the next call would bring the rest to
    // 0.0625 + 0.375 = 0.4375 s and the card would show; without it the rest is 0.375 s, below the
    // 400 ms.
    advance(s, widget(3, 0), kStep, 400);
    EXPECT_FALSE(s.shown);
    advance(s, widget(3, 0), 0.375f, 400);
    EXPECT_FALSE(s.shown);
}

TEST(Hint, WithHintsOffNothingShowsAndAStoredTargetIsDropped) {
    Window win;
    win.titlebar = kBadge;
    // The card appears on the eighth frame and four more bring it to full level, as in the first
    // test, so the fade below starts from exactly 1.
    for (int i = 0; i < 12; ++i) win.frame(kStep);
    ASSERT_EQ(win.state.level, 1.0f);
    win.settings.show_hints = false;
    // The badge is still hinted by the title bar, yet the card fades over the same 0.05 s as if
    // the pointer had left. The twenty frames after that add up to 1.25 s, well past the delay, so
    // a wait that was still running would show itself.
    win.frame(0.025f);
    win.frame(0.025f);
    EXPECT_FALSE(win.state.target);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(win.frame(kStep));
    EXPECT_FALSE(win.state.target);
}

TEST(Hint, OnlyTheOversamplingBadgeOfTheTitleBarHintsAndOnlyBesideTheCanvasItems) {
    Window win;
    const vantel::config::General on = win.settings;
    // No panels and no menu are passed, so a hovered widget or menu row can give no target of its
    // own here. An empty result for those two therefore means that they hold back the badge even
    // when they have nothing to say.
    auto target_for = [&](const Hover& hover, std::optional<TitlebarHit> bar, bool screen) {
        return current_target({.hover = hover, .titlebar_hinted = bar, .screen_open = screen, .settings = on});
    };
    const Hover nothing{}, body{Hover::PanelBody{ModuleId{1}}},
        corner{Hover::PanelItem{HoveredWidget{HoveredWidget::ResizeCorner{}}, ModuleId{1}}},
        knob{Hover::PanelItem{HoveredWidget{HoveredWidget::Widget{}}, ModuleId{1}}}, row{Hover::MenuRow{0, 0}};
    const auto badge = target_for(nothing, kBadge, false);
    ASSERT_TRUE(badge);
    EXPECT_EQ(text_of(*badge, {.hover = nothing, .settings = on}), "Oversampling 2x. Click to turn off.");
    EXPECT_TRUE(target_for(body, kBadge, false));
    EXPECT_TRUE(target_for(corner, kBadge, false));
    EXPECT_FALSE(target_for(nothing, kBadge, true)) << "a full-window screen is open";
    EXPECT_FALSE(target_for(knob, kBadge, false)) << "a widget speaks for itself";
    EXPECT_FALSE(target_for(row, kBadge, false)) << "so does a menu row";
    EXPECT_FALSE(target_for(nothing, TitlebarHit{HitCode::Mute, 0}, false));
    EXPECT_FALSE(target_for(nothing, std::nullopt, false));
}

// The default patch's Phasor carries its help texts on its knob and its ports, and a menu's
// action rows their hints: each is a target that shows its own text, and a missing piece (the
// panel, the widget, the row, the text) gives no target at all.
TEST(Hint, WidgetsPortsAndMenuRowsShowTheirOwnHelpTexts) {
    namespace menu = vantel::widgets::menu;
    vantel::world::LoadContext ctx;
    ctx.fonts = &fonts();
    const vantel::world::World world = vantel::world::build(std::nullopt, ctx);
    const vantel::layout::module_panel::ModulePanel* phasor = nullptr;
    // The pointer goes into world.panels, so the world has to outlive it and stay unchanged; it is
    // const and lives to the end of the test.
    for (const auto& [id, panel] : world.panels)
        if (panel.kind == vantel_dsp::modules::ModuleDiscriminants::Phasor) phasor = &panel;
    ASSERT_NE(phasor, nullptr);
    // Takes the last widget of the panel to be the knob with the frequency text. A widget added
    // after it in the Phasor's layout would change which text the first case must expect.
    const auto knob = phasor->widgets.back().key;
    ASSERT_TRUE(phasor->widget(knob)->hint);
    const auto out =
        std::find_if(phasor->ports.begin(), phasor->ports.end(), [](const auto& p) { return p.name == "O"; });
    ASSERT_NE(out, phasor->ports.end());
    // A hover names a port by its handle, not by its name or its place in the list, so the port
    // that was found is turned into one.
    const auto output = phasor->handle_for(*out);

    std::vector<menu::MenuItem> rows;
    // The order matters: the cases below name these rows by index, 0 with a hint, 1 without and 2
    // the submenu. Only one level is open, so level 1 has no rows.
    rows.push_back(menu::MenuItemBuilder("Save").with_hint("Write it.").app_action({menu::app::SaveProject{}}).build());
    rows.push_back(menu::MenuItemBuilder("Quiet").app_action({menu::app::SaveProject{}}).build());
    rows.push_back(menu::MenuItem::submenu("More", std::nullopt, {}));
    const menu::Menu open(std::move(rows), {});

    const vantel::config::General on{.show_hints = true};
    const auto item = [&](HoveredWidget w, std::uint64_t module) {
        return Hover{Hover::PanelItem{std::move(w), ModuleId{module}}};
    };
    const std::uint64_t at = phasor->module.value;
    struct Case {
        const char* what;
        Hover hover;
        std::string_view text;  // empty: no target
    } cases[] = {
        {"the Phasor's knob", item({HoveredWidget::Widget{knob}}, at), "Base frequency"},
        {"its output", item({HoveredWidget::Port{output}}, at), "Phase ramp cycling 0 to 1 at the set frequency."},
        {"a row with a hint", Hover{Hover::MenuRow{0, 0}}, "Write it."},
        {"a row without one", Hover{Hover::MenuRow{0, 1}}, ""},
        {"a submenu row", Hover{Hover::MenuRow{0, 2}}, ""},
        {"a row past the end", Hover{Hover::MenuRow{0, 3}}, ""},
        {"a level not open", Hover{Hover::MenuRow{1, 0}}, ""},
        {"a panel that is gone", item({HoveredWidget::Widget{knob}}, at + 100), ""},
        {"a widget the panel lacks", item({HoveredWidget::Widget{WidgetKey{vantel_core::param::ParamId{77}}}}, at), ""},
    };
    for (const auto& c : cases) {
        // The badge is offered in every case, so a missing text that fell through to the title bar
        // would give a target and fail the check.
        const HintFrame f{
            .hover = c.hover, .titlebar_hinted = kBadge, .settings = on, .panels = &world.panels, .menu = &open};
        const auto target = current_target(f);
        EXPECT_EQ(target.has_value(), !c.text.empty()) << c.what << ": and never the badge behind it";
        if (target) {
            EXPECT_EQ(text_of(*target, f), c.text) << c.what;
        }
    }

    // A target whose widget has gone since draws an empty card.
    const HintFrame none{.hover = Hover{}, .settings = on, .panels = nullptr, .menu = nullptr};
    // A stored target outlives the hover that made it, so its panel may be gone by the time its
    // text is asked for. With no panels at all, text_of must give an empty text and not fail.
    EXPECT_EQ(text_of(Target{Target::Widget{phasor->module, knob}}, none), "");
}

// The part of a title bar button counts only for the buttons that have parts, and the flag of a
// preferences row only for some codes: it tells two rows of code 19 apart but not two of code 16.
// Each pair is compared both ways round, since same must not depend on which target asks.
TEST(Hint, TargetsAreTheSameWhenTheyNameTheSameThing) {
    const auto bar = [](HitCode c, std::uint8_t part) { return Target{Target::TitlebarButton{{c, part}}}; };
    const auto prefs = [](std::uint8_t code, std::uint8_t flag) { return Target{Target::PrefsRow{code, flag}}; };
    struct Case {
        const char* what;
        Target a, b;
        bool same;
    } cases[] = {
        {"one widget", widget(1, 2), widget(1, 2), true},
        {"the same key on another panel", widget(1, 2), widget(3, 2), false},
        {"the window buttons' parts", bar(HitCode::WindowButton, 0), bar(HitCode::WindowButton, 1), false},
        {"the zoom steps' parts", bar(HitCode::ZoomStep, 0), bar(HitCode::ZoomStep, 1), false},
        {"a button without parts", bar(HitCode::OversamplingBadge, 0), bar(HitCode::OversamplingBadge, 3), true},
        {"two buttons", bar(HitCode::Mute, 0), bar(HitCode::OversamplingBadge, 0), false},
        {"menu rows", Target{Target::MenuRow{1, 2}}, Target{Target::MenuRow{1, 3}}, false},
        {"a preferences row's flag", prefs(19, 0), prefs(19, 1), false},
        {"row 16's flag is not its identity", prefs(16, 0), prefs(16, 1), true},
        {"two preferences rows", prefs(16, 0), prefs(17, 0), false},
        {"of different kinds", Target{Target::MenuRow{0, 0}}, prefs(0, 0), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.same(c.b), c.same) << c.what;
        EXPECT_EQ(c.b.same(c.a), c.same) << c.what;
    }
}

// The card is the text plus 16 each way, placed 16 right of and 4 below the pointer. At x 700 the
// right edge would be 700 + 16 + 216 = 932, past 800, so the card goes to 700 - 4 - 216 = 480; at
// 568 it ends at exactly 800 and stays. Near the bottom it is pushed up, not flipped: 600 - 46 =
// 554. The clamp to 0 comes last, so a card larger than the window keeps its top left corner in
// view.
TEST(Hint, TheCardSitsBesideThePointerFlipsAtTheEdgesAndStaysInTheWindow) {
    struct Case {
        const char* what;
        Point pointer;
        float win_w, win_h, text_w, text_h;
        Rect want;
    } cases[] = {
        {"right of and below", {100, 100}, 800, 600, 200, 30, {116, 104, 216, 46}},
        {"flipped left near the right edge", {700, 500}, 800, 600, 200, 30, {480, 504, 216, 46}},
        {"just fits on the right", {568, 100}, 800, 600, 200, 30, {584, 104, 216, 46}},
        {"pushed up near the bottom", {100, 560}, 800, 600, 200, 30, {116, 554, 216, 46}},
        {"never past the left edge", {10, 10}, 100, 600, 200, 30, {0, 14, 216, 46}},
        {"never past the top edge", {10, 5}, 800, 20, 100, 30, {26, 0, 116, 46}},
        {"never wider than 316", {10, 10}, 800, 600, 340, 30, {26, 14, 316, 46}},
    };
    for (const auto& c : cases) EXPECT_EQ(card_rect(c.pointer, c.win_w, c.win_h, c.text_w, c.text_h), c.want) << c.what;
}

// The badge's hint at the right edge of a window, flipped left of the pointer, at two scales: the
// card, its shadow and its text, drawn by Cairo on the CPU.
TEST(Hint, CardGolden) {
    for (const float scale : {1.0f, 2.0f}) {
        Window win(360 * scale, 90 * scale, scale);
        win.g.set_scale(0.5f);  // the canvas's zoom, left over from the stages before
        win.titlebar = kBadge;
        win.pointer = {340 * scale, 20 * scale};
        win.g.set_camera(12, 34);
        for (int i = 0; i < 10; ++i) win.frame(kStep);
        EXPECT_EQ(win.g.scale(), 0.5f) << "the card is drawn at the scale factor, and the surface's own kept";
        EXPECT_EQ(win.g.camera(), (Point{12, 34}));
        // The window's scene holds only the hint, so the background goes into a scene of its own
        // and the card is appended after it; the other way round the background would cover the
        // card.
        vantel::graphics::Scene backdrop;
        vantel::surface::ScaledGraphics under(backdrop, win.shadows, scale, win.w, win.h);
        under.draw_raw_rect(0, 0, win.w, win.h, win.theme.current.background);
        backdrop.append(win.scene, {});
        vantel::graphics::Image img(static_cast<int>(win.w), static_cast<int>(win.h));
        vantel::graphics::rasterize(backdrop, img);
        vantel::test::expect_golden(img, scale == 1.0f ? "hint_card" : "hint_card_2x");
    }
}
