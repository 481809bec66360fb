// Rendered frames against the PNGs under tests/golden/. VANTEL_UPDATE_GOLDEN=1 writes them anew;
// a mismatch writes the frame and a diff image under the build folder's golden-diff/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "vantel/graphics/raster.hpp"
#include "vantel/graphics/scaled.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/icons/icon_art.hpp"
#include "vantel/theme/theme.hpp"

using namespace vantel::graphics;
namespace fs = std::filesystem;

namespace {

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
    const int size = static_cast<int>(200 * scale);
    const vantel::theme::Theme theme = canvas(dark);
    vantel::elevation::ShadowRenderer shadows;
    shadows.begin_frame({}, theme, scale, static_cast<float>(size), static_cast<float>(size));
    Scene scene;
    ScaledGraphics g(scene, shadows, scale, static_cast<float>(size), static_cast<float>(size));
    g.draw_raw_rect(0, 0, static_cast<float>(size), static_cast<float>(size), theme.current.background);
    const Color surface = dark ? Color{0.17f, 0.16f, 0.21f, 1} : Color{0.99f, 0.99f, 0.98f, 1};
    g.with_elevation(40, 40, 160, 140, Corners::all(10), 1.0f, vantel::elevation::Level::Panel,
                     vantel::elevation::Tier::Full, [&](ScaledGraphics& s) {
                         const Point a = s.camera();
                         s.draw_raw_rounded_rect((40 - a.x) * scale, (40 - a.y) * scale, (160 - a.x) * scale,
                                                 (140 - a.y) * scale, Corners::all(10 * scale), surface);
                         s.draw_circle(70, 90, 12, theme.current.foreground.with_alpha(0.8f));
                     });
    const std::array<Point, 7> cord{{{160, 90}, {175, 90}, {185, 100}, {185, 120}, {185, 140}, {175, 170}, {150, 185}}};
    g.draw_bezier_pair(cord, 2.0f, theme.current.magenta);
    Image img(size, size);
    rasterize(scene, img);
    return img;
}

// Labels in both families and three weights, an emphasised match, darkened small text, a
// character grid and two catalogue icons, on the Aura canvas.
Image text_and_icons(float scale) {
    static vantel::fonts::Fonts fonts;
    const vantel::theme::Theme theme;
    const auto& c = theme.current;
    const int w = static_cast<int>(240 * scale), h = static_cast<int>(120 * scale);
    vantel::elevation::ShadowRenderer shadows;
    Scene scene;
    ScaledGraphics g(scene, shadows, scale, static_cast<float>(w), static_cast<float>(h));
    vantel::fonts::TextBatch batch;
    const vantel::fonts::TextSettings settings;
    g.set_text(batch, settings);
    g.draw_raw_rect(0, 0, static_cast<float>(w), static_cast<float>(h), c.surface_low);
    g.batch_text([&](ScaledGraphics& s) {
        s.draw_scaled_text(8, 6, c.foreground, fonts.layout_medium_uncached("Vantel Aura", 14, scale));
        s.draw_scaled_text(8, 26, c.muted, fonts.layout_light_uncached("Cutoff 1.2 kHz", 11, scale));
        s.draw_scaled_text(8, 42, c.cyan, fonts.layout_mono_regular_uncached("C-4 01 v40 A0F", 11, scale));
        const vantel::fonts::ByteRange match[] = {{0, 3}};
        s.draw_scaled_text(8, 58, c.foreground, fonts.layout_emphasised_uncached("Oscillator", match, 12, scale));
        s.draw_scaled_text(8, 76, c.yellow, fonts.layout_regular_uncached("small darkened text", 8, scale));
    });
    vantel::fonts::MonoPage page;
    g.begin_mono_page(page, fonts, 11);
    page.write(8, 92, "--- 0A ==", c.green);
    page.write(80, 92, "C#5", c.red);
    g.draw_mono_page(page);
    const auto& acorn = vantel::icons::IconExt::art(*vantel_icons::Icon::from_name("acorn"));
    const auto& biuni = vantel::icons::IconExt::art(*vantel_icons::Icon::from_name("biuni"));
    g.draw_icon(acorn, 160, 12, 32, 32, c.magenta);
    g.draw_icon(biuni, 200, 12, 32, 32, c.foreground);
    g.draw_icon(vantel::icons::IconExt::art(*vantel_icons::Icon::from_name("chevron-down")), 160, 60, 24, 24, c.muted);
    g.draw_icon(vantel::icons::IconExt::art(*vantel_icons::Icon::from_name("stereo")), 200, 60, 32, 32, c.blue);
    Image img(w, h);
    rasterize(scene, img);
    return img;
}

void expect_golden(const Image& img, const std::string& name) {
    const fs::path golden = fs::path(VANTEL_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
    if (const char* up = std::getenv("VANTEL_UPDATE_GOLDEN"); up && std::string(up) == "1") {
        ASSERT_FALSE(img.write_png(golden).has_value());
        return;
    }
    auto want = Image::read_png(golden);
    ASSERT_TRUE(want.has_value()) << "no golden image " << golden << " (VANTEL_UPDATE_GOLDEN=1 writes it)";
    ASSERT_EQ(want->width(), img.width());
    ASSERT_EQ(want->height(), img.height());
    Image diff(img.width(), img.height());
    std::size_t off = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const Pixel a = img.pixel(x, y), b = want->pixel(x, y);
            const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
            if (d > 2) ++off;
            const auto v = static_cast<std::uint8_t>(std::min(255, d * 16));
            diff.set_pixel(x, y, {v, v, v, 255});
        }
    const double share = static_cast<double>(off) / (static_cast<double>(img.width()) * img.height());
    if (share > 0.005) {
        const fs::path out = fs::path(VANTEL_BINARY_DIR) / "golden-diff";
        fs::create_directories(out);
        (void)img.write_png(out / (name + ".png"));
        (void)diff.write_png(out / (name + "-diff.png"));
        ADD_FAILURE() << name << ": " << off << " pixels differ by more than 2/255; see " << out;
    }
}

}  // namespace

TEST(Golden, ShadowedPanelOnDarkAndLightCanvases) {
    for (bool dark : {true, false})
        for (float scale : {1.0f, 2.0f})
            expect_golden(shadowed_panel(dark, scale), std::string("shadow_panel_") + (dark ? "dark" : "light") + "_x" +
                                                           std::to_string(static_cast<int>(scale)));
}

TEST(Golden, TextAndIcons) {
    for (float scale : {1.0f, 2.0f})
        expect_golden(text_and_icons(scale), "text_and_icons_x" + std::to_string(static_cast<int>(scale)));
}
