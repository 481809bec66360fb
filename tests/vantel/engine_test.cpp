// The engine driven headless, as the offline renderer and the device callback drive it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "engine_patch.hpp"
#include "support/expect_fatal.hpp"
#include "support/rate.hpp"
#include "vantel/engine/engine.hpp"
#include "vantel/engine/run/crew.hpp"
#include "vantel/engine/suspended.hpp"

namespace vantel::engine::testing {
namespace {

using namespace std::chrono_literals;

EngineSettings settings_for(std::size_t workers, SyncMode sync, bool oversampling) {
    EngineSettings settings;
    settings.threads = count::WorkerCount::of(static_cast<std::uint32_t>(workers));
    settings.buffer_frames = engine::BufferFrames::N256;
    settings.sync = sync;
    settings.oversampling = oversampling;
    return settings;
}

struct Headless {
    explicit Headless(std::size_t workers, SyncMode sync = SyncMode::Blocking, bool oversampling = false)
        : Headless(engine_req_queue(), settings_for(workers, sync, oversampling)) {}
    Headless(std::pair<EngineReqSender, EngineReqReceiver> queue, const EngineSettings& settings)
        : requests(std::move(queue.first)),
          made(Engine::create(std::move(queue.second), settings)),
          engine(std::move(made.first)),
          ui(made.second) {
        engine->set_sample_rate(vantel_test_support::kRate);
    }

    // The patch's modules not shipped yet arrive with an assignment of generation `generation`.
    std::unique_ptr<PreparedAssignment> assignment(const Patch& p, std::uint64_t generation,
                                                   SubBlockPreset preset = SubBlockPreset::Samples64) {
        std::vector<std::uint64_t> arriving;
        for (std::uint64_t m : p.modules)
            if (shipped.insert(m).second) arriving.push_back(m);
        return sine_assignment(p, engine->workers(), arriving, generation, preset);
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
    std::set<std::uint64_t> shipped;
    std::optional<StreamRequest> last_request;
};

bool any_sound(const std::vector<float>& v) {
    for (float x : v)
        if (x != 0.0f) return true;
    return false;
}

TEST(Engine, ThePatchRendersBitIdenticallyOnAnyCrewAndSyncMode) {
    const Patch p = sine_patch();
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

// A render shows nothing, so its engine records no readings and sends no views; what it plays
// must stay the same to the bit, on one worker and on a crew.
TEST(Engine, WithItsViewsOffTheEnginePlaysTheSame) {
    const Patch p = sine_patch();
    for (std::size_t workers : {1u, 2u}) {
        SCOPED_TRACE(workers);
        std::vector<float> runs[2];
        for (bool views : {true, false}) {
            Headless h(workers);
            h.engine->show_views(views);
            h.send(EngineReq::Assign{h.assignment(p, 1)});
            runs[views ? 0 : 1] = h.render(8);
            if (!views) {
                for (auto& ring : h.ui.view_events) EXPECT_TRUE(ring.empty());
            }
        }
        ASSERT_TRUE(any_sound(runs[0]));
        ASSERT_EQ(runs[1].size(), runs[0].size());
        EXPECT_EQ(std::memcmp(runs[1].data(), runs[0].data(), runs[0].size() * sizeof(float)), 0);
    }
}

// A crew whose work sits on one worker has the coordinator render it inline; the worker's writes
// and signals must still reach it there, and a spread assignment must hand it back to its thread.
TEST(Engine, AWorkerLentToTheCoordinatorKeepsItsWritesAndComesBackForASpreadAssignment) {
    const Patch p = sine_patch();
    auto control = [](std::uint64_t module, float hz) {
        return WorkerMessage{WorkerMessage::Param{M(module), ParamId{0}, ParamValue{ParamValue::F32{hz}}}};
    };
    auto early = [&](std::uint64_t generation, std::uint64_t module, float hz) {
        return EngineReq{EngineReq::EarlyWrite{generation, control(module, hz)}};
    };
    // Everything on `lender`, or spread one phasor-and-sine pair per worker with the rest on the
    // third; a crew of one gets everything on its one worker.
    auto play = [&](std::size_t workers, SyncMode sync) {
        Headless h(workers, sync);
        const bool solo = workers == 1;
        const auto on = [&](std::size_t lender) {
            std::vector<std::vector<std::uint64_t>> at(workers);
            at[solo ? 0 : lender] = {1, 2, 3, 4, 5, 6};
            return at;
        };
        const auto spread = solo ? on(0) : std::vector<std::vector<std::uint64_t>>{{1, 2}, {3, 4}, {5, 6}};
        std::vector<std::uint64_t> all = p.modules;
        std::vector<float> out;
        auto more = [&](std::size_t callbacks) {
            const std::vector<float> got = h.render(callbacks);
            out.insert(out.end(), got.begin(), got.end());
        };
        h.send(EngineReq::Assign{sine_assignment_of(placed(p, on(0)), p, all, 1)});
        more(2);
        EXPECT_TRUE(h.ui.controls[0].send(control(1, 880.0f)).ok());
        more(2);
        h.send(EngineReq::Assign{sine_assignment_of(placed(p, spread), p, {}, 2)});
        more(2);
        h.send(early(2, 3, 330.0f));
        more(2);
        h.send(EngineReq::Assign{sine_assignment_of(placed(p, on(1)), p, {}, 3)});
        more(2);
        EXPECT_TRUE(h.ui.controls[solo ? 0 : 1].send(control(3, 550.0f)).ok());
        h.send(early(3, 1, 220.0f));
        more(2);
        EXPECT_FALSE(h.engine->outcome());
        return out;
    };
    const std::vector<float> reference = play(1, SyncMode::Blocking);
    ASSERT_TRUE(any_sound(reference));
    for (SyncMode sync : {SyncMode::Blocking, SyncMode::Calm, SyncMode::Anxious}) {
        const std::vector<float> run = play(3, sync);
        ASSERT_EQ(run.size(), reference.size());
        EXPECT_EQ(std::memcmp(run.data(), reference.data(), run.size() * sizeof(float)), 0)
            << "sync mode " << static_cast<int>(sync);
    }
}

// A crew whose workers would save less side by side than a hand-off costs is run inline by the
// coordinator: after their first block its workers take no start until an installation hands
// them back to their threads. A crew that gains more, or whose workers wait on each other in a
// cycle, stays threaded. Writes reach a module wherever its block runs, and every crew renders
// what one worker renders.
TEST(Engine, ACrewThatGainsLessThanAHandOffRunsInlineOnTheCoordinator) {
    using Placement = std::vector<std::vector<std::uint64_t>>;
    // Worker 1 runs the second phasor and sine beside the first ones; worker 0 waits at the mixer.
    const Placement side = {{1, 2, 5, 6}, {3, 4}};
    // Worker 1's sines wait for worker 0's phasors, worker 0's mixer for worker 1's sines.
    const Placement cycle = {{1, 3, 5, 6}, {2, 4}};
    const Patch small = sine_patch();
    Patch wide = sine_patch();
    for (std::uint64_t m : {1, 2, 3, 4}) wide.shapes[m] = StreamShape{1, 64, 1};

    struct Played {
        std::vector<float> out;
        std::vector<bool> inlined;
        // The starts sent to each thread after the first and after the second half of each step.
        std::vector<std::vector<std::uint64_t>> starts;
    };
    // Each placement in turn for two callbacks, a write to the second phasor, two more callbacks;
    // a crew of one plays everything on its one worker.
    auto play = [](const Patch& p, std::size_t workers, SyncMode sync, const std::vector<Placement>& steps) {
        Headless h(workers, sync);
        Played r;
        const auto more = [&] {
            const std::vector<float> got = h.render(2);
            r.out.insert(r.out.end(), got.begin(), got.end());
            r.starts.push_back(h.engine->starts_sent());
        };
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Placement at = workers == 1 ? Placement{p.modules} : steps[i];
            std::size_t owner = 0;
            for (std::size_t w = 0; w < at.size(); ++w)
                if (std::find(at[w].begin(), at[w].end(), 3u) != at[w].end()) owner = w;
            auto a = sine_assignment_of(placed(p, at), p, i == 0 ? p.modules : std::vector<std::uint64_t>{}, i + 1);
            r.inlined.push_back(a->render_group && !a->render_group->inline_order.empty());
            h.send(EngineReq::Assign{std::move(a)});
            more();
            const float hz = 550.0f + 110.0f * float(i);
            EXPECT_TRUE(
                h.ui.controls[owner]
                    .send(WorkerMessage{WorkerMessage::Param{M(3), ParamId{0}, ParamValue{ParamValue::F32{hz}}}})
                    .ok());
            more();
        }
        EXPECT_FALSE(h.engine->outcome());
        return r;
    };
    // Sub-blocks in the two callbacks of a half step.
    const std::uint64_t blocks = 2 * 256 / 64;

    const std::vector<Placement> steps = {side, side, cycle};
    const Played reference = play(small, 1, SyncMode::Blocking, steps);
    ASSERT_TRUE(any_sound(reference.out));
    for (SyncMode sync : {SyncMode::Blocking, SyncMode::Calm, SyncMode::Anxious}) {
        SCOPED_TRACE(static_cast<int>(sync));
        const Played run = play(small, 2, sync, steps);
        ASSERT_EQ(run.out.size(), reference.out.size());
        EXPECT_EQ(std::memcmp(run.out.data(), reference.out.data(), run.out.size() * sizeof(float)), 0);
        EXPECT_EQ(run.inlined, (std::vector<bool>{true, true, false}));
        ASSERT_EQ(run.starts.size(), 6u);
        // One start each for the installing block, then none while lent; the second
        // installation hands both back for one block; the cycle takes one per block.
        EXPECT_EQ(run.starts[0], (std::vector<std::uint64_t>{1, 1}));
        EXPECT_EQ(run.starts[1], (std::vector<std::uint64_t>{1, 1}));
        EXPECT_EQ(run.starts[2], (std::vector<std::uint64_t>{2, 2}));
        EXPECT_EQ(run.starts[3], (std::vector<std::uint64_t>{2, 2}));
        EXPECT_EQ(run.starts[4], (std::vector<std::uint64_t>{2 + blocks, 2 + blocks}));
        EXPECT_EQ(run.starts[5], (std::vector<std::uint64_t>{2 + 2 * blocks, 2 + 2 * blocks}));
    }

    // Two 64-lane chains side by side save more than a hand-off: the crew stays threaded.
    const Played wide_reference = play(wide, 1, SyncMode::Blocking, {side});
    const Played wide_run = play(wide, 2, SyncMode::Calm, {side});
    ASSERT_EQ(wide_run.out.size(), wide_reference.out.size());
    EXPECT_EQ(std::memcmp(wide_run.out.data(), wide_reference.out.data(), wide_run.out.size() * sizeof(float)), 0);
    EXPECT_EQ(wide_run.inlined, (std::vector<bool>{false}));
    EXPECT_EQ(wide_run.starts.back(), (std::vector<std::uint64_t>{2 * blocks, 2 * blocks}));
}

// A headless render's crew: every crew whose waits can all be met runs inline on the
// coordinator, a cycle of waits included (each block stops at a socket not yet published and goes
// on once its producer has run); one that stays threaded sleeps in its waits. Each renders what
// one worker renders. A threaded crew whose coordinator runs the first list itself sends that
// worker the installing block's start alone, and renders the same.
TEST(Engine, AHeadlessRenderRunsItsCrewInlineOrParksItsWaits) {
    using Placement = std::vector<std::vector<std::uint64_t>>;
    const Placement side = {{1, 2, 5, 6}, {3, 4}};
    const Placement cycle = {{1, 3, 5, 6}, {2, 4}};
    Patch wide = sine_patch();
    for (std::uint64_t m : {1, 2, 3, 4}) wide.shapes[m] = StreamShape{1, 64, 1};
    // Sub-blocks in the four callbacks played.
    const std::uint64_t blocks = 4 * 256 / 64;

    struct Played {
        std::vector<float> out;
        bool inlined = false;
        std::vector<std::uint64_t> starts;
    };
    const auto play = [](const Patch& p, std::size_t workers, barrier::Pace pace, std::uint64_t hand_off,
                         const Placement& at, SyncMode sync, bool coordinated = false) {
        EngineSettings settings = settings_for(workers, sync, false);
        settings.pace = pace;
        Headless h(engine_req_queue(), settings);
        FullAssignment full = placed(p, workers == 1 ? Placement{p.modules} : at);
        full.hand_off = hand_off;
        full.coordinator_runs_one = coordinated;
        auto a = sine_assignment_of(std::move(full), p, p.modules, 1);
        Played r;
        r.inlined = a->render_group && !a->render_group->inline_order.empty();
        EXPECT_EQ(a->render_group && a->render_group->coordinated == std::size_t{0}, coordinated && !r.inlined);
        h.send(EngineReq::Assign{std::move(a)});
        r.out = h.render(2);
        // A write to the second phasor ramps it over the next blocks, wherever it runs.
        std::size_t owner = 0;
        for (std::size_t w = 0; workers > 1 && w < at.size(); ++w)
            if (std::find(at[w].begin(), at[w].end(), 3u) != at[w].end()) owner = w;
        EXPECT_TRUE(
            h.ui.controls[owner]
                .send(WorkerMessage{WorkerMessage::Param{M(3), ParamId{0}, ParamValue{ParamValue::F32{770.0f}}}})
                .ok());
        const std::vector<float> more = h.render(2);
        r.out.insert(r.out.end(), more.begin(), more.end());
        r.starts = h.engine->starts_sent();
        EXPECT_FALSE(h.engine->outcome());
        return r;
    };
    struct Case {
        const char* name;
        const Patch& patch;
        Placement at;
        std::uint64_t hand_off;
        bool inlined;
        bool coordinated = false;
    };
    const Patch small = sine_patch();
    const Case cases[] = {
        {"side by side", small, side, kOfflineHandOffLaneSamples, true},
        {"a cycle of waits", small, cycle, kOfflineHandOffLaneSamples, true},
        // Worker 1 waits for worker 0's first phasor before its own, ramping, second one runs.
        {"a cycle whose waiting worker ramps", small, {{1, 4, 5, 6}, {2, 3}}, kOfflineHandOffLaneSamples, true},
        {"a wide crew", wide, side, kOfflineHandOffLaneSamples, true},
        {"a wide crew kept threaded", wide, side, kHandOffLaneSamples, false},
        {"a cycle kept threaded", wide, cycle, kHandOffLaneSamples, false},
        {"a threaded crew, the first list on the coordinator", wide, side, kHandOffLaneSamples, false, true},
        // The coordinator's block waits in place for worker 1, which waits for the coordinator's.
        {"a threaded cycle, the first list on the coordinator", wide, cycle, kHandOffLaneSamples, false, true},
        // An inline crew stays inline: the coordinator runs every list.
        {"an inline crew asked to run one list", wide, side, kOfflineHandOffLaneSamples, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Played reference = play(c.patch, 1, barrier::Pace::Device, kHandOffLaneSamples, c.at, SyncMode::Calm);
        ASSERT_TRUE(any_sound(reference.out));
        for (SyncMode sync : {SyncMode::Blocking, SyncMode::Calm, SyncMode::Anxious}) {
            SCOPED_TRACE(static_cast<int>(sync));
            const Played run = play(c.patch, 2, barrier::Pace::Offline, c.hand_off, c.at, sync, c.coordinated);
            ASSERT_EQ(run.out.size(), reference.out.size());
            EXPECT_EQ(std::memcmp(run.out.data(), reference.out.data(), run.out.size() * sizeof(float)), 0);
            EXPECT_EQ(run.inlined, c.inlined);
            // Inline, the threads take the installing block's start and no other; so does the
            // worker whose list the coordinator runs.
            const std::uint64_t starts = c.inlined ? 1 : blocks;
            EXPECT_EQ(run.starts, (std::vector<std::uint64_t>{c.coordinated ? 1 : starts, starts}));
        }
    }
}

// A headless render times the steps of the workers the coordinator runs: every module of both
// inline lists gets its time, the render sounds as it does untimed, and steps bound anew by an
// installation leave the reading void rather than name other modules. A crew with a list on a
// thread of its own is not timed.
TEST(Engine, AHeadlessRenderTimesTheStepsItRunsItselfAndSoundsTheSame) {
    using Placement = std::vector<std::vector<std::uint64_t>>;
    // Wide enough that the crew kept threaded saves more than a hand-off.
    Patch p = sine_patch();
    for (std::uint64_t m : {1, 2, 3, 4}) p.shapes[m] = StreamShape{1, 64, 1};
    const Placement side = {{1, 2, 5, 6}, {3, 4}};
    const auto play = [&](bool timed, std::uint64_t hand_off) {
        EngineSettings settings = settings_for(2, SyncMode::Blocking, false);
        settings.pace = barrier::Pace::Offline;
        Headless h(engine_req_queue(), settings);
        FullAssignment full = placed(p, side);
        full.hand_off = hand_off;
        h.send(EngineReq::Assign{sine_assignment_of(std::move(full), p, p.modules, 1)});
        std::vector<float> out = h.render(1);
        if (timed) {
            EXPECT_EQ(h.engine->time_steps(true), hand_off == kOfflineHandOffLaneSamples);
            const std::vector<float> more = h.render(2);
            out.insert(out.end(), more.begin(), more.end());
            const ModuleCosts costs = h.engine->step_costs();
            if (hand_off == kOfflineHandOffLaneSamples) {
                std::set<std::uint64_t> measured;
                for (const auto& [m, ns] : costs) measured.insert(m.value);
                EXPECT_EQ(measured, std::set<std::uint64_t>(p.modules.begin(), p.modules.end()));
                // Installed anew, the positions the clock kept name other steps.
                FullAssignment again = placed(p, Placement{{3, 4, 5, 6}, {1, 2}});
                again.hand_off = hand_off;
                h.send(EngineReq::Assign{sine_assignment_of(std::move(again), p, {}, 2)});
                const std::vector<float> last = h.render(1);
                out.insert(out.end(), last.begin(), last.end());
                EXPECT_TRUE(h.engine->step_costs().empty());
            } else {
                EXPECT_TRUE(costs.empty());
                const std::vector<float> last = h.render(1);
                out.insert(out.end(), last.begin(), last.end());
            }
            h.engine->time_steps(false);
        } else {
            const std::vector<float> more = h.render(3);
            out.insert(out.end(), more.begin(), more.end());
        }
        EXPECT_FALSE(h.engine->outcome());
        return out;
    };
    const std::vector<float> reference = play(false, kOfflineHandOffLaneSamples);
    ASSERT_TRUE(any_sound(reference));
    for (std::uint64_t hand_off : {kOfflineHandOffLaneSamples, kHandOffLaneSamples}) {
        SCOPED_TRACE(hand_off);
        const std::vector<float> run = play(true, hand_off);
        ASSERT_EQ(run.size(), reference.size());
        EXPECT_EQ(std::memcmp(run.data(), reference.data(), run.size() * sizeof(float)), 0);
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
    h.send(EngineReq::Assign{h.assignment(sine_patch(), 1)});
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
    EXPECT_EQ(std::get<EngineReport::CallbackTiming>(timing->report).sample_rate, vantel_test_support::kRate);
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
    h.send(EngineReq::Assign{h.assignment(sine_patch(), 1)});
    h.send(EngineReq::Mute{true});
    std::vector<float> out;
    ASSERT_FALSE(h.callback(256, out));
    EXPECT_FALSE(any_sound(out));
    EngineReport::OutputLevel level;
    while (auto r = h.ui.reports.pop())
        if (auto* l = std::get_if<EngineReport::OutputLevel>(&r->report)) level = *l;
    EXPECT_GT(level.peak_left, 0.0f);
}

TEST(Engine, OversamplingFadesOutSwitchesAndFadesIn) {
    Headless h(1);
    h.send(EngineReq::Assign{h.assignment(sine_patch(), 1)});
    (void)h.render(1);
    h.send(EngineReq::Oversampling{1});
    const std::vector<float> out = h.render(1);  // one sub-block fades out at 44.1 kHz, three at 88.2 kHz
    EXPECT_EQ(h.engine->engine_rate(), 88200.0f);
    ASSERT_EQ(out.size(), 4u * 64 * 2);
    // The fade-out ends in silence; the fade-in starts from it and the rest plays.
    EXPECT_EQ(out[2 * 63], 0.0f);
    EXPECT_EQ(out[2 * 63 + 1], 0.0f);
    EXPECT_TRUE(any_sound({out.begin() + 2 * 128, out.end()}));
    EXPECT_FALSE(h.engine->outcome());
}

// --- requests -----------------------------------------------------------------------------

TEST(EngineRequests, StreamRequestsEndTheDrainAndLeaveTheRestQueued) {
    Headless h(1);
    h.send(EngineReq::Reconfigure{2, engine::TransitionId{7}, nullptr});
    h.send(EngineReq::Suspend{99});
    h.send(EngineReq::Mute{true});
    auto first = h.engine->handle_requests();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (StreamRequest{StreamRequest::Kind::Reconfigure, 2, false, engine::TransitionId{7}}));
    auto second = h.engine->handle_requests();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (StreamRequest{StreamRequest::Kind::Suspend, 0, false, engine::TransitionId{99}}));
    EXPECT_FALSE(h.engine->handle_requests());
}

std::vector<std::uint64_t> ids_of(const std::vector<Module>& modules) {
    std::vector<std::uint64_t> ids;
    for (const Module& m : modules) ids.push_back(m.id().value);
    return ids;
}

TEST(EngineRequests, TwoAssignmentsBeforeASubBlockFoldIntoOne) {
    Patch p = sine_patch();
    // The second removes the output module again and brings nothing new.
    Patch without = p;
    without.modules.pop_back();
    without.cords.pop_back();
    auto second_of = [&](std::vector<std::uint64_t> arriving) {
        FullAssignment a = distributed(without, 2);
        for (std::uint64_t m : arriving) a.arrivals.push_back(sine_patch_module(m));
        a.removed = {M(6)};
        a.generation = 2;
        a.output_module = M(5);
        a.mixdown_source = socket(without, 2);
        std::vector<ParamAddress> floating;
        return std::make_unique<PreparedAssignment>(std::move(a).prepare(0, floating, sine_patch_kind));
    };

    // What the engine plays when the second assignment alone brings modules 1 to 5.
    std::vector<float> direct;
    {
        Headless h(2);
        h.send(EngineReq::Assign{second_of({1, 2, 3, 4, 5})});
        EXPECT_FALSE(h.engine->handle_requests());
        direct = h.render(2);
    }
    ASSERT_TRUE(any_sound(direct));

    Headless h(2);
    h.send(EngineReq::Assign{h.assignment(p, 1)});
    h.send(EngineReq::Assign{second_of({})});
    EXPECT_FALSE(h.engine->handle_requests());
    EXPECT_EQ(h.engine->generation(), 2u);
    const std::vector<float> out = h.render(2);
    EXPECT_EQ(out, direct) << "the fold installs the first's arrivals less the removed output module";
    EXPECT_FALSE(h.engine->outcome());
}

TEST(EngineRequests, AFoldKeepsTheEarlierArrivalsFirstAndRetiresWhatTheLaterRemoves) {
    auto bins = garbage::collector(1);
    Headless h(1);
    auto first = h.assignment(sine_patch(), 1);
    first->removed = {M(9)};
    Patch more = sine_patch();
    more.modules.push_back(7);
    auto second = h.assignment(more, 2);  // brings 7 alone: 1 to 6 are already shipped
    second->removed = {M(6), M(2)};
    fold_deltas(*first, *second, bins[0]);
    EXPECT_EQ(ids_of(second->arrivals), (std::vector<std::uint64_t>{1, 3, 4, 5, 7}));
    EXPECT_TRUE(first->arrivals.empty());
    EXPECT_EQ(second->removed, (std::vector<ModuleId>{M(9), M(6), M(2)}));
    EXPECT_TRUE(first->removed.empty());
}

EngineReq pitch_write(std::uint64_t generation, float hz) {
    return EngineReq::EarlyWrite{
        generation, WorkerMessage{WorkerMessage::Param{M(1), ParamId{0}, ParamValue{ParamValue::F32{hz}}}}};
}

TEST(EngineRequests, WritesOfAStaleGenerationAreReleased) {
    auto played = [](std::optional<EngineReq> write) {
        Headless h(1);
        h.send(EngineReq::Assign{h.assignment(sine_patch(), 5)});
        std::vector<float> out = h.render(1);
        if (write) h.send(std::move(*write));
        const std::vector<float> more = h.render(2);
        out.insert(out.end(), more.begin(), more.end());
        return out;
    };
    const std::vector<float> untouched = played(std::nullopt);
    EXPECT_EQ(played(pitch_write(4, 880.0f)), untouched);
    EXPECT_NE(played(pitch_write(5, 880.0f)), untouched);
}

TEST(EngineRequests, AnEarlyWriteForAPendingArrivalIsHeldForItsInstallation) {
    auto played = [](bool write, float made_at) {
        Headless h(2);
        auto assignment = h.assignment(sine_patch(), 3);
        for (Module& m : assignment->arrivals)
            if (m.id() == M(1)) m.apply_write(ParamId{0}, ParamValue{ParamValue::F32{made_at}});
        h.send(EngineReq::Assign{std::move(assignment)});
        if (write) h.send(pitch_write(3, 880.0f));
        EXPECT_FALSE(h.engine->handle_requests());
        return h.render(2);
    };
    // The write is in effect from the installation's first sample: the patch plays as if the
    // phasor had been made at 880 Hz.
    const std::vector<float> made_at_880 = played(false, 880.0f);
    const std::vector<float> written = played(true, 440.0f);
    ASSERT_EQ(written.size(), made_at_880.size());
    EXPECT_EQ(written, made_at_880);
    EXPECT_NE(written, played(false, 440.0f));
}

TEST(EngineRequests, AnAssignmentOrCrewWhilstACrewIsPendingIsFatal) {
    Headless h(1);
    auto crew = PreparedCrew::create(count::WorkerCount::of(1), h.assignment(sine_patch(), 1), {});
    h.send(EngineReq::Reconfigure{4, engine::TransitionId{1}, std::move(crew)});
    auto r = h.engine->handle_requests();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->crew);
    h.send(EngineReq::Assign{h.assignment(sine_patch(), 2)});
    EXPECT_FATAL((void)h.engine->handle_requests(), "crew installation requires exclusive runtime ownership");
}

// --- suspension ---------------------------------------------------------------------------

TEST(SuspendedEngine, SuspendingAndResumingContinuesTheSameSignal) {
    const Patch p = sine_patch();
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
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<engine::port::SuspendedEngine>>(suspended));
        auto& s = std::get<std::unique_ptr<engine::port::SuspendedEngine>>(suspended);
        h.engine.reset();
        EXPECT_TRUE(std::holds_alternative<std::monostate>(s->handle_requests_until([] { return false; })));
        EXPECT_EQ(s->reconfigure_rate(static_cast<std::uint32_t>(vantel_test_support::kRate)),
                  DecimatorHistory::Retained);
        auto running = s->resume(256.0 / vantel_test_support::kRate);
        h.engine.reset(static_cast<Engine*>(running.release()));
        const std::vector<float> more = h.render(3);
        out.insert(out.end(), more.begin(), more.end());
        EXPECT_EQ(std::memcmp(out.data(), reference.data(), out.size() * sizeof(float)), 0) << workers;
    }
}

TEST(SuspendedEngine, AStopBeforeTheFirstRequestTakesNone) {
    Headless h(1);
    h.send(EngineReq::Suspend{1});
    auto s = std::move(std::get<std::unique_ptr<engine::port::SuspendedEngine>>(h.engine->suspend()));
    EXPECT_TRUE(std::holds_alternative<engine::port::Stopped>(s->handle_requests_until([] { return true; })));
    auto drained = s->handle_requests_until([] { return false; });
    ASSERT_TRUE(std::holds_alternative<StreamRequest>(drained));
    EXPECT_EQ(std::get<StreamRequest>(drained).kind, StreamRequest::Kind::Suspend);
}

TEST(SuspendedEngine, ANewRateResetsTheDecimatorOnlyWhenOversampling) {
    Headless h(1, SyncMode::Blocking, true);
    EXPECT_EQ(h.engine->engine_rate(), 88200.0f);
    auto s = std::move(std::get<std::unique_ptr<engine::port::SuspendedEngine>>(h.engine->suspend()));
    EXPECT_EQ(s->reconfigure_rate(static_cast<std::uint32_t>(vantel_test_support::kRate)), DecimatorHistory::Retained);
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

namespace vantel::engine::testing {
namespace {

// --- crew change ----------------------------------------------------------------------------

// What the UI does before it asks for a new worker count: a cut down every old control queue,
// then the target prepared for the new crew.
std::unique_ptr<PreparedCrew> crew_for(Headless& h, const Patch& p, std::size_t from, std::size_t to,
                                       std::uint64_t generation) {
    std::vector<ControlFence> fences;
    for (ControlSender& tx : h.ui.controls) {
        auto [fence, cut] = ControlFence::prepare();
        EXPECT_TRUE(tx.send(WorkerMessage{WorkerMessage::Cut{std::move(cut)}}).ok());
        fences.push_back(std::move(fence));
    }
    FullAssignment a = distributed(p, to);
    a.output_module = M(6);
    a.mixdown_source = socket(p, 5);
    a.generation = generation;
    std::vector<ParamAddress> floating;
    for (std::uint64_t m : p.modules)
        if (sine_patch_kind(M(m)) == Kind::Phasor) floating.push_back({M(m), ParamId{0}});
    auto target = std::make_unique<PreparedAssignment>(
        std::move(a).prepare_crew(static_cast<std::uint8_t>(from - 1), 0, floating, sine_patch_kind));
    return PreparedCrew::create(count::WorkerCount::of(static_cast<std::uint32_t>(to)), std::move(target),
                                std::move(fences));
}

// Renders, changes the crew as the "Audio" thread does, resumes and renders on.
struct Changed {
    std::vector<float> out;
    CrewConfiguration configuration;
    std::size_t workers = 0;
    bool solo = false;
};

Changed change(std::size_t from, std::size_t to) {
    const Patch p = sine_patch();
    Headless h(from);
    h.send(EngineReq::Assign{h.assignment(p, 1)});
    Changed c;
    c.out = h.render(3);
    h.send(EngineReq::Reconfigure{2, engine::TransitionId{1}, crew_for(h, p, from, to, 2)});
    auto request = h.engine->handle_requests();
    EXPECT_TRUE(request && request->crew);
    auto suspended = std::move(std::get<std::unique_ptr<engine::port::SuspendedEngine>>(h.engine->suspend()));
    h.engine.reset();
    auto* s = static_cast<SuspendedEngine*>(suspended.get());
    c.configuration = s->change_crew();
    c.solo = std::holds_alternative<RetainedCrew::Solo>(s->retained().crew);
    h.engine.reset(static_cast<Engine*>(suspended->resume(256.0 / vantel_test_support::kRate).release()));
    c.workers = h.engine->workers();
    const std::vector<float> more = h.render(3);
    c.out.insert(c.out.end(), more.begin(), more.end());
    EXPECT_FALSE(h.engine->outcome());
    return c;
}

TEST(CrewChange, EveryModuleMovesToTheNewCrewAndTheSignalGoesOn) {
    std::vector<float> reference;
    {
        Headless h(1);
        h.send(EngineReq::Assign{h.assignment(sine_patch(), 1)});
        reference = h.render(6);
    }
    struct Case {
        std::size_t from, to;
        std::size_t added;
        bool solo;
    };
    for (const Case& k : {Case{4, 2, 0, false}, Case{2, 4, 2, false}, Case{1, 3, 2, false}, Case{3, 1, 0, true}}) {
        const Changed c = change(k.from, k.to);
        EXPECT_EQ(c.workers, k.to) << k.from << " to " << k.to;
        EXPECT_EQ(c.solo, k.solo) << k.from << " to " << k.to;
        EXPECT_EQ(c.configuration.size.count(), k.to);
        EXPECT_EQ(c.configuration.previous.count(), k.from);
        EXPECT_EQ(c.configuration.controls.size(), k.added);
        EXPECT_EQ(c.configuration.view_events.size(), k.added);
        EXPECT_EQ(c.configuration.routing.size(), sine_patch().modules.size());
        for (const auto& [module, worker] : c.configuration.routing) EXPECT_LT(worker, k.to);
        ASSERT_EQ(c.out.size(), reference.size());
        EXPECT_EQ(std::memcmp(c.out.data(), reference.data(), c.out.size() * sizeof(float)), 0)
            << k.from << " to " << k.to;
    }
}

// A pitch write sent before the cut ramps on the old worker; the ramp goes on, from where it
// stands, on the module's new owner.
TEST(CrewChange, AWriteBeforeTheCutAndItsRampCarryOver) {
    const Patch p = sine_patch();
    auto write = [] {
        return WorkerMessage{WorkerMessage::Param{M(1), ParamId{0}, ParamValue{ParamValue::F32{880.0f}}}};
    };
    std::vector<float> reference;
    {
        Headless h(1);
        h.send(EngineReq::Assign{h.assignment(p, 1)});
        reference = h.render(3);
        ASSERT_TRUE(h.ui.controls[0].send(write()).ok());
        const std::vector<float> more = h.render(3);
        reference.insert(reference.end(), more.begin(), more.end());
    }
    for (const auto& [from, to] : {std::pair<std::size_t, std::size_t>{2, 1}, {1, 2}, {2, 3}}) {
        Headless h(from);
        h.send(EngineReq::Assign{h.assignment(p, 1)});
        std::vector<float> out = h.render(3);
        const std::size_t owner = distributed(p, from).owners.at(M(1));
        ASSERT_TRUE(h.ui.controls[owner].send(write()).ok());
        h.send(EngineReq::Reconfigure{2, engine::TransitionId{1}, crew_for(h, p, from, to, 2)});
        ASSERT_TRUE(h.engine->handle_requests());
        auto suspended = std::move(std::get<std::unique_ptr<engine::port::SuspendedEngine>>(h.engine->suspend()));
        h.engine.reset();
        (void)static_cast<SuspendedEngine*>(suspended.get())->change_crew();
        h.engine.reset(static_cast<Engine*>(suspended->resume(256.0 / vantel_test_support::kRate).release()));
        const std::vector<float> more = h.render(3);
        out.insert(out.end(), more.begin(), more.end());
        ASSERT_EQ(out.size(), reference.size());
        EXPECT_EQ(std::memcmp(out.data(), reference.data(), out.size() * sizeof(float)), 0) << from << " to " << to;
    }
}

// An assignment still pending when the crew arrives is folded into the crew's target; the write
// held for one of its arrivals reaches the module on its owner in the new crew.
TEST(CrewChange, AWriteHeldByASupersededAssignmentLandsOnTheNewOwner) {
    const Patch p = sine_patch();
    for (const auto& [from, to] : {std::pair<std::size_t, std::size_t>{1, 2}, {3, 2}}) {
        std::vector<float> reference;
        {
            Headless h(to);
            h.send(EngineReq::Assign{h.assignment(p, 1)});
            h.send(pitch_write(1, 880.0f));
            reference = h.render(3);
        }
        Headless h(from);
        h.send(EngineReq::Assign{h.assignment(p, 1)});
        h.send(pitch_write(1, 880.0f));
        h.send(EngineReq::Reconfigure{2, engine::TransitionId{1}, crew_for(h, p, from, to, 2)});
        auto request = h.engine->handle_requests();
        ASSERT_TRUE(request && request->crew);
        auto suspended = std::move(std::get<std::unique_ptr<engine::port::SuspendedEngine>>(h.engine->suspend()));
        h.engine.reset();
        (void)static_cast<SuspendedEngine*>(suspended.get())->change_crew();
        h.engine.reset(static_cast<Engine*>(suspended->resume(256.0 / vantel_test_support::kRate).release()));
        const std::vector<float> out = h.render(3);
        ASSERT_EQ(out.size(), reference.size());
        EXPECT_EQ(std::memcmp(out.data(), reference.data(), out.size() * sizeof(float)), 0) << from << " to " << to;
    }
}

// Whether a module's readings are on travels with it; a module arriving with the target shows
// its readings.
TEST(CrewChange, EachModuleKeepsItsWatchStateWhereverItGoes) {
    Patch p = sine_patch();
    Headless h(2);
    Patch first = p;
    first.modules.pop_back();
    first.cords.pop_back();
    h.send(EngineReq::Assign{[&] {
        FullAssignment a = distributed(first, 2);
        for (std::uint64_t m : first.modules) {
            a.arrivals.push_back(sine_patch_module(m));
            h.shipped.insert(m);
        }
        a.generation = 1;
        std::vector<ParamAddress> floating;
        return std::make_unique<PreparedAssignment>(std::move(a).prepare(0, floating, sine_patch_kind));
    }()});
    (void)h.render(1);
    // On worker 0 only the first of its modules shows its readings; worker 1 filters nothing.
    const OwnerMap owners = distributed(first, 2).owners;
    std::vector<ModuleId> on_zero;
    for (const auto& [m, w] : owners)
        if (w == 0) on_zero.push_back(m);
    ASSERT_GE(on_zero.size(), 2u);
    h.send(EngineReq::Watch{1, 0, WatchSet{on_zero.front()}});
    (void)h.render(1);

    // The output module arrives with the crew's target.
    auto crew = crew_for(h, p, 2, 1, 2);
    crew->target->arrivals.push_back(sine_patch_module(6));
    h.send(EngineReq::Reconfigure{2, engine::TransitionId{1}, std::move(crew)});
    ASSERT_TRUE(h.engine->handle_requests());
    auto suspended = std::move(std::get<std::unique_ptr<engine::port::SuspendedEngine>>(h.engine->suspend()));
    h.engine.reset();
    auto* s = static_cast<SuspendedEngine*>(suspended.get());
    (void)s->change_crew();
    auto* solo = std::get_if<RetainedCrew::Solo>(&s->retained().crew);
    ASSERT_NE(solo, nullptr);
    const Population& population = solo->owner.worker.population;
    EXPECT_EQ(population.size(), p.modules.size());
    for (std::uint64_t m : p.modules) {
        const bool off = owners.count(M(m)) && owners.at(M(m)) == 0 && M(m) != on_zero.front();
        EXPECT_EQ(population.watch_of(M(m)), off) << m;
    }
}

TEST(CrewChange, AWriteBehindTheCutIsFatal) {
    const Patch p = sine_patch();
    Headless h(2);
    h.send(EngineReq::Assign{h.assignment(p, 1)});
    (void)h.render(1);
    h.send(EngineReq::Reconfigure{2, engine::TransitionId{1}, crew_for(h, p, 2, 1, 2)});
    ASSERT_TRUE(h.engine->handle_requests());
    auto suspended = std::move(std::get<std::unique_ptr<engine::port::SuspendedEngine>>(h.engine->suspend()));
    h.engine.reset();
    ASSERT_TRUE(h.ui.controls[1]
                    .send(WorkerMessage{WorkerMessage::Param{M(1), ParamId{0}, ParamValue{ParamValue::F32{300.0f}}}})
                    .ok());
    EXPECT_FATAL((void)static_cast<SuspendedEngine*>(suspended.get())->change_crew(),
                 "direct admission is closed behind a crew cut");
}

}  // namespace
}  // namespace vantel::engine::testing
