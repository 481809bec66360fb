// An Arranger's matrix and a tracker's pattern editor with its order strip, in the program's own
// window under the virtual display, opened from their files: drawn at the saved zoom and at a
// quarter of it, and edited by presses whose effect the save keeps — a lane header flips that
// lane's compact bit, and the strip's append column grows the order list by one slot.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/default_frame.hpp"
#include "support/fonts.hpp"
#include "support/golden.hpp"
#include "vantel/canvas/dragging.hpp"
#include "vantel/widgets/arrangement_matrix.hpp"
#include "vantel/widgets/tracker_pattern.hpp"
#include "vantel_dsp/modules/data/arranger_matrix.hpp"
#include "window_run.hpp"

namespace fs = std::filesystem;
using vantel_test::fresh_folder;

using namespace vantel;
using namespace vantel::window_test;

namespace {

using K = vantel_dsp::modules::ModuleDiscriminants;

// The fixture captured at its saved zoom and saved at a quarter of it, against goldens `name`
// and `name`_quarter.
void expect_at_its_zoom_and_a_quarter(const std::string& fixture_name, const std::string& name) {
    const fs::path file = fixture(fixture_name);
    const auto folder = fresh_folder(name);
    app_folder(folder);
    const auto shot = capture({file.string()}, folder);
    ASSERT_TRUE(shot);
    test::expect_golden(*shot, name);

    const auto quarter_folder = fresh_folder(name + "_quarter");
    app_folder(quarter_folder);
    std::ifstream in(file);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto at = text.find("scale: None");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 11, "scale: Some(0.25)");
    const fs::path quarter = quarter_folder / fixture_name;
    std::ofstream(quarter) << text;
    const auto small = capture({quarter.string()}, quarter_folder);
    ASSERT_TRUE(small);
    test::expect_golden(*small, name + "_quarter");
}

std::string tracker_state(const project::Project& p) {
    for (const auto& m : p.modules)
        if (m.module_state.discriminant == K::TrackerSequencer) return m.module_state.state;
    ADD_FAILURE() << "the project has a tracker";
    return {};
}

// The number held by `key:` in a module's state text.
std::optional<unsigned long long> field(const std::string& state, const std::string& key) {
    const auto at = state.find(key + ":");
    if (at == std::string::npos) return std::nullopt;
    return std::stoull(state.substr(at + key.size() + 1));
}

// The slots of the saved order list, gaps counted.
std::size_t order_slots(const std::string& state) {
    const auto at = state.find("sequence:[");
    if (at == std::string::npos) return 0;
    std::size_t slots = 0, depth = 0;
    for (std::size_t i = at + 10; i < state.size(); ++i) {
        const char c = state[i];
        if (c == '[' || c == '(') ++depth;
        if (c == ']' || c == ')') {
            if (depth == 0) break;
            --depth;
        }
        if (depth == 0 && (state.compare(i, 5, "Some(") == 0 || state.compare(i, 4, "None") == 0)) ++slots;
    }
    return slots;
}

std::string move_to(std::array<int, 2> p) {
    return "Event(Move(" + std::to_string(p[0]) + ".0," + std::to_string(p[1]) + ".0))";
}

// The fixture opened in `folder`, with the window pixels these presses aim at.
struct Editors {
    fs::path folder;
    test::DefaultFrame frame;

    explicit Editors(const std::string& name)
        : folder(fresh_folder(name)), frame(800, 500, 1.0f, project_from(fixture("editors.vntl"))) {
        app_folder(folder);
        fs::copy_file(fixture("editors.vntl"), folder / "editors.vntl");
        (void)frame.settled();
    }

    layout::module_panel::ModulePanel& tracker() {
        for (auto& [id, panel] : frame.world.panels)
            if (panel.kind == K::TrackerSequencer) return panel;
        ADD_FAILURE() << "the project has a tracker's panel";
        return frame.world.panels.begin()->second;
    }
    vantel_core::ids::ModuleId tracker_id() {
        for (auto& [id, panel] : frame.world.panels)
            if (panel.kind == K::TrackerSequencer) return id;
        return frame.world.panels.begin()->first;
    }
    std::array<int, 2> pixel(graphics::Point canvas) const {
        return {static_cast<int>(std::lround((canvas.x - frame.view.pan.x) * frame.view.zoom)),
                static_cast<int>(std::lround((canvas.y - frame.view.pan.y) * frame.view.zoom))};
    }

    // The middle of a lane's header above the pattern editor's rows.
    std::optional<std::array<int, 2>> lane_header(std::size_t lane) {
        const auto editor = tracker().tracker_pattern_at();
        if (!editor) return std::nullopt;
        widgets::tracker_pattern::TrackerPatternWidget measured = *editor->widget;
        measured.measure(test::shared_fonts());
        // The window's view takes the song's two lanes from the engine's first snapshot; this
        // frame runs without one.
        widgets::tracker_pattern::TrackerView view = *editor->view;
        view.lanes.resize(2);
        const auto grid = measured.layout(view.lane_count(), editor->origin.x - measured.width / 2.0f);
        if (lane >= grid.lanes.size()) return std::nullopt;
        const graphics::Point at{(grid.lanes[lane][0] + grid.lanes[lane][1]) / 2.0f,
                                 editor->origin.y - measured.height / 2.0f + measured.header_height / 2.0f};
        if (measured.lane_header_at(view, at.x, at.y, editor->origin) != lane) return std::nullopt;
        return pixel(at);
    }

    // A point of the order strip's append column whose press the strip takes as the append's.
    std::optional<std::array<int, 2>> append_column() {
        namespace am = widgets::arrangement_matrix;
        if (!tracker().arrangement_matrix() || !tracker().view.matrix) return std::nullopt;
        const input::HeldMatrix m = input::held_matrix(frame.world.panels, tracker_id());
        // The window's service gives the strip its order list; this frame runs without one.
        const auto editor = tracker().tracker_pattern();
        if (!editor) return std::nullopt;
        const auto& song = editor->widget->song;
        m.view.push_snapshot({vantel_dsp::modules::arranger::arrangement_row(song, song.sequence.size())}, {});
        const widgets::panel_context::MatrixReads reads{};
        const auto& panel = tracker();
        const graphics::Point corner = *panel.pos();
        for (float y = corner.y; y < corner.y + panel.size[1]; y += 1.0f)
            for (float x = corner.x; x < corner.x + panel.size[0]; x += 1.0f) {
                const am::MatrixTarget t = m.widget.press_target(m.view, m.centre, {x, y}, reads);
                const auto* grid = std::get_if<am::MatrixTarget::Grid>(&t.v);
                const auto* header = grid ? std::get_if<am::GridPress::Header>(&grid->press.v) : nullptr;
                // Two canvas units in, so rounding to the window's pixel stays inside it.
                if (header && header->column.kind == am::ColumnHit::Kind::Append) return pixel({x + 2.0f, y + 2.0f});
            }
        return std::nullopt;
    }

    // Presses the left button at `at`, saves the project and gives its saved tracker's state.
    std::string press_and_save(std::array<int, 2> at, vantel_test::Run& said) {
        (void)capture({"editors.vntl", "--input", "Wait(30)", "--input", move_to(at), "--input", "Wait(5)", "--input",
                       "Event(Mouse(Left,Pressed))", "--input", "Wait(2)", "--input", "Event(Mouse(Left,Released))",
                       "--input", "Wait(10)", "--input", "Event(Action(SaveProject))", "--input", "Wait(30)"},
                      folder, &said, window_env(), 3000);
        return tracker_state(project_from(folder / "editors.vntl"));
    }
};

}  // namespace

// The Arranger's matrix fed by its tracker, with sections, the loop and a jump.
TEST(WindowEditors, AnArrangersMatrixShowsItsSongAtItsZoomAndAtAQuarter) {
    expect_at_its_zoom_and_a_quarter("editors-matrix.vntl", "window_editors_matrix");
}

TEST(WindowEditors, ATrackerBesideItsArrangerShowsItsLanesAtItsZoomAndAtAQuarter) {
    ASSERT_EQ(field(tracker_state(project_from(fixture("editors.vntl"))), "compact_lanes_mask"), 2u);
    expect_at_its_zoom_and_a_quarter("editors.vntl", "window_editors");
}

// Lane 1 stands compact in the file; a press on lane 0's header makes both compact.
TEST(WindowEditors, APressOnALaneHeaderFlipsItsCompactBitInTheSave) {
    Editors e("editors-lane-header");
    const auto header = e.lane_header(0);
    ASSERT_TRUE(header) << "lane 0 has a header on the window";
    vantel_test::Run said;
    const std::string state = e.press_and_save(*header, said);
    EXPECT_EQ(field(state, "compact_lanes_mask"), 3u) << said.out << said.err;
    EXPECT_EQ(field(state, "solo_lanes_mask"), 0u);
}

TEST(WindowEditors, APressOnTheOrderStripsAppendColumnAddsOneSlotToTheSave) {
    Editors e("editors-append");
    const std::size_t before = order_slots(tracker_state(project_from(fixture("editors.vntl"))));
    ASSERT_EQ(before, 6u);
    const auto append = e.append_column();
    ASSERT_TRUE(append) << "the tracker's strip has an append column";
    vantel_test::Run said;
    const std::string state = e.press_and_save(*append, said);
    EXPECT_EQ(order_slots(state), before + 1) << said.out << said.err;
}
