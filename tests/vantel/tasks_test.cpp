// The "Tasks" thread and the saves it writes: a project read back as the world held it, modules
// without a place left out, a failed write told to the UI, and tasks that follow an assignment.
// Then samples on their way in: the loads (progress, replies, failures), and the handler entering
// what arrives (entries restored, samplers given their samples, slot tables refilled and sent,
// answers for an older world dropped, a sampler's own file queued).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/child_process.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/patch/world.hpp"
#include "vantel/tasks/task.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/sample/base64.hpp"
#include "vantel_dsp/sample/codec.hpp"
#include "vantel_dsp/sample/sample_fixtures.hpp"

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
    // The view point saved is the one the load centred the view on: the middle of the panels.
    const auto focus = vantel::world::focus(rig.handler.world());
    EXPECT_EQ(saved->view, (ViewPoint{focus.x, focus.y}));
    EXPECT_NE(saved->view, (ViewPoint{0.0f, 0.0f}));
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
    Project p = project_of({{8, K::KeyPoly, 200, 2},
                            {7, K::Machine, 40, 2},
                            {6, K::TeleRx, 120, 2},
                            {5, K::TeleTx, 0, 2},
                            {1, K::Sin, 80, 6},
                            {2, K::Out, 160, 6}},
                           {{1, 0, 5, 0}, {6, 0, 2, 0}});
    p.teleports = {vantel::project::ModulePair{M(6), M(5)}};
    p.voice_holds = {vantel::project::ModulePair{M(7), M(8)}};
    p.modules[1].slot_config =
        flat({vantel_dsp::sample::slot_table::SlotDto{"kick", std::nullopt, 1.0f, 0.0f, std::nullopt, false}});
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
    EXPECT_NE(log.find("WARN vantel::messages: "), std::string::npos) << log;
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
}

namespace reg = vantel_dsp::sample::registry;
namespace codec = vantel_dsp::sample::codec;
using vantel::pump::UiMsg;
using vantel::tasks::LoadProgress;
using vantel::tasks::SampleSource;
using vantel::tasks::Task;

namespace {

const vantel_dsp::sample::data::SampleData& tone() {
    static const auto t = sample_fixtures::tone(300, 2);
    return t;
}

reg::ContentHash tone_hash() { return reg::hash_sample_data(tone().samples); }

// A saved entry of the tone, stored as `storage`.
reg::SampleEntry tone_entry(std::uint64_t id, const std::string& name, reg::SampleStorage storage,
                            std::vector<ModuleId> consumers = {}) {
    reg::SampleEntry e = reg::SampleEntry::from_sample(reg::EntryId{id}, tone_hash(), name, tone());
    e.storage = std::move(storage);
    e.consumers = std::move(consumers);
    return e;
}

reg::SampleStorage embedded(std::string text) {
    return reg::SampleStorage{
        reg::SampleStorage::Embedded{reg::SampleCodec{reg::SampleCodec::RawWav{}}, std::move(text)}};
}
reg::SampleStorage embedded_tone() { return embedded(vantel_dsp::sample::base64::encode(codec::encode_wav(tone()))); }

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One load handled on this thread, with everything it told.
struct Outcome {
    std::vector<std::variant<float, std::string>> progress;
    std::vector<UiMsg> replies;
    std::string log;
};

Outcome run_load(std::string name, SampleSource source, std::vector<ModuleId> targets, const fs::path& data_dir = {}) {
    auto [reply, replies] = vantel::pump::ui_msg_queue();
    auto [progress, shown] = vantel_core::chan::channel<LoadProgress>();
    Task task{Task::LoadSample{reply, progress, data_dir, std::move(targets), std::move(name), std::move(source), 7}};
    Outcome out;
    out.log = logged([&] { vantel::tasks::handle(std::move(task)); });
    while (auto p = shown.try_recv()) out.progress.push_back(p->v);
    while (auto m = replies.try_recv()) out.replies.push_back(std::move(*m));
    return out;
}

using Steps = std::vector<std::variant<float, std::string>>;

}  // namespace

// A replaced file goes whatever it holds; one already gone is no failure, and nothing beside it
// is touched.
TEST(TasksRemove, AReplacedFileGoesAndOneAlreadyGoneIsNoFailure) {
    const fs::path folder = fresh_folder("tasks-remove");
    { std::ofstream(folder / "out.wav.1.0.tmp") << "the earlier render"; }
    { std::ofstream(folder / "out.wav") << "the new render"; }
    for (int round = 0; round < 2; ++round) vantel::tasks::handle(Task{Task::RemoveFile{folder / "out.wav.1.0.tmp"}});
    EXPECT_FALSE(fs::exists(folder / "out.wav.1.0.tmp"));
    EXPECT_TRUE(fs::exists(folder / "out.wav"));
}

TEST(SampleLoad, AStoredEntryReportsItsStepsAndComesBackWithItsData) {
    const fs::path data_dir = fresh_folder("load_entry") / "song";
    const std::string file =
        "samples/" + reg::sample_filename("Tone", static_cast<std::uint32_t>(tone_hash().value), "wav");
    write_file(data_dir / file, codec::encode_wav(tone()));
    struct Case {
        const char* what;
        reg::SampleStorage storage;
        Steps steps;
    };
    const std::vector<Case> cases{
        {"embedded", embedded_tone(), Steps{0.05f, 0.4f, 0.9f, 1.0f}},
        {"unpacked",
         reg::SampleStorage{reg::SampleStorage::External{reg::SampleCodec{reg::SampleCodec::RawWav{}}, file}},
         Steps{0.05f, 0.2f, 0.9f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const reg::SampleEntry entry = tone_entry(3, "Tone", c.storage, {M(4)});
        Outcome out = run_load("Tone", SampleSource{SampleSource::Entry{entry}}, {}, data_dir);
        EXPECT_EQ(out.progress, c.steps);
        ASSERT_EQ(out.replies.size(), 1u);
        auto& loaded = std::get<UiMsg::SampleLoaded>(out.replies[0].v);
        EXPECT_EQ(loaded.generation, 7u);
        EXPECT_EQ(loaded.entry, entry);
        ASSERT_NE(loaded.data, nullptr);
        EXPECT_EQ(loaded.data->frames, 300u);
        EXPECT_EQ(loaded.data->channels, 2u);
    }
}

TEST(SampleLoad, AFailedLoadIsLoggedAndShownAndSendsNothing) {
    const fs::path folder = fresh_folder("load_failed");
    std::vector<std::uint8_t> big(4096, 0);
    write_file(folder / "big.wav", big);
    struct Case {
        const char* what;
        SampleSource source;
        std::string text;  // the beginning of the error text
    };
    const std::vector<Case> cases{
        {"damaged base64", SampleSource{SampleSource::Entry{tone_entry(1, "Kick", embedded("#not base64#"))}},
         "base64 decode: "},
        {"a missing sample file",
         SampleSource{SampleSource::Entry{
             tone_entry(1, "Kick",
                        reg::SampleStorage{reg::SampleStorage::External{reg::SampleCodec{reg::SampleCodec::RawWav{}},
                                                                        "samples/Kick_00000001.wav"}})}},
         "read " + (folder / "song" / "samples" / "Kick_00000001.wav").string() + ": "},
        {"a file over the limit", SampleSource{SampleSource::Path{folder / "big.wav", 100}},
         "File too large: 4096 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome out = run_load("Kick", c.source, {M(2)}, folder / "song");
        EXPECT_TRUE(out.replies.empty());
        ASSERT_GE(out.progress.size(), 2u);
        EXPECT_EQ(out.progress.front(), (std::variant<float, std::string>{0.05f}));
        const auto* text = std::get_if<std::string>(&out.progress.back());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->rfind(c.text, 0), 0u) << *text;
        EXPECT_NE(out.log.find("Failed to load sample 'Kick': " + *text), std::string::npos) << out.log;
    }
}

TEST(SampleLoad, AFileGoesToEachTargetSharingOneCopy) {
    const fs::path file = fresh_folder("load_file") / "kick\xff.wav";
    write_file(file, codec::encode_wav(tone()));

    Outcome out = run_load("kick", SampleSource{SampleSource::Path{file, 1 << 20}}, {M(3), M(5)});
    ASSERT_EQ(out.replies.size(), 2u);
    auto& first = std::get<UiMsg::SampleForModule>(out.replies[0].v);
    auto& second = std::get<UiMsg::SampleForModule>(out.replies[1].v);
    EXPECT_EQ(first.target, M(3));
    EXPECT_EQ(second.target, M(5));
    EXPECT_EQ(first.data, second.data);
    EXPECT_EQ(first.name, "kick");
    EXPECT_EQ(first.generation, 7u);
    // The byte that is not text is replaced.
    EXPECT_EQ(first.path, file.parent_path().string() + "/kick\xEF\xBF\xBD.wav");
    // 0.05, the loader's own fractions, then 0.9 and 1.0.
    ASSERT_GE(out.progress.size(), 3u);
    EXPECT_EQ(out.progress.front(), (std::variant<float, std::string>{0.05f}));
    EXPECT_EQ(out.progress[out.progress.size() - 2], (std::variant<float, std::string>{0.9f}));
    EXPECT_EQ(out.progress.back(), (std::variant<float, std::string>{1.0f}));
    float last = 0.0f;
    for (std::size_t i = 1; i + 2 < out.progress.size(); ++i) {
        const float f = std::get<float>(out.progress[i]);
        EXPECT_GE(f, last);
        EXPECT_LE(f, 1.0f);
        last = f;
    }

    // Nobody to give it to: nothing is sent, and the display still hears the end.
    Outcome none = run_load("kick", SampleSource{SampleSource::Path{file, 1 << 20}}, {});
    EXPECT_TRUE(none.replies.empty());
    EXPECT_EQ(none.progress.back(), (std::variant<float, std::string>{1.0f}));
}

// The decoded samples of one world share its budget: a load that would pass it is refused with
// one line naming the sample (a saved entry before anything is decoded), and a newer world
// starts afresh.
TEST(SampleLoad, TheSamplesOfAWorldShareOneBudget) {
    const fs::path folder = fresh_folder("load_budget");
    write_file(folder / "kick.wav", codec::encode_wav(tone()));
    const std::uint64_t one = tone().samples.size() * sizeof(float);
    vantel::tasks::SampleBudget budget;
    auto load = [&](std::string name, SampleSource source, std::uint64_t generation, std::uint64_t limit) {
        auto [reply, replies] = vantel::pump::ui_msg_queue();
        auto [progress, shown] = vantel_core::chan::channel<LoadProgress>();
        Task task{Task::LoadSample{reply, progress, folder, {M(1)}, name, std::move(source), generation, limit}};
        Outcome out;
        out.log = logged([&] { vantel::tasks::handle(std::move(task), budget); });
        while (auto p = shown.try_recv()) out.progress.push_back(p->v);
        while (auto m = replies.try_recv()) out.replies.push_back(std::move(*m));
        return out;
    };
    const SampleSource entry{SampleSource::Entry{tone_entry(1, "a", embedded_tone())}};
    const SampleSource file{SampleSource::Path{folder / "kick.wav", 1 << 20}};
    const std::uint64_t limit = one + one / 2;
    EXPECT_EQ(load("a", entry, 1, limit).replies.size(), 1u);
    for (const SampleSource& second : {entry, file}) {
        Outcome refused = load("b", second, 1, limit);
        EXPECT_TRUE(refused.replies.empty());
        EXPECT_NE(
            refused.log.find("Failed to load sample 'b': its 0.0 MiB would take the project's samples past 0 MiB"),
            std::string::npos)
            << refused.log;
        ASSERT_FALSE(refused.progress.empty());
        EXPECT_TRUE(std::holds_alternative<std::string>(refused.progress.back()));
    }
    EXPECT_EQ(budget.used, one);
    EXPECT_EQ(load("b", file, 2, limit).replies.size(), 1u) << "a newer world has a budget of its own";
    EXPECT_EQ(budget.used, one);

    // An entry that claims 2^28 frames is refused unread, at the default budget.
    reg::SampleEntry bomb = tone_entry(
        3, "bomb",
        reg::SampleStorage{reg::SampleStorage::Embedded{reg::SampleCodec{reg::SampleCodec::Zstd{3}}, "KLUv/QBYAQAA"}});
    bomb.frames = std::uint64_t{1} << 28;
    bomb.channels = 1;
    Outcome big = load("bomb", SampleSource{SampleSource::Entry{bomb}}, 3, std::uint64_t{512} << 20);
    EXPECT_TRUE(big.replies.empty());
    EXPECT_NE(
        big.log.find("Failed to load sample 'bomb': its 1024.0 MiB would take the project's samples past 512 MiB"),
        std::string::npos)
        << big.log;
    EXPECT_EQ(big.progress.size(), 2u) << "refused before anything was read";
}

// Running out of memory while decoding fails the load with a message; the thread goes on.
TEST(SampleLoad, RunningOutOfMemoryIsAMessageNotAnAbort) {
#ifdef VANTEL_SANITIZED
    GTEST_SKIP() << "the sanitizer's allocator ends the process when memory runs out instead of throwing, and "
                    "needs address space of its own beyond the limit";
#endif
    const fs::path folder = fresh_folder("load_out_of_memory");
    // Ten million frames of silence: 40 MB of floats to decode.
    const auto silence = vantel_dsp::sample::data::SampleData::from_values(
        std::vector<float>(10'000'000, 0.0f), 1, 44100, vantel_dsp::sample::data::BitDepth::I16);
    write_file(folder / "long.wav", codec::encode_wav(silence));
    auto run = vantel_test::run_in_child([&] {
        // Room for what the process holds, not for another decode of that size.
        std::ifstream status("/proc/self/status");
        std::string line;
        rlim_t size = 0;
        while (std::getline(status, line))
            if (line.starts_with("VmSize:")) size = std::stoull(line.substr(7)) * 1024;
        const rlimit limit{size + (16 << 20), size + (16 << 20)};
        ::setrlimit(RLIMIT_AS, &limit);
        auto [reply, replies] = vantel::pump::ui_msg_queue();
        vantel::tasks::handle(Task{Task::LoadSample{reply,
                                                    std::nullopt,
                                                    folder,
                                                    {M(1)},
                                                    "long",
                                                    SampleSource{SampleSource::Path{folder / "long.wav", 1 << 30}},
                                                    1,
                                                    0}});
        if (replies.try_recv()) std::_Exit(3);
    });
    EXPECT_TRUE(run.exited(0)) << run.out << run.err;
    EXPECT_NE(run.out.find("Failed to load sample 'long': there is not enough memory to decode it"), std::string::npos)
        << run.out;
}

namespace {

// A Sampler's settings naming `file`.
std::string sampler_state(const std::string& file) {
    auto m = vantel_dsp::modules::Module::create(K::Sampler, M(0));
    m.set_param(vantel_core::param::ParamId{2}, vantel_core::param::ParamValue::Str{file});
    return m.dump();
}

template <class R>
std::vector<const R*> requests_of(const HandlerRig& rig) {
    std::vector<const R*> out;
    for (const auto& r : rig.requests)
        if (const auto* x = std::get_if<R>(&r.req)) out.push_back(x);
    return out;
}

}  // namespace

TEST(SampleArrival, AProjectsSamplesReachTheirSamplersAndSlotTables) {
    // Sampler 1 plays entry 1; machine 2 has a slot naming the same content and one naming a
    // content no entry holds.
    Project p = project_of({{1, K::Sampler}, {2, K::Machine, 8}, {3, K::Out, 16}}, {});
    const reg::ContentHash missing{0x1234};
    p.modules[1].slot_config = vantel::project::SlotConfigDto{vantel::project::SlotConfigDto::Flat{
        {{"tone", tone_hash(), 1.0f, 0.0f, std::nullopt, false}, {"gone", missing, 1.0f, 0.0f, std::nullopt, false}},
        {}}};
    reg::SampleEntry entry = tone_entry(1, "Tone", embedded_tone(), {M(1), M(2)});
    entry.source_path = "/elsewhere/tone.wav";
    p.sample_entries = {entry};

    HandlerRig rig("arrival", 2, Serve::Test);
    rig.handler.adopt_document(vantel::document::DocumentPath(rig.folder / "song.vntl"), p);
    // A second open before the first's samples are taken: the first world's answers are stale.
    rig.handler.adopt_document(vantel::document::DocumentPath(rig.folder / "song.vntl"), p);
    for (Task& t : rig.waiting()) logged([&] { vantel::tasks::handle(std::move(t)); });
    rig.handler.pump();

    const auto samples = requests_of<vantel::engine::EngineReq::Sample>(rig);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0]->target, M(1));
    EXPECT_EQ(samples[1]->target, M(2));
    for (const auto* s : samples) {
        EXPECT_EQ(s->generation, 2u);
        EXPECT_EQ(s->name, "/elsewhere/tone.wav");
        EXPECT_EQ(s->sample->samples, rig.handler.world().samples.sample_by_hash(tone_hash())->samples);
    }
    const auto configs = requests_of<vantel::engine::EngineReq::SlotConfig>(rig);
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0]->target, M(2));
    ASSERT_EQ(configs[0]->config.slots().size(), 2u);
    EXPECT_NE(configs[0]->config.slots()[0].sample, nullptr);
    EXPECT_EQ(configs[0]->config.slots()[1].sample, nullptr);

    const auto& world = rig.handler.world();
    // The sampler's saved path is what its settings name; the entry is entered as saved.
    EXPECT_EQ(world.params.get_param({M(1), vantel_core::param::ParamId{2}}),
              vantel_core::param::ParamValue(vantel_core::param::ParamValue::Str{"/elsewhere/tone.wav"}));
    ASSERT_NE(world.samples.get_entry_for_module(M(1)), nullptr);
    EXPECT_EQ(world.samples.get_entry_for_module(M(1))->entry_id, reg::EntryId{1});
    // The table still waits for its other sample; a save names it from there.
    EXPECT_TRUE(world.saved_slot_configs.contains(M(2)));
    auto dtos = world.slot_config_dtos();
    EXPECT_EQ(dtos.at(M(2)), *p.modules[1].slot_config);
    // Entering a saved sample is no change to the document.
    EXPECT_FALSE(rig.handler.document().dirty_since);
}

TEST(SampleArrival, ASamplerLoadsItsOwnFileUnlessAnEntryFeedsIt) {
    const fs::path folder = fresh_folder("arrival_own_file");
    const fs::path file = folder / "snare.wav";
    write_file(file, codec::encode_wav(tone()));
    Project p = project_of({{1, K::Sampler, 0, 0, sampler_state(file.string())},
                            {2, K::Sampler, 8, 0, sampler_state(file.string())},
                            {3, K::Sampler, 16, 0, sampler_state((folder / "missing.wav").string())},
                            {4, K::Out, 24}},
                           {});
    p.sample_entries = {tone_entry(1, "Tone", embedded_tone(), {M(2)})};

    {
        HandlerRig rig("arrival_queued", 2, Serve::Test);
        rig.handler.load_world(p);
        std::vector<std::pair<std::string, std::vector<ModuleId>>> queued;
        for (auto& t : rig.waiting()) {
            auto& load = std::get<Task::LoadSample>(t.v);
            queued.emplace_back(load.name, load.targets);
            if (auto* path = std::get_if<SampleSource::Path>(&load.source.v)) {
                EXPECT_EQ(path->path, file);
                EXPECT_EQ(path->max_bytes, std::uint64_t{512} * 1048576u);
            }
        }
        const std::vector<std::pair<std::string, std::vector<ModuleId>>> expected{{"Tone", {}}, {"snare.wav", {M(1)}}};
        EXPECT_EQ(queued, expected);
    }

    HandlerRig rig("arrival_own_file_rig");
    rig.handler.load_world(p);
    rig.handler.settle();
    std::vector<ModuleId> given;
    for (const auto* s : requests_of<vantel::engine::EngineReq::Sample>(rig)) {
        given.push_back(s->target);
        if (s->target == M(1)) {
            EXPECT_EQ(s->name, file.string());
        }
    }
    EXPECT_EQ(given, (std::vector<ModuleId>{M(2), M(1)}));
    const auto* own = rig.handler.world().samples.get_entry_for_module(M(1));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->source_path, file.string());
    // Loading the project's own files is no edit: a quit would rewrite nothing.
    EXPECT_FALSE(rig.handler.document().dirty_since);
}

// The engine stops with the quit; loads "Tasks" answers after that have no one to go to. The
// program's request sink treats a send to a stopped engine as fatal, so none may be made.
TEST(SampleArrival, AnswersAfterTheStopAreDropped) {
    const fs::path folder = fresh_folder("arrival_after_stop");
    write_file(folder / "snare.wav", codec::encode_wav(tone()));
    Project p = project_of(
        {{1, K::Sampler, 0, 0, sampler_state((folder / "snare.wav").string())}, {2, K::Machine, 8}, {3, K::Out, 16}},
        {});
    p.modules[1].slot_config = flat({{"tone", tone_hash(), 1.0f, 0.0f, std::nullopt, false}});
    p.sample_entries = {tone_entry(1, "Tone", embedded_tone(), {M(2)})};
    HandlerRig rig("arrival_after_stop_rig", 2, Serve::Test);
    rig.handler.load_world(p);
    std::vector<Task> loads = rig.waiting();
    ASSERT_EQ(loads.size(), 2u);
    rig.handler.shut_down();
    const std::size_t requests = rig.requests.size(), sent = rig.sent.size();
    for (Task& t : loads) vantel::tasks::handle(std::move(t));
    rig.handler.pump();
    rig.handler.send_assignment();
    EXPECT_EQ(rig.requests.size(), requests);
    EXPECT_EQ(rig.sent.size(), sent);
}

TEST(SampleRender, ADamagedEntryIsLoggedAndTheRenderGoesOn) {
    Project p = project_of({{1, K::Sampler}, {2, K::Sampler, 8}, {3, K::Out, 16}}, {{1, 0, 3, 0}, {2, 0, 3, 1}});
    reg::SampleEntry good = tone_entry(1, "good", embedded_tone(), {M(1)});
    // Padding is exactly what the encoder writes, or the text is refused.
    reg::SampleEntry bad = tone_entry(2, "bad", embedded("QUJD="), {M(2)});
    p.sample_entries = {good, bad};
    const fs::path folder = fresh_folder("render_damaged_sample");
    ASSERT_TRUE(vantel::saved::save_to_file(p, folder / "p.vntl"));

    auto run = run_vantel({"--app-dir", "app", "--render", "out.wav:1", "p.vntl"}, folder);
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("Failed to load sample 'bad': base64 decode: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Failed to load sample 'good'"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(folder / "out.wav"));
}

TEST(SampleArrival, ASlotTableSurvivesSaveOpenSaveOpenAndOnlyTheFileTheOldProjectNamedGoes) {
    // A machine whose one slot plays an F32 sample the save stores at 16 bits: the file's audio
    // differs from the saved hash, which must still find the sample after every reopening.
    const auto f32 = sample_fixtures::tone(300, 2, vantel_dsp::sample::data::BitDepth::F32);
    const reg::ContentHash hash = reg::hash_sample_data(f32.samples);
    Project p = project_of({{1, K::Machine}, {2, K::Out, 8}}, {});
    p.modules[0].slot_config = vantel::project::SlotConfigDto{
        vantel::project::SlotConfigDto::Flat{{{"tone", hash, 1.0f, 0.0f, std::nullopt, false}}, {}}};
    reg::SampleEntry e = reg::SampleEntry::from_sample(reg::EntryId{1}, hash, "tone", f32);
    e.storage = embedded(vantel_dsp::sample::base64::encode(codec::encode_wav(f32)));
    e.consumers = {M(1)};
    e.storage_mode = vantel_dsp::sample::storage::StorageMode::Unpack;
    e.codec_pref = vantel_dsp::sample::storage::CodecPref::Wav;
    p.sample_entries = {e};

    HandlerRig rig("arrival_round_trip");
    const vantel::document::DocumentPath path(rig.folder / "song.vntl");
    const fs::path samples = vantel::project::samples_dir(vantel::project::data_dir(path.path()));
    write_file(samples / "kick.wav", codec::encode_wav(tone()));
    // A file an earlier save wrote, named by the project file on disk and by nothing the open
    // document holds; and a user's file shaped like the program's, which no project names.
    write_file(samples / "old_0000abcd.wav", codec::encode_wav(tone()));
    write_file(samples / "take_00000001.wav", codec::encode_wav(tone()));
    Project on_disk = p;
    reg::SampleEntry old = entry(2, "old", 0xabcd);
    old.storage = reg::SampleStorage{
        reg::SampleStorage::External{reg::SampleCodec{reg::SampleCodec::RawWav{}}, "samples/old_0000abcd.wav"}};
    on_disk.sample_entries.push_back(old);
    ASSERT_TRUE(vantel::saved::save_to_file(on_disk, path.path()));
    rig.handler.adopt_document(path, p);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        rig.handler.settle();
        const auto table = rig.handler.world().slot_configs.flat(M(1));
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->slots.size(), 1u);
        EXPECT_TRUE(table->slots[0].playable());
        EXPECT_TRUE(rig.handler.world().saved_slot_configs.empty());
        rig.handler.dump_project();
        rig.handler.settle();
        auto saved = vantel::saved::load_from_file<Project>(path.path());
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->sample_entries.size(), 1u);
        EXPECT_EQ(saved->sample_entries[0].hash, hash);
        EXPECT_TRUE(std::holds_alternative<reg::SampleStorage::External>(saved->sample_entries[0].storage.v));
        EXPECT_EQ(saved->modules[0].slot_config, p.modules[0].slot_config);
        EXPECT_TRUE(fs::exists(samples / "kick.wav"));
        EXPECT_TRUE(fs::exists(samples / "take_00000001.wav"));
        EXPECT_FALSE(fs::exists(samples / "old_0000abcd.wav"));
        rig.handler.open_document(path);
    }
}

// A save that cannot write the project file (a file-size limit stands in for a full disk) leaves
// the project on disk with every sample file it names; the new sample it wrote may stay.
TEST(TasksSave, AFailedProjectWriteRemovesNoSampleTheOldProjectNames) {
    HandlerRig rig("tasks_failed_keeps_samples");
    const DocumentPath path(rig.folder / "song.vntl");
    const fs::path samples = vantel::project::samples_dir(vantel::project::data_dir(path.path()));
    Project on_disk = project_of({{1, K::Sampler}, {2, K::Out, 8}}, {{1, 0, 2, 0}});
    on_disk.sample_entries = {tone_entry(1, "old",
                                         reg::SampleStorage{reg::SampleStorage::External{
                                             reg::SampleCodec{reg::SampleCodec::RawWav{}}, "samples/old_0000abcd.wav"}},
                                         {M(1)})};
    write_file(samples / "old_0000abcd.wav", codec::encode_wav(tone()));
    ASSERT_TRUE(vantel::saved::save_to_file(on_disk, path.path()));
    const std::string before = read_text(path.path());
    ASSERT_GT(before.size(), 1024u) << "half the project must hold the new sample's file";
    // The open document plays another sample, which the save unpacks beside the old one.
    const auto other = sample_fixtures::tone(64, 1);
    Project now = on_disk;
    reg::SampleEntry e =
        reg::SampleEntry::from_sample(reg::EntryId{1}, reg::hash_sample_data(other.samples), "new", other);
    e.storage = embedded(vantel_dsp::sample::base64::encode(codec::encode_wav(other)));
    e.consumers = {M(1)};
    e.codec_pref = vantel_dsp::sample::storage::CodecPref::Wav;
    now.sample_entries = {e};
    rig.handler.adopt_document(path, now);
    rig.handler.settle();
    vantel::project::SaveSnapshot snapshot = rig.handler.snapshot();
    ASSERT_EQ(snapshot.samples.size(), 1u);

    auto run = vantel_test::run_in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Room for the small sample file, not for the project file.
        const rlim_t room = before.size() / 2;
        const rlimit limit{room, room};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto [reply, replies] = vantel::pump::ui_msg_queue();
        vantel::tasks::handle(Task{Task::SaveProject{std::move(snapshot), reply}});
        auto told = replies.try_recv();
        if (!told || !std::holds_alternative<UiMsg::SaveFailed>(told->v)) std::_Exit(3);
    });
    ASSERT_TRUE(run.exited(0)) << run.out << run.err;
    EXPECT_EQ(read_text(path.path()), before);
    EXPECT_TRUE(fs::exists(samples / "old_0000abcd.wav"));
}
