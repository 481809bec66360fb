// Application rows run in the program's own window: the ports of the panel under the pointer
// reversed, the next theme, a frame capture into the project data folder and a save, each kept
// where it belongs, and the sound of the saved project unchanged by any of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/default_frame.hpp"
#include "support/golden.hpp"
#include "support/png_decode.hpp"
#include "vantel/app/app_state.hpp"
#include "vantel/config/file.hpp"
#include "vantel/file_drop/file_drop.hpp"
#include "vantel/files/project.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/handler_fixture.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel/patch_fixture.hpp"
#include "vantel/run_vantel.hpp"
#include "vantel/small_song.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "window_run.hpp"

namespace fs = std::filesystem;

namespace {

using namespace vantel;
namespace kinds = vantel_dsp::modules;
using K = vantel_dsp::modules::ModuleDiscriminants;

TEST(WindowRows, ReversedPortsTheNextThemeAndACaptureAreKeptAndTheSoundIsNot) {
    const fs::path folder = vantel_test::fresh_folder("window_rows_app");
    window_test::app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(world::default_patch(), folder / "p.vntl"));
    const std::vector<float> before = window_test::render_left(folder, folder / "p.vntl");

    const window_test::DefaultView view;
    const auto& attn = view.panel_of(K::Attn);
    const graphics::Point at = *attn.pos();
    const std::string hover = window_test::as_text(view.pixel({at.x + 6.0f, at.y + attn.size[1] / 2.0f}));
    vantel_test::Run said;
    const auto shot = window_test::capture({"p.vntl", "--hover", hover, "--perform", "ReversePorts", "--perform",
                                            "ThemeNext", "--perform", "CaptureFrame", "--perform", "SaveProject"},
                                           folder, &said, window_test::window_env(), 3000);
    ASSERT_TRUE(shot) << said.out << said.err;
    test::expect_golden(*shot, "window_rows_reversed_attn_next_theme");

    const project::Project saved_project = window_test::project_from(folder / "p.vntl");
    std::vector<K> reversed;
    for (const auto& m : saved_project.modules)
        if (m.port_flow == vantel_panel_decl::orient::PortFlow::Reversed)
            reversed.push_back(m.module_state.discriminant);
    EXPECT_EQ(reversed, std::vector<K>{K::Attn}) << said.out << said.err;

    theme::Theme next;
    next.next();
    const auto settings = config::load_settings(folder / "app" / "vantel-config.vset");
    EXPECT_EQ(settings.value().look.theme, next.name());

    std::vector<fs::path> captures;
    if (fs::is_directory(folder / "app" / "vantel-project"))
        for (const auto& e : fs::directory_iterator(folder / "app" / "vantel-project"))
            if (e.path().filename().string().rfind("capture-", 0) == 0) captures.push_back(e.path());
    ASSERT_EQ(captures.size(), 1u) << said.out << said.err;
    EXPECT_EQ(captures[0].extension(), ".png");
    EXPECT_TRUE(test::decode_png(captures[0]).has_value());

    EXPECT_EQ(window_test::render_left(folder, folder / "p.vntl"), before);
}

// A running Clock drives the fixtures' trackers, so that a render of a row plays its notes.
const std::string kRunningClock =
    "(bpm:125.0,speed:6,swing:0.0,running:true,play_on_space:true,reset_on_run:true,reset_on_stop:false)";

// A handler of its own for a fixture, the workers' control queues taking its lane-count writes.
struct FixtureRig : vantel_test::WorkerControls, vantel_test::HandlerRig {
    explicit FixtureRig(const std::string& name)
        : HandlerRig(name, 2, vantel_test::Serve::Thread, vantel_test_support::kRate, views()) {}
    void save_as(const fs::path& file) {
        handler.recompute_graph_for(handler.crew());
        handler.document().path = document::DocumentPath(file);
        handler.save_project();
        handler.settle();
    }
};

// A clocked tracker driving a Roller of three loaded slots, saved by a handler of its own as rows.vntl.
void save_roller_row(const fs::path& folder) {
    namespace st = vantel_dsp::sample::slot_table;
    FixtureRig rig("window_rows_fixture");
    auto& h = rig.handler;
    h.load_world(vantel_test::project_of({{1, K::TrackerSequencer, 4, 4},
                                          {2, K::Roller, 12, 4},
                                          {3, K::Out, 22, 4},
                                          {4, K::Clock, -6, 4, kRunningClock}},
                                         {{4, 0, 1, 0}, {4, 3, 1, 1}}));
    auto song = std::make_shared<vantel_dsp::song_data::SequencerPatternData>();
    song->lanes.resize(1);
    auto p = vantel_dsp::song_data::Pattern::empty(8, 1);
    for (std::uint16_t r = 0; r < 8; r += 2)
        p.at(r, 0).note = 61, p.at(r, 0).instrument = static_cast<std::uint8_t>(r / 2 % 3);
    song->patterns.push_back(std::move(p));
    song->sequence.push_back(vantel_dsp::song_data::OrderSlot::to(0));
    h.hand_over_song(vantel_test::M(1), std::move(song));
    auto table = std::make_shared<st::SlotTable>();
    for (float level : {0.25f, 0.5f, 0.75f})
        table->slots.push_back(st::Slot::make(
            "tone", vantel_dsp::sample::data::SampleData::from_values(std::vector<float>(4410, level), 1, 44'100,
                                                                      vantel_dsp::sample::data::BitDepth::F32)
                        .into_arc()));
    std::vector<vantel_core::ids::ModuleId> departed;
    auto& w = h.world();
    world::install_sampler(w, vantel_test::M(2), K::Roller, st::SlotConfig{st::SlotConfig::Flat{table}}, {}, departed,
                           true);
    for (const auto& slot : table->slots) w.samples.register_slot(vantel_test::M(2), slot.sample, slot.name);
    world::connect_signal(w, {vantel_test::M(1), {1}}, {vantel_test::M(2), {0}});
    world::connect_signal(w, {vantel_test::M(1), {0}}, {vantel_test::M(2), {1}});
    world::connect_signal(w, {vantel_test::M(1), {3}}, {vantel_test::M(2), {2}});
    world::connect_signal(w, {vantel_test::M(1), {4}}, {vantel_test::M(2), {3}});
    world::connect_signal(w, {vantel_test::M(2), {0}}, {vantel_test::M(3), {0}});
    rig.save_as(folder / "rows.vntl");
}

// A fresh folder for a window run, holding the Roller row as rows.vntl, and that row as saved.
std::pair<fs::path, project::Project> roller_row_run(const std::string& name) {
    const fs::path folder = vantel_test::fresh_folder(name);
    window_test::app_folder(folder);
    save_roller_row(folder);
    return {folder, window_test::project_from(folder / "rows.vntl")};
}

// A saved project's sample entries by id and name, in id order.
std::vector<std::pair<std::uint64_t, std::string>> entries(const project::Project& p) {
    std::vector<std::pair<std::uint64_t, std::string>> out;
    for (const auto& e : p.sample_entries) out.emplace_back(e.entry_id.value, e.name);
    std::sort(out.begin(), out.end());
    return out;
}

// The strikes of a render: the frame where the sound rises out of a short silence (the gap
// between two of the fixture's notes is longer), and its peak just after.
std::vector<std::pair<std::size_t, float>> strikes(const std::vector<float>& s) {
    constexpr float kQuiet = 0.01f;
    constexpr std::size_t kGap = 1000;
    std::vector<std::pair<std::size_t, float>> out;
    std::size_t quiet = kGap;
    for (std::size_t f = 0; f < s.size(); ++f) {
        if (std::abs(s[f]) <= kQuiet) {
            ++quiet;
            continue;
        }
        if (quiet >= kGap) out.emplace_back(f, window_test::peak(s, f, f + kGap));
        quiet = 0;
    }
    return out;
}

}  // namespace

// The key K over a Roller retypes it into a Machine under its id, playing its three slots as
// pads named by instrument, and the save keeps every sample entry.
TEST(WindowRows, KOverARollerMakesAMachineOfItAndTheSaveKeepsItsSamples) {
    const auto [folder, before] = roller_row_run("window_rows_retype");
    ASSERT_EQ(before.sample_entries.size(), 3u);

    const window_test::DefaultView view(before);
    const auto& roller = view.panel_of(K::Roller);
    const graphics::Point at = *roller.pos();
    const auto over = view.pixel({at.x + 6.0f, at.y + roller.size[1] / 2.0f});
    const std::string move = "Event(Move(" + std::to_string(over[0]) + ".0," + std::to_string(over[1]) + ".0))";
    const std::vector<float> struck = window_test::render_left(folder, folder / "rows.vntl");
    vantel_test::Run said;
    auto shot = window_test::capture({"rows.vntl", "--input", "Wait(30)", "--input", move, "--input", "Wait(5)",
                                      "--input", "Event(Key(KeyK,Some('k'),Pressed))", "--input", "Wait(10)", "--input",
                                      "Event(Action(SaveProject))", "--input", "Wait(30)"},
                                     folder, &said, window_test::window_env(), 3000);
    ASSERT_TRUE(shot) << said.out << said.err;
    // The tracker plays on while the capture waits: its editor's playhead row stands wherever
    // the capture's instant finds it.
    window_test::still_displays(*shot, window_test::kTop, before, K::TrackerSequencer);
    test::expect_golden(*shot, "window_rows_roller_retyped_to_machine");

    const project::Project after = window_test::project_from(folder / "rows.vntl");
    std::optional<K> kind;
    const project::ProjectModule* player = nullptr;
    for (const auto& m : after.modules)
        if (m.module_state.id() == vantel_test::M(2)) kind = m.module_state.discriminant, player = &m;
    ASSERT_EQ(kind, std::optional(K::Machine)) << said.out << said.err;
    ASSERT_TRUE(player->slot_config.has_value());
    EXPECT_EQ(player->slot_config->slots().size(), 3u);
    EXPECT_EQ(entries(after), entries(before));

    // Each pad strikes where the Roller struck its slot, at the slot's level.
    const std::vector<float> pads = window_test::render_left(folder, folder / "rows.vntl");
    const auto hits = strikes(struck);
    ASSERT_GE(hits.size(), 4u) << "the fixture's four notes, of a render peaking at "
                               << window_test::peak(struck, 0, struck.size());
    const auto pad_hits = strikes(pads);
    ASSERT_EQ(pad_hits.size(), hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(pad_hits[i].first), static_cast<double>(hits[i].first), 64.0) << i;
        EXPECT_NEAR(pad_hits[i].second, hits[i].second, 0.02f * hits[i].second) << i;
    }
}

namespace {

// The cell of the panel nearest the canvas origin's corner: the smallest column and row.
std::array<std::int32_t, 2> corner(const project::Project& p) {
    std::array<std::int32_t, 2> c{INT32_MAX, INT32_MAX};
    for (const auto& m : p.modules) c = {std::min(c[0], m.panel_position.x), std::min(c[1], m.panel_position.y)};
    return c;
}

// The tool comparing two renders by their loudness envelopes, beside the checkout or beside the
// folder of worktrees holding it; none when it is not there.
std::optional<fs::path> compare_render_tool() {
    fs::path dir = VANTEL_SOURCE_DIR;
    for (int step = 0; step < 4; ++step, dir = dir.parent_path())
        if (fs::exists(dir / "shared" / "tools" / "compare-render.py"))
            return dir / "shared" / "tools" / "compare-render.py";
    return std::nullopt;
}

// Debian's interpreter, which carries numpy; another python3 earlier on the path may not.
std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// The envelope correlation the tool reports for two WAV files; none when it says no figure.
std::optional<double> env_corr(const fs::path& tool, const fs::path& a, const fs::path& b, std::string& said) {
    const std::string command = python() + " '" + tool.string() + "' '" + a.string() + "' '" + b.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), pipe) != nullptr) said += buf.data();
    (void)pclose(pipe);
    const auto at = said.find("env_corr=");
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(said.c_str() + at + 9, nullptr);
}

}  // namespace

// A song dropped at a canvas point is laid out from the cell there: its saved rows stand shifted by
// that cell from where an import at the grid's origin puts them.
TEST(WindowRows, ADroppedSongIsLaidOutFromTheCellUnderTheDrop) {
    const fs::path folder = vantel_test::fresh_folder("window_rows_drop");
    window_test::app_folder(folder);
    std::ofstream(folder / "song.xm", std::ios::binary) << vantel_test::key_off_song();
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "zenity") << "#!/bin/sh\necho '" << (folder / "song.vntl").string() << "'\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    auto env = window_test::window_env();
    env.push_back("PATH=" + bin.string() + ":" + std::getenv("PATH"));

    // A point a little past a cell's corner, in the middle of the window.
    const window_test::DefaultView view;
    const auto middle = std::array<float, 2>{view.frame.view.pan.x + 400.0f / view.frame.view.zoom,
                                             view.frame.view.pan.y + 280.0f / view.frame.view.zoom};
    const std::array<std::int32_t, 2> cell{static_cast<std::int32_t>(std::round(middle[0] / 32.0f)),
                                           static_cast<std::int32_t>(std::round(middle[1] / 32.0f))};
    ASSERT_NE(cell, (std::array<std::int32_t, 2>{0, 0})) << "a drop at the origin would show nothing";
    const auto px =
        view.pixel({static_cast<float>(cell[0]) * 32.0f + 3.0f, static_cast<float>(cell[1]) * 32.0f + 3.0f});
    const std::string move = "Event(Move(" + std::to_string(px[0]) + ".0," + std::to_string(px[1]) + ".0))";
    vantel_test::Run said;
    const auto shot = window_test::capture(
        {"--input", "Wait(30)", "--input", move, "--input", "Wait(5)", "--input", "Event(Drop(\"song.xm\"))", "--input",
         "Wait(30)", "--input", "Event(Action(SaveProject))", "--input", "Wait(30)"},
        folder, &said, env, 3000);
    ASSERT_TRUE(fs::exists(folder / "song.vntl")) << said.out << said.err;
    ASSERT_TRUE(shot) << said.out << said.err;
    test::expect_golden(*shot, "window_rows_song_dropped_at_a_cell");
    const project::Project dropped = window_test::project_from(folder / "song.vntl");

    vantel_test::HandlerRig rig("window_rows_drop_plain");
    ASSERT_TRUE(rig.handler
                    .import_tracker_file(folder / "song.xm", rig.handler.files().settings.value().engine.track_axis,
                                         vantel_dsp::formats::import::MasterHighPass::Guarded)
                    .ok());
    std::array<std::int32_t, 2> plain{INT32_MAX, INT32_MAX};
    for (const auto& [id, cellp] : rig.handler.snapshot().panel_positions)
        plain = {std::min(plain[0], cellp.x), std::min(plain[1], cellp.y)};
    EXPECT_EQ(corner(dropped), (std::array<std::int32_t, 2>{plain[0] + cell[0], plain[1] + cell[1]})) << said.out;

    // Where it stands changes nothing of how it sounds: the saved project renders as the song
    // imported alone does.
    const auto tool = compare_render_tool();
    if (!tool) GTEST_SKIP() << "no compare-render.py beside the checkout";
    const auto alone =
        vantel_test::run_vantel({"--app-dir", "render-app", "--import", "song.xm", "--render", "alone.wav:2"}, folder);
    ASSERT_EQ(alone.status, 0) << alone.out << alone.err;
    const auto saved_run =
        vantel_test::run_vantel({"--app-dir", "render-app", "song.vntl", "--render", "saved.wav:2"}, folder);
    ASSERT_EQ(saved_run.status, 0) << saved_run.out << saved_run.err;
    std::string report;
    const auto corr = env_corr(*tool, folder / "saved.wav", folder / "alone.wav", report);
    ASSERT_TRUE(corr.has_value()) << report;
    EXPECT_GE(*corr, 0.99) << report;
}

namespace {

// Two clocked rows of hits, saved by a handler of its own as kit.vntl: tracker 11 drives Roller 1,
// which strikes instrument 1 on rows 0 and 4; tracker 12 drives Roller 2, striking instrument 2
// on rows 2 and 6; both are mixed into Out 3 by Mixer 5. Each Roller's slot i plays instrument
// i, a short unlooped hit of its own level; the Rollers stand left of everything else, so that a
// band can take them alone.
void save_two_hit_rows(const fs::path& folder) {
    namespace st = vantel_dsp::sample::slot_table;
    FixtureRig rig("window_rows_kit_fixture");
    auto& h = rig.handler;
    h.load_world(vantel_test::project_of({{1, K::Roller, 4, 6},
                                          {2, K::Roller, 4, 13},
                                          {11, K::TrackerSequencer, 11, 7},
                                          {12, K::TrackerSequencer, 17, 7},
                                          {5, K::Mixer, 23, 9},
                                          {3, K::Out, 27, 9},
                                          {4, K::Clock, 23, 5, kRunningClock}},
                                         {{4, 0, 11, 0}, {4, 3, 11, 1}, {4, 0, 12, 0}, {4, 3, 12, 1}, {5, 0, 3, 0}}));
    auto& w = h.world();
    for (std::uint8_t row = 0; row < 2; ++row) {
        const auto tracker = vantel_test::M(11 + row), roller = vantel_test::M(1 + row);
        const std::uint8_t instrument = row + 1;
        auto song = std::make_shared<vantel_dsp::song_data::SequencerPatternData>();
        song->lanes.resize(1);
        auto p = vantel_dsp::song_data::Pattern::empty(8, 1);
        for (std::uint16_t r = 2 * row; r < 8; r += 4) p.at(r, 0).note = 61, p.at(r, 0).instrument = instrument;
        song->patterns.push_back(std::move(p));
        song->sequence.push_back(vantel_dsp::song_data::OrderSlot::to(0));
        h.hand_over_song(tracker, std::move(song));
        auto table = std::make_shared<st::SlotTable>();
        table->slots.resize(3);
        table->slots[instrument] = st::Slot::make(
            "hit " + std::to_string(instrument),
            vantel_dsp::sample::data::SampleData::from_values(std::vector<float>(4000, 0.25f * instrument), 1, 44'100,
                                                              vantel_dsp::sample::data::BitDepth::F32)
                .into_arc());
        std::vector<vantel_core::ids::ModuleId> departed;
        world::install_sampler(w, roller, K::Roller, st::SlotConfig{st::SlotConfig::Flat{table}}, {}, departed, true);
        w.samples.register_slot(roller, table->slots[instrument].sample, table->slots[instrument].name);
        world::connect_signal(w, {tracker, {1}}, {roller, {0}});
        world::connect_signal(w, {tracker, {0}}, {roller, {1}});
        world::connect_signal(w, {tracker, {3}}, {roller, {2}});
        world::connect_signal(w, {tracker, {4}}, {roller, {3}});
        world::connect_signal(w, {roller, {0}}, {vantel_test::M(5), {row}});
    }
    rig.save_as(folder / "kit.vntl");
}

}  // namespace

// A Right band over both Rollers, then g: the first becomes a Machine whose two pads hold both
// rows' hits, its tracker strikes them all, the second row is left with nothing; the save keeps
// every sample entry and the kit sounds every note the two rows did.
TEST(WindowRows, GOverTwoBandedRollersGathersTheirHitsOntoAKit) {
    const fs::path folder = vantel_test::fresh_folder("window_rows_gather");
    window_test::app_folder(folder);
    save_two_hit_rows(folder);
    const project::Project before = window_test::project_from(folder / "kit.vntl");
    ASSERT_EQ(before.sample_entries.size(), 2u);

    const window_test::DefaultView view(before);
    const layout::module_panel::ModulePanel* rollers[2] = {nullptr, nullptr};
    float others_left = INFINITY;
    for (const auto& [id, panel] : view.frame.world.panels) {
        if (panel.kind == K::Roller)
            rollers[id.value - 1] = &panel;
        else
            others_left = std::min(others_left, panel.pos()->x);
    }
    ASSERT_TRUE(rollers[0] && rollers[1]);
    const graphics::Point a = *rollers[0]->pos(), b = *rollers[1]->pos();
    const float right = std::max(a.x + rollers[0]->size[0], b.x + rollers[1]->size[0]) + 8.0f;
    ASSERT_LT(right, others_left) << "the band would take more than the Rollers";
    const auto from = view.pixel({a.x - 12.0f, a.y - 12.0f});
    const auto to = view.pixel({right, b.y + rollers[1]->size[1] + 12.0f});
    auto move = [](std::array<int, 2> p) {
        return "Event(Move(" + std::to_string(p[0]) + ".0," + std::to_string(p[1]) + ".0))";
    };
    const std::vector<float> struck = window_test::render_left(folder, folder / "kit.vntl");
    vantel_test::Run said;
    auto shot = window_test::capture({"kit.vntl",
                                      "--input",
                                      "Wait(30)",
                                      "--input",
                                      move(from),
                                      "--input",
                                      "Event(Mouse(Right,Pressed))",
                                      "--input",
                                      "Wait(5)",
                                      "--input",
                                      move({(from[0] + to[0]) / 2, (from[1] + to[1]) / 2}),
                                      "--input",
                                      "Wait(5)",
                                      "--input",
                                      move(to),
                                      "--input",
                                      "Wait(5)",
                                      "--input",
                                      "Event(Mouse(Right,Released))",
                                      "--input",
                                      "Wait(5)",
                                      "--input",
                                      "Event(Key(KeyG,Some('g'),Pressed))",
                                      "--input",
                                      "Wait(10)",
                                      "--input",
                                      "Event(Action(SaveProject))",
                                      "--input",
                                      "Wait(30)"},
                                     folder, &said, window_test::window_env(), 3000);
    ASSERT_TRUE(shot) << said.out << said.err;
    EXPECT_NE(said.out.find("Gathered 2 instruments onto 2 pads; 1 rows now play nothing"), std::string::npos)
        << said.out;
    window_test::still_displays(*shot, window_test::kTop, before, K::TrackerSequencer);
    test::expect_golden(*shot, "window_rows_hits_gathered_onto_a_kit");

    const project::Project after = window_test::project_from(folder / "kit.vntl");
    const project::ProjectModule* kit = nullptr;
    const project::ProjectModule* left = nullptr;
    for (const auto& m : after.modules) {
        if (m.module_state.id() == vantel_test::M(1)) kit = &m;
        if (m.module_state.id() == vantel_test::M(2)) left = &m;
    }
    ASSERT_TRUE(kit && left) << said.out;
    ASSERT_EQ(kit->module_state.discriminant, K::Machine) << said.out;
    ASSERT_TRUE(kit->slot_config.has_value());
    std::vector<std::string> pads;
    for (const auto& slot : kit->slot_config->slots()) pads.push_back(slot.name);
    EXPECT_EQ(pads, (std::vector<std::string>{"hit 1", "hit 2"}));
    EXPECT_EQ(left->module_state.discriminant, K::Roller);
    ASSERT_TRUE(left->slot_config.has_value());
    for (const auto& slot : left->slot_config->slots()) EXPECT_FALSE(slot.sample) << slot.name;
    EXPECT_EQ(entries(after), entries(before));

    // The kit strikes where the two rows did, each pad's hit as loud against the other as the rows'
    // were: the Machine's pads reach the Mixer at a gain of their own, the same for every pad.
    const auto hits = strikes(struck);
    ASSERT_GE(hits.size(), 4u) << "the fixture's four notes, of a render peaking at "
                               << window_test::peak(struck, 0, struck.size());
    const auto kit_hits = strikes(window_test::render_left(folder, folder / "kit.vntl"));
    ASSERT_EQ(kit_hits.size(), hits.size());
    const float gain = kit_hits[0].second / hits[0].second;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(kit_hits[i].first), static_cast<double>(hits[i].first), 64.0) << i;
        EXPECT_NEAR(kit_hits[i].second, gain * hits[i].second, 0.02f * gain * hits[i].second) << i;
    }
    EXPECT_NE(hits[0].second, hits[1].second) << "the two rows' hits are told apart by their levels";
}

namespace {

// The saved module under an id.
const project::ProjectModule* module_of(const project::Project& p, vantel_core::ids::ModuleId id) {
    for (const auto& m : p.modules)
        if (m.module_state.id() == id) return &m;
    return nullptr;
}

// The saved modules of one kind, in the file's order.
std::vector<const project::ProjectModule*> modules_of(const project::Project& p, K kind) {
    std::vector<const project::ProjectModule*> out;
    for (const auto& m : p.modules)
        if (m.module_state.discriminant == kind) out.push_back(&m);
    return out;
}

// The run's "--hover" point: a little inside the left edge of the project's one panel of `kind`,
// half way down.
std::string over(const project::Project& p, K kind) {
    const window_test::DefaultView view(p);
    const auto& panel = view.panel_of(kind);
    const graphics::Point at = *panel.pos();
    return window_test::as_text(view.pixel({at.x + 6.0f, at.y + panel.size[1] / 2.0f}));
}

// One run of rows.vntl: `action` performed over its panel of `kind` and the project saved, `line`
// logged and the capture held against `golden`; the project as saved.
project::Project performed_over(const fs::path& folder, const project::Project& p, K kind, const std::string& action,
                                const std::string& line, const std::string& golden) {
    vantel_test::Run said;
    auto shot =
        window_test::capture({"rows.vntl", "--hover", over(p, kind), "--perform", action, "--perform", "SaveProject"},
                             folder, &said, window_test::window_env(), 3000);
    EXPECT_NE(said.out.find(line), std::string::npos) << said.out << said.err;
    project::Project saved_run = window_test::project_from(folder / "rows.vntl");
    EXPECT_TRUE(shot) << said.out << said.err;
    if (shot) {
        window_test::still_displays(*shot, window_test::kTop, saved_run, K::TrackerSequencer);
        test::expect_golden(*shot, golden);
    }
    return saved_run;
}

// A two-second render of the saved project, both channels, kept as `wav` beside it.
std::vector<float> render_as(const fs::path& folder, const std::string& project, const std::string& wav) {
    const auto r = window_test::rendered(folder, project, "render-app");
    fs::copy_file(folder / "out.wav", folder / wav, fs::copy_options::overwrite_existing);
    return r.samples;
}

}  // namespace

// Explode over the Roller, save: a Dispatcher routing each instrument to its group, three Samplers
// and a Mixer, every sample entry kept and the row sounding as it did; then implode over the
// Dispatcher, save: a Roller under the dispatcher's id with the fixture's table and cords, sounding
// as the fixture does.
TEST(WindowRows, ExplodeOverARollerAndImplodeBackKeepTheRowAndItsSound) {
    const auto [folder, before] = roller_row_run("window_rows_explode");
    ASSERT_EQ(before.sample_entries.size(), 3u);
    const std::vector<float> fixture = render_as(folder, "rows.vntl", "fixture.wav");

    const project::Project exploded = performed_over(folder, before, K::Roller, "ExplodeSlotSampler",
                                                     "Exploded 3 slots", "window_rows_roller_exploded");
    EXPECT_EQ(module_of(exploded, vantel_test::M(2)), nullptr);
    const auto demuxes = modules_of(exploded, K::Dispatcher);
    ASSERT_EQ(demuxes.size(), 1u);
    kinds::Module demux = kinds::Module::create(K::Dispatcher, demuxes[0]->module_state.id());
    ASSERT_TRUE(demux.load(demuxes[0]->module_state.state).ok()) << demuxes[0]->module_state.state;
    EXPECT_EQ(demux.as<kinds::DispatcherPack>()->state().instrument_to_group,
              (std::map<std::uint8_t, std::uint64_t>{{0, 0}, {1, 1}, {2, 2}}));
    EXPECT_EQ(modules_of(exploded, K::Sampler).size(), 3u);
    EXPECT_EQ(modules_of(exploded, K::Mixer).size(), 1u);
    EXPECT_EQ(modules_of(exploded, K::Roller).size(), 0u);
    EXPECT_EQ(entries(exploded), entries(before));

    const std::vector<float> fanned = render_as(folder, "rows.vntl", "exploded.wav");
    EXPECT_GT(window_test::peak(fanned, 0, fanned.size()), 0.1f) << "the exploded row is heard";

    // And back over the Dispatcher.
    const project::Project imploded = performed_over(folder, exploded, K::Dispatcher, "ImplodeDispatcher",
                                                     "Imploded 3 slots", "window_rows_dispatcher_imploded");
    const project::ProjectModule* roller = module_of(imploded, demuxes[0]->module_state.id());
    ASSERT_NE(roller, nullptr);
    EXPECT_EQ(roller->module_state.discriminant, K::Roller);
    EXPECT_EQ(roller->panel_position, demuxes[0]->panel_position);
    EXPECT_EQ(roller->slot_config, module_of(before, vantel_test::M(2))->slot_config);
    EXPECT_EQ(roller->module_state.cordman.inputs, module_of(before, vantel_test::M(2))->module_state.cordman.inputs);
    EXPECT_EQ(modules_of(imploded, K::Sampler).size(), 0u);
    EXPECT_EQ(modules_of(imploded, K::Mixer).size(), 0u);
    EXPECT_EQ(entries(imploded), entries(before));
    const std::vector<vantel_core::ids::InputAddr> out_cords{{vantel_test::M(3), {0}}};
    ASSERT_FALSE(roller->module_state.cordman.outputs.empty());
    EXPECT_EQ(roller->module_state.cordman.outputs[0], out_cords);

    const std::vector<float> folded = render_as(folder, "rows.vntl", "imploded.wav");
    ASSERT_EQ(folded.size(), fixture.size());
    float worst = 0.0f;
    for (std::size_t i = 0; i < folded.size(); ++i) worst = std::max(worst, std::abs(folded[i] - fixture[i]));
    EXPECT_LE(worst, 1e-6f);

    // The fanned-out row sounds as the one it came from, by the loudness envelopes.
    const auto tool = compare_render_tool();
    if (!tool) GTEST_SKIP() << "no compare-render.py beside the checkout";
    std::string report;
    const auto corr = env_corr(*tool, folder / "exploded.wav", folder / "fixture.wav", report);
    ASSERT_TRUE(corr.has_value()) << report;
    EXPECT_GE(*corr, 0.99) << report;
}
