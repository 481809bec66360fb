// The pickers drawn, against the PNGs under tests/golden/ (VANTEL_UPDATE_GOLDEN=1 writes them):
// the icon picker's sections with a highlighted cell, and a filtered theme picker with its
// emphasised matches and tier dividers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fonts.hpp"
#include "support/golden.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/titlebar/theme_picker.hpp"
#include "vantel/widgets/icon_picker.hpp"

using namespace vantel::graphics;
using vantel::surface::ScaledGraphics;

namespace {

vantel::fonts::Fonts& fonts() { return vantel::test::shared_fonts(); }

// A blank window of width by height pixels with the scale already applied. Drawing through `g`
// fills the scene, and the pixels appear when rasterised() is called, so that comes last. Members
// are initialised in the order they are declared, so `shadows` and `scene` must stay above `g`,
// which is built from them.
struct Surface {
    vantel::elevation::ShadowRenderer shadows;
    Scene scene;
    ScaledGraphics g;
    int w, h;
    Surface(int width, int height, float scale, const vantel::theme::Theme& theme)
        : g(scene, shadows, scale, float(width), float(height)), w(width), h(height) {
        // The shadow renderer is told of the frame before the first draw, and the background goes
        // in first so that everything else lands on top of it.
        shadows.begin_frame({}, theme, scale, float(width), float(height));
        g.draw_raw_rect(0, 0, float(width), float(height), theme.current.background);
    }
    Image rasterised() const {
        Image img(w, h);
        rasterize(scene, img);
        return img;
    }
};

Image icon_picker(float scale) {
    using namespace vantel::widgets::icon_picker;
    const vantel::theme::Theme theme;
    Surface surface(int(280 * scale), int(400 * scale), scale, theme);
    // The names must be known icons, since the results are dereferenced without a check.
    const std::vector<Icon> song{*Icon::from_name("guitar"), *Icon::from_name("acorn")};
    auto picker =
        IconPicker::open({false, {20 * scale, 20 * scale}}, PatternSlot{{3}, 1}, song, Icon::from_name("acorn"));
    (void)picker.draw(surface.g, fonts(), theme, 1.0f, scale);
    return surface.rasterised();
}

Image filtered_theme_picker(float scale) {
    vantel::theme::Theme theme;
    Surface surface(int(310 * scale), int(260 * scale), scale, theme);
    auto picker = vantel::titlebar::theme_picker::ThemePicker::open({284 * scale, 8 * scale}, scale, theme, {}, false);
    // The filter is typed a character at a time, with no key code, so the list narrows through the
    // picker's own key handling.
    for (char32_t c : std::u32string_view(U"tom")) (void)picker.key(std::nullopt, c, {});
    (void)picker.draw(surface.g, fonts(), theme, 1.0f, scale);
    return surface.rasterised();
}

}  // namespace

TEST(Golden, Pickers) {
    for (float scale : {1.0f, 2.0f}) {
        // Gives names such as icon_picker_x2. The scale is cut to a whole number, so adding 1.5
        // here would share the _x1 images.
        const std::string x = "_x" + std::to_string(int(scale));
        vantel::test::expect_golden(icon_picker(scale), "icon_picker" + x);
        vantel::test::expect_golden(filtered_theme_picker(scale), "theme_picker_filtered" + x);
    }
}
