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
#include "vantel/config/config.hpp"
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

// Opens p.vntl of `folder` in the window, feeds it `steps` and, unless `held` (the gesture still
// under way at the capture), saves; captures and ends; then renders the save.
Outcome run_in(const std::filesystem::path& folder, const std::vector<std::string>& steps, bool held = false) {
    std::vector<std::string> args{"p.vntl"};
    for (const std::string& step : steps) args.insert(args.end(), {"--input", step});
    if (!held)
        for (const std::string step : {"Wait(30)", "Event(Action(SaveProject))", "Wait(30)"})
            args.insert(args.end(), {"--input", step});
    Outcome out;
    out.shot = window_test::capture(args, folder, &out.run, window_test::window_env(), 3000);
    if (held) return out;
    out.saved = window_test::project_from(folder / "p.vntl");
    out.left = window_test::render_left(folder, folder / "p.vntl");
    return out;
}

// Saves `patch` as p.vntl in a folder of its own and runs `steps` on it.
Outcome edit(const project::Project& patch, const std::string& name, const std::vector<std::string>& steps) {
    auto folder = fresh_folder(name);
    window_test::app_folder(folder);
    EXPECT_TRUE(saved::save_to_file(patch, folder / "p.vntl"));
    return run_in(folder, steps);
}

// The fixture copied to p.vntl in a folder of its own, the settings as `settings` makes them.
std::filesystem::path folder_with(const std::string& fixture, const std::string& name,
                                  void (*settings)(config::Config&) = nullptr) {
    auto folder = fresh_folder(name);
    window_test::app_folder(folder, settings);
    std::filesystem::copy_file(window_test::fixture(fixture), folder / "p.vntl");
    return folder;
}

// A Left drag by the body from `from` to `to` in `steps` even moves, each followed by a short wait,
// with `during` pressed after the grab; let go (and `during` released) unless `held`.
std::vector<std::string> drag_steps(std::array<int, 2> from, std::array<int, 2> to, int steps, bool held,
                                    const std::vector<std::string>& during = {},
                                    const std::vector<std::string>& after = {}) {
    std::vector<std::string> out{move_to(from), "Wait(10)", "Event(Mouse(Left,Pressed))", "Wait(10)"};
    for (const std::string& s : during) out.insert(out.end(), {s, "Wait(10)"});
    for (int i = 1; i <= steps; ++i)
        out.insert(
            out.end(),
            {move_to({from[0] + (to[0] - from[0]) * i / steps, from[1] + (to[1] - from[1]) * i / steps}), "Wait(10)"});
    if (!held) {
        out.insert(out.end(), {"Wait(20)", "Event(Mouse(Left,Released))", "Wait(10)"});
        for (const std::string& s : after) out.insert(out.end(), {s, "Wait(10)"});
    }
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

namespace {

using vantel_panel_decl::grid::GridPos;

std::optional<GridPos> cell_of(const project::Project& p, std::uint64_t module) {
    for (const auto& m : p.modules)
        if (m.module_state.id() == vantel_core::ids::ModuleId{module}) return m.panel_position;
    return std::nullopt;
}

// The coefficient of the saved cord from `from` into `to`'s first input; none without one.
std::optional<float> saved_gain(const project::Project& p, std::uint64_t from, std::uint64_t to) {
    for (const auto& m : p.modules) {
        if (m.module_state.id() != vantel_core::ids::ModuleId{to}) continue;
        if (m.module_state.cordman.inputs.empty()) return std::nullopt;
        for (const auto& input : m.module_state.cordman.inputs[0])
            if (input.src.module_id == vantel_core::ids::ModuleId{from}) return input.coef;
    }
    return std::nullopt;
}

// The Attn's body, and where the pointer takes it so that its middle lies on the Sin -> Out cord.
struct AcrossTheCord {
    std::array<int, 2> from, to;
};
AcrossTheCord attn_across_the_cord(const window_test::DefaultView& view) {
    const auto& attn = view.panel_of(K::Attn);
    const graphics::Point at = *attn.pos();
    // Under its knob and its name, clear of its ports.
    const graphics::Point body{at.x + attn.size[0] / 2.0f, at.y + attn.size[1] - 5.0f};
    const vantel_core::ids::CordId sin_out{{vantel_core::ids::ModuleId{1}, {0}}, {vantel_core::ids::ModuleId{3}, {0}}};
    const cord::Cord* c = view.frame.world.cords.signal_get(sin_out);
    EXPECT_NE(c, nullptr) << "the fixture joins the Sin to the Out";
    if (c == nullptr) return {};
    const graphics::Point mid{(c->start.position.x + c->end.position.x) / 2.0f,
                              (c->start.position.y + c->end.position.y) / 2.0f};
    const graphics::Point centre{at.x + attn.size[0] / 2.0f, at.y + attn.size[1] / 2.0f};
    return {view.pixel(body), view.pixel({body.x + mid.x - centre.x, body.y + mid.y - centre.y})};
}

const std::vector<std::string> kShiftDown{"Event(Key(ShiftLeft,None,Pressed))"};
const std::vector<std::string> kShiftUp{"Event(Key(ShiftLeft,None,Released))"};

}  // namespace

// Shift held, the Attn at full scale dragged across the Sin's cord into the Out: the cord is cut,
// the Sin feeds the Attn at the Attn's default, the Attn feeds the Out at the cut cord's 0.5, and
// the patch plays exactly as before.
TEST(WindowPanels, AnAttnGraftedIntoACordWithShiftTakesItsGainAndPlaysTheSame) {
    const auto folder = folder_with("sin-into-out-beside-an-attn.vntl", "panels-graft-attn");
    const window_test::DefaultView view(window_test::project_from(folder / "p.vntl"));
    const auto [from, to] = attn_across_the_cord(view);
    const Outcome o = run_in(folder, drag_steps(from, to, 4, false, kShiftDown, kShiftUp));
    ASSERT_TRUE(o.shot) << o.run.out;
    EXPECT_EQ(saved_gain(o.saved, 1, 3), std::nullopt) << o.run.out;
    EXPECT_EQ(saved_gain(o.saved, 1, 2), 1.0f);
    EXPECT_EQ(saved_gain(o.saved, 2, 3), 0.5f);
    auto before = fresh_folder("panels-graft-attn-before");
    std::filesystem::copy_file(window_test::fixture("sin-into-out-beside-an-attn.vntl"), before / "p.vntl");
    const std::vector<float> unchanged = window_test::render_left(before, before / "p.vntl");
    ASSERT_FALSE(unchanged.empty());
    EXPECT_EQ(o.left, unchanged);
    test::expect_golden(*o.shot, "window_panels_attn_grafted");
}

// Held there, Shift down: the cut cord shows green and the preview cord runs from the Sin into
// the Attn.
TEST(WindowPanels, AHeldGraftShowsTheCordItWouldCutAndItsPreview) {
    const auto folder = folder_with("sin-into-out-beside-an-attn.vntl", "panels-graft-preview");
    const window_test::DefaultView view(window_test::project_from(folder / "p.vntl"));
    const auto [from, to] = attn_across_the_cord(view);
    const Outcome o = run_in(folder, drag_steps(from, to, 4, true, kShiftDown), true);
    ASSERT_TRUE(o.shot) << o.run.out;
    test::expect_golden(*o.shot, "window_panels_graft_preview");
}

// Halfway through a drag of one and a half cells: the panel under the pointer, its ghost in the
// cell it would land in.
TEST(WindowPanels, APanelHeldMidDragShowsWhereItWouldLand) {
    const auto folder = folder_with("two-sines-side-by-side.vntl", "panels-mid-drag");
    const window_test::DefaultView view(window_test::project_from(folder / "p.vntl"));
    const auto& sin = view.panel_of(K::Sin);
    const graphics::Point at = *sin.pos();
    const auto from = view.pixel({at.x + sin.size[0] / 2.0f, at.y + sin.size[1] - 5.0f});
    const auto to = view.pixel({at.x + sin.size[0] / 2.0f + 48.0f, at.y + sin.size[1] - 5.0f + 40.0f});
    const Outcome o = run_in(folder, drag_steps(from, to, 3, true), true);
    ASSERT_TRUE(o.shot) << o.run.out;
    test::expect_golden(*o.shot, "window_panels_mid_drag");
}

// Under `Displace`, the first Sin dropped onto the second's cell takes it and pushes the second
// to a cell of its own.
TEST(WindowPanels, ASinDroppedOntoAnotherUnderDisplaceMovesBoth) {
    const auto folder = folder_with("two-sines-side-by-side.vntl", "panels-displace", [](config::Config& c) {
        c.canvas.collision = config::placement::CollisionPolicy::Displace;
    });
    const project::Project patch = window_test::project_from(folder / "p.vntl");
    const window_test::DefaultView view(patch);
    const auto& first = view.frame.world.panels.at(vantel_core::ids::ModuleId{0});
    const graphics::Point at = *first.pos();
    const graphics::Point body{at.x + first.size[0] / 2.0f, at.y + first.size[1] - 5.0f};
    const GridPos a = *cell_of(patch, 0), b = *cell_of(patch, 1);
    const float dx = static_cast<float>(b.x - a.x) * 32.0f, dy = static_cast<float>(b.y - a.y) * 32.0f;
    const Outcome o = run_in(folder, drag_steps(view.pixel(body), view.pixel({body.x + dx, body.y + dy}), 4, false));
    ASSERT_TRUE(o.shot) << o.run.out;
    EXPECT_EQ(cell_of(o.saved, 0), b) << o.run.out;
    const auto pushed = cell_of(o.saved, 1);
    ASSERT_TRUE(pushed);
    EXPECT_NE(*pushed, b);
    test::expect_golden(*o.shot, "window_panels_sin_displaced");
}

// A Right band over the Sine and the Scope, then Backspace: both go, three modules are left.
TEST(WindowPanels, ABandOverTheSineAndTheScopeDeletedWithBackspaceLeavesThree) {
    const project::Project patch = world::default_patch();
    const window_test::DefaultView view(patch);
    const auto& sin = view.panel_of(K::Sin);
    const auto& scope = view.panel_of(K::Scope);
    const graphics::Point s = *sin.pos(), c = *scope.pos();
    // From empty canvas above the Sine's left edge to beyond the Scope's middle, short of the Attn.
    const auto from = view.pixel({s.x + 4.0f, s.y - 24.0f});
    const auto to = view.pixel({c.x + scope.size[0] / 2.0f + 12.0f, c.y + scope.size[1] + 24.0f});
    const Outcome o = edit(patch, "panels-band-delete",
                           {move_to(from), "Wait(10)", "Event(Mouse(Right,Pressed))", "Wait(10)",
                            move_to({(from[0] + to[0]) / 2, (from[1] + to[1]) / 2}), "Wait(10)", move_to(to),
                            "Wait(10)", "Event(Mouse(Right,Released))", "Wait(10)",
                            "Event(Key(Backspace,None,Pressed))", "Wait(10)", "Event(Key(Backspace,None,Released))"});
    ASSERT_TRUE(o.shot) << o.run.out;
    ASSERT_EQ(o.saved.modules.size(), 3u) << o.run.out;
    for (const auto& m : o.saved.modules) {
        EXPECT_NE(m.module_state.discriminant, K::Sin);
        EXPECT_NE(m.module_state.discriminant, K::Scope);
    }
    test::expect_golden(*o.shot, "window_panels_band_deleted");
}
