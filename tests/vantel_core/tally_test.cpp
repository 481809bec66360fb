#include "vantel_core/tally.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vantel_core::tally::Tally;

namespace {
// Stands in for the module kinds: enumeration order, not name order.
enum class Kind { Arranger, Lpf, Vca, Sine };
}  // namespace

TEST(Tally, RecordDecaysDropsAndAdds) {
    Tally<Kind> t;
    EXPECT_TRUE(t.ranked().empty());
    t.record(Kind::Vca);
    EXPECT_EQ(t.counts(), (Tally<Kind>::Map{{Kind::Vca, 1.0f}}));

    t.record(Kind::Vca);
    t.record(Kind::Lpf);
    EXPECT_EQ(t.counts().at(Kind::Vca), (1.0f * 0.99654025f + 1.0f) * 0.99654025f);
    EXPECT_FLOAT_EQ(t.counts().at(Kind::Vca), 1.9896327f);
    EXPECT_EQ(t.counts().at(Kind::Lpf), 1.0f);
    EXPECT_EQ(t.ranked(), (std::vector<Kind>{Kind::Vca, Kind::Lpf}));
}

TEST(Tally, DecayHalvesOver200AndDropsAfter1329) {
    Tally<Kind> t;
    t.record(Kind::Vca);
    for (int i = 0; i < 200; ++i) t.record(Kind::Sine);
    EXPECT_FLOAT_EQ(t.counts().at(Kind::Vca), 0.4999987f);
    for (int i = 200; i < 1328; ++i) t.record(Kind::Sine);
    EXPECT_TRUE(t.counts().contains(Kind::Vca));
    t.record(Kind::Sine);
    EXPECT_FALSE(t.counts().contains(Kind::Vca));
    // A key recorded every time settles towards 1 / (1 - factor).
    for (int i = 0; i < 20000; ++i) t.record(Kind::Sine);
    EXPECT_NEAR(t.counts().at(Kind::Sine), 1.0f / (1.0f - 0.99654025f), 0.5f);
}

TEST(Tally, RankingIsStableAndTotallyOrdered) {
    // Equal counts rank in key order.
    Tally<Kind> equal(Tally<Kind>::Map{{Kind::Vca, 1.0f}, {Kind::Arranger, 1.0f}});
    EXPECT_EQ(equal.ranked(), (std::vector<Kind>{Kind::Arranger, Kind::Vca}));

    // Counts read from a file may be anything until the next record.
    Tally<Kind> read(
        Tally<Kind>::Map{{Kind::Arranger, -2.0f}, {Kind::Lpf, 0.5f}, {Kind::Vca, 3.0f}, {Kind::Sine, std::nanf("")}});
    EXPECT_EQ(read.ranked(), (std::vector<Kind>{Kind::Sine, Kind::Vca, Kind::Lpf, Kind::Arranger}));
    read.record(Kind::Lpf);
    EXPECT_EQ(read.ranked(), (std::vector<Kind>{Kind::Vca, Kind::Lpf}));
}
