// A panel resized by its grip in the program's own window under the virtual display: the new
// size is saved and drawn, and under Displace the panel in its way is pushed aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/golden.hpp"
#include "window_run.hpp"

using vantel_test::fresh_folder;

using namespace vantel;
using namespace vantel::window_test;

namespace {

using K = vantel_dsp::modules::ModuleDiscriminants;

std::string move_to(std::array<int, 2> p) {
    return "Event(Move(" + std::to_string(p[0]) + ".0," + std::to_string(p[1]) + ".0))";
}

const project::ProjectModule* module_of(const project::Project& p, K kind) {
    const auto found = std::find_if(p.modules.begin(), p.modules.end(), [&](const project::ProjectModule& m) {
        return m.module_state.discriminant == kind;
    });
    return found == p.modules.end() ? nullptr : &*found;
}

}  // namespace

// An eight-step Seq's grip dragged 64 pixels right (one step at the window's zoom of 1) with a
// VCA against its right edge: the saved Seq plays nine steps and keeps its cell, the VCA was
// pushed clear of it, and the window shows both where they landed.
TEST(WindowResize, ASeqsGripDraggedOneStepRightSavesItAndPushesItsNeighbourAside) {
    const project::Project opened = project_from(fixture("seq-beside-a-vca.vntl"));
    const DefaultView view(opened);
    ASSERT_FLOAT_EQ(view.frame.view.zoom, 1.0f) << "a pixel is a canvas unit";
    const auto& seq = view.panel_of(K::Seq);
    ASSERT_TRUE(seq.resize && seq.resize->axes.main && !seq.resize->mirrored);
    ASSERT_EQ(seq.resize->axes.main->current, 8);
    const graphics::Point at = *seq.pos();
    // Inside the grip's wedge at the bottom-right corner.
    const auto grip = view.pixel({at.x + seq.size[0] - 3.0f, at.y + seq.size[1] - 3.0f});

    auto folder = fresh_folder("resize-seq-grip");
    app_folder(folder, [](config::Config& c) { c.canvas.collision = config::placement::CollisionPolicy::Displace; });
    std::filesystem::copy_file(fixture("seq-beside-a-vca.vntl"), folder / "p.vntl");
    std::vector<std::string> args{"p.vntl"};
    for (const std::string& step :
         {move_to(grip), std::string("Event(Mouse(Left,Pressed))"), std::string("Wait(30)"),
          move_to({grip[0] + 64, grip[1]}), std::string("Wait(30)"), std::string("Event(Mouse(Left,Released))"),
          std::string("Wait(30)"), std::string("Event(Action(SaveProject))"), std::string("Wait(30)")})
        args.insert(args.end(), {"--input", step});
    vantel_test::Run run;
    const auto shot = capture(args, folder, &run, window_env(), 3000);
    ASSERT_TRUE(shot) << run.out;

    const project::Project saved = project_from(folder / "p.vntl");
    const auto* saved_seq = module_of(saved, K::Seq);
    const auto* saved_vca = module_of(saved, K::Vca);
    ASSERT_TRUE(saved_seq && saved_vca) << run.out;
    // The saved state is the opened one at nine steps.
    auto want = vantel_dsp::modules::Module::create(K::Seq, saved_seq->module_state.id());
    ASSERT_TRUE(want.load(module_of(opened, K::Seq)->module_state.state).ok());
    want.set_layout_param(vantel_core::param::LayoutParamId{0}, vantel_core::param::ParamValue::U16{9});
    EXPECT_EQ(saved_seq->module_state.state, want.dump()) << run.out;
    EXPECT_EQ(saved_seq->panel_position, (vantel_panel_decl::grid::GridPos{0, 0}));
    // Nine steps take two cells more than eight: the VCA that stood on them is off them now.
    const auto& vca = saved_vca->panel_position;
    const auto& was = module_of(opened, K::Vca)->panel_position;
    EXPECT_NE(vca, was) << run.out;
    EXPECT_TRUE(vca.x >= was.x + 2 || vca.y >= static_cast<std::int32_t>(seq.footprint.h))
        << vca.x << "," << vca.y << "\n"
        << run.out;

    test::expect_golden(*shot, "window_resize_seq_grip");
}
