/*
 * Tests how a watch feed turns the list of modules in view into one set per worker, and sends a
 * worker its set again when it differs from the last one sent. Rig supplies the channels and the
 * map from modules to workers; a test calls recompute with the visible modules, then flush to push
 * the differences, then reads the receiving ends. flush takes no module list, so it works from
 * what the last recompute left. Later tests cover a failed send, a changed number of workers,
 * sends ordered through the engine, and the buffer pool with its rate-limited warning.
 */
#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"
#include "support/scoped_log_filter.hpp"
#include "vantel/engine/params/watch.hpp"
#include "vantel/engine/requests.hpp"

namespace {

using namespace vantel::engine::watch;
using vantel::engine::EngineReq;
using vantel::engine::router::ControlSender;
using vantel::engine::router::ParamDestination;
using vantel_dsp::WorkerMessage;

struct Rig {
    // Shared with the feed, so a test can read the pool's counts after the feed has provisioned
    // it.
    std::shared_ptr<Pool> pool = Pool::with_room(4096, 0, 8);
    std::vector<ControlSender> senders;
    std::vector<vantel_core::chan::Receiver<WorkerMessage>> receivers;
    Destinations dest;

    explicit Rig(std::size_t workers) {
        // Four channels are made whatever `workers` says; the argument changes just the placement
        // below. A test can so move from two to four workers on the same receivers, and one that
        // wants two passes the first two senders.
        for (std::size_t i = 0; i < 4; ++i) {
            auto [tx, rx] = vantel_core::chan::channel<WorkerMessage>();
            senders.push_back(std::move(tx));
            receivers.push_back(std::move(rx));
        }
        // Modules 1 to 8 alternate over the workers; 9 is placed on none.
        for (std::uint64_t m = 1; m <= 8; ++m) dest[ModuleId{m}] = ParamDestination{(m - 1) % workers};
        dest[ModuleId{9}] = ParamDestination{};
    }
    // The sets each worker received since the last look, in worker order (empty: nothing sent).
    std::vector<std::optional<WatchSet>> received() {
        std::vector<std::optional<WatchSet>> out;
        for (auto& rx : receivers) {
            // Draining keeps the last of several sets, so two flushes between looks show up as
            // one. A message of another kind makes std::get throw and fails the test.
            std::optional<WatchSet> last;
            while (auto m = rx.try_recv()) last = std::get<WorkerMessage::Watch>(m->v).watched;
            out.push_back(std::move(last));
        }
        return out;
    }
};

std::vector<ModuleId> ids(std::initializer_list<std::uint64_t> xs) {
    std::vector<ModuleId> out;
    for (auto x : xs) out.push_back(ModuleId{x});
    return out;
}

TEST(WatchFeed, SendsOnlyTheSetsThatChanged) {
    Rig rig(2);
    WatchFeed feed(2, rig.pool, vantel_dsp::CallbackSize{});
    // Modules 1 and 3 fall to worker 0, since (3 - 1) % 2 is 0, and module 2 to worker 1. Module 9
    // has no worker and must appear in neither set.
    const auto frame1 = ids({1, 2, 3, 9});
    feed.recompute(frame1, rig.dest);
    feed.flush(std::span(rig.senders).first(2));
    auto got = rig.received();
    EXPECT_EQ(got[0], (WatchSet{ModuleId{1}, ModuleId{3}}));
    EXPECT_EQ(got[1], (WatchSet{ModuleId{2}}));

    feed.recompute(frame1, rig.dest);
    feed.flush(std::span(rig.senders).first(2));
    got = rig.received();
    EXPECT_FALSE(got[0] || got[1]) << "the same panels in view send nothing";

    const auto frame3 = ids({1, 2});  // module 3 scrolled out of view
    feed.recompute(frame3, rig.dest);
    feed.flush(std::span(rig.senders).first(2));
    got = rig.received();
    EXPECT_EQ(got[0], (WatchSet{ModuleId{1}}));
    EXPECT_FALSE(got[1]);

    // Hidden window: every worker that watched something gets an empty set; an already empty
    // one hears nothing.
    feed.recompute(ids({1}), rig.dest);
    feed.flush(std::span(rig.senders).first(2));
    // The result is dropped on purpose: worker 1 has just been sent its empty set, and the next
    // look should show the final flush alone.
    rig.received();
    feed.recompute({}, rig.dest);
    feed.flush(std::span(rig.senders).first(2));
    got = rig.received();
    EXPECT_EQ(got[0], WatchSet{});
    EXPECT_FALSE(got[1]);
}

TEST(WatchFeed, FailedSendIsOfferedAgain) {
    Rig rig(2);
    WatchFeed feed(2, rig.pool, vantel_dsp::CallbackSize{});
    feed.recompute(ids({1, 2}), rig.dest);
    {
        auto [tx, rx] = vantel_core::chan::channel<WorkerMessage>();
        // Worker 0 keeps a live sender while worker 1 gets one whose receiver is destroyed before
        // the flush, so a single flush holds both a success and a failure.
        std::vector<ControlSender> gone{rig.senders[0], std::move(tx)};
        (void)rx;
        { auto dropped = std::move(rx); }
        feed.flush(gone);
    }
    // A set that could not be delivered is not recorded as sent, which is why the next flush
    // offers it again without another recompute.
    EXPECT_FALSE(feed.sent()[1].has_value());
    rig.received();
    feed.flush(std::span(rig.senders).first(2));
    auto got = rig.received();
    EXPECT_FALSE(got[0]);
    EXPECT_EQ(got[1], (WatchSet{ModuleId{2}}));
}

TEST(WatchFeed, CrewChangeResendsToEveryWorker) {
    Rig rig(2);
    WatchFeed feed(2, rig.pool, vantel_dsp::CallbackSize{});
    feed.recompute(ids({1, 2, 3, 4}), rig.dest);
    feed.flush(std::span(rig.senders).first(2));
    rig.received();
    Rig four(4);
    // The modules of the last recompute are placed again by the new map: they sat two and two, and
    // now module m sits on worker m - 1.
    feed.reconfigure_crew(4, four.dest);
    feed.flush(rig.senders);
    const auto got = rig.received();
    for (std::size_t w = 0; w < 4; ++w) {
        ASSERT_TRUE(got[w].has_value()) << w;
        EXPECT_EQ(*got[w], WatchSet{ModuleId{w + 1}});
    }
    // This rig lends just its map. Module 5 goes to worker 4, one past the feed's four sets, so
    // recompute must stop.
    Rig five(5);
    five.dest[ModuleId{5}] = ParamDestination{4};
    EXPECT_FATAL(feed.recompute(ids({5}), five.dest), "index out of bounds: the module's worker has no watch set");
}

TEST(WatchFeed, OrderedFlushGoesThroughTheEngineWithTheGeneration) {
    Rig rig(2);
    WatchFeed feed(2, rig.pool, vantel_dsp::CallbackSize{});
    // Module 2 belongs to worker 1. Worker 0's set is empty, yet it gets a request too, because
    // nothing has been sent to it before.
    feed.recompute(ids({2}), rig.dest);
    auto [tx, rx] = vantel_core::chan::channel<EngineReq>();
    feed.flush_ordered(tx, 17);
    std::vector<std::size_t> workers;
    while (auto req = rx.try_recv()) {
        auto& w = std::get<EngineReq::Watch>(req->req);
        EXPECT_EQ(w.generation, 17u);
        workers.push_back(w.worker);
    }
    EXPECT_EQ(workers, (std::vector<std::size_t>{0, 1}));
    // The ordered flush counts as a send, so a direct flush after it finds no difference.
    feed.flush(std::span(rig.senders).first(2));
    const auto got = rig.received();
    EXPECT_FALSE(got[0] || got[1]);
}

TEST(WatchFeed, PoolHoldsBuffersForTheWatchedModules) {
    struct Case {
        std::size_t frames, per_module;
    } cases[] = {{64, 76}, {128, 39}, {256, 20}, {4096, 3}};
    // Larger callbacks need fewer buffers, but not in exact proportion: doubling 64 frames to 128
    // gives 39, not 38.
    for (const auto& c : cases) EXPECT_EQ(WatchFeed::buffers_for({c.frames, 1, 1, c.frames}), c.per_module);

    Rig rig(2);
    WatchFeed feed(2, rig.pool, vantel_dsp::CallbackSize{64, 1, 1, 64});
    feed.recompute(ids({1, 2, 3}), rig.dest);
    feed.flush(std::span(rig.senders).first(2));
    // Provisioning covers 16 modules beyond the three watched: 19 * 76 = 1444 buffers, within the
    // pool's room of 4096.
    EXPECT_EQ(rig.pool->provisioned(), (3u + 16u) * 76u);
}

}  // namespace

namespace {

TEST(WatchFeed, DryPoolWarnsAtMostEveryTenSeconds) {
    // The warnings are what is counted, whatever filter an earlier test left.
    vantel_core::log::Filter filter;
    filter.set({"vantel::engine::watch", vantel_core::log::Level::Warn});
    const vantel_test::ScopedLogFilter warnings_pass(filter);
    // Room for one buffer, lent out for the whole test: every take runs dry.
    auto pool = Pool::with_room(1, 1, 8);
    WatchFeed feed(1, pool, vantel_dsp::CallbackSize{});
    // The times are handed to provision, so ten seconds pass here without waiting.
    const Instant t0{};
    // Both output streams are captured and joined, so the checks do not depend on which one the
    // log writes to.
    auto warnings = [&](Instant at) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        feed.provision(at);
        return testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
    };
    auto held = pool->take();
    ASSERT_TRUE(held);
    EXPECT_FALSE(pool->take());
    EXPECT_NE(warnings(t0).find("view pool ran dry 1 times; 0 modules watched, 76 buffers each"), std::string::npos);
    EXPECT_FALSE(pool->take());
    EXPECT_FALSE(pool->take());
    EXPECT_EQ(warnings(t0 + std::chrono::seconds(9)).find("ran dry"), std::string::npos);
    // The count restarts with each warning printed: the two dry takes held back at nine seconds
    // are reported here, not the total of three.
    EXPECT_NE(warnings(t0 + std::chrono::seconds(10)).find("view pool ran dry 2 times"), std::string::npos);
    EXPECT_EQ(warnings(t0 + std::chrono::seconds(30)).find("ran dry"), std::string::npos)
        << "no new dry run, no warning";
}

}  // namespace
