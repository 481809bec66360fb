// Finding the one song of a patch to re-cut, and the counted nouns of its summary.
#include <gtest/gtest.h>

#include "vantel/patch/recut.hpp"

namespace {
using vantel::recut::counted;
using vantel::recut::single_song;
using vantel_core::ids::ModuleId;

ModuleId id(std::uint64_t n) { return ModuleId{n}; }

TEST(Recut, OnlyOneSongOnceOverlapsAreFolded) {
    using Songs = std::vector<std::vector<ModuleId>>;
    struct Case {
        const char* what;
        Songs songs;
        std::optional<std::vector<ModuleId>> song;
    };
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"only empty songs", {{}, {}}, std::nullopt},
        {"one", {{id(3), id(5)}}, std::vector{id(3), id(5)}},
        {"two separate songs", {{id(3)}, {id(5)}}, std::nullopt},
        {"a larger overlapping song replaces the smaller", {{id(3)}, {}, {id(3), id(5)}}, std::vector{id(3), id(5)}},
        {"a smaller overlapping one is dropped", {{id(3), id(5)}, {id(5)}}, std::vector{id(3), id(5)}},
        {"an equal overlapping one is dropped", {{id(3), id(5)}, {id(5), id(7)}}, std::vector{id(3), id(5)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(single_song(c.songs), c.song);
    }
}

TEST(Recut, CountsTakeThePluralUnlessOne) {
    EXPECT_EQ(counted(0, "module"), "0 modules");
    EXPECT_EQ(counted(1, "lane"), "1 lane");
    EXPECT_EQ(counted(2, "lane"), "2 lanes");
}

}  // namespace
