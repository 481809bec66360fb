// The cut stroke in the program's own window under the virtual display: a line drawn across the
// default patch's Attn -> Out cord, by Ctrl and a right drag or by the stroke key held, cuts that
// cord, says so, and the saved project renders silence; the teleport stroke sends it through a
// new transmitter and receiver, and the patch sounds as before; and the stroke as it is held.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "support/golden.hpp"
#include "vantel/patch/world.hpp"
#include "window_run.hpp"

using vantel_test::fresh_folder;

using namespace vantel;
using namespace vantel::window_test;
using K = vantel_dsp::modules::ModuleDiscriminants;

namespace {

// SDL's dummy device: the engine runs, nothing is written anywhere.
std::vector<std::string> dummy_audio() {
    const char* display = std::getenv("DISPLAY");
    return {std::string("DISPLAY=") + (display ? display : ""), "SDL_AUDIODRIVER=dummy"};
}

// The window pixels 25 canvas units above and below the Attn -> Out cord, 40 units out of the
// Attn's output (the Out lies beyond the window's edge).
std::array<std::array<int, 2>, 2> across_attn_to_out(const DefaultView& view) {
    vantel_core::ids::ModuleId out_id{};
    for (const auto& [id, panel] : view.frame.world.panels)
        if (panel.kind == K::Out) out_id = id;
    std::optional<graphics::Point> start;
    view.frame.world.cords.for_each_signal([&](const vantel_core::ids::CordId& id) {
        if (id.dst.module_id == out_id) start = view.frame.world.cords.signal_get(id)->start.position;
    });
    EXPECT_TRUE(start) << "the default patch feeds its output";
    const graphics::Point s = start.value_or(graphics::Point{0, 0});
    return {view.pixel({s.x + 40.0f, s.y - 25.0f}), view.pixel({s.x + 40.0f, s.y + 25.0f})};
}

std::string move(std::array<int, 2> p) {
    return "Event(Move(" + std::to_string(p[0]) + ".0," + std::to_string(p[1]) + ".0))";
}

// The run's steps: the stroke begun at `from`, drawn to `to`, held a frame or more, let go.
struct Hold {
    std::vector<std::string> begin, end;
};

std::vector<std::string> inputs(const Hold& hold, std::array<int, 2> from, std::array<int, 2> to, bool let_go) {
    std::vector<std::string> steps{move(from)};
    steps.insert(steps.end(), hold.begin.begin(), hold.begin.end());
    steps.insert(steps.end(), {"Wait(30)", move(to), "Wait(100)"});
    if (let_go) {
        steps.insert(steps.end(), hold.end.begin(), hold.end.end());
        steps.insert(steps.end(), {"Wait(30)", "Event(Action(SaveProject))", "Wait(100)"});
    }
    std::vector<std::string> args{"p.vntl"};
    for (const std::string& s : steps) args.insert(args.end(), {"--input", s});
    return args;
}

const Hold kCtrlRightDrag{{"Event(Key(ControlLeft,None,Pressed))", "Event(Mouse(Right,Pressed))"},
                          {"Event(Mouse(Right,Released))", "Event(Key(ControlLeft,None,Released))"}};
// "X", Shift and the x key, is bound to the cut stroke.
const Hold kStrokeKey{{"Event(Key(ShiftLeft,None,Pressed))", "Event(Key(KeyX,Some('X'),Pressed))"},
                      {"Event(Key(KeyX,Some('X'),Released))", "Event(Key(ShiftLeft,None,Released))"}};

// "T", Shift and the t key, is bound to the teleport stroke.
const Hold kTeleportKey{{"Event(Key(ShiftLeft,None,Pressed))", "Event(Key(KeyT,Some('T'),Pressed))"},
                        {"Event(Key(KeyT,Some('T'),Released))", "Event(Key(ShiftLeft,None,Released))"}};

}  // namespace

TEST(WindowStroke, ACutAcrossTheAttnToOutCordRemovesItAndTheSavedPatchIsSilent) {
    const DefaultView view;
    const auto [from, to] = across_attn_to_out(view);
    struct Case {
        const char* golden;
        const Hold& hold;
    };
    for (const Case& c :
         {Case{"window_stroke_cut_ctrl_right", kCtrlRightDrag}, Case{"window_stroke_cut_key", kStrokeKey}}) {
        auto folder = fresh_folder(c.golden);
        app_folder(folder);
        ASSERT_TRUE(saved::save_to_file(world::default_patch(), folder / "p.vntl"));
        vantel_test::Run run;
        const auto shot = capture(inputs(c.hold, from, to, true), folder, &run, dummy_audio(), 3000);
        ASSERT_TRUE(shot) << c.golden << run.out;
        const std::size_t line = run.out.find("Cut 1 cord");
        ASSERT_NE(line, std::string::npos) << c.golden << run.out;
        const std::size_t start = run.out.rfind('\n', line);
        const std::size_t first = start == std::string::npos ? 0 : start + 1;
        const std::string said = run.out.substr(first, line - first);
        EXPECT_NE(said.find("INFO vantel::messages"), std::string::npos) << said;

        const project::Project saved = project_from(folder / "p.vntl");
        for (const project::ProjectModule& m : saved.modules) {
            if (m.module_state.discriminant != K::Out) continue;
            for (const auto& input : m.module_state.cordman.inputs) EXPECT_TRUE(input.empty()) << c.golden;
        }
        const std::vector<float> left = render_left(folder, folder / "p.vntl");
        ASSERT_EQ(left.size(), 88200u) << c.golden;
        EXPECT_EQ(peak(left, 0, left.size()), 0.0f) << c.golden;
        test::expect_golden(*shot, c.golden);
    }
}

TEST(WindowStroke, AHeldStrokeShowsItsLineAndTheCordItCrosses) {
    const DefaultView view;
    const auto [from, to] = across_attn_to_out(view);
    auto folder = fresh_folder("window-stroke-held");
    app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(world::default_patch(), folder / "p.vntl"));
    vantel_test::Run run;
    const auto shot = capture(inputs(kCtrlRightDrag, from, to, false), folder, &run, dummy_audio(), 3000);
    ASSERT_TRUE(shot) << run.out;
    test::expect_golden(*shot, "window_stroke_held");
    // The stroke's red lies along its line, which the golden's share would let go: a row of the
    // line is red where one of the pixels the line covers leans to red.
    std::size_t on_line = 0;
    for (int y = from[1] + 6; y <= to[1] - 6; ++y) {
        bool reddish = false;
        for (int x = from[0] - 1; x <= from[0] + 1; ++x) {
            const graphics::Pixel p = shot->pixel(x, y - kTop);
            reddish = reddish || (p.r > 2 * p.g && p.r > 2 * p.b && p.r > 90);
        }
        on_line += reddish;
    }
    EXPECT_GE(on_line, 30u);
}

TEST(WindowStroke, ATeleportAcrossTheAttnToOutCordSendsItThroughANewPairAndSoundsTheSame) {
    const DefaultView view;
    const auto [from, to] = across_attn_to_out(view);
    auto folder = fresh_folder("window-stroke-teleport");
    app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(world::default_patch(), folder / "before.vntl"));
    ASSERT_TRUE(saved::save_to_file(world::default_patch(), folder / "p.vntl"));
    vantel_test::Run run;
    const auto shot = capture(inputs(kTeleportKey, from, to, true), folder, &run, dummy_audio(), 3000);
    ASSERT_TRUE(shot) << run.out;

    const project::Project saved = project_from(folder / "p.vntl");
    std::optional<vantel_core::ids::ModuleId> tx, rx, attn, out;
    for (const project::ProjectModule& m : saved.modules) {
        const auto id = m.module_state.id();
        switch (m.module_state.discriminant) {
            case K::TeleTx: tx = id; break;
            case K::TeleRx: rx = id; break;
            case K::Attn: attn = id; break;
            case K::Out: out = id; break;
            default: break;
        }
    }
    ASSERT_TRUE(tx && rx && attn && out) << run.out;
    EXPECT_EQ(saved.teleports, (std::vector<project::ModulePair>{{*rx, *tx}}));
    for (const project::ProjectModule& m : saved.modules) {
        const auto& inputs = m.module_state.cordman.inputs;
        if (m.module_state.id() == *tx) {
            ASSERT_FALSE(inputs.empty());
            ASSERT_EQ(inputs[0].size(), 1u);
            EXPECT_EQ(inputs[0][0].src, (vantel_core::ids::OutputAddr{*attn, {0}}));
        }
        if (m.module_state.id() == *out) {
            ASSERT_FALSE(inputs.empty());
            ASSERT_EQ(inputs[0].size(), 1u);
            EXPECT_EQ(inputs[0][0].src, (vantel_core::ids::OutputAddr{*rx, {0}}));
        }
    }
    const std::vector<float> before = render_left(folder, folder / "before.vntl");
    const std::vector<float> after = render_left(folder, folder / "p.vntl");
    ASSERT_EQ(after.size(), 88200u);
    EXPECT_GT(peak(after, 0, after.size()), 0.0f);
    EXPECT_TRUE(before == after) << "the teleported patch renders bit for bit as before";
    test::expect_golden(*shot, "window_stroke_teleport");
}
