// Audio files dropped on slot tables and key zones: what one loader makes of a batch, what the
// pump does with the table it sends back, a project's kit filled as its samples arrive, and the
// preview notes the keys play on the KeyPoly panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/scoped_log_filter.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel/file_drop/slot_loader.hpp"
#include "vantel_dsp/sample/codec.hpp"
#include "vantel_dsp/sample/registry.hpp"

namespace {

namespace fs = std::filesystem;
namespace st = vantel_dsp::sample::slot_table;
namespace reg = vantel_dsp::sample::registry;
using namespace vantel_test;
using vantel::file_drop::AudioDropTarget;
using vantel::file_drop::SlotDropBatch;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_dsp::WorkerMessage;
using vantel_dsp::sample::data::BitDepth;
using vantel_dsp::sample::data::SampleData;
using vantel_dsp::sample::data::SharedSample;

SampleData level(std::size_t frames, float value) {
    return SampleData::from_values(std::vector<float>(frames, value), 1, 44100, BitDepth::I16);
}

void write_wav(const fs::path& path, std::size_t frames, float value = 0.5f) {
    const auto bytes = vantel_dsp::sample::codec::encode_wav(level(frames, value));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Four named slots over samples of 1 to 4 frames, a choke group beside them.
st::SlotTable four_slots() {
    st::SlotTable t;
    for (std::size_t i = 0; i < 4; ++i)
        t.slots.push_back(st::Slot::make("old" + std::to_string(i), level(i + 1, 0.25f).into_arc()));
    t.groups = {{"hats", {st::ChokeAction::Cut{}}}};
    return t;
}

st::SlotConfig flat(st::SlotTable t) {
    return st::SlotConfig{st::SlotConfig::Flat{std::make_shared<const st::SlotTable>(std::move(t))}};
}

// What a run logged under `vantel::file_drop`.
std::string logged(const std::function<void()>& run) {
    vantel_core::log::Filter filter;
    filter.set({"vantel::file_drop", vantel_core::log::Level::Info});
    ScopedLogFilter scoped(filter);
    ::testing::internal::CaptureStdout();
    run();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// A folder of dropped files: a.wav (10 frames), b.wav (20), c.wav (30), a file that is not
// audio, and a name that is not valid text (40 frames).
struct Files {
    fs::path folder = fresh_folder("slot_drop_files");
    fs::path a = folder / "a.wav", b = folder / "b.wav", c = folder / "c.wav";
    fs::path junk = folder / "junk.wav", odd = folder / "k\xff.wav";
    Files() {
        write_wav(a, 10), write_wav(b, 20), write_wav(c, 30), write_wav(odd, 40);
        std::ofstream(junk) << "not a sound";
    }
};

// One batch through the loader, by target: onto pad 5 of four slots it grows the table to 8
// with slot 4 left default; appended the files follow the last slot; on key zones they make a
// configuration of their own; a file that fails is told and left out, one without a name that is
// text is "sample"; a batch of failures makes nothing.
TEST(SlotDrop, TheConfigurationOneBatchMakes) {
    const Files f;
    const st::SlotTable four = four_slots();
    const std::uint64_t limit = 512u * 1'048'576u;
    struct Row {
        std::string what;
        AudioDropTarget target;
        std::vector<fs::path> files;
        // The slots' names and frame counts (0: no sample); none for nothing made.
        std::optional<std::vector<std::pair<std::string, std::uint64_t>>> slots;
        int warnings = 0;
    };
    const std::vector<std::pair<std::string, std::uint64_t>> kept{{"old0", 1}, {"old1", 2}, {"old2", 3}, {"old3", 4}};
    auto with = [&](std::vector<std::pair<std::string, std::uint64_t>> more, bool gap) {
        auto out = kept;
        if (gap) out.emplace_back("", 0);
        out.insert(out.end(), more.begin(), more.end());
        return out;
    };
    const std::vector<Row> rows = {
        {"pad 5 of four slots",
         {AudioDropTarget::Cell{5}},
         {f.a, f.b, f.c},
         with({{"a.wav", 10}, {"b.wav", 20}, {"c.wav", 30}}, true)},
        {"off the pads",
         {AudioDropTarget::Append{}},
         {f.a, f.b, f.c},
         with({{"a.wav", 10}, {"b.wav", 20}, {"c.wav", 30}}, false)},
        {"over pad 2",
         {AudioDropTarget::Cell{1}},
         {f.c},
         std::vector<std::pair<std::string, std::uint64_t>>{{"old0", 1}, {"c.wav", 30}, {"old2", 3}, {"old3", 4}}},
        {"on key zones",
         {AudioDropTarget::Keyzone{}},
         {f.a, f.b, f.c},
         std::vector<std::pair<std::string, std::uint64_t>>{{"a.wav", 10}, {"b.wav", 20}, {"c.wav", 30}}},
        {"a failure among them",
         {AudioDropTarget::Append{}},
         {f.junk, f.odd, f.folder / "gone.wav"},
         with({{"sample", 40}}, false),
         2},
        {"nothing loads", {AudioDropTarget::Keyzone{}}, {f.junk, f.folder / "gone.wav"}, std::nullopt, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::optional<st::SlotConfig> made;
        const std::string log = logged([&] {
            made = vantel::file_drop::load_slot_drop({row.target, row.files}, limit, &four);
        });
        std::size_t warnings = 0;
        for (std::size_t at = log.find("Failed to load \""); at != std::string::npos;
             at = log.find("Failed to load \"", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, static_cast<std::size_t>(row.warnings)) << log;
        if (row.warnings) {
            EXPECT_NE(log.find("Failed to load \"" + f.junk.string() + "\": "), std::string::npos) << log;
        }
        ASSERT_EQ(made.has_value(), row.slots.has_value());
        if (!made) continue;
        const bool zones = std::holds_alternative<AudioDropTarget::Keyzone>(row.target.v);
        EXPECT_EQ(made->addressing(), zones ? st::SlotAddressing::Keyzone : st::SlotAddressing::Flat);
        const auto& slots = made->slots();
        ASSERT_EQ(slots.size(), row.slots->size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            EXPECT_EQ(slots[i].name, (*row.slots)[i].first) << i;
            EXPECT_EQ(slots[i].sample ? slots[i].sample->frames : 0u, (*row.slots)[i].second) << i;
        }
        if (zones) {
            const auto& config = *std::get<st::SlotConfig::Keyzone>(made->v).config;
            EXPECT_EQ(config.zones_of(0).size(), 3u);
        } else {
            const auto& table = *std::get<st::SlotConfig::Flat>(made->v).table;
            EXPECT_EQ(table.groups, four.groups);
            // The kept slots share their samples with the table they came from.
            EXPECT_EQ(table.slots[0].sample, four.slots[0].sample);
        }
    }
    EXPECT_EQ(four.slots.size(), 4u) << "the table the batch started from is left as it was";
}

// A patch of a Roller (5) holding four slots, a KeyzoneSampler (6) holding two zones and a Sin
// (7), handed to the engine; drops land on a panel's centre.
struct DropRig : HandlerRig {
    Files f;
    DropRig() : HandlerRig("slot_drop", 2, Serve::Test) {
        handler.load_world(project_of({{5, K::Roller, 0, 0}, {6, K::KeyzoneSampler, 0, 40}, {7, K::Sin, 60, 0}}, {}));
        handler.install_slot_config(M(5), flat(four_slots()));
        std::vector<std::pair<std::string, SharedSample>> two{{"x", level(5, 0.1f).into_arc()},
                                                              {"y", level(6, 0.1f).into_arc()}};
        handler.install_slot_config(
            M(6), st::SlotConfig{st::SlotConfig::Keyzone{
                      std::make_shared<const st::KeyzoneConfig>(st::KeyzoneConfig::scattered(std::move(two)))}});
        requests.clear();
        (void)waiting();
        handler.document().dirty_since.reset();
    }

    void drop(std::uint64_t module, const std::vector<fs::path>& files) {
        const auto r = *handler.world().panels.at(M(module)).rect();
        const auto pan = handler.view().pan;
        handler.drop_aim = {r.x + r.w / 2.0f - pan.x, r.y + r.h / 2.0f - pan.y};
        for (const fs::path& p : files) handler.on_file_dropped(p);
    }
    const st::SlotConfig* config(std::uint64_t module) { return handler.world().slot_configs.get(M(module)); }
    std::vector<std::string> names(std::uint64_t module) {
        std::vector<std::string> out;
        if (const auto* c = config(module))
            for (const auto& s : c->slots()) out.push_back(s.name);
        return out;
    }
    // Pumps frames until `done` holds (five seconds at most).
    bool pump_until(const std::function<bool()>& done) {
        for (int i = 0; i < 2500; ++i) {
            handler.pump();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::vector<const vantel::engine::EngineReq::SlotConfig*> slot_requests(std::uint64_t module) {
        std::vector<const vantel::engine::EngineReq::SlotConfig*> out;
        for (const auto& r : requests)
            if (const auto* s = std::get_if<vantel::engine::EngineReq::SlotConfig>(&r.req))
                if (s->target == M(module)) out.push_back(s);
        return out;
    }
};

// Files dropped off a Roller's pads come back as its table with them appended: installed, its
// samples registered for the module, sent to the engine, the document changed. On key zones the
// loaded files replace the zones whole.
TEST(SlotDrop, ALoadedTableIsInstalledRegisteredAndSent) {
    DropRig r;
    r.drop(5, {r.f.a, r.f.b, r.f.c});
    r.drop(6, {r.f.c, r.f.junk, r.f.b, r.f.a});
    ASSERT_TRUE(r.pump_until([&] { return r.names(5).size() == 7 && r.names(6).size() == 3; }));
    EXPECT_EQ(r.names(5), (std::vector<std::string>{"old0", "old1", "old2", "old3", "a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(r.names(6), (std::vector<std::string>{"c.wav", "b.wav", "a.wav"}));
    EXPECT_EQ(r.config(6)->addressing(), st::SlotAddressing::Keyzone);
    EXPECT_TRUE(r.handler.document().dirty_since);
    for (std::uint64_t m : {5u, 6u}) {
        SCOPED_TRACE(m);
        const auto sent = r.slot_requests(m);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]->generation, r.handler.generation());
        EXPECT_EQ(sent[0]->config.slots().size(), r.config(m)->slots().size());
        EXPECT_EQ(sent[0]->config.slots().back().sample, r.config(m)->slots().back().sample) << "shared, not copied";
        // Every dropped sample is the module's in the registry, so a save stores it; the same
        // file dropped on both modules is one entry.
        const auto& samples = r.handler.world().samples;
        for (const auto& s : r.config(m)->slots()) {
            if (!s.name.ends_with(".wav")) continue;
            const reg::ContentHash h = samples.hash_of(*s.sample);
            const auto entry = std::find_if(samples.entries().begin(), samples.entries().end(),
                                            [&](const auto& e) { return e.second.hash == h; });
            ASSERT_NE(entry, samples.entries().end()) << s.name;
            EXPECT_NE(std::find(entry->second.consumers.begin(), entry->second.consumers.end(), M(m)),
                      entry->second.consumers.end())
                << s.name;
        }
    }
}

// Two batches on one module in two frames, the second dropped while the first still loads: the
// second starts from the first one's table once that is installed, so both files stay.
TEST(SlotDrop, ASecondDropOnALoadingModuleKeepsTheFirst) {
    DropRig r;
    r.drop(5, {r.f.a});
    r.handler.pump();
    r.drop(5, {r.f.b});
    r.handler.pump();
    r.drop(5, {r.f.c});
    ASSERT_TRUE(r.pump_until([&] { return r.names(5).size() == 7; })) << r.names(5).size();
    EXPECT_EQ(r.names(5), (std::vector<std::string>{"old0", "old1", "old2", "old3", "a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(r.slot_requests(5).size(), 3u);
}

// A table for a module not handed to the engine yet goes into the module's object, which carries
// it into the next assignment: no request.
TEST(SlotDrop, AStagedModuleTakesItsTableWithoutARequest) {
    DropRig r;
    r.handler.world().registry.insert(vantel_dsp::modules::Module::create(K::Machine, M(8)));
    vantel::pump::send(*r.ui, vantel::pump::UiMsg{vantel::pump::UiMsg::SlotConfig{0, flat(four_slots()),
                                                                                  r.handler.generation(), M(8)}});
    r.handler.pump();
    EXPECT_NE(r.handler.world().registry.staged_mut(M(8)), nullptr);
    ASSERT_NE(r.config(8), nullptr);
    EXPECT_EQ(r.names(8).size(), 4u);
    EXPECT_TRUE(r.slot_requests(8).empty());
    EXPECT_TRUE(r.handler.document().dirty_since);
}

// A table loaded for a world since replaced, or for a module since removed, changes nothing: not
// the module of the same id in the new world, not the registry, not the document.
TEST(SlotDrop, ATableForAnotherWorldOrAGoneModuleIsDropped) {
    for (const char* when : {"before the loader starts", "while it loads", "a message of the old world", "removed"}) {
        SCOPED_TRACE(when);
        DropRig r;
        const std::string w = when;
        const std::uint64_t old = r.handler.generation();
        r.drop(5, {r.f.a});
        // The pump that starts a loader also takes what the loaders sent, so a quick load can be
        // installed by that pump: the module is removed before it, and its loader still runs.
        if (w != "before the loader starts" && w != "removed") r.handler.pump();
        if (w == "removed") {
            r.handler.world().registry.remove(M(5));
        } else {
            r.handler.load_world(project_of({{5, K::Roller, 0, 0}}, {}));
            r.handler.install_slot_config(M(5), flat(four_slots()));
        }
        if (w == "a message of the old world")
            vantel::pump::send(
                *r.ui, vantel::pump::UiMsg{vantel::pump::UiMsg::SlotConfig{0, flat(st::SlotTable{}), old, M(5)}});
        r.requests.clear();
        r.handler.document().dirty_since.reset();
        for (int i = 0; i < 100; ++i) {
            r.handler.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(r.names(5).size(), 4u);
        EXPECT_TRUE(r.slot_requests(5).empty());
        EXPECT_FALSE(r.handler.document().dirty_since);
    }
}

// A project's kit of 16 slots over 3 samples is installed once per arriving sample, each time
// with more slots filled, and leaves the pending restored tables after the last; the arrivals
// are no edit.
TEST(SlotDrop, AKitIsInstalledOncePerArrivingSample) {
    HandlerRig rig("slot_drop_kit", 2, Serve::Test);
    std::vector<SharedSample> samples;
    std::vector<reg::SampleEntry> entries;
    for (std::size_t i = 0; i < 3; ++i) {
        samples.push_back(level(8 + i, 0.5f).into_arc());
        const reg::ContentHash h = reg::hash_sample_data(samples.back()->samples);
        entries.push_back(
            reg::SampleEntry::from_sample(reg::EntryId{i + 1}, h, "s" + std::to_string(i), *samples.back()));
        entries.back().consumers = {M(3)};
    }
    Project p = project_of({{3, K::Machine}}, {});
    st::SlotConfigDto::Flat kit;
    for (std::size_t s = 0; s < 16; ++s)
        kit.slots.push_back(st::SlotDto{"pad", entries[s % 3].hash, 1.0f, 0.0f, std::nullopt, false});
    p.modules[0].slot_config = st::SlotConfigDto{kit};
    p.sample_entries = entries;
    rig.handler.load_world(std::move(p));
    rig.requests.clear();
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        vantel::pump::send(*rig.ui, vantel::pump::UiMsg{vantel::pump::UiMsg::SampleLoaded{entries[i], samples[i],
                                                                                          rig.handler.generation()}});
        rig.handler.pump();
        std::size_t installs = 0;
        for (const auto& r : rig.requests)
            if (const auto* s = std::get_if<vantel::engine::EngineReq::SlotConfig>(&r.req)) {
                ++installs;
                // The first sample fills six pads, each later one five more.
                std::size_t filled = 0;
                for (const auto& slot : s->config.slots()) filled += slot.sample != nullptr;
                EXPECT_EQ(filled, 6u + 5u * (installs - 1)) << installs;
            }
        EXPECT_EQ(installs, i + 1);
        EXPECT_EQ(rig.handler.world().saved_slot_configs.contains(M(3)), i < 2);
    }
    EXPECT_FALSE(rig.handler.document().dirty_since);
}

// A sample the user gave a Sampler is an edit when it arrives; the project's own file arriving
// as it opens is none. Either way the Sampler names and plays it.
TEST(SlotDrop, AGivenSamplersFileIsAnEditWhenItArrives) {
    for (const bool edit : {true, false}) {
        SCOPED_TRACE(edit);
        HandlerRig rig("slot_drop_sampler", 2, Serve::Test);
        rig.handler.load_world(project_of({{4, K::Sampler}}, {}));
        rig.handler.document().dirty_since.reset();
        rig.requests.clear();
        vantel::pump::send(*rig.ui, vantel::pump::UiMsg{vantel::pump::UiMsg::SampleForModule{
                                        "kick.wav", "/music/kick.wav", level(16, 0.5f).into_arc(),
                                        rig.handler.generation(), M(4), edit}});
        rig.handler.pump();
        EXPECT_EQ(rig.handler.document().dirty_since.has_value(), edit);
        EXPECT_EQ(rig.handler.world().params.get_param({M(4), ParamId{2}}),
                  std::optional(ParamValue{ParamValue::Str{"/music/kick.wav"}}));
        ASSERT_EQ(rig.requests.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<vantel::engine::EngineReq::Sample>(rig.requests[0].req));
    }
}

// A preview key presses its note on every KeyPoly panel and releases it there, as parameter 128 +
// note through the router to the module's worker, in ascending id; a Clock listening to the keys
// and any other module hear nothing; nothing is recomputed and nothing is an edit.
TEST(SlotDrop, PreviewNotesReachTheKeyPolyPanelsOnly) {
    std::vector<vantel_core::chan::Receiver<WorkerMessage>> controls;
    vantel::MyWindowHandler::ViewLinks views;
    // One worker: the order the writes were sent in is the order its queue holds.
    auto [tx, rx] = vantel_core::chan::channel<WorkerMessage>();
    views.controls.push_back(std::move(tx));
    controls.push_back(std::move(rx));
    HandlerRig rig("slot_drop_notes", 1, Serve::Test, vantel_test_support::kRate, std::move(views));
    auto& h = rig.handler;
    h.load_world(
        project_of({{9, K::KeyPoly, 0, 0}, {2, K::Clock, 0, 40}, {4, K::KeyPoly, 60, 0}, {6, K::Sin, 60, 40}}, {}));
    h.world().panels.at(M(2)).keyboard_listener = true;
    const std::size_t assignments = rig.sent.size();
    h.document().dirty_since.reset();
    auto notes = [&] {
        std::vector<std::tuple<std::uint64_t, std::uint64_t, float>> out;
        for (auto& rx : controls)
            while (auto m = rx.try_recv())
                if (const auto* p = std::get_if<WorkerMessage::Param>(&m->v))
                    out.emplace_back(p->module.value, p->param.value, std::get<ParamValue::F32>(p->value.v).value);
        return out;
    };
    (void)notes();
    const auto key = vantel::input::KeyCode::KeyZ;
    const auto note = h.files().keymap.value().preview_note(key);
    ASSERT_TRUE(note);
    h.on_key_down_impl(key, U'z', false);
    using Row = std::tuple<std::uint64_t, std::uint64_t, float>;
    EXPECT_EQ(notes(), (std::vector<Row>{{4, 128u + *note, 1.0f}, {9, 128u + *note, 1.0f}}));
    h.on_key_up_impl(key, U'z');
    EXPECT_EQ(notes(), (std::vector<Row>{{4, 128u + *note, 0.0f}, {9, 128u + *note, 0.0f}}));
    h.pump();
    EXPECT_EQ(rig.sent.size(), assignments);
    EXPECT_FALSE(h.has_pending());
    EXPECT_FALSE(h.document().dirty_since);
}

}  // namespace
