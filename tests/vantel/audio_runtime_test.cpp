#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "audio_fakes.hpp"
#include "support/child_process.hpp"
#include "support/manual_clock.hpp"
#include "vantel/audio/owner.hpp"
#include "vantel/audio/runtime.hpp"

using namespace vantel_test::audio;
using namespace vantel::audio;
using namespace vantel::audio::runtime;
using namespace std::chrono_literals;
using device::ErrorKind;
using vantel::engine::BufferFrames;
using vantel::engine::StreamId;
using vantel::engine::StreamRequest;
using vantel::engine::TransitionId;

namespace {

struct Running {
    std::shared_ptr<Layer> layer = std::make_shared<Layer>();
    UiInbox ui = UiInbox::make();
    EngineRig rig;
    std::shared_ptr<Log> log;
    std::optional<AudioOwner> owner;

    // With `clock`, the runtime's back-offs pass only as the test steps it.
    explicit Running(std::vector<PassScript> script = {}, float engine_rate = 0.0f,
                     BufferFrames buffer = BufferFrames::N1024,
                     std::shared_ptr<vantel_test::ManualClock> clock = nullptr)
        : rig(EngineRig::make(128, engine_rate)), log(rig.log) {
        for (auto& s : script) layer->script.push_back(std::move(s));
        layer->clock = clock;
        AudioOptions options;
        options.host = std::make_unique<FakeHost>(layer);
        options.clock = std::move(clock);
        owner.emplace(AudioOwner::start(std::move(rig.engine), buffer, ui.sink(), std::move(options)));
    }
    void stop() {
        owner->request_stop();
        while (!owner->is_finished()) {
            owner->poll();
            std::this_thread::sleep_for(1ms);
        }
    }
    ~Running() {
        if (owner) stop();
    }
};

template <class V>
V& as(std::optional<AudioOutcome>& o) {
    EXPECT_TRUE(o.has_value());
    EXPECT_TRUE(std::holds_alternative<V>(o->value));
    return std::get<V>(o->value);
}

std::vector<Clock::time_point> selects(Layer& layer) {
    std::vector<Clock::time_point> at;
    for (auto& [t, e] : layer.snapshot())
        if (e == "select") at.push_back(t);
    return at;
}

}  // namespace

// Steps the clock far past any back-off, then asks for a change: the stream the request opens is
// the next one, so nothing reopened on its own meanwhile.
void expect_only_a_request_moves_it(Running& r, vantel_test::ManualClock& clock, std::uint64_t next_stream) {
    clock.advance(10s);
    const auto t = TransitionId::next();
    ASSERT_TRUE(r.rig.requests.send(StreamRequest{StreamRequest::Kind::Suspend, 0, false, t}).ok());
    auto o = r.ui.next();
    auto& resumed = as<AudioOutcome::Resumed>(o);
    EXPECT_EQ(resumed.stream, StreamId{next_stream});
    EXPECT_EQ(resumed.transition, t);
    EXPECT_EQ(resumed.client, (ClientConfiguration{48000, 2}));
}

TEST(AudioRuntime, RetriesAMissingDeviceAfter100And200And400Ms) {
    PassScript none;
    none.no_device = true;
    auto clock = std::make_shared<vantel_test::ManualClock>();
    Running r({none, none, none, none}, 0.0f, BufferFrames::N1024, clock);
    const std::chrono::milliseconds backoffs[] = {100ms, 200ms, 400ms};
    for (std::uint64_t id = 1; id <= 4; ++id) {
        auto o = r.ui.next();
        auto& s = as<AudioOutcome::Suspended>(o);
        EXPECT_EQ(s.stream, StreamId{id});
        EXPECT_EQ(s.operation, BackendOperation::Select);
        EXPECT_EQ(s.kind, ErrorKind::DeviceNotAvailable);
        EXPECT_FALSE(s.client.has_value());
        if (id == 4) break;
        // Once the runtime has looked at the time it knows when to retry; a step one short of
        // that is not enough, the rest of it is.
        clock->await_reads(1);
        clock->advance(backoffs[id - 1] - 1ms);
        clock->await_reads(1);
        clock->advance(1ms);
    }
    auto at = selects(*r.layer);
    ASSERT_EQ(at.size(), 4u);
    EXPECT_EQ(at[1] - at[0], 100ms);
    EXPECT_EQ(at[2] - at[1], 200ms);
    EXPECT_EQ(at[3] - at[2], 400ms);
    // After the third back-off only a request or a stop moves it.
    expect_only_a_request_moves_it(r, *clock, 5);
}

TEST(AudioRuntime, ADeviceAt44100HzReRatesTheEngine) {
    PassScript cd;
    cd.config = {44100, 2, device::SampleFormat::F32};
    Running r({cd});
    auto o = r.ui.next();
    auto& resumed = as<AudioOutcome::Resumed>(o);
    EXPECT_EQ(resumed.stream, StreamId{1});
    EXPECT_EQ(resumed.client, (ClientConfiguration{44100, 2}));
    EXPECT_EQ(resumed.timing.native, (vantel::engine::realtime::RealtimeSetup{1024, 44100}));
    EXPECT_EQ(resumed.decimator, vantel::engine::DecimatorHistory::Retained);
    ASSERT_TRUE(resumed.views.has_value());
    EXPECT_EQ(resumed.views->callback_frames, 1024u);
    EXPECT_FALSE(resumed.transition.has_value());
    EXPECT_EQ(r.log->snapshot(), (std::vector<std::string>{"set_sample_rate 48000", "suspend", "reconfigure_rate 44100",
                                                           "reconfigure_views 1024", "resume 23219us"}));
    std::vector<float> out;
    EXPECT_TRUE(r.layer->callback(300, &out));
    EXPECT_EQ(out[2 * 299], marker(299));
}

TEST(AudioRuntime, ADeviceAtTheNominalRateOpensWithoutSuspending) {
    Running r({}, 48000.0f);
    auto o = r.ui.next();
    as<AudioOutcome::Resumed>(o);
    EXPECT_TRUE(r.log->snapshot().empty());
}

TEST(AudioRuntime, SelectFailuresThatDoNotRetry) {
    struct Case {
        PassScript script;
        ErrorKind kind;
    };
    PassScript zero;
    zero.config = {0, 2, device::SampleFormat::F32};
    PassScript deep;
    deep.config = {48000, 2, device::SampleFormat::I24};
    PassScript denied;
    denied.config_error = device::DeviceError{ErrorKind::PermissionDenied, "no"};
    for (auto& c : {Case{zero, ErrorKind::InvalidInput}, Case{deep, ErrorKind::UnsupportedConfig},
                    Case{denied, ErrorKind::PermissionDenied}}) {
        auto clock = std::make_shared<vantel_test::ManualClock>();
        Running r({c.script}, 0.0f, BufferFrames::N1024, clock);
        auto o = r.ui.next();
        auto& s = as<AudioOutcome::Suspended>(o);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.operation, BackendOperation::Select);
        expect_only_a_request_moves_it(r, *clock, 2);
    }
}

TEST(AudioRuntime, BuildPlayAndEarlyFaultsAreReportedByOperation) {
    PassScript build;
    build.build_error = device::DeviceError{ErrorKind::DeviceBusy, {}};
    PassScript play;
    play.play_error = device::DeviceError{ErrorKind::ResourceExhausted, {}};
    PassScript early;
    early.fault_on_build = ErrorKind::StreamInvalidated;
    Running r({build, early, play});
    auto a = r.ui.next();
    EXPECT_EQ(as<AudioOutcome::Suspended>(a).operation, BackendOperation::Build);
    auto b = r.ui.next();
    auto& sb = as<AudioOutcome::Suspended>(b);
    EXPECT_EQ(sb.operation, BackendOperation::Callback);
    EXPECT_EQ(sb.kind, ErrorKind::StreamInvalidated);
    EXPECT_EQ(sb.stream, StreamId{2});
    EXPECT_EQ(sb.client, (ClientConfiguration{48000, 2}));
    auto c = r.ui.next();
    EXPECT_EQ(as<AudioOutcome::Suspended>(c).operation, BackendOperation::Play);
    // Three "play" events would mean the early fault was played; it never is.
    int plays = 0;
    for (auto& [t, e] : r.layer->snapshot()) plays += e == "play";
    EXPECT_EQ(plays, 1);
}

// Once a stream has played its calm second the runtime sleeps until the callbacks ring, a stop
// comes or the run ends, so each of these must still wake it: run once in the first second and
// once with the clock stepped past it (a runtime that missed a ring would never answer).
TEST(AudioRuntime, FaultsNoticesAndRequestsWhilePlaying) {
    for (const bool calmed : {false, true}) {
        SCOPED_TRACE(calmed ? "past the calm second" : "within the calm second");
        auto clock = calmed ? std::make_shared<vantel_test::ManualClock>() : nullptr;
        Running r({}, 0.0f, BufferFrames::N1024, clock);
        // A read after the stream began has fixed its calm second; the read after the step
        // finds it over, and from then on the runtime no longer looks at the clock.
        auto calm = [&] {
            if (!clock) return;
            clock->await_reads(1);
            clock->advance_and_await_read(2s);
        };
        auto first = r.ui.next();
        as<AudioOutcome::Resumed>(first);
        r.layer->wait_until_playing();
        calm();

        ASSERT_TRUE(r.layer->error(ErrorKind::Xrun));
        auto n = r.ui.next();
        EXPECT_EQ(as<AudioOutcome::Notice>(n).kind, ErrorKind::Xrun);

        // A fault while playing: the carry is dropped and counted, a fresh transition is drawn.
        ASSERT_TRUE(r.layer->callback(100));  // leaves 28 frames carried
        ASSERT_TRUE(r.layer->error(ErrorKind::DeviceBusy));
        auto s = r.ui.next();
        auto& sus = as<AudioOutcome::Suspended>(s);
        EXPECT_EQ(sus.operation, BackendOperation::Callback);
        EXPECT_EQ(sus.undelivered, 28u);
        EXPECT_EQ(sus.stream, StreamId{1});
        const TransitionId fresh = sus.transition;
        if (calmed) {  // past the first back-off, once the runtime knows when it ends
            clock->await_reads(1);
            clock->advance(1s);
        }
        auto back = r.ui.next();
        auto& res = as<AudioOutcome::Resumed>(back);
        EXPECT_EQ(res.stream, StreamId{2});
        EXPECT_EQ(res.transition, fresh);

        // A reconfiguration met by the callback: published, paused, applied, resumed.
        r.layer->wait_until_playing();
        calm();
        const auto t = TransitionId::next();
        ASSERT_TRUE(r.rig.requests.send(StreamRequest{StreamRequest::Kind::Reconfigure, 2, true, t}).ok());
        ASSERT_TRUE(r.layer->callback(256));
        auto again = r.ui.next();
        auto& res2 = as<AudioOutcome::Resumed>(again);
        EXPECT_EQ(res2.stream, StreamId{3});
        EXPECT_EQ(res2.transition, t);
        EXPECT_EQ(res2.buffer, BufferFrames::N256);
        EXPECT_NE(res2.crew, nullptr);
        auto log = r.log->snapshot();
        EXPECT_EQ(std::count(log.begin(), log.end(), "reconfigure_views 256"), 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), "reconfigure_workers"), 1);
        bool paused = false;
        for (auto& [at, e] : r.layer->snapshot()) paused |= e == "pause";
        EXPECT_TRUE(paused);
        EXPECT_TRUE(r.layer->snapshot().back().second.starts_with("play"));
    }
}

TEST(AudioRuntime, AFailedRunEndsTheRuntimeFatally) {
    Running r;
    auto first = r.ui.next();
    as<AudioOutcome::Resumed>(first);
    r.layer->wait_until_playing();
    r.rig.core->on_process = [] { vantel_core::fatal("a worker contract broke"); };
    ASSERT_TRUE(r.layer->callback(64));
    bool fatal_seen = false;
    while (!r.owner->is_finished()) {
        try {
            r.owner->poll();
        } catch (const vantel_core::FatalError& e) {
            EXPECT_EQ(e.message(), "the audio runtime failed before shutdown was requested");
            fatal_seen = true;
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(fatal_seen);
    EXPECT_TRUE(r.owner->is_finished());
}

TEST(AudioOwner, StopEndsTheThreadWithinTheDeadline) {
    auto outcome = vantel_test::run_in_child([] {
        auto layer = std::make_shared<Layer>();
        PassScript none;
        none.no_device = true;
        layer->fallback = none;
        auto rig = EngineRig::make();
        AudioOptions options;
        options.host = std::make_unique<FakeHost>(layer);
        options.shutdown_deadline = 1s;
        // The clock never moves, so the runtime stays in its first back-off.
        auto clock = std::make_shared<vantel_test::ManualClock>();
        options.clock = clock;
        auto ui = UiInbox::make();
        AudioOwner owner = AudioOwner::start(std::move(rig.engine), BufferFrames::N1024, ui.sink(), std::move(options));
        (void)ui.next();
        clock->await_reads(2);  // inside the back-off wait
        owner.request_stop();
        while (!owner.is_finished()) {
            owner.poll();
            std::this_thread::sleep_for(1ms);
        }
        std::printf("stopped\n");
    });
    EXPECT_TRUE(outcome.exited(0)) << outcome.err;
    EXPECT_EQ(outcome.err.find("vantel: fatal audio shutdown: "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.out.find("stopped"), std::string::npos);
}

TEST(AudioOwner, AHangingEngineDropEndsTheProgramAtTheDeadline) {
    auto outcome = vantel_test::run_in_child([] {
        auto layer = std::make_shared<Layer>();
        auto rig = EngineRig::make();
        rig.core->drop_delay = 3s;
        AudioOptions options;
        options.host = std::make_unique<FakeHost>(layer);
        options.shutdown_deadline = 200ms;
        auto ui = UiInbox::make();
        AudioOwner owner = AudioOwner::start(std::move(rig.engine), BufferFrames::N1024, ui.sink(), std::move(options));
        (void)ui.next();
        owner.request_stop();
        while (!owner.is_finished()) {
            owner.poll();
            std::this_thread::sleep_for(1ms);
        }
        std::printf("returned\n");
    });
    EXPECT_FALSE(outcome.exited(0));
    EXPECT_NE(outcome.err.find("vantel: fatal audio shutdown: audio callback or DSP owner did not return "
                               "before the shutdown deadline"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.out.find("returned"), std::string::npos);
}

TEST(AudioOwner, IdleDoesNothing) {
    AudioOwner idle = AudioOwner::idle();
    idle.poll();
    idle.request_stop();
    EXPECT_TRUE(idle.is_idle());
}

// SDL's dummy driver calls the callback from its own thread as a device would.
TEST(AudioRuntime, PlaysAFakeEngineThroughSdlsDummyDriver) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto rig = EngineRig::make(128, 0.0f);
    auto blocks = std::make_shared<std::atomic<std::uint64_t>>(0);
    rig.core->on_process = [blocks] { blocks->fetch_add(1, std::memory_order_relaxed); };
    auto ui = UiInbox::make();
    AudioOwner owner = AudioOwner::start(std::move(rig.engine), BufferFrames::N512, ui.sink());
    auto o = ui.next();
    ASSERT_TRUE(o.has_value());
    ASSERT_TRUE(std::holds_alternative<AudioOutcome::Resumed>(o->value)) << "the dummy driver did not open";
    // The driver keeps calling: the blocks keep coming without anyone asking.
    while (blocks->load() < 500u) std::this_thread::sleep_for(1ms);
    owner.poll();
    EXPECT_FALSE(owner.is_finished());
    owner.request_stop();
    while (!owner.is_finished()) {
        owner.poll();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(ui.next(10ms).has_value()) << "no failure was reported";
}
