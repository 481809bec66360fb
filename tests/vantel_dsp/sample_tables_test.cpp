/*
 * Checks the conversions between a slot table and two other forms: a kit with its pad map, and a
 * list of chains. Both forms leave out slots that can't sound, so each has to carry the original
 * slot numbers, the kit in PadMap::pads and a chain in its slot field. The way back uses those
 * numbers to rebuild the gaps, and the table ends at the highest number named. Numbers must fit in
 * 8 bits, which limits a table to 256 slots.
 */
#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"
#include "vantel_dsp/modules/generator/sample_tables.hpp"

namespace {
using namespace vantel_dsp::modules;
using vantel_dsp::sample::data::SampleData;
using vantel_dsp::sample::data::SharedSample;
using vantel_dsp::sample::slot_table::Slot;

SharedSample sound(std::size_t frames) {
    return SampleData::from_values(std::vector<float>(frames, 0.25f), 1, 44100, vantel_dsp::sample::data::BitDepth::F32)
        .into_arc();
}

// The default volume of 1 and pan of 0 are also what a refilled gap is expected to hold.
Slot slot(std::string name, SharedSample s, float volume = 1.0f, float pan = 0.0f) {
    Slot out;
    out.name = std::move(name);
    out.sample = std::move(s);
    out.volume = volume;
    out.pan = pan;
    return out;
}

TEST(SampleTables, KitConversionsKeepPlayableSlotsAndDropChokeGroups) {
    const auto kick = sound(4), snare = sound(2);
    SlotTable table;
    // A slot is playable only with a sample of at least one frame. "empty" has a null handle and
    // "silent" has zero frames, so slots 0 and 2 remain.
    table.slots = {slot("kick", kick, 0.8f, -0.5f), slot("empty", nullptr), slot("snare", snare),
                   slot("silent", sound(0))};
    table.slots[0].choke = vantel_dsp::sample::slot_table::ChokeGroupId{0};
    table.slots[0].muted = true;
    table.slots[2].solo = true;
    table.groups = {vantel_dsp::sample::slot_table::ChokeGroupDef{"hats", {}}};

    const auto [kit, map] = kit_from_table(table);
    ASSERT_EQ(kit.slots.size(), 2u);
    EXPECT_TRUE(kit.groups.empty());
    EXPECT_EQ(map.pads, (std::vector<std::uint8_t>{0, 2}));
    EXPECT_EQ(kit.slots[0].name, "kick");
    EXPECT_EQ(kit.slots[0].sample, kick);  // shared, not copied
    EXPECT_EQ(kit.slots[0].volume, 0.8f);
    EXPECT_EQ(kit.slots[0].pan, -0.5f);
    // The choke id goes together with the groups, since it would otherwise refer to a group the
    // kit no longer has. Mute and solo do survive.
    EXPECT_FALSE(kit.slots[0].choke);
    EXPECT_TRUE(kit.slots[0].muted);
    EXPECT_TRUE(kit.slots[1].solo);

    const SlotTable back = table_from_kit(kit, map);
    // The highest pad number is 2, so the table gets 3 slots. Slot 1 returns as a default slot
    // without its old name, and the dropped slot 3 at the end doesn't return at all.
    ASSERT_EQ(back.slots.size(), 3u);
    EXPECT_EQ(back.slots[0].sample, kick);
    EXPECT_TRUE(back.slots[0].muted);
    EXPECT_FALSE(back.slots[0].choke);
    EXPECT_EQ(back.slots[1].sample, nullptr);
    EXPECT_EQ(back.slots[1].name, "");
    EXPECT_EQ(back.slots[1].volume, 1.0f);
    EXPECT_EQ(back.slots[1].pan, 0.0f);
    EXPECT_EQ(back.slots[2].sample, snare);
    EXPECT_TRUE(back.groups.empty());
}

TEST(SampleTables, TableFromKitPlacesPadsByTheirNumbers) {
    SlotTable kit;
    kit.slots = {slot("a", sound(1)), slot("b", sound(1)), slot("c", sound(1))};
    struct Case {
        std::vector<std::uint8_t> pads;
        std::vector<std::string> names;  // of the answered slots
    };
    // Entry i of pads is the slot number for kit slot i. With {2, 0}, "a" goes to slot 2 and "b"
    // to slot 0, slot 1 is a gap, and "c" is left out because no number names it. In the last case
    // the fourth number has no kit slot behind it, yet it still stretches the table to 6.
    const Case cases[] = {
        {{}, {}},  // an empty list answers an empty table, whatever the pads
        {{2, 0}, {"b", "", "a"}},
        {{1, 1}, {"", "b"}},                          // the later pad wins
        {{0, 1, 2, 5}, {"a", "b", "c", "", "", ""}},  // a number without a pad leaves its slot empty
    };
    for (const auto& c : cases) {
        const SlotTable t = table_from_kit(kit, PadMap::from(c.pads));
        std::vector<std::string> names;
        for (const auto& s : t.slots) names.push_back(s.name);
        EXPECT_EQ(names, c.names);
    }
}

TEST(SampleTables, ChainsCarryLevelAndEqualPowerPan) {
    struct Case {
        const char* what;
        float volume, pan;
        bool muted, solo, other_soloed;
        float level, chain_pan;
    };
    // A centred slot keeps its volume as level, while one panned fully to either side gets half,
    // 0.8 becoming 0.4. Volume 0 resets the pan to 0, but a slot silenced by another's solo keeps
    // its pan at level 0. A slot's own solo overrides its mute.
    const Case cases[] = {
        {"centred", 0.6f, 0.0f, false, false, false, 0.6f, 0.0f},
        {"fully left", 0.8f, -1.0f, false, false, false, 0.4f, -1.0f},
        {"fully right", 0.8f, 1.0f, false, false, false, 0.4f, 1.0f},
        {"pan beyond the range is clamped", 0.8f, -3.0f, false, false, false, 0.4f, -1.0f},
        {"volume 0", 0.0f, 0.7f, false, false, false, 0.0f, 0.0f},
        {"muted", 0.6f, 0.0f, true, false, false, 0.0f, 0.0f},
        {"muted but soloed", 0.6f, 0.0f, true, true, false, 0.6f, 0.0f},
        {"another slot soloed", 0.6f, -1.0f, false, false, true, 0.0f, -1.0f},
    };
    for (const auto& c : cases) {
        SlotTable table;
        // The gap in the middle separates position from slot number: the second chain must report
        // slot 2, not 1.
        table.slots = {slot("x", sound(8), c.volume, c.pan), slot("gap", nullptr), slot("other", sound(8))};
        table.slots[0].muted = c.muted;
        table.slots[0].solo = c.solo;
        table.slots[2].solo = c.other_soloed;
        const auto chains = chains_from_table(table);
        ASSERT_EQ(chains.size(), 2u) << c.what;
        EXPECT_EQ(chains[0].name, "x");
        EXPECT_EQ(chains[0].slot, 0u);
        EXPECT_EQ(chains[1].slot, 2u);
        EXPECT_NEAR(chains[0].level, c.level, 1e-6f) << c.what;
        EXPECT_NEAR(chains[0].pan, c.chain_pan, 1e-6f) << c.what;
    }
}

TEST(SampleTables, ChainsGiveBackTheSlotsTheyCameFrom) {
    // Volume 0 is left out because its pan is lost on the way to a chain, so it couldn't make the
    // round trip.
    const float volumes[] = {1.0f, 0.25f, 0.8f};
    const float pans[] = {-1.0f, -0.5f, 0.0f, 0.3f, 1.0f};
    for (float v : volumes)
        for (float p : pans) {
            SlotTable table;
            table.slots = {slot("s", sound(3), v, p)};
            const SlotTable back = table_from_chains(chains_from_table(table));
            ASSERT_EQ(back.slots.size(), 1u);
            EXPECT_NEAR(back.slots[0].volume, v, 1e-5f) << v << " " << p;
            EXPECT_NEAR(back.slots[0].pan, p, 1e-5f) << v << " " << p;
        }

    const auto s = sound(1);
    const std::vector<SlotChain> chains{
        {"one", s, 0.5f, 0.0f, 1}, {"five", s, 0.0f, 0.0f, 5}, {"again", s, 0.5f, 0.0f, 1}};
    const SlotTable t = table_from_chains(chains);
    // The highest slot named is 5, so the table has 6 entries. The chain at level 0 still claims
    // its slot and its sample, and comes back with volume 0.
    ASSERT_EQ(t.slots.size(), 6u);
    for (std::size_t i : {0u, 2u, 3u, 4u}) EXPECT_EQ(t.slots[i].sample, nullptr) << i;
    EXPECT_EQ(t.slots[1].name, "again");  // a later chain for the same slot wins
    EXPECT_EQ(t.slots[5].volume, 0.0f);
    EXPECT_EQ(t.slots[5].pan, 0.0f);
    EXPECT_TRUE(table_from_chains({}).slots.empty());
}

TEST(SampleTables, TablesPastTheInstrumentNumbersStop) {
    SlotTable table;
    // The resized slots have no sample, so only number 255, the largest that 8 bits can hold, ends
    // up in the kit and the chains.
    table.slots.resize(256);
    table.slots[255] = slot("last", sound(1));
    EXPECT_EQ(kit_from_table(table).second.pads, (std::vector<std::uint8_t>{255}));
    EXPECT_EQ(chains_from_table(table).at(0).slot, 255u);
    // The added slot 256 is empty, yet both conversions stop: the length of the table is what
    // counts, not which slots are playable.
    table.slots.resize(257);
    EXPECT_FATAL(kit_from_table(table), "a table this long has no pad map to name it by");
    EXPECT_FATAL(chains_from_table(table), "a table this long has slots no instrument number reaches");
}

TEST(SampleTables, PadMapKnowsTheFirstPadOfEachInstrument) {
    const PadMap m = PadMap::from({3, 1, 3});
    EXPECT_EQ(m.pads, (std::vector<std::uint8_t>{3, 1, 3}));
    // first_pad is indexed by instrument number and runs to the highest one, 3, giving 4 entries.
    // Numbers 0 and 2 have no pad and must be empty rather than 0, because 0 is a real pad index.
    ASSERT_EQ(m.first_pad.size(), 4u);
    EXPECT_FALSE(m.first_pad[0]);
    EXPECT_EQ(m.first_pad[1], 1u);
    EXPECT_FALSE(m.first_pad[2]);
    // Instrument 3 is on pads 0 and 2, and the first is kept. table_from_kit settles the same
    // duplicate the other way, with the later pad winning.
    EXPECT_EQ(m.first_pad[3], 0u);
    EXPECT_TRUE(PadMap::from({}).first_pad.empty());
}
}  // namespace
