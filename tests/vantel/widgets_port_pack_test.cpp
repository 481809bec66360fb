#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "support/alloc_count.hpp"
#include "vantel/widgets/port_pack.hpp"

namespace {

using namespace vantel::widgets::port_pack;
using vantel::widgets::port_dynamic::compute_free_intervals;
using V = std::vector<Interval>;

PackItem item(std::initializer_list<Edge> edges, std::uint32_t anchor = kAnchorMiddle) {
    PackItem it;
    std::size_t n = 0;
    for (Edge e : edges) it.edges[n++] = e;
    it.edge_count = static_cast<std::uint32_t>(n);
    it.anchor = anchor;
    return it;
}

Placement at(Edge e, float offset) { return {offset, static_cast<std::uint8_t>(e)}; }

std::vector<Placement> pack(const std::vector<PackItem>& items, float w, float h, bool compact = false,
                            const Blocked& blocked = {}) {
    Packer p;
    const auto out = p.pack(items, blocked, w, h, compact);
    return {out.begin(), out.end()};
}

TEST(FreeIntervals, Cases) {
    struct Case {
        const char* what;
        float lo, hi;
        V blocked, free;
    };
    const Case cases[] = {
        {"an empty line", 5, 5, {}, {}},
        {"a reversed line", 8, 2, {{3, 4}}, {}},
        {"nothing inside", 0, 10, {{-5, -1}, {12, 20}}, {{0, 10}}},
        {"touching pairs merge", 0, 10, {{4, 6}, {2, 4}}, {{0, 2}, {6, 10}}},
        {"overlapping, unsorted", 0, 10, {{6, 8}, {2, 4}, {3, 5}}, {{0, 2}, {5, 6}, {8, 10}}},
        {"covered whole", 0, 10, {{-5, 15}}, {}},
        {"ending at hi", 0, 10, {{7, 10}}, {{0, 7}}},
        {"starting at lo", 0, 10, {{0, 3}}, {{3, 10}}},
        {"a zero-length pair blocks nothing", 0, 10, {{5, 5}}, {{0, 10}}},
        {"a reversed pair blocks nothing", 0, 10, {{8, 6}, {1, 2}}, {{0, 1}, {2, 10}}},
    };
    for (const Case& c : cases) EXPECT_EQ(compute_free_intervals(c.lo, c.hi, c.blocked), c.free) << c.what;
}

TEST(EdgePacking, OneEdgeTable) {
    struct Case {
        const char* what;
        std::vector<PackItem> items;
        std::vector<Placement> want;
    };
    PackItem fraction = item({Edge::Head}, kAnchorFraction);
    fraction.fraction = 1.5f;  // clamped to the end
    PackItem badge = item({Edge::LeadSide}, kAnchorStart);
    badge.has_atten = true;
    PackItem wide = item({Edge::Head}, kAnchorStart);
    wide.size_mode = kExplicitFootprint;
    wide.footprint = 30.0f;
    PackItem before = item({Edge::Head});
    before.region_kind = 0;
    before.region = {0.0f, -40.0f, 10.0f, 20.0f};  // wholly above the allowed range
    PackItem after = item({Edge::Head});
    after.region_kind = 0;
    after.region = {0.0f, 95.0f, 10.0f, 30.0f};
    PackItem inside = item({Edge::Head}, kAnchorStart);
    inside.region_kind = 1;
    inside.region = {0.0f, 30.0f, 10.0f, 40.0f};
    const Case cases[] = {
        {"middle", {item({Edge::Head})}, {at(Edge::Head, 50)}},
        {"start", {item({Edge::Head}, kAnchorStart)}, {at(Edge::Head, 12)}},
        {"end", {item({Edge::Head}, kAnchorEnd)}, {at(Edge::Head, 88)}},
        {"fraction", {fraction}, {at(Edge::Head, 88)}},
        {"two at the middle", {item({Edge::Head}), item({Edge::Head})}, {at(Edge::Head, 42), at(Edge::Head, 58)}},
        {"three at the start",
         {item({Edge::Head}, 0), item({Edge::Head}, 0), item({Edge::Head}, 0)},
         {at(Edge::Head, 12), at(Edge::Head, 28), at(Edge::Head, 44)}},
        {"a badge widens a side port", {badge}, {at(Edge::LeadSide, 16)}},
        {"an explicit footprint", {wide}, {at(Edge::Head, 19)}},
        {"region before the range", {before}, {at(Edge::Head, 12)}},
        {"region after the range", {after}, {at(Edge::Head, 88)}},
        {"region inside the range", {inside}, {at(Edge::Head, 30)}},
    };
    for (const Case& c : cases) EXPECT_EQ(pack(c.items, 60, 100), c.want) << c.what;
}

TEST(EdgePacking, BlockedStretchesSendPortsToTheNearestRoom) {
    Blocked blocked;
    blocked[static_cast<std::size_t>(Edge::Head)] = {{30.0f, 60.0f}, {70.0f, 80.0f}};
    // Both prefer 50, inside the block. The nearest stretch, [60, 70], is too short for one; the
    // next nearest, [0, 30], takes the first at its end, and is then full for the second, which
    // goes to [80, 100] as near the middle as its margin lets it.
    const auto out = pack({item({Edge::Head}), item({Edge::Head})}, 60, 100, false, blocked);
    EXPECT_EQ(out, (std::vector<Placement>{at(Edge::Head, 22), at(Edge::Head, 88)}));
}

TEST(EdgePacking, ShortEdgeSendsThePortOn) {
    // The left edge is 23 long, one short of a port and its two margins of 4.
    EXPECT_EQ(pack({item({Edge::Head, Edge::LeadSide})}, 60, 23), (std::vector{at(Edge::LeadSide, 30)}));
    EXPECT_EQ(pack({item({Edge::Head, Edge::LeadSide})}, 60, 24), (std::vector{at(Edge::Head, 12)}));
}

TEST(EdgePacking, CornerClearance) {
    const std::vector<PackItem> items = {item({Edge::LeadSide}, kAnchorStart), item({Edge::Head}, kAnchorStart)};
    EXPECT_EQ(pack(items, 100, 100)[1], at(Edge::Head, 28));
    EXPECT_EQ(pack(items, 100, 100, true)[1], at(Edge::Head, 12));
    // A top port in the middle is out of reach: the left port keeps its own start.
    EXPECT_EQ(pack({item({Edge::LeadSide}), item({Edge::Head}, kAnchorStart)}, 100, 100)[1], at(Edge::Head, 12));
    // A bottom port near the right corner keeps the right port off the bottom; a right port
    // with a badge holds top ports 28 from the right end.
    EXPECT_EQ(pack({item({Edge::TrailSide}, kAnchorEnd), item({Edge::Tail}, kAnchorEnd)}, 100, 100)[1],
              at(Edge::Tail, 72));
    PackItem badge = item({Edge::Tail}, kAnchorStart);
    badge.has_atten = true;
    EXPECT_EQ(pack({badge, item({Edge::LeadSide}, kAnchorEnd)}, 100, 100)[1], at(Edge::LeadSide, 64));
}

TEST(EdgePacking, RepackingMovesThatEdgeOnly) {
    const auto one = pack({item({Edge::Head}), item({Edge::Tail})}, 100, 100);
    const auto two = pack({item({Edge::Head}), item({Edge::Tail}), item({Edge::Head})}, 100, 100);
    EXPECT_EQ(one, (std::vector{at(Edge::Head, 50), at(Edge::Tail, 50)}));
    EXPECT_EQ(two, (std::vector{at(Edge::Head, 42), at(Edge::Tail, 50), at(Edge::Head, 58)}));
}

TEST(EdgePacking, PortsThatDoNotFitLandOnTheirFirstEdgeAndTheRestPackAsAlone) {
    // Five ports of 16 want a 60-unit edge, which seats three; the fourth finds no room on
    // either of its edges, the fifth takes the top.
    std::vector<PackItem> items(4, item({Edge::Head, Edge::Tail}));
    items[3] = item({Edge::Head}, kAnchorEnd);
    items.insert(items.begin() + 3, item({Edge::Tail}));
    items.push_back(item({Edge::Head, Edge::LeadSide}));
    Packer p;
    const auto out = p.pack(items, {}, 40, 60, false);
    EXPECT_EQ(out[0], at(Edge::Head, 14));
    EXPECT_EQ(out[1], at(Edge::Head, 30));
    EXPECT_EQ(out[2], at(Edge::Head, 46));
    EXPECT_EQ(out[3], at(Edge::Tail, 30));
    EXPECT_EQ(out[4], at(Edge::Head, 48)) << "its preferred place, over the others";
    EXPECT_EQ(out[5], at(Edge::LeadSide, 28)) << "clear of the left port at 14";
    EXPECT_EQ(std::vector<std::size_t>(p.unseated().begin(), p.unseated().end()), (std::vector<std::size_t>{4}));
    // The same packer on the next panel starts afresh.
    p.pack(std::vector<PackItem>{item({Edge::Head})}, {}, 40, 60, false);
    EXPECT_TRUE(p.unseated().empty());
    EXPECT_EQ(no_room_text("Vca", "EdgeRanking(Head)", "Cv"), "Vca: no edge in EdgeRanking(Head) has room for port Cv");
}

TEST(EdgePacking, ManyCordsOnOneInputNeverStopThePacking) {
    std::vector<PackItem> items(40, item({Edge::Head, Edge::LeadSide}));
    Packer p;
    const auto out = p.pack(items, {}, 64, 96, false);
    ASSERT_EQ(out.size(), 40u);
    for (const Placement& pl : out) {
        EXPECT_NE(pl.edge, kUnplaced);
        EXPECT_GE(pl.offset, 0.0f);
        EXPECT_LE(pl.offset, 96.0f);
    }
    EXPECT_EQ(p.unseated().size(), 40u - 5u - 2u);  // five fit on the left, two on the top past its corner
}

TEST(EdgePacking, ARepackAllocatesNothingOnceItsBuffersHaveGrown) {
    std::vector<PackItem> items(12, item({Edge::Head, Edge::Tail, Edge::LeadSide, Edge::TrailSide}));
    Blocked blocked;
    blocked[2] = {{40.0f, 60.0f}};
    Packer p;
    p.pack(items, blocked, 96, 128, false);
    vantel_test_support::AllocationGuard guard;
    p.pack(items, blocked, 96, 128, false);
    EXPECT_EQ(guard.allocations(), 0u);
}

}  // namespace
