#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "vantel/patch/registry.hpp"
#include "vantel/patch/song_ops.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {

using vantel::song_ops::SongLink;
using vantel_core::ids::CrossEnd;
using vantel_core::ids::ModuleId;
using K = vantel_dsp::modules::ModuleDiscriminants;

ModuleId M(std::uint64_t n) { return ModuleId{n}; }

vantel::registry::ModuleRegistry registry_of(const std::map<std::uint64_t, K>& kinds) {
    vantel::registry::ModuleRegistry r;
    for (const auto& [id, kind] : kinds) r.insert(vantel_dsp::modules::Module::create(kind, M(id)));
    return r;
}

TEST(SongOps, GroupsJoinConsumersOfOneSourceAndTheSmallestArrangerDrives) {
    // Tracker 1 feeds Arrangers 7 and 4 and Clock 2; tracker 9 feeds Arranger 5 and, through the
    // receiver 20 of a transmitter it feeds, Clock 3; tracker 11 feeds Clock 6 alone.
    const auto behind = [](const CrossEnd& end) { return end.module == M(20) ? M(9) : end.module; };
    const std::vector<SongLink> links{
        {M(1), 0, M(7)}, {M(1), 0, M(4)}, {M(1), 0, M(2)}, {M(9), 0, M(5)}, {M(20), 0, M(3)}, {M(11), 0, M(6)},
    };
    const auto groups = vantel::song_ops::transport_groups(links, behind);
    EXPECT_EQ(groups, (std::map<ModuleId, ModuleId>{
                          {M(2), M(2)}, {M(3), M(3)}, {M(4), M(2)}, {M(5), M(3)}, {M(6), M(6)}, {M(7), M(2)}}));

    const auto registry = registry_of(
        {{2, K::Clock}, {3, K::Clock}, {4, K::Arranger}, {5, K::Arranger}, {6, K::Clock}, {7, K::Arranger}});
    EXPECT_EQ(vantel::song_ops::transport_drivers(groups, registry),
              (std::map<ModuleId, ModuleId>{{M(2), M(4)}, {M(3), M(5)}}));

    // A consumer fed by two sources joins their groups into one.
    const auto joined = vantel::song_ops::transport_groups({{M(1), 0, M(8)}, {M(9), 0, M(5)}, {M(9), 0, M(8)}}, behind);
    EXPECT_EQ(joined, (std::map<ModuleId, ModuleId>{{M(5), M(5)}, {M(8), M(5)}}));
}

}  // namespace
