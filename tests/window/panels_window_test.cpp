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

// Saves `patch` as p.vntl in a folder of its own, opens it in the window, hovers the body of its
// `kind` panel, types `code` with its character, saves, captures and ends; then renders the save.
Outcome key_over(const project::Project& patch, const std::string& name, K kind, const std::string& code, char typed) {
    const window_test::DefaultView view(patch);
    const auto at = body_of(view, kind);
    auto folder = fresh_folder(name);
    window_test::app_folder(folder);
    EXPECT_TRUE(saved::save_to_file(patch, folder / "p.vntl"));
    const std::vector<std::string> args{"p.vntl",
                                        "--input",
                                        "Event(Move(" + std::to_string(at[0]) + ".0," + std::to_string(at[1]) + ".0))",
                                        "--input",
                                        "Wait(30)",
                                        "--input",
                                        "Event(Key(" + code + ",Some('" + typed + "'),Pressed))",
                                        "--input",
                                        "Wait(30)",
                                        "--input",
                                        "Event(Action(SaveProject))",
                                        "--input",
                                        "Wait(30)"};
    Outcome out;
    out.shot = window_test::capture(args, folder, &out.run, window_test::window_env(), 3000);
    out.saved = window_test::project_from(folder / "p.vntl");
    out.left = window_test::render_left(folder, folder / "p.vntl");
    return out;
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
