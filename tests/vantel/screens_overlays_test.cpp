// The window overlays' own rules: the easing of what hangs from the title bar, the fade of a
// floating surface, and the theme picker kept until it has faded out.
#include <gtest/gtest.h>

#include <set>

#include "support/default_frame.hpp"
#include "vantel/screens/overlays.hpp"

namespace {

using namespace vantel;
using screens::overlays::ease_in_out;
using screens::overlays::Fade;

// The expected points fit 2t² up to the middle and 1 - 2(1 - t)² after it: 0.25 gives 0.125 and
// 0.75 gives 0.875, so both ends move slowly.
TEST(WindowOverlays, ProgressEasesInAndOut) {
    struct Case {
        float t, eased;
    };
    for (const Case c : {Case{0.0f, 0.0f}, Case{0.25f, 0.125f}, Case{0.5f, 0.5f}, Case{0.75f, 0.875f}, Case{1, 1}})
        EXPECT_FLOAT_EQ(ease_in_out(c.t), c.eased) << c.t;
}

TEST(WindowOverlays, ASurfaceFadesInAndIsGoneOnlyOnceItHasFadedOut) {
    Fade opening;
    // Ten seconds is far more than the fade needs, so progress must stop at 1 and not run past it.
    EXPECT_EQ(opening.advance(10.0f), 1.0f);
    Fade closing{0.5f, true};
    EXPECT_EQ(closing.advance(0.0f), 0.5f);
    EXPECT_TRUE(closing.advance(1.0f / 32.0f).has_value());  // at a quarter
    // The empty optional is the signal to drop the surface; a progress of 0 would not say so.
    EXPECT_FALSE(closing.advance(10.0f).has_value());
}

TEST(WindowOverlays, TheThemePickerAgesAndIsDroppedAfterClosing) {
    test::DefaultFrame frame(800, 500, 1.0f);
    using titlebar::theme_picker::ThemePicker;
    auto& shown = frame.kept.theme_picker_shown;
    frame.theme_picker = ThemePicker::open({700, 28}, 1.0f, frame.theme, std::set<std::string>{}, false);
    (void)frame.record(0.05f);
    ASSERT_TRUE(frame.theme_picker.has_value());
    EXPECT_FLOAT_EQ(shown.age, 0.05f);
    // Progress grows by 8 a second, so 0.05 s gives 0.4; closing runs at the same rate.
    EXPECT_FLOAT_EQ(frame.theme_picker->picker().popover().progress, 0.4f);
    frame.theme_picker->picker().close();
    (void)frame.record(0.04f);
    // 0.4 less 0.04 * 8 leaves 0.08, so one more such frame ends the fade.
    EXPECT_TRUE(frame.theme_picker.has_value()) << "still fading out";
    (void)frame.record(0.04f);
    EXPECT_FALSE(frame.theme_picker.has_value());
    EXPECT_EQ(shown.age, 0.0f) << "the next picker opens from nothing";

    // A picker dropped by its owner leaves nothing of its fade to the next one.
    frame.theme_picker = ThemePicker::open({700, 28}, 1.0f, frame.theme, std::set<std::string>{}, false);
    (void)frame.record(0.05f);
    // Dropped without close(), so no fade-out runs. The frame recorded next, with no picker, has
    // to clear the kept age, or the third picker would start from the old one.
    frame.theme_picker.reset();
    (void)frame.record(0.05f);
    frame.theme_picker = ThemePicker::open({700, 28}, 1.0f, frame.theme, std::set<std::string>{}, false);
    (void)frame.record(0.05f);
    EXPECT_FLOAT_EQ(frame.theme_picker->picker().popover().progress, 0.4f);
}

TEST(WindowOverlays, ThePickerHangsFromTheTitleBarOnlyWhenOpenedThere) {
    using titlebar::theme_picker::ThemePicker;
    // Both values run, so a flag stuck either way fails one of them.
    for (const bool anchored : {false, true}) {
        test::DefaultFrame frame(800, 500, 1.0f);
        frame.theme_picker = ThemePicker::open({100, 200}, 1.0f, frame.theme, std::set<std::string>{}, false);
        frame.theme_picker_anchored = anchored;
        (void)frame.record(0.05f);
        EXPECT_EQ(frame.kept.theme_picker_shown.anchored_to_titlebar, anchored);
    }
}

}  // namespace
