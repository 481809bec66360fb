#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vantel/engine/run/garbage.hpp"
#include "vantel_core/thread.hpp"

using namespace vantel::engine::garbage;
using namespace std::chrono_literals;

namespace {

// Counts its drops and remembers the threads they ran on.
struct Drops {
    std::atomic<int> count{0};
    std::mutex lock;
    std::set<std::string> threads;
};

struct Tracked {
    Drops* drops;
    explicit Tracked(Drops* d) : drops(d) {}
    Tracked(Tracked&& o) noexcept : drops(std::exchange(o.drops, nullptr)) {}
    Tracked& operator=(Tracked&&) = delete;
    ~Tracked() {
        if (!drops) return;
        {
            std::lock_guard l(drops->lock);
            drops->threads.insert(std::string(vantel_core::current_thread_name()));
        }
        drops->count.fetch_add(1);
        drops->count.notify_all();
    }
};

// Blocks until n drops have been counted; a collector that never drops them hangs the test
// until the runner's time-out.
void wait_for_count(Drops& d, int n) {
    for (int seen = d.count.load(); seen < n; seen = d.count.load()) d.count.wait(seen);
}

// The drops counted when the collector's last pass was over.
struct Passes {
    const Drops* drops;
    std::atomic<int> dropped_by_last{-1};
    static void note(void* self) {
        auto& p = *static_cast<Passes*>(self);
        p.dropped_by_last.store(p.drops->count.load());
        p.dropped_by_last.notify_all();
    }
    // Blocks until a pass is over that had dropped at least n.
    void wait_for_a_pass_with(int n) {
        for (int seen = dropped_by_last.load(); seen < n; seen = dropped_by_last.load()) dropped_by_last.wait(seen);
    }
};

}  // namespace

TEST(Owned, MovesAndDropsItsValueOnce) {
    Drops d;
    {
        Owned a{Tracked(&d)};
        Owned b(std::move(a));
        EXPECT_TRUE(a.empty());
        ASSERT_NE(b.get_if<Tracked>(), nullptr);
        EXPECT_EQ(b.get_if<int>(), nullptr);
        Owned c(std::make_unique<std::vector<int>>(1000, 7));
        c = std::move(b);
        EXPECT_EQ(d.count.load(), 0);
    }
    EXPECT_EQ(d.count.load(), 1);
}

// A collector given no bins has nothing to serve: it ends instead of running on.
TEST(Collector, WithoutBinsEnds) { EXPECT_TRUE(collector(0).empty()); }

TEST(Collector, DropsRetiredValuesAndModulesOnTheGarbageThread) {
    Drops d;
    {
        auto bins = collector(2);
        bins[0].retire(GarbageKind::PatternData, Tracked(&d));
        bins[1].retire_module(std::make_unique<Tracked>(&d));
        wait_for_count(d, 2);
        EXPECT_EQ(d.count.load(), 2);
        // Retired right before the bin goes: still dropped by the collector.
        bins[1].retire(GarbageKind::Assignment, Tracked(&d));
    }
    EXPECT_EQ(d.count.load(), 3);
    EXPECT_EQ(d.threads, std::set<std::string>{"Garbage"});
}

TEST(Collector, AFullRingLeavesTheRestInTheBacklogInOrder) {
    Drops d;
    std::vector<int> order;
    std::mutex order_lock;
    struct Numbered {
        int n;
        std::vector<int>* order;
        std::mutex* lock;
        Numbered(int n, std::vector<int>* o, std::mutex* l) : n(n), order(o), lock(l) {}
        Numbered(Numbered&& o) noexcept : n(o.n), order(std::exchange(o.order, nullptr)), lock(o.lock) {}
        ~Numbered() {
            if (!order) return;
            std::lock_guard l(*lock);
            order->push_back(n);
        }
    };
    // The device run's room, and a render's few slots and small reserves, far outgrown.
    struct Room {
        std::size_t value_slots, value_reserve, backlog;
    };
    for (const Room room : {Room{kValueRingSlots, kValueReserve, 76}, Room{64, 16, 1036}}) {
        SCOPED_TRACE(room.value_slots);
        order.clear();
        {
            // A collector that sleeps a long time between passes: wait out its first pass, then
            // retire while it sleeps. (Its first pass may come before anything is retired, so the
            // test waits for that pass and no other.)
            Passes passes{&d};
            CollectorSettings settings{std::chrono::hours(1), &Passes::note, &passes};
            settings.value_slots = room.value_slots;
            settings.value_reserve = room.value_reserve;
            settings.module_slots = 16;
            settings.module_reserve = 4;
            auto bins = collector(1, settings);
            passes.wait_for_a_pass_with(0);
            for (int i = 0; i < 1100; ++i) bins[0].retire(GarbageKind::SongDataOp, Numbered(i, &order, &order_lock));
            EXPECT_EQ(bins[0].value_backlog(), room.backlog);
            bins[0].flush();
            EXPECT_EQ(bins[0].value_backlog(), room.backlog) << "the collector has not read the ring";
            // Dropping the bin returns only once every waiting value found room and was dropped.
        }
        ASSERT_EQ(order.size(), 1100u);
        for (int i = 0; i < 1100; ++i) ASSERT_EQ(order[i], i);
    }
}

TEST(Collector, ARegisteredBinJoinsWithinAPass) {
    Drops d;
    {
        auto bins = collector(1);
        Bin added = bins[0].register_bin();
        added.retire(GarbageKind::ViewReadings, Tracked(&d));
        added.retire_module(Tracked(&d));
        Bin third = added.register_bin();
        bins.clear();  // the first bin goes; the others keep the collector running
        third.retire(GarbageKind::TransportCue, Tracked(&d));
        wait_for_count(d, 3);
        EXPECT_EQ(d.count.load(), 3);
    }
    EXPECT_EQ(d.threads, std::set<std::string>{"Garbage"});
}

// Two real-time threads retire through their own bins as fast as they can, far faster than one
// pass every 20 ms can drain, so the backlogs grow and drain while the collector reads.
TEST(Collector, TwoProducersStress) {
    constexpr int kEach = 50000;
    Drops d;
    {
        auto bins = collector(2);
        auto produce = [&](Bin& bin) {
            for (int i = 0; i < kEach; ++i) {
                if (i % 5 == 0)
                    bin.retire_module(std::make_unique<Tracked>(&d));
                else
                    bin.retire(GarbageKind::WorkerAssignment, Tracked(&d));
                if (i % 1000 == 0) bin.flush();
            }
        };
        std::thread a(produce, std::ref(bins[0]));
        std::thread b(produce, std::ref(bins[1]));
        a.join();
        b.join();
    }
    EXPECT_EQ(d.count.load(), 2 * kEach);
}
