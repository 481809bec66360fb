// The module browser and spawning in the program's own window: a kind spawned at the pointer and
// saved while it is carried, the floating card shown, a kind typed and placed with Enter (the
// usage file counting it), and the title bar's Modules button showing the sidebar, whose open
// flag the app state keeps, and a section's divider dragged in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/golden.hpp"
#include "vantel/app/app_state.hpp"
#include "vantel/browser/listing.hpp"
#include "vantel/browser/offer.hpp"
#include "vantel/files/project.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/run_vantel.hpp"
#include "vantel/usage/usage.hpp"
#include "window_run.hpp"

namespace fs = std::filesystem;
using vantel_test::fresh_folder;

namespace {

using namespace vantel;
using K = vantel_dsp::modules::ModuleDiscriminants;

std::size_t count_of(const project::Project& p, K kind) {
    return static_cast<std::size_t>(std::count_if(p.modules.begin(), p.modules.end(),
                                                  [&](const auto& m) { return m.module_state.discriminant == kind; }));
}

std::string key(const std::string& code, std::optional<char> text = std::nullopt) {
    const std::string typed = text ? std::string("Some('") + *text + "')" : std::string("None");
    return "Event(Key(" + code + "," + typed + ",Pressed))";
}

// The program run in the folder with `args` and each step as a launch input, to its end.
vantel_test::Run scripted(const fs::path& folder, std::vector<std::string> args,
                          const std::vector<std::string>& steps) {
    for (const std::string& s : steps) args.insert(args.end(), {"--input", s});
    vantel_test::Running vantel(args, folder, window_test::window_env());
    return vantel.stop(0);
}

// The folder's app state with a card 520 wide: too narrow for the sort chips.
bool narrow_card(const fs::path& folder) {
    auto state = saved::load_from_file<app_state::AppState>(folder / "app" / "vantel-state.vset");
    if (!state) return false;
    state->floating_browser.frame.size = {520.0f, 400.0f};
    return saved::save_to_file(*state, folder / "app" / "vantel-state.vset");
}

}  // namespace

TEST(BrowserWindow, SpawnModuleCarriesAVcaUnderThePointerAndTheSaveHoldsIt) {
    const fs::path folder = fresh_folder("browser_window_spawn");
    window_test::app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(world::default_patch(), folder / "p.vntl"));
    vantel_test::Run said;
    const auto shot = window_test::capture(
        {"p.vntl", "--hover", "400,380", "--perform", "SpawnModule(Vca)", "--perform", "SaveProject"}, folder, &said,
        window_test::window_env(), 3000);
    ASSERT_TRUE(shot) << said.out << said.err;
    const auto saved = window_test::project_from(folder / "p.vntl");
    EXPECT_EQ(saved.modules.size(), 6u);
    EXPECT_EQ(count_of(saved, K::Vca), 1u);
    test::expect_golden(*shot, "window_browser_spawn_carried");
}

// Untitled, the save asks where first; the answer's file holds the carried Vca.
TEST(BrowserWindow, AnUntitledSaveOfACarriedSpawnWritesWhereTheDialogAnswers) {
    const fs::path folder = fresh_folder("browser_window_untitled");
    window_test::app_folder(folder);
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    {
        std::ofstream fake(bin / "zenity");
        fake << "#!/bin/sh\necho '" << (folder / "p.vntl").string() << "'\n";
    }
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    auto env = window_test::window_env();
    env.push_back("PATH=" + bin.string() + ":" + std::getenv("PATH"));
    // Ended by a signal once the save is said: the dialog answers at a moment of its own.
    vantel_test::Running vantel(
        {"--app-dir", "app", "--hover", "400,380", "--perform", "SpawnModule(Vca)", "--perform", "SaveProject"}, folder,
        env);
    const bool said = vantel.read_until("Saved p");
    const auto run = vantel.stop(SIGTERM);
    ASSERT_TRUE(said) << run.out << run.err;
    const auto saved = window_test::project_from(folder / "p.vntl");
    EXPECT_EQ(saved.modules.size(), 6u);
    EXPECT_EQ(count_of(saved, K::Vca), 1u);
}

TEST(BrowserWindow, ShowBrowserDrawsTheFloatingCard) {
    const fs::path folder = fresh_folder("browser_window_card");
    window_test::app_folder(folder);
    vantel_test::Run said;
    const auto shot =
        window_test::capture({"--perform", "ShowBrowser"}, folder, &said, window_test::window_env(), 3000);
    ASSERT_TRUE(shot) << said.out << said.err;
    test::expect_golden(*shot, "window_browser_card");
}

TEST(BrowserWindow, ATypedKindPlacedWithEnterIsSavedAndCounted) {
    const fs::path folder = fresh_folder("browser_window_enter");
    window_test::app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(world::default_patch(), folder / "p.vntl"));
    const auto run = scripted(folder, {"--app-dir", "app", "p.vntl"},
                              {"Wait(60)", "Event(Move(960.0,540.0))", "Event(Action(ShowBrowser))", "Wait(10)",
                               key("KeyV", 'v'), key("KeyC", 'c'), key("KeyA", 'a'), "Wait(5)", key("Enter"),
                               "Wait(20)", "Event(Action(SaveProject))", "Wait(20)", "Event(Action(Quit))"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto saved = window_test::project_from(folder / "p.vntl");
    EXPECT_EQ(count_of(saved, K::Vca), 1u);
    const auto usage = saved::load_from_file<usage::Usage>(folder / "app" / "vantel-usage.vset");
    ASSERT_TRUE(usage);
    ASSERT_TRUE(usage->spawns.counts().contains(K::Vca));
    EXPECT_EQ(usage->spawns.counts().at(K::Vca), 1.0f);
    EXPECT_EQ(usage->recent.kinds(), (std::vector<K>{K::Vca}));
}

TEST(BrowserWindow, TheModulesButtonShowsTheSidebarAndTheStateKeepsItOpen) {
    const fs::path folder = fresh_folder("browser_window_sidebar");
    window_test::app_folder(folder);
    const auto run = scripted(folder, {"--app-dir", "app"},
                              {"Wait(60)", "Event(Move(200.0,14.0))", "Wait(5)", "Event(Mouse(Left,Pressed))",
                               "Event(Mouse(Left,Released))", "Wait(30)", "Event(Action(Quit))"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto state = saved::load_from_file<app_state::AppState>(folder / "app" / "vantel-state.vset");
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->sidebar_browser.open);
    // Started again, the sidebar is open at once.
    vantel_test::Run said;
    const auto shot = window_test::capture({}, folder, &said, window_test::window_env(), 3000);
    ASSERT_TRUE(shot) << said.out << said.err;
    test::expect_golden(*shot, "window_browser_sidebar");
}

TEST(BrowserWindow, ACollectionNamedInTheCardIsKeptInTheUsageFile) {
    const fs::path folder = fresh_folder("browser_window_naming");
    window_test::app_folder(folder);
    // The card's "New Collection..." row at the foot of its left column, then a name and Enter.
    const auto run = scripted(
        folder, {"--app-dir", "app"},
        {"Wait(60)", "Event(Action(ShowBrowser))", "Wait(10)", "Event(Move(70.0,468.0))", "Wait(3)",
         "Event(Mouse(Left,Pressed))", "Event(Mouse(Left,Released))", "Wait(5)", key("KeyD", 'D'), key("KeyR", 'r'),
         key("KeyU", 'u'), key("KeyM", 'm'), key("KeyS", 's'), key("Enter"), "Wait(10)", "Event(Action(Quit))"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto usage = saved::load_from_file<usage::Usage>(folder / "app" / "vantel-usage.vset");
    ASSERT_TRUE(usage);
    const usage::Collection* drums = usage->collections.find(usage::UserLabel::try_from("Drums").value());
    ASSERT_NE(drums, nullptr);
    EXPECT_EQ(drums->icon, usage::default_icon());
    EXPECT_TRUE(drums->kinds.empty());
}

TEST(BrowserWindow, AnAttnDraggedOutOfTheCardOntoTheAttnOutCordIsSplicedIn) {
    const fs::path folder = fresh_folder("browser_window_splice");
    // A window wide enough that the Attn -> Out cord shows beside the card.
    fs::create_directories(folder / "app");
    app_state::AppState state;
    state.window_size = window_size::WindowSize{1920, 1080};
    ASSERT_TRUE(saved::save_to_file(state, folder / "app" / "vantel-state.vset"));
    ASSERT_TRUE(saved::save_to_file(world::default_patch(), folder / "p.vntl"));
    const float before = window_test::rendered_peak(folder, "p.vntl");
    // The Attn tile, filtered to the top of the listing, pulled out past the card's right edge
    // and set down with Shift over the cord into the Out.
    const auto run = scripted(folder, {"--app-dir", "app", "p.vntl"},
                              {"Wait(60)",
                               "Event(Action(ShowBrowser))",
                               "Wait(10)",
                               key("KeyA", 'a'),
                               key("KeyT", 't'),
                               key("KeyT", 't'),
                               key("KeyN", 'n'),
                               "Wait(10)",
                               "Event(Move(765.0,435.0))",
                               "Wait(2)",
                               "Event(Mouse(Left,Pressed))",
                               "Event(Move(800.0,440.0))",
                               "Wait(2)",
                               "Event(Move(1000.0,460.0))",
                               "Wait(2)",
                               "Event(Move(1400.0,500.0))",
                               "Wait(10)",
                               key("ShiftLeft"),
                               "Event(Move(1430.0,527.0))",
                               "Wait(10)",
                               "Event(Mouse(Left,Released))",
                               "Event(Key(ShiftLeft,None,Released))",
                               "Wait(10)",
                               "Event(Action(SaveProject))",
                               "Wait(20)",
                               "Event(Action(Quit))"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto saved = window_test::project_from(folder / "p.vntl");
    ASSERT_EQ(count_of(saved, K::Attn), 2u);
    // Old Attn -> new Attn -> Out.
    const auto* out = &*std::find_if(saved.modules.begin(), saved.modules.end(),
                                     [](const auto& m) { return m.module_state.discriminant == K::Out; });
    ASSERT_EQ(out->module_state.cordman.inputs.size(), 1u);
    ASSERT_EQ(out->module_state.cordman.inputs[0].size(), 1u);
    const auto feeder = out->module_state.cordman.inputs[0][0].src.module_id;
    const auto* spliced = &*std::find_if(saved.modules.begin(), saved.modules.end(),
                                         [&](const auto& m) { return m.module_state.cordman.module_id == feeder; });
    EXPECT_EQ(spliced->module_state.discriminant, K::Attn);
    ASSERT_EQ(spliced->module_state.cordman.inputs.size(), 1u);
    ASSERT_EQ(spliced->module_state.cordman.inputs[0].size(), 1u);
    const auto source = spliced->module_state.cordman.inputs[0][0].src.module_id;
    const auto* first = &*std::find_if(saved.modules.begin(), saved.modules.end(),
                                       [&](const auto& m) { return m.module_state.cordman.module_id == source; });
    EXPECT_EQ(first->module_state.discriminant, K::Attn);
    // A second Attn at its default half level halves the sound.
    EXPECT_NEAR(window_test::rendered_peak(folder, "p.vntl"), before * 0.5f, before * 0.01f);
}

// The divider under the sidebar's Categories dragged up by 40: the app state keeps the height it
// left, unscaled, and the sidebar opens again with it.
TEST(BrowserWindow, ASidebarDividerDraggedIsKeptInTheAppState) {
    const fs::path folder = fresh_folder("browser_window_divider");
    fs::create_directories(folder / "app");
    app_state::AppState state;
    state.window_size = window_size::WindowSize{1920, 1080};
    state.sidebar_browser.open = true;
    ASSERT_TRUE(saved::save_to_file(state, folder / "app" / "vantel-state.vset"));
    // Under the title bar's 28 and the fold gap's 12, the header's 24 and the categories in two
    // columns of rows 30 tall, 7 above them and 8 under them.
    const usage::Usage usage;
    const keymap::KeyMap keys;
    const browser::offer::Offer offer{usage, keys, false};
    const std::size_t rows = (browser::listing::scope_rows(false, offer).size() + 1) / 2;
    const float full = 24.0f + 7.0f + 30.0f * static_cast<float>(rows) + 8.0f;
    const float divider = 28.0f + 12.0f + full + 0.75f;
    const auto at = [](float y) { return "Event(Move(100.0," + std::to_string(y) + "))"; };
    const auto run =
        scripted(folder, {"--app-dir", "app"},
                 {"Wait(60)", at(divider), "Wait(3)", "Event(Mouse(Left,Pressed))", at(divider - 20.0f), "Wait(2)",
                  at(divider - 40.0f), "Wait(2)", "Event(Mouse(Left,Released))", "Wait(10)", "Event(Action(Quit))"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto kept = saved::load_from_file<app_state::AppState>(folder / "app" / "vantel-state.vset");
    ASSERT_TRUE(kept);
    const auto& pinned = kept->sidebar_browser.browser.pinned;
    ASSERT_EQ(pinned.size(), 1u);
    ASSERT_TRUE(pinned.contains(browser::body::Section::Categories));
    EXPECT_NEAR(pinned.at(browser::body::Section::Categories), full - 40.0f, 0.01f);
    vantel_test::Run said;
    const auto shot = window_test::capture({}, folder, &said, window_test::window_env(), 3000);
    ASSERT_TRUE(shot) << said.out << said.err;
    test::expect_golden(*shot, "window_browser_sidebar_divider");
}

// A card too narrow for the sort chips shows the dropdown; the key chosen from its menu is kept
// in the app state and the card opens on it next time.
TEST(BrowserWindow, AKeyChosenFromTheSortDropdownIsKeptForTheNextOpening) {
    const fs::path folder = fresh_folder("browser_window_sort");
    window_test::app_folder(folder);
    ASSERT_TRUE(narrow_card(folder));
    // The card centred in the 800 x 500 window at (140, 64); its middle column from x 308, the
    // dropdown on the listing's second bar, its menu's rows hung 4 below it.
    const auto run = scripted(
        folder, {"--app-dir", "app"},
        {"Wait(60)", "Event(Action(ShowBrowser))", "Wait(10)", "Event(Move(340.0,124.0))", "Wait(3)",
         "Event(Mouse(Left,Pressed))", "Event(Mouse(Left,Released))", "Wait(10)", "Event(Move(350.0,204.0))", "Wait(3)",
         "Event(Mouse(Left,Pressed))", "Event(Mouse(Left,Released))", "Wait(10)", "Event(Action(Quit))"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto state = saved::load_from_file<app_state::AppState>(folder / "app" / "vantel-state.vset");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->floating_browser.browser.sort,
              (browser::listing::Sort{browser::listing::SortKey::Used, browser::listing::SortOrder::Forward}));
    vantel_test::Run said;
    const auto shot =
        window_test::capture({"--perform", "ShowBrowser"}, folder, &said, window_test::window_env(), 3000);
    ASSERT_TRUE(shot) << said.out << said.err;
    test::expect_golden(*shot, "window_browser_sort_dropdown");
}

// The narrow card's Reverse button, at the end of the dropdown's bar, sorts the listing backwards,
// and the app state keeps the order when the program quits.
TEST(BrowserWindow, TheReverseOrderButtonIsKeptInTheAppState) {
    const fs::path folder = fresh_folder("browser_window_order");
    window_test::app_folder(folder);
    ASSERT_TRUE(narrow_card(folder));
    // The middle column ends at x 492: the Reverse button's square runs 452 to 476, on the
    // dropdown's bar.
    const auto run =
        scripted(folder, {"--app-dir", "app"},
                 {"Wait(60)", "Event(Action(ShowBrowser))", "Wait(10)", "Event(Move(464.0,124.0))", "Wait(3)",
                  "Event(Mouse(Left,Pressed))", "Event(Mouse(Left,Released))", "Wait(10)", "Event(Action(Quit))"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto state = saved::load_from_file<app_state::AppState>(folder / "app" / "vantel-state.vset");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->floating_browser.browser.sort,
              (browser::listing::Sort{browser::listing::SortKey::Name, browser::listing::SortOrder::Reverse}));
}
