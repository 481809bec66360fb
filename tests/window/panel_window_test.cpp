// The default patch's panels in the program's own window under the virtual display: the panel
// depth from the settings, the hover on the Sin's input, and the layout overlay switched on by
// its action with the pointer over the Sin.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/default_frame.hpp"
#include "support/golden.hpp"
#include "support/png_decode.hpp"
#include "vantel/app/app_state.hpp"
#include "vantel/config/config.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/run_vantel.hpp"

namespace fs = std::filesystem;
using vantel_test::fresh_folder;
using vantel_test::Running;

namespace {

using namespace vantel;

std::vector<std::string> window_env() {
    const char* display = std::getenv("DISPLAY");
    return {std::string("DISPLAY=") + (display ? display : ""), "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null"};
}

// An 800 x 500 window, with the settings `edit` makes.
void app_folder(const fs::path& folder, void (*edit)(config::Config&) = nullptr) {
    const fs::path app = folder / "app";
    fs::create_directories(app);
    app_state::AppState state;
    state.window_size = window_size::WindowSize{800, 500};
    EXPECT_TRUE(saved::save_to_file(state, app / "vantel-state.vset"));
    if (edit) {
        config::Config settings;
        edit(settings);
        EXPECT_TRUE(saved::save_to_file(settings, app / "vantel-config.vset"));
    }
}

std::optional<graphics::Image> capture(const std::vector<std::string>& extra, const fs::path& folder) {
    std::vector<std::string> args{"--app-dir", "app"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("--capture");
    args.push_back("shot.png:2500");
    Running vantel(args, folder, window_env());
    const auto run = vantel.stop(0);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const auto png = test::decode_png(folder / "shot.png");
    if (!png) return std::nullopt;
    // The canvas below the title bar: the bar's output meter and load read-out move with the sound.
    constexpr std::uint32_t kTop = 30;
    if (png->height <= kTop) return std::nullopt;
    graphics::Image img(static_cast<int>(png->width), static_cast<int>(png->height - kTop));
    for (std::uint32_t y = kTop; y < png->height; ++y)
        for (std::uint32_t x = 0; x < png->width; ++x) {
            const std::uint8_t* p = &png->rgba[4 * (y * png->width + x)];
            img.set_pixel(static_cast<int>(x), static_cast<int>(y - kTop), {p[0], p[1], p[2], p[3]});
        }
    return img;
}

// Where the window shows a canvas point of the default patch: its view is the one the frame
// drawn without a window takes.
struct DefaultView {
    test::DefaultFrame frame{800, 500, 1.0f};

    const layout::module_panel::ModulePanel& sin() const {
        for (const auto& [id, panel] : frame.world.panels)
            if (panel.kind == vantel_dsp::modules::ModuleDiscriminants::Sin) return panel;
        ADD_FAILURE() << "the default patch has a Sin";
        return frame.world.panels.begin()->second;
    }
    std::string on_window(graphics::Point canvas) const {
        const float x = (canvas.x - frame.view.pan.x) * frame.view.zoom;
        const float y = (canvas.y - frame.view.pan.y) * frame.view.zoom;
        return std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
    }
    std::string sin_input() const {
        const auto& panel = sin();
        const graphics::Point at = *panel.pos();
        for (const auto& port : panel.ports)
            if (port.rest_edge == vantel_panel_decl::orient::Edge::Head)
                return on_window({at.x + port.rest.x, at.y + port.rest.y});
        ADD_FAILURE() << "the Sin has an input on its left";
        return on_window(at);
    }
    std::string sin_middle() const {
        const auto& panel = sin();
        const graphics::Point at = *panel.pos();
        return on_window({at.x + panel.size[0] / 2.0f, at.y + panel.size[1] / 2.0f});
    }
};

}  // namespace

TEST(WindowPanels, PlatesDepthDrawsOnlyTheBodies) {
    auto folder = fresh_folder("panels-plates");
    app_folder(folder, [](config::Config& c) { c.debug.panel_depth = config::module_panel::PanelDepth::Plates; });
    const auto shot = capture({}, folder);
    ASSERT_TRUE(shot);
    test::expect_golden(*shot, "window_panels_plates");
}

TEST(WindowPanels, TheSinsInputShowsHovered) {
    const DefaultView view;
    auto folder = fresh_folder("panels-hover-input");
    app_folder(folder);
    const auto shot = capture({"--hover", view.sin_input()}, folder);
    ASSERT_TRUE(shot);
    test::expect_golden(*shot, "window_panels_hover_sin_input");
}

TEST(WindowPanels, TheLayoutActionShowsTheOverlaysWithTheSinsDots) {
    const DefaultView view;
    auto folder = fresh_folder("panels-layout-debug");
    app_folder(folder);
    const auto shot = capture({"--perform", "ToggleLayoutDebug", "--hover", view.sin_middle()}, folder);
    ASSERT_TRUE(shot);
    test::expect_golden(*shot, "window_panels_layout_debug");
}
