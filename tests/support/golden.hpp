#pragma once
// Frames against the PNGs under tests/golden/: alike when at most 0.5 % of the pixels differ by
// more than 2/255 in a channel. VANTEL_UPDATE_GOLDEN=1 writes the goldens anew; a mismatch
// writes the frame and a diff image under the build folder's golden-diff/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "vantel/graphics/raster.hpp"

namespace vantel::test {

inline void expect_golden(const graphics::Image& img, const std::string& name) {
    const std::filesystem::path golden =
        std::filesystem::path(VANTEL_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
    if (const char* up = std::getenv("VANTEL_UPDATE_GOLDEN"); up && std::string(up) == "1") {
        ASSERT_FALSE(img.write_png(golden).has_value());
        return;
    }
    auto want = graphics::Image::read_png(golden);
    ASSERT_TRUE(want.has_value()) << "no golden image " << golden << " (VANTEL_UPDATE_GOLDEN=1 writes it)";
    ASSERT_EQ(want->width(), img.width());
    ASSERT_EQ(want->height(), img.height());
    graphics::Image diff(img.width(), img.height());
    std::size_t off = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const graphics::Pixel a = img.pixel(x, y), b = want->pixel(x, y);
            const int d =
                std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
            if (d > 2) ++off;
            const auto v = static_cast<std::uint8_t>(std::min(255, d * 16));
            diff.set_pixel(x, y, {v, v, v, 255});
        }
    const double share = static_cast<double>(off) / (static_cast<double>(img.width()) * img.height());
    if (share > 0.005) {
        const std::filesystem::path out = std::filesystem::path(VANTEL_BINARY_DIR) / "golden-diff";
        std::filesystem::create_directories(out);
        (void)img.write_png(out / (name + ".png"));
        (void)diff.write_png(out / (name + "-diff.png"));
        ADD_FAILURE() << name << ": " << off << " pixels differ by more than 2/255; see " << out;
    }
}

}  // namespace vantel::test
