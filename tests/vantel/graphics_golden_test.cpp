// Rendered frames against the PNGs under tests/golden/. VANTEL_UPDATE_GOLDEN=1 writes them anew;
// a mismatch writes the frame and a diff image under the build folder's golden-diff/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "vantel/graphics/raster.hpp"
#include "vantel/graphics/scaled.hpp"
#include "vantel/theme/theme.hpp"

using namespace vantel::graphics;
namespace fs = std::filesystem;

namespace {

vantel::theme::Theme canvas(bool dark) {
    vantel::theme::Theme t;
    if (!dark) {
        t.background = {0.93f, 0.93f, 0.91f, 1};
        t.foreground = {0.15f, 0.15f, 0.17f, 1};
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
    g.draw_raw_rect(0, 0, static_cast<float>(size), static_cast<float>(size), theme.background);
    const Color surface = dark ? Color{0.17f, 0.16f, 0.21f, 1} : Color{0.99f, 0.99f, 0.98f, 1};
    g.with_elevation(40, 40, 160, 140, Corners::all(10), 1.0f, vantel::elevation::Level::Panel,
                     vantel::elevation::Tier::Full, [&](ScaledGraphics& s) {
                         const Point a = s.camera();
                         s.draw_raw_rounded_rect((40 - a.x) * scale, (40 - a.y) * scale, (160 - a.x) * scale,
                                                 (140 - a.y) * scale, Corners::all(10 * scale), surface);
                         s.draw_circle(70, 90, 12, theme.foreground.with_alpha(0.8f));
                     });
    const std::array<Point, 7> cord{{{160, 90}, {175, 90}, {185, 100}, {185, 120}, {185, 140}, {175, 170}, {150, 185}}};
    g.draw_bezier_pair(cord, 2.0f, theme.color_06);
    Image img(size, size);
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
