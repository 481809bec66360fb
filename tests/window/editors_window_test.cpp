// An Arranger's matrix and a tracker's pattern editor with its order strip, in the program's own
// window under the virtual display, opened from their files: drawn at the saved zoom and at a
// quarter of it, and edited by presses whose effect the save keeps — a lane header flips that
// lane's compact bit, and the strip's append column grows the order list by one slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/default_frame.hpp"
#include "support/fonts.hpp"
#include "support/golden.hpp"
#include "vantel/canvas/dragging.hpp"
#include "vantel/effect_help/picker.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/run_vantel.hpp"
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

    explicit Editors(const std::string& name) : Editors(fresh_folder(name), fixture("editors.vntl")) {}
    // A project of the test's own, already in its folder.
    Editors(fs::path in, const fs::path& file) : folder(std::move(in)), frame(800, 500, 1.0f, project_from(file)) {
        app_folder(folder);
        if (file.parent_path() != folder) fs::copy_file(file, folder / file.filename());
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

    // The launch steps that outline the tracker: a right drag from above its top-left corner to
    // below its bottom-right one.
    std::vector<std::string> outline_tracker() {
        const graphics::Rect r = *tracker().rect();
        const auto from = pixel({r.x - 6.0f, r.y - 6.0f});
        const auto to = pixel({r.x + r.w + 6.0f, r.y + r.h + 6.0f});
        return {"--input", "Wait(30)",
                "--input", move_to(from),
                "--input", "Event(Mouse(Right,Pressed))",
                "--input", "Wait(2)",
                "--input", move_to({(from[0] + to[0]) / 2, (from[1] + to[1]) / 2}),
                "--input", "Wait(2)",
                "--input", move_to(to),
                "--input", "Wait(2)",
                "--input", "Event(Mouse(Right,Released))",
                "--input", "Wait(10)"};
    }

    // The tracker's pattern editor as the window lays it out: measured, its view taking the
    // song's two lanes (the window's view takes them from the engine's first snapshot; this frame
    // runs without one).
    struct Measured {
        widgets::tracker_pattern::TrackerPatternWidget widget;
        widgets::tracker_pattern::TrackerView view;
        graphics::Point origin;
    };
    std::optional<Measured> measured() {
        const auto editor = tracker().tracker_pattern_at();
        if (!editor) return std::nullopt;
        Measured m{*editor->widget, *editor->view, editor->origin};
        m.widget.measure(test::shared_fonts());
        m.view.lanes.resize(2);
        return m;
    }

    // The middle of a lane's header above the pattern editor's rows.
    std::optional<std::array<int, 2>> lane_header(std::size_t lane) {
        const auto m = measured();
        if (!m) return std::nullopt;
        const auto grid = m->widget.layout(m->view.lane_count(), m->origin.x - m->widget.width / 2.0f);
        if (lane >= grid.lanes.size()) return std::nullopt;
        const graphics::Point at{(grid.lanes[lane][0] + grid.lanes[lane][1]) / 2.0f,
                                 m->origin.y - m->widget.height / 2.0f + m->widget.header_height / 2.0f};
        if (m->widget.lane_header_at(m->view, at.x, at.y, m->origin) != lane) return std::nullopt;
        return pixel(at);
    }

    // Just inside the top-left corner of a pattern cell.
    std::optional<std::array<int, 2>> cell(tracker_edit::Cursor at) {
        const auto m = measured();
        if (!m) return std::nullopt;
        const auto corner = m->widget.cell_anchor(m->view, at, m->origin);
        if (!corner) return std::nullopt;
        const graphics::Point inside{corner->x + 2.0f, corner->y + 2.0f};
        if (m->widget.cell_at_point(m->view, inside.x, inside.y, m->origin) != at) return std::nullopt;
        return pixel(inside);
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
namespace {

// The fixture written into `folder` with every empty effect cell holding `effect` and, when
// given, the song in another format.
void fill_effect_cells(const fs::path& folder, const std::string& effect, const std::string& format = "format:XM") {
    std::ifstream in(fixture("editors.vntl"));
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto at_format = text.find("format:XM");
    ASSERT_NE(at_format, std::string::npos);
    text.replace(at_format, 9, format);
    const std::string empty = "effect_cmd:None,effect_val:0,";
    for (auto at = text.find(empty); at != std::string::npos; at = text.find(empty, at + effect.size()))
        text.replace(at, empty.size(), effect);
    std::ofstream(folder / "editors.vntl") << text;
}

}  // namespace

TEST(WindowEditors, AnArrangersMatrixShowsItsSongAtItsZoomAndAtAQuarter) {
    expect_at_its_zoom_and_a_quarter("editors-matrix.vntl", "window_editors_matrix");
}

TEST(WindowEditors, ATrackerBesideItsArrangerShowsItsLanesAtItsZoomAndAtAQuarter) {
    ASSERT_EQ(field(tracker_state(project_from(fixture("editors.vntl"))), "compact_lanes_mask"), 2u);
    expect_at_its_zoom_and_a_quarter("editors.vntl", "window_editors");
}

// Lane 1 stands compact in the file; a press on lane 0's header makes both compact.
TEST(WindowEditors, AnEffectCellRestedOnOpensItsCardBesideIt) {
    // Every cell of the fixture's song given a vibrato, so the first row on screen holds one.
    const auto folder = fresh_folder("window_effect_hint");
    fill_effect_cells(folder, "effect_cmd:Vibrato,effect_val:72,");
    Editors e(folder, folder / "editors.vntl");
    app_folder(folder, [](config::Config& settings) { settings.general.show_hints = true; });
    const auto editor = e.tracker().tracker_pattern_at();
    ASSERT_TRUE(editor);
    widgets::tracker_pattern::TrackerPatternWidget measured = *editor->widget;
    measured.measure(test::shared_fonts());
    widgets::tracker_pattern::TrackerView view = *editor->view;
    view.lanes.resize(2);
    // The speed digit of the first row's effect in the first lane, at its glyph's middle.
    const auto anchor = measured.cell_anchor(view, {view.top_row, 0, tracker_edit::SubCol::FxHi}, editor->origin);
    ASSERT_TRUE(anchor);
    const auto at = e.pixel({anchor->x + measured.glyph_width / 2.0f, anchor->y + 8.0f});
    const auto shot = capture({"editors.vntl", "--hover", as_text(at)}, folder);
    ASSERT_TRUE(shot);
    test::expect_golden(*shot, "window_effect_hint");
}

// An IT song whose every cell holds an S command of a sub-command IT does not write: with the
// outlined tracker's cursor walked onto the first row's sub-command digit, the pointer resting
// there shows the format's family of S commands, the cursor drawn again over the card.
TEST(WindowEditors, AnUnwrittenSubCommandShowsItsFamilyUnderTheCursor) {
    const auto folder = fresh_folder("window_effect_family");
    fill_effect_cells(folder, "effect_cmd:Extended,effect_val:160,", "format:IT");
    Editors e(folder, folder / "editors.vntl");
    app_folder(folder, [](config::Config& settings) { settings.general.show_hints = true; });
    const auto m = e.measured();
    ASSERT_TRUE(m);
    const tracker_edit::Cursor digit{m->view.top_row, 0, tracker_edit::SubCol::FxHi};
    const auto anchor = m->widget.cell_anchor(m->view, digit, m->origin);
    ASSERT_TRUE(anchor);
    const auto at = e.pixel({anchor->x + m->widget.glyph_width / 2.0f, anchor->y + 8.0f});
    // The run with the cursor walked `moves` sub-columns right from the note.
    const auto shot_after = [&](int moves) {
        std::vector<std::string> steps{"editors.vntl"};
        for (const std::string& step : e.outline_tracker()) steps.push_back(step);
        for (int i = 0; i < moves; ++i) steps.insert(steps.end(), {"--input", "Event(Action(CursorRight))"});
        steps.insert(steps.end(), {"--input", "Wait(5)", "--input", move_to(at), "--input", "Wait(30)"});
        vantel_test::Run said;
        auto shot = capture(steps, folder, &said, window_env(), 3000);
        EXPECT_TRUE(shot) << said.out << said.err;
        return shot;
    };
    const auto on_digit = shot_after(static_cast<int>(tracker_edit::SubCol::FxHi));
    const auto on_note = shot_after(0);
    ASSERT_TRUE(on_digit && on_note);
    test::expect_golden(*on_digit, "window_effect_family");
    // The card covers the digit's cell: only a cursor drawn over it tells the two runs apart there.
    const auto corner = e.pixel(*anchor);
    int differ = 0;
    for (int y = corner[1] - kTop; y < corner[1] - kTop + static_cast<int>(m->widget.row_height); ++y)
        for (int x = corner[0]; x < corner[0] + static_cast<int>(m->widget.glyph_width); ++x)
            if (!(on_digit->pixel(x, y) == on_note->pixel(x, y))) ++differ;
    EXPECT_GT(differ, 0) << "the cursor is drawn over the card";
}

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

// The tracker outlined by a right drag takes the octave keys: two steps up from the
// default 4 are kept in the settings file the run writes back.
TEST(WindowEditors, TwoOctaveStepsOnAnOutlinedTrackerAreKeptInTheSettings) {
    Editors e("editors-octave");
    std::vector<std::string> steps{"editors.vntl"};
    for (const std::string& step : e.outline_tracker()) steps.push_back(step);
    steps.insert(steps.end(), {"--input", "Event(Action(OctaveUp))", "--input", "Wait(2)", "--input",
                               "Event(Action(OctaveUp))", "--input", "Wait(20)"});
    vantel_test::Run said;
    (void)capture(steps, e.folder, &said, window_env(), 3000);
    std::ifstream in(e.folder / "app" / "vantel-config.vset");
    const std::string settings{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(settings.find("octave: 6"), std::string::npos) << settings << said.out << said.err;
}

namespace {

// The first tracker's song as a project saves it.
std::pair<vantel_core::ids::ModuleId, vantel_dsp::song_data::SharedSong> first_song(const fs::path& file) {
    const world::World w = world::from_project(project_from(file), {});
    for (const auto& [id, panel] : w.panels)
        if (panel.kind == K::TrackerSequencer) return {id, w.song_data.get(id)};
    return {};
}

// The frame at which `row` of the pattern starts playing from its top: six ticks at 125 BPM a
// row until a speed or tempo command of the rows above changes them.
double row_start_frame(const vantel_dsp::formats::explode::Pattern& p, std::uint16_t row, unsigned rate) {
    double speed = 6.0, tempo = 125.0, frames = 0.0;
    for (std::uint16_t r = 0; r < row; ++r) {
        for (std::uint16_t c = 0; c < p.num_channels; ++c) {
            const auto& e = p.at(r, c);
            for (const auto& [code, value] :
                 {std::pair{e.effect_cmd, e.effect_val}, std::pair{e.global_cmd, e.global_val}})
                if (code == vantel_dsp::formats::effect::EffectCode::SetSpeed && value > 0)
                    (value < 32 ? speed : tempo) = value;
        }
        frames += speed * 2.5 / tempo * rate;
    }
    return frames;
}

// The first frame at which two renders of one length differ; none when they agree throughout.
std::optional<double> first_difference(const Render& a, const Render& b) {
    EXPECT_EQ(a.samples.size(), b.samples.size());
    EXPECT_GT(a.channels, 0u);
    if (a.samples.size() != b.samples.size() || a.channels == 0) return std::nullopt;
    const auto differ = std::mismatch(a.samples.begin(), a.samples.end(), b.samples.begin());
    if (differ.first == a.samples.end()) return std::nullopt;
    return static_cast<double>(differ.first - a.samples.begin()) / a.channels;
}

}  // namespace

// An imported song saved as a project; its first tracker outlined, the cursor moved down
// to the first row below the top where lane 0 strikes and that cell cleared: the save holds the
// cell empty and every other cell as imported, and the render agrees with the imported one until
// that strike.
TEST(WindowEditors, AClearedCellOfAnImportedSongIsSavedEmptyAndSilencesOnlyFromItsRow) {
    const fs::path song =
        fs::path(VANTEL_SOURCE_DIR) / ".." / "shared" / "corpus" / "tracker" / "songs" / "ZONE-2A.mod";
    if (!fs::exists(song)) GTEST_SKIP() << "no shared tracker corpus beside the checkout";
    const fs::path folder = fresh_folder("editors-clear-imported");
    app_folder(folder);
    // The untitled save asks where: a dialog program that answers the fixture's path.
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "zenity") << "#!/bin/sh\necho '" << (folder / "zone.vntl").string() << "'\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    auto env = window_env();
    env.push_back("PATH=" + bin.string() + ":" + std::getenv("PATH"));
    vantel_test::Run imported;
    (void)capture({"--import", song.string(), "--input", "Wait(30)", "--input", "Event(Action(SaveProject))", "--input",
                   "Wait(60)"},
                  folder, &imported, env, 3000);
    ASSERT_TRUE(fs::exists(folder / "zone.vntl")) << imported.out << imported.err;
    fs::copy_file(folder / "zone.vntl", folder / "edited.vntl");
    // The samples live in the project's data folder, named as the project is.
    fs::copy(folder / "zone", folder / "edited", fs::copy_options::recursive);

    const auto [tracker, before] = first_song(folder / "zone.vntl");
    ASSERT_TRUE(before && !before->sequence.empty() && before->sequence[0].ref);
    const std::size_t pattern = before->sequence[0].ref->index;
    const auto& cells = before->patterns.at(pattern);
    const std::size_t column = before->lanes.empty() ? 0 : before->lanes[0].lane_column;
    std::uint16_t row = 1;
    while (row < cells.num_rows && (cells.at(row, column).note == 0 || cells.at(row, column).note > 119)) ++row;
    ASSERT_LT(row, cells.num_rows) << "lane 0 strikes below the top of the first pattern";

    Editors e(folder, folder / "edited.vntl");
    std::vector<std::string> steps{"edited.vntl"};
    for (const std::string& step : e.outline_tracker()) steps.push_back(step);
    for (std::uint16_t r = 0; r < row; ++r) {
        steps.insert(steps.end(), {"--input", "Event(Action(CursorDown))"});
    }
    steps.insert(steps.end(), {"--input", "Event(Action(ClearCell))", "--input", "Wait(5)", "--input",
                               "Event(Action(SaveProject))", "--input", "Wait(30)"});
    vantel_test::Run said;
    (void)capture(steps, folder, &said, window_env(), 3000);

    const auto [same, after] = first_song(folder / "edited.vntl");
    ASSERT_EQ(same, tracker);
    ASSERT_TRUE(after);
    vantel_dsp::song_data::SequencerPatternData want = *before;
    want.patterns[pattern].at(row, column).note = 0;
    want.patterns[pattern].at(row, column).instrument = 0;
    EXPECT_TRUE(after->patterns == want.patterns) << "only row " << row << " of lane 0 changed" << said.out;

    const Render plain = rendered(folder, "zone.vntl");
    const auto differ = first_difference(plain, rendered(folder, "edited.vntl"));
    ASSERT_TRUE(differ) << "the cleared strike is heard";
    const double first = *differ;
    const double start = row_start_frame(cells, row, plain.rate);
    const double next = row_start_frame(cells, static_cast<std::uint16_t>(row + 1), plain.rate);
    // The renders are cut in blocks of 64 frames: the first that differs holds the row's start.
    EXPECT_GE(first, start - 64.0) << "the rows above row " << row << " play as imported";
    EXPECT_LT(first, next) << "row " << row << " plays without its strike";
}

// The effect picker opened on the empty effect cell beside a note whose lane played a vibrato two
// rows above: "vib" and Enter write the command it then highlights there, the save holds every
// other cell as it was, and the render goes on as the fixture's until that row wobbles on the
// vibrato the lane remembers.
TEST(WindowEditors, AnEffectPickedByNameIsSavedInItsCellAloneAndHeardInItsRow) {
    constexpr std::uint16_t kRow = 2;
    const fs::path folder = fresh_folder("editors-effect-picker");
    fs::copy_file(fixture("a-tracker-song-on-a-roller.vntl"), folder / "song.vntl");
    fs::copy_file(folder / "song.vntl", folder / "fixture.vntl");
    Editors e(folder, folder / "song.vntl");
    const auto [tracker, before] = first_song(e.folder / "song.vntl");
    ASSERT_TRUE(before && !before->sequence.empty() && before->sequence[0].ref);
    const std::size_t pattern = before->sequence[0].ref->index;
    const std::size_t column = before->lanes.empty() ? 0 : before->lanes[0].lane_column;
    const auto& cells = before->patterns.at(pattern);
    ASSERT_NE(cells.at(kRow, column).note, 0) << "the fixture strikes in lane 0 on the row";
    ASSERT_EQ(cells.at(kRow, column).effect_cmd, vantel_dsp::formats::effect::EffectCode::None);
    ASSERT_EQ(cells.at(0, column).effect_cmd, vantel_dsp::formats::effect::EffectCode::Vibrato);
    const auto at = e.cell({kRow, 0, tracker_edit::SubCol::FxCmd});
    ASSERT_TRUE(at) << "lane 0's effect cell is on the window";

    auto picker = effect_help::picker::EffectPicker::open({}, tracker, {}, before->format, 0, 0);
    for (char c : std::string("vib")) (void)picker.key(std::nullopt, static_cast<char32_t>(c), {});
    const auto* want = std::get_if<effect_help::picker::Row::Command>(&picker.rows().at(picker.highlight()).v);
    ASSERT_TRUE(want);
    const auto* key = std::get_if<effect_help::catalog::Key::Effect>(&want->command->key.v);
    ASSERT_TRUE(key) << "the first command answering is a main command";

    std::vector<std::string> steps{"song.vntl"};
    for (const std::string& step : e.outline_tracker()) steps.push_back(step);
    const auto key_step = [](const std::string& code, char typed) {
        return "Event(Key(" + code + ",Some('" + std::string(1, typed) + "'),Pressed))";
    };
    steps.insert(steps.end(), {"--input", move_to(*at),
                               "--input", "Wait(5)",
                               "--input", "Event(Action(ShowEffectPicker))",
                               "--input", "Wait(10)",
                               "--input", key_step("KeyV", 'v'),
                               "--input", key_step("KeyI", 'i'),
                               "--input", key_step("KeyB", 'b'),
                               "--input", "Wait(5)",
                               "--input", "Event(Key(Enter,None,Pressed))",
                               "--input", "Wait(10)",
                               "--input", "Event(Action(SaveProject))",
                               "--input", "Wait(30)"});
    vantel_test::Run said;
    (void)capture(steps, e.folder, &said, window_env(), 3000);

    const auto [same, after] = first_song(e.folder / "song.vntl");
    ASSERT_EQ(same, tracker);
    ASSERT_TRUE(after);
    vantel_dsp::song_data::SequencerPatternData expected = *before;
    expected.patterns[pattern].at(kRow, column).effect_cmd = key->code;
    EXPECT_TRUE(after->patterns == expected.patterns)
        << "only lane 0's effect command of row " << kRow << " changed" << said.out << said.err;

    const Render plain = rendered(folder, "fixture.vntl");
    const auto differ = first_difference(plain, rendered(folder, "song.vntl"));
    ASSERT_TRUE(differ) << "the picked command is heard";
    const double first = *differ;
    EXPECT_GE(first, row_start_frame(cells, kRow, plain.rate)) << "the rows above play as before";
    EXPECT_LT(first, row_start_frame(cells, static_cast<std::uint16_t>(kRow + 1), plain.rate))
        << "row " << kRow << " wobbles";
}
