// Menus against the PNGs under tests/golden/: marks, caps, headings and an open flyout; the
// canvas's module menu filtered by a query.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/fonts.hpp"
#include "support/golden.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/menu.hpp"
#include "vantel/widgets/menu_browser.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

using namespace vantel::widgets::menu;
namespace browser = vantel::widgets::menu_browser;
using K = vantel_dsp::modules::ModuleDiscriminants;

namespace {

vantel::fonts::Fonts& fonts() { return vantel::test::shared_fonts(); }

// The name must be one that the icon set knows, since the lookup's result is dereferenced
// directly.
RowIcon glyph(const char* name) { return RowIcon::glyph(*vantel_icons::Icon::from_name(name)); }

MenuItem row(const char* label, RowIcon icon = {}, std::optional<std::string> chord = std::nullopt,
             bool disabled = false) {
    // The builder refuses to build without an action. Which one it gets does not matter, as these
    // menus are drawn and not executed.
    return MenuItemBuilder(label)
        .icon(icon)
        .subtitle(std::move(chord))
        .disabled(disabled)
        .app_action({app::SaveProject{}})
        .build();
}

// A window of 360 x 260 logical units with the menu drawn fully open.
vantel::graphics::Image picture(Menu m, float scale, std::optional<RowRef> hovered) {
    const vantel::theme::Theme theme;
    // Pixel size of the picture: 360 x 260 at scale 1, 720 x 520 at scale 2.
    const int w = static_cast<int>(360 * scale), h = static_cast<int>(260 * scale);
    vantel::elevation::ShadowRenderer shadows;
    shadows.begin_frame({}, theme, scale, static_cast<float>(w), static_cast<float>(h));
    vantel::graphics::Scene scene;
    vantel::fonts::TextBatch batch;
    const vantel::fonts::TextSettings settings;
    vantel::surface::ScaledGraphics g(scene, shadows, scale, static_cast<float>(w), static_cast<float>(h));
    g.set_text(batch, settings);
    // Raw rectangles take pixels, so the scale has to be applied here by hand. The bar below ends
    // at 30 * scale, where the menu of `marked` hangs.
    g.draw_raw_rect(0, 0, static_cast<float>(w), static_cast<float>(h), theme.current.surface);
    g.draw_raw_rect(0, 0, static_cast<float>(w), 30 * scale, theme.current.surface_high);  // an anchor's bar
    // The fade lasts an eighth of a second, so a first step of 0.2 s already completes it and the
    // later passes leave the menu fully opaque.
    for (int frame = 0; frame < 3; ++frame)
        g.batch_text([&](vantel::surface::ScaledGraphics& s) {
            m.draw(s, fonts(), theme, hovered, 0.2f, static_cast<float>(w), static_cast<float>(h), scale);
        });
    vantel::graphics::Image img(w, h);
    // Rasterised after the last pass, since the drawing calls fill the scene and not the image.
    vantel::graphics::rasterize(scene, img);
    return img;
}

// Icons, radio and check marks, caps, a heading, a rule, a disabled row, and a flyout.
Menu marked(float scale) {
    std::vector<MenuItem> sub{MenuItem::heading("Division"), row("Pattern", RowIcon::mark(true, true)),
                              row("16 lines", RowIcon::mark(true, false))};
    // Rows count from 0 and include the separator and the heading, which puts the submenu at row
    // 6. The disabled row also carries a mark, so the picture shows a dimmed icon beside its
    // label.
    Menu m(
        {row("New", glyph("file-plus"), "Ctrl+N"), row("Save", glyph("floppy-disk"), "Ctrl+S"), MenuItem::separator(),
         row("Autosave", RowIcon::mark(false, true)), row("Absolute", RowIcon::mark(true, false), std::nullopt, true),
         MenuItem::heading("More"), MenuItem::submenu("Add module", glyph("plus-square").shown(), std::move(sub))},
        MenuContext{});
    // The placement is in pixels, like the bar it hangs from, so both values are scaled.
    m.placement = Placement::below(12 * scale, 30 * scale);
    // This must come before the next line: levels[1] exists only once the flyout is open. Its row
    // 0 is the heading, so the highlight goes to row 1, "Pattern".
    m.open(0, 6);
    m.levels[1].highlight = 1;
    return m;
}

struct Few final : browser::Offer {
    std::vector<MenuItem> groups(bool binder) const override {
        return {MenuItem::heading("Mix"), browser::module_row(K::Vca, std::nullopt, binder)};
    }
    std::vector<browser::OfferMatch> search(std::string_view) const override {
        // Tiers 0, 1 and 1 call for one rule, after the first row. The text typed is ignored,
        // which keeps the picture independent of the matcher.
        return {{K::Vca, 0, "Shift+V"}, {K::Scope, 1, std::nullopt}, {K::Clock, 1, std::nullopt}};
    }
    bool contains(ModuleKind) const override { return true; }
    // Larger than the number of matches, so the count reads "3 / 40" and its two numbers cannot be
    // mixed up.
    std::size_t size() const override { return 40; }
};

}  // namespace

TEST(Golden, AMenuWithMarksCapsAndAFlyout) {
    // Each scale has a golden of its own, ending in x1 or x2, because the pixel sizes differ.
    for (const float scale : {1.0f, 2.0f})
        vantel::test::expect_golden(picture(marked(scale), scale, std::nullopt),
                                    "menu_marks_x" + std::to_string(static_cast<int>(scale)));
}

TEST(Golden, AFilteredModuleMenu) {
    for (const float scale : {1.0f, 2.0f}) {
        Menu m = browser::menu_browser(std::make_shared<const Few>(), MenuContext{}, false);
        m.placement = Placement::at_point(40 * scale, 40 * scale);
        // One typed character is enough to replace the grouped rows with the search results before
        // the picture is taken.
        m.key(std::nullopt, U'c', {});
        // The menu is moved in because `picture` takes it by value and changes it while drawing.
        vantel::test::expect_golden(picture(std::move(m), scale, std::nullopt),
                                    "menu_module_filtered_x" + std::to_string(static_cast<int>(scale)));
    }
}
