// Application rows run in the program's own window: the ports of the panel under the pointer
// reversed, the next theme, a frame capture into the project data folder and a save, each kept
// where it belongs, and the sound of the saved project unchanged by any of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/default_frame.hpp"
#include "support/png_decode.hpp"
#include "vantel/app/app_state.hpp"
#include "vantel/config/file.hpp"
#include "vantel/files/project.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/run_vantel.hpp"
#include "vantel/theme/theme.hpp"
#include "window_run.hpp"

namespace fs = std::filesystem;

namespace {

using namespace vantel;
using K = vantel_dsp::modules::ModuleDiscriminants;

TEST(WindowRows, ReversedPortsTheNextThemeAndACaptureAreKeptAndTheSoundIsNot) {
    const fs::path folder = vantel_test::fresh_folder("window_rows_app");
    window_test::app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(world::default_patch(), folder / "p.vntl"));
    const std::vector<float> before = window_test::render_left(folder, folder / "p.vntl");

    const window_test::DefaultView view;
    const auto& attn = view.panel_of(K::Attn);
    const graphics::Point at = *attn.pos();
    const std::string hover = window_test::as_text(view.pixel({at.x + 6.0f, at.y + attn.size[1] / 2.0f}));
    vantel_test::Run said;
    (void)window_test::capture({"p.vntl", "--hover", hover, "--perform", "ReversePorts", "--perform", "ThemeNext",
                                "--perform", "CaptureFrame", "--perform", "SaveProject"},
                               folder, &said, window_test::window_env(), 3000);

    const project::Project saved_project = window_test::project_from(folder / "p.vntl");
    std::vector<K> reversed;
    for (const auto& m : saved_project.modules)
        if (m.port_flow == vantel_panel_decl::orient::PortFlow::Reversed)
            reversed.push_back(m.module_state.discriminant);
    EXPECT_EQ(reversed, std::vector<K>{K::Attn}) << said.out << said.err;

    theme::Theme next;
    next.next();
    const auto settings = config::load_settings(folder / "app" / "vantel-config.vset");
    EXPECT_EQ(settings.value().look.theme, next.name());

    std::vector<fs::path> captures;
    if (fs::is_directory(folder / "app" / "vantel-project"))
        for (const auto& e : fs::directory_iterator(folder / "app" / "vantel-project"))
            if (e.path().filename().string().rfind("capture-", 0) == 0) captures.push_back(e.path());
    ASSERT_EQ(captures.size(), 1u) << said.out << said.err;
    EXPECT_EQ(captures[0].extension(), ".png");
    EXPECT_TRUE(test::decode_png(captures[0]).has_value());

    EXPECT_EQ(window_test::render_left(folder, folder / "p.vntl"), before);
}

}  // namespace
