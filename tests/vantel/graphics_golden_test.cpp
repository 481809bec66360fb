// Rendered frames against the PNGs under tests/golden/. VANTEL_UPDATE_GOLDEN=1 writes them anew;
// a mismatch writes the frame and a diff image under the build folder's golden-diff/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/fonts.hpp"
#include "support/golden.hpp"
#include "vantel/drawing/dsp_performance.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/titlebar/theme_picker.hpp"
#include "vantel/titlebar/titlebar.hpp"

using namespace vantel::graphics;
using vantel::test::expect_golden;
using vantel::surface::ScaledGraphics;
namespace fs = std::filesystem;

namespace {

// The light canvas replaces only the background and foreground of a default theme. Its other
// colours, such as the magenta of the cord, are the same on both canvases.
vantel::theme::Theme canvas(bool dark) {
    vantel::theme::Theme t;
    if (!dark) {
        t.current.background = {0.93f, 0.93f, 0.91f, 1};
        t.current.foreground = {0.15f, 0.15f, 0.17f, 1};
    }
    return t;
}

// A panel with its shadow, a cord leaving it and an icon on it.
Image shadowed_panel(bool dark, float scale) {
    // Sizes and positions are written in units and multiplied by the scale where pixels are
    // needed: 200 units are 400 pixels at scale 2. The cast drops fractions, which whole scales
    // never produce.
    const int size = static_cast<int>(200 * scale);
    const vantel::theme::Theme theme = canvas(dark);
    vantel::elevation::ShadowRenderer shadows;
    // The shadow renderer and the surface below get the same scale and pixel size, so change them
    // together.
    shadows.begin_frame({}, theme, scale, static_cast<float>(size), static_cast<float>(size));
    Scene scene;
    ScaledGraphics g(scene, shadows, scale, static_cast<float>(size), static_cast<float>(size));
    // The raw calls take pixels, hence the scaled size here, while with_elevation and draw_circle
    // take plain units.
    g.draw_raw_rect(0, 0, static_cast<float>(size), static_cast<float>(size), theme.current.background);
    const Color surface = dark ? Color{0.17f, 0.16f, 0.21f, 1} : Color{0.99f, 0.99f, 0.98f, 1};
    g.with_elevation(40, 40, 160, 140, Corners::all(10), 1.0f, vantel::elevation::Level::Panel,
                     vantel::elevation::Tier::Full, [&](ScaledGraphics& s) {
                         // The raw rectangle needs the camera's offset and the scale applied by
                         // hand. With the camera at (0, 0) and scale 2, the panel's corners at
                         // (40, 40) and (160, 140) land on pixels (80, 80) and (320, 280).
                         const Point a = s.camera();
                         s.draw_raw_rounded_rect((40 - a.x) * scale, (40 - a.y) * scale, (160 - a.x) * scale,
                                                 (140 - a.y) * scale, Corners::all(10 * scale), surface);
                         s.draw_circle(70, 90, 12, theme.current.foreground.with_alpha(0.8f));
                     });
    // Seven points make two cubic curves sharing the fourth, (185, 120). The points on either side
    // of it also have x = 185, so the cord passes the join without a kink. It starts on the
    // panel's right edge, x = 160.
    const std::array<Point, 7> cord{{{160, 90}, {175, 90}, {185, 100}, {185, 120}, {185, 140}, {175, 170}, {150, 185}}};
    g.draw_bezier_pair(cord, 2.0f, theme.current.magenta);
    Image img(size, size);
    rasterize(scene, img);
    return img;
}

// A frame's surface over its own scene, with a text batch and the default text settings.
struct Surface {
    // Members are built in this order and destroyed in reverse, so the shadows, scene, batch and
    // settings exist before g is made over them and are still there when it goes.
    vantel::elevation::ShadowRenderer shadows;
    Scene scene;
    vantel::fonts::TextBatch batch;
    const vantel::fonts::TextSettings settings;
    ScaledGraphics g;
    // Both are in pixels; callers multiply by the scale before constructing.
    int w, h;
    Surface(int width, int height, float scale)
        : g(scene, shadows, scale, static_cast<float>(width), static_cast<float>(height)), w(width), h(height) {
        g.set_text(batch, settings);
    }
    Image rasterised() const {
        Image img(w, h);
        rasterize(scene, img);
        return img;
    }
};

// Labels in both families and three weights, an emphasised match, darkened small text, a
// character grid and two catalogue icons, on the Aura canvas.
Image text_and_icons(float scale) {
    vantel::fonts::Fonts& fonts = vantel::test::shared_fonts();
    const vantel::theme::Theme theme;
    const auto& c = theme.current;
    Surface surface(static_cast<int>(240 * scale), static_cast<int>(120 * scale), scale);
    ScaledGraphics& g = surface.g;
    const float w = static_cast<float>(surface.w), h = static_cast<float>(surface.h);
    g.draw_raw_rect(0, 0, w, h, c.surface_low);
    // Positions are in units, but a layout is made for one scale, so it must be given the scale
    // the surface was built with.
    g.batch_text([&](ScaledGraphics& s) {
        s.draw_scaled_text(8, 6, c.foreground, fonts.layout_medium_uncached("Vantel Aura", 14, scale));
        s.draw_scaled_text(8, 26, c.muted, fonts.layout_light_uncached("Cutoff 1.2 kHz", 11, scale));
        s.draw_scaled_text(8, 42, c.cyan, fonts.layout_mono_regular_uncached("C-4 01 v40 A0F", 11, scale));
        const vantel::fonts::ByteRange match[] = {{0, 3}};
        s.draw_scaled_text(8, 58, c.foreground, fonts.layout_emphasised_uncached("Oscillator", match, 12, scale));
        s.draw_scaled_text(8, 76, c.yellow, fonts.layout_regular_uncached("small darkened text", 8, scale));
    });
    // The page is begun, then written, then drawn; text written after draw_mono_page would miss
    // the frame.
    vantel::fonts::MonoPage page;
    g.begin_mono_page(page, fonts, 11);
    page.write(8, 92, "--- 0A ==", c.green);
    page.write(80, 92, "C#5", c.red);
    g.draw_mono_page(page);
    // The names must exist in the catalogue, because the result of from_name is dereferenced at
    // once.
    const auto& acorn = vantel::icons::IconExt::art(*vantel_icons::Icon::from_name("acorn"));
    const auto& biuni = vantel::icons::IconExt::art(*vantel_icons::Icon::from_name("biuni"));
    g.draw_icon(acorn, 160, 12, 32, 32, c.magenta);
    g.draw_icon(biuni, 200, 12, 32, 32, c.foreground);
    g.draw_icon(vantel::icons::IconExt::art(*vantel_icons::Icon::from_name("chevron-down")), 160, 60, 24, 24, c.muted);
    g.draw_icon(vantel::icons::IconExt::art(*vantel_icons::Icon::from_name("stereo")), 200, 60, 32, 32, c.blue);
    return surface.rasterised();
}

// An 800-unit title bar: an unsaved project, the load history half full, a loud output meter with
// its clip lamp, muted, 2x oversampling on, the theme control hovered.
Image title_bar(float scale) {
    vantel::fonts::Fonts& fonts = vantel::test::shared_fonts();
    const vantel::theme::Theme theme;
    Surface surface(static_cast<int>(800 * scale), static_cast<int>(28 * scale), scale);
    ScaledGraphics& g = surface.g;
    const float w = static_cast<float>(surface.w);
    g.draw_raw_rect(0, 0, w, static_cast<float>(surface.h), theme.current.background);
    vantel::engine::EngineReport::CallbackTiming timing{};
    // 256 frames at 48 kHz last about 5.33 ms, so 2000 µs of work is a load of 37.5%.
    timing.frames = 256;
    timing.sample_rate = 48000.0f;
    timing.busy = std::chrono::microseconds(2000);
    timing.callback = std::chrono::microseconds(2000);
    vantel::drawing::DspPerformance perf(timing);
    // The readings come from arithmetic, not a clock or random source, so the graph repeats from
    // run to run. They climb in steps of 37 µs from 1000 and wrap: i = 81 gives 3997, about 75%
    // load, and i = 82 gives 1034.
    for (int i = 0; i < 300; ++i) {
        timing.busy = timing.callback = std::chrono::microseconds(1000 + (i * 37) % 3000);
        perf.update(timing);
    }
    vantel::titlebar::Titlebar bar(true);
    // One reading of the clock serves both calls, so no time passes between pushing the levels and
    // advancing the meter, whatever the clock says. The levels must go in first for this step to
    // see them.
    const auto now = std::chrono::steady_clock::now();
    bar.push_levels(now, {1.0f, 0.5f, 0.4f, 0.2f});
    bar.advance(0.1f, now, std::chrono::milliseconds(0));
    bar.output_muted = true;
    bar.hovered = vantel::titlebar::TitlebarHit{vantel::titlebar::HitCode::ThemeControl};
    vantel::titlebar::TitlebarContext ctx;
    // The context holds pointers to these locals, which must stay alive until bar.draw has run.
    ctx.theme = &theme;
    ctx.performance = &perf;
    ctx.document_name = "Night drive";
    ctx.unsaved = true;
    ctx.zoom = 1.25f;
    ctx.sidebar_shown = true;
    ctx.sidebar_right = true;
    // The bar gets its width in pixels along with the scale, not a width of 800 units.
    g.batch_text([&](ScaledGraphics& s) { bar.draw(s, fonts, w, scale, ctx); });
    return surface.rasterised();
}

// The theme picker on its surface: rows around the dark-to-light divider, one highlighted, the
// filter row, the scroll handle and the footer.
Image theme_picker(float scale) {
    vantel::fonts::Fonts& fonts = vantel::test::shared_fonts();
    vantel::theme::Theme theme;
    const int w = static_cast<int>(310 * scale), h = static_cast<int>(390 * scale);
    Surface surface(w, h, scale);
    surface.g.draw_raw_rect(0, 0, float(w), float(h), theme.current.background);
    // The anchor is also scaled by hand: (284, 8) units become (568, 16) at scale 2, 26 units in
    // from the right edge. The key presses come before the only draw, so the frame shows the
    // picker as they leave it.
    auto picker = vantel::titlebar::theme_picker::ThemePicker::open({284 * scale, 8 * scale}, scale, theme, {}, false);
    (void)picker.key(vantel::input::KeyCode::ArrowDown, std::nullopt, {});
    (void)picker.key(vantel::input::KeyCode::ArrowDown, std::nullopt, {});
    (void)picker.draw(surface.g, fonts, theme, 1.0f, scale);
    return surface.rasterised();
}

}  // namespace

// Four images are compared, from shadow_panel_dark_x1 to shadow_panel_light_x2. The std::string
// around the first literal is needed, since two plain literals can't be joined with +.
TEST(Golden, ShadowedPanelOnDarkAndLightCanvases) {
    for (bool dark : {true, false})
        for (float scale : {1.0f, 2.0f})
            expect_golden(shadowed_panel(dark, scale), std::string("shadow_panel_") + (dark ? "dark" : "light") + "_x" +
                                                           std::to_string(static_cast<int>(scale)));
}

TEST(Golden, TextAndIcons) {
    // The scale is cut to a whole number for the name, so adding 1.5 would collide with the x1
    // image.
    for (float scale : {1.0f, 2.0f})
        expect_golden(text_and_icons(scale), "text_and_icons_x" + std::to_string(static_cast<int>(scale)));
}

TEST(Golden, TitleBarAndThemePicker) {
    for (float scale : {1.0f, 2.0f}) {
        expect_golden(title_bar(scale), "title_bar_x" + std::to_string(static_cast<int>(scale)));
        expect_golden(theme_picker(scale), "theme_picker_x" + std::to_string(static_cast<int>(scale)));
    }
}
