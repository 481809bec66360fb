/*
 * Tests the container that holds modules in a dense list with an id index beside it, and the
 * staged replacement of its contents. A prepared population first collects arrivals, which are
 * drained into the live one. Membership is then built from what take() hands out, and finally the
 * finished list is installed in one step. Calls made out of that order are fatal, each with its
 * own sentence. Storage is reserved beforehand, so the steps on the worker neither allocate nor
 * free. A watch set kept by the live population decides the flag on its members.
 */
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "support/alloc_count.hpp"
#include "support/expect_fatal.hpp"
#include "vantel_dsp/population.hpp"

namespace {
using namespace vantel_dsp::population;
using vantel_dsp::test_support::AllocationGuard;

// Stands in for a module: an id, a watch flag, and a tag that travels with the object, so that a
// test sees which object sits where.
struct Mod {
    ModuleId ident;
    int tag = 0;
    bool unwatched = false;
    int watch_calls = 0;
    ModuleId id() const { return ident; }
    // True means the module is not watched, matching the field it sets.
    void set_watch(bool w) {
        unwatched = w;
        ++watch_calls;
    }
};
// The tag is ten times the id, so a test can tell whether the object itself moved along with its
// index entry.
Mod mod(std::uint64_t id) { return Mod{ModuleId{id}, static_cast<int>(id) * 10}; }

// Lists ids in storage order, which removal may change.
std::vector<std::uint64_t> ids_of(const Population<Mod>& p) {
    std::vector<std::uint64_t> out;
    for (const Mod& m : p) out.push_back(m.ident.value);
    return out;
}

TEST(IdIndex, AgreesWithAReferenceMapUnderChurn) {
    // A small id space in a small table makes long probe runs that wrap around the table end,
    // where an erase that shifts the wrong entry would lose one.
    for (std::size_t room : {1u, 3u, 8u, 37u}) {
        IdIndex index(room);
        std::unordered_map<std::uint64_t, std::size_t> ref;
        // Seeding with the table size makes each run repeat the same sequence.
        std::mt19937 rng(static_cast<unsigned>(room));
        for (int step = 0; step < 4000; ++step) {
            const std::uint64_t id = rng() % (room * 3 + 1);
            const std::size_t pos = rng() % 1000;
            // A new id is put only while there is room, because a put beyond capacity is fatal;
            // overwriting a present id is allowed even when full. The remaining steps erase, often
            // an id that is absent.
            if (rng() % 2 == 0 && (ref.count(id) || ref.size() < room)) {
                index.put(ModuleId{id}, pos);
                ref[id] = pos;
            } else {
                EXPECT_EQ(index.erase(ModuleId{id}), ref.erase(id) == 1);
            }
            ASSERT_EQ(index.size(), ref.size());
            // Sweeping the whole id range after each step catches a lost or stale entry at the
            // step that caused it.
            for (std::uint64_t probe = 0; probe <= room * 3; ++probe) {
                auto it = ref.find(probe);
                auto got = index.find(ModuleId{probe});
                if (it == ref.end())
                    ASSERT_FALSE(got) << "room " << room << " id " << probe;
                else
                    ASSERT_EQ(got, it->second) << "room " << room << " id " << probe;
            }
        }
    }
}

TEST(Population, WatchFlagsFollowTheWatchSet) {
    struct Case {
        const char* what;
        std::optional<WatchSet> set;
        std::vector<bool> unwatched;  // for modules 1, 2, 3
    };
    // No set at all and an empty set are opposites: without a set no module is flagged as
    // unwatched, while an empty one flags them all.
    const std::vector<Case> cases{
        {"no watch set", std::nullopt, {false, false, false}},
        {"an empty set", WatchSet{}, {true, true, true}},
        {"a set holding module 2", WatchSet{ModuleId{2}}, {true, false, true}},
    };
    for (const auto& c : cases) {
        Population<Mod> p;
        p.insert(mod(1));
        p.insert(mod(2));
        // The call returns the set it replaces, and a new population has none.
        auto old = p.set_watched(c.set);
        EXPECT_FALSE(old) << c.what;
        p.insert(mod(3));  // a later member gets the flag of the installed set
        std::vector<bool> got;
        for (const Mod& m : p) got.push_back(m.unwatched);
        EXPECT_EQ(got, c.unwatched) << c.what;
        for (std::uint64_t id : {1u, 2u, 3u}) EXPECT_EQ(p.watch_of(ModuleId{id}), c.unwatched[id - 1]);
    }
    Population<Mod> p;
    (void)p.set_watched(WatchSet{ModuleId{7}});
    auto old = p.set_watched(std::nullopt);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->count(ModuleId{7}), 1u);
}

TEST(Population, RemoveMovesTheLastMemberIntoTheGap) {
    Population<Mod> p;
    for (std::uint64_t id : {1u, 2u, 3u}) p.insert(mod(id));

    EXPECT_FALSE(p.remove(ModuleId{9}));
    EXPECT_EQ(ids_of(p), (std::vector<std::uint64_t>{1, 2, 3}));

    auto gone = p.remove(ModuleId{1});
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->tag, 10);
    // Member 3 fills slot 0, so the order becomes 3, 2 and the index entry for 3 has to change
    // from 2 to 0.
    EXPECT_EQ(ids_of(p), (std::vector<std::uint64_t>{3, 2}));
    EXPECT_EQ(p.index_of(ModuleId{3}), 0u);
    EXPECT_EQ(p.index_of(ModuleId{2}), 1u);
    EXPECT_FALSE(p.index_of(ModuleId{1}));
    ASSERT_NE(p.get_mut(ModuleId{3}), nullptr);
    EXPECT_EQ(p.get_mut(ModuleId{3})->tag, 30);
    EXPECT_EQ(p.get_mut(ModuleId{1}), nullptr);

    ASSERT_TRUE(p.remove(ModuleId{2}));  // the last member leaves without a move
    EXPECT_EQ(ids_of(p), (std::vector<std::uint64_t>{3}));
    EXPECT_EQ(p.get_mut(ModuleId{3})->tag, 30);
}

TEST(Population, InstallationOrderIsEnforced) {
    struct Case {
        const char* sentence;
        // The lambdas capture nothing, so they convert to plain function pointers and each builds
        // its own populations.
        void (*run)();
    };
    const Case cases[] = {
        {"module storage covers assigned members",
         [] {
             auto p = PreparedPopulation<Mod>::with_capacity(2);
             p.push(mod(1));
             p.push(mod(2));
             p.push(mod(3));
         }},
        {"module storage covers assigned members",
         [] {
             auto p = PreparedPopulation<Mod>::with_capacity(1);
             // The capacity limit applies to the membership builder as well as to the arrivals
             // above.
             auto b = p.begin_membership();
             b.push(mod(1));
             b.push(mod(2));
         }},
        {"assigned module identities are unique",
         [] {
             auto p = PreparedPopulation<Mod>::with_capacity(2);
             auto b = p.begin_membership();
             b.push(mod(1));
             b.push(mod(1));
         }},
        {"arrivals precede worker indexing",
         [] {
             auto p = PreparedPopulation<Mod>::with_capacity(2);
             p.begin_membership().push(mod(1));
             p.push(mod(2));
         }},
        {"transport precedes membership indexing",
         [] {
             auto p = PreparedPopulation<Mod>::with_capacity(2);
             p.begin_membership().push(mod(1));
             p.drain_arrivals([](Mod&&) {});
         }},
        {"transport is drained before membership is built",
         [] {
             auto p = PreparedPopulation<Mod>::with_capacity(2);
             p.push(mod(1));
             (void)p.begin_membership();
         }},
        {"take precedes prepared installation",
         [] {
             Population<Mod> live;
             live.insert(mod(1));
             auto p = PreparedPopulation<Mod>::with_capacity(1);
             live.replace_prepared(p, MemberList<Mod>{});
         }},
        {"take precedes prepared installation",
         [] {
             // Emptied by removal, the live list still holds its block: only take gives it up.
             Population<Mod> live;
             live.insert(mod(1));
             (void)live.remove(ModuleId{1});
             auto p = PreparedPopulation<Mod>::with_capacity(1);
             live.replace_prepared(p, MemberList<Mod>{});
         }},
        {"the previous module allocation is drained before retirement",
         [] {
             Population<Mod> live;
             live.insert(mod(1));
             // The taken list still holds module 1 when it is handed back, and it must be emptied
             // first.
             auto old = live.take();
             auto p = PreparedPopulation<Mod>::with_capacity(1);
             live.replace_prepared(p, std::move(old));
         }},
        {"index storage covers assigned members", [] { IdIndex(0).put(ModuleId{1}, 0); }},
        {"index storage covers assigned members",
         [] {
             IdIndex index(1);
             index.put(ModuleId{1}, 0);
             index.put(ModuleId{1}, 5);  // moving an entry needs no room
             index.put(ModuleId{2}, 1);
         }},
        {"joining room covers live members and arrivals",
         [] {
             Population<Mod> live;
             // Installing an empty list with room for one gives the live population a block of
             // known size.
             live.replace_all(MemberList<Mod>(1));
             live.insert(mod(1));
             // The second argument is the joining room: one live member plus two arrivals need 3
             // places, but there are 2.
             auto p = PreparedPopulation<Mod>::with_capacity(3, 2);
             live.make_room(p, 2);
         }},
    };
    for (const auto& c : cases) EXPECT_FATAL(c.run(), c.sentence);
}

TEST(Population, InstallingAPreparedPopulationAllocatesAndFreesNothingOnTheWorker) {
    // UI thread: the live population owns 1, 2, 3 and the UI watches 2; the new assignment keeps
    // 2 and 3 here, brings 4 and 5 from the UI and moves 1 elsewhere.
    Population<Mod> live;
    live.replace_all(MemberList<Mod>(3));
    for (std::uint64_t id : {1u, 2u, 3u}) live.insert(mod(id));
    (void)live.set_watched(WatchSet{ModuleId{2}});
    // Four places are for the final members, 2 to 5, and five for the moment when the three live
    // members and two arrivals sit together.
    auto prepared = PreparedPopulation<Mod>::with_capacity(4, 5);
    prepared.push(mod(4));  // coordinator
    prepared.push(mod(5));
    std::vector<Mod> leaving;
    // Reserved before the guard starts, so collecting the leaving module does not allocate inside
    // the measured section.
    leaving.reserve(4);
    std::optional<WatchSet> old_watch;
    WatchSet next_watch{ModuleId{4}};
    std::size_t joined = 0, allocs = 0, frees = 0;

    {
        AllocationGuard guard;
        // The larger block has to be in place before the arrivals are inserted, otherwise the live
        // list would have to grow on the worker.
        live.make_room(prepared, prepared.size());
        prepared.drain_arrivals([&](Mod&& m) { live.insert(std::move(m)); });
        joined = live.size();
        // The builder can start only once the arrivals are drained, and the live list is taken
        // after that so it includes them.
        auto builder = prepared.begin_membership();
        auto old = live.take();
        for (Mod& m : old) {
            if (m.ident.value == 1)
                leaving.push_back(std::move(m));
            else
                builder.push(std::move(m));
        }
        // Moving modules out leaves their emptied objects in the list. Clearing destroys those but
        // keeps the block, which the next call accepts only when drained.
        old.clear();
        live.replace_prepared(prepared, std::move(old));
        // The old set is moved out to a variable declared outside the guard, so its memory is not
        // freed within the measured section.
        old_watch = live.set_watched(std::move(next_watch));
        // The counts are copied out while the guard is still in scope, because the expectations
        // run after it has ended.
        allocs = guard.allocations();
        frees = guard.frees();
    }
    EXPECT_EQ(allocs, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_EQ(joined, 5u);

    EXPECT_EQ(ids_of(live), (std::vector<std::uint64_t>{2, 3, 4, 5}));
    for (std::uint64_t id : {2u, 3u, 4u, 5u}) {
        ASSERT_NE(live.get_mut(ModuleId{id}), nullptr);
        EXPECT_EQ(live.get_mut(ModuleId{id})->tag, static_cast<int>(id) * 10);
        // The final watch set holds just 4, so module 2, watched before, must now be flagged as
        // unwatched.
        EXPECT_EQ(live.get_mut(ModuleId{id})->unwatched, id != 4) << id;
    }
    EXPECT_EQ(live.capacity(), 4u);
    EXPECT_FALSE(live.index_of(ModuleId{1}));
    ASSERT_EQ(leaving.size(), 1u);
    EXPECT_EQ(leaving[0].tag, 10);
    // What the worker gave up rides back in the prepared population: the drained block.
    EXPECT_EQ(prepared.size(), 0u);
    // This is the five-place block that make_room had given the live population, now swapped for
    // the four-place one.
    EXPECT_EQ(prepared.capacity(), 5u);
    ASSERT_TRUE(old_watch);
    EXPECT_EQ(old_watch->count(ModuleId{2}), 1u);
}

TEST(Population, TakeLeavesNoBlockAndReplaceAllReindexes) {
    Population<Mod> p;
    for (std::uint64_t id : {5u, 6u}) p.insert(mod(id));
    auto list = p.take();
    EXPECT_EQ(list.size(), 2u);
    // Taking the list gives up its storage too, which is the condition replace_prepared checks
    // for.
    EXPECT_EQ(p.capacity(), 0u);
    EXPECT_FALSE(p.index_of(ModuleId{5}));

    (void)p.set_watched(WatchSet{});
    p.replace_all(std::move(list));
    EXPECT_EQ(ids_of(p), (std::vector<std::uint64_t>{5, 6}));
    EXPECT_EQ(p.index_of(ModuleId{6}), 1u);
    // The set was installed while the population was empty, so replace_all must apply it to the
    // members it brings in as well as rebuild the index.
    EXPECT_TRUE(p.get_mut(ModuleId{5})->unwatched);
}
}  // namespace
