#include <gtest/gtest.h>

#include "vantel/theme/theme.hpp"
#include "vantel/widgets/tracker_ink.hpp"

using namespace vantel::widgets::tracker_ink;
using vantel::theme::Colors;

namespace {

Color grey(float v) { return {v, v, v, 1.0f}; }

// A dark theme whose every palette colour is a mid grey unless a test sets it.
Colors dark() {
    Colors c{};
    for (std::size_t i = 0; i < 16; ++i) c.at(i) = grey(0.7f);
    c.background = grey(0.05f);
    c.foreground = grey(0.95f);
    c.surface = grey(0.08f);
    c.muted = grey(0.5f);
    c.surface_mid = grey(0.15f);
    c.surface_high = grey(0.25f);
    c.surface_low = grey(0.1f);
    return c;
}

}  // namespace

TEST(TrackerInk, ContrastIsTheWcagRatio) {
    EXPECT_NEAR(contrast(grey(0.0f), grey(1.0f)), 21.0f, 1e-3f);
    EXPECT_NEAR(contrast(grey(1.0f), grey(0.0f)), 21.0f, 1e-3f);
    EXPECT_FLOAT_EQ(contrast(grey(0.4f), grey(0.4f)), 1.0f);
    // Alpha plays no part.
    EXPECT_FLOAT_EQ(contrast(Color{0.2f, 0.5f, 0.1f, 0.1f}, grey(0.9f)),
                    contrast(Color{0.2f, 0.5f, 0.1f, 1}, grey(0.9f)));
}

TEST(TrackerInk, GuardKeepsReadableInksAndPushesTheOthers) {
    const Color surface = grey(0.9f);  // a light theme
    const Color target = grey(0.0f);
    EXPECT_EQ(guarded(grey(0.2f), grey(0.8f), surface, target), grey(0.2f));
    // Both too pale: from the better of the two toward the target, the first step that reads.
    const Color pale = grey(0.85f), paler = grey(0.88f);
    const Color pushed = guarded(paler, pale, surface, target);
    EXPECT_GE(contrast(pushed, surface), kReadable);
    bool earlier_reads = false;
    for (int i = 0; i < 24; ++i) {
        const Color step = vantel::theme::mix(pale, target, static_cast<float>(i) / 24.0f);
        if (step == pushed) break;
        earlier_reads = earlier_reads || contrast(step, surface) >= kReadable;
    }
    EXPECT_FALSE(earlier_reads);
    // A target that never reads is the result itself.
    EXPECT_EQ(guarded(grey(0.9f), grey(0.9f), surface, grey(0.8f)), grey(0.8f));
}

TEST(TrackerInk, ClassPairsStayApart) {
    Colors c = dark();
    c.at(2) = Color{0.9f, 0.0f, 0.4f, 1};
    c.at(10) = c.at(2);  // identical: the digits are pushed toward the foreground
    const TrackerInks same = TrackerInks::resolve(c);
    EXPECT_EQ(same.pitch, c.at(2));
    EXPECT_EQ(same.pitch_digits, guarded(vantel::theme::mix(c.at(2), c.foreground, 0.45f),
                                         vantel::theme::mix(c.at(2), c.foreground, 0.45f), c.surface, c.foreground));
    // Exactly 8/255 apart in one channel is apart: the test is strict.
    c.at(10) = Color{0.9f, 8.0f / 255.0f, 0.4f, 1};
    const TrackerInks apart = TrackerInks::resolve(c);
    EXPECT_EQ(apart.pitch_digits, c.at(10));
}

TEST(TrackerInk, TakenAndMixedInks) {
    Colors c = dark();
    c.at(7) = grey(0.09f);  // unreadable instrument colour: guarded
    const TrackerInks k = TrackerInks::resolve(c);
    EXPECT_EQ(k.note, c.foreground);
    EXPECT_EQ(k.note_off, c.muted);
    EXPECT_EQ(k.empty, c.surface_low);
    EXPECT_EQ(k.recall, c.surface_high);
    EXPECT_EQ(k.inert, vantel::theme::mix(c.surface, c.at(7), 0.25f));  // never guarded
    EXPECT_LT(contrast(k.inert, c.surface), kReadable);
    EXPECT_EQ(k.instrument, c.at(15));  // its fallback reads
    EXPECT_EQ(&k.at(21), &k.marked);
}

TEST(TrackerInk, EveryThemesGuardedInksRead) {
    const vantel::theme::Theme theme;
    ASSERT_FALSE(theme.entries().empty());
    for (const auto& entry : theme.entries()) {
        const Colors& c = entry.colors;
        const TrackerInks k = TrackerInks::resolve(c);
        for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 14u, 20u, 21u}) {
            const Color ink = k.at(i);
            EXPECT_TRUE(contrast(ink, c.surface) >= kReadable || ink == c.foreground)
                << entry.name << " ink " << i << " reads " << contrast(ink, c.surface);
        }
    }
}
