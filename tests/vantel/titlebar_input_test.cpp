// Presses on the title bar and the first steps of a pointer move, press and release, against a
// window that only records what it is asked and an engine queue that only keeps the requests.
#include <gtest/gtest.h>

#include <cmath>
#include <variant>
#include <vector>

#include "handler_fixture.hpp"
#include "support/fonts.hpp"
#include "support/manual_clock.hpp"
#include "support/recording_window.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/titlebar/theme_picker.hpp"
#include "vantel/titlebar/titlebar.hpp"
#include "vantel/utils/zoom.hpp"

using namespace vantel_test;
using vantel::input::MouseButton;
using vantel::test::RecordingWindow;
using vantel::titlebar::HitCode;
using vantel::titlebar::TitlebarHit;
using Kind = RecordingWindow::Call::Kind;

namespace {

// The clock first: the handler reads it while the rig is built.
struct Clocked {
    // The time stands still unless a test advances it, so the gap between two presses is exactly
    // what the test sets.
    ManualClock clock;
};

// Base classes are built from left to right, so the clock exists before HandlerRig receives its
// address. With the two bases swapped, or the clock made a member of Rig, the handler would read
// an object not yet built.
struct Rig : Clocked, HandlerRig {
    Rig() : HandlerRig("titlebar_input", 2, Serve::Thread, vantel_test_support::kRate, {}, &clock) {}

    // Hands over a ready-made hit, so finding the element under the pointer plays no part. The
    // position of the press is the one last given to point_at.
    void press(TitlebarHit hit, MouseButton button = MouseButton::left()) {
        handler.on_titlebar_press(window, hit, button);
    }
    // The pointer at (x, y), canvas units of the window (the rig's zoom is 1).
    void point_at(float x, float y) { handler.on_mouse_move_impl(window, x, y); }
    // The motion keeps the zoom as a natural logarithm, so a target of 0 means 100 % and exp gives
    // the factor back.
    float zoom_target() const { return std::exp(handler.view().motion.zoom.target); }
    std::vector<bool> mutes() const {
        std::vector<bool> out;
        // Requests stay in the order they were sent, and other kinds are skipped, so the result is
        // the sequence of mute states the engine was told.
        for (const auto& r : requests)
            if (const auto* m = std::get_if<vantel::engine::EngineReq::Mute>(&r.req)) out.push_back(m->on);
        return out;
    }

    // Passed by reference to each handler call, it collects the calls in order, and tests compare
    // both their number and their sequence.
    RecordingWindow window;
};

TEST(TitlebarInput, ZoomCellsStepAlongTheLadderAndHoldAtItsEnds) {
    struct Case {
        float from;
        std::uint8_t cell;  // 0 out, 1 in
        float to;
    } cases[] = {{16.0f, 1, 16.0f}, {0.25f, 0, 0.25f}, {1.0f, 1, 1.25f}, {1.0f, 0, 0.75f}, {3.5f, 1, 4.0f}};
    // Each case gets its own rig, so no zoom or anchor is left over from the one before. From 1.0
    // the cells lead to 1.25 and 0.75; at 16 and 0.25 the outward cell changes nothing.
    for (const Case& c : cases) {
        Rig rig;
        rig.handler.view().motion.zoom_to(c.from, vantel::utils::view::Anchor::centre());
        rig.press({HitCode::ZoomStep, c.cell});
        EXPECT_NEAR(rig.zoom_target(), c.to, 1e-4f) << c.from << " cell " << int(c.cell);
    }
    // The readout between them aims at 100 %.
    Rig rig;
    // Starting from the pointer anchor makes the check below meaningful: the press has to change
    // the anchor to the centre as well as the zoom.
    rig.handler.view().motion.zoom_to(6.0f, vantel::utils::view::Anchor::pointer());
    rig.press({HitCode::ZoomValue});
    EXPECT_EQ(rig.handler.view().motion.zoom.target, 0.0f);
    EXPECT_EQ(rig.handler.view().motion.anchor.kind, vantel::utils::view::Anchor::Kind::Centre);
}

TEST(TitlebarInput, MuteAlternatesAndTellsTheEngineEachTime) {
    Rig rig;
    rig.press({HitCode::Mute});
    EXPECT_TRUE(rig.handler.titlebar().output_muted);
    rig.press({HitCode::Mute});
    rig.press({HitCode::Mute});
    // Three presses show that the state flips each time and that unmuting is sent as well, not
    // just muting.
    EXPECT_EQ(rig.mutes(), (std::vector<bool>{true, false, true}));
}

TEST(TitlebarInput, TheBackgroundMaximisesOnADoublePressElseDragsTheWindow) {
    // Both limits are inclusive: 4 units apart after 400 ms still makes a pair. The other two
    // cases break one limit each, 5 units after 10 ms and 401 ms on the same spot.
    struct Case {
        float apart;
        std::chrono::milliseconds later;
        std::vector<Kind> calls;
    } cases[] = {
        {4.0f, std::chrono::milliseconds(400), {Kind::DragWindow, Kind::ToggleMaximized}},
        {5.0f, std::chrono::milliseconds(10), {Kind::DragWindow, Kind::DragWindow}},
        {0.0f, std::chrono::milliseconds(401), {Kind::DragWindow, Kind::DragWindow}},
    };
    for (const Case& c : cases) {
        Rig rig;
        // The cases are written for a limit of 400 ms, so a different default stops the test here
        // instead of failing in a confusing way.
        ASSERT_EQ(rig.handler.files().settings.value().pointer.double_click_ms, 400u);
        rig.point_at(400, 14);
        rig.press({HitCode::Empty});
        rig.clock.advance(c.later);
        rig.point_at(400 + c.apart, 14);
        rig.press({HitCode::Empty});
        std::vector<Kind> kinds;
        // Pointer moves may set the cursor icon, which has no bearing on dragging or maximising,
        // so those calls are left out.
        for (const auto& call : rig.window.calls)
            if (call.kind != Kind::CursorIcon) kinds.push_back(call.kind);
        EXPECT_EQ(kinds, c.calls) << c.apart << " apart, " << c.later.count() << " ms later";
    }
    // A double press is used up: a third press starts a new pair.
    Rig rig;
    rig.point_at(400, 14);
    // The clock and the pointer stand still, so the second and third press are close enough to
    // pair. Two maximise calls would mean that the second press had been counted twice.
    for (int i = 0; i < 3; ++i) rig.press({HitCode::Empty});
    EXPECT_EQ(rig.window.count(Kind::ToggleMaximized), 1u);
    EXPECT_EQ(rig.window.count(Kind::DragWindow), 2u);
}

TEST(TitlebarInput, OnlyTheLeftButtonActs) {
    const TitlebarHit every[] = {
        {HitCode::WindowButton, vantel::titlebar::kClose},
        {HitCode::WindowButton, vantel::titlebar::kMaximise},
        {HitCode::WindowButton, vantel::titlebar::kMinimise},
        {HitCode::ThemeControl},
        {HitCode::DspLoad},
        {HitCode::ZoomValue},
        {HitCode::ZoomStep, 1},
        {HitCode::OversamplingBadge},
        {HitCode::Mute},
        {HitCode::Empty},
    };
    for (const MouseButton button : {MouseButton::right(), MouseButton::middle()}) {
        Rig rig;
        // With oversampling on, a badge press that got through would turn it off and show up in
        // the comparison below.
        rig.handler.files().settings.edit().engine.oversampling = vantel::engine::Oversampling::X2;
        // A copy taken before the presses; a reference could change together with the settings and
        // hide a difference.
        const vantel::config::Config before = rig.handler.files().settings.value();
        const float zoom = rig.zoom_target();
        // The presses share one rig, and one check at the end covers them: no window call, no
        // engine request, no pressed look, no picker, and unchanged settings and zoom.
        for (const TitlebarHit& hit : every) rig.press(hit, button);
        EXPECT_TRUE(rig.window.calls.empty());
        EXPECT_TRUE(rig.requests.empty());
        EXPECT_FALSE(rig.handler.titlebar().pressed);
        EXPECT_FALSE(rig.handler.theme_picker());
        EXPECT_EQ(rig.handler.files().settings.value().engine.oversampling, before.engine.oversampling);
        EXPECT_EQ(rig.handler.files().settings.value().debug.stats, before.debug.stats);
        EXPECT_EQ(rig.zoom_target(), zoom);
    }
}

TEST(TitlebarInput, SettingsElementsChangeTheSavedSettings) {
    Rig rig;
    rig.handler.files().settings.edit().engine.oversampling = vantel::engine::Oversampling::X2;
    const bool stats = rig.handler.files().settings.value().debug.stats;
    rig.handler.files().settings.flush();
    // The settings must start out clean, or the dirty check after the badge press would prove
    // nothing.
    ASSERT_FALSE(rig.handler.files().settings.dirty());
    rig.press({HitCode::OversamplingBadge});
    EXPECT_EQ(rig.handler.files().settings.value().engine.oversampling, vantel::engine::Oversampling::Off);
    EXPECT_TRUE(rig.handler.files().settings.dirty());
    // The load display toggles the stats setting, so two presses bring back the starting value,
    // whatever the default is.
    rig.press({HitCode::DspLoad});
    EXPECT_EQ(rig.handler.files().settings.value().debug.stats, !stats);
    rig.press({HitCode::DspLoad});
    EXPECT_EQ(rig.handler.files().settings.value().debug.stats, stats);
    // The pressed look holds the last hit, here the load display, and not the badge pressed before
    // it.
    EXPECT_EQ(rig.handler.titlebar().pressed, (TitlebarHit{HitCode::DspLoad}));
    // A release of the left button takes the pressed look away; another button's does not.
    rig.handler.on_mouse_button_up_impl(rig.window, MouseButton::right());
    EXPECT_TRUE(rig.handler.titlebar().pressed);
    rig.handler.on_mouse_button_up_impl(rig.window, MouseButton::left());
    EXPECT_FALSE(rig.handler.titlebar().pressed);
}

TEST(TitlebarInput, TheWindowButtonsMaximiseAndMinimise) {
    Rig rig;
    rig.press({HitCode::WindowButton, vantel::titlebar::kMaximise});
    rig.press({HitCode::WindowButton, vantel::titlebar::kMinimise});
    // The pointer has not moved, so no cursor call gets in between and the two calls can be
    // checked by position.
    ASSERT_EQ(rig.window.calls.size(), 2u);
    EXPECT_EQ(rig.window.calls[0].kind, Kind::ToggleMaximized);
    EXPECT_EQ(rig.window.calls[1].kind, Kind::Minimize);
}

TEST(TitlebarInput, TheWindowEdgesShowTheirArrowAndAPressResizesThere) {
    using vantel::window_helper_shim::CursorIcon;
    using vantel::window_helper_shim::ResizeDirection;
    // The first two points touch one edge and the last two a corner. The point (10, 2) counts as
    // north-west although it is 10 units from the left, so a corner reaches further along the edge
    // than the edge is deep.
    struct Case {
        float x, y;
        CursorIcon icon;
        ResizeDirection direction;
    } cases[] = {
        {1919, 540, CursorIcon::EastResize, ResizeDirection::East},
        {960, 0, CursorIcon::NorthResize, ResizeDirection::North},
        {2, 1079, CursorIcon::SouthWestResize, ResizeDirection::SouthWest},
        {10, 2, CursorIcon::NorthWestResize, ResizeDirection::NorthWest},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.point_at(c.x, c.y);
        rig.handler.on_mouse_button_down_impl(rig.window, MouseButton::left());
        // The move sets the arrow and the press starts the resize, nothing else. A window drag
        // here would mean the edge had lost to the title bar behind it.
        ASSERT_EQ(rig.window.calls.size(), 2u) << c.x << ", " << c.y;
        EXPECT_EQ(rig.window.calls[0].kind, Kind::CursorIcon);
        EXPECT_EQ(rig.window.calls[0].icon, c.icon);
        EXPECT_EQ(rig.window.calls[1].kind, Kind::DragResize);
        EXPECT_EQ(rig.window.calls[1].direction, c.direction);
        // Away from the edge the arrow goes, and is not set again while it stays away.
        rig.point_at(900, 500);
        // The second move away from the edge adds no call: one for the resize arrow and one for
        // the default make two.
        rig.point_at(901, 500);
        EXPECT_EQ(rig.window.count(Kind::CursorIcon), 2u);
        EXPECT_EQ(rig.window.calls.back().icon, CursorIcon::Default);
    }
    // A maximised window has no edges.
    Rig rig;
    // The flag is set before the move, at the same point that gave an east resize in the first
    // case.
    rig.window.maximized = true;
    rig.point_at(1919, 540);
    rig.handler.on_mouse_button_down_impl(rig.window, MouseButton::left());
    EXPECT_EQ(rig.window.count(Kind::DragResize), 0u);
}

// The picker placed as its first frame would place it.
void place(vantel::titlebar::theme_picker::ThemePicker& picker, const vantel::theme::Theme& theme) {
    // Tests aim at rows by coordinates, so the picker has to be drawn once before the pointer is
    // used. The scene and the shadows are thrown away; what counts is the layout that draw leaves
    // in the picker.
    vantel::fonts::Fonts& fonts = vantel::test::shared_fonts();
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 1280, 800);
    // A failed ASSERT returns from this function alone, so the calling test carries on after it.
    ASSERT_TRUE(picker.draw(g, fonts, theme, 0.0f, 1.0f));
}

TEST(TitlebarInput, APickedThemeIsKeptAndAPressOutsideRestoresTheFirst) {
    Rig rig;
    const std::string first = rig.handler.theme().name();
    rig.handler.open_theme_picker_at({600, 28}, false);
    ASSERT_TRUE(rig.handler.theme_picker());
    auto& picker = *rig.handler.theme_picker();
    place(picker, rig.handler.theme());
    // Row 2, under the filter band.
    const float row_x = 600 - 264 + 20, row_y = 28 + 33 + 24 * 2 + 12;
    // Two lookups lead to the theme: shown() gives the place in listed() after filtering, and
    // listed() gives the index in the registry.
    const std::size_t chosen = picker.listed()[picker.picker().shown()[2]];
    const std::string chosen_name = rig.handler.theme().entries()[chosen].name;
    // If row 2 were the current theme, neither the preview nor the restoring could be told from
    // nothing happening.
    ASSERT_NE(chosen_name, first);

    // Hovering previews; a press outside brings the first theme back and closes the picker.
    rig.point_at(row_x, row_y);
    EXPECT_EQ(rig.handler.theme().index(), chosen);
    rig.point_at(1000, 700);
    rig.handler.on_mouse_button_down_impl(rig.window, MouseButton::left());
    // The picker still exists after the press, since it has to draw its fade; closing() tells it
    // apart from an open one.
    ASSERT_TRUE(rig.handler.theme_picker());
    EXPECT_TRUE(rig.handler.theme_picker()->picker().closing()) << "it fades out";
    EXPECT_EQ(rig.handler.theme().name(), first);
    // The preview must not reach the settings, so the stored name is still the first one.
    EXPECT_EQ(rig.handler.files().settings.value().look.theme, first);

    // A press on a row keeps that theme, in the settings too.
    rig.handler.open_theme_picker_at({600, 28}, false);
    // The picker is fetched again after the second opening instead of going through the earlier
    // reference, and it needs a drawing of its own before a row can be hit.
    place(*rig.handler.theme_picker(), rig.handler.theme());
    rig.point_at(row_x, row_y);
    rig.handler.on_mouse_button_down_impl(rig.window, MouseButton::left());
    EXPECT_TRUE(rig.handler.theme_picker()->picker().closing());
    EXPECT_EQ(rig.handler.theme().name(), chosen_name);
    EXPECT_EQ(rig.handler.files().settings.value().look.theme, chosen_name);
    EXPECT_TRUE(rig.handler.files().settings.dirty());
}

TEST(TitlebarInput, TheThemePickerTakesKeysAndTheWheel) {
    using vantel::input::KeyCode;
    Rig rig;
    const std::string first = rig.handler.theme().name();
    rig.handler.open_theme_picker_at({600, 28}, false);
    auto& picker = *rig.handler.theme_picker();
    place(picker, rig.handler.theme());
    // Arrows preview row after row; Escape fades back to the first theme.
    rig.handler.on_key_down_impl(KeyCode::ArrowDown, std::nullopt, false);
    rig.handler.on_key_down_impl(KeyCode::ArrowDown, std::nullopt, false);
    // The preview follows the arrows without Enter. Escape then undoes both steps at once, back to
    // the theme that was current at the opening.
    EXPECT_NE(rig.handler.theme().name(), first);
    rig.handler.on_key_down_impl(KeyCode::Escape, std::nullopt, false);
    EXPECT_TRUE(picker.picker().closing());
    EXPECT_EQ(rig.handler.theme().name(), first);
    EXPECT_EQ(rig.handler.files().settings.value().look.theme, first);

    // A theme's name and Enter: kept, and stored.
    rig.handler.open_theme_picker_at({600, 28}, false);
    place(*rig.handler.theme_picker(), rig.handler.theme());
    // Each letter is sent with the same key code, so the filter must take its text from the
    // character. Lower case finds "Dracula" here, although Theme::select compares byte for byte.
    for (char32_t c : std::u32string_view(U"dracula")) rig.handler.on_key_down_impl(KeyCode::KeyA, c, false);
    // Typing alone previews the match; Enter below closes the picker and stores the name.
    EXPECT_EQ(rig.handler.theme().name(), "Dracula");
    rig.handler.on_key_down_impl(KeyCode::Enter, std::nullopt, false);
    EXPECT_TRUE(rig.handler.theme_picker()->picker().closing());
    EXPECT_EQ(rig.handler.files().settings.value().look.theme, "Dracula");

    // The wheel over the picker scrolls it, in lines of the wheel step.
    rig.handler.open_theme_picker_at({600, 28}, false);
    auto& wheeled = *rig.handler.theme_picker();
    place(wheeled, rig.handler.theme());
    // Taken before the wheel turns, because the list may already be scrolled when it opens and the
    // check is about the change.
    const float target = wheeled.picker().scroll_spring().target;
    rig.point_at(600 - 100, 28 + 33 + 50);
    rig.handler.on_wheel_impl({vantel::input::wheel::WheelKind::Notches, 0, 1});
    const float step = float(rig.handler.files().settings.value().pointer.wheel_step);
    // Scrolling is counted in rows of 24 units: a wheel step of 48 would move the target by 2
    // rows. The target stops at 29, which the min allows for when the list opens near its end.
    EXPECT_FLOAT_EQ(wheeled.picker().scroll_spring().target, std::min(target + step / 24, 29.0f));
}

}  // namespace
