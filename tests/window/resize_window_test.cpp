// A panel resized by its grip, or its section moved by a corner, in the program's own window under
// the virtual display: the new size or edge is saved and drawn, under Displace the panel in its way
// is pushed aside, and a moved section leaves the body on its cells and the sound as it was.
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
    vantel_test::Run run;
    const auto shot = drag_then_save(folder, grip, {grip[0] + 64, grip[1]}, run);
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

// The Clipper's section stands on its tail; its top-left corner dragged 40 units toward the head
// moves it there. The saved Clipper is the opened one with the head stored (edge 0, so 1), its cell
// three to the left so its body keeps its cells, and its render is the opened one's, bit for bit.
TEST(WindowResize, AClippersSectionCornerDraggedTowardTheHeadMovesItsSectionThere) {
    const char* kFixture = "a-sine-through-a-clipper.vntl";
    const project::Project opened = project_from(fixture(kFixture));
    const DefaultView view(opened);
    const auto& clipper = view.panel_of(K::Clipper);
    ASSERT_TRUE(clipper.section && clipper.section->placement == vantel_panel_decl::orient::Edge::Tail);
    const graphics::Point at = *clipper.pos();
    // Inside the corner's wedge, three units in from both edges.
    const auto corner = view.pixel({at.x + 3.0f, at.y + 3.0f});
    const int travel = static_cast<int>(40.0f * view.frame.view.zoom);

    auto folder = fresh_folder("sections-clipper-corner");
    app_folder(folder);
    std::filesystem::copy_file(fixture(kFixture), folder / "p.vntl");
    vantel_test::Run run;
    const auto shot = drag_then_save(folder, corner, {corner[0] - travel, corner[1]}, run);
    ASSERT_TRUE(shot) << run.out;

    const project::Project saved = project_from(folder / "p.vntl");
    const auto* saved_clipper = module_of(saved, K::Clipper);
    const auto* opened_clipper = module_of(opened, K::Clipper);
    ASSERT_TRUE(saved_clipper) << run.out;
    auto want = vantel_dsp::modules::Module::create(K::Clipper, saved_clipper->module_state.id());
    ASSERT_TRUE(want.load(opened_clipper->module_state.state).ok());
    want.set_layout_param(vantel_core::param::LayoutParamId{0}, vantel_core::param::ParamValue::U8{1});
    EXPECT_EQ(saved_clipper->module_state.state, want.dump()) << run.out;
    const auto depth = static_cast<std::int32_t>(clipper.section->depth);
    EXPECT_EQ(saved_clipper->panel_position, (vantel_panel_decl::grid::GridPos{opened_clipper->panel_position.x - depth,
                                                                               opened_clipper->panel_position.y}))
        << run.out;
    // Nothing else moved.
    for (const K other : {K::Phasor, K::Sin, K::Out})
        EXPECT_EQ(module_of(saved, other)->panel_position, module_of(opened, other)->panel_position);

    const auto before = render_left(fresh_folder("sections-clipper-render-opened"), fixture(kFixture));
    const auto after = render_left(fresh_folder("sections-clipper-render-saved"), folder / "p.vntl");
    ASSERT_FALSE(before.empty());
    EXPECT_GT(peak(before, 0, before.size()), 0.1f) << "the fixture sounds";
    EXPECT_TRUE(before == after) << "the section's edge changes nothing of the sound";

    test::expect_golden(*shot, "window_sections_clipper_head");
}
