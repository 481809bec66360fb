#include <gtest/gtest.h>

#include "vantel_dsp/voice_hold.hpp"

namespace {
using namespace vantel_dsp::voice_hold;

std::uint64_t mask_of(std::initializer_list<std::uint64_t> voices) {
    std::uint64_t m = 0;
    for (auto v : voices) m |= voice_bit(v);
    return m;
}

TEST(VoiceHold, MasksArriveOneSubBlockLater) {
    VoiceHoldReader reader;
    VoiceHoldWriter a, b;
    a.set_mask(reader.cell);
    a.set_mask(reader.cell);
    EXPECT_EQ(a.cells.size(), 1u);
    EXPECT_EQ(reader.cell.use_count(), 2);
    b.set_mask(reader.cell);

    a.write(mask_of({0, 3}));
    reader.cell->publish();
    reader.begin_block();
    EXPECT_EQ(reader.current, 9u);

    a.write(mask_of({0, 3}));
    b.write(mask_of({1}));
    reader.cell->publish();
    reader.begin_block();
    EXPECT_EQ(reader.current, 11u);

    reader.cell->publish();  // silent writers
    reader.begin_block();
    EXPECT_EQ(reader.current, 0u);
    EXPECT_EQ(reader.seen, 11u);

    EXPECT_EQ(mask_of({64, 100}), 0u);
    a.clear();
    EXPECT_TRUE(a.cells.empty());
    EXPECT_EQ(reader.cell.use_count(), 2);
}
}  // namespace
