#include "vantel/messages/messages.hpp"
#include "support/fonts.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "support/scoped_log_filter.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

using vantel::graphics::Color;
using vantel::graphics::Rect;
using vantel::messages::Messages;

namespace {

vantel::fonts::Fonts& fonts() { return vantel::test::shared_fonts(); }

const vantel::theme::Theme& aura() {
    static const vantel::theme::Theme t;
    return t;
}

// One line as the scene shows it: where its glyph runs sit, in what colour and size, and how many
// glyphs it has (the tests tell lines apart by their length).
struct Drawn {
    double x = 0, y = 0;
    Color color;
    float size = 0;
    std::uint64_t font_id = 0;
    std::size_t glyphs = 0;
};

// Draws one frame of the strip into a fresh scene and reads the lines back from it.
std::vector<Drawn> frame(Messages& m, float dt, Rect area = {30, 0, 800, 600}) {
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 800, 600);
    m.draw(g, aura(), dt, area);
    std::vector<Drawn> out;
    for (const auto& c : scene.commands()) {
        const auto* run = std::get_if<vantel::graphics::cmd::GlyphRun>(&c);
        if (!run) continue;
        if (!out.empty() && out.back().x == run->transform.e && out.back().y == run->transform.f) {
            out.back().glyphs += run->glyphs.count;
            continue;
        }
        out.push_back({run->transform.e, run->transform.f, run->color, run->size, run->font_id, run->glyphs.count});
    }
    return out;
}

bool same_rgb(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

TEST(MessageStrip, OneLineFadesUpwardsOverASecondAndGoes) {
    Messages m;
    m.push("Saved song", fonts());
    const Color fg = aura().current.foreground;
    struct Step {
        float y, alpha;
    };
    // Frames a quarter of a second apart: each is drawn before it ages the line.
    const Step steps[] = {{50, 1.0f}, {42, 0.75f}, {34, 0.5f}, {26, 0.25f}};
    for (const Step& s : steps) {
        const auto drawn = frame(m, 0.25f);
        ASSERT_EQ(drawn.size(), 1u) << "at y " << s.y;
        EXPECT_FLOAT_EQ(drawn[0].x, 80.0);  // the area's left + 50
        EXPECT_FLOAT_EQ(drawn[0].y, s.y);
        EXPECT_TRUE(same_rgb(drawn[0].color, fg));
        EXPECT_FLOAT_EQ(drawn[0].color.a, s.alpha);
    }
    EXPECT_TRUE(m.lines().empty());
    EXPECT_TRUE(frame(m, 0.25f).empty());

    // Light display text at 32 units, laid out at scale 1 whatever the surface's zoom.
    m.push("Saved song", fonts());
    vantel::graphics::Scene reference;
    fonts().layout_light_uncached("Saved song", 32.0f, 1.0f).draw(reference, {}, fg, {});
    const auto& want = std::get<vantel::graphics::cmd::GlyphRun>(reference.commands()[0]);
    const auto drawn = frame(m, 0.0f);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].font_id, want.font_id);
    EXPECT_FLOAT_EQ(drawn[0].size, 32.0f);
}

TEST(MessageStrip, TheOldestFadesAloneAndFasterTheMoreThereAre) {
    Messages m;
    for (const char* text : {"a", "bb", "ccc"}) m.push(text, fonts());
    const float dt = 1.0f / 240.0f;
    std::vector<float> gone;  // when the count of lines dropped
    std::size_t count = 3;
    float t = 0;
    bool checked_middle = false;
    while (count > 0 && t < 5.0f) {
        const auto drawn = frame(m, dt);
        if (!checked_middle && t >= 0.1f) {
            // A while into the first fade: the stack has slid up by the part faded, only the
            // oldest is translucent.
            checked_middle = true;
            ASSERT_EQ(drawn.size(), 3u);
            const float a = drawn[0].color.a;
            EXPECT_LT(a, 0.75f);
            EXPECT_GT(a, 0.65f);
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(drawn[i].glyphs, i + 1);
                EXPECT_NEAR(drawn[i].y, 50.0 - (1.0 - a) * 32.0 + 32.0 * double(i), 1e-4);
            }
            EXPECT_EQ(drawn[1].color.a, 1.0f);
            EXPECT_EQ(drawn[2].color.a, 1.0f);
        }
        t += dt;
        if (m.lines().size() < count) {
            count = m.lines().size();
            gone.push_back(t);
        }
    }
    ASSERT_EQ(gone.size(), 3u);
    // A third of a second for the first, half a second for the next, a second for the last.
    EXPECT_NEAR(gone[0], 1.0f / 3.0f, 1.5f * dt);
    EXPECT_NEAR(gone[1] - gone[0], 0.5f, 1.5f * dt);
    EXPECT_NEAR(gone[2] - gone[1], 1.0f, 1.5f * dt);
}

TEST(MessageStrip, LinesPastTheBottomMarginPushOutTheOldestAtOnce) {
    Messages m;
    const Rect area{0, 0, 800, 200};  // lines below y 150 overflow
    for (const char* text : {"a", "bb", "ccc", "dddd"}) m.push(text, fonts());
    // Four lines end at y 146: none overflows, nothing goes but the fading.
    EXPECT_EQ(frame(m, 0.0f, area).size(), 4u);
    EXPECT_EQ(m.lines().size(), 4u);

    m.push("eeeee", fonts());
    const auto five = frame(m, 0.01f, area);
    ASSERT_EQ(five.size(), 5u);  // the overflowing line is still drawn once
    EXPECT_FLOAT_EQ(five[4].y, 178.0);

    // The oldest went unfaded; the next, now oldest, began to fade at the rate of five lines.
    const auto four = frame(m, 0.0f, area);
    ASSERT_EQ(four.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(four[i].glyphs, i + 2);
    EXPECT_FLOAT_EQ(four[0].color.a, 0.95f);
    EXPECT_NEAR(four[0].y, 50.0 - 0.05 * 32.0, 1e-4);
    EXPECT_EQ(four[1].color.a, 1.0f);

    // Two lines over at once take two of the oldest.
    m.push("ffffff", fonts());
    m.push("ggggggg", fonts());
    ASSERT_EQ(frame(m, 0.0f, area).size(), 6u);
    const auto after = frame(m, 0.0f, area);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0].glyphs, 4u);
    EXPECT_EQ(after[3].glyphs, 7u);
}

TEST(MessageStrip, ErrorLinesAreRedAndWarnedPlainOnesInfo) {
    vantel_core::log::Filter filter;
    filter.set({"vantel::messages", vantel_core::log::Level::Info});
    vantel_test::ScopedLogFilter scoped(filter);
    Messages m;
    ::testing::internal::CaptureStdout();
    m.push_error("Can't save song.vntl: Is a directory", fonts());
    m.push("Saved song", fonts());
    m.say("Can't open x", vantel::messages::Tone::Error, fonts());
    std::fflush(stdout);
    const std::string log = ::testing::internal::GetCapturedStdout();
    const auto warn = log.find("WARN vantel::messages: messages.cpp:");
    ASSERT_NE(warn, std::string::npos) << log;
    EXPECT_NE(log.find(": Can't save song.vntl: Is a directory\n", warn), std::string::npos) << log;
    const auto info = log.find("INFO vantel::messages: messages.cpp:");
    ASSERT_NE(info, std::string::npos) << log;
    EXPECT_NE(log.find(": Saved song\n", info), std::string::npos) << log;
    EXPECT_GT(info, warn);
    EXPECT_NE(log.find("WARN", info), std::string::npos) << log;

    const auto drawn = frame(m, 0.0f);
    ASSERT_EQ(drawn.size(), 3u);
    const auto& c = aura().current;
    ASSERT_FALSE(same_rgb(c.red, c.foreground));
    EXPECT_TRUE(same_rgb(drawn[0].color, c.red));
    EXPECT_TRUE(same_rgb(drawn[1].color, c.foreground));
    EXPECT_TRUE(same_rgb(drawn[2].color, c.red));
}

TEST(MessageStrip, CountedAddsAPlainS) {
    struct Case {
        std::uint64_t count;
        const char* noun;
        const char* want;
    };
    const Case cases[] = {
        {1, "file", "1 file"},
        {0, "module", "0 modules"},
        {3, "file", "3 files"},
        {2, "box", "2 boxs"},
        {18446744073709551615ull, "row", "18446744073709551615 rows"},
    };
    for (const Case& c : cases) EXPECT_EQ(vantel::messages::counted(c.count, c.noun), c.want);
}
