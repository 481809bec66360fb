// Whole-panel edits in the program's own window reach the saved project and the render: the
// default patch's Scope deleted with `x` leaves the Attn unfed and the render silent; `i` over an
// Attn turned to the top sets it back to its rest value, which plays at half scale. Every run ends
// with a save of its named project and a capture against a golden.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/golden.hpp"
#include "vantel/files/project.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/patch_fixture.hpp"
#include "vantel/run_vantel.hpp"
#include "window_run.hpp"

using vantel_test::fresh_folder;

namespace {

using namespace vantel;
using K = vantel_dsp::modules::ModuleDiscriminants;

// Beside the middle of the panel's left edge, clear of its widgets and ports.
std::array<int, 2> body_of(const window_test::DefaultView& view, K kind) {
    const auto& panel = view.panel_of(kind);
    const graphics::Point at = *panel.pos();
    return view.pixel({at.x + 6.0f, at.y + panel.size[1] / 2.0f});
}

// What a key over a panel left: the capture at 3 s, the saved project, its render's left channel.
struct Outcome {
    std::optional<graphics::Image> shot;
    project::Project saved;
    std::vector<float> left;
    vantel_test::Run run;
};

std::string move_to(std::array<int, 2> at) {
    return "Event(Move(" + std::to_string(at[0]) + ".0," + std::to_string(at[1]) + ".0))";
}

// Saves `patch` as p.vntl in a folder of its own, opens it in the window, feeds it `steps`, saves,
// captures and ends; then renders the save.
Outcome edit(const project::Project& patch, const std::string& name, const std::vector<std::string>& steps) {
    auto folder = fresh_folder(name);
    window_test::app_folder(folder);
    EXPECT_TRUE(saved::save_to_file(patch, folder / "p.vntl"));
    std::vector<std::string> args{"p.vntl"};
    for (const std::string& step : steps) args.insert(args.end(), {"--input", step});
    for (const std::string step : {"Wait(30)", "Event(Action(SaveProject))", "Wait(30)"})
        args.insert(args.end(), {"--input", step});
    Outcome out;
    out.shot = window_test::capture(args, folder, &out.run, window_test::window_env(), 3000);
    out.saved = window_test::project_from(folder / "p.vntl");
    out.left = window_test::render_left(folder, folder / "p.vntl");
    return out;
}

// The pointer over the body of the patch's `kind` panel, then `code` typed with its character.
Outcome key_over(const project::Project& patch, const std::string& name, K kind, const std::string& code, char typed) {
    const window_test::DefaultView view(patch);
    return edit(patch, name,
                {move_to(body_of(view, kind)), "Wait(30)", "Event(Key(" + code + ",Some('" + typed + "'),Pressed))"});
}

}  // namespace

// Phasor → Sin → Scope → Attn → Out: the Scope gone takes both its cords, so nothing feeds the
// Attn and the render is silence, not the half-scale sine.
TEST(WindowPanels, TheScopeDeletedUnderThePointerLeavesFourModulesAndSilence) {
    const Outcome o = key_over(world::default_patch(), "panels-delete-scope", K::Scope, "KeyX", 'x');
    ASSERT_TRUE(o.shot) << o.run.out;
    ASSERT_EQ(o.saved.modules.size(), 4u) << o.run.out;
    for (const auto& m : o.saved.modules) {
        EXPECT_NE(m.module_state.discriminant, K::Scope);
        if (m.module_state.discriminant == K::Attn) {
            for (const auto& input : m.module_state.cordman.inputs) EXPECT_TRUE(input.empty());
        }
    }
    ASSERT_FALSE(o.left.empty());
    EXPECT_LT(window_test::peak(o.left, 0, o.left.size()), 1e-6f);
    test::expect_golden(*o.shot, "window_panels_scope_deleted");
}

// The Attn saved at the top of its range, reset by `i` over it: saved at its rest value 0.5,
// played at half scale.
TEST(WindowPanels, AnAttnAtTheTopResetUnderThePointerPlaysAtHalfScale) {
    project::Project patch = world::default_patch();
    for (auto& m : patch.modules)
        if (m.module_state.discriminant == K::Attn) m.module_state.state = "(amp:1.0)";
    const Outcome o = key_over(patch, "panels-reset-attn", K::Attn, "KeyI", 'i');
    ASSERT_TRUE(o.shot) << o.run.out;
    std::string state;
    for (const auto& m : o.saved.modules)
        if (m.module_state.discriminant == K::Attn) state = m.module_state.state;
    EXPECT_EQ(state, "(amp:0.5)") << o.run.out;
    EXPECT_NEAR(window_test::peak(o.left, 0, o.left.size()), 0.5f, 1e-3f);
    test::expect_golden(*o.shot, "window_panels_attn_reset");
}

// The Sine dragged 64 pixels (two cells) right by its body: saved two cells on, its cords with it,
// so the patch plays exactly as before.
TEST(WindowPanels, TheSineDraggedByItsBodyMovesTwoCellsAndPlaysTheSame) {
    const project::Project patch = world::default_patch();
    const window_test::DefaultView view(patch);
    // Under its wave, clear of its ports, its title and its icon.
    const auto& sin = view.panel_of(K::Sin);
    const auto from = view.pixel({sin.pos()->x + sin.size[0] / 2.0f, sin.pos()->y + sin.size[1] - 5.0f});
    const Outcome o = edit(patch, "panels-drag-sine",
                           {move_to(from), "Event(Mouse(Left,Pressed))", "Wait(10)", move_to({from[0] + 32, from[1]}),
                            "Wait(10)", move_to({from[0] + 64, from[1]}), "Wait(10)", "Event(Mouse(Left,Released))"});
    ASSERT_TRUE(o.shot) << o.run.out;
    std::optional<vantel_panel_decl::grid::GridPos> at;
    for (const auto& m : o.saved.modules)
        if (m.module_state.discriminant == K::Sin) at = m.panel_position;
    EXPECT_EQ(at, (vantel_panel_decl::grid::GridPos{11, 12})) << o.run.out;
    auto before = fresh_folder("panels-drag-sine-before");
    ASSERT_TRUE(saved::save_to_file(patch, before / "p.vntl"));
    EXPECT_EQ(o.left, window_test::render_left(before, before / "p.vntl"));
    test::expect_golden(*o.shot, "window_panels_sine_dragged");
}
