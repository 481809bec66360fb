// The sample player a track's instruments get, and when they need chains of their own.
#include <gtest/gtest.h>

#include "vantel_dsp/formats/row_build.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {
using namespace vantel_dsp::formats;
using namespace vantel_dsp::formats::import;
using vantel_dsp::sample::data::SampleData;
using K = vantel_dsp::modules::ModuleDiscriminants;

// Every value is 0.1, so the tests tell samples apart by slot name and number, not by content.
// When `looped` is set, the loop spans the whole sample, from 0 to n.
vantel_dsp::sample::data::SharedSample frames(std::size_t n, bool looped = false) {
    SampleData d =
        SampleData::from_values(std::vector<float>(n, 0.1f), 1, 8363, vantel_dsp::sample::data::BitDepth::I8);
    if (looped) d.loop = vantel_dsp::sample::data::SampleLoop{0, n, 0, vantel_dsp::sample::data::LoopMode::Forward};
    return std::move(d).into_arc();
}

// The name comes from the instrument number, so instrument 3 gives "s3", which a later check looks
// for. The four empty braces leave the optional stages unset; a test that needs one assigns it
// afterwards. The default of 4000 frames is long enough for a drum pad, while SamplePlayerChoice
// shows that 199 is not.
SlotSource one(std::uint8_t instrument, std::size_t n = 4000, bool looped = false) {
    return SlotSource{
        OneSample{"s" + std::to_string(instrument), frames(n, looped), 1.0f, 1.0f}, {}, {}, {}, {}, instrument};
}

// Fields not set here keep their defaults, as in the empty cells of track_of, so a strike differs
// from silence only in note and instrument.
explode::NoteEvent strike(std::uint8_t note, std::uint8_t instrument) {
    explode::NoteEvent e;
    e.note = note;
    e.instrument = instrument;
    return e;
}

// A track of `lanes` lanes; `cells` are (row, lane, event).
merged_song::MergedTrack track_of(std::size_t lanes,
                                  const std::vector<std::tuple<std::size_t, std::size_t, explode::NoteEvent>>& cells) {
    merged_song::MergedTrack t;
    t.format = types::TrackerFormat::S3M;
    t.lanes.resize(lanes);
    explode::Pattern p;
    p.num_rows = 16;
    p.num_channels = static_cast<std::uint16_t>(lanes);
    // Cells are stored row by row, so row 4, lane 1 of a two-lane track is index 4 * 2 + 1 = 9.
    // The loop below checks no bounds: a row must stay under 16 and a lane under `lanes`. A second
    // entry for the same cell replaces the first.
    p.cells.assign(16 * lanes, explode::NoteEvent{});
    for (const auto& [row, lane, e] : cells) p.cells[row * lanes + lane] = e;
    t.patterns.push_back(p);
    t.orders = {explode::OrderSlot::to(0)};
    return t;
}

// The first case meets every condition for a drum machine, and each later case changes exactly one
// argument of it, so a failure points at a single condition. Alternative 1 is the Machine, as
// `two_lanes` below confirms with the first case's inputs.
TEST(MixedRows, SamplePlayerChoice) {
    // Each instrument keeps to one note here, 1 at 48 and 2 at 50, which is what makes the track a
    // kit. `melodic` breaks that by playing instrument 1 at both 48 and 50.
    const auto kit =
        track_of(2, {{0, 0, strike(48, 1)}, {0, 1, strike(50, 2)}, {4, 0, strike(48, 1)}, {8, 1, strike(50, 2)}});
    // Instrument 1 sounds on both lanes in the same row, and a pad per instrument could not keep
    // those two voices apart.
    const auto same_row_twice = track_of(2, {{0, 0, strike(48, 1)}, {0, 1, strike(48, 1)}});
    const auto melodic = track_of(1, {{0, 0, strike(48, 1)}, {4, 0, strike(50, 1)}, {8, 0, strike(52, 2)}});
    const auto solo_kit = track_of(1, {{0, 0, strike(48, 1)}, {4, 0, strike(50, 2)}});
    struct Case {
        const char* what;
        std::vector<SlotSource> sources;
        const merged_song::MergedTrack* track;
        bool split;
        std::size_t expect;  // the RowSampler alternative
    };
    const Case cases[] = {
        {"two drum one-shots on two lanes", {one(1), one(2)}, &kit, false, 1},
        {"inside a split row", {one(1), one(2)}, &kit, true, 0},
        {"one instrument sounding on two lanes", {one(1), one(2)}, &same_row_twice, false, 0},
        {"a short sample", {one(1), one(2, 199)}, &kit, false, 0},
        {"a looped sample", {one(1), one(2, 4000, true)}, &kit, false, 0},
        {"pitched notes", {one(1), one(2)}, &melodic, false, 0},
        {"a single source", {one(1)}, &kit, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MixedRow row = mixed_row_tables(c.sources, *c.track, types::BareInstrument::Ignored, c.split);
        EXPECT_EQ(row.sampler.index(), c.expect);
        // No source carries an envelope, so neither bank may appear, whichever player is chosen.
        EXPECT_FALSE(row.volume_bank);
        EXPECT_FALSE(row.pan_bank);
    }
    // A kit on one lane chokes itself as a tracker channel does.
    const MixedRow solo = mixed_row_tables({one(2), one(1)}, solo_kit, types::BareInstrument::Ignored, false);
    // The sources were passed as 2, 1 but the pads come out as 1, 2, so pad order does not follow
    // argument order.
    const auto* machine = std::get_if<RowSamplers::Machine>(&solo.sampler);
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->pads, (std::vector<std::uint8_t>{1, 2}));
    ASSERT_EQ(machine->table->groups.size(), 1u);
    EXPECT_EQ(machine->table->groups[0].name, "channel");
    EXPECT_TRUE(machine->table->slots[0].choke.has_value());
    const MixedRow two_lanes = mixed_row_tables({one(1), one(2)}, kit, types::BareInstrument::Ignored, false);
    const auto* on_two = std::get_if<RowSamplers::Machine>(&two_lanes.sampler);
    ASSERT_NE(on_two, nullptr);
    // With two lanes the instruments may ring over each other, so no choke group is made.
    EXPECT_TRUE(on_two->table->groups.empty());
}

// The slot table is indexed by instrument number: sources 3 and 1 need slots 0 to 3, and slot 0
// stays empty because no source has that number.
TEST(MixedRows, RollerTableAndSharedStages) {
    const auto t = track_of(1, {{0, 0, strike(48, 3)}, {4, 0, strike(60, 3)}});
    SlotSource a = one(3, 100), b = one(1, 100);
    a.pan_swing = 16, b.pan_swing = 16;
    // The right side stays at 1.0, so the louder side sets the volume at 1.0 and the difference of
    // 0.5 becomes a pan of +0.5. The level_and_pan checks below cover the mirrored case, which
    // gives -0.5.
    std::get<OneSample>(a.voice).left = 0.5f;  // leans right
    const MixedRow row = mixed_row_tables({a, b}, t, types::BareInstrument::SwapsProTracker, false);
    const auto& roller = std::get<RowSamplers::Roller>(row.sampler);
    EXPECT_EQ(roller.slot_change, SlotChange::AtLoopEnd);
    ASSERT_EQ(roller.table->slots.size(), 4u);
    EXPECT_FALSE(roller.table->slots[0].sample);
    EXPECT_EQ(roller.table->slots[3].name, "s3");
    EXPECT_EQ(roller.table->slots[3].volume, 1.0f);
    EXPECT_EQ(roller.table->slots[3].pan, 0.5f);
    EXPECT_EQ(row.pan_swing, std::optional<std::uint8_t>(16));
    // One pan swing stage serves the whole row, so it is set only while the sources agree. With 16
    // against 20 there is no shared value and the field stays empty.
    b.pan_swing = 20;
    EXPECT_FALSE(mixed_row_tables({a, b}, t, types::BareInstrument::Ignored, false).pan_swing);

    // Without sources the result is still a Roller, but its table lacks even the empty slot 0.
    const MixedRow none = mixed_row_tables({}, t, types::BareInstrument::Ignored, false);
    EXPECT_TRUE(std::get<RowSamplers::Roller>(none.sampler).table->slots.empty());
    EXPECT_FALSE(none.pan_swing);
    EXPECT_FALSE(none.pitch_pan);

    EXPECT_EQ(level_and_pan(1.0f, 1.0f), (std::pair{1.0f, 0.0f}));
    EXPECT_EQ(level_and_pan(1.0f, 0.5f), (std::pair{1.0f, -0.5f}));
    // A silent sample has no louder side to compare with, and must come out centred.
    EXPECT_EQ(level_and_pan(0.0f, 0.0f), (std::pair{0.0f, 0.0f}));
}

TEST(MixedRows, KeymapsGoToAKeyzoneSampler) {
    const auto t = track_of(1, {{0, 0, strike(48, 1)}});
    Keymap map;
    map.slots = {Slot::make("lo", frames(10)), Slot::make("hi", frames(10))};
    // Keys 0 to 59 play the map's own slot 0 and keys 60 to 119 its slot 1. Key 70, checked below,
    // is therefore in the upper half.
    for (std::uint8_t k = 0; k < 120; ++k) map.keys[k] = KeyEntry{static_cast<std::uint8_t>(k < 60 ? 0 : 1), k};
    SlotSource keyed{map, {}, {}, {}, {}, 2};
    const MixedRow row = mixed_row_tables({one(1, 10), keyed}, t, types::BareInstrument::Ignored, false);
    const auto& config = *std::get<RowSamplers::Keyzone>(row.sampler).config;
    // Slot 0 comes from instrument 1 and slots 1 and 2 from the keymap. `by_slot` also has three
    // entries, but for another reason: it is indexed by instrument number, here 0 to 2.
    ASSERT_EQ(config.slots.size(), 3u);
    EXPECT_EQ(config.slots[2].name, "hi");
    ASSERT_EQ(config.bank.by_slot.size(), 3u);
    const auto& second = config.bank.map(config.bank.by_slot[2]);
    // The map's own slot 1 moves up by the one slot already taken, 1 + 1 = 2. Without that shift,
    // instrument 2 would play the wrong sample.
    EXPECT_EQ(second.keys[70]->slot, 2);  // raised past the first instrument's slot
    EXPECT_EQ(config.bank.map(config.bank.by_slot[1]).keys[70]->slot, 0);
}

// Sources with equal stages can share one chain, and a split is needed only when they differ. The
// three envelopes are equal copies at first, so the comparison is by value and the plan is Mixed.
TEST(RowBuild, SplitsOnlyWhatSharedStagesCannotCarry) {
    const auto t = track_of(1, {{0, 0, strike(48, 1)}});
    EnvelopeData env = EnvelopeData::moving({{0, 1.0f}, {8, 0.0f}}, 1.0f);
    SlotSource a = one(1, 100), b = one(2, 100), c = one(3, 100);
    a.volume_envelope = env, b.volume_envelope = env, c.volume_envelope = env;
    EXPECT_TRUE(
        std::holds_alternative<RowBuild::Mixed>(RowBuild::of({a, b, c}, t, types::BareInstrument::Ignored).plan));
    c.volume_envelope->points[1].second = 0.5f;
    // c is placed between a and b on purpose: b must still join a's group, so grouping goes by
    // equal stages and not by adjacency. The groups follow first appearance, {a, b} then {c}.
    const RowBuild split = RowBuild::of({a, c, b}, t, types::BareInstrument::Ignored);
    const auto* groups = std::get_if<RowBuild::Split>(&split.plan);
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->groups.size(), 2u);
    EXPECT_EQ(groups->groups[0].size(), 2u);
    EXPECT_EQ(groups->groups[0][1].instrument, 2);
    EXPECT_EQ(groups->groups[1][0].instrument, 3);

    // Seventeen sources with seventeen different pan swings still yield one mixed row, not
    // seventeen chains. An empty source list does the same.
    std::vector<SlotSource> many;
    for (std::uint8_t i = 1; i <= 17; ++i) {
        SlotSource s = one(i, 100);
        s.pan_swing = i;
        many.push_back(std::move(s));
    }
    EXPECT_TRUE(std::holds_alternative<RowBuild::Mixed>(RowBuild::of(many, t, types::BareInstrument::Ignored).plan));
    EXPECT_TRUE(std::holds_alternative<RowBuild::Mixed>(RowBuild::of({}, t, types::BareInstrument::Ignored).plan));
}

TEST(RowBuild, SplitRowFeedsEachChainFromItsGroup) {
    const auto t = track_of(1, {{0, 0, strike(48, 1)}});
    SlotSource a = one(1, 100), b = one(2, 100);
    b.pan_swing = 8;
    PatchLayout layout = PatchLayout::make({}, 0, 0);
    const RowCells cells = layout.row(2);
    // Ids start at 0 and the sequencer takes the first, so the ids and indexes expected below
    // depend on this being the first add.
    PatchLists lists(ModuleId{0});
    const ModuleId seq = lists.add(K::TrackerSequencer, {0, 0});
    VoiceBus bus{"Voice 1", {}, seq, {0, 1}, cells.hub};
    VoiceFeed feed{bus, std::nullopt};
    SlotConfigs configs;
    std::vector<TickReader> ticks;
    VoiceHoldLinks holds;
    const ModuleId mixer = build_split_row({{a}, {b}}, t, types::BareInstrument::Ignored, false, {}, cells, feed, lists,
                                           configs, ticks, holds);
    EXPECT_EQ(lists.modules[1].module.kind(), K::Dispatcher);
    // The mixer has the id right after the Dispatcher, so it is added before the modules of either
    // chain.
    EXPECT_EQ(mixer, ModuleId{2});
    EXPECT_EQ(lists.module(ModuleId{1}).demux_instruments(), (std::optional<std::vector<std::uint8_t>>{{1, 2}}));
    EXPECT_EQ(configs.size(), 2u);
    // The second chain's Roller takes its gate from the Dispatcher's group 1 outputs.
    const ModuleId second_roller = configs[1].first;
    // Searching by destination finds whatever feeds the Roller's input 0, so a wrong source shows
    // up in the comparison below and not as a missing cord.
    const auto gate = std::find_if(lists.cords.begin(), lists.cords.end(),
                                   [&](const ImportedCord& c) { return c.to == input_of(second_roller, 0); });
    ASSERT_NE(gate, lists.cords.end());
    // Each group has three outputs with the gate second, so group 1 uses 1 * 3 + 1 = 4.
    EXPECT_EQ(gate->from, output_of(ModuleId{1}, 4));
    // The dispatcher itself reads the instrument through the voice bus.
    EXPECT_TRUE(std::any_of(bus.links.begin(), bus.links.end(), [](const Tap& tap) {
        return tap.output == SeqOut::INS && tap.to == input_of(ModuleId{1}, 3);
    }));
}

}  // namespace
