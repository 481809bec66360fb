/*
 * Exercises the shadow renderer from its cost figures down to rasterized pixels. A frame starts
 * with begin_frame, which takes the tuning, theme, scale and surface size; each surface drawn
 * after it adds to the frame's stats. Budget turns those stats into a step from 0 to 4, and a
 * higher step draws less. Most tests read the stats, the returned rim token or the scene's
 * commands, while the budget rules are also tested directly with made-up stats.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vantel/elevation/shadow.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

using namespace vantel::elevation;
using vantel::graphics::Color;
using vantel::graphics::Scene;
using vantel::graphics::outline::Outline;
using vantel::graphics::outline::Profile;
using vantel::theme::Theme;

namespace {

Theme dark_theme() { return Theme{}; }
// Changing these two colours is enough to turn the cast from Dark to Light.
Theme light_theme() {
    Theme t;
    t.current.background = {1, 1, 1, 1};
    t.current.foreground = {0.1f, 0.1f, 0.1f, 1};
    return t;
}
const Outline kPanel{{8, 8, 8, 8}, Profile::circular()};

// One 100 x 100 pixel panel at scale 1.
RimToken panel(ShadowRenderer& r, Scene& s, Level level = Level::Panel, float scale = 1.0f, double h = 100) {
    // Only the bottom edge follows h, so a small h makes a surface that is short but still 100
    // wide.
    return r.under(s, 10, 10, 110, 10 + h, kPanel, scale, 1.0f, level, Tier::Full);
}

// Frames of one panel each on a 100 x 100 surface, whose budget of 0.01 Mpx every panel
// overruns, until the step reaches `step`.
void drive_to(ShadowRenderer& r, const tuning::ShadowTuning& t, std::uint8_t step) {
    // The step is checked again after begin_frame because it can move there. On reaching the
    // target no panel is drawn, so the caller gets a frame that is already begun and whose stats
    // are still empty. The limit of 100 only ends the loop; callers assert the step themselves.
    Scene s;
    for (int i = 0; i < 100 && r.budget().step < step; ++i) {
        r.begin_frame(t, dark_theme(), 1.0f, 100, 100);
        if (r.budget().step < step) panel(r, s);
    }
}

}  // namespace

TEST(ShadowCost, DefaultPanelCostsPerLayerAndPerStep) {
    ShadowRenderer r;
    r.begin_frame({}, dark_theme(), 1.0f, 1920, 1080);
    Scene s;
    panel(r, s);
    const FrameStats& st = r.stats();
    // Each layer's figure works out as the square of (100 + 2 x spread + 5 x std_dev), less the
    // 100 x 100 panel. The default ambient layer gives 100 - 12 + 103.65 = 191.65, squared
    // 36729.72, so 26729.72. Step 0 sums contact, mid and ambient; steps 1 and 2 cost the same
    // because dropping the trim saves no shadow pixels; step 3 equals the flat layer alone.
    EXPECT_NEAR(st.cost_by_step[0], 33492.13, 0.01);
    EXPECT_NEAR(st.cost_by_step[1], 31055.42, 0.01);
    EXPECT_NEAR(st.cost_by_step[2], 31055.42, 0.01);
    EXPECT_NEAR(st.cost_by_step[3], 10600.86, 0.01);
    EXPECT_EQ(st.cost_by_step[4], 0.0);
    EXPECT_NEAR(st.cost_by_step[0] - st.cost_by_step[1], 2436.71, 0.01);  // the contact layer
    EXPECT_NEAR(st.cost_by_level[1], 33492.13, 0.01);
    EXPECT_EQ(st.layers, 3u);
    EXPECT_EQ(st.surfaces, 1u);

    tuning::ShadowTuning no_ambient;
    no_ambient.levels.panel.ambient.reset();
    ShadowRenderer m;
    m.begin_frame(no_ambient, dark_theme(), 1.0f, 1920, 1080);
    panel(m, s);
    EXPECT_NEAR(m.stats().cost_by_step[1], 4325.70, 0.01);  // the mid layer alone
    EXPECT_NEAR(r.stats().cost_by_step[1] - m.stats().cost_by_step[1], 26729.72, 0.01);
}

TEST(ShadowFrame, AlphasTintsAndTrim) {
    ShadowRenderer r;
    r.begin_frame({}, dark_theme(), 1.0f, 800, 600);
    EXPECT_EQ(r.cast(), vantel::theme::Cast::Dark);
    // The dark scale applies to the shadow only: 0.647 x 1.16 = 0.75052. The hairline, 0.232 x
    // 0.647, and the lit edge, 0.026 x 0.647, take the plain intensity.
    EXPECT_NEAR(r.shadow_alpha(), 0.75052, 1e-6);
    EXPECT_NEAR(r.hairline_alpha(), 0.150104, 1e-6);
    EXPECT_NEAR(r.lit_alpha(), 0.016822, 1e-6);
    EXPECT_EQ(r.tint(), (Color{0, 0, 0, 1}));  // dark tint lightness 0: black

    r.begin_frame({}, light_theme(), 1.0f, 800, 600);
    EXPECT_EQ(r.cast(), vantel::theme::Cast::Light);
    EXPECT_NEAR(r.shadow_alpha(), 0.647, 1e-6);
    EXPECT_NEAR(r.hairline_alpha(), 0.05176, 1e-6);
    EXPECT_NEAR(r.lit_alpha(), 0.151398, 1e-6);
    // Lightness 0.136 with saturation 0.138 spreads the channels by 0.136 x 0.138 = 0.0188 to
    // either side, giving 0.1172 and 0.1548.
    EXPECT_NEAR(r.tint().r, 0.1172, 1e-4);
    EXPECT_NEAR(r.tint().g, 0.1172, 1e-4);
    EXPECT_NEAR(r.tint().b, 0.1548, 1e-4);

    // A grey canvas has no hue of its own: the tint is the blue one; a saturated one keeps some.
    const tuning::ShadowTuning t;
    const Color grey = derive_tint({0.6f, 0.6f, 0.6f, 1}, vantel::theme::Cast::Light, t);
    EXPECT_EQ(grey, derive_tint({1, 1, 1, 1}, vantel::theme::Cast::Light, t));
    const Color green = derive_tint({0.2f, 0.8f, 0.2f, 1}, vantel::theme::Cast::Light, t);
    EXPECT_GT(green.g, green.r);

    Scene s;
    const RimToken at2 = panel(r, s, Level::Panel, 2.0f);
    ASSERT_TRUE(at2.rim);
    EXPECT_NEAR(at2.trim, std::pow(2.0, 0.56), 1e-6);
    EXPECT_EQ(panel(r, s, Level::Panel, 0.5f).trim, 1.0);  // never below one pixel
}

TEST(ShadowBudget, BacksOffEveryThirdFrameAndRecoversAfterSixty) {
    Budget b;
    FrameStats heavy;
    // Steps 0 to 3 all cost 2 Mpx, so backing off brings no relief and the overrun goes on. Six
    // frames therefore give two warnings, on the third and the sixth.
    heavy.cost_by_level = {0, 2e6, 0, 0};
    heavy.cost_by_step = {2e6, 2e6, 2e6, 2e6, 0};
    std::vector<std::string> warnings;
    for (int frame = 0; frame < 6; ++frame)
        if (auto w = b.settle(heavy, 0.4f, 1920, 1080)) warnings.push_back(*w);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "shadow budget overrun: 2.00 Mpx asked of 0.83 (panel 2.00 Mpx); backing off to no contact");
    EXPECT_EQ(warnings[1], "shadow budget overrun: 2.00 Mpx asked of 0.83 (panel 2.00 Mpx); backing off to no trim");
    EXPECT_EQ(b.step, 2);

    // The budget is 0.82944 Mpx at 1920 x 1080.
    FrameStats edge;
    // A cost equal to the budget still fits; only going over it counts towards backing off.
    edge.cost_by_step = {829440, 0, 0, 0, 0};
    Budget fits;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(fits.settle(edge, 0.4f, 1920, 1080));
    edge.cost_by_step[0] = 829442;
    for (int i = 0; i < 3; ++i) fits.settle(edge, 0.4f, 1920, 1080);
    EXPECT_EQ(fits.step, 1);

    // Empty stats cost nothing, so these frames are roomy. The loop runs 59 of them, and the
    // single call after it is the sixtieth.
    const FrameStats light;
    for (int frame = 1; frame < 60; ++frame) b.settle(light, 0.4f, 1920, 1080);
    EXPECT_EQ(b.step, 2);
    b.settle(light, 0.4f, 1920, 1080);
    EXPECT_EQ(b.step, 1);
    // A frame that needs the step resets the count of roomy frames.
    for (int frame = 1; frame < 59; ++frame) b.settle(light, 0.4f, 1920, 1080);
    // 60 % of 829440 is 497664, just below the 500000 asked at step 1. With 58 roomy frames before
    // it and one after, the step would fall to 0 here if this frame had not restarted the count.
    FrameStats at_step;
    at_step.cost_by_step = {2e6, 0.5e6, 0, 0, 0};  // within the budget at step 1, not within 60 %
    b.settle(at_step, 0.4f, 1920, 1080);
    b.settle(light, 0.4f, 1920, 1080);
    EXPECT_EQ(b.step, 1);
}

TEST(ShadowBudget, AdaptOffStaysAtFullQuality) {
    ShadowRenderer r;
    tuning::ShadowTuning t;
    Scene s;
    // The default tuning has adapt off. Twenty overrunning frames would be ample for several steps
    // at three frames each.
    for (int i = 0; i < 20; ++i) {
        r.begin_frame(t, dark_theme(), 1.0f, 100, 100);
        panel(r, s);
    }
    EXPECT_EQ(r.budget().step, 0);
}

TEST(ShadowSteps, OffDrawsNothingButCounts) {
    ShadowRenderer r;
    tuning::ShadowTuning t;
    t.adapt = true;
    drive_to(r, t, 4);
    ASSERT_EQ(r.budget().step, 4);
    EXPECT_FALSE(r.last_warning().empty());
    Scene s;
    const RimToken tok = panel(r, s);
    EXPECT_FALSE(tok.rim);
    EXPECT_TRUE(s.commands().empty());
    EXPECT_EQ(r.stats().surfaces, 0u);
    // The cost at full quality is still reported while nothing is drawn. Were it zero, the frame
    // would look roomy and the budget would step back towards an overrun.
    EXPECT_GT(r.stats().cost_by_step[0], 0.0);
}

TEST(ShadowSteps, StepOneDropsAPanelsContactLayerNotAPopovers) {
    ShadowRenderer r;
    tuning::ShadowTuning t;
    t.adapt = true;
    drive_to(r, t, 1);
    ASSERT_EQ(r.budget().step, 1);
    Scene s;
    panel(r, s, Level::Panel);
    EXPECT_EQ(r.stats().layers, 2u);
    panel(r, s, Level::Popover);
    // The count adds up over the frame: 2 layers from the panel, then all 3 of the popover.
    EXPECT_EQ(r.stats().layers, 5u);
}

TEST(ShadowSteps, SmallSurfaceDrawsFlatButKeepsItsTrim) {
    ShadowRenderer r;
    tuning::ShadowTuning t;
    t.min_screen_px = 24;
    r.begin_frame(t, dark_theme(), 1.0f, 800, 600);
    Scene s;
    // A height of 20 is below the 24 minimum although the width is 100, so one short side is
    // enough to go flat.
    const RimToken tok = panel(r, s, Level::Panel, 1.0f, 20);
    EXPECT_EQ(r.stats().layers, 1u);
    EXPECT_TRUE(tok.rim);
    std::size_t fills = 0;
    for (const auto& c : s.commands()) fills += std::holds_alternative<vantel::graphics::cmd::Fill>(c);
    EXPECT_EQ(fills, 1u);  // the ring
    // Flat against the full tier keeps the tint; only a flat tier draws black.
    for (const auto& c : s.commands()) {
        if (auto* b = std::get_if<vantel::graphics::cmd::BlurredRect>(&c)) {
            EXPECT_EQ(b->color.a, r.shadow_alpha() * 0.147f);
        }
    }
}

TEST(ShadowSteps, NothingForZeroOrBrokenNumbers) {
    Scene s;
    // The scene is shared by all three rounds, so the one check after the loop covers each of
    // them.
    for (float intensity : {0.0f, NAN, INFINITY}) {
        ShadowRenderer r;
        tuning::ShadowTuning t;
        t.intensity = intensity;
        r.begin_frame(t, dark_theme(), 1.0f, 800, 600);
        EXPECT_FALSE(panel(r, s).rim);
        EXPECT_EQ(r.stats().cost_by_step[0], 0.0);
    }
    EXPECT_TRUE(s.commands().empty());

    ShadowRenderer r;
    tuning::ShadowTuning t;
    // Broken values are contained where they stand: a NaN layer costs only that layer, and a NaN
    // trim scaling falls back to a trim of 1.
    t.levels.panel.contact.std_dev = NAN;
    t.rim.top = NAN;
    t.trim_scaling = NAN;
    t.tint_saturation = NAN;
    r.begin_frame(t, light_theme(), 1.0f, 800, 600);
    const RimToken tok = panel(r, s);
    EXPECT_EQ(r.stats().layers, 2u);  // the broken contact layer is skipped
    for (float a : tok.alphas) EXPECT_TRUE(std::isfinite(a));
    EXPECT_EQ(tok.trim, 1.0);
    EXPECT_TRUE(std::isfinite(r.tint().r));
}

TEST(ShadowStats, OffendersDearestFirst) {
    FrameStats st;
    st.cost_by_level = {0, 2e6, 0, 5e5};
    EXPECT_EQ(st.offenders(), (std::vector<std::string>{"panel 2.00 Mpx", "modal 0.50 Mpx"}));
    // Equal costs keep the order of the levels, tile before popover, and zero or NaN entries are
    // left out.
    st.cost_by_level = {1'254'000, 0, 1'254'000, NAN};
    EXPECT_EQ(st.offenders(), (std::vector<std::string>{"tile 1.25 Mpx", "popover 1.25 Mpx"}));
}

// The callback paints nothing, so any shadow drawn beneath the panel would show on the white
// canvas. Sampling starts 4 pixels in, which keeps even the corner samples inside the radius of
// 10.
TEST(ShadowPixels, PanelInteriorIsUntouched) {
    Scene scene;
    ShadowRenderer r;
    r.begin_frame({}, light_theme(), 1.0f, 160, 160);
    vantel::surface::ScaledGraphics g(scene, r, 1.0f, 160, 160);
    g.with_raw_elevation(30, 30, 130, 130, vantel::graphics::Corners::all(10), 1.0f, Level::Panel, Tier::Full,
                         [](vantel::surface::ScaledGraphics&) {});
    vantel::graphics::Image img(160, 160);
    img.clear({1, 1, 1, 1});
    vantel::graphics::rasterize(scene, img);
    for (int y = 34; y < 126; y += 2)
        for (int x = 34; x < 126; x += 2) ASSERT_EQ(img.pixel(x, y), (vantel::graphics::Pixel{255, 255, 255, 255}));
    EXPECT_LT(img.pixel(80, 136).r, 250);  // the shadow below the panel
}
