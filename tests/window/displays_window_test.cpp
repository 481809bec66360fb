// The module displays in the program's own window: the default patch's Scope tracing its sine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "vantel/layout/panel_draw.hpp"
#include "vantel/widgets/display.hpp"
#include "window_run.hpp"

using vantel_test::fresh_folder;

using namespace vantel;
using namespace vantel::window_test;
using K = vantel_dsp::modules::ModuleDiscriminants;

namespace {

// The canvas rectangle of a panel's first display: top-left corner and size.
struct Area {
    graphics::Point corner;
    std::array<float, 2> size;
};

Area display_area(const layout::module_panel::ModulePanel& panel) {
    for (const auto& w : panel.widgets)
        if (const auto* d = w.kind.get_if<widgets::display::DisplayKind>())
            return {layout::module_panel::display_origin(w, *panel.pos()), d->size()};
    ADD_FAILURE() << "the panel has a display";
    return {};
}

bool near(graphics::Pixel p, graphics::Color c, float tolerance) {
    return std::abs(p.r / 255.0f - c.r) <= tolerance && std::abs(p.g / 255.0f - c.g) <= tolerance &&
           std::abs(p.b / 255.0f - c.b) <= tolerance;
}

}  // namespace

// The Sin at full scale fills the Scope's band from near its top to near its bottom once the
// readings are heard.
TEST(WindowDisplays, TheDefaultPatchsScopeTracesItsSineFromTopToBottom) {
    const DefaultView view;
    const Area area = display_area(view.panel_of(K::Scope));
    auto folder = fresh_folder("displays-default-scope");
    app_folder(folder);
    vantel_test::Run run;
    const auto shot = capture({}, folder, &run, window_env(), 1500, true);
    ASSERT_TRUE(shot);
    const graphics::Color ink = view.frame.theme.current.yellow;
    const auto a = view.pixel(area.corner);
    const auto b = view.pixel({area.corner.x + area.size[0], area.corner.y + area.size[1]});
    std::optional<int> first, last;
    for (int y = a[1]; y < b[1]; ++y)
        for (int x = a[0] + 2; x < b[0] - 2; ++x)
            if (near(shot->pixel(x, y - kTop), ink, 0.1f)) {
                if (!first) first = y;
                last = y;
                break;
            }
    ASSERT_TRUE(first) << "no trace in the scope's area\n" << run.out << run.err;
    const float h = static_cast<float>(b[1] - a[1]);
    EXPECT_LE(static_cast<float>(*first - a[1]), 0.1f * h);
    EXPECT_LE(static_cast<float>(b[1] - 1 - *last), 0.1f * h);
}
