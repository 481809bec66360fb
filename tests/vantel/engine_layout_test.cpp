/*
 * Checks how BufferLayout::prepare divides one arena among the output sockets of modules placed on
 * workers. A socket read only later on its own worker gets a region that can be reused once its
 * readers have run, while a pinned one keeps a region to itself at the front. The helpers place a
 * patch, prepare its tasks and pass their wiring to the layout, which then sizes the storage that
 * a BufferPool takes over. Further tests cover writers that fill whole blocks, cache lines per
 * worker, the clearing lists, and the assertions that reject inconsistent assignments.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>

#include "engine_fixture.hpp"
#include "support/expect_fatal.hpp"
#include "vantel/engine/schedule/buffer_layout.hpp"

namespace vantel::engine {
namespace {

using namespace testing;

// The preset must be the same for the tasks and the layout. The prepared tasks are gone on return
// while callers go on reading the layout, so it must not refer into them.
BufferLayout layout_of(const FullAssignment& a, std::optional<RailSocket> mixdown = std::nullopt,
                       SubBlockPreset preset = SubBlockPreset::Samples64) {
    const Prepared p = prepare_tasks(a, preset);
    return BufferLayout::prepare(preset, p.lists(), p.wiring, p.cords, a.socket_shapes, a.logical_sockets, mixdown);
}

TEST(EngineLayout, LocalSlotsReuseReleasedRegionsByBestFit) {
    struct Case {
        const char* name;
        Patch patch;
        std::vector<std::vector<std::uint64_t>> placement;
        // Each slot is an offset and a length in samples, where the length is lanes times
        // sub-block: 4 lanes at 64 samples take 256.
        std::vector<PhysicalSlot> slots;
        std::vector<SlotId> slot_of_socket;  // by socket number
    };
    // In the first chain, 2 still reads slot 0 while it writes, so it gets slot 1; by the time 3
    // runs, slot 0 is free again. In the second, 3 needs 64 samples and takes the free region of
    // 256, which is not cut down, so 5 with its 4 lanes fits there later. Where 3 needs 128 and
    // only 64 is free, a region is appended at offset 128. The last module of each patch has no
    // reader and hence no socket.
    const Case cases[] = {
        {"no tasks", {{}, {}, {}}, {{}}, {}, {}},
        {"a task never writes into the region of its own input",
         {{1, 2, 3, 4}, {{1, 2}, {2, 3}, {3, 4}}, {}},
         {{1, 2, 3, 4}},
         {{0, 64}, {64, 64}},
         {0, 1, 0}},
        {"a longer region serves a shorter socket, keeps its length and serves a long one again",
         {{1, 2, 3, 4, 5, 6}, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}, {{1, lanes(4)}, {5, lanes(4)}}},
         {{1, 2, 3, 4, 5, 6}},
         {{0, 256}, {256, 64}},
         {0, 1, 0, 1, 0}},
        {"only shorter free regions: a new one is appended",
         {{1, 2, 3, 4}, {{1, 2}, {2, 3}, {3, 4}}, {{3, lanes(2)}}},
         {{1, 2, 3, 4}},
         {{0, 64}, {64, 64}, {128, 128}},
         {0, 1, 2}},
        {"equal free regions: the lower slot number",
         {{1, 2, 3, 4, 5}, {{1, 3}, {2, 3}, {3, 4}, {4, 5}}, {}},
         {{1, 2, 3, 4, 5}},
         {{0, 64}, {64, 64}, {128, 64}},
         {0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        const FullAssignment a = placed(c.patch, c.placement);
        const BufferLayout layout = layout_of(a);
        EXPECT_EQ(layout.slots, c.slots) << c.name;
        ASSERT_EQ(layout.sockets.size(), c.slot_of_socket.size()) << c.name;
        for (std::size_t s = 0; s < c.slot_of_socket.size(); ++s) {
            const PlannedSocket& planned = layout.sockets.at(RailSocket{std::uint32_t(s)});
            EXPECT_EQ(planned.slot, c.slot_of_socket[s]) << c.name << ", socket " << s;
            // The reasons are optional: a local socket has no set at all, not an empty one.
            EXPECT_FALSE(planned.pins) << c.name;
            // A reused region can still hold another socket's samples, so an unpinned socket has
            // to be cleared before its writer runs.
            EXPECT_TRUE(layout.needs_clear(RailSocket{std::uint32_t(s)}));
        }
        EXPECT_EQ(layout.storage(a.logical_sockets, a.socket_shapes).arena.size(), layout.arena_len());
    }
}

// A writer that overwrites its whole block keeps a region no other socket takes: its memory
// holds its own block before, which it need neither clear nor write again. The plain writers'
// turns on the other regions are as without it.
TEST(EngineLayout, WholeBlockWritersKeepRegionsOfTheirOwn) {
    struct Case {
        const char* name;
        Patch patch;
        // Module ids, not socket numbers.
        std::vector<std::uint64_t> overwriters;
        std::vector<PhysicalSlot> slots;
        std::vector<SlotId> slot_of_socket;  // by socket number
    };
    // In the first case, 1 and 4 overwrite. Module 3 can take neither slot 0, kept by 1, nor slot
    // 1, its own input, so it gets slot 2, and 4 gets a new slot 3. For 5, slots 1 and 2 are both
    // free and equally long, so the lower number wins. In the last case, overwriter 3 appends slot
    // 2 although slot 0 is free, and plain writer 4 then takes slot 0.
    const Case cases[] = {
        {"a released region of an overwriter serves no later one, nor a plain writer",
         {{1, 2, 3, 4, 5, 6}, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}, {}},
         {1, 4},
         {{0, 64}, {64, 64}, {128, 64}, {192, 64}},
         {0, 1, 2, 3, 1}},
        {"no overwriters: the plain best fit",
         {{1, 2, 3, 4, 5, 6}, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}, {}},
         {},
         {{0, 64}, {64, 64}},
         {0, 1, 0, 1, 0}},
        {"a longer region of an overwriter serves no shorter one",
         {{1, 2, 3, 4}, {{1, 2}, {2, 3}, {3, 4}}, {{1, lanes(4)}}},
         {1, 3},
         {{0, 256}, {256, 64}, {320, 64}},
         {0, 1, 2}},
        {"overwriters of one length each keep their own",
         {{1, 2, 3, 4, 5}, {{1, 3}, {2, 3}, {3, 4}, {4, 5}}, {}},
         {1, 2, 4},
         {{0, 64}, {64, 64}, {128, 64}, {192, 64}},
         {0, 1, 2, 3}},
        {"an overwriter takes no plain writer's released region",
         {{1, 2, 3, 4, 5}, {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, {}},
         {3},
         {{0, 64}, {64, 64}, {128, 64}},
         {0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        // All modules sit on one worker in patch order, so no cord crosses workers and pins a
        // socket, which would take it out of the reuse being tested.
        const FullAssignment a = placed(c.patch, {c.patch.modules});
        const Prepared p = prepare_tasks(a);
        const std::vector<ModuleId> overwriters = ids_of(c.overwriters);
        const BufferLayout layout = BufferLayout::prepare(SubBlockPreset::Samples64, p.lists(), p.wiring, p.cords,
                                                          a.socket_shapes, a.logical_sockets, {}, overwriters);
        EXPECT_EQ(layout.slots, c.slots) << c.name;
        ASSERT_EQ(layout.sockets.size(), c.slot_of_socket.size()) << c.name;
        for (std::size_t s = 0; s < c.slot_of_socket.size(); ++s)
            EXPECT_EQ(layout.sockets.at(RailSocket{std::uint32_t(s)}).slot, c.slot_of_socket[s])
                << c.name << ", socket " << s;
    }
}

TEST(EngineLayout, PinnedSocketsComeFirstWithTheirReasons) {
    using Pins = std::set<PinReason>;
    // 1 -> 2 and 6 -> 1 cross workers; 3 <-> 4 is a loop fed by 5 and read by 6; 7 -> 8, 8 unscheduled.
    const Patch p{{1, 2, 3, 4, 5, 6, 7, 8},
                  {{1, 2}, {5, 3}, {3, 4}, {4, 3, 0, 1}, {4, 6}, {7, 8}, {6, 1, 0, 1}},
                  {{6, lanes(2)}}};
    // Module 8 is on neither worker, which is what leaves 7 with an unscheduled reader.
    const FullAssignment a = placed(p, {{5, 3, 6, 7, 2}, {1}});
    const BufferLayout layout = layout_of(a, socket(p, 6));

    const auto pins = [&](std::uint64_t m) { return layout.sockets.at(socket(p, m)).pins; };
    EXPECT_EQ(pins(1), (Pins{PinReason::ForeignReader}));
    // Module 5 is outside the loop; feeding it is enough to be pinned. Its region would otherwise
    // be free for reuse while the group may still read it.
    EXPECT_EQ(pins(5), (Pins{PinReason::FeedbackGroup}));
    EXPECT_EQ(pins(3), (Pins{PinReason::FeedbackGroup}));
    EXPECT_EQ(pins(4), (Pins{PinReason::FeedbackGroup}));
    // Reasons add up: 6 is read by 1 on the other worker and is also the mixdown source.
    EXPECT_EQ(pins(6), (Pins{PinReason::ForeignReader, PinReason::MixdownSource}));
    EXPECT_EQ(pins(7), (Pins{PinReason::UnscheduledReader}));

    // Pinned slots first, by ascending socket, tiling from 0.
    std::size_t offset = 0;
    // The flag is needed because socket 0 is a valid first index and is not greater than the
    // initial 0.
    std::uint64_t previous = 0;
    bool first = true;
    for (const auto& [s, planned] : layout.sockets) {
        ASSERT_TRUE(planned.pins);
        EXPECT_TRUE(first || s.index > previous);
        // Comparing with the running sum shows both that there are no gaps and that no two pinned
        // sockets share a slot, since a shared slot would repeat an earlier offset.
        EXPECT_EQ(layout.slots[planned.slot].offset, offset);
        offset += layout.slots[planned.slot].len;
        previous = s.index;
        first = false;
        // No other socket writes into a pinned region, so it needs no clearing.
        EXPECT_FALSE(layout.needs_clear(s));
    }
    EXPECT_EQ(layout.slots[layout.sockets.at(socket(p, 6)).slot].len, 128u);
    EXPECT_EQ(layout.arena_len(), offset);

    // Without a mixdown source no socket carries that reason.
    for (const auto& [s, planned] : layout_of(a).sockets) EXPECT_EQ(planned.pins->count(PinReason::MixdownSource), 0u);
}

TEST(EngineLayout, LocalSlotsOfEachWorkerFollowThoseOfThePreviousOne) {
    const Patch p{{1, 2, 3, 4}, {{1, 2}, {3, 4}}, {}};
    const FullAssignment a = placed(p, {{1, 2}, {3, 4}});
    const BufferLayout layout = layout_of(a, std::nullopt, SubBlockPreset::Samples128);
    EXPECT_EQ(layout.slots, (std::vector<PhysicalSlot>{{0, 128}, {128, 128}}));
    // Slot 0 has the right length, but it belongs to the other worker. Reuse stays within a worker
    // because only there does the task order tell when a region has been read for the last time.
    EXPECT_EQ(layout.sockets.at(socket(p, 3)).slot, 1u);
}

TEST(EngineLayout, EachWorkersSocketFlagsAndBlocksKeepToCacheLinesOfTheirOwn) {
    // Ten chains of two modules; the chains alternate between the workers, so their sockets
    // interleave in socket order.
    Patch p{{}, {}, {}};
    std::vector<std::vector<std::uint64_t>> placement(2);
    for (std::uint64_t c = 0; c < 10; ++c) {
        // Only the first module of a chain has a reader, so chain c owns socket c and runs on
        // worker c % 2. Chain 3, for example, is modules 7 and 8, socket 3, worker 1. The check on
        // planned.worker below relies on this.
        p.modules.insert(p.modules.end(), {2 * c + 1, 2 * c + 2});
        p.cords.push_back({2 * c + 1, 2 * c + 2});
        placement[c % 2].insert(placement[c % 2].end(), {2 * c + 1, 2 * c + 2});
    }
    const FullAssignment a = placed(p, placement);
    const BufferLayout layout = layout_of(a);
    BufferStorage st = layout.storage(a.logical_sockets, a.socket_shapes);

    constexpr std::size_t per_line = vantel_dsp::buffer::kFlagsPerLine;
    std::map<std::size_t, std::size_t> worker_of_line;
    std::set<std::uint32_t> records;
    for (const auto& [s, planned] : layout.sockets) {
        // The flag record is looked up through the socket, since records are grouped by worker and
        // need not follow socket order.
        const std::uint32_t record = st.sockets[s.index].flags;
        EXPECT_TRUE(records.insert(record).second) << "socket " << s.index;
        // emplace leaves an existing entry alone and returns it, so a line seen before must
        // already belong to this worker. Two workers writing flags on one line would keep taking
        // it from each other's cache.
        const auto [line, fresh] = worker_of_line.emplace(record / per_line, planned.worker);
        EXPECT_TRUE(fresh || line->second == planned.worker) << "socket " << s.index << " shares a line";
        EXPECT_EQ(planned.worker, (s.index % 2)) << "socket " << s.index;
    }
    EXPECT_EQ(records.size(), 10u);
    // Dividing record numbers by kFlagsPerLine gives real cache lines only if the array itself
    // starts on a line boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(st.flags.data()) % vantel_dsp::buffer::kCacheLine, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(st.arena.data()) % vantel_dsp::buffer::kCacheLine, 0u);

    // Each socket answers for itself alone.
    BufferPool pool;
    pool.exchange(st);
    pool.reset();
    // Module 3 heads chain 1, so this touches socket 1 alone, and the other nine must still read
    // as not live and not ready.
    pool.publish_socket(socket(p, 3), 1, 1);
    pool.mark_ready(socket(p, 3));
    for (const auto& [s, planned] : layout.sockets) {
        const bool marked = s == socket(p, 3);
        EXPECT_EQ(pool.read_socket_live(s), marked ? 1u : 0u) << "socket " << s.index;
        // A wait on an unmarked socket has to come back with an outcome other than Ready; if it
        // blocked, the test would hang here.
        EXPECT_EQ(pool.wait_ready(s, [] { return 1; }) == vantel_dsp::buffer::WaitOutcome::Ready, marked);
    }
}

TEST(EngineLayout, ClearingListsHoldTheUnpinnedOutputs) {
    // In a cord, the third and fourth numbers pick the output and the input, both 0 when left out,
    // so {1, 3, 1, 0} leads from output 1 of module 1 to input 0 of module 3.
    const Patch p{{1, 2, 3}, {{1, 2}, {1, 3, 1, 0}, {2, 3, 0, 1}}, {}};
    const FullAssignment a = placed(p, {{1, 2}, {3}});
    Prepared prepared = prepare_tasks(a);
    const BufferLayout layout = BufferLayout::prepare(SubBlockPreset::Samples64, prepared.lists(), prepared.wiring,
                                                      prepared.cords, a.socket_shapes, a.logical_sockets, {});
    // The clearing lists come after the layout because they depend on which sockets it has pinned.
    for (auto& t : prepared.tasks) t.prepare_clearing(layout);
    // Worker 0's task 0 runs module 1: output 0 stays local, output 1 is read on worker 1.
    const auto& first = std::get<PreparedTask::Module>(prepared.tasks[0].tasks[0].task);
    EXPECT_EQ(first.outputs, (std::vector<RailSocket>{socket(p, 1, 0), socket(p, 1, 1)}));
    // Output 1 is missing because its reader on the other worker pins it. Clearing it as well
    // would be needless work on a region nobody else writes.
    EXPECT_EQ(first.clears, (std::vector<RailSocket>{socket(p, 1, 0)}));
}

TEST(EngineLayout, BrokenAssignmentsAreFatal) {
    const Patch chain{{1, 2}, {{1, 2}}, {}};
    // The result is dropped because each call through this lambda is expected to die inside
    // prepare.
    const auto prepare = [](const FullAssignment& a, std::optional<RailSocket> mixdown = {}) {
        (void)layout_of(a, mixdown);
    };
    {
        FullAssignment a = placed(chain, {{1, 2}});
        // The copy names a socket that already has a shape, so one socket stands against two
        // entries, the 1 and 2 of the message.
        a.socket_shapes.push_back(a.socket_shapes.front());
        EXPECT_FATAL(prepare(a),
                     "assertion `left == right` failed: one shape per logical socket\n  left: 1\n right: 2");
    }
    {
        FullAssignment a = placed(chain, {{1, 2}});
        // The chain's only socket has index 0, and even that is not below a count of 0.
        a.logical_sockets = 0;
        EXPECT_FATAL(prepare(a), "assertion failed: shapes.keys().all(|socket| socket.index() < logical_sockets)");
    }
    {
        // Two modules' outputs on one socket.
        const Patch both{{1, 2, 3}, {{1, 3}, {2, 3, 0, 1}}, {}};
        FullAssignment a = placed(both, {{1, 2, 3}});
        auto& second = std::get<CordOp::Connect>(a.cords[1].op).cord;
        // Module 2's cord now names module 1's socket. The last shape, left without a cord, is
        // dropped below so that the shared socket is what fails.
        second.socket = socket(both, 1);
        a.socket_shapes.pop_back();
        EXPECT_FATAL(prepare(a), "one producer per socket");
    }
    {
        FullAssignment a = placed(chain, {{1, 2}});
        EXPECT_FATAL(prepare(a, RailSocket{7}), "mixdown source has a producer");
    }
    // With 2 alone, a scheduled reader finds no producer. With nothing scheduled, the socket is
    // pinned by its unscheduled reader instead, so a different assertion reports the missing
    // producer.
    EXPECT_FATAL(prepare(placed(chain, {{2}})), "every reader has a producer");
    EXPECT_FATAL(prepare(placed(chain, {{}})), "every pinned socket has a producer");
    {
        FullAssignment a = placed(chain, {{1, 2}});
        a.socket_shapes.clear();
        EXPECT_FATAL(prepare(a), "every active socket has a resolved shape");
    }
    // Regions are handed out in task order, so a reader placed ahead of its producer on the same
    // worker would read a region not yet assigned.
    EXPECT_FATAL(prepare(placed(chain, {{2, 1}})), "local readers follow their producer");
    // This layout is valid and has only socket 0; it is the query for an unknown socket that is
    // fatal, instead of returning false.
    EXPECT_FATAL(layout_of(placed(chain, {{1, 2}})).needs_clear(RailSocket{5}), "no entry found for key");
}

}  // namespace
}  // namespace vantel::engine
