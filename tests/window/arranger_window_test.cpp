// An Arranger with its loop off and no sections, in the program's own window: outlined by a Right
// band, then L and N: the save keeps a loop over position 0, switched on, and a section "A" there,
// and its render plays the first order over again where the fixture's goes on to the second.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/golden.hpp"
#include "window_run.hpp"

namespace fs = std::filesystem;
using vantel_test::fresh_folder;

using namespace vantel;

namespace {

using K = vantel_dsp::modules::ModuleDiscriminants;

std::string move_to(std::array<int, 2> at) {
    return "Event(Move(" + std::to_string(at[0]) + ".0," + std::to_string(at[1]) + ".0))";
}

// The frames of one order of the fixture's song: four rows of six ticks at 125 BPM.
constexpr std::size_t kOrderFrames = 4 * 5292;

// `frames` frames of a render from frame `from` on.
std::vector<float> frames_of(const window_test::Render& r, std::size_t from, std::size_t frames) {
    const auto at = [&](std::size_t f) { return r.samples.begin() + static_cast<std::ptrdiff_t>(f * r.channels); };
    if ((from + frames) * r.channels > r.samples.size()) return {};
    return {at(from), at(from + frames)};
}

}  // namespace

TEST(WindowArranger, LAndNOnAnOutlinedArrangerLoopItsFirstPositionAndOpenASection) {
    const auto folder = fresh_folder("arranger-loop-section");
    window_test::app_folder(folder);
    fs::copy_file(window_test::fixture("a-tracker-song-on-a-roller.vntl"), folder / "p.vntl");
    fs::copy_file(folder / "p.vntl", folder / "fixture.vntl");
    const window_test::DefaultView view(window_test::project_from(folder / "p.vntl"));
    const auto& arranger = view.panel_of(K::Arranger);
    const graphics::Point at = *arranger.pos();
    const auto from = view.pixel({at.x - 12.0f, at.y - 12.0f});
    const auto to = view.pixel({at.x + arranger.size[0] + 12.0f, at.y + arranger.size[1] + 12.0f});
    std::vector<std::string> args{"p.vntl"};
    for (const std::string& step :
         {move_to(from), std::string("Wait(10)"), std::string("Event(Mouse(Right,Pressed))"), std::string("Wait(10)"),
          move_to({(from[0] + to[0]) / 2, (from[1] + to[1]) / 2}), std::string("Wait(10)"), move_to(to),
          std::string("Wait(10)"), std::string("Event(Mouse(Right,Released))"), std::string("Wait(10)"),
          std::string("Event(Key(KeyL,Some('l'),Pressed))"), std::string("Event(Key(KeyL,Some('l'),Released))"),
          std::string("Wait(5)"), std::string("Event(Key(KeyN,Some('n'),Pressed))"),
          std::string("Event(Key(KeyN,Some('n'),Released))"), std::string("Wait(10)"),
          std::string("Event(Action(SaveProject))"), std::string("Wait(30)")})
        args.insert(args.end(), {"--input", step});
    vantel_test::Run run;
    const auto shot = window_test::capture(args, folder, &run, window_test::window_env(), 3000);
    ASSERT_TRUE(shot) << run.out;
    test::expect_golden(*shot, "window_arranger_loop_section");
    std::string state;
    for (const auto& m : window_test::project_from(folder / "p.vntl").modules)
        if (m.module_state.discriminant == K::Arranger) state = m.module_state.state;
    EXPECT_NE(state.find("loop_start:0,loop_end:0,looping:true"), std::string::npos) << state << run.out;
    EXPECT_NE(state.find(R"(sections:({0:Start("A")}))"), std::string::npos) << state;

    const window_test::Render plain = window_test::rendered(folder, "fixture.vntl");
    const window_test::Render looped = window_test::rendered(folder, "p.vntl");
    ASSERT_EQ(plain.samples.size(), looped.samples.size());
    const auto first = frames_of(plain, 0, kOrderFrames);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(frames_of(looped, 0, kOrderFrames), first) << "both play order 0 first";
    EXPECT_EQ(frames_of(looped, kOrderFrames, kOrderFrames), first) << "the loop plays order 0 again";
    EXPECT_NE(frames_of(plain, kOrderFrames, kOrderFrames), first) << "the fixture goes on to order 1's strikes";
}
