// The "Tasks" thread and the saves it writes: a project read back as the world held it, modules
// without a place left out, a failed write told to the UI, and tasks that follow an assignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/tasks/task.hpp"
#include "vantel/patch/world.hpp"

using namespace vantel_test;
using vantel::document::DocumentPath;
using vantel::project::CrossLink;
using vantel::project::ViewPoint;
namespace fs = std::filesystem;

namespace {

template <class F>
std::string logged(F&& fn) {
    ::testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// A saved entry whose audio is not read in these tests.
vantel::project::SampleEntry entry(std::uint64_t id, const std::string& name, std::uint64_t hash,
                                   std::vector<vantel_core::ids::ModuleId> consumers = {}) {
    namespace reg = vantel_dsp::sample::registry;
    reg::SampleEntry e;
    e.entry_id = reg::EntryId{id};
    e.hash = reg::ContentHash{hash};
    e.name = name;
    e.sample_rate = 44100;
    e.frames = 4;
    e.channels = 1;
    e.storage = reg::SampleStorage{reg::SampleStorage::Embedded{reg::SampleCodec{reg::SampleCodec::RawWav{}}, ""}};
    e.consumers = std::move(consumers);
    return e;
}

vantel::project::SlotConfigDto flat(std::vector<vantel_dsp::sample::slot_table::SlotDto> slots) {
    return vantel::project::SlotConfigDto{vantel::project::SlotConfigDto::Flat{std::move(slots), {}}};
}

std::optional<Project> read_back(const fs::path& file) { return vantel::saved::load_from_file<Project>(file); }

}  // namespace

TEST(TasksSave, TheDefaultPatchReadsBackAsTheWorldHeldIt) {
    HandlerRig rig("tasks_default");
    rig.handler.load_world(std::nullopt);
    rig.handler.dump_project();
    // Answered only once the save before it is done.
    rig.handler.settle();

    const fs::path file = rig.paths.project_file();
    auto saved = read_back(file);
    ASSERT_TRUE(saved);
    Project expected = vantel::world::default_patch();
    EXPECT_EQ(saved->modules, expected.modules);
    EXPECT_EQ(saved->scale, 1.0f);
    EXPECT_EQ(saved->view, (ViewPoint{0.0f, 0.0f}));
    EXPECT_TRUE(saved->voice_holds.empty());
    EXPECT_TRUE(saved->song_data.empty());
    EXPECT_TRUE(saved->sample_entries.empty());
    EXPECT_FALSE(fs::exists(vantel::project::samples_dir(vantel::project::data_dir(file))));
    EXPECT_FALSE(rig.handler.document().dirty_since);
}

TEST(TasksSave, AModuleWithoutAPlaceIsLeftOutWithItsCordsAndSlotTable) {
    HandlerRig rig("tasks_unplaced");
    rig.handler.load_world(std::nullopt);
    vantel::project::SaveSnapshot s = rig.handler.snapshot();
    s.panel_positions.erase(M(2));
    s.slot_configs.emplace(M(2), flat({}));
    Project p = vantel::tasks::project_of(s);
    std::vector<std::uint64_t> ids;
    for (const auto& m : p.modules) ids.push_back(m.module_state.id().value);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{0, 1, 3, 4}));
    for (const auto& m : p.modules) EXPECT_FALSE(m.slot_config);
}

TEST(TasksSave, AProjectGoesThroughWorldAndSaveIntoItsNormalForm) {
    // Teleports (one pair given twice, the later one kept), voice holds in the older pair shape,
    // a slot table on a machine and two sample entries, modules out of order, their panels clear
    // of each other so that each keeps its cell.
    Project p = project_of({{8, K::KeyPoly, 200, 2}, {7, K::Machine, 40, 2}, {6, K::TeleRx, 120, 2}, {5, K::TeleTx, 0, 2},
                            {1, K::Sin, 80, 6}, {2, K::Out, 160, 6}},
                           {{1, 0, 5, 0}, {6, 0, 2, 0}});
    p.teleports = {vantel::project::ModulePair{M(6), M(5)}};
    p.voice_holds = {vantel::project::ModulePair{M(7), M(8)}};
    p.modules[1].slot_config = flat({vantel_dsp::sample::slot_table::SlotDto{"kick", std::nullopt, 1.0f, 0.0f, std::nullopt, false}});
    p.sample_entries = {entry(1, "kick", 12, {M(7)}), entry(2, "snare", 13)};
    p.scale = 2.0f;
    p.view = ViewPoint{10.0f, -4.0f};

    HandlerRig rig("tasks_normal_form");
    const DocumentPath path(rig.folder / "song.vntl");
    rig.handler.adopt_document(path, p);
    rig.handler.dump_project();
    rig.handler.settle();
    auto saved = read_back(path.path());
    ASSERT_TRUE(saved);

    Project normal = p;
    std::sort(normal.modules.begin(), normal.modules.end(),
              [](const auto& a, const auto& b) { return a.module_state.id() < b.module_state.id(); });
    normal.voice_hold_links = {CrossLink{{M(7), 0}, {M(8), 0}}};
    normal.voice_holds.clear();
    EXPECT_EQ(*saved, normal);
}

TEST(TasksSave, AFailedWriteIsToldAndTheDocumentStaysUnsaved) {
    HandlerRig rig("tasks_failed");
    // A folder where the project file should be: the rename over it fails.
    const DocumentPath busy(rig.folder / "busy.vntl");
    fs::create_directories(busy.path());
    rig.handler.adopt_document(busy, vantel::world::default_patch());
    const std::string log = logged([&] {
        rig.handler.dump_project();
        rig.handler.settle();
    });
    EXPECT_NE(log.find("Can't write " + busy.path().string() + ": "), std::string::npos) << log;
    EXPECT_NE(log.find("WARN vantel::messages: headless_handler.cpp:"), std::string::npos) << log;
    EXPECT_NE(log.find("Can't save " + busy.path().string() + ": Is a directory"), std::string::npos) << log;
    EXPECT_TRUE(rig.handler.document().dirty_since);

    // A failure of a file the document no longer saves to leaves the new one clean.
    rig.handler.document().dirty_since.reset();
    logged([&] {
        rig.handler.dump_project();
        rig.handler.save_as_completed(DocumentPath(rig.folder / "elsewhere.vntl"));
        rig.handler.settle();
    });
    EXPECT_FALSE(rig.handler.document().dirty_since);
    EXPECT_TRUE(read_back(rig.folder / "elsewhere.vntl"));
}

TEST(TasksQueue, AWorldsSampleLoadsFollowItsAssignment) {
    HandlerRig rig("tasks_follow", 2, Serve::Test);
    std::vector<std::size_t> waiting_at_send;
    rig.on_send = [&](const auto&) { waiting_at_send.push_back(rig.waiting().size()); };
    Project p = project_of({{1, K::Sin}, {2, K::Out}}, {{1, 0, 2, 0}});
    p.sample_entries = {entry(1, "kick", 2), entry(2, "sample", 3)};
    rig.handler.load_world(p);
    EXPECT_EQ(waiting_at_send, std::vector<std::size_t>{0});
    EXPECT_TRUE(rig.handler.pending_tasks().empty());

    auto tasks = rig.waiting();
    ASSERT_EQ(tasks.size(), 2u);
    std::vector<std::string> names;
    for (auto& t : tasks) {
        auto& load = std::get<vantel::tasks::Task::LoadSample>(t.v);
        EXPECT_EQ(load.generation, 1u);
        EXPECT_TRUE(load.targets.empty());
        EXPECT_EQ(load.data_dir, rig.paths.project_data_dir());
        names.push_back(load.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"kick", "sample"}));

    // Until the samples are read, a load fails by telling its display.
    auto [progress, shown] = vantel_core::chan::channel<vantel::tasks::LoadProgress>();
    auto& load = std::get<vantel::tasks::Task::LoadSample>(tasks[0].v);
    load.progress = progress;
    const std::string log = logged([&] { vantel::tasks::handle(std::move(tasks[0])); });
    EXPECT_NE(log.find("Failed to load sample 'kick': sample loading is not built yet"), std::string::npos) << log;
    EXPECT_EQ(std::get<float>(shown.try_recv()->v), 0.05f);
    EXPECT_EQ(std::get<std::string>(shown.try_recv()->v), "sample loading is not built yet");
}
