// Files dropped on the window: a song is imported, a project opened (after the question when there
// are unsaved changes), an audio file handed to the panel under the aim, anything else only
// logged; the aim while a file hovers; and the slot table dropped files make.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "small_song.hpp"
#include "support/path_first.hpp"
#include "support/recording_window.hpp"
#include "support/scoped_log_filter.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel/file_drop/file_drop.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/widgets/panel_context.hpp"
#include "vantel/widgets/sampler.hpp"
#include "vantel_dsp/sample/codec.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantel_test;
using K = vantel_dsp::modules::ModuleDiscriminants;
using vantel::file_drop::AudioDropTarget;
using vantel::layout::module_panel::ModulePanel;
using vantel::layout::module_panel::PanelPlacement;
using vantel_core::ids::ModuleId;
using vantel_dsp::formats::extract::TrackAxis;
using vantel_dsp::formats::extract::to_text;
using vantel_dsp::sample::slot_table::Slot;
using vantel_dsp::sample::slot_table::SlotTable;

// A panel of `kind` at a canvas position (a multiple of 32 rests on the grid, anything else is
// held where a drag left it) with its laid-out size.
ModulePanel panel(K kind, float x, float y, float w, float h) {
    ModulePanel p;
    p.kind = kind;
    const int cx = static_cast<int>(x / 32.0f), cy = static_cast<int>(y / 32.0f);
    if (static_cast<float>(cx) * 32.0f == x && static_cast<float>(cy) * 32.0f == y)
        p.placement.v = PanelPlacement::Settled{{cx, cy}};
    else
        p.placement.v = PanelPlacement::Dragging{{cx, cy}, x, y};
    p.layout_cache.outer = {w, h};
    return p;
}

struct Rig : HandlerRig {
    Rig() : HandlerRig("dropped_file", 2, Serve::Test) {}

    void place(std::uint64_t id, ModulePanel p) { handler.world().panels[ModuleId{id}] = std::move(p); }

    // What the drops logged under `vantel` and `vantel::file_drop`.
    std::string drop(const std::vector<fs::path>& files) {
        vantel_core::log::Filter filter;
        filter.set({"vantel", vantel_core::log::Level::Info});
        filter.set({"vantel::file_drop", vantel_core::log::Level::Info});
        ScopedLogFilter scoped(filter);
        ::testing::internal::CaptureStdout();
        for (const fs::path& f : files) handler.on_file_dropped(f);
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    std::vector<vantel::tasks::Task::LoadSample> loads() {
        std::vector<vantel::tasks::Task::LoadSample> out;
        for (auto& t : waiting())
            if (auto* l = std::get_if<vantel::tasks::Task::LoadSample>(&t.v)) out.push_back(std::move(*l));
        return out;
    }
};

// By kind: a song imports (the extension in any case), audio over a Sampler loads into it under
// its file name, and a file Vantel does not read is only logged.
TEST(DroppedFile, GoesWhereItsKindSays) {
    enum class Then { Imports, Loads, OnlyLogs };
    struct Row {
        std::string file;
        Then then;
        std::string name = {};  // the sample's name for a load
    };
    const std::vector<Row> rows = {
        {"Song.XM", Then::Imports},           {"Beat.WAV", Then::Loads, "Beat.WAV"},
        {"k\xff.wav", Then::Loads, "sample"}, {"voice.aif", Then::OnlyLogs},
        {"README", Then::OnlyLogs},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        Rig r;
        r.place(4, panel(K::Sampler, 0, 0, 200, 100));
        r.handler.drop_aim = {50.0f, 50.0f};
        const fs::path path = r.folder / row.file;
        std::ofstream(path, std::ios::binary) << key_off_song();
        const std::uint64_t generation = r.handler.generation();
        const std::string log = r.drop({path});

        EXPECT_EQ(r.handler.document().dirty_since.has_value(), row.then == Then::Imports);
        EXPECT_TRUE(r.handler.slot_drops().empty());
        const auto loads = r.loads();
        switch (row.then) {
            case Then::Imports:
                EXPECT_EQ(r.handler.pending_title(), std::optional<std::string>("Song"));
                EXPECT_GT(r.handler.generation(), generation);
                EXPECT_FALSE(r.sent.empty());
                break;
            case Then::Loads: {
                ASSERT_EQ(loads.size(), 1u);
                const auto& l = loads[0];
                const std::uint64_t limit = r.handler.files().settings.value().engine.max_sample_bytes();
                EXPECT_EQ(l.name, row.name);
                EXPECT_EQ(l.targets, std::vector<ModuleId>{ModuleId{4}});
                const auto* source = std::get_if<vantel::tasks::SampleSource::Path>(&l.source.v);
                ASSERT_NE(source, nullptr);
                EXPECT_EQ(source->path, path);
                EXPECT_EQ(source->max_bytes, limit);
                EXPECT_EQ(l.budget, limit);
                EXPECT_EQ(l.generation, generation);
                EXPECT_TRUE(l.edit) << "its arrival is an edit";
                EXPECT_EQ(l.data_dir, vantel::project::data_dir(r.handler.document().target(r.paths)));
                EXPECT_EQ(log, "");
                break;
            }
            case Then::OnlyLogs:
                EXPECT_TRUE(loads.empty());
                EXPECT_EQ(r.handler.generation(), generation);
                EXPECT_NE(log.find(": Dropped file is not audio Vantel reads: " + path.string() + "\n"),
                          std::string::npos)
                    << log;
                break;
        }
    }
}

// Where panels overlap the one with the smaller id takes the file, whatever its kind; the aim is
// a window point that the view's offset turns into a canvas point; a panel's edges are on it.
TEST(DroppedFile, TheFirstPanelUnderTheAimTakesAudio) {
    struct Placed {
        std::uint64_t id;
        ModulePanel panel;
    };
    struct Sampled {
        std::uint64_t id;
    };
    struct Batched {
        std::uint64_t id;
        AudioDropTarget target;
    };
    struct Nowhere {
        std::string at;
    };
    struct Row {
        std::string what;
        std::vector<Placed> panels;
        vantel::graphics::Point aim;
        vantel::graphics::Point pan;
        std::variant<Sampled, Batched, Nowhere> then;
    };
    const AudioDropTarget append{AudioDropTarget::Append{}}, keyzone{AudioDropTarget::Keyzone{}};
    const std::vector<Row> rows = {
        {"a roller over a sampler",
         {{3, panel(K::Roller, 0, 0, 200, 100)}, {7, panel(K::Sampler, 32, 32, 100, 100)}},
         {40, 40},
         {0, 0},
         Batched{3, append}},
        {"a sampler over a roller",
         {{2, panel(K::Sampler, 32, 32, 100, 100)}, {9, panel(K::Roller, 0, 0, 200, 100)}},
         {40, 40},
         {0, 0},
         Sampled{2}},
        {"a panel taking nothing over a key-zone sampler",
         {{1, panel(K::Vca, 0, 0, 100, 100)}, {5, panel(K::KeyzoneSampler, 10.5f, 3, 100, 100)}},
         {40, 40},
         {0, 0},
         Batched{5, keyzone}},
        {"a machine's far corner, through the offset",
         {{6, panel(K::Machine, 64, 32, 100, 50)}},
         {154, 72},
         {10, 10},
         Batched{6, append}},
        {"just past the corner",
         {{6, panel(K::Machine, 64, 32, 100, 50)}},
         {154.5f, 72},
         {10, 10},
         Nowhere{"[164.5, 82]"}},
        {"an unplaced sampler",
         {{8,
           [] {
               auto p = panel(K::Sampler, 0, 0, 100, 100);
               p.placement = {};
               return p;
           }()}},
         {10, 10},
         {-2.5f, 0},
         Nowhere{"[7.5, 10]"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Rig r;
        for (const Placed& p : row.panels) r.place(p.id, p.panel);
        r.handler.drop_aim = row.aim;
        r.handler.view().pan = row.pan;
        const fs::path path = "/music/Beat.wav";
        const std::string log = r.drop({path});
        const auto loads = r.loads();
        if (const auto* s = std::get_if<Sampled>(&row.then)) {
            ASSERT_EQ(loads.size(), 1u);
            EXPECT_EQ(loads[0].targets, std::vector<ModuleId>{ModuleId{s->id}});
            EXPECT_TRUE(r.handler.slot_drops().empty());
        } else if (const auto* b = std::get_if<Batched>(&row.then)) {
            EXPECT_TRUE(loads.empty());
            ASSERT_EQ(r.handler.slot_drops().size(), 1u);
            const auto& [id, batch] = *r.handler.slot_drops().begin();
            EXPECT_EQ(id, ModuleId{b->id});
            EXPECT_EQ(batch.target, b->target);
            EXPECT_EQ(batch.files, std::vector<fs::path>{path});
        } else {
            EXPECT_TRUE(loads.empty());
            EXPECT_TRUE(r.handler.slot_drops().empty());
            const std::string line =
                ": Dropped /music/Beat.wav over nothing at " + std::get<Nowhere>(row.then).at + "\n";
            EXPECT_NE(log.find(line), std::string::npos) << log;
        }
    }
}

// Files dropped on one module before the loader takes the batches join its batch in drop order
// and land where the first one aimed; once taken, the next drop starts a new batch.
TEST(DroppedFile, FilesOnOneModuleShareABatchUntilItIsTaken) {
    Rig r;
    r.place(3, panel(K::Roller, 0, 0, 100, 100));
    r.place(8, panel(K::KeyzoneSampler, 128, 0, 100, 100));
    r.handler.drop_aim = {10, 10};
    (void)r.drop({"/a.wav", "/b.flac"});
    // The panel changes under the aim; the batch still follows its first file.
    r.handler.world().panels[ModuleId{3}].kind = K::KeyzoneSampler;
    (void)r.drop({"/c.ogg"});
    r.handler.drop_aim = {130, 10};
    (void)r.drop({"/d.mp3"});

    auto batches = r.handler.take_slot_drops();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches.at(ModuleId{3}).target, AudioDropTarget{AudioDropTarget::Append{}});
    EXPECT_EQ(batches.at(ModuleId{3}).files, (std::vector<fs::path>{"/a.wav", "/b.flac", "/c.ogg"}));
    EXPECT_EQ(batches.at(ModuleId{8}).target, AudioDropTarget{AudioDropTarget::Keyzone{}});
    EXPECT_EQ(batches.at(ModuleId{8}).files, std::vector<fs::path>{"/d.mp3"});
    EXPECT_TRUE(r.handler.slot_drops().empty());

    r.handler.drop_aim = {10, 10};
    (void)r.drop({"/e.aiff"});
    ASSERT_EQ(r.handler.slot_drops().size(), 1u);
    EXPECT_EQ(r.handler.slot_drops().at(ModuleId{3}).target, AudioDropTarget{AudioDropTarget::Keyzone{}});
}

// A project or a song replaces a clean patch at once (the song as a new untitled document, so
// the named project's file is never saved with it); with unsaved changes, also those of the last
// run's untitled project, the question comes first and a cancel keeps the patch and its path.
TEST(DroppedFile, AProjectOrASongAsksFirstWhenThereAreUnsavedChanges) {
    struct Row {
        const char* file;
        const char* step;  // as the question names it
    };
    for (const Row& row : {Row{"p.vntl", "Opening a project"}, Row{"song.xm", "Importing a song"}})
        for (const bool named : {false, true})
            for (const bool dirty : {false, true}) {
                SCOPED_TRACE(std::string(row.file) + (named ? ", named" : ", untitled") +
                             (dirty ? ", unsaved changes" : ", clean"));
                Rig r;
                const fs::path bin = r.folder / "bin";
                fs::create_directories(bin);
                // A zenity that writes down how it was asked and answers Cancel.
                std::ofstream(bin / "zenity")
                    << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (r.folder / "asked").string() << ".part' && mv '"
                    << (r.folder / "asked").string() << ".part' '" << (r.folder / "asked").string() << "'\nexit 1\n";
                fs::permissions(bin / "zenity", fs::perms::owner_all);
                PathFirst path(bin, false);
                r.handler.attach_dialogs(nullptr);
                ASSERT_TRUE(vantel::saved::save_to_file(vantel::world::default_patch(), r.folder / "p.vntl"));
                ASSERT_TRUE(vantel::saved::save_to_file(vantel::world::default_patch(), r.folder / "mine.vntl"));
                std::ofstream(r.folder / "song.xm", std::ios::binary) << key_off_song();
                if (named)
                    r.handler.open_document(vantel::document::DocumentPath(r.folder / "mine.vntl"));
                else
                    r.handler.load_world(std::nullopt);
                if (dirty) r.handler.document().mark_dirty();
                const std::uint64_t generation = r.handler.generation();

                (void)r.drop({r.folder / row.file});
                if (!dirty) {
                    EXPECT_GT(r.handler.generation(), generation);
                    EXPECT_FALSE(fs::exists(r.folder / "asked"));
                    if (row.file == std::string("song.xm")) {
                        EXPECT_FALSE(r.handler.document().path);
                        EXPECT_TRUE(r.handler.document().dirty_since);
                        EXPECT_EQ(r.handler.snapshot().project_path, r.paths.project_file());
                    } else {
                        ASSERT_TRUE(r.handler.document().path);
                        EXPECT_EQ(r.handler.document().path->path(), r.folder / "p.vntl");
                    }
                    continue;
                }
                for (int i = 0; i < 3000 && !fs::exists(r.folder / "asked"); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                std::ifstream in(r.folder / "asked");
                std::vector<std::string> asked;
                for (std::string line; std::getline(in, line);) asked.push_back(line);
                ASSERT_GE(asked.size(), 3u);
                EXPECT_EQ(asked[0], "--question");
                EXPECT_EQ(asked[1], "--title=Unsaved changes");
                EXPECT_EQ(asked[2],
                          std::string("--text=") + row.step + " will discard unsaved changes to this project.");
                // The cancel, once zenity has ended, opens and imports nothing.
                for (int i = 0; i < 20; ++i) {
                    r.handler.poll_dialog();
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                EXPECT_EQ(r.handler.document().path.has_value(), named);
                EXPECT_TRUE(r.handler.document().dirty_since);
                EXPECT_EQ(r.handler.generation(), generation);
            }
}

// While a file hovers the aim follows the pointer the window reads from the system (the last
// known pointer when it reads none), each panel shows whether the file would land on it, and a
// song dropped with Shift held is cut by channel whatever the setting.
TEST(DroppedFile, TheAimWhileAFileHovers) {
    struct Row {
        std::optional<std::pair<double, double>> read;
        bool shift;
        TrackAxis setting;
        vantel::graphics::Point aim;
        TrackAxis axis;
    };
    const std::vector<Row> rows = {
        {std::nullopt, false, TrackAxis::Instrument, {100, 50}, TrackAxis::Instrument},
        {std::pair{200.0, 100.0}, false, TrackAxis::Channel, {100, 50}, TrackAxis::Channel},
        {std::pair{200.0, 100.0}, true, TrackAxis::Instrument, {100, 50}, TrackAxis::Channel},
        {std::pair{20.0, 20.0}, false, TrackAxis::Instrument, {10, 10}, TrackAxis::Instrument},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.aim.x);
        Rig r;
        r.place(2, panel(K::Sampler, 96, 64, 50, 50));
        r.place(5, panel(K::Roller, 0, 0, 50, 50));
        r.handler.files().settings.edit().engine.track_axis = row.setting;
        r.handler.view().zoom = 2.0f;
        r.handler.view().pointer = {100, 50};
        r.handler.view().pan = {10, 20};
        vantel::test::RecordingWindow window;
        window.pointer = row.read;
        window.mods.shift = row.shift;
        r.handler.aim_drop(window);
        EXPECT_EQ(r.handler.drop_aim, row.aim);
        EXPECT_EQ(r.handler.drop_track_axis, row.axis);
        const bool on_sampler = row.aim.x == 100;
        const auto& panels = r.handler.world().panels;
        EXPECT_EQ(panels.at(ModuleId{2}).drop_aim,
                  on_sampler ? std::optional(AudioDropTarget{AudioDropTarget::Sampler{}}) : std::nullopt);
        EXPECT_EQ(panels.at(ModuleId{5}).drop_aim,
                  on_sampler ? std::nullopt : std::optional(AudioDropTarget{AudioDropTarget::Append{}}));
        r.handler.clear_drop_aim();
        for (const auto& [id, p] : panels) EXPECT_EQ(p.drop_aim, std::nullopt) << id.value;

        const fs::path song = r.folder / "song.xm";
        std::ofstream(song, std::ios::binary) << key_off_song();
        const std::string log = r.drop({song});
        EXPECT_NE(log.find("Imported tracker file along the " + std::string(to_text(row.axis)) + " axis"),
                  std::string::npos)
            << log;
        // The song is laid out from the cell under the aim: shifted by it from where an import
        // without one puts it.
        HandlerRig plain("dropped_file_plain", 2, Serve::Test);
        ASSERT_TRUE(
            plain.handler.import_tracker_file(song, row.axis, vantel_dsp::formats::import::MasterHighPass::Guarded)
                .ok());
        const auto corner = [](const vantel::world::World& w) {
            std::array<std::int32_t, 2> c{INT32_MAX, INT32_MAX};
            for (const auto& [id, p] : w.panels)
                if (const auto cell = p.placement.claimed_cell())
                    c = {std::min(c[0], cell->x), std::min(c[1], cell->y)};
            return c;
        };
        const auto anchor = vantel::file_drop::song_anchor({row.aim.x + 10, row.aim.y + 20});
        const auto from = corner(plain.handler.world()), at = corner(r.handler.world());
        EXPECT_EQ(at, (std::array<std::int32_t, 2>{from[0] + anchor[0], from[1] + anchor[1]}));
    }
}

// The table dropped samples make: from a cell they overwrite and grow, appended they follow the
// last slot; a filled slot keeps its settings, a grown one starts as a default slot, the choke
// groups stay.
TEST(DroppedFile, TheTableDroppedSamplesMake) {
    auto sample = [](std::size_t frames) {
        auto d = std::make_shared<vantel_dsp::sample::data::SampleData>();
        d->frames = frames;
        return vantel_dsp::sample::data::SharedSample(std::move(d));
    };
    const auto a = sample(1), b = sample(2), x = sample(3), y = sample(4), z = sample(5);
    SlotTable two;
    two.slots = {Slot::make("a", a), Slot::make("b", b)};
    two.slots[1].volume = 0.5f, two.slots[1].pan = -0.25f, two.slots[1].muted = true;
    two.slots[1].choke = vantel_dsp::sample::slot_table::ChokeGroupId{0};
    two.groups = {{"hats", {vantel_dsp::sample::slot_table::ChokeAction::Cut{}}}};
    const std::vector<std::pair<std::string, vantel_dsp::sample::data::SharedSample>> xyz = {
        {"x", x}, {"y", y}, {"z", z}};

    struct Row {
        std::string what;
        const SlotTable* current;
        bool append;
        std::size_t first;
        std::vector<std::string> names;
        std::vector<vantel_dsp::sample::data::SharedSample> samples;
    };
    const std::vector<Row> rows = {
        {"from the third cell of two slots", &two, false, 2, {"a", "b", "x", "y", "z"}, {a, b, x, y, z}},
        {"appended", &two, true, 0, {"a", "b", "x", "y", "z"}, {a, b, x, y, z}},
        {"over the second slot", &two, false, 1, {"a", "x", "y", "z"}, {a, x, y, z}},
        {"past the end of no table", nullptr, false, 1, {"", "x", "y", "z"}, {nullptr, x, y, z}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const SlotTable t = vantel::file_drop::dropped_table(row.current, row.append, row.first, xyz);
        ASSERT_EQ(t.slots.size(), row.names.size());
        for (std::size_t i = 0; i < t.slots.size(); ++i) {
            EXPECT_EQ(t.slots[i].name, row.names[i]) << i;
            EXPECT_EQ(t.slots[i].sample, row.samples[i]) << i;
        }
        EXPECT_EQ(t.groups, row.current ? two.groups : decltype(two.groups){});
        // Slot 2 (counting from 1) keeps its settings whether refilled or not; the others are
        // default.
        for (std::size_t i = 0; i < t.slots.size(); ++i) {
            const Slot& s = t.slots[i];
            const bool kept = row.current && i == 1;
            EXPECT_EQ(s.volume, kept ? 0.5f : 1.0f) << i;
            EXPECT_EQ(s.pan, kept ? -0.25f : 0.0f) << i;
            EXPECT_EQ(s.muted, kept) << i;
            EXPECT_EQ(s.choke.has_value(), kept) << i;
        }
    }
    // The table the batch started from is left as it was.
    EXPECT_EQ(two.slots.size(), 2u);
    EXPECT_EQ(two.slots[1].sample, b);
}

}  // namespace

namespace {

// The Sampler panel's display state, the panel serviced each frame as the window does, until
// `done` holds (or ten seconds have passed).
const vantel::widgets::sampler::SampleState& serviced_until(HandlerRig& rig, ModuleId sampler,
                                                            const std::function<bool()>& done) {
    vantel::widgets::panel_context::ArrangerLabels labels;
    const vantel::widgets::panel_context::PanelContext contexts{labels};
    auto& panel = rig.handler.world().panels.at(sampler);
    const auto& view = std::get<vantel::widgets::sampler::SamplerView>(panel.view.display->v);
    for (int frame = 0; frame < 2000; ++frame) {
        rig.handler.pump();
        panel.service(1.0f / 60.0f, std::chrono::steady_clock::now(), {},
                      vantel::engine::ui_param_store::Settings(rig.handler.world().params, sampler), contexts);
        if (done()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return view.state();
}

}  // namespace

// A file that is no audio, dropped on a Sampler and read on the "Tasks" thread: its failure shows
// on the display. Dropped just before a sound file, its failure reaches no one: once the sound
// has arrived, the display still tells the later load.
TEST(DroppedFile, ASamplersFailedLoadShowsOnItsDisplayAndAnOlderLoadsDoesNot) {
    namespace smp = vantel::widgets::sampler;
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second);
        HandlerRig rig("dropped_file_tasks", 2, Serve::Thread);
        rig.handler.load_world(project_of({{4, K::Sampler, 0, 0}}, {}));
        const auto& panel = rig.handler.world().panels.at(ModuleId{4});
        ASSERT_TRUE(panel.pos());
        const auto pan = rig.handler.view().pan;
        rig.handler.drop_aim = {panel.pos()->x + panel.size[0] / 2.0f - pan.x,
                                panel.pos()->y + panel.size[1] / 2.0f - pan.y};
        std::ofstream(rig.folder / "older.wav", std::ios::binary) << "no audio here";
        const auto tone = vantel_dsp::sample::codec::encode_wav(vantel_dsp::sample::data::SampleData::from_values(
            std::vector<float>(64, 0.5f), 1, 44100, vantel_dsp::sample::data::BitDepth::I16));
        const fs::path newer = rig.folder / "newer.wav";
        std::ofstream(newer, std::ios::binary)
            .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size()));
        rig.handler.on_file_dropped(rig.folder / "older.wav");
        if (!second) {
            const auto& state = serviced_until(rig, ModuleId{4}, [&] {
                return !std::holds_alternative<smp::SampleState::Loading>(
                    std::get<smp::SamplerView>(panel.view.display->v).state().v);
            });
            const auto* failed = std::get_if<smp::SampleState::Failed>(&state.v);
            ASSERT_NE(failed, nullptr) << "the display shows the failure";
            EXPECT_FALSE(failed->message.empty());
            continue;
        }
        rig.handler.on_file_dropped(newer);
        // The thread reads in order: once the sound is the module's file, the older failure is sent.
        const auto& state = serviced_until(rig, ModuleId{4}, [&] {
            return rig.handler.world().params.get_param({ModuleId{4}, vantel_core::param::ParamId{2}}) ==
                   std::optional(vantel_core::param::ParamValue{vantel_core::param::ParamValue::Str{newer.string()}});
        });
        const auto* loading = std::get_if<smp::SampleState::Loading>(&state.v);
        ASSERT_NE(loading, nullptr) << state.v.index();
        EXPECT_EQ(loading->name, "newer.wav");
    }
}
