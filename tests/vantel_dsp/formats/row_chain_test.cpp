/*
 * Checks how a track's chain of gain, pan and voice folding is assembled, and which signals reach
 * it. Chain-building calls append modules and cords to shared lists and, for signals taken from
 * the sequencer, record links on a voice bus. Only when the bus is wired do those links become
 * cords through a TeleTx and TeleRx pair, so wiring must follow all linking. Module ids are handed
 * out in order of creation, which is why the expected ids double as a check on build order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "vantel_dsp/formats/row_chain.hpp"
#include "vantel_dsp/modules/envelope/retro_mseg.hpp"

namespace {
using namespace vantel_dsp::formats::import;
using K = vantel_dsp::modules::ModuleDiscriminants;

// Keeps the order in which modules were added, so comparing the result checks build order as well
// as content.
std::vector<K> kinds_of(const std::vector<ImportedModule>& ms) {
    std::vector<K> out;
    for (const auto& m : ms) out.push_back(m.module.kind());
    return out;
}

// Both ends must match exactly, but the gain is ignored; tests that care about gain look up the
// cord itself.
bool has_cord(const std::vector<CordId>& cords, ModuleId from, std::uint64_t out, ModuleId to, std::uint64_t in) {
    return std::find(cords.begin(), cords.end(), CordId{output_of(from, out), input_of(to, in)}) != cords.end();
}

// Ids start at 10, so a module's id is 10 plus its index in `lists.modules`. Lower ids, such as
// the sequencer's 1, stand for modules outside the lists.
struct Chain {
    PatchLists lists{ModuleId{10}};
    VoiceBus bus{"Voice 1", {}, ModuleId{1}, {7, 63}, {16, 9}};
    // The feed records its links in `bus`, so `bus` has to be declared first, and a copied Chain
    // would have a feed still tied to the original.
    VoiceFeed feed{bus, std::nullopt};
    ChainCells cells;
    std::vector<TickReader> ticks;
    std::vector<std::pair<ModuleId, ModuleId>> holds;
    std::vector<std::pair<ModuleId, ModuleId>> teleports;

    // The context refers to this object's members, so what a call adds through it is visible in
    // `lists` and `ticks` afterwards.
    ChainContext ctx() { return {lists, feed, cells, ticks}; }
    // Moves the modules and cords out, so it must come after every check that reads `lists`. The
    // teleports are copied and stay readable.
    ImportedPatch patch() {
        ImportedPatch p;
        p.modules = std::move(lists.modules);
        p.cords = std::move(lists.cords);
        p.teleports = teleports;
        return p;
    }
};

TEST(RowChain, PackedSamplerChainThroughTheVoiceBus) {
    Chain c;
    const ModuleId sampler = c.lists.add(K::Sampler, c.cells.sampler, PortFlow::Reversed);
    // Links are recorded by sequencer output, and the numbers checked further down are G = 1, CV =
    // 0, RT = 4 and SO = 5.
    for (auto [out, in] : {std::pair{SeqOut::G, 0}, {SeqOut::CV, 1}, {SeqOut::RT, 2}, {SeqOut::SO, 3}})
        c.feed.link(out, input_of(sampler, in));
    // `end` is the output the next stage should read. add_row_gain moves it past any stage it
    // adds, so the pan must be placed after that call.
    OutputAddr end = output_of(sampler, 0);
    add_row_gain(false, true, 1.0f, std::nullopt, sampler, end, c.ctx(), c.holds);
    const ModuleId pan = place_track_pan(std::nullopt, std::nullopt, std::nullopt, end, c.ctx());
    const ModuleId row_out = maybe_fold_track_voices(8, pan, {40, 11}, c.lists);
    // Wiring consumes the bus, so no link may be added later. It creates the last two modules,
    // TeleTx 15 and TeleRx 16.
    std::move(c.bus).wire(c.lists, c.teleports);
    EXPECT_EQ(kinds_of(c.lists.modules),
              (std::vector<K>{K::Sampler, K::Vca, K::Declick, K::Pan, K::VoiceFold, K::TeleTx, K::TeleRx}));
    EXPECT_EQ(row_out, ModuleId{14});
    EXPECT_EQ(c.lists.module(ModuleId{12}).param_setting({0}),
              vantel_core::param::ParamValue(vantel_core::param::ParamValue::U8{3}));
    EXPECT_EQ(c.holds, (std::vector<std::pair<ModuleId, ModuleId>>{{sampler, ModuleId{1}}, {ModuleId{12}, sampler}}));
    ASSERT_EQ(c.teleports.size(), 1u);
    // The pair is receiver first, then transmitter.
    EXPECT_EQ(c.teleports[0], (std::pair{ModuleId{16}, ModuleId{15}}));
    EXPECT_EQ(c.lists.modules[6].position, (GridPos{16, 9}));

    // engine_connections resolves the teleport pair, so the checks below see cords running
    // straight from the sequencer to their readers.
    const auto engine = c.patch().engine_connections();
    const ModuleId seq{1};
    EXPECT_TRUE(has_cord(engine, seq, 1, sampler, 0));
    EXPECT_TRUE(has_cord(engine, seq, 0, sampler, 1));
    EXPECT_TRUE(has_cord(engine, seq, 4, sampler, 2));
    EXPECT_TRUE(has_cord(engine, seq, 5, sampler, 3));
    EXPECT_TRUE(has_cord(engine, seq, 1, ModuleId{12}, 0));  // the Declick's gate
    EXPECT_TRUE(has_cord(engine, seq, 2, ModuleId{11}, 1));  // velocity into the VCA's gain
    EXPECT_TRUE(has_cord(engine, seq, 7, ModuleId{13}, 1));  // the channel's pan
    EXPECT_TRUE(has_cord(engine, sampler, 0, ModuleId{11}, 0));
    EXPECT_TRUE(has_cord(engine, ModuleId{13}, 0, ModuleId{14}, 0));
}

// Three links cost six cords: three into the transmitter in ascending sequencer output order (CV
// 0, G 1, RT 4), then three out of the receiver in the order they were linked. RT was linked
// first, so it leads the second half from receiver output 2.
TEST(RowChain, VoiceBusCarriesOnlyWhatIsRead) {
    Chain c;
    c.feed.link(SeqOut::RT, input_of(ModuleId{5}, 2));
    c.feed.link(SeqOut::G, input_of(ModuleId{5}, 0));
    c.feed.link(SeqOut::CV, input_of(ModuleId{5}, 1), 0.5f);
    std::move(c.bus).wire(c.lists, c.teleports);
    ASSERT_EQ(c.lists.cords.size(), 6u);
    EXPECT_EQ(c.lists.cords[0].from, output_of(ModuleId{1}, 0));
    EXPECT_EQ(c.lists.cords[0].to, input_of(ModuleId{10}, 0));
    EXPECT_EQ(c.lists.cords[1].from, output_of(ModuleId{1}, 1));
    EXPECT_EQ(c.lists.cords[2].from, output_of(ModuleId{1}, 4));
    EXPECT_EQ(c.lists.cords[2].to, input_of(ModuleId{10}, 2));
    EXPECT_EQ(c.lists.cords[3].from, output_of(ModuleId{11}, 2));  // RT is the third carried output
    EXPECT_EQ(c.lists.cords[5].from, output_of(ModuleId{11}, 0));
    // The gain belongs to the single link, so it sits on the receiving side and leaves the shared
    // cord into the transmitter alone.
    EXPECT_EQ(c.lists.cords[5].gain, 0.5f);
}

TEST(RowChain, MachineEnvelopesPanAndDispatcher) {
    // A Machine without a volume envelope: no gain stage at all.
    Chain m;
    OutputAddr end = output_of(ModuleId{3}, 0);
    add_row_gain(true, false, 1.0f, std::nullopt, ModuleId{3}, end, m.ctx(), m.holds);
    EXPECT_TRUE(m.lists.modules.empty());
    // With no stage added, the chain still ends at the sampler's own output.
    EXPECT_EQ(end, output_of(ModuleId{3}, 0));
    EXPECT_EQ(m.holds, (std::vector<std::pair<ModuleId, ModuleId>>{{ModuleId{3}, ModuleId{1}}}));

    // A chain fed by group 2 of a Dispatcher, with both envelopes, pan swing and pitch pan.
    Chain e;
    // From here on the note signals come from group 2 of module 4, whose outputs are CV = 6, G = 7
    // and V = 8.
    e.feed.dispatcher = std::pair{ModuleId{4}, std::uint8_t{2}};
    ChainEnvelope env;
    env.bank.shapes.resize(2);
    ChainEnvelope one_shape;
    OutputAddr out = output_of(ModuleId{3}, 0);
    add_row_gain(false, false, 0.5f, env, ModuleId{3}, out, e.ctx(), e.holds);
    const ModuleId pan = place_track_pan(one_shape, 16.0f, PitchPan{false, 32, 60}, out, e.ctx());
    EXPECT_EQ(kinds_of(e.lists.modules), (std::vector<K>{K::Vca, K::Declick, K::RetroMseg, K::Pan, K::RetroMseg,
                                                         K::Headroom, K::Noise, K::Value}));
    EXPECT_EQ(pan, ModuleId{13});
    // One tick reader per envelope, volume first and then pan, in the order the two calls ran.
    ASSERT_EQ(e.ticks.size(), 2u);
    EXPECT_EQ(e.ticks[0].module, ModuleId{12});
    EXPECT_EQ(e.ticks[1].module, ModuleId{14});
    const auto& level = e.lists.modules[2].module.as<vantel_dsp::modules::RetroMsegPack>()->state();
    EXPECT_EQ(level.role, vantel_dsp::modules::retro_mseg::EnvelopeRole::Level);
    EXPECT_EQ(e.lists.modules[4].module.as<vantel_dsp::modules::RetroMsegPack>()->state().role,
              vantel_dsp::modules::retro_mseg::EnvelopeRole::Position);
    // Note signals come from the group's outputs (G = 3·2 + 1); the rest through the bus.
    auto cord_from = [&](ModuleId m, std::uint64_t port, ModuleId to, std::uint64_t in) -> const ImportedCord* {
        for (const auto& c : e.lists.cords)
            if (c.from == output_of(m, port) && c.to == input_of(to, in)) return &c;
        return nullptr;
    };
    EXPECT_TRUE(cord_from(ModuleId{4}, 7, ModuleId{11}, 0));  // G into the Declick
    EXPECT_TRUE(cord_from(ModuleId{4}, 8, ModuleId{10}, 1));  // V into the VCA
    EXPECT_TRUE(cord_from(ModuleId{4}, 7, ModuleId{12}, 1));  // G into the volume envelope
    const ImportedCord* cv = cord_from(ModuleId{4}, 6, ModuleId{13}, 1);
    ASSERT_TRUE(cv);
    // A pitch pan depth of 32 gives 12 * 32 / 256 = 1.5 on the CV cord, and the centre cord below
    // gets 9 * 32 / 256 = 1.125.
    EXPECT_EQ(cv->gain, 12.0f * 32 / 256);
    const ImportedCord* centre = cord_from(ModuleId{17}, 0, ModuleId{13}, 1);
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->gain, 9.0f * 32 / 256);
    ASSERT_TRUE(cord_from(ModuleId{16}, 0, ModuleId{15}, 0));
    // The pan swing of 16 arrives as a gain of 0.5 on the noise cord into the Headroom module.
    EXPECT_EQ(cord_from(ModuleId{16}, 0, ModuleId{15}, 0)->gain, 0.5f);
    // The two-shape bank selects by instrument; the one-shape bank does not.
    auto links_into = [&](ModuleId m, std::uint64_t in) {
        return std::count_if(e.bus.links.begin(), e.bus.links.end(),
                             [&](const Tap& t) { return t.to == input_of(m, in); });
    };
    EXPECT_EQ(links_into(ModuleId{12}, 4), 1);
    EXPECT_EQ(links_into(ModuleId{14}, 4), 0);
    // Only add_row_gain is given `e.holds`, so all three entries come from the gain stage and none
    // from the pan.
    EXPECT_EQ(e.holds.size(), 3u);

    // A single voice needs no folding, so the input id is returned unchanged.
    EXPECT_EQ(maybe_fold_track_voices(1, ModuleId{9}, {0, 0}, e.lists), ModuleId{9});
}

}  // namespace
