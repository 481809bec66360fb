// The preferences dock in the window: opened from the title bar and by its action, a switch and
// a chip clicked in it, and what the saved files then hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/fonts.hpp"
#include "support/golden.hpp"
#include "vantel/app/app_state.hpp"
#include "vantel/cord/tuning_file.hpp"
#include "vantel/elevation/tuning_notation.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/keymap/defaults.hpp"
#include "vantel/keymap/persist.hpp"
#include "vantel/prefs/preferences.hpp"
#include "vantel/prefs_surface.hpp"
#include "vantel/run_vantel.hpp"
#include "vantel/usage/usage.hpp"
#include "window_run.hpp"

namespace fs = std::filesystem;
using vantel_test::fresh_folder;

namespace {

using namespace vantel;

std::string text_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string click(int x, int y) { return "Event(Move(" + std::to_string(x) + ".0," + std::to_string(y) + ".0))"; }

// Runs the window through `steps` and a quit, answering the run.
vantel_test::Run run_steps(const fs::path& folder, const std::vector<std::string>& steps) {
    std::vector<std::string> args{"--app-dir", "app"};
    for (const std::string& step : steps) args.insert(args.end(), {"--input", step});
    for (const std::string step : {"Wait(30)", "Event(Action(Quit))"}) args.insert(args.end(), {"--input", step});
    vantel_test::Running vantel(args, folder, window_test::window_env());
    return vantel.stop(0);
}

std::vector<std::string> clicked(int x, int y) {
    return {click(x, y), "Wait(5)", "Event(Mouse(Left,Pressed))", "Event(Mouse(Left,Released))", "Wait(30)"};
}

prefs::PrefsState saved_dock(const fs::path& folder) {
    auto state = saved::load_from_file<app_state::AppState>(folder / "app" / "vantel-state.vset");
    EXPECT_TRUE(state);
    return state ? state->preferences : prefs::PrefsState{};
}

// The app folder with the dock saved open on `tab`.
void open_on(const fs::path& folder, prefs::Tab tab) {
    window_test::app_folder(folder);
    auto state = saved::load_from_file<app_state::AppState>(folder / "app" / "vantel-state.vset");
    ASSERT_TRUE(state);
    state->preferences = prefs::PrefsState{282.0f, true, tab, {}};
    ASSERT_TRUE(saved::save_to_file(*state, folder / "app" / "vantel-state.vset"));
}

// Where the dock open on its Keymap tab, drawn as the 800 x 500 window draws it at scale 1 once
// its folds have settled, lists the row of `place`: a point on its label, clear of its key caps.
std::optional<graphics::Point> keymap_row_of(const keymap::Place& place) {
    test::PrefsSurface at(1.0f, 800, 500);
    const config::Config settings;
    const cord::RouteTuning cords;
    const elevation::tuning::ShadowTuning shadow_tuning;
    const keymap::KeyMap keys(keymap::defaults::default_bindings());
    const usage::Usage usage;
    const std::vector<fs::path> recent;
    const prefs::RowContext ctx{.models = {&settings, &cords, &shadow_tuning, &keys, nullptr},
                                .launch = &settings,
                                .recent = &recent,
                                .usage = &usage,
                                .backend = std::nullopt,
                                .eyedropper = false};
    prefs::Preferences dock = prefs::Preferences::open(prefs::PrefsState{282.0f, true, prefs::Tab::Keymap, {}});
    const prefs::Frame frame{{0.0f, 28.0f, 282.0f, 472.0f}, config::dock::DockSide::Left};
    for (int i = 0; i < 60; ++i) {
        at.scene.reset();
        dock.draw(at.g, test::shared_fonts(), at.theme, ctx, frame, 1.0f / 60.0f, 1.0f);
    }
    const prefs::Part arm{prefs::Part::Keys{prefs::keys::Part{prefs::keys::Edit{prefs::keys::ArmRow{place}}}}};
    for (const auto& [part, r] : dock.drawn.parts)
        if (part == arm) return graphics::Point{r.x + 24.0f, r.y + r.h / 2};
    return std::nullopt;
}

}  // namespace

TEST(PrefsWindow, TheTitleBarButtonOpensTheDockAndClosesIt) {
    const fs::path folder = fresh_folder("prefs_window_button");
    window_test::app_folder(folder);
    std::vector<std::string> steps{"Wait(60)"};
    for (const std::string& s : clicked(100, 14)) steps.push_back(s);
    const auto opened = run_steps(folder, steps);
    ASSERT_EQ(opened.status, 0) << opened.out << opened.err;
    EXPECT_TRUE(saved_dock(folder).open);
    // Started again, the dock is open at once; the button closes it.
    const auto closed = run_steps(folder, clicked(100, 14));
    ASSERT_EQ(closed.status, 0) << closed.out << closed.err;
    EXPECT_EQ(saved_dock(folder), (prefs::PrefsState{282.0f, false, prefs::Tab::General, {}}));
}

TEST(PrefsWindow, ASwitchAndAChipWriteTheSettingsAndTheDockIsKept) {
    const fs::path folder = fresh_folder("prefs_window_chip");
    window_test::app_folder(folder);
    // A dock 282 wide at scale 1: the tabs take the top band, the page starts at y 126. The
    // Autosave switch stands at the right of Project's first row; "Right" is the second chip of
    // the dock's Side row.
    std::vector<std::string> steps{"Wait(60)", "Event(Action(ShowPreferences))", "Wait(30)"};
    for (const std::string& s : clicked(232, 184)) steps.push_back(s);
    for (const std::string& s : clicked(80, 470)) steps.push_back(s);
    const auto run = run_steps(folder, steps);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    std::string expected = text_of(fs::path(VANTEL_SOURCE_DIR) / "tests/vantel/fixtures/default-config.vset");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"autosave: true,", "autosave: false,"},
                                   {"prefs_dock: Left,", "prefs_dock: Right,"}}) {
        const auto at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    }
    EXPECT_EQ(text_of(folder / "app" / "vantel-config.vset"), expected);
    const std::string state = text_of(folder / "app" / "vantel-state.vset");
    EXPECT_NE(state.find("    preferences: (\r\n"
                         "        width: 282.0,\r\n"
                         "        open: true,\r\n"
                         "        tab: General,\r\n"
                         "        turned: [],\r\n"
                         "    ),"),
              std::string::npos)
        << state;
    // Started again, the dock is open at once, on the right.
    vantel_test::Run again;
    const auto shot = window_test::capture({}, folder, &again);
    ASSERT_TRUE(shot) << again.out << again.err;
    test::expect_golden(*shot, "window_prefs_right");
}

TEST(PrefsWindow, SteppingTheWorkerThreadsReconfiguresTheAudio) {
    const fs::path folder = fresh_folder("prefs_window_threads");
    window_test::app_folder(folder, [](config::Config& c) { c.engine.threads = engine::count::WorkerCount::of(4); });
    // The Engine tab is the last of the band's second row; the Workers section leads its page,
    // the worker threads' stepper first in it.
    std::vector<std::string> steps{"Wait(60)", "Event(Action(ShowPreferences))", "Wait(30)"};
    for (const std::string& s : clicked(254, 100)) steps.push_back(s);
    for (const std::string& s : clicked(191, 183)) steps.push_back(s);
    steps.push_back("Wait(60)");
    const auto run = run_steps(folder, steps);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find("Audio workers applied: 3"), std::string::npos) << run.out << run.err;
}

TEST(PrefsWindow, TheDockShownOnADarkAndALightTheme) {
    struct Case {
        const char* theme;
        const char* golden;
    } cases[] = {{"Aura", "window_prefs_dark"}, {"Google Light", "window_prefs_light"}};
    for (const Case& c : cases) {
        const fs::path folder = fresh_folder(std::string("prefs_window_") + c.golden);
        static std::string theme;
        theme = c.theme;
        window_test::app_folder(folder, [](config::Config& s) { s.look.theme = theme; });
        vantel_test::Run said;
        const auto shot =
            window_test::capture({"--perform", "ShowPreferences"}, folder, &said, window_test::window_env(), 3000);
        ASSERT_TRUE(shot) << said.out << said.err;
        test::expect_golden(*shot, c.golden);
    }
}

TEST(PrefsWindow, TheKeymapAndShadowsTabs) {
    for (const auto& [tab, golden] : {std::pair{prefs::Tab::Keymap, "window_prefs_keymap"},
                                      std::pair{prefs::Tab::Shadows, "window_prefs_shadows"}}) {
        const fs::path folder = fresh_folder(std::string("prefs_window_") + golden);
        open_on(folder, tab);
        // A patch without a Scope, whose stilled box would hide the dock's rows.
        fs::copy_file(window_test::fixture("two-sines-side-by-side.vntl"), folder / "patch.vntl");
        vantel_test::Run said;
        const auto shot = window_test::capture({"patch.vntl"}, folder, &said, window_test::window_env(), 3000);
        ASSERT_TRUE(shot) << said.out << said.err;
        test::expect_golden(*shot, golden);
    }
}

TEST(PrefsWindow, AChordCapturedInTheKeymapTabIsKeptAndPerforms) {
    const fs::path folder = fresh_folder("prefs_window_chord");
    open_on(folder, prefs::Tab::Keymap);
    const keymap::Place place{keymap::action::Action(keymap::action::Tag::ShowPreferences), keymap::context::Global};
    const auto row = keymap_row_of(place);
    ASSERT_TRUE(row);
    ASSERT_LT(row->y, 500.0f) << "the row shows without scrolling";
    std::vector<std::string> steps{"Wait(60)"};
    for (const std::string& s : clicked(static_cast<int>(row->x), static_cast<int>(row->y))) steps.push_back(s);
    for (const std::string s : {"Event(Key(F7,None,Pressed))", "Event(Key(F7,None,Released))"}) steps.push_back(s);
    const auto run = run_steps(folder, steps);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto map = saved::load_from_file<keymap::KeyMap>(folder / "app" / "vantel-keymap.vset");
    ASSERT_TRUE(map) << run.out << run.err;
    const auto chords = map->chords_in(place);
    EXPECT_NE(std::find(chords.begin(), chords.end(), keymap::Chord::physical(input::KeyCode::F7)), chords.end())
        << run.out << run.err;
    ASSERT_TRUE(saved_dock(folder).open);
    // Started again with the dock open, F7 closes it.
    const auto again = run_steps(folder, {"Wait(60)", "Event(Key(F7,None,Pressed))", "Event(Key(F7,None,Released))"});
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_FALSE(saved_dock(folder).open);
}
