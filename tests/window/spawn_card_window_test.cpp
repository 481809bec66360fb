// The spawn card in the program's own window, over a Phasor feeding a Sin and no output: the
// card opened on the Sin's output, and an Out typed, chosen and set down, which the saved
// project holds fed from the Sin, the usage file counts at that port, and the render plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/golden.hpp"
#include "vantel/app/app_state.hpp"
#include "vantel/files/project.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/patch_fixture.hpp"
#include "vantel/run_vantel.hpp"
#include "vantel/usage/usage.hpp"
#include "window_run.hpp"

namespace fs = std::filesystem;
using vantel_test::fresh_folder;

namespace {

using namespace vantel;
using K = vantel_dsp::modules::ModuleDiscriminants;

// A Phasor at 220 Hz feeding a Sin, heard by nothing.
project::Project phasor_into_sin() {
    // The ids given here are relied on later: the Phasor is 0 and the Sin is 1, and the Out's
    // source is checked against ModuleId{1}. The one cord runs from output 0 of module 0 to input
    // 0 of module 1. No Out is placed, so one found in the saved project can only have come from
    // the card.
    project::Project p = vantel_test::project_of({{0, K::Phasor, 3, 12}, {1, K::Sin, 9, 12}}, {{0, 0, 1, 0}});
    for (auto& m : p.modules)
        if (m.module_state.discriminant == K::Phasor) m.module_state.state = "(freq:220.0,random_phase:false)";
    return p;
}

std::array<int, 2> sin_output(const window_test::DefaultView& view) {
    const auto& panel = view.sin();
    const graphics::Point at = *panel.pos();
    for (const auto& port : panel.ports)
        if (port.rest_edge == vantel_panel_decl::orient::Edge::Tail)
            return view.pixel({at.x + port.rest.x, at.y + port.rest.y});
    ADD_FAILURE() << "the Sin has an output on its right";
    return view.pixel(at);
}

// Builds the launch step for a key press; no release is sent. key("KeyO", 'o') gives
// Event(Key(KeyO,Some('o'),Pressed)), and key("Enter"), which types nothing, gives
// Event(Key(Enter,None,Pressed)).
std::string key(const std::string& code, std::optional<char> text = std::nullopt) {
    const std::string typed = text ? std::string("Some('") + *text + "')" : std::string("None");
    return "Event(Key(" + code + "," + typed + ",Pressed))";
}

// Whole pixels are written with ".0" added: {120, 45} becomes Event(Move(120.0,45.0)).
std::string move(std::array<int, 2> p) {
    return "Event(Move(" + std::to_string(p[0]) + ".0," + std::to_string(p[1]) + ".0))";
}

// The program run on p.vntl with these launch steps.
vantel_test::Run run_steps(const fs::path& folder, const std::vector<std::string>& steps) {
    // Both paths are relative to the test's folder, so p.vntl and the app folder must be there
    // before the run. Each step gets its own --input, in the order given.
    std::vector<std::string> args{"--app-dir", "app", "p.vntl"};
    for (const std::string& step : steps) args.insert(args.end(), {"--input", step});
    vantel_test::Running vantel(args, folder, window_test::window_env());
    return vantel.stop(0);
}

}  // namespace

TEST(SpawnCardWindow, SpawnOnPortOpensTheCardAtTheSinsOutput) {
    const fs::path folder = fresh_folder("spawn_card_window_open");
    window_test::app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(phasor_into_sin(), folder / "p.vntl"));
    // The view is built from the same project as the saved file, so the pixel worked out here is
    // the port's place in the program's window too.
    const window_test::DefaultView view(phasor_into_sin());
    vantel_test::Run said;
    const auto shot = window_test::capture(
        {"p.vntl", "--hover", window_test::as_text(sin_output(view)), "--perform", "SpawnOnPort"}, folder, &said);
    ASSERT_TRUE(shot) << said.out;
    test::expect_golden(*shot, "window_spawn_card_at_sin");
}

TEST(SpawnCardWindow, AnOutTypedOnTheCardIsSetDownFedFromTheSinAndCountedThere) {
    const fs::path folder = fresh_folder("spawn_card_window_out");
    window_test::app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(phasor_into_sin(), folder / "p.vntl"));
    const window_test::DefaultView view(phasor_into_sin());
    const auto out = sin_output(view);
    // The order matters: the pointer must be on the port before SpawnOnPort, the Out is chosen
    // with Enter before the click that sets it down 120 pixels right and 60 below, and the project
    // is saved before Quit because the checks read it from disk.
    const auto run = run_steps(
        folder,
        {std::string("Wait(60)"), move(out), std::string("Wait(5)"), std::string("Event(Action(SpawnOnPort))"),
         std::string("Wait(10)"), key("KeyO", 'o'), key("KeyU", 'u'), key("KeyT", 't'), std::string("Wait(5)"),
         key("Enter"), std::string("Wait(10)"), move({out[0] + 120, out[1] + 60}), std::string("Wait(10)"),
         std::string("Event(Mouse(Left,Pressed))"), std::string("Event(Mouse(Left,Released))"), std::string("Wait(20)"),
         std::string("Event(Action(SaveProject))"), std::string("Wait(20)"), std::string("Event(Action(Quit))")});
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const auto saved = window_test::project_from(folder / "p.vntl");
    const project::ProjectModule* output = nullptr;
    for (const auto& m : saved.modules)
        if (m.module_state.discriminant == K::Out) output = &m;
    ASSERT_NE(output, nullptr) << run.out;
    // These two stop the test before the [0][0] below could index an empty list.
    ASSERT_FALSE(output->module_state.cordman.inputs.empty());
    ASSERT_FALSE(output->module_state.cordman.inputs[0].empty());
    EXPECT_EQ(output->module_state.cordman.inputs[0][0].src.module_id, vantel_core::ids::ModuleId{1})
        << "fed by the Sin";

    const auto usage = saved::load_from_file<usage::Usage>(folder / "app" / "vantel-usage.vset");
    ASSERT_TRUE(usage);
    // Stays false if the Sin's output has no tally at all. The comparison is with the whole list,
    // so a second kind counted at that port fails as well.
    bool counted = false;
    for (const auto& [site, tally] : usage->habits.sites())
        if (site.module == K::Sin && site.direction == vantel_core::ids::Direction::Out)
            counted = usage->habits.used(site) == std::vector<K>{K::Out};
    EXPECT_TRUE(counted) << "the habits count the Out at the Sin's output";
    const auto state = saved::load_from_file<app_state::AppState>(folder / "app" / "vantel-state.vset");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->in_place_set, spawn_card::Set::Typical) << "Used was empty there";

    const std::vector<float> left = window_test::render_left(folder, folder / "p.vntl");
    // Also keeps the 4410 samples skipped below, and the start of the crossing count, inside the
    // render.
    ASSERT_GT(left.size(), 44100u);
    EXPECT_GT(window_test::peak(left, 4410, left.size()), 0.1f);
    // 220 Hz: two crossings a cycle over the second second.
    std::size_t crossings = 0;
    // Starts at 44101 because each step looks back one sample. Zero counts as positive, so a
    // sample exactly on zero is not counted twice. 220 cycles give 440 crossings, and the
    // tolerance of 6 admits 217 to 223 Hz. A render shorter than two seconds would give a lower
    // count.
    for (std::size_t i = 44101; i < std::min<std::size_t>(left.size(), 88200); ++i)
        crossings += (left[i - 1] < 0.0f) != (left[i] < 0.0f);
    EXPECT_NEAR(static_cast<double>(crossings), 440.0, 6.0);
}

TEST(SpawnCardWindow, SmallerOnTheCardsMenuIsKeptInTheSettings) {
    const fs::path folder = fresh_folder("spawn_card_window_smaller");
    window_test::app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(phasor_into_sin(), folder / "p.vntl"));
    const window_test::DefaultView view(phasor_into_sin());
    const auto out = sin_output(view);
    // The card opens to the right of an output, level with the pointer: a Right press a little
    // further right lands on it and opens its menu; Up reaches its last row that can be chosen.
    const auto run = run_steps(
        folder, {std::string("Wait(60)"), move(out), std::string("Wait(5)"), std::string("Event(Action(SpawnOnPort))"),
                 std::string("Wait(10)"), move({out[0] + 60, out[1]}), std::string("Wait(5)"),
                 std::string("Event(Mouse(Right,Pressed))"), std::string("Event(Mouse(Right,Released))"),
                 std::string("Wait(10)"), key("ArrowUp"), key("Enter"), std::string("Wait(10)"),
                 std::string("Event(Action(Quit))")});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Read back after the program has quit, so the menu's choice must have reached the file and
    // not just the running window.
    const auto settings = saved::load_from_file<config::Config>(folder / "app" / "vantel-config.vset");
    ASSERT_TRUE(settings) << run.out;
    EXPECT_FLOAT_EQ(settings->spawning.in_place.scale, 0.75f);
}
