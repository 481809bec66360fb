// The hand-over of the recomputed graph as a handler that plays through a device does it: the
// writes a shape change keeps back ride the next Assign, a device transition holds the graph, the
// writes and the tasks back until its outcome, which releases them in order (Assign, one Watch
// per worker, the writes), and the audio configuration request asks for a new buffer size alone
// or for a new crew whose graph is prepared before it goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "audio_fakes.hpp"
#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "small_song.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel/audio/owner.hpp"
#include "vantel/engine/run/crew.hpp"
#include "vantel/engine/suspended.hpp"

using namespace vantel_test;
using vantel::MyWindowHandler;
using vantel::audio::runtime::AudioOutcome;
using vantel::engine::BufferFrames;
using vantel::engine::EngineReq;
using vantel::engine::PreparedAssignment;
using vantel::engine::TransitionId;
using vantel::engine::count::WorkerCount;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_dsp::WorkerMessage;

namespace {

// One thing the handler sent down the engine's request queue, in order.
using Sent = std::variant<std::unique_ptr<PreparedAssignment>, EngineReq>;

// A handler that plays through a device: an "Audio" thread over a fake engine and a fake output
// layer (whose own reports go nowhere: the test posts the outcomes it wants), two workers with a
// control queue each, its tasks left on their channel for the test.
struct DeviceRig {
    std::filesystem::path folder;
    vantel_core::paths::Paths paths;
    std::vector<Sent> sent;
    std::vector<vantel_core::chan::Receiver<WorkerMessage>> controls;
    std::optional<vantel::tasks::TaskReceiver> tasks;
    std::optional<vantel::pump::UiSender> ui;
    std::uint64_t stream = 0;
    MyWindowHandler handler;

    explicit DeviceRig(const std::string& name)
        : folder(fresh_folder(name)), paths(vantel_core::paths::Paths::rooted(folder)), handler(make()) {}

    std::vector<WorkerMessage> drained(std::size_t worker) {
        std::vector<WorkerMessage> out;
        while (auto m = controls[worker].try_recv()) out.push_back(std::move(*m));
        return out;
    }
    std::size_t waiting_tasks() {
        std::size_t n = 0;
        while (tasks->try_recv()) ++n;
        return n;
    }
    vantel::config::Engine& settings() { return handler.files().settings.edit().engine; }
    // The audio runtime reports the transition carried out, with a crew when it made one.
    void resumed(TransitionId transition, BufferFrames buffer,
                 std::optional<vantel::engine::CrewConfiguration> crew = std::nullopt) {
        AudioOutcome o{AudioOutcome::Resumed{buffer,
                                             vantel::engine::DecimatorHistory::Retained,
                                             vantel::engine::StreamId{++stream},
                                             {},
                                             std::nullopt,
                                             {},
                                             nullptr,
                                             transition}};
        if (crew)
            std::get<AudioOutcome::Resumed>(o.value).crew =
                std::make_unique<vantel::engine::CrewReceiptOf>(std::move(*crew));
        vantel::pump::send(
            *ui, vantel::pump::UiMsg{vantel::pump::UiMsg::Audio{std::make_shared<AudioOutcome>(std::move(o))}});
    }

private:
    MyWindowHandler make() {
        auto [ui_sender, ui_receiver] = vantel::pump::ui_msg_queue();
        ui.emplace(ui_sender);
        auto [task_sender, task_receiver] = vantel::tasks::task_queue();
        tasks.emplace(std::move(task_receiver));
        std::vector<vantel::engine::router::ControlSender> senders;
        for (int i = 0; i < 2; ++i) {
            auto [tx, rx] = vantel_core::chan::channel<WorkerMessage>();
            senders.push_back(std::move(tx));
            controls.push_back(std::move(rx));
        }
        vantel::SavedFiles files = HandlerRig::files_in(paths);
        files.settings.edit().engine.threads = WorkerCount::of(2);
        files.settings.edit().engine.buffer_frames = BufferFrames::N1024;
        vantel::audio::AudioOptions options;
        options.host = std::make_unique<audio::FakeHost>(std::make_shared<audio::Layer>());
        auto engine = audio::EngineRig::make();
        return MyWindowHandler(MyWindowHandler::Seed{
            .sink = [this](std::unique_ptr<PreparedAssignment> p) { sent.emplace_back(std::move(p)); },
            .requests = [this](EngineReq r) { sent.emplace_back(std::move(r)); },
            .ui_sender = std::move(ui_sender),
            .ui_receiver = std::move(ui_receiver),
            .tasks = std::move(task_sender),
            .paths = paths,
            .files = std::move(files),
            .crew = 2,
            .headless = false,
            .engine_rate = 48000.0f,
            .audio = vantel::audio::AudioOwner::start(
                std::move(engine.engine), BufferFrames::N1024, [](AudioOutcome) {}, std::move(options)),
            .views = {{}, vantel::engine::watch::Pool::with_room(4096, 0, 8), std::move(senders)},
        });
    }
};

// What was sent, one letter each: A an Assign, W a Watch, E an early write, R a reconfiguration,
// ? anything else.
std::string kinds(const std::vector<Sent>& sent, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < sent.size(); ++i) {
        const auto* req = std::get_if<EngineReq>(&sent[i]);
        if (!req) {
            out += 'A';
            continue;
        }
        out += std::holds_alternative<EngineReq::Watch>(req->req)         ? 'W'
               : std::holds_alternative<EngineReq::EarlyWrite>(req->req)  ? 'E'
               : std::holds_alternative<EngineReq::Reconfigure>(req->req) ? 'R'
                                                                          : '?';
    }
    return out;
}

template <class R>
R& request(std::vector<Sent>& sent, std::size_t i) {
    return std::get<R>(std::get<EngineReq>(sent.at(i)).req);
}
PreparedAssignment& assignment(std::vector<Sent>& sent, std::size_t i) {
    return *std::get<std::unique_ptr<PreparedAssignment>>(sent.at(i));
}

ModuleId only(const vantel::MyWindowHandler& h, ModuleDiscriminants kind) {
    const auto ids = h.world().registry.ids_of(kind);
    EXPECT_EQ(ids.size(), 1u);
    return ids.empty() ? ModuleId{} : ids.front();
}

ParamValue::F32 f32(float v) { return ParamValue::F32{v}; }

}  // namespace

// A new buffer size alone: one request without a crew, nothing recomputed. Until its outcome
// the graph of an edit, the writes and the tasks wait; the outcome releases the edit's Assign,
// then one Watch per worker, then the writes in the order they were made.
TEST(HandOver, ABufferChangeHoldsEverythingBackUntilItsOutcome) {
    DeviceRig rig("handover-buffer");
    rig.handler.load_world(std::nullopt);
    ASSERT_EQ(kinds(rig.sent), "A");
    const ModuleId attn = only(rig.handler, K::Attn);

    rig.handler.pump();
    EXPECT_EQ(kinds(rig.sent), "A") << "the settings are what the device runs";
    rig.settings().buffer_frames = BufferFrames::N256;
    rig.handler.pump();
    ASSERT_EQ(kinds(rig.sent), "AR");
    auto& asked = request<EngineReq::Reconfigure>(rig.sent, 1);
    EXPECT_EQ(asked.buffer, static_cast<std::uint8_t>(BufferFrames::N256));
    EXPECT_EQ(asked.crew, nullptr);
    EXPECT_FALSE(rig.handler.has_pending()) << "a buffer change recomputes nothing";
    const TransitionId first = asked.transition;
    rig.handler.pump();
    EXPECT_EQ(kinds(rig.sent), "AR") << "one request at a time";

    // During the cut: an edit, two writes and a task, none of which goes anywhere yet.
    rig.handler.recompute_graph_for(rig.handler.crew());
    const std::pair<ParamId, ParamValue> quiet{ParamId{0}, f32(0.25f)}, loud{ParamId{0}, f32(0.75f)};
    rig.handler.write_display_params(attn, std::span(&quiet, 1));
    rig.handler.write_display_params(attn, std::span(&loud, 1));
    auto [ack, acked] = vantel_core::chan::bounded1<vantel_core::Unit>();
    rig.handler.defer_task(vantel::tasks::Task{vantel::tasks::Task::Settle{std::move(ack)}});
    rig.handler.pump();
    EXPECT_EQ(kinds(rig.sent), "AR");
    EXPECT_TRUE(rig.drained(0).empty());
    EXPECT_TRUE(rig.drained(1).empty());
    EXPECT_EQ(rig.waiting_tasks(), 0u);
    EXPECT_EQ(rig.handler.world().params.get_param({attn, ParamId{0}}), ParamValue{f32(0.75f)}) << "stored at once";

    rig.resumed(first, BufferFrames::N256);
    rig.handler.pump();
    ASSERT_EQ(kinds(rig.sent), "ARAWWEE");
    for (std::size_t w = 0; w < 2; ++w) {
        const auto& watch = request<EngineReq::Watch>(rig.sent, 3 + w);
        EXPECT_EQ(watch.worker, w);
        EXPECT_EQ(watch.generation, rig.handler.generation());
    }
    const auto owner = rig.handler.destinations().at(attn).worker;
    for (const auto& [i, value] : {std::pair{5, 0.25f}, std::pair{6, 0.75f}}) {
        const auto& e = request<EngineReq::EarlyWrite>(rig.sent, static_cast<std::size_t>(i));
        EXPECT_EQ(e.generation, rig.handler.generation());
        const auto& p = std::get<WorkerMessage::Param>(e.message.v);
        EXPECT_EQ(p.module, attn);
        EXPECT_EQ(p.value, ParamValue{f32(value)});
    }
    ASSERT_TRUE(owner);
    EXPECT_EQ(rig.waiting_tasks(), 1u);

    // The device runs what is configured: nothing more is asked. A later change is asked for
    // under a newer identity, and writes go straight to the workers again.
    rig.handler.pump();
    EXPECT_EQ(kinds(rig.sent, 7), "");
    rig.handler.write_display_params(attn, std::span(&quiet, 1));
    EXPECT_EQ(rig.drained(*owner).size(), 1u);
    rig.settings().buffer_frames = BufferFrames::N512;
    rig.handler.pump();
    ASSERT_EQ(kinds(rig.sent, 7), "R");
    EXPECT_GT(request<EngineReq::Reconfigure>(rig.sent, 7).transition, first);
}

// An outcome for another transition leaves the gate closed. The one asked for, with nothing
// edited meanwhile, releases the watch sets and the held writes without an Assign.
TEST(HandOver, OnlyTheTransitionAskedForReleasesWhatWasHeld) {
    DeviceRig rig("handover-no-edit");
    rig.handler.load_world(std::nullopt);
    const ModuleId attn = only(rig.handler, K::Attn);
    rig.settings().buffer_frames = BufferFrames::N256;
    rig.handler.pump();
    ASSERT_EQ(kinds(rig.sent), "AR");
    const TransitionId asked = request<EngineReq::Reconfigure>(rig.sent, 1).transition;
    const std::pair<ParamId, ParamValue> quiet{ParamId{0}, f32(0.25f)};
    rig.handler.write_display_params(attn, std::span(&quiet, 1));

    rig.resumed(TransitionId{asked.value + 1000}, BufferFrames::N256);
    rig.handler.pump();
    EXPECT_EQ(kinds(rig.sent), "AR");
    rig.resumed(asked, BufferFrames::N256);
    rig.handler.pump();
    EXPECT_EQ(kinds(rig.sent), "ARWWE");
    EXPECT_TRUE(rig.drained(0).empty());
    EXPECT_TRUE(rig.drained(1).empty());
}

// A headless handler keeps its engine on its own thread: whatever the settings say, it asks for
// no reconfiguration.
TEST(HandOver, WithoutADeviceNothingIsAsked) {
    HandlerRig rig("handover-headless");
    rig.handler.load_world(std::nullopt);
    rig.handler.files().settings.edit().engine.buffer_frames = BufferFrames::N256;
    rig.handler.files().settings.edit().engine.threads = WorkerCount::of(3);
    rig.handler.pump();
    rig.handler.request_audio_configuration();
    EXPECT_TRUE(rig.requests.empty());
    EXPECT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(rig.handler.crew(), 2u);
}

// A new worker count: the graph is recomputed for it and prepared into the crew, every old
// worker's queue is cut, and no Assign goes out. The outcome's crew is adopted, which recomputes
// once more; its Assign goes first, then a Watch for each of the three workers.
TEST(HandOver, AWorkerCountChangeSendsItsGraphInsideTheCrew) {
    DeviceRig rig("handover-crew");
    rig.handler.load_world(std::nullopt);
    rig.settings().threads = WorkerCount::of(3);
    rig.handler.pump();
    ASSERT_EQ(kinds(rig.sent), "AR");
    auto& asked = request<EngineReq::Reconfigure>(rig.sent, 1);
    EXPECT_EQ(asked.buffer, static_cast<std::uint8_t>(BufferFrames::N1024));
    ASSERT_NE(asked.crew, nullptr);
    EXPECT_EQ(asked.crew->size.count(), 3u);
    EXPECT_EQ(asked.crew->fences.size(), 2u);
    ASSERT_NE(asked.crew->target, nullptr);
    EXPECT_EQ(asked.crew->target->workers.size(), 3u);
    EXPECT_EQ(asked.crew->target->generation, rig.handler.generation());
    EXPECT_TRUE(asked.crew->target->arrivals.empty()) << "the modules are in the engine already";
    EXPECT_FALSE(rig.handler.has_pending()) << "the crew took the graph";
    EXPECT_EQ(rig.handler.crew(), 2u) << "until the crew is adopted";
    for (std::size_t w = 0; w < 2; ++w) {
        const auto got = rig.drained(w);
        ASSERT_EQ(got.size(), 1u) << w;
        EXPECT_TRUE(std::holds_alternative<WorkerMessage::Cut>(got[0].v)) << w;
    }

    auto [tx, rx] = vantel_core::chan::channel<WorkerMessage>();
    vantel::engine::CrewConfiguration crew;
    crew.controls.push_back(std::move(tx));
    crew.routing = asked.crew->target->owners;
    crew.size = WorkerCount::of(3);
    crew.previous = WorkerCount::of(2);
    rig.resumed(asked.transition, BufferFrames::N1024, std::move(crew));
    rig.handler.pump();
    EXPECT_EQ(rig.handler.crew(), 3u);
    ASSERT_EQ(kinds(rig.sent), "ARAWWW");
    EXPECT_EQ(assignment(rig.sent, 2).workers.size(), 3u);
    for (std::size_t w = 0; w < 3; ++w) EXPECT_EQ(request<EngineReq::Watch>(rig.sent, 3 + w).worker, w);
    rig.handler.pump();
    EXPECT_EQ(kinds(rig.sent, 6), "") << "the crew runs what is configured";
}

// A write that changes a module's shape (the Unison's copies) is stored and kept for the next
// assignment, which the recomputation leaves pending, instead of going to the worker; one that
// changes no shape goes to the worker at once and recomputes nothing. Two recomputations before
// the frame's hand-over give one Assign, carrying every write held back.
TEST(HandOver, AShapeChangingWriteRidesTheNextAssign) {
    DeviceRig rig("handover-unison");
    rig.handler.load_world(project_of({{1, K::Sin}, {2, K::Unison}, {3, K::Out}}, {{1, 0, 2, 0}, {2, 0, 3, 0}}));
    ASSERT_EQ(kinds(rig.sent), "A");
    const auto owner = rig.handler.destinations().at(M(2)).worker;
    ASSERT_TRUE(owner);

    const std::pair<ParamId, ParamValue> detune{ParamId{1}, f32(0.5f)};
    rig.handler.write_display_params(M(2), std::span(&detune, 1));
    EXPECT_FALSE(rig.handler.has_pending());
    EXPECT_EQ(rig.drained(*owner).size(), 1u);

    const std::vector<std::pair<ParamId, ParamValue>> copies{{ParamId{0}, ParamValue::U8{5}},
                                                             {ParamId{0}, ParamValue::U8{6}}};
    rig.handler.write_display_params(M(2), copies);
    EXPECT_TRUE(rig.handler.has_pending());
    EXPECT_TRUE(rig.drained(*owner).empty()) << "the worker's module keeps its old shape until the Assign";
    rig.handler.pump();
    ASSERT_EQ(kinds(rig.sent), "AA");
    const PreparedAssignment& a = assignment(rig.sent, 1);
    const auto& held = a.workers.at(*owner)->early_writes;
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[1].first, M(2));
    EXPECT_EQ(std::get<vantel::engine::ModuleWrite::Param>(held[1].second.v).value, ParamValue{ParamValue::U8{6}});
    EXPECT_EQ(a.workers.at(*owner)->lane_shapes.at(M(2)).unison, 6u);
    rig.handler.pump();
    EXPECT_EQ(kinds(rig.sent), "AA") << "the writes went with it";
}

// With nothing pending and no transition, a hand-over sends nothing to the engine, but the
// tasks that waited for it go.
TEST(HandOver, TasksGoEvenWithoutAnAssignment) {
    DeviceRig rig("handover-tasks");
    rig.handler.load_world(std::nullopt);
    auto [ack, acked] = vantel_core::chan::bounded1<vantel_core::Unit>();
    rig.handler.defer_task(vantel::tasks::Task{vantel::tasks::Task::Settle{std::move(ack)}});
    rig.handler.send_assignment();
    EXPECT_EQ(kinds(rig.sent), "A");
    EXPECT_EQ(rig.waiting_tasks(), 1u);
    EXPECT_TRUE(rig.handler.pending_tasks().empty());
}

// A teleport end runs nowhere: its title and its layout choices are kept in the store and saved,
// and nothing is sent for it (once the end of the run: "param write to ModuleId(0), which nothing
// owns").
TEST(HandOver, ATeleportEndsWritesAreOnlyStored) {
    DeviceRig rig("handover-teleport");
    rig.handler.load_world(project_of({{0, K::TeleTx}, {1, K::Sin}, {2, K::Out}}, {{1, 0, 2, 0}, {1, 0, 0, 0}}));
    EXPECT_EQ(rig.handler.destinations().at(M(0)), vantel::engine::router::ParamDestination{});
    namespace rq = vantel::widgets::menu::request;
    rig.handler.carry_out(M(0), {rq::SetLayout{LayoutParamId{0}, ParamValue::Str{"Bus"}}});
    rig.handler.carry_out(M(0), {rq::SetLayout{LayoutParamId{2}, ParamValue::U8{0}}});
    EXPECT_EQ(rig.handler.world().params.get_layout_param(M(0), LayoutParamId{0}), ParamValue{ParamValue::Str{"Bus"}});
    EXPECT_EQ(rig.handler.world().params.get_layout_param(M(0), LayoutParamId{2}), ParamValue{ParamValue::U8{0}});
    EXPECT_TRUE(rig.drained(0).empty());
    EXPECT_TRUE(rig.drained(1).empty());
    EXPECT_TRUE(rig.handler.document().dirty_since);
}

// Two songs imported one after the other before a hand-over: the first song's modules were made
// and removed without ever reaching the engine. The one Assign retires them with the patch's,
// and brings only the second song's modules.
TEST(HandOver, ModulesMadeAndRemovedBeforeAHandOverAreRetiredNotShipped) {
    HandlerRig rig("handover-removed");
    rig.handler.load_world(std::nullopt);
    ASSERT_EQ(rig.sent.size(), 1u);
    const auto file = rig.folder / "tone.mod";
    std::ofstream(file, std::ios::binary) << small_song();
    using vantel_dsp::formats::extract::TrackAxis;
    using vantel_dsp::formats::import::MasterHighPass;
    ASSERT_TRUE(rig.handler.import_tracker_file(file, TrackAxis::Channel, MasterHighPass::Guarded).ok());
    std::vector<ModuleId> first;
    for (const auto& [id, entry] : rig.handler.world().registry.entries()) first.push_back(id);
    ASSERT_TRUE(rig.handler.import_tracker_file(file, TrackAxis::Channel, MasterHighPass::Guarded).ok());
    rig.handler.send_assignment();
    ASSERT_EQ(rig.sent.size(), 2u);
    const PreparedAssignment& a = *rig.sent[1];
    std::vector<ModuleId> retired(a.removed.begin(), a.removed.end());
    std::vector<ModuleId> want{M(0), M(1), M(2), M(3), M(4)};
    want.insert(want.end(), first.begin(), first.end());
    EXPECT_EQ(retired, want);
    for (const auto& m : a.arrivals)
        EXPECT_EQ(std::find(first.begin(), first.end(), m.id()), first.end()) << m.id().value;
    EXPECT_EQ(a.arrivals.size(), rig.handler.world().registry.engine_ids().size());
}
