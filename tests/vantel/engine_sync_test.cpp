#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/expect_fatal.hpp"
#include "support/manual_clock.hpp"
#include "vantel/engine/run/sync.hpp"

using namespace vantel::engine::sync;
using vantel::engine::barrier::RenderGroup;
using vantel::engine::barrier::RenderRole;
using vantel::engine::barrier::RunState;
using vantel::engine::barrier::Termination;
using namespace std::chrono_literals;
namespace chan = vantel_core::chan;

namespace {

struct Rig {
    chan::OneSender<int> start_tx;
    chan::Sender<int> control_tx;
    chan::Receiver<int> control;
    std::shared_ptr<RunState> run = RunState::prepare();
    RenderGroup group = RenderGroup::prepare_owned({1});  // one active worker
    std::vector<int> applied;

    static std::pair<Rig, SyncStrategy<int>> make(SyncMode mode, double period = 0.01,
                                                  const vantel_core::Clock& clock = vantel_core::steady_clock()) {
        auto [stx, srx] = chan::bounded1<int>();
        auto [ctx, crx] = chan::channel<int>();
        Rig rig{
            std::move(stx), std::move(ctx), std::move(crx), RunState::prepare(), RenderGroup::prepare_owned({1}), {}};
        return {std::move(rig), SyncStrategy<int>::spawn(mode, std::move(srx), period, clock)};
    }
    std::optional<int> phase(SyncStrategy<int>& s, const RenderRole& role) {
        return s.calm_phase(
            control, [this](int m) { applied.push_back(m); }, role, *run);
    }
};

const SyncMode kModes[] = {SyncMode::Blocking, SyncMode::Calm, SyncMode::Anxious};

}  // namespace

TEST(SyncMode, SavedFormsAndOlderNames) {
    struct Case {
        std::string_view text;
        SyncMode mode;
        std::string_view written;
    } cases[] = {{"Blocking", SyncMode::Blocking, "Blocking"},
                 {"Calm", SyncMode::Calm, "Calm"},
                 {"WorkAhead", SyncMode::Calm, "Calm"},
                 {"Adaptive", SyncMode::Anxious, "Anxious"},
                 {"Anxious", SyncMode::Anxious, "Anxious"}};
    for (const auto& c : cases) {
        auto got = sync_mode_from_saved(c.text);
        ASSERT_TRUE(got.ok()) << c.text;
        EXPECT_EQ(*got, c.mode);
        EXPECT_EQ(to_saved(*got), c.written);
    }
    auto bad = sync_mode_from_saved("calm");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message,
              "unknown variant `calm`, expected one of `Blocking`, `Calm`, `WorkAhead`, "
              "`Adaptive`, `Anxious`");
}

TEST(SyncStrategy, EndedRunOrClosedStartEndsEveryWait) {
    for (SyncMode mode : kModes) {
        auto [rig, s] = Rig::make(mode);
        s.prepare();
        rig.run->end(Termination::Stopped);
        EXPECT_EQ(rig.phase(s, rig.group.roles[0]), std::nullopt);
        EXPECT_EQ(rig.phase(s, RenderRole::dormant()), std::nullopt);
    }
    for (SyncMode mode : kModes) {
        auto [rig, s] = Rig::make(mode);
        rig.start_tx.close();
        EXPECT_EQ(rig.phase(s, rig.group.roles[0]), std::nullopt);
    }
}

TEST(SyncStrategy, APendingStartAfterTheEndOnlyReachesAnActiveAnxious) {
    for (SyncMode mode : kModes) {
        auto [rig, s] = Rig::make(mode, 1.0);  // the wake instant is far ahead
        ASSERT_TRUE(rig.start_tx.try_send(7).ok());
        rig.run->end(Termination::Stopped);
        auto got = rig.phase(s, rig.group.roles[0]);
        if (mode == SyncMode::Anxious)
            EXPECT_EQ(got, 7);
        else
            EXPECT_EQ(got, std::nullopt);
    }
}

TEST(SyncStrategy, PrepareRefusesAPublishedStart) {
    for (SyncMode mode : kModes) {
        auto [rig, s] = Rig::make(mode);
        ASSERT_TRUE(rig.start_tx.try_send(1).ok());
        EXPECT_FATAL(s.prepare(), "starts are unpublished during worker preparation");
        auto [rig2, s2] = Rig::make(mode);
        rig2.start_tx.close();
        EXPECT_FATAL(s2.prepare(), "starts are unpublished during worker preparation");
    }
}

TEST(SyncStrategy, BlockingServesWhatIsPendingThenSleepsUntilAStart) {
    auto [rig, s] = Rig::make(SyncMode::Blocking);
    for (int m : {1, 2, 3}) ASSERT_TRUE(rig.control_tx.send(m).ok());
    std::thread feeder([&] {
        std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(rig.control_tx.send(4).ok());
        std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(rig.start_tx.try_send(10).ok());
    });
    EXPECT_EQ(rig.phase(s, rig.group.roles[0]), 10);
    feeder.join();
    EXPECT_EQ(rig.applied, (std::vector<int>{1, 2, 3})) << "4 arrived while it slept";
    std::thread later([&] {
        std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(rig.start_tx.try_send(11).ok());
    });
    EXPECT_EQ(rig.phase(s, rig.group.roles[0]), 11);
    later.join();
    EXPECT_EQ(rig.applied, (std::vector<int>{1, 2, 3, 4}));
}

// CalmLoop, and Anxious while dormant, serve a message that arrives during the wait at once.
TEST(SyncStrategy, ParkedWaitsServeControlAsItComes) {
    for (SyncMode mode : {SyncMode::Calm, SyncMode::Anxious}) {
        // Long enough that the feeder's message comes inside the predicted window even when its
        // thread starts late on a loaded machine: past the window an anxious worker waits for a
        // start alone, and the feeder would wait for ever.
        auto [rig, s] = Rig::make(mode, 2.0);
        std::atomic<bool> seen{false};
        std::thread feeder([&] {
            std::this_thread::sleep_for(10ms);
            ASSERT_TRUE(rig.control_tx.send(5).ok());
            for (int i = 0; i < 2000 && !seen.load(); ++i) std::this_thread::sleep_for(1ms);
            ASSERT_TRUE(rig.start_tx.try_send(9).ok());
        });
        auto got = s.calm_phase(
            rig.control, [&](int m) { rig.applied.push_back(m), seen.store(true); }, RenderRole::dormant(), *rig.run);
        feeder.join();
        EXPECT_EQ(got, 9);
        EXPECT_EQ(rig.applied, std::vector<int>{5});
        EXPECT_TRUE(seen.load());
    }
}

// A worker that renders polls a little before it parks: whatever comes while it polls (a start,
// the end of the run, a control message) must end or serve the wait exactly as it would once
// parked. The senders here act at once, so most of it lands inside the poll.
TEST(SyncStrategy, WhatComesWhileAnActiveWorkerPollsIsTakenAsWhenParked) {
    for (SyncMode mode : kModes) {
        // A long period, so a start that comes late on a loaded machine is still far from the
        // predicted instant (a second or more) and never counts as a deviation sample.
        auto [rig, s] = Rig::make(mode, 2.0);
        std::thread starter([&] { ASSERT_TRUE(rig.start_tx.try_send(3).ok()); });
        EXPECT_EQ(rig.phase(s, rig.group.roles[0]), 3) << to_saved(mode);
        starter.join();
        if (mode == SyncMode::Anxious) {  // far from its predicted instant: no deviation sample
            EXPECT_EQ(std::get<Anxious<int>>(s.strategy()).estimates.deviation.average, 0.0);
        }

        std::thread ender([&] { rig.run->end(Termination::Stopped); });
        EXPECT_EQ(rig.phase(s, rig.group.roles[0]), std::nullopt) << to_saved(mode);
        ender.join();
    }
    for (SyncMode mode : {SyncMode::Calm, SyncMode::Anxious}) {
        // Long enough that the feeder's message comes inside the predicted window even when its
        // thread starts late on a loaded machine: past the window an anxious worker waits for a
        // start alone, and the feeder would wait for ever.
        auto [rig, s] = Rig::make(mode, 2.0);
        std::atomic<bool> seen{false};
        std::thread feeder([&] {
            ASSERT_TRUE(rig.control_tx.send(5).ok());
            while (!seen.load()) std::this_thread::yield();
            ASSERT_TRUE(rig.start_tx.try_send(9).ok());
        });
        auto got = s.calm_phase(
            rig.control, [&](int m) { rig.applied.push_back(m), seen.store(true); }, rig.group.roles[0], *rig.run);
        feeder.join();
        EXPECT_EQ(got, 9) << to_saved(mode);
        EXPECT_EQ(rig.applied, std::vector<int>{5}) << to_saved(mode);
    }
}

TEST(Anxious, MarginIsTheSmallerOfTheTwoFloors) {
    EXPECT_EQ(anxious_margin(10ms, 0.0), 100us);
    EXPECT_EQ(anxious_margin(8ms, 0.002), 1ms);
    EXPECT_EQ(anxious_margin(400us, 0.001), 100us);
}

TEST(Anxious, PlansParkingSpinningAndBlocking) {
    const Instant t0 = Clock::now();
    AnxiousEstimates e = AnxiousEstimates::at_spawn(0.010, t0);
    // The first phase begins 2 ms after spawn: shorter than half the interval, ignored.
    AnxiousPlan p = e.begin(t0 + 2ms);
    EXPECT_DOUBLE_EQ(e.interval.average, 0.010);
    EXPECT_EQ(p.predicted, t0 + 12ms);
    EXPECT_EQ(p.wake, t0 + 12ms - 100us);
    EXPECT_EQ(p.spin_end, t0 + 22ms);
    // A gap of 20 ms is taken with weight 0.1.
    e.begin(t0 + 22ms);
    EXPECT_NEAR(e.interval.average, 0.011, 1e-12);
}

TEST(Anxious, DeviationIgnoresStartsLaterThanHalfTheInterval) {
    const Instant t = Clock::now();
    Lead dev;
    dev.observe(t, t + 3ms, 4ms);
    EXPECT_EQ(dev.average, 0.0);
    dev.observe(t, t + 1500us, 4ms);
    EXPECT_NEAR(dev.average, 0.00015, 1e-12);
    dev.observe(t + 1ms, t, 4ms);  // early starts count by their distance too
    EXPECT_NEAR(dev.average, 0.9 * 0.00015 + 0.0001, 1e-12);
}

TEST(Anxious, ConfigureOutputAndDormantResets) {
    auto [rig, s] = Rig::make(SyncMode::Anxious);
    s.configure_output({1024, 48000});
    auto& a = std::get<Anxious<int>>(s.strategy());
    EXPECT_NEAR(a.estimates.interval.average, 0.021333333, 1e-9);
    EXPECT_EQ(a.estimates.deviation.average, 0.0);

    a.estimates.deviation.average = 0.004;
    ASSERT_TRUE(rig.start_tx.try_send(1).ok());
    EXPECT_EQ(rig.phase(s, RenderRole::dormant()), 1);
    EXPECT_EQ(a.estimates.deviation.average, 0.0);

    // An active phase that finds its start already waiting takes it without a deviation sample.
    a.estimates.deviation.average = 0.0005;
    ASSERT_TRUE(rig.start_tx.try_send(2).ok());
    EXPECT_EQ(rig.phase(s, rig.group.roles[0]), 2);
    EXPECT_EQ(a.estimates.deviation.average, 0.0005);
}

// On a clock the test steps, the estimates follow exactly from when the starts come: a start
// taken while spinning, before or after its predicted instant, feeds the deviation; one that comes
// after the spinning has given up, taken by the blocking wait, does not.
TEST(Anxious, StartsWhileSpinningFeedTheDeviationLateOnesDoNot) {
    vantel_test::ManualClock clock;
    auto [rig, s] = Rig::make(SyncMode::Anxious, 0.005, clock);
    auto& a = std::get<Anxious<int>>(s.strategy());
    // Each round begins a phase on the clock as it stands, steps the clock by `after`, and sends
    // the start once the phase has read the new time twice: once leaving its parking, once in
    // the spin that follows (or, past the spin's end, on its way to the blocking wait).
    auto round = [&](int n, std::chrono::microseconds after) {
        std::thread feeder([&] {
            clock.await_reads(1);
            clock.advance(after);
            clock.await_reads(2);
            ASSERT_TRUE(rig.start_tx.try_send(n).ok());
        });
        EXPECT_EQ(rig.phase(s, rig.group.roles[0]), n);
        feeder.join();
    };
    // Predicted 5 ms after the first phase begins, parking until 0.1 ms before: the start comes
    // 50 us early.
    round(0, 4950us);
    EXPECT_NEAR(a.estimates.interval.average, 0.005, 1e-12);
    EXPECT_NEAR(a.estimates.deviation.average, 0.1 * 50e-6, 1e-12);
    // The next phase begins 4.95 ms later; its start comes 105 us after the new prediction.
    round(1, 5100us);
    EXPECT_NEAR(a.estimates.interval.average, 0.9 * 0.005 + 0.1 * 0.00495, 1e-12);
    EXPECT_NEAR(a.estimates.deviation.average, 0.9 * (0.1 * 50e-6) + 0.1 * 105e-6, 1e-12);
    // Past the end of the spinning the phase blocks, and the start it then takes is no sample.
    const double before = a.estimates.deviation.average;
    round(2, 20000us);
    EXPECT_EQ(a.estimates.deviation.average, before);
}
