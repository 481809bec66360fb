// An Arranger with its loop off and no sections, in the program's own window: outlined by a Right
// band, then L and N: the save keeps a loop over position 0, switched on, and a section "A" there.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "window_run.hpp"

namespace fs = std::filesystem;
using vantel_test::fresh_folder;

using namespace vantel;

namespace {

using K = vantel_dsp::modules::ModuleDiscriminants;

std::string move_to(std::array<int, 2> at) {
    return "Event(Move(" + std::to_string(at[0]) + ".0," + std::to_string(at[1]) + ".0))";
}

// `text` with its one `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST(WindowArranger, LAndNOnAnOutlinedArrangerLoopItsFirstPositionAndOpenASection) {
    const auto folder = fresh_folder("arranger-loop-section");
    window_test::app_folder(folder);
    std::ifstream in(window_test::fixture("editors-matrix.vntl"));
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    text = replaced(text, "loop_start:2,loop_end:4,looping:true", "loop_start:2,loop_end:4,looping:false");
    text = replaced(text, R"(sections:({0:Start(\"Intro\"),3:Start(\"Verse\")}))", "sections:({})");
    std::ofstream(folder / "p.vntl") << text;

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
    ASSERT_TRUE(window_test::capture(args, folder, &run, window_test::window_env(), 3000)) << run.out;
    std::string state;
    for (const auto& m : window_test::project_from(folder / "p.vntl").modules)
        if (m.module_state.discriminant == K::Arranger) state = m.module_state.state;
    EXPECT_NE(state.find("loop_start:0,loop_end:0,looping:true"), std::string::npos) << state << run.out;
    EXPECT_NE(state.find(R"(sections:({0:Start("A")}))"), std::string::npos) << state;
}
