/*
 * Passes masks of busy voices from writers to a reader through a shared cell. Writers combine
 * their bits in the cell, publish() turns them over and begin_block() loads them into the reader,
 * which holds the latest bits in current and gathers them over time in seen. The second test
 * changes a writer's couplings with storage reserved beforehand, so that nothing is allocated or
 * freed during the change.
 */
#include <gtest/gtest.h>

#include "support/alloc_count.hpp"
#include "support/expect_fatal.hpp"
#include "vantel_dsp/voice_hold.hpp"

namespace {
using namespace vantel_dsp::voice_hold;
using vantel_dsp::test_support::AllocationGuard;

std::uint64_t mask_of(std::initializer_list<std::uint64_t> voices) {
    std::uint64_t m = 0;
    for (auto v : voices) m |= voice_bit(v);
    return m;
}

TEST(VoiceHold, MasksArriveOneSubBlockLater) {
    VoiceHoldReader reader;
    VoiceHoldWriter a, b;
    a.reserve(1);
    b.reserve(1);
    a.set_mask(reader.cell);
    // Setting the same cell twice stores it once: the use count of 2 is the reader's reference
    // plus one from a.
    a.set_mask(reader.cell);
    EXPECT_EQ(a.cells.size(), 1u);
    EXPECT_EQ(reader.cell.use_count(), 2);
    b.set_mask(reader.cell);

    struct Block {
        std::uint64_t a_busy, b_busy, held_next, seen_next;
    };
    // Voices 0 and 3 make 1 + 8 = 9, and voice 1 from the second writer brings it to 11.
    const Block blocks[] = {
        {mask_of({0, 3}), 0, 9, 9},
        {mask_of({0, 3}), mask_of({1}), 11, 11},
        {0, 0, 0, 11},                   // silent writers: held clears, seen keeps the earlier bits
        {mask_of({64, 100}), 0, 0, 11},  // voices past 63 are not represented
    };
    for (const auto& blk : blocks) {
        a.write(blk.a_busy);
        b.write(blk.b_busy);
        reader.cell->publish();
        reader.begin_block();
        EXPECT_EQ(reader.current, blk.held_next);
        EXPECT_EQ(reader.seen, blk.seen_next);
    }

    reader.set_coupled(true);
    EXPECT_EQ(reader.seen, 11u);
    reader.set_coupled(false);
    EXPECT_EQ(reader.seen, 0u);
}

TEST(VoiceHold, CouplingOnTheWorkerAllocatesAndFreesNothing) {
    // The writer's reader is gone: the writer holds the last reference to its cell.
    auto orphan = std::make_shared<VoiceHoldCell>();
    VoiceHoldReader r1, r2, r3;
    VoiceHoldWriter w;
    w.reserve(1);
    w.set_mask(std::move(orphan));
    std::vector<CellRef> spare;
    spare.reserve(3);
    std::vector<CellRef> retired;
    retired.reserve(4);
    CellRef c1 = r1.cell, c2 = r2.cell, c3 = r3.cell, again = r1.cell;

    {
        AllocationGuard guard;
        // clear() hands out the last reference to the orphan; letting it drop here would free the
        // cell inside the guarded span.
        w.clear([&](CellRef&& c) { retired.push_back(std::move(c)); });
        // make_room() swaps the writer's block of 1 for the empty spare of 3. That is enough for
        // the four calls below, since again repeats r1's cell.
        w.make_room(spare);
        w.set_mask(std::move(c1));
        w.set_mask(std::move(c2));
        w.set_mask(std::move(again));
        w.set_mask(std::move(c3));
        EXPECT_EQ(guard.allocations(), 0u);
        EXPECT_EQ(guard.frees(), 0u);
    }
    ASSERT_EQ(retired.size(), 1u);
    EXPECT_EQ(retired[0].use_count(), 1);
    EXPECT_EQ(w.cells.size(), 3u);
    EXPECT_EQ(r1.cell.use_count(), 2);
    EXPECT_EQ(spare.capacity(), 1u);  // the writer's old block, to be retired

    // Three cells fill the room of 3, so a fourth distinct cell is fatal instead of growing the
    // vector.
    EXPECT_FATAL(w.set_mask(std::make_shared<VoiceHoldCell>()), "voice-hold writer room covers its couplings");
    EXPECT_FATAL(w.make_room(spare), "a voice-hold writer is cleared before it takes new room");
}
}  // namespace
