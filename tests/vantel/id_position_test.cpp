#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/splitmix.hpp"
#include "vantel/patch/id_position.hpp"

using vantel_core::ids::ModuleId;

namespace {

const auto self = [](ModuleId m) { return m; };

}  // namespace

// The window the gaps allow must never cut off the true position: tables numbered without gaps,
// with gaps at the front, the back and inside, from no entry up, against the plain bisection for
// every identity from below the first to above the last.
TEST(IdPosition, LandsWhereTheBisectionDoes) {
    vantel_test::SplitMix64 next{7};
    for (int table = 0; table < 300; ++table) {
        std::vector<ModuleId> ids;
        std::uint64_t id = next() % 5;
        const std::size_t n = next() % 40;
        const std::uint64_t gap_odds = table % 4;  // 0: no gaps at all
        for (std::size_t i = 0; i < n; ++i) {
            ids.push_back(ModuleId{id});
            id += 1 + (gap_odds != 0 && next() % 4 < gap_odds ? next() % 6 : 0);
        }
        for (std::uint64_t v = 0; v < id + 3; ++v) {
            const auto want = std::lower_bound(ids.begin(), ids.end(), ModuleId{v});
            ASSERT_EQ(vantel::patch::id_lower_bound(ids.begin(), ids.end(), ModuleId{v}, self) - ids.begin(),
                      want - ids.begin())
                << "table " << table << ", identity " << v;
            const bool listed = want != ids.end() && *want == ModuleId{v};
            ASSERT_EQ(vantel::patch::id_find(ids.begin(), ids.end(), ModuleId{v}, self) - ids.begin(),
                      listed ? want - ids.begin() : ids.end() - ids.begin())
                << "table " << table << ", identity " << v;
        }
    }
}

// The largest identities, where a window computed carelessly would wrap around.
TEST(IdPosition, TheLargestIdentities) {
    constexpr std::uint64_t top = ~std::uint64_t{0};
    const std::vector<ModuleId> ids{ModuleId{0}, ModuleId{top - 2}, ModuleId{top}};
    for (std::uint64_t v : {std::uint64_t{0}, std::uint64_t{1}, top - 3, top - 2, top - 1, top}) {
        const auto want = std::lower_bound(ids.begin(), ids.end(), ModuleId{v});
        EXPECT_EQ(vantel::patch::id_lower_bound(ids.begin(), ids.end(), ModuleId{v}, self), want) << v;
    }
}
