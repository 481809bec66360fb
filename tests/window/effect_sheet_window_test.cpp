// The effect sheet in the window: a click selects the fixture's tracker, its action opens the
// sheet for that tracker's format over the whole window.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "support/default_frame.hpp"
#include "support/golden.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/widgets/tracker_pattern.hpp"
#include "window_run.hpp"

namespace fs = std::filesystem;
using vantel_test::fresh_folder;
using namespace vantel;
using namespace vantel::window_test;

TEST(EffectSheetWindow, OpensForTheClickedTrackersFormat) {
    const fs::path folder = fresh_folder("effect_sheet_window");
    app_folder(folder);
    const fs::path file = fixture("editors.vntl");
    fs::copy_file(file, folder / file.filename());
    // The same project is laid out in-process at the window's 800 by 500 and scale 1, because the
    // program run below reports no widget positions. Pan, zoom and panel places are read from this
    // frame only after it has settled.
    test::DefaultFrame frame(800, 500, 1.0f, project_from(file));
    (void)frame.settled();
    std::optional<graphics::Point> centre;
    // There is no break, so with several trackers the last one visited would win.
    for (auto& [id, panel] : frame.world.panels)
        if (panel.kind == vantel_dsp::modules::ModuleDiscriminants::TrackerSequencer)
            if (const auto editor = panel.tracker_pattern_at()) centre = editor->origin;
    ASSERT_TRUE(centre) << "the fixture has a tracker's pattern";
    // Takes a canvas coordinate to a window pixel: with pan 20 and zoom 1.5, 120 becomes (120 -
    // 20) * 1.5 = 150. Rounding gives an integer, to which the event text adds ".0".
    const auto px = [&](float v, float pan) { return std::to_string(std::lround((v - pan) * frame.view.zoom)); };
    const std::string move =
        "Event(Move(" + px(centre->x, frame.view.pan.x) + ".0," + px(centre->y, frame.view.pan.y) + ".0))";
    vantel_test::Run said;
    // The order matters: the click has to select the tracker before the action asks for its sheet.
    const auto shot =
        capture({"editors.vntl", "--input", "Wait(30)", "--input", move, "--input", "Wait(5)", "--input",
                 "Event(Mouse(Left,Pressed))", "--input", "Wait(2)", "--input", "Event(Mouse(Left,Released))",
                 "--input", "Wait(5)", "--input", "Event(Action(ShowEffectReference))"},
                folder, &said, window_env(), 3000);
    ASSERT_TRUE(shot) << said.out << said.err;
    test::expect_golden(*shot, "window_effect_sheet");
}
