// The module palette in the program's window: held open by its key with the pointer over a name,
// against a golden, and let go over the Attn entry, which the save then holds where the palette
// opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fonts.hpp"
#include "support/golden.hpp"
#include "vantel/files/project.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/screens/spawner/spawner.hpp"
#include "window_run.hpp"

namespace fs = std::filesystem;
using vantel_test::fresh_folder;

namespace {

using namespace vantel;
using K = vantel_dsp::modules::ModuleDiscriminants;

// Where the palette opened: the middle of the canvas below the default patch's panels.
constexpr std::array<int, 2> kOpened{400, 440};

std::size_t count_of(const project::Project& p, K kind) {
    return static_cast<std::size_t>(std::count_if(p.modules.begin(), p.modules.end(),
                                                  [&](const auto& m) { return m.module_state.discriminant == kind; }));
}

// The window pixel of a kind's name on the palette the 800 x 500 window at scale 1 opens over
// the default patch (which holds an output).
std::array<int, 2> name_of(K kind) {
    const std::vector<K> left_out{K::Out};
    const screens::spawner::Spawner palette({800.0f, 500.0f}, test::shared_fonts(), left_out, 1.0f, {0.0f, 0.0f});
    for (const auto& [category, list] : palette.lists())
        for (const auto& item : list.items)
            if (item.kind == kind) return {static_cast<int>(item.hover.x), static_cast<int>(item.hover.y)};
    ADD_FAILURE() << "the palette shows the kind";
    return {0, 0};
}

std::string move(std::array<int, 2> p) {
    return "Event(Move(" + std::to_string(p[0]) + ".0," + std::to_string(p[1]) + ".0))";
}

const std::string kPressZ = "Event(Key(KeyZ,Some('z'),Pressed))";
const std::string kReleaseZ = "Event(Key(KeyZ,Some('z'),Released))";

std::vector<std::string> inputs(const std::vector<std::string>& steps) {
    std::vector<std::string> out;
    for (const std::string& s : steps) out.insert(out.end(), {"--input", s});
    return out;
}

}  // namespace

TEST(PaletteWindow, HeldOpenOverANameItLightsThatName) {
    const fs::path folder = fresh_folder("palette_window_held");
    window_test::app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(world::default_patch(), folder / "p.vntl"));
    std::vector<std::string> args{"p.vntl"};
    for (const std::string& a :
         inputs({"Wait(60)", move(kOpened), "Wait(5)", kPressZ, "Wait(10)", move(name_of(K::Attn))}))
        args.push_back(a);
    vantel_test::Run said;
    // The palette covers the canvas: no Scope shows through to be stilled.
    const auto shot = window_test::capture(args, folder, &said, window_test::window_env(), 5000, true);
    ASSERT_TRUE(shot) << said.out << said.err;
    test::expect_golden(*shot, "window_palette_held");
}

TEST(PaletteWindow, LetGoOverAttnItLandsAnAttnWhereThePaletteOpened) {
    const fs::path folder = fresh_folder("palette_window_attn");
    window_test::app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(world::default_patch(), folder / "p.vntl"));
    const window_test::DefaultView before(window_test::project_from(folder / "p.vntl"));
    std::vector<std::string> args{"--app-dir", "app", "p.vntl"};
    for (const std::string& a :
         inputs({"Wait(60)", move(kOpened), "Wait(5)", kPressZ, "Wait(10)", move(name_of(K::Attn)), "Wait(10)",
                 kReleaseZ, "Wait(20)", "Event(Action(SaveProject))", "Wait(20)", "Event(Action(Quit))"}))
        args.push_back(a);
    vantel_test::Running vantel(args, folder, window_test::window_env());
    const auto run = vantel.stop(0);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const auto saved = window_test::project_from(folder / "p.vntl");
    EXPECT_EQ(count_of(saved, K::Attn), count_of(world::default_patch(), K::Attn) + 1) << run.out << run.err;
    // The new panel stands over the canvas point the pointer was on when the key went down.
    const auto& view = before.frame.view;
    const graphics::Point opened{static_cast<float>(kOpened[0]) / view.zoom + view.pan.x,
                                 static_cast<float>(kOpened[1]) / view.zoom + view.pan.y};
    const window_test::DefaultView after(saved);
    bool landed = false;
    for (const auto& [id, panel] : after.frame.world.panels)
        if (panel.kind == K::Attn && panel.rect() && panel.rect()->contains(opened.x, opened.y)) landed = true;
    EXPECT_TRUE(landed) << run.out << run.err;
}
