// Edits made in the program's own window reach the saved project and the engine: the default
// patch's Attn knob turned to the top plays at full scale, and a double click on it sets it back;
// a Tele TX, which runs nowhere in the engine, is renamed, its rename cancelled, and its spare
// ports hidden from its menu, each kept by the save. The cord debug overlay labels each cord with
// what the last recomputation gave it. Every run ends with a save of its named
// project, the picture is compared where it shows the point, and the saved file is rendered.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/default_frame.hpp"
#include "support/golden.hpp"
#include "support/png_decode.hpp"
#include "vantel/app/app_state.hpp"
#include "vantel/files/project.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/patch_fixture.hpp"
#include "vantel/run_vantel.hpp"
#include "vantel/widgets/knob.hpp"
#include "vantel/widgets/title.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "window_run.hpp"

namespace fs = std::filesystem;
using vantel_test::fresh_folder;

namespace {

using namespace vantel;
using K = vantel_dsp::modules::ModuleDiscriminants;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamValue;

using window_test::app_folder;
using window_test::project_from;

// Opens `project` in the window, feeds it `steps`, saves it, captures the canvas at 3 s and
// ends; the run's output goes to `said`.
std::optional<graphics::Image> edit_in_window(const fs::path& folder, const std::string& project,
                                              const std::vector<std::string>& steps, vantel_test::Run& said,
                                              const std::vector<std::string>& options = {}) {
    std::vector<std::string> args{project};
    args.insert(args.end(), options.begin(), options.end());
    for (const std::string& step : steps) args.insert(args.end(), {"--input", step});
    for (const std::string step : {"Wait(30)", "Event(Action(SaveProject))", "Wait(30)"})
        args.insert(args.end(), {"--input", step});
    return window_test::capture(args, folder, &said, window_test::window_env(), 3000);
}

std::string state_of(const project::Project& p, K kind) {
    for (const auto& m : p.modules)
        if (m.module_state.discriminant == kind) return m.module_state.state;
    ADD_FAILURE() << "the project has a module of that kind";
    return {};
}

std::string move(std::array<int, 2> p) {
    return "Event(Move(" + std::to_string(p[0]) + ".0," + std::to_string(p[1]) + ".0))";
}
std::string key(const std::string& code, std::optional<char> text = std::nullopt) {
    const std::string typed = text ? std::string("Some('") + *text + "')" : std::string("None");
    return "Event(Key(" + code + "," + typed + ",Pressed))";
}
const std::string kPress = "Event(Mouse(Left,Pressed))";
const std::string kRelease = "Event(Mouse(Left,Released))";

// Where the window shows a project's canvas, with the points these edits aim at.
struct View : window_test::DefaultView {
    using DefaultView::DefaultView;

    std::array<int, 2> knob_ring(K kind) const {
        const auto& panel = panel_of(kind);
        const auto ring = DefaultView::knob_ring(panel, panel.widgets.front());
        EXPECT_TRUE(ring.has_value());
        return ring.value_or(pixel(*panel.pos()));
    }
    // The middle of the panel's title in its belt.
    std::array<int, 2> title(K kind) const {
        const auto& panel = panel_of(kind);
        const graphics::Point at = *panel.pos();
        const std::size_t belt = std::min(panel.belt_widgets.size(), panel.layout_cache.belt_slots.size());
        for (std::size_t i = 0; i < belt; ++i)
            if (panel.belt_widgets[i].kind.get_if<widgets::title::Title>()) {
                const graphics::Rect& slot = panel.layout_cache.belt_slots[i].rect;
                return pixel({at.x + slot.x + slot.w / 2.0f, at.y + slot.y + slot.h / 2.0f});
            }
        ADD_FAILURE() << "the panel has a title";
        return pixel(at);
    }
    std::array<int, 2> body(K kind) const {
        const auto& panel = panel_of(kind);
        const graphics::Point at = *panel.pos();
        // Beside the middle of its left edge, clear of its widgets and ports.
        return pixel({at.x + 6.0f, at.y + panel.size[1] / 2.0f});
    }
};

}  // namespace

// The Attn knob dragged 100 pixels up turns from 0.5 to the top of its range: the save holds
// it and the render plays the sine at full scale, not at half. A double click on the knob of
// that saved project sets it back to its rest value.
TEST(WindowPanels, TheAttnKnobDraggedToTheTopPlaysAtFullScaleAndADoubleClickSetsItBack) {
    const View view(world::default_patch());
    const auto ring = view.knob_ring(K::Attn);
    auto folder = fresh_folder("canvas-edit-knob");
    app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(world::default_patch(), folder / "p.vntl"));
    vantel_test::Run run;
    // While a knob is held the system pointer stays where the press was: one move travels the
    // whole drag.
    const auto shot = edit_in_window(
        folder, "p.vntl", {move(ring), kPress, "Wait(30)", move({ring[0], ring[1] - 100}), "Wait(30)", kRelease}, run);
    ASSERT_TRUE(shot) << run.out;
    EXPECT_EQ(state_of(project_from(folder / "p.vntl"), K::Attn), "(amp:1.0)") << run.out;
    EXPECT_NEAR(window_test::rendered_peak(folder, "p.vntl"), 1.0f, 1e-3f);
    test::expect_golden(*shot, "window_canvas_attn_at_the_top");

    const auto reset =
        edit_in_window(folder, "p.vntl", {move(ring), kPress, kRelease, "Wait(30)", kPress, kRelease}, run);
    ASSERT_TRUE(reset) << run.out;
    EXPECT_EQ(state_of(project_from(folder / "p.vntl"), K::Attn), "(amp:0.5)") << run.out;
    EXPECT_NEAR(window_test::rendered_peak(folder, "p.vntl"), 0.5f, 1e-3f);
}

namespace {

// A sine to the output and into a Tele TX, whose title is empty.
project::Project sine_into_a_transmitter() {
    return vantel_test::project_of({{1, K::Phasor, 0, 0}, {2, K::Sin, 5, 0}, {3, K::Out, 10, 0}, {4, K::TeleTx, 10, 5}},
                                   {{1, 0, 2, 0}, {2, 0, 3, 0}, {2, 0, 4, 0}});
}

std::optional<ParamValue> saved_layout(const fs::path& file, LayoutParamId param) {
    const world::World w = world::from_project(project_from(file), {});
    return w.params.get_layout_param(vantel_core::ids::ModuleId{4}, param);
}

}  // namespace

// A Tele TX never runs in the engine, so its writes are only kept: its title double-clicked,
// typed and entered is saved; the same cancelled with Escape leaves it as it was. Both once
// ended the run ("param write to ModuleId(4), which nothing owns").
TEST(WindowPanels, ATransmittersTitleIsRenamedOrLeftAsItWas) {
    const project::Project project = sine_into_a_transmitter();
    const View view(project);
    const auto title = view.title(K::TeleTx);
    const std::vector<std::string> open{move(title), kPress, kRelease, "Wait(30)", kPress, kRelease, "Wait(30)"};
    const std::vector<std::string> bus{key("KeyB", 'B'), key("KeyU", 'u'), key("KeyS", 's')};

    struct Case {
        const char* name;
        std::string end;
        std::optional<std::string> saved;
    } cases[] = {{"entered", key("Enter"), "Bus"}, {"cancelled", key("Escape"), std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto folder = fresh_folder(std::string("canvas-edit-title-") + c.name);
        app_folder(folder);
        ASSERT_TRUE(saved::save_to_file(project, folder / "tx.vntl"));
        std::vector<std::string> steps = open;
        steps.insert(steps.end(), bus.begin(), bus.end());
        steps.push_back(c.end);
        vantel_test::Run run;
        const auto shot = edit_in_window(folder, "tx.vntl", steps, run);
        ASSERT_TRUE(shot) << run.out;
        const auto title_param = saved_layout(folder / "tx.vntl", LayoutParamId{0});
        if (c.saved) {
            ASSERT_TRUE(title_param) << run.out;
            EXPECT_EQ(*title_param, ParamValue{ParamValue::Str{*c.saved}}) << run.out;
            test::expect_golden(*shot, "window_canvas_transmitter_named_bus");
        } else {
            const auto* text = title_param ? title_param->get_if<ParamValue::Str>() : nullptr;
            EXPECT_TRUE(text == nullptr || text->value.empty()) << run.out;
        }
        EXPECT_GT(window_test::rendered_peak(folder, "tx.vntl"), 0.5f);
    }
}

// The Tele TX's menu hides its spare ports: the choice is saved, and the panel is drawn again
// without them.
TEST(WindowPanels, ATransmittersSparePortsAreHiddenFromItsMenu) {
    const project::Project project = sine_into_a_transmitter();
    const View view(project);
    auto folder = fresh_folder("canvas-edit-spare-ports");
    app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(project, folder / "tx.vntl"));
    vantel_test::Run run;
    const auto shot =
        edit_in_window(folder, "tx.vntl",
                       {move(view.body(K::TeleTx)), "Event(Mouse(Right,Pressed))", "Event(Mouse(Right,Released))",
                        "Wait(300)", key("ArrowDown"), key("Enter"), "Wait(300)"},
                       run);
    ASSERT_TRUE(shot) << run.out;
    EXPECT_EQ(saved_layout(folder / "tx.vntl", LayoutParamId{2}), ParamValue{ParamValue::U8{1}}) << run.out;
    test::expect_golden(*shot, "window_canvas_transmitter_without_spare_ports");
    EXPECT_GT(window_test::rendered_peak(folder, "tx.vntl"), 0.5f);
}

// With the cord debug overlay on, every cord that reaches the engine carries the socket its
// signal comes from and that signal's shape; the Scope's output hands the Sine's signal on, so
// the cord out of it reads the Sine's socket.
TEST(WindowPanels, TheCordDebugLabelsNameEachCordsSocketAndShape) {
    auto folder = fresh_folder("canvas-edit-cord-debug");
    app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(world::default_patch(), folder / "p.vntl"));
    vantel_test::Run run;
    const auto shot = edit_in_window(folder, "p.vntl", {}, run, {"--perform", "ToggleCordDebug"});
    ASSERT_TRUE(shot) << run.out;
    test::expect_golden(*shot, "window_canvas_cord_debug_labels");
}
