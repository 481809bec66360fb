// Where a pointer position in fractional pixels lands: the nearest pixel, halves away from zero,
// held within what a 32-bit coordinate can say.
#include "vantel/window_helper_shim/window_helper.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using vantel::window_helper_shim::pixel_of;

TEST(WindowHelperPixel, RoundsHalvesAwayFromZeroAndHoldsTheRange) {
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    struct Case {
        float in;
        std::int32_t out;
    } cases[] = {{10.4f, 10},       {10.6f, 11}, {2.5f, 3},    {-2.5f, -3},
                 {-0.4f, 0},        {1e20f, hi}, {-1e20f, lo}, {std::numeric_limits<float>::infinity(), hi},
                 {std::nanf(""), 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(pixel_of(c.in, 0).first, c.out) << c.in;
        EXPECT_EQ(pixel_of(0, c.in).second, c.out) << c.in;
    }
}

}  // namespace
