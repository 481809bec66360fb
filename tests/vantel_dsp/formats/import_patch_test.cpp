/*
 * Tests the stages that place and wire an imported patch, each called directly with small inputs.
 * The layout reserves a column for each sequencer and then hands out rows from top to bottom,
 * keeping the next free row as state. The master section and the transport append modules and
 * cords to shared lists, which number the modules in the order they are added, so the expected
 * kinds, cells and identifiers depend on that order. Teleports stand in for long cords on the
 * grid, and the last part checks that the engine's view joins them back into direct connections.
 */
#include <gtest/gtest.h>

#include "vantel_dsp/formats/import_transport.hpp"
#include "vantel_dsp/formats/master_section.hpp"
#include "vantel_dsp/formats/patch_layout.hpp"
#include "vantel_dsp/modules/tool/teleport.hpp"

namespace {
using namespace vantel_dsp::formats::import;
using K = vantel_dsp::modules::ModuleDiscriminants;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

std::vector<K> kinds_of(const std::vector<ImportedModule>& ms) {
    std::vector<K> out;
    for (const auto& m : ms) out.push_back(m.module.kind());
    return out;
}

std::vector<GridPos> places_of(const std::vector<ImportedModule>& ms) {
    std::vector<GridPos> out;
    for (const auto& m : ms) out.push_back(m.position);
    return out;
}

TEST(PatchLayout, SequencerColumns) {
    // Sizes round up to whole cells: 24 still fits one, 24.5 needs two. It isn't a plain division
    // by 24, since 52 cells hold 1640 where 52 * 24 is 1248.
    EXPECT_EQ(cells_for(1640), 52);
    EXPECT_EQ(cells_for(1), 1);
    EXPECT_EQ(cells_for(24), 1);
    EXPECT_EQ(cells_for(24.5), 2);
    struct Case {
        SequencerFacts track;
        std::uint16_t width, height;
    };
    // A count of 0 is laid out like 1, so {true, 0, 64} is 6 wide like the case before it. Without
    // the volume column the same single track is 5 wide.
    const Case cases[] = {
        {{true, 1, 0}, 6, 52},                             // no patterns: a 64-row pattern's height
        {{true, 0, 64}, 6, 52},  {{false, 1, 64}, 5, 52},  // MOD cells carry no volume column
        {{true, 2, 32}, 11, 28}, {{false, 3, 300}, 12, 229},
    };
    std::vector<std::pair<double, double>> sizes;
    for (const auto& c : cases) sizes.push_back(sequencer_size(c.track));
    const PatchLayout l = PatchLayout::make(sizes, 10, -4);
    ASSERT_EQ(l.sequencers.size(), 5u);
    std::uint32_t x = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l.sequencers[i].x, x);
        EXPECT_EQ(l.sequencers[i].width, cases[i].width);
        EXPECT_EQ(l.sequencers[i].height, cases[i].height);
        // Columns touch without gaps: widths 6, 6, 5, 11 and 12 put them at 0, 6, 12, 17 and 28,
        // with a span of 40. The rows then start at 10 + 40 + 7 = 57.
        x += std::max<std::uint32_t>(cases[i].width, 5);
    }
    EXPECT_EQ(l.sequencer_span, x);
    EXPECT_EQ(l.rows_x(), 10 + static_cast<std::int32_t>(x) + 7);

    const PatchLayout none = PatchLayout::make({}, 3, 4);
    EXPECT_TRUE(none.sequencers.empty());
    EXPECT_EQ(none.sequencer_span, 0u);
    EXPECT_EQ(none.rows_x(), 10);
}

TEST(PatchLayout, Rows) {
    PatchLayout l = PatchLayout::make({}, 0, 0);
    const std::int32_t xs = 7;
    // Each call to row() claims the next free band, so the order of these calls sets the heights
    // expected below. A row of n chains takes 10 * n + 2 cells: 12 for one, 22 for two, 32 for
    // three.
    const RowCells one = l.row(1);
    EXPECT_EQ(l.next_row, 12);
    EXPECT_FALSE(one.demux);
    EXPECT_FALSE(one.collector);
    ASSERT_EQ(one.chains.size(), 1u);
    const ChainCells& c = one.chains[0];
    // The first row starts 11 cells under the origin; the hub sits 2 above its row.
    const std::int32_t y0 = 11;
    EXPECT_EQ(one.hub, (GridPos{xs + 9, y0 - 2}));
    EXPECT_EQ(c.sampler, (GridPos{xs, y0}));
    EXPECT_EQ(c.gain, (GridPos{xs + 14, y0}));
    EXPECT_EQ(c.pan, (GridPos{xs + 16, y0}));
    EXPECT_EQ(c.tail, (GridPos{xs + 19, y0}));
    EXPECT_EQ(c.volume_envelope, (GridPos{xs, y0 + 4}));
    const std::int32_t offsets[] = {c.declick.x,      c.volume_ticks.x, c.pan_envelope.x, c.pan_ticks.x,
                                    c.pan_headroom.x, c.pan_swing.x,    c.pitch_pan.x};
    const std::int32_t want[] = {0, 2, 7, 13, 18, 20, 23};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(offsets[i] - xs, want[i]) << i;
    EXPECT_EQ(c.declick.y, y0 + 7);
    // With a single chain there is nothing to collect, and the fold takes the very cell given as
    // the chain's tail.
    EXPECT_EQ(one.fold, (GridPos{xs + 19, y0}));
    EXPECT_EQ(one.scope, (GridPos{xs + 16, y0 + 4}));

    const RowCells two = l.row(2);
    // 12 cells of the first row and the 11 above all rows.
    const std::int32_t y1 = 12 + 11;
    EXPECT_EQ(l.next_row, 12 + 22);
    ASSERT_TRUE(two.demux);
    EXPECT_EQ(*two.demux, (GridPos{xs, y1}));
    EXPECT_EQ(two.hub, (GridPos{xs, y1 - 2}));
    ASSERT_EQ(two.chains.size(), 2u);
    // The demux has the first column, so the chains move 3 to the right, and they lie 10 apart.
    // The gain is 9 cells from its sampler here, against 14 in the row of one chain.
    EXPECT_EQ(two.chains[0].sampler, (GridPos{xs + 3, y1}));
    EXPECT_EQ(two.chains[1].sampler, (GridPos{xs + 3, y1 + 10}));
    EXPECT_EQ(two.chains[0].gain, (GridPos{xs + 3 + 9, y1}));
    ASSERT_TRUE(two.collector);
    // The collector is centred on the chains: (n - 1) * 5 below the first, so 5 for two, 10 for
    // three and 15 for four.
    EXPECT_EQ(two.collector->y, y1 + 5);
    EXPECT_EQ(two.fold, (GridPos{two.collector->x + 3, y1 + 5}));

    EXPECT_EQ(l.row(3).collector->y, 12 + 22 + 11 + 10);
    EXPECT_EQ(l.row(4).collector->y, 12 + 22 + 32 + 11 + 15);
    // widest_row is measured from where the rows start, hence the subtraction of xs.
    EXPECT_GE(l.widest_row, two.fold.x - xs + 2);
}

TEST(MasterSection, Chains) {
    struct Case {
        std::size_t rows;
        bool without_volume;
        MasterHighPass high_pass;
        std::vector<K> kinds;
        std::vector<GridPos> places;
    };
    const std::int32_t x = 40, y = 20;
    // A mixer takes 32 rows. The 33rd calls for a second one, 65 cells further down, and a third
    // mixer one step to the right that sums the two; the rest of the chain then starts 3 cells
    // later.
    const Case cases[] = {
        {1,
         false,
         MasterHighPass::Guarded,
         {K::Mixer, K::Hpf, K::Vca, K::Attn, K::Scope},
         {{x, y}, {x + 3, y}, {x + 6, y}, {x + 8, y}, {x + 11, y}}},
        {1, true, MasterHighPass::Open, {K::Mixer, K::Attn, K::Scope}, {{x, y}, {x + 3, y}, {x + 6, y}}},
        {33,
         true,
         MasterHighPass::Open,
         {K::Mixer, K::Mixer, K::Mixer, K::Attn, K::Scope},
         {{x, y}, {x, y + 65}, {x + 3, y}, {x + 6, y}, {x + 9, y}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        PatchLists lists(ModuleId{100});
        std::vector<OutputAddr> outputs;
        for (std::size_t i = 0; i < c.rows; ++i) outputs.push_back(output_of(ModuleId{i}, 0));
        // The stage is returned exactly when the VCA is built, and its receiver lies 4 cells above
        // that VCA, at x + 6 behind the mixer and the high-pass.
        const MasterSection m = wire_master_section(outputs, x, y, c.without_volume, c.high_pass, lists);
        EXPECT_TRUE(m.built);
        EXPECT_EQ(kinds_of(lists.modules), c.kinds);
        EXPECT_EQ(places_of(lists.modules), c.places);
        for (std::size_t i = 0; i < lists.modules.size(); ++i) EXPECT_EQ(lists.modules[i].id, ModuleId{100 + i});
        EXPECT_EQ(m.stage.has_value(), !c.without_volume);
        if (m.stage) {
            EXPECT_EQ(m.stage->receiver, (GridPos{x + 6, y - 4}));
        }
    }
    PatchLists one(ModuleId{0});
    // Numbered from 0 the chain is Mixer 0, Hpf 1, Vca 2, Attn 3 and Scope 4. Five cords join it:
    // one from the row into the mixer and four between neighbours.
    wire_master_section({output_of(ModuleId{7}, 0)}, x, y, false, MasterHighPass::Guarded, one);
    EXPECT_EQ(one.module(ModuleId{1}).param_setting(ParamId{0}), ParamValue(ParamValue::F32{20.0f}));
    EXPECT_EQ(one.module(ModuleId{3}).param_setting(ParamId{0}), ParamValue(ParamValue::F32{0.25f}));
    ASSERT_EQ(one.cords.size(), 5u);
    EXPECT_EQ(one.cords[0].from, output_of(ModuleId{7}, 0));
    EXPECT_EQ(one.cords[4].to, input_of(ModuleId{4}, 0));

    PatchLists many(ModuleId{0});
    // 2000 outputs need 63 mixers of 32 (62.5 rounded up), those need 2 and those need 1, followed
    // by Attn and Scope. Index 65 is therefore the last mixer, two steps of 3 to the right.
    std::vector<OutputAddr> outputs(2000, output_of(ModuleId{9999}, 0));
    wire_master_section(outputs, x, y, true, MasterHighPass::Open, many);
    EXPECT_EQ(many.modules.size(), 63u + 2u + 1u + 2u);
    EXPECT_EQ(many.modules[65].position, (GridPos{x + 6, y}));

    PatchLists empty(ModuleId{0});
    EXPECT_FALSE(wire_master_section({}, x, y, false, MasterHighPass::Guarded, empty).built);
    EXPECT_TRUE(empty.modules.empty());
}

TEST(ImportTransport, TeleportsAndLinks) {
    // Two tracks, a global-volume stage and one tick reader.
    PatchLayout layout = PatchLayout::make({sequencer_size({true, 1, 64}), sequencer_size({true, 1, 64})}, 0, 0);
    PatchLists lists(ModuleId{50});
    std::vector<std::pair<CrossEnd, CrossEnd>> links;
    std::vector<std::pair<ModuleId, ModuleId>> teleports;
    const MasterSection master{true, GlobalVolumeStage{ModuleId{20}, {30, 6}}};
    // Each row names its tick readers first and its sequencer second. The second track has no
    // reader and so gets no tick teleport.
    const std::vector<TrackRow> rows = {{{TickReader{ModuleId{11}, {9, 18}}}, ModuleId{10}}, {{}, ModuleId{12}}};
    // Module 1 is the clock and module 0 the arranger. Transmitter 50 serves both the master stage
    // (51) and the tick reader (52); after that come the sequencers' own teleports.
    wire_import_transport(layout, master, ModuleId{1}, ModuleId{0}, rows, {lists, links, teleports});
    EXPECT_EQ(kinds_of(lists.modules), (std::vector<K>{K::TeleTx, K::TeleRx, K::TeleRx, K::TeleTx, K::TeleRx, K::TeleTx,
                                                       K::TeleRx, K::TeleRx, K::TeleTx, K::TeleRx}));
    EXPECT_EQ(
        places_of(lists.modules),
        (std::vector<GridPos>{{0, 5}, {30, 6}, {9, 18}, {0, 0}, {7, 9}, {7, 7}, {0, 10}, {13, 9}, {13, 7}, {0, 15}}));
    const auto& song2 = lists.modules[8].module.as<vantel_dsp::modules::TeleTxPack>()->state();
    EXPECT_EQ(song2.title, "Song 2");
    EXPECT_EQ(song2.spare, vantel_dsp::modules::teleport::Spare::None);
    EXPECT_EQ(lists.modules[9].module.as<vantel_dsp::modules::TeleRxPack>()->state().spare,
              vantel_dsp::modules::teleport::Spare::Keep);
    // One pair for each receiver: four transmitters serve six receivers. The receiver comes first
    // in the pair.
    EXPECT_EQ(teleports.size(), 6u);
    EXPECT_EQ(teleports[0], (std::pair{ModuleId{51}, ModuleId{50}}));
    ASSERT_EQ(links.size(), 6u);
    EXPECT_EQ(links[3].first, (CrossEnd{ModuleId{12}, 0}));
    EXPECT_EQ(links[3].second, (CrossEnd{ModuleId{58}, 0}));

    // The engine's view is computed by the patch, so the wired lists are moved into one;
    // lists.modules isn't read after this.
    ImportedPatch patch;
    patch.modules = std::move(lists.modules);
    patch.cords = std::move(lists.cords);
    patch.teleports = teleports;
    // Through the teleports the clock reaches the sequencers, the arranger the master VCA.
    const auto engine = patch.engine_connections();
    auto has = [&](ModuleId from, std::uint64_t out, ModuleId to, std::uint64_t in) {
        return std::find(engine.begin(), engine.end(), CordId{output_of(from, out), input_of(to, in)}) != engine.end();
    };
    EXPECT_TRUE(has(ModuleId{1}, 0, ModuleId{0}, 0));
    EXPECT_TRUE(has(ModuleId{1}, 0, ModuleId{12}, 0));
    EXPECT_TRUE(has(ModuleId{0}, 3, ModuleId{10}, 7));
    EXPECT_TRUE(has(ModuleId{0}, 4, ModuleId{20}, 1));
    EXPECT_TRUE(has(ModuleId{1}, 3, ModuleId{11}, 0));
    // Three cords between clock and arranger, six for each of the two tracks, then one for the
    // global volume and one for the tick reader.
    EXPECT_EQ(engine.size(), 3u + 6u * 2u + 2u);

    // No tracks and no master section: the clock's three cords and nothing else.
    PatchLists bare(ModuleId{2});
    // Both lists are filled by reference, so they are emptied to show what the second call adds.
    links.clear(), teleports.clear();
    wire_import_transport(PatchLayout::make({}, 0, 0), MasterSection{}, ModuleId{1}, ModuleId{0}, {},
                          {bare, links, teleports});
    EXPECT_TRUE(bare.modules.empty());
    EXPECT_EQ(bare.cords.size(), 3u);
    EXPECT_TRUE(teleports.empty());

    const ImportedModule clock = make_import_clock(ModuleId{3}, 7, 0, 140.0f, 4);
    EXPECT_EQ(clock.module.kind(), K::Clock);
    EXPECT_EQ(clock.module.param_setting(ParamId{0}), ParamValue(ParamValue::F32{140.0f}));
    EXPECT_EQ(clock.module.param_setting(ParamId{1}), ParamValue(ParamValue::U8{4}));
}

}  // namespace
