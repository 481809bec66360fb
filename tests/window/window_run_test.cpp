// The program in its window under the virtual display: the launch capture, the fallback from a
// backend this build cannot draw with, a capture that cannot be written, and a signal's end.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/golden.hpp"
#include "support/png_decode.hpp"
#include "vantel/app/app_state.hpp"
#include "vantel/config/config.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/keymap/defaults.hpp"
#include "vantel/keymap/persist.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/patch_fixture.hpp"
#include "vantel/run_vantel.hpp"
#include "vantel/small_song.hpp"
#include "window_run.hpp"

namespace fs = std::filesystem;
using vantel_test::fresh_folder;
using vantel_test::Running;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The display the suite runs under, and a device that plays into nothing.
std::vector<std::string> window_env() {
    const char* display = std::getenv("DISPLAY");
    return {std::string("DISPLAY=") + (display ? display : ""), "SDL_AUDIODRIVER=dummy"};
}

// The window's environment with a dialog program on the path that answers `answer` to every
// question.
std::vector<std::string> dialog_env(const fs::path& folder, const fs::path& answer) {
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    {
        std::ofstream fake(bin / "zenity");
        fake << "#!/bin/sh\necho '" << answer.string() << "'\n";
    }
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    auto env = window_env();
    env.push_back("PATH=" + bin.string() + ":" + std::getenv("PATH"));
    return env;
}

// An app folder whose state gives the window 800 x 500 pixels, and settings edited by `edit`.
fs::path app_folder(const fs::path& folder, void (*edit)(vantel::config::Config&) = nullptr) {
    const fs::path app = folder / "app";
    fs::create_directories(app);
    vantel::app_state::AppState state;
    state.window_size = vantel::window_size::WindowSize{800, 500};
    EXPECT_TRUE(vantel::saved::save_to_file(state, app / "vantel-state.vset"));
    if (edit) {
        vantel::config::Config settings;
        edit(settings);
        EXPECT_TRUE(vantel::saved::save_to_file(settings, app / "vantel-config.vset"));
    }
    return app;
}

// Runs to its end (the capture quits) and gives the run.
vantel_test::Run run_window(const std::vector<std::string>& args, const fs::path& folder) {
    Running vantel(args, folder, window_env());
    return vantel.stop(0);  // signal 0 sends nothing: this waits for the end
}

vantel::graphics::Image image_of(const vantel::test::DecodedPng& png) {
    vantel::graphics::Image img(static_cast<int>(png.width), static_cast<int>(png.height));
    for (std::uint32_t y = 0; y < png.height; ++y)
        for (std::uint32_t x = 0; x < png.width; ++x) {
            const std::uint8_t* p = &png.rgba[4 * (y * png.width + x)];
            img.set_pixel(static_cast<int>(x), static_cast<int>(y), {p[0], p[1], p[2], p[3]});
        }
    return img;
}

// `img` with the Scopes of the project `file` (the default patch where there is none) stilled, `top`
// rows of the window left out above it: a Scope's trace stands on whichever crossing the capture's
// instant hears.
vantel::graphics::Image stilled(vantel::graphics::Image img, int top = 0, const fs::path& file = {}) {
    std::optional<vantel::project::Project> project;
    if (!file.empty() && fs::exists(file)) project = vantel::saved::load_from_file<vantel::project::Project>(file);
    vantel::window_test::still_scopes(img, top, std::move(project));
    return img;
}

}  // namespace

TEST(WindowRun, TheLaunchCaptureWritesTheWindowAndEnds) {
    auto folder = fresh_folder("capture");
    app_folder(folder);
    const auto run = run_window({"--app-dir", "app", "--capture", "shot.png:1500"}, folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Drawing with llvmpipe"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Captured frame to shot.png"), std::string::npos) << run.out;
    std::string why;
    auto png = vantel::test::decode_png(folder / "shot.png", &why);
    ASSERT_TRUE(png) << why;
    EXPECT_EQ(png->width, 800u);
    EXPECT_EQ(png->height, 500u);
    for (std::size_t i = 3; i < png->rgba.size(); i += 4) ASSERT_EQ(png->rgba[i], 255) << "pixel " << i / 4;
    vantel::test::expect_golden(stilled(image_of(*png)), "window_capture_default");
}

TEST(WindowRun, ABackendThisBuildCannotDrawWithFallsBackAndStillCaptures) {
    auto folder = fresh_folder("vulkan");
    app_folder(folder, [](vantel::config::Config& c) { c.general.graphics = vantel::config::gpu::Api::Vulkan; });
    const auto run = run_window({"--app-dir", "app", "--capture", "shot.png:200"}, folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("No Vulkan adapter to draw with (this build draws with OpenGL only); falling back to Auto"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(vantel::test::decode_png(folder / "shot.png"));
}

TEST(WindowRun, ACaptureThatCannotBeWrittenIsSaidAndEndsTheRunWithStatusOne) {
    auto folder = fresh_folder("capture-fails");
    app_folder(folder);
    const auto run = run_window({"--app-dir", "app", "--capture", "/no/dir/x.png:200"}, folder);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string said = "Frame capture failed: writing /no/dir/x.png: No such file or directory";
    EXPECT_NE(run.out.find(said), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists("/no/dir"));
}

TEST(WindowRun, ASignalEndsTheWindowRunAndWritesTheSettingsBack) {
    auto folder = fresh_folder("window-signal");
    app_folder(folder);
    ASSERT_TRUE(vantel::saved::save_to_file(vantel::world::default_patch(), folder / "tone.vntl"));
    Running vantel({"--app-dir", "app", "tone.vntl"}, folder, window_env());
    ASSERT_TRUE(vantel.read_until("Drawing with"));
    const auto run = vantel.stop(SIGTERM);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The opened project heads the recent list of the state written at the end.
    const std::string state = slurp(folder / "app" / "vantel-state.vset");
    EXPECT_NE(state.find((folder / "tone.vntl").string()), std::string::npos) << state;
}

// A kept size this display cannot show (too large for it, too small to use, or beyond what a
// window side can be) opens a window at the size the display allows, and that size replaces it.
TEST(WindowRun, AKeptSizeTheDisplayCannotShowOpensAUsableWindowAndIsCorrected) {
    struct Case {
        const char* name;
        const char* kept;
        vantel::window_size::WindowSize opened;
    };
    for (const Case& c :
         {Case{"huge", "Some((100000, 100000))", {1920, 1080}}, Case{"tiny", "Some((1, 1))", {640, 400}},
          Case{"beyond", "Some((4294967295, 700))", {1920, 700}}}) {
        SCOPED_TRACE(c.kept);
        auto folder = fresh_folder(std::string("kept-size-") + c.name);
        fs::create_directories(folder / "app");
        {
            std::ofstream state(folder / "app" / "vantel-state.vset");
            state << "(window_size: " << c.kept << ", recent: [\"/elsewhere/a.vntl\"])";
        }
        const auto run = run_window({"--app-dir", "app", "--capture", "shot.png:2500"}, folder);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("does not fit this display; the window opens at " + std::to_string(c.opened.width) +
                               " x " + std::to_string(c.opened.height)),
                  std::string::npos)
            << run.out;
        std::string why;
        auto png = vantel::test::decode_png(folder / "shot.png", &why);
        ASSERT_TRUE(png) << why << run.out << run.err;
        EXPECT_EQ(png->width, c.opened.width);
        EXPECT_EQ(png->height, c.opened.height);
        const auto state =
            vantel::saved::load_from_file<vantel::app_state::AppState>(folder / "app" / "vantel-state.vset");
        ASSERT_TRUE(state);
        EXPECT_EQ(state->window_size, std::optional(c.opened));
        EXPECT_EQ(state->recent, std::vector<fs::path>{"/elsewhere/a.vntl"});
    }
}

// Settings files that lost values to their defaults are told on the message strip with the
// sentence the log gives; a window size without an area costs that field alone, so the recent
// projects stay.
TEST(WindowRun, SettingsFilesThatDoNotReadAreToldOnTheMessageStrip) {
    auto folder = fresh_folder("told-on-the-strip");
    const fs::path app = folder / "app";
    fs::create_directories(app);
    const auto put = [](const fs::path& p, const std::string& text) {
        std::ofstream out(p, std::ios::binary);
        out << text;
    };
    put(app / "vantel-state.vset", "(window_size: Some((0, 0)), recent: [\"/elsewhere/older.vntl\"])");
    put(app / "vantel-config.vset", "(engine: (threads: 99))");
    put(app / "vantel-keymap.vset", "(version: 9, bindings: [\xff])");
    put(app / "vantel-mousemap.vset", "(version: 1");
    ASSERT_TRUE(vantel::saved::save_to_file(vantel::world::default_patch(), folder / "tone.vntl"));
    const auto run = run_window({"--app-dir", "app", "tone.vntl", "--capture", "shot.png:2500"}, folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The strip's lines are logged under its own target, after the loaders' lines.
    std::vector<std::string> strip;
    for (std::size_t at = 0, end; at < run.out.size(); at = end + 1) {
        end = std::min(run.out.find('\n', at), run.out.size());
        const std::string line = run.out.substr(at, end - at);
        if (line.find("WARN vantel::messages:") != std::string::npos) strip.push_back(line);
    }
    for (const std::string& said : {
             std::string("In app/vantel-config.vset, engine.threads does not read (1:20: "),
             std::string("In app/vantel-state.vset, window_size does not read (1:20: "),
             std::string("failed to parse keymap app/vantel-keymap.vset: it is not UTF-8 text (line 1, column 25); "
                         "using defaults (file left untouched)"),
             std::string("can't read mouse map app/vantel-mousemap.vset: 1:12: "),
         }) {
        EXPECT_EQ(std::count_if(strip.begin(), strip.end(),
                                [&](const std::string& line) { return line.find(said) != std::string::npos; }),
                  1)
            << said << "\n"
            << run.out;
    }
    const auto state = vantel::saved::load_from_file<vantel::app_state::AppState>(app / "vantel-state.vset");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->recent, (std::vector<fs::path>{folder / "tone.vntl", "/elsewhere/older.vntl"}));
}

// A display whose driver cannot give a GL window: the player without a window, which refuses
// what only a window can do, once the default size was tried as well.
TEST(WindowRun, WithoutAGlWindowTheCaptureIsRefused) {
    auto folder = fresh_folder("no-gl-window");
    app_folder(folder);
    Running vantel({"--app-dir", "app", "--capture", "shot.png:200"}, folder,
                   {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    const auto run = vantel.stop(0);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(run.err.starts_with("vantel: failed to create window: ")) << run.err;
    EXPECT_NE(run.err.find("; playing without a window\n"), std::string::npos) << run.err;
    // The kept size is not the only one tried: the default, fitted to the display, comes before
    // the player without a window.
    EXPECT_NE(run.out.find("no window of 800 x 500 (failed to create window: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("); trying the default size "), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(folder / "shot.png"));
}

// The launch script in the window: the import on the first update, the input steps on the 60th,
// the re-cut on the 120th, all before the capture that ends the run.
TEST(WindowRun, TheLaunchScriptRunsInTheWindowBeforeTheCapture) {
    const fs::path song =
        fs::path(VANTEL_SOURCE_DIR) / ".." / "shared" / "corpus" / "tracker" / "songs" / "crystals.mod";
    if (!fs::exists(song)) GTEST_SKIP() << "no shared tracker corpus beside the checkout";
    auto folder = fresh_folder("launch-script");
    app_folder(folder);
    const auto run = run_window({"--app-dir", "app", "--import", song.string(), "--extract", "--input",
                                 "Event(Move(10.0,10.0))", "--capture", "c.png:8000"},
                                folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const auto imported = run.out.find("Imported tracker file");
    const auto dispatched = run.out.find("Dispatching launch input input=Move(10.0, 10.0)");
    const auto recut = run.out.find("A song of one row has nothing to re-cut");
    const auto captured = run.out.find("Captured frame to c.png");
    ASSERT_NE(captured, std::string::npos) << run.out;
    EXPECT_LT(imported, dispatched) << run.out;
    EXPECT_LT(dispatched, recut) << run.out;
    EXPECT_LT(recut, captured) << run.out;
}

// Save as through the dialog: the file the dialog answers gets the project, heads the recent
// list, and the strip says so.
TEST(WindowRun, SaveAsWritesWhereTheDialogAnswers) {
    auto folder = fresh_folder("save-as");
    app_folder(folder);
    const auto env = dialog_env(folder, folder / "new.txt");
    // Ended by a signal once the save is said: the dialog answers at a moment of its own, which
    // no capture's instant can be set to wait for.
    Running vantel({"--app-dir", "app", "--perform", "SaveProjectAs"}, folder, env);
    const bool said = vantel.read_until("Saved new");
    const auto run = vantel.stop(SIGTERM);
    EXPECT_TRUE(said) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    auto saved = vantel::saved::load_from_file<vantel::project::Project>(folder / "new.vntl");
    ASSERT_TRUE(saved) << run.out;
    EXPECT_EQ(saved->modules, vantel::world::default_patch().modules);
    const std::string state = slurp(folder / "app" / "vantel-state.vset");
    EXPECT_NE(state.find((folder / "new.vntl").string()), std::string::npos) << state;
}

// A project dropped by the launch script opens without a question on a clean document and heads
// the recent list.
TEST(WindowRun, ADroppedProjectOpens) {
    auto folder = fresh_folder("drop-project");
    app_folder(folder);
    ASSERT_TRUE(vantel::saved::save_to_file(vantel::world::default_patch(), folder / "p.vntl"));
    const auto run = run_window({"--app-dir", "app", "--input", "Event(Drop(\"" + (folder / "p.vntl").string() + "\"))",
                                 "--capture", "shot.png:6000"},
                                folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Opened p"), std::string::npos) << run.out;
    const std::string state = slurp(folder / "app" / "vantel-state.vset");
    EXPECT_NE(state.find((folder / "p.vntl").string()), std::string::npos) << state;
}

// The title bar under scripted input at 800 x 500 and scale 1: the theme swatch (its place
// follows from the window's width alone), a row of the picker that opens under it, then the close
// button, which with autosave on ends the run at once. The picked theme is said and saved.
TEST(WindowRun, AThemePickedFromTheTitleBarIsSavedAndCloseEndsTheRun) {
    auto folder = fresh_folder("titlebar-theme");
    app_folder(folder, [](vantel::config::Config& c) { c.general.autosave = true; });
    std::vector<std::string> args{"--app-dir", "app"};
    // The picker takes presses once a frame has placed it.
    for (const char* step : {"Event(Move(326.0,14.0))", "Event(Mouse(Left,Pressed))", "Event(Mouse(Left,Released))",
                             "Wait(200)", "Event(Move(150.0,81.0))", "Event(Mouse(Left,Pressed))",
                             "Event(Mouse(Left,Released))", "Event(Move(780.0,14.0))", "Event(Mouse(Left,Pressed))"}) {
        args.push_back("--input");
        args.push_back(step);
    }
    Running vantel(args, folder, window_env());
    const auto run = vantel.stop(0);  // the close button ends it
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string said = "Theme: ";
    const auto at = run.out.find(said);
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string name = run.out.substr(at + said.size(), run.out.find('\n', at) - at - said.size());
    EXPECT_NE(name, vantel::config::Config{}.look.theme);
    auto settings = vantel::saved::load_from_file<vantel::config::Config>(folder / "app" / "vantel-config.vset");
    ASSERT_TRUE(settings) << slurp(folder / "app" / "vantel-config.vset");
    EXPECT_EQ(settings->look.theme, name);
}

// The theme picker by keys: a press on the theme swatch opens it, a theme's name typed into its
// filter previews the first match, Enter keeps it, and the close button (autosave on) ends the run
// with the name in the settings file.
TEST(WindowRun, AThemeNameTypedIntoThePickerAndEnterIsSaved) {
    auto folder = fresh_folder("titlebar-theme-keys");
    app_folder(folder, [](vantel::config::Config& c) { c.general.autosave = true; });
    std::vector<std::string> args{"--app-dir", "app"};
    auto step = [&](std::string s) {
        args.push_back("--input");
        args.push_back(std::move(s));
    };
    step("Event(Move(326.0,14.0))");
    step("Event(Mouse(Left,Pressed))");
    step("Event(Mouse(Left,Released))");
    step("Wait(200)");
    for (char c : std::string("dracula")) {
        const char upper = static_cast<char>(c - 'a' + 'A');
        step(std::string("Event(Key(Key") + upper + ",Some('" + c + "'),Pressed))");
    }
    step("Event(Key(Enter,None,Pressed))");
    step("Wait(300)");
    step("Event(Move(780.0,14.0))");
    step("Event(Mouse(Left,Pressed))");
    Running vantel(args, folder, window_env());
    const auto run = vantel.stop(0);  // the close button ends it
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Theme: Dracula"), std::string::npos) << run.out;
    auto settings = vantel::saved::load_from_file<vantel::config::Config>(folder / "app" / "vantel-config.vset");
    ASSERT_TRUE(settings) << slurp(folder / "app" / "vantel-config.vset");
    EXPECT_EQ(settings->look.theme, "Dracula");
}

// A song dropped on the window, or named by --import, while a named project is open becomes a
// new untitled document: the quit's autosave puts it into the app folder's project and leaves the
// named project's file byte for byte as it was, with no samples folder beside it.
TEST(WindowRun, ASongImportedInTheWindowLeavesTheNamedProject) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    for (const Case& c :
         {Case{"drop", {"--input", "Event(Drop(\"song.xm\"))"}}, Case{"import", {"--import", "song.xm"}}}) {
        SCOPED_TRACE(c.name);
        auto folder = fresh_folder(std::string("import-named-") + c.name);
        app_folder(folder);
        std::ofstream(folder / "song.xm", std::ios::binary) << vantel_test::key_off_song();
        ASSERT_TRUE(vantel::saved::save_to_file(vantel::world::default_patch(), folder / "p.vntl"));
        const std::string before = slurp(folder / "p.vntl");
        std::vector<std::string> args{"--app-dir", "app", "p.vntl"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Running vantel(args, folder, window_env());
        ASSERT_TRUE(vantel.read_until("Imported tracker file along the instrument axis: "));
        const auto run = vantel.stop(SIGTERM);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(slurp(folder / "p.vntl") == before) << "p.vntl was rewritten\n" << run.out;
        EXPECT_FALSE(fs::exists(folder / "p")) << run.out;
        auto saved = vantel::saved::load_from_file<vantel::project::Project>(folder / "app" / "vantel-project.vntl");
        EXPECT_TRUE(saved && saved->modules != vantel::world::default_patch().modules) << run.out;
    }
}

// The launch capture ends the run as a quit does, after the script has acted: the default key
// and mouse maps it says it writes are on disk, the imported song is autosaved, and an action
// due long after the capture's instant still runs before it (here the save of the named project,
// whose hand-written comment the save's own text does not keep).
TEST(WindowRun, TheLaunchCaptureEndsAfterTheScriptAndWritesWhatIsPending) {
    {
        auto folder = fresh_folder("capture-writes");
        app_folder(folder);
        std::ofstream(folder / "song.xm", std::ios::binary) << vantel_test::key_off_song();
        const auto run = run_window({"--app-dir", "app", "--import", "song.xm", "--capture", "shot.png:200"}, folder);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(fs::exists(folder / "shot.png")) << run.out;
        for (const char* said : {"writing the default keymap to ", "writing the default mouse map to "})
            EXPECT_NE(run.out.find(said), std::string::npos) << said << run.out;
        EXPECT_TRUE(vantel::saved::load_from_file<vantel::keymap::KeyMap>(folder / "app" / "vantel-keymap.vset"))
            << run.out;
        EXPECT_TRUE(fs::exists(folder / "app" / "vantel-mousemap.vset")) << run.out;
        auto saved = vantel::saved::load_from_file<vantel::project::Project>(folder / "app" / "vantel-project.vntl");
        EXPECT_TRUE(saved && saved->modules != vantel::world::default_patch().modules) << run.out;
    }
    {
        auto folder = fresh_folder("capture-after-actions");
        app_folder(folder);
        ASSERT_TRUE(vantel::saved::save_to_file(vantel::world::default_patch(), folder / "p.vntl"));
        std::ofstream(folder / "p.vntl", std::ios::app) << "\n// written by hand\n";
        const auto run =
            run_window({"--app-dir", "app", "p.vntl", "--perform", "SaveProject", "--capture", "shot.png:300"}, folder);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_LT(run.out.find("Saved p"), run.out.find("Captured frame to shot.png")) << run.out;
        const std::string saved = slurp(folder / "p.vntl");
        EXPECT_EQ(saved.find("written by hand"), std::string::npos) << saved;
        EXPECT_TRUE(vantel::saved::load_from_file<vantel::project::Project>(folder / "p.vntl"));
    }
}

// What the X server delivers to the window, a wheel notch away from the user and a key, arrives
// translated.
TEST(WindowRun, TheServersInputArrivesTranslated) {
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
    auto folder = fresh_folder("xdotool");
    app_folder(folder);
    auto env = window_env();
    env.push_back("VANTEL_LOG=vantel::window=debug");
    Running vantel({"--app-dir", "app"}, folder, env);
    ASSERT_TRUE(vantel.read_until("Drawing with"));
    ASSERT_EQ(std::system("xdotool search --sync --name '^Vantel$' windowfocus --sync mousemove --window %1 100 100 "
                          "click 4 key a"),
              0);
    // Time for the events to come through the loop; a signal then ends the run.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto run = vantel.stop(SIGTERM);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Window event Wheel { kind: Notches, dx: 0, dy: -1 }"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Window event Key { code: Some(KeyA), character: Some('a'), pressed: true, repeat: false }"),
              std::string::npos)
        << run.out;
}

// Resting on the oversampling badge with hints on shows its card after the hint's delay. Only the
// card is compared: the output meter and the load read-out beside it move with the sound.
TEST(WindowRun, TheBadgesHintShowsWhereThePointerRests) {
    auto folder = fresh_folder("badge-hint");
    app_folder(folder, [](vantel::config::Config& c) {
        c.engine.oversampling = vantel::engine::Oversampling::X2;
        c.general.show_hints = true;
    });
    const auto run = run_window({"--app-dir", "app", "--hover", "440,14", "--capture", "shot.png:2500"}, folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    auto png = vantel::test::decode_png(folder / "shot.png");
    ASSERT_TRUE(png);
    const vantel::graphics::Image shot = image_of(*png);
    constexpr int kLeft = 448, kTop = 27, kW = 212, kH = 28;
    vantel::graphics::Image card(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) card.set_pixel(x, y, shot.pixel(kLeft + x, kTop + y));
    vantel::test::expect_golden(card, "window_badge_hint_card");
}

namespace {

// The canvas of a capture, below the title bar: the bar's meter and load read-out move with the
// sound, the canvas does not.
vantel::graphics::Image canvas_of(const vantel::test::DecodedPng& png) {
    const vantel::graphics::Image shot = image_of(png);
    constexpr int kTop = 40;
    vantel::graphics::Image canvas(shot.width(), shot.height() - kTop);
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) canvas.set_pixel(x, y, shot.pixel(x, kTop + y));
    return canvas;
}

}  // namespace

// A project saved at zoom 2 opens at that zoom with its view point in the middle of the canvas.
TEST(WindowRun, AProjectOpensAtItsSavedZoomAroundItsViewPoint) {
    auto folder = fresh_folder("saved-zoom");
    app_folder(folder);
    vantel::project::Project project = vantel::world::default_patch();
    project.scale = 2.0f;
    project.view = vantel::project::ViewPoint{.x = 100.0f, .y = 60.0f};
    ASSERT_TRUE(vantel::saved::save_to_file(project, folder / "p.vntl"));
    const auto run =
        run_window({"--app-dir", "app", (folder / "p.vntl").string(), "--capture", "shot.png:2000"}, folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    auto png = vantel::test::decode_png(folder / "shot.png");
    ASSERT_TRUE(png);
    vantel::test::expect_golden(stilled(canvas_of(*png), 40, folder / "p.vntl"), "window_saved_zoom");
}

// A press on the title bar's zoom-in cell brings the lattice one step of the zoom ladder closer.
TEST(WindowRun, TheZoomInCellStepsTheView) {
    // The patch's Sin is left unfed, so its Scope draws a still line wherever the zoom puts it.
    auto folder = fresh_folder("zoom-in");
    app_folder(folder);
    fs::copy_file(fs::path(VANTEL_SOURCE_DIR) / "tests/window/fixtures/default-patch-less-phasor-to-sin.vntl",
                  folder / "p.vntl");
    const auto run = run_window(
        {"--app-dir", "app", "p.vntl", "--input", "Event(Move(429.0,14.0))", "--input", "Event(Mouse(Left,Pressed))",
         "--input", "Event(Mouse(Left,Released))", "--capture", "shot.png:3000"},
        folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    auto png = vantel::test::decode_png(folder / "shot.png");
    ASSERT_TRUE(png);
    vantel::test::expect_golden(canvas_of(*png), "window_zoom_in");
}

// Quitting with unsaved changes and autosave off asks first; OK ends the run without a save.
TEST(WindowRun, AQuitAnsweredOkEndsWithoutSaving) {
    auto folder = fresh_folder("quit-unsaved");
    app_folder(folder, [](vantel::config::Config& c) { c.general.autosave = false; });
    std::ofstream(folder / "song.xm", std::ios::binary) << vantel_test::key_off_song();
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    {
        // Answers every question OK and notes it was asked.
        std::ofstream fake(bin / "zenity");
        fake << "#!/bin/sh\necho asked >> '" << (folder / "asked").string() << "'\nexit 0\n";
    }
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    auto env = window_env();
    env.push_back("PATH=" + bin.string() + ":" + std::getenv("PATH"));
    Running vantel({"--app-dir", "app", "--import", (folder / "song.xm").string(), "--perform", "Quit"}, folder, env);
    const auto run = vantel.stop(0);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(fs::exists(folder / "asked")) << run.out;
    EXPECT_FALSE(fs::exists(folder / "app" / "vantel-project.vntl")) << run.out;
}

// Keys and actions in the window: the statistics shown by an action and kept in the settings,
// a key of the user's own map, and the save dialog from the keyboard.
namespace {

// The launch input: each step an `Event(...)` with a short wait after it, so frames pass.
std::vector<std::string> input_args(const std::vector<std::string>& events) {
    std::vector<std::string> args;
    for (const std::string& e : events)
        for (const std::string& step : {"Event(" + e + ")", std::string("Wait(60)")}) {
            args.push_back("--input");
            args.push_back(step);
        }
    return args;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(WindowKeys, AnActionShowsTheStatisticsAndTheSettingsKeepThem) {
    auto folder = fresh_folder("keys-perform-debug");
    app_folder(folder);
    const auto run = run_window({"--app-dir", "app", "--perform", "ToggleDebug", "--capture", "shot.png:5000"}, folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(slurp(folder / "app" / "vantel-config.vset").find("stats: true"), std::string::npos);
    auto png = vantel::test::decode_png(folder / "shot.png");
    ASSERT_TRUE(png);
    vantel::test::expect_golden(stilled(image_of(*png)), "window_keys_stats");
}

TEST(WindowKeys, AKeyOfTheUsersOwnMapPerformsItsAction) {
    auto folder = fresh_folder("keys-own-map");
    const fs::path app = app_folder(folder);
    vantel::keymap::KeyMap map(vantel::keymap::defaults::default_bindings());
    map.bind(vantel::keymap::Place{vantel::keymap::action::Action(vantel::keymap::action::Tag::ToggleDebug),
                                   vantel::keymap::context::Global},
             vantel::keymap::Chord::physical(vantel::input::KeyCode::F8));
    ASSERT_TRUE(vantel::saved::save_to_file(map, app / "vantel-keymap.vset"));
    const auto run = run_window(joined({"--app-dir", "app", "--capture", "shot.png:5000"},
                                       input_args({"Key(F8,None,Pressed)", "Key(F8,None,Released)"})),
                                folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    auto png = vantel::test::decode_png(folder / "shot.png");
    ASSERT_TRUE(png);
    vantel::test::expect_golden(stilled(image_of(*png)), "window_keys_stats");
}

TEST(WindowKeys, CtrlSOnAnUntitledPatchSavesWhereTheDialogAnswers) {
    auto folder = fresh_folder("keys-ctrl-s");
    app_folder(folder);
    const auto env = dialog_env(folder, folder / "p.vntl");
    Running vantel(joined({"--app-dir", "app", "--capture", "out.png:5000"},
                          input_args({"Key(ControlLeft,None,Pressed)", "Key(KeyS,Some('s'),Pressed)",
                                      "Key(KeyS,Some('s'),Released)", "Key(ControlLeft,None,Released)"})),
                   folder, env);
    const auto run = vantel.stop(0);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Saved p"), std::string::npos) << run.out;
    EXPECT_TRUE(vantel::saved::load_from_file<vantel::project::Project>(folder / "p.vntl")) << run.out;
}

// The project's name in the title bar, pressed, becomes a field: typing replaces it, Enter renames
// the file and its data folder, Escape keeps them.
TEST(WindowKeys, TheTitleBarsNameRenamesTheProjectInPlace) {
    const std::vector<std::string> press = {"Move(600.0,14.0)", "Mouse(Left,Pressed)", "Mouse(Left,Released)",
                                            "Key(KeyQ,Some('q'),Pressed)", "Key(KeyQ,Some('q'),Released)"};
    struct Case {
        const char* name;
        const char* last;  // the key that ends the entry; none: captured while typing
        const char* file;
    };
    for (const Case& c : {Case{"keys_rename_enter", "Key(Enter,None,Pressed)", "q.vntl"},
                          Case{"keys_rename_escape", "Key(Escape,None,Pressed)", "p.vntl"},
                          Case{"keys_rename_typing", nullptr, "p.vntl"}}) {
        auto folder = fresh_folder(c.name);
        // Wide enough for the name to stand in the middle of the bar.
        const fs::path app = app_folder(folder);
        vantel::app_state::AppState state;
        state.window_size = vantel::window_size::WindowSize{1200, 500};
        ASSERT_TRUE(vantel::saved::save_to_file(state, app / "vantel-state.vset"));
        ASSERT_TRUE(vantel::saved::save_to_file(vantel::world::default_patch(), folder / "p.vntl"));
        fs::create_directories(folder / "p" / "samples");
        std::vector<std::string> events = press;
        if (c.last) events.push_back(c.last);
        // While typing, keys keep coming past the capture, so that it finds the caret in its
        // steady half second after a key whenever it lands.
        if (!c.last)
            for (int i = 0; i < 120; ++i) events.push_back("Key(End,None,Pressed)");
        const auto run = run_window(
            joined({"--app-dir", "app", "p.vntl", "--capture", "shot.png:6000"}, input_args(events)), folder);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const bool renamed = std::string(c.file) == "q.vntl";
        EXPECT_TRUE(fs::exists(folder / c.file)) << c.name << run.out;
        EXPECT_EQ(fs::exists(folder / "q" / "samples"), renamed) << c.name;
        EXPECT_EQ(fs::exists(folder / "p" / "samples"), !renamed) << c.name;
        EXPECT_EQ(run.out.find("Renamed to q") != std::string::npos, renamed) << c.name << run.out;
        auto png = vantel::test::decode_png(folder / "shot.png");
        ASSERT_TRUE(png) << c.name;
        vantel::test::expect_golden(stilled(image_of(*png), 0, folder / c.file), std::string("window_") + c.name);
    }
}

// A press on the name and a drag to its right end sweep the name's second half: typing replaces
// only that, and Enter renames the file to the rest and what was typed. The name is of one letter
// repeated so that the drag's start, the bar's middle, falls between its fourth and fifth.
TEST(WindowKeys, ADragOnTheTitleBarsNameSweepsWhatTypingReplaces) {
    auto folder = fresh_folder("keys-rename-sweep");
    const fs::path app = app_folder(folder);
    vantel::app_state::AppState state;
    state.window_size = vantel::window_size::WindowSize{1200, 500};
    ASSERT_TRUE(vantel::saved::save_to_file(state, app / "vantel-state.vset"));
    ASSERT_TRUE(vantel::saved::save_to_file(vantel::world::default_patch(), folder / "nnnnnnnn.vntl"));
    const auto run =
        run_window(joined({"--app-dir", "app", "nnnnnnnn.vntl", "--capture", "shot.png:6000"},
                          input_args({"Move(600.0,14.0)", "Mouse(Left,Pressed)", "Move(600.0,14.0)", "Move(700.0,15.0)",
                                      "Mouse(Left,Released)", "Key(KeyQ,Some('q'),Pressed)",
                                      "Key(KeyQ,Some('q'),Released)", "Key(Enter,None,Pressed)"})),
                   folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Renamed to nnnnq"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(folder / "nnnnq.vntl")) << run.out;
    EXPECT_FALSE(fs::exists(folder / "nnnnnnnn.vntl")) << run.out;
}

// The title bar's mark opens the document menu hanging under it, its top corners square and the
// bar undimmed.
TEST(WindowRun, TheTitleBarsMarkOpensTheProjectMenu) {
    auto folder = fresh_folder("document-menu");
    app_folder(folder);
    const auto run =
        run_window({"--app-dir", "app", "--input", "Event(Move(20.0,14.0))", "--input", "Event(Mouse(Left,Pressed))",
                    "--input", "Event(Mouse(Left,Released))", "--capture", "shot.png:3000"},
                   folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    auto png = vantel::test::decode_png(folder / "shot.png");
    ASSERT_TRUE(png);
    vantel::test::expect_golden(stilled(image_of(*png)), "window_document_menu");
}

// A right press on empty canvas near the bottom-right corner opens the module menu up and to the
// left of the pointer.
TEST(WindowRun, ARightPressOnEmptyCanvasShowsTheCanvasMenu) {
    auto folder = fresh_folder("canvas-menu");
    app_folder(folder);
    const auto run = run_window(
        {"--app-dir", "app", "--input", "Event(Move(780.0,480.0))", "--input", "Event(Mouse(Right,Pressed))", "--input",
         "Event(Mouse(Right,Released))", "--input", "Event(Move(790.0,490.0))", "--capture", "shot.png:3000"},
        folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    auto png = vantel::test::decode_png(folder / "shot.png");
    ASSERT_TRUE(png);
    vantel::test::expect_golden(stilled(image_of(*png)), "window_canvas_menu");
}

namespace {

// A run in a fresh 800 x 500 app folder that autosaves at once: `args` after the app folder, each
// of `events` as one `--input` step with a short wait, then a capture, whose canvas must match the golden `golden`.
vantel_test::Run capture_run(const fs::path& folder, std::vector<std::string> args,
                             const std::vector<std::string>& events, const std::string& golden, bool still = true) {
    app_folder(folder, [](vantel::config::Config& c) { c.general.autosave_debounce_s = 0; });
    args.insert(args.begin(), {"--app-dir", "app"});
    args = joined(std::move(args), input_args(events));
    args.insert(args.end(), {"--capture", "shot.png:3000"});
    auto run = run_window(args, folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    auto png = vantel::test::decode_png(folder / "shot.png");
    EXPECT_TRUE(png) << run.out;
    // The project the run ends on: the one it opened and saved, else the default patch.
    fs::path project;
    for (const std::string& a : args)
        if (a.ends_with(".vntl")) project = fs::path(a).is_absolute() ? fs::path(a) : folder / a;
    if (png) vantel::test::expect_golden(still ? stilled(canvas_of(*png), 40, project) : canvas_of(*png), golden);
    return run;
}

}  // namespace

// A Left drag on empty canvas pans: the saved project's view point moves by the drag, in canvas
// units at zoom 1, against the pointer.
TEST(WindowPointer, ALeftDragOnEmptyCanvasMovesTheSavedView) {
    auto folder = fresh_folder("pointer-pan");
    vantel::project::Project project = vantel::world::default_patch();
    project.scale = 1.0f;
    project.view = vantel::project::ViewPoint{.x = 100.0f, .y = 60.0f};
    ASSERT_TRUE(vantel::saved::save_to_file(project, folder / "p.vntl"));
    auto before = vantel::saved::load_from_file<vantel::project::Project>(folder / "p.vntl");
    ASSERT_TRUE(before && before->view);
    const auto run = capture_run(folder, {(folder / "p.vntl").string()},
                                 {"Move(400.0,120.0)", "Mouse(Left,Pressed)", "Move(350.0,140.0)", "Move(300.0,160.0)",
                                  "Mouse(Left,Released)", "Action(SaveProject)"},
                                 "window_pointer_pan");
    auto after = vantel::saved::load_from_file<vantel::project::Project>(folder / "p.vntl");
    ASSERT_TRUE(after) << run.out;
    ASSERT_TRUE(after->view);
    EXPECT_NEAR(after->view->x, before->view->x + 100.0f, 0.01f) << run.out;
    EXPECT_NEAR(after->view->y, before->view->y - 40.0f, 0.01f) << run.out;
    EXPECT_EQ(after->modules, before->modules);
}

// A Right drag from empty canvas over two panels selects both: they show their outline.
TEST(WindowPointer, ARightDragOverTwoPanelsOutlinesBoth) {
    capture_run(fresh_folder("pointer-band"), {},
                {"Move(150.0,100.0)", "Mouse(Right,Pressed)", "Move(400.0,300.0)", "Move(700.0,420.0)",
                 "Mouse(Right,Released)", "Move(760.0,460.0)"},
                "window_pointer_band");
}

// One wheel notch away from the hand over empty canvas zooms in one step around the pointer.
TEST(WindowPointer, AWheelNotchOverEmptyCanvasZoomsInAStep) {
    // A zoom is no change of the project, so nothing tells where its Scope went: the patch's Sin
    // is left unfed, and the Scope draws a still line.
    auto folder = fresh_folder("pointer-wheel");
    fs::copy_file(fs::path(VANTEL_SOURCE_DIR) / "tests/window/fixtures/default-patch-less-phasor-to-sin.vntl",
                  folder / "p.vntl");
    capture_run(folder, {"p.vntl", "--hover", "400,120", "--wheel", "notches,0,1"}, {}, "window_pointer_wheel", false);
}

namespace {

// A right press at (x, y) on the one panel of a project holding a module of `kind` (its top-left
// corner 200 canvas units above the canvas's middle), on its body clear of its ports and their
// label rows, opens the panel's menu at the pointer. Only
// `inside`, a rectangle within the menu's surface, is compared, so what the canvas draws beside
// and under the menu does not matter.
struct Box {
    int left, top, width, height;
};
void expect_panel_menu(vantel_dsp::modules::ModuleDiscriminants kind, const std::string& folder_name, float x, float y,
                       Box inside, const std::string& golden) {
    auto folder = fresh_folder(folder_name);
    app_folder(folder);
    vantel::project::Project project = vantel_test::project_of({{1, kind, 0, 0}}, {});
    project.scale = 1.0f;
    project.view = vantel::project::ViewPoint{.x = 0.0f, .y = 200.0f};
    ASSERT_TRUE(vantel::saved::save_to_file(project, folder / "p.vntl"));
    const std::string at = "Move(" + std::to_string(x) + "," + std::to_string(y) + ")";
    const auto run = run_window(joined({"--app-dir", "app", (folder / "p.vntl").string()},
                                       joined(input_args({at, "Mouse(Right,Pressed)", "Mouse(Right,Released)"}),
                                              {"--capture", "shot.png:3000"})),
                                folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    auto png = vantel::test::decode_png(folder / "shot.png");
    ASSERT_TRUE(png) << run.out;
    const vantel::graphics::Image shot = image_of(*png);
    ASSERT_LE(inside.left + inside.width, shot.width());
    ASSERT_LE(inside.top + inside.height, shot.height());
    vantel::graphics::Image menu(inside.width, inside.height);
    for (int j = 0; j < inside.height; ++j)
        for (int i = 0; i < inside.width; ++i) menu.set_pixel(i, j, shot.pixel(inside.left + i, inside.top + j));
    vantel::test::expect_golden(menu, golden);
}

}  // namespace

TEST(WindowMenus, ARightPressOnATransmittersPanelShowsItsMenu) {
    expect_panel_menu(vantel_dsp::modules::ModuleDiscriminants::TeleTx, "menu-tele-tx", 445.0f, 78.0f,
                      {449, 82, 132, 24}, "window_tele_tx_menu");
}

TEST(WindowMenus, ARightPressOnASamplersPanelShowsItsStorageRows) {
    expect_panel_menu(vantel_dsp::modules::ModuleDiscriminants::Sampler, "menu-sampler", 470.0f, 105.0f,
                      {474, 109, 132, 256}, "window_sampler_menu");
}
