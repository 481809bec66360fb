/*
 * Checks how the preferences page is laid out in columns: the page width gives a column count, a
 * limit balances heights over those columns without reordering, and flow turns items into lanes,
 * bands and a total height. Each full-width item ends the run before it, and the next run is
 * balanced afresh below it. The tables compare floats exactly, which holds because their heights
 * are small whole numbers.
 */
#include "vantel/prefs/columns.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace vantel::prefs::columns;

// The arguments come balance first while the item stores the drawn height first: column(10, 4)
// weighs 10 when columns are shared out but takes up 4 on the page.
Item column(float balance, float drawn) { return {Span::Column, {drawn, balance}}; }
Item column(float h) { return column(h, h); }
Item full(float h) { return {Span::Full, {h, h}}; }

TEST(PrefsColumns, FlowPlacesRunsAndFullItems) {
    struct Case {
        const char* what;
        std::size_t k;
        std::vector<Item> items;
        std::vector<Placed> lanes;
        // One band per run: columns really used, top, bottom. With a full item of 5 after a run 2
        // high, the next run starts at 2 + 5 = 7.
        std::vector<Band> bands;
        float height;
    };
    const auto at = [](std::size_t c, float y) { return Placed{Lane::in_column(c), y}; };
    const Case cases[] = {
        {"nothing", 2, {}, {}, {}, 0.0f},
        {"one item drawn shorter than it balances", 3, {column(10, 4)}, {at(0, 0)}, {{1, 0, 4}}, 4.0f},
        {"a tall first item takes a column",
         2,
         {column(3), column(1), column(1), column(1)},
         {at(0, 0), at(1, 0), at(1, 1), at(1, 2)},
         {{2, 0, 3}},
         3.0f},
        {"four equal items in three columns use two",
         3,
         {column(1), column(1), column(1), column(1)},
         {at(0, 0), at(0, 1), at(1, 0), at(1, 1)},
         {{2, 0, 2}},
         2.0f},
        {"a full item between runs",
         2,
         {column(2), column(1), full(5), column(1), column(1)},
         {at(0, 0), at(1, 0), {Lane::full(), 2}, at(0, 7), at(1, 7)},
         {{2, 0, 2}, {2, 7, 8}},
         8.0f},
        {"a folded item keeps its column",
         2,
         {column(4, 4), column(4, 0), column(4, 4)},
         {at(0, 0), at(0, 4), at(1, 0)},
         {{2, 0, 4}},
         4.0f},
    };
    for (const Case& c : cases) {
        const Flow f = flow(c.k, c.items);
        EXPECT_EQ(f.lanes, c.lanes) << c.what;
        EXPECT_EQ(f.bands, c.bands) << c.what;
        EXPECT_EQ(f.height, c.height) << c.what;
    }
}

TEST(PrefsColumns, BalanceFindsTheSmallestLimitThatFits) {
    const std::vector<float> heights{5, 1, 1, 1, 5};
    const Balanced b = balance(heights, 2);
    // Unbroken splits in two give 5|8, 6|7, 7|6 or 8|5, so 7 is the least limit. Two splits meet
    // it; filling the first column as far as 7 allows picks 5+1+1.
    EXPECT_EQ(b.limit, 7.0f);
    EXPECT_EQ(b.column_of, (std::vector<std::size_t>{0, 0, 0, 1, 1}));
    // Never reordered, never past the last column, even for one column.
    const Balanced one = balance(heights, 1);
    EXPECT_EQ(one.limit, 13.0f);
    EXPECT_EQ(one.column_of, (std::vector<std::size_t>(5, 0)));
}

TEST(PrefsColumns, PageWidthGivesColumns) {
    struct Case {
        float width;
        Columns expected;
    };
    // Another column appears only when all can be 282 wide: 563 stays at one, 564 is 2 x 282.
    // Left-over width is shared and rounded down, so 845 gives 422 each.
    const Case cases[] = {{282, {1, 282}}, {563, {1, 563}}, {564, {2, 282}},
                          {566, {2, 283}}, {845, {2, 422}}, {846, {3, 282}}};
    for (const Case& c : cases) EXPECT_EQ(for_width(c.width), c.expected) << c.width;
}

}  // namespace
