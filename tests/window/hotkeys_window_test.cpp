// The hotkeys screen in the window: shown by its action, and a chord bound on it that the key map
// keeps and that performs when the program starts again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fonts.hpp"
#include "support/golden.hpp"
#include "vantel/keymap/defaults.hpp"
#include "vantel/keymap/persist.hpp"
#include "vantel/prefs_surface.hpp"
#include "vantel/screens/hotkeys/hotkeys.hpp"
#include "window_run.hpp"

namespace fs = std::filesystem;
using vantel_test::fresh_folder;

namespace {

using namespace vantel;
namespace keys = prefs::keys;

// Where a fresh screen over the default key map, drawn as the 800 x 500 window draws it at scale
// 1, lists the row of `place`: a point on its label, clear of its key caps.
std::optional<graphics::Point> row_of(const keymap::Place& place) {
    test::PrefsSurface at(1.0f, 800, 500);
    const keymap::KeyMap map(keymap::defaults::default_bindings());
    screens::hotkeys::Hotkeys screen;
    for (int i = 0; i < 2; ++i) {
        at.scene.reset();
        screen.draw(at.g, test::shared_fonts(), at.theme, map, 800.0f, 500.0f, {-1.0f, -1.0f}, 1.0f / 60.0f, 1.0f);
    }
    for (const auto& [part, r] : screen.regions())
        if (part == keys::Part{keys::Edit{keys::ArmRow{place}}}) return graphics::Point{r.x + 24.0f, r.y + r.h / 2};
    return std::nullopt;
}

std::string at(graphics::Point p) {
    return "Event(Move(" + std::to_string(static_cast<int>(p.x)) + ".0," + std::to_string(static_cast<int>(p.y)) +
           ".0))";
}

}  // namespace

TEST(HotkeysWindow, ShownByItsAction) {
    const fs::path folder = fresh_folder("hotkeys_window_shown");
    window_test::app_folder(folder);
    vantel_test::Run said;
    // The screen covers the canvas: no Scope shows to be stilled.
    const auto shot =
        window_test::capture({"--perform", "ShowHelp"}, folder, &said, window_test::window_env(), 3000, true);
    ASSERT_TRUE(shot) << said.out << said.err;
    test::expect_golden(*shot, "window_hotkeys");
}

TEST(HotkeysWindow, AChordCapturedOnTheScreenIsKeptAndPerforms) {
    const fs::path folder = fresh_folder("hotkeys_window_f8");
    window_test::app_folder(folder);
    const keymap::Place place{keymap::action::Action(keymap::action::Tag::ShowPreferences), keymap::context::Global};
    const auto row = row_of(place);
    ASSERT_TRUE(row);
    ASSERT_LT(row->y, 500.0f) << "the row shows without scrolling";
    std::vector<std::string> args{"--app-dir", "app"};
    for (const std::string& step :
         {std::string("Wait(60)"), std::string("Event(Action(ShowHelp))"), std::string("Wait(30)"), at(*row),
          std::string("Wait(5)"), std::string("Event(Mouse(Left,Pressed))"), std::string("Event(Mouse(Left,Released))"),
          std::string("Wait(10)"), std::string("Event(Key(F8,None,Pressed))"),
          std::string("Event(Key(F8,None,Released))"), std::string("Wait(30)"), std::string("Event(Action(Quit))")})
        args.insert(args.end(), {"--input", step});
    vantel_test::Running vantel(args, folder, window_test::window_env());
    const auto run = vantel.stop(0);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const auto map = saved::load_from_file<keymap::KeyMap>(folder / "app" / "vantel-keymap.vset");
    ASSERT_TRUE(map) << run.out << run.err;
    const auto chords = map->chords_in(place);
    EXPECT_NE(std::find(chords.begin(), chords.end(), keymap::Chord::physical(input::KeyCode::F8)), chords.end())
        << run.out << run.err;

    // Started again on a patch without a Scope (whose stilled box would hide the dock), F8 opens
    // the dock.
    fs::copy_file(window_test::fixture("two-sines-side-by-side.vntl"), folder / "patch.vntl");
    vantel_test::Run again;
    const auto shot =
        window_test::capture({"patch.vntl", "--input", "Wait(60)", "--input", "Event(Key(F8,None,Pressed))"}, folder,
                             &again, window_test::window_env(), 3000);
    ASSERT_TRUE(shot) << again.out << again.err;
    test::expect_golden(*shot, "window_hotkeys_f8_dock");
}
