// The preferences dock in the window: opened from the title bar and by its action, a switch and
// a chip clicked in it, and what the saved files then hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/golden.hpp"
#include "vantel/app/app_state.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/run_vantel.hpp"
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
