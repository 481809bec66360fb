/*
 * Checks how the end of a run and the epoch barrier work together. Every wait is given the shared
 * run state and returns nothing once all participants have arrived, or the termination if the run
 * has ended. RenderGroup builds on the barrier: the coordinator is owner 0, workers with something
 * to render get the following owners, and the rest stay dormant. The threaded tests rely on the
 * barrier alone to make plain, non-atomic writes visible.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel/engine/schedule/barrier.hpp"
#include "vantel_core/chan/channel.hpp"

using namespace vantel::engine::barrier;
using namespace std::chrono_literals;

TEST(RunState, FailedOutranksStoppedAndTheChannelClosesOnce) {
    auto run = RunState::prepare();
    EXPECT_EQ(run->check(), std::nullopt);
    EXPECT_FALSE(run->terminated().ready());
    run->end(Termination::Stopped);
    EXPECT_EQ(run->check(), Termination::Stopped);
    EXPECT_TRUE(run->terminated().ready());
    // A second end may still raise Stopped to Failed, but it must cope with a channel that is
    // already closed. The Stopped sent after it changes nothing.
    run->end(Termination::Failed);
    EXPECT_EQ(run->check(), Termination::Failed);
    run->end(Termination::Stopped);
    EXPECT_EQ(run->check(), Termination::Failed);
    EXPECT_EQ(name(Termination::Stopped), "Stopped");
    EXPECT_EQ(name(Termination::Failed), "Failed");
}

TEST(RunState, EndWakesASelectOnTheTerminationChannel) {
    auto run = RunState::prepare();
    std::thread ender([&] {
        std::this_thread::sleep_for(5ms);
        run->end(Termination::Stopped);
    });
    vantel_core::chan::Selectable* sources[] = {&run->terminated()};
    // The five seconds only keep a missed wake-up from hanging the test; index 0 means the
    // termination channel was what became ready.
    auto got = vantel_core::chan::select(sources, vantel_core::chan::after(5s));
    ender.join();
    EXPECT_EQ(got, std::size_t{0});
}

TEST(RenderGroup, UsefulWorkersGetOwnersInWorkerOrder) {
    // Only a count of zero matters for the roles: workers 1 and 3 are useful, workers 0 and 2
    // dormant.
    const std::vector<std::size_t> counts = {0, 3, 0, 1};
    RenderGroup g = RenderGroup::prepare(counts);
    ASSERT_TRUE(g.useful.has_value());
    EXPECT_EQ(*g.useful, (std::vector<std::size_t>{1, 3}));
    ASSERT_TRUE(g.coordinator.has_value());
    EXPECT_EQ(g.coordinator->owner(), 0u);
    ASSERT_EQ(g.roles.size(), 4u);
    EXPECT_TRUE(g.roles[0].is_dormant());
    EXPECT_TRUE(g.roles[2].is_dormant());
    EXPECT_EQ(g.roles[1].handle()->owner(), 1u);
    // Owners are numbered without gaps over the useful workers, so worker 3 becomes owner 2 rather
    // than 3.
    EXPECT_EQ(g.roles[3].handle()->owner(), 2u);

    auto run = RunState::prepare();
    EXPECT_FATAL(g.roles[0].wait(*run), "a dormant worker cannot receive a render start");
}

TEST(RenderGroup, NoUsefulWorkerMeansNoBarrier) {
    RenderGroup g = RenderGroup::prepare_owned({0, 0, 0});
    EXPECT_FALSE(g.useful.has_value());
    EXPECT_FALSE(g.coordinator.has_value());
    for (auto& role : g.roles) EXPECT_TRUE(role.is_dormant());
    auto run = RunState::prepare();
    // With no barrier to meet at, the wait returns at once, yet it still has to report a run that
    // has ended.
    EXPECT_EQ(g.wait(*run), std::nullopt);
    run->end(Termination::Stopped);
    EXPECT_EQ(g.wait(*run), Termination::Stopped);
}

TEST(Barrier, ContractsAreFatal) {
    EXPECT_FATAL(Barrier::prepare(0), "a rendezvous has an owner");
    auto prepared = Barrier::prepare(1);
    auto a = prepared.take();
    EXPECT_FALSE(prepared.take().has_value());
    // Copied before the first wait, so it still stands at the epoch that the original then
    // completes. Its own wait would acknowledge that epoch a second time for the same owner.
    auto copy = *a;  // a second handle with the same owner
    auto run = RunState::prepare();
    EXPECT_EQ(a->wait(*run), std::nullopt);
    EXPECT_FATAL(copy.wait(*run), "an owner acknowledges an epoch once");
}

TEST(Barrier, OneParticipantNeverWaits) {
    auto prepared = Barrier::prepare(1);
    auto b = prepared.take();
    auto run = RunState::prepare();
    // The only participant is also the last to arrive, so every wait completes its epoch at once
    // and the count reaches 3.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b->wait(*run), std::nullopt);
    EXPECT_EQ(b->epoch(), 3u);
    run->end(Termination::Stopped);
    EXPECT_EQ(b->wait(*run), Termination::Stopped);
    EXPECT_EQ(b->epoch(), 3u) << "a terminal run does not arrive";
}

TEST(Barrier, ALateParticipantFailsTheRunAfterTheLimit) {
    // Three participants are expected but only two ever arrive, so neither wait can succeed and
    // the 50 ms limit decides.
    auto prepared = Barrier::prepare(3, 50ms);
    auto a = prepared.take(), b = prepared.take();
    auto run = RunState::prepare();
    const auto start = std::chrono::steady_clock::now();
    Outcome got_b;
    std::thread tb([&] { got_b = b->wait(*run); });
    Outcome got_a = a->wait(*run);
    tb.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_EQ(got_a, Termination::Failed);
    EXPECT_EQ(got_b, Termination::Failed);
    // A normal stop arriving afterwards must not hide the failure.
    run->end(Termination::Stopped);
    EXPECT_EQ(run->check(), Termination::Failed);
}

// A waiter the others never join is released by the end of the run, not by a time limit.
TEST(Barrier, StoppingReleasesAWaiter) {
    auto prepared = Barrier::prepare(2);
    // The second handle is never taken, so this wait can end only through the run state.
    auto a = prepared.take();
    auto run = RunState::prepare();
    std::thread stopper([&] {
        std::this_thread::sleep_for(10ms);
        run->end(Termination::Stopped);
    });
    EXPECT_EQ(a->wait(*run), Termination::Stopped);
    stopper.join();
}

// A coordinator and two workers meet for many epochs; each worker writes its own slot before
// arriving and the coordinator must see every write of the epoch after its wait.
TEST(Barrier, ThreeThreadsAdvanceTogetherOverManyEpochs) {
    constexpr std::size_t kEpochs = 20000;
    // Both counts are above zero, so the two workers take part along with the coordinator.
    RenderGroup g = RenderGroup::prepare_owned({2, 5});
    auto run = RunState::prepare();
    std::vector<std::size_t> slots(2, 0);
    // Holds the workers back until the coordinator has checked the previous epoch. Without it, a
    // worker released from epoch e could write e + 1 into its slot while the coordinator still
    // reads it.
    std::atomic<std::size_t> start{0};
    auto worker = [&](std::size_t w) {
        for (std::size_t e = 1; e <= kEpochs; ++e) {
            while (start.load(std::memory_order_acquire) < e) std::this_thread::yield();
            slots[w] = e;
            ASSERT_EQ(g.roles[w].wait(*run), std::nullopt);
        }
    };
    std::thread w0(worker, 0), w1(worker, 1);
    for (std::size_t e = 1; e <= kEpochs; ++e) {
        start.store(e, std::memory_order_release);
        ASSERT_EQ(g.wait(*run), std::nullopt);
        // The slots are plain integers, so seeing e here depends on the barrier ordering the
        // workers' writes before the coordinator's return.
        ASSERT_EQ(slots[0], e);
        ASSERT_EQ(slots[1], e);
    }
    w0.join();
    w1.join();
    EXPECT_EQ(g.coordinator->epoch(), kEpochs);
}
