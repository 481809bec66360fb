// The engine driven headless, as the offline renderer and the device callback drive it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel/engine/crew.hpp"
#include "vantel/engine/engine.hpp"
#include "vantel/engine/suspended.hpp"
#include "worker_fixture.hpp"

namespace vantel::engine::testing {
namespace {

using namespace std::chrono_literals;
using audio::runtime::StreamRequest;

// Two sources into a mixer, a feedback loop, a side branch and a sink; the mix is what 7 sends
// to 8.
Patch test_patch() {
    Patch p;
    p.modules = {1, 2, 3, 4, 5, 6, 7, 8};
    p.cords = {{1, 3}, {2, 3, 0, 1}, {3, 4}, {4, 5}, {5, 4, 0, 1}, {3, 6, 1}, {6, 7}, {5, 7, 0, 1}, {7, 8}};
    p.shapes[6] = StreamShape{2, 1, 1};
    return p;
}

EngineSettings settings_for(std::size_t workers, SyncMode sync, bool oversampling) {
    EngineSettings settings;
    settings.threads = count::WorkerCount::of(static_cast<std::uint32_t>(workers));
    settings.buffer_frames = audio::BufferFrames::N256;
    settings.sync = sync;
    settings.oversampling = oversampling;
    return settings;
}

struct Headless {
    explicit Headless(std::size_t workers, SyncMode sync = SyncMode::Blocking, bool oversampling = false)
        : Headless(engine_req_queue(), settings_for(workers, sync, oversampling)) {}
    Headless(std::pair<EngineReqSender, EngineReqReceiver> queue, const EngineSettings& settings)
        : requests(std::move(queue.first)), made(Engine::create(std::move(queue.second), settings)),
          engine(std::move(made.first)), ui(made.second) {
        engine->set_sample_rate(44100.0f);
    }

    // The patch's modules, made fresh, arriving with an assignment of generation `generation`.
    std::unique_ptr<PreparedAssignment> assignment(const Patch& p, std::uint64_t generation,
                                                   SubBlockPreset preset = SubBlockPreset::Samples64) {
        FullAssignment a = distributed(p, engine->workers());
        for (std::uint64_t m : p.modules) {
            if (probes.count(M(m))) continue;
            auto probe = std::make_shared<Probe>();
            probes[M(m)] = probe;
            a.arrivals.emplace_back(M(m), std::make_unique<TestBody>(M(m), shape_of(p, m), 4, probe));
        }
        a.output_module = M(8);
        a.mixdown_source = socket(p, 7);
        a.generation = generation;
        std::vector<ParamAddress> floating;
        for (std::uint64_t m : p.modules) floating.push_back({M(m), ParamId{0}});
        return std::make_unique<PreparedAssignment>(
            std::move(a).prepare(static_cast<std::uint8_t>(preset), floating, test_kind));
    }

    void send(EngineReq r) { ASSERT_TRUE(requests.send(std::move(r)).ok()); }

    // One callback of `frames` device frames, as the device callback runs it; the frames are
    // appended to `out`.
    barrier::Outcome callback(std::size_t frames, std::vector<float>& out) {
        engine->set_output_latency(0ns);
        engine->begin_callback(std::chrono::steady_clock::now(), 0);
        std::size_t done = 0;
        barrier::Outcome o;
        while (done < frames) {
            if (auto r = engine->handle_requests()) {
                last_request = r;
                break;
            }
            const bool closing = frames - done <= engine->next_sub_block_samples();
            engine->dsp_start();
            o = engine->process(closing);
            if (o) break;
            const std::size_t n = engine->sub_block_samples();
            std::vector<float> block(2 * n);
            engine->fill_output(block, n);
            engine->dsp_end();
            engine->account_output(0, n);
            out.insert(out.end(), block.begin(), block.end());
            done += n;
        }
        engine->end_callback(frames);
        return o;
    }

    std::vector<float> render(std::size_t callbacks, std::size_t frames = 256) {
        std::vector<float> out;
        for (std::size_t i = 0; i < callbacks; ++i) EXPECT_FALSE(callback(frames, out));
        return out;
    }

    EngineReqSender requests;
    std::pair<std::unique_ptr<Engine>, EngineUi> made;
    std::unique_ptr<Engine> engine;
    EngineUi& ui;
    std::map<ModuleId, std::shared_ptr<Probe>> probes;
    std::optional<StreamRequest> last_request;
};

bool any_sound(const std::vector<float>& v) {
    for (float x : v)
        if (x != 0.0f) return true;
    return false;
}

TEST(Engine, ThePatchRendersBitIdenticallyOnAnyCrewAndSyncMode) {
    const Patch p = test_patch();
    std::vector<float> reference;
    {
        Headless h(1);
        h.send(EngineReq::Assign{h.assignment(p, 1)});
        reference = h.render(20);
    }
    ASSERT_EQ(reference.size(), 20u * 256 * 2);
    ASSERT_TRUE(any_sound(reference));
    for (std::size_t workers : {2u, 4u, 8u})
        for (SyncMode sync : {SyncMode::Blocking, SyncMode::Calm, SyncMode::Anxious}) {
            Headless h(workers, sync);
            h.send(EngineReq::Assign{h.assignment(p, 1)});
            const std::vector<float> run = h.render(20);
            ASSERT_EQ(run.size(), reference.size());
            EXPECT_EQ(std::memcmp(run.data(), reference.data(), run.size() * sizeof(float)), 0)
                << workers << " workers, sync mode " << static_cast<int>(sync);
        }
}

TEST(Engine, WithoutAnAssignmentTheMixIsSilentAndTheRunGoesOn) {
    for (std::size_t workers : {1u, 3u}) {
        Headless h(workers);
        const std::vector<float> out = h.render(4);
        EXPECT_EQ(out.size(), 4u * 256 * 2);
        EXPECT_FALSE(any_sound(out));
        EXPECT_FALSE(h.engine->outcome());
    }
}

TEST(Engine, CallbackContractsAreFatal) {
    auto [tx, rx] = engine_req_queue();
    EngineSettings settings;
    settings.threads = count::WorkerCount::of(1);
    auto [engine, ui] = Engine::create(std::move(rx), settings);
    EXPECT_FATAL(engine->begin_callback(std::chrono::steady_clock::now(), 0),
                 "configure the device rate before a callback");
    engine->set_sample_rate(48000.0f);
    EXPECT_FATAL(engine->begin_callback(std::chrono::steady_clock::now(), 64), "carry is shorter than one sub-block");
    // Before any callback began, ending one reports nothing.
    engine->end_callback(64);
    EXPECT_FALSE(ui.reports.pop().has_value());
    EXPECT_FATAL(engine->end_callback(0), "a hardware callback delivers frames");
    std::vector<float> block(2 * 128);
    EXPECT_FATAL(engine->fill_output(block, 128), "output matches the installed sub-block preset");
}

TEST(Engine, EachCallbackReportsLatencyTimingAndLevel) {
    Headless h(1);
    h.send(EngineReq::Assign{h.assignment(test_patch(), 1)});
    std::vector<float> out;
    h.engine->set_output_latency(-5ms);
    auto latency = h.ui.reports.pop();
    ASSERT_TRUE(latency && std::holds_alternative<EngineReport::Latency>(latency->report));
    EXPECT_EQ(std::get<EngineReport::Latency>(latency->report).latency, 0ns);
    ASSERT_FALSE(h.callback(256, out));
    ASSERT_TRUE(h.ui.reports.pop().has_value());  // the callback's own latency
    auto timing = h.ui.reports.pop();
    ASSERT_TRUE(timing && std::holds_alternative<EngineReport::CallbackTiming>(timing->report));
    EXPECT_EQ(std::get<EngineReport::CallbackTiming>(timing->report).frames, 256u);
    EXPECT_EQ(std::get<EngineReport::CallbackTiming>(timing->report).sample_rate, 44100.0f);
    auto level = h.ui.reports.pop();
    ASSERT_TRUE(level && std::holds_alternative<EngineReport::OutputLevel>(level->report));
    float peak = 0.0f;
    for (std::size_t i = 0; i < out.size(); i += 2) peak = std::max(peak, std::abs(out[i]));
    EXPECT_EQ(std::get<EngineReport::OutputLevel>(level->report).peak_left, peak);

    // A UI that reads nothing: the ring keeps 1024 reports, the rest is dropped.
    for (int i = 0; i < 400; ++i) ASSERT_FALSE(h.callback(256, out));
    std::size_t kept = 0;
    while (h.ui.reports.pop()) ++kept;
    EXPECT_EQ(kept, kReportRoom);
}

TEST(Engine, MuteSilencesTheDeviceButNotTheMeter) {
    Headless h(1);
    h.send(EngineReq::Assign{h.assignment(test_patch(), 1)});
    h.send(EngineReq::Mute{true});
    std::vector<float> out;
    ASSERT_FALSE(h.callback(256, out));
    EXPECT_FALSE(any_sound(out));
    EngineReport::OutputLevel level;
    while (auto r = h.ui.reports.pop())
        if (auto* l = std::get_if<EngineReport::OutputLevel>(&r->report)) level = *l;
    EXPECT_GT(level.peak_left, 0.0f);
}

TEST(Engine, OversamplingRunsTwoEngineBlocksPerOutputBlock) {
    Headless h(1);
    h.send(EngineReq::Assign{h.assignment(test_patch(), 1)});
    (void)h.render(1);
    const std::size_t before = h.probes[M(1)]->produced.size();
    h.send(EngineReq::Oversampling{1});
    (void)h.render(1);  // four output sub-blocks: one fades out at 44.1 kHz, three at 88.2 kHz
    EXPECT_EQ(h.engine->engine_rate(), 88200.0f);
    EXPECT_EQ(h.probes[M(1)]->produced.size() - before, 64u * (1 + 3 * 2));
}

// --- requests -----------------------------------------------------------------------------

TEST(EngineRequests, StreamRequestsEndTheDrainAndLeaveTheRestQueued) {
    Headless h(1);
    h.send(EngineReq::Reconfigure{2, audio::runtime::TransitionId{7}, nullptr});
    h.send(EngineReq::Suspend{99});
    h.send(EngineReq::Mute{true});
    auto first = h.engine->handle_requests();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (StreamRequest{StreamRequest::Kind::Reconfigure, 2, false, audio::runtime::TransitionId{7}}));
    auto second = h.engine->handle_requests();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (StreamRequest{StreamRequest::Kind::Suspend, 0, false, audio::runtime::TransitionId{99}}));
    EXPECT_FALSE(h.engine->handle_requests());
}

TEST(EngineRequests, TwoAssignmentsBeforeASubBlockFoldIntoOne) {
    Patch p = test_patch();
    Headless h(2);
    auto first = h.assignment(p, 1);
    // The second removes 8 again and brings nothing new.
    Patch without = p;
    without.modules.pop_back();
    without.cords.pop_back();
    auto second = [&] {
        FullAssignment a = distributed(without, 2);
        a.removed = {M(8)};
        a.generation = 2;
        a.output_module = M(7);
        a.mixdown_source = socket(without, 6);
        std::vector<ParamAddress> floating;
        return std::make_unique<PreparedAssignment>(std::move(a).prepare(0, floating, test_kind));
    }();
    h.send(EngineReq::Assign{std::move(first)});
    h.send(EngineReq::Assign{std::move(second)});
    EXPECT_FALSE(h.engine->handle_requests());
    EXPECT_EQ(h.engine->generation(), 2u);
    std::weak_ptr<Probe> gone = h.probes[M(8)];
    h.probes.erase(M(8));
    const std::vector<float> out = h.render(2);
    EXPECT_TRUE(any_sound(out));
    for (std::uint64_t m = 1; m <= 7; ++m) EXPECT_FALSE(h.probes[M(m)]->produced.empty()) << m;
    // Module 8 arrived and left before any worker saw it: the "Garbage" thread frees it.
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!gone.expired() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(gone.expired());
}

TEST(EngineRequests, WritesOfAStaleGenerationAreReleased) {
    Headless h(1);
    h.send(EngineReq::Assign{h.assignment(test_patch(), 5)});
    (void)h.render(1);
    auto write = [](std::uint64_t generation, std::uint8_t steps) {
        return EngineReq::EarlyWrite{generation,
                                     WorkerMessage{WorkerMessage::Param{M(1), ParamId{1}, ParamValue{ParamValue::U8{steps}}}}};
    };
    h.send(write(4, 9));
    (void)h.render(1);
    EXPECT_EQ(h.probes[M(1)]->steps, 3);
    h.send(write(5, 6));
    (void)h.render(1);
    EXPECT_EQ(h.probes[M(1)]->steps, 6);
}

TEST(EngineRequests, AnEarlyWriteForAPendingArrivalIsHeldForItsInstallation) {
    Headless h(2);
    h.send(EngineReq::Assign{h.assignment(test_patch(), 3)});
    h.send(EngineReq::EarlyWrite{3, WorkerMessage{WorkerMessage::Param{M(2), ParamId{1},
                                                                       ParamValue{ParamValue::U8{7}}}}});
    EXPECT_FALSE(h.engine->handle_requests());
    (void)h.render(1);
    EXPECT_EQ(h.probes[M(2)]->steps, 7);
}

TEST(EngineRequests, AnAssignmentOrCrewWhilstACrewIsPendingIsFatal) {
    Headless h(1);
    auto crew = PreparedCrew::create(count::WorkerCount::of(1), h.assignment(test_patch(), 1), {});
    h.send(EngineReq::Reconfigure{4, audio::runtime::TransitionId{1}, std::move(crew)});
    auto r = h.engine->handle_requests();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->crew);
    h.send(EngineReq::Assign{h.assignment(test_patch(), 2)});
    EXPECT_FATAL((void)h.engine->handle_requests(), "crew installation requires exclusive runtime ownership");
}

// --- suspension ---------------------------------------------------------------------------

TEST(SuspendedEngine, SuspendingAndResumingContinuesTheSameSignal) {
    const Patch p = test_patch();
    std::vector<float> reference;
    {
        Headless h(1);
        h.send(EngineReq::Assign{h.assignment(p, 1)});
        reference = h.render(6);
    }
    for (std::size_t workers : {1u, 3u}) {
        Headless h(workers);
        h.send(EngineReq::Assign{h.assignment(p, 1)});
        std::vector<float> out = h.render(3);
        auto suspended = h.engine->suspend();
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<audio::SuspendedEngine>>(suspended));
        auto& s = std::get<std::unique_ptr<audio::SuspendedEngine>>(suspended);
        h.engine.reset();
        EXPECT_TRUE(std::holds_alternative<std::monostate>(s->handle_requests_until([] { return false; })));
        EXPECT_EQ(s->reconfigure_rate(44100), DecimatorHistory::Retained);
        auto running = s->resume(256.0 / 44100.0);
        h.engine.reset(static_cast<Engine*>(running.release()));
        const std::vector<float> more = h.render(3);
        out.insert(out.end(), more.begin(), more.end());
        EXPECT_EQ(std::memcmp(out.data(), reference.data(), out.size() * sizeof(float)), 0) << workers;
    }
}

TEST(SuspendedEngine, AStopBeforeTheFirstRequestTakesNone) {
    Headless h(1);
    h.send(EngineReq::Suspend{1});
    auto s = std::move(std::get<std::unique_ptr<audio::SuspendedEngine>>(h.engine->suspend()));
    EXPECT_TRUE(std::holds_alternative<audio::Stopped>(s->handle_requests_until([] { return true; })));
    auto drained = s->handle_requests_until([] { return false; });
    ASSERT_TRUE(std::holds_alternative<StreamRequest>(drained));
    EXPECT_EQ(std::get<StreamRequest>(drained).kind, StreamRequest::Kind::Suspend);
}

TEST(SuspendedEngine, ANewRateResetsTheDecimatorOnlyWhenOversampling) {
    Headless h(1, SyncMode::Blocking, true);
    EXPECT_EQ(h.engine->engine_rate(), 88200.0f);
    auto s = std::move(std::get<std::unique_ptr<audio::SuspendedEngine>>(h.engine->suspend()));
    EXPECT_EQ(s->reconfigure_rate(44100), DecimatorHistory::Retained);
    EXPECT_EQ(s->reconfigure_rate(48000), DecimatorHistory::Reset);
    auto* engine = static_cast<Engine*>(s->resume(0.005).release());
    EXPECT_EQ(engine->engine_rate(), 96000.0f);
    delete engine;
}

TEST(SuspendedEngine, SuspendingAnEndedRunAnswersItsOutcome) {
    Headless h(1);
    h.engine->run_state()->end(barrier::Termination::Failed);
    auto r = h.engine->suspend();
    ASSERT_TRUE(std::holds_alternative<barrier::Termination>(r));
    EXPECT_EQ(std::get<barrier::Termination>(r), barrier::Termination::Failed);
}

}  // namespace
}  // namespace vantel::engine::testing
