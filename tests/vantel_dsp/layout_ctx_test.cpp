/*
 * Checks the per-module state that layouts read: registries of slot tables and songs, the map from
 * receivers to transmitters, the facts a module gives at its introduction, and the context that
 * turns parameters into cell counts and edges. Each test fills its own object by hand and reads it
 * back, so nothing passes from one test to the next. Shared-pointer use counts measure ownership:
 * they show when a registry has let go of a replaced or removed entry. Questions that must end the
 * program go through EXPECT_FATAL with the expected message.
 */
#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"
#include "vantel_dsp/layout_ctx.hpp"

namespace {
using namespace vantel_dsp::layout_ctx;
using vantel_dsp::sample::slot_table::KeyzoneConfig;
using vantel_dsp::sample::slot_table::SlotConfig;
using vantel_dsp::sample::slot_table::SlotTable;
using PV = ParamValue;

// One id holds one shape. Asking for the other shape gives null, just as an unknown id does, so a
// caller can probe without knowing which shape is there.
TEST(SlotConfigRegistry, AnswersOnlyTheShapeTheModuleHolds) {
    SlotConfigRegistry r;
    auto table = std::make_shared<const SlotTable>();
    auto zones = std::make_shared<const KeyzoneConfig>();
    r.set(ModuleId{1}, SlotConfig{SlotConfig::Flat{table}});
    r.set(ModuleId{2}, SlotConfig{SlotConfig::Keyzone{zones}});
    EXPECT_EQ(r.flat(ModuleId{1}), table);
    EXPECT_EQ(r.keyzone(ModuleId{1}), nullptr);
    EXPECT_EQ(r.keyzone(ModuleId{2}), zones);
    EXPECT_EQ(r.flat(ModuleId{2}), nullptr);
    EXPECT_EQ(r.get(ModuleId{3}), nullptr);

    r.set(ModuleId{1}, SlotConfig{SlotConfig::Keyzone{zones}});  // the replaced table is released
    // The SlotConfig temporaries died with their statements, so a count above 1 would mean the
    // registry still held the old table.
    EXPECT_EQ(table.use_count(), 1);
    r.remove(ModuleId{2});
    EXPECT_EQ(r.get(ModuleId{2}), nullptr);
    // The local pointer and module 1's new entry; module 2's reference went with its removal.
    EXPECT_EQ(zones.use_count(), 2);
}

TEST(SongDataRegistry, KeepsOneSharedSongPerModule) {
    struct Song {
        int rows;
    };
    SongDataRegistryOf<Song> r;
    auto a = std::make_shared<const Song>(Song{16});
    auto b = std::make_shared<const Song>(Song{32});
    r.set(ModuleId{4}, a);
    r.set(ModuleId{5}, a);
    r.set(ModuleId{4}, b);
    EXPECT_EQ(r.get(ModuleId{4}), b);
    EXPECT_EQ(r.get(ModuleId{6}), nullptr);
    // The local pointer and module 5: setting module 4 again replaced its entry, which is also why
    // iter() counts two songs and not three.
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_EQ(r.iter().size(), 2u);
    r.remove(ModuleId{5});
    EXPECT_EQ(a.use_count(), 1);
}

TEST(TeleportMap, ReceiversSeeTheirTransmitter) {
    const ChannelSource osc{"out", "Osc", "", false};
    Carrying carried;
    // Channel 5 is listed before channel 2, so the {2, 5} expected below also checks that
    // channels() answers in ascending order.
    carried.signals = {{5, osc}, {2, ChannelSource{"gate", "Seq", "step gate", true}}};
    carried.voice_holds = {ChannelSource{"hold", "Tracker", "", false}};
    TeleportMap m;
    m.replace({ModuleId{10}}, {{ModuleId{10}, carried}}, {{ModuleId{20}, ModuleId{10}}});

    EXPECT_EQ(m.transmitter_of(ModuleId{20}), ModuleId{10});
    EXPECT_FALSE(m.transmitter_of(ModuleId{21}));
    // The transmitter answers for itself exactly as the receiver tuned to it does.
    for (ModuleId id : {ModuleId{10}, ModuleId{20}}) {
        ASSERT_NE(m.carrying(id), nullptr);
        EXPECT_EQ(*m.carrying(id), carried);
        EXPECT_EQ(m.channels(id), (std::vector<std::uint8_t>{2, 5}));
    }
    EXPECT_EQ(m.carrying(ModuleId{21}), nullptr);  // tuned to nothing
    EXPECT_TRUE(m.channels(ModuleId{21}).empty());

    struct Case {
        ModuleId id;
        PortKind kind;
        std::uint64_t channel;
        const ChannelSource* expected;  // null: nothing
    };
    // 261 is 256 + 5: cut to 8 bits it would become 5, a carried channel, and give a false hit.
    // For voice holds the channel is an index into the list, so with one entry 0 is found and 1 is
    // not.
    const Case cases[] = {
        {ModuleId{20}, PortKind::Signal, 5, &carried.signals.at(5)},
        {ModuleId{20}, PortKind::Signal, 0, nullptr},    // not carried
        {ModuleId{20}, PortKind::Signal, 261, nullptr},  // past the 8-bit channel numbers
        {ModuleId{10}, PortKind::VoiceHold, 0, &carried.voice_holds[0]},
        {ModuleId{10}, PortKind::VoiceHold, 1, nullptr},  // at the list's length
        {ModuleId{10}, PortKind::SongData, 0, nullptr},
        {ModuleId{21}, PortKind::Signal, 5, nullptr},
    };
    for (const auto& c : cases) {
        const ChannelSource* got = m.source(c.id, c.kind, c.channel);
        if (c.expected == nullptr)
            EXPECT_EQ(got, nullptr) << c.channel;
        else
            EXPECT_TRUE(got && *got == *c.expected) << c.channel;
    }
    EXPECT_EQ(m.count(ModuleId{20}, PortKind::Signal), 2u);
    EXPECT_EQ(m.count(ModuleId{20}, PortKind::VoiceHold), 1u);
    EXPECT_EQ(m.count(ModuleId{20}, PortKind::SongData), 0u);
    EXPECT_EQ(m.count(ModuleId{21}, PortKind::Signal), 0u);
}

TEST(TeleportMap, HintTexts) {
    struct Case {
        ChannelSource src;
        const char* hint;
    };
    // The label needs the module's name: with that empty, "out" is dropped too and only the
    // description is left. The line break appears only when there is both a label and a
    // description.
    const Case cases[] = {
        {{"out", "Osc", "", false}, "Osc: out"},
        {{"out", "Osc", "the sine", false}, "Osc: out\nthe sine"},
        {{"out", "", "the sine", false}, "the sine"},
        {{"out", "", "", false}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.src.hint_text(), c.hint);
}

// Answers of a stand-in module: which facts it gives at its introduction.
struct Answers {
    // An empty optional is a question the module leaves unanswered, which is different from
    // answering with an empty list.
    std::optional<std::vector<std::uint8_t>> demux;
    std::optional<std::string> env;
    std::optional<int> pool;
    std::optional<std::shared_ptr<const double>> writer;
    std::optional<std::vector<std::uint8_t>> demux_instruments() const { return demux; }
    std::optional<std::string> envelope() const { return env; }
    std::optional<int> pool_rule() const { return pool; }
    std::optional<std::shared_ptr<const double>> arrived() const { return writer; }
};

TEST(IntroducedState, KeepsWhatEachModuleAnswered) {
    IntroducedStateOf<std::string, int, double> s;
    auto writer = std::make_shared<const double>(1.5);
    s.read(ModuleId{1}, Answers{std::vector<std::uint8_t>{3, 4}, "env", 2, writer});
    s.read(ModuleId{2}, Answers{std::nullopt, std::nullopt, std::nullopt, writer});
    // Module 1 now mixes both reads: the list {3, 4} and the pool rule 2 from the first, "env2"
    // from the second.
    s.read(ModuleId{1}, Answers{std::nullopt, "env2", std::nullopt, std::nullopt});  // absent answers keep theirs

    ASSERT_NE(s.demux_instruments(ModuleId{1}), nullptr);
    EXPECT_EQ(*s.demux_instruments(ModuleId{1}), (std::vector<std::uint8_t>{3, 4}));
    EXPECT_EQ(*s.envelope(ModuleId{1}), "env2");
    EXPECT_EQ(s.pool_rule(ModuleId{1}), 2);
    EXPECT_EQ(s.arrived(ModuleId{2}), writer);
    EXPECT_EQ(s.demux_instruments(ModuleId{2}), nullptr);
    EXPECT_EQ(s.envelope(ModuleId{2}), nullptr);
    // An unanswered list or envelope reads as null, but a missing pool rule ends the program, so
    // it may be asked only of a module that gave one.
    EXPECT_FATAL(s.pool_rule(ModuleId{2}), "ModuleId(2) plays no song");

    s.remove(ModuleId{1});
    EXPECT_EQ(s.envelope(ModuleId{1}), nullptr);
    EXPECT_FATAL(s.arrived(ModuleId{1}), "ModuleId(1) was never read on its way in");
    // The local pointer and module 2's entry; removing module 1 released its share.
    EXPECT_EQ(writer.use_count(), 2);
}

// Answers by the module's id, so 12 comes out only if the context itself reaches the function.
std::uint16_t twelve(const LayoutCtx& ctx) { return ctx.module.value == 7 ? 12 : 0; }

TEST(LayoutCtx, CellsFromFixedParamAndComputedSizes) {
    const LayoutParamId size{0};
    // The numbers are factor, addend, minimum and maximum. A value of 3 gives 3 x 2 + 1 = 7, cut
    // to 6; a value of 0 gives 1, raised to 2.
    const Cells from_param = Cells::FromParam{size, 2, 1, 2, 6};
    struct Case {
        const char* what;
        std::optional<PV> value;
        Cells spec;
        std::uint16_t cells;
    };
    // Wrapping at 16 bits would show in the two saturating cases: 65535 x 3 would leave 65533, and
    // 65535 + 9 would leave 8.
    const Case cases[] = {
        {"U8 3: 3 x 2 + 1 limited to 6", PV{PV::U8{3}}, from_param, 6},
        {"U16 2", PV{PV::U16{2}}, from_param, 5},
        {"missing", std::nullopt, from_param, 2},
        {"I32 -5 counts as 0, raised to the minimum", PV{PV::I32{-5}}, from_param, 2},
        {"F32 gives the minimum", PV{PV::F32{3.0f}}, from_param, 2},
        {"U64 gives the minimum", PV{PV::U64{3}}, from_param, 2},
        {"a saturating product", PV{PV::U16{65535}}, Cells::FromParam{size, 3, 0, 0, 65535}, 65535},
        {"a saturating sum", PV{PV::U16{65535}}, Cells::FromParam{size, 1, 9, 0, 65535}, 65535},
        {"fixed", PV{PV::U8{3}}, Cells::fixed(9), 9},
        {"computed", std::nullopt, Cells::Computed{&twelve}, 12},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<LayoutParamId, PV>> layout;
        if (c.value) layout.emplace_back(size, *c.value);
        const LayoutCtx ctx{{}, ModuleId{7}, layout, {}};
        EXPECT_EQ(ctx.cells(c.spec), c.cells) << c.what;
    }
    const std::vector<std::pair<LayoutParamId, PV>> layout{{size, PV{PV::U8{1}}}};
    const LayoutCtx ctx{{}, ModuleId{7}, layout, {}};
    // The value works out to 1, but no count can satisfy both bounds, so the call ends the program
    // instead of choosing one of them.
    EXPECT_FATAL(ctx.cells(Cells::FromParam{size, 1, 0, 7, 3}), "min > max. min = 7, max = 3");
}

TEST(LayoutCtx, SectionsAndParams) {
    const LayoutParamId place{1};
    struct Case {
        std::optional<PV> value;
        std::optional<Edge> edge;
    };
    // Code 9 stands for no edge and gives none, as 0 and a missing parameter do, without ending
    // the program.
    const Case cases[] = {
        {PV{PV::U8{0}}, std::nullopt},    {PV{PV::U8{1}}, Edge::Head},   {PV{PV::U8{2}}, Edge::Tail},
        {PV{PV::U8{4}}, Edge::TrailSide}, {PV{PV::U8{9}}, std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<LayoutParamId, PV>> layout;
        if (c.value) layout.emplace_back(place, *c.value);
        const LayoutCtx ctx{{}, ModuleId{1}, layout, {}};
        EXPECT_EQ(ctx.section(place), c.edge);
    }
    const std::vector<std::pair<LayoutParamId, PV>> layout{{place, PV{PV::U16{2}}}};
    const std::vector<std::pair<ParamId, PV>> params{{ParamId{3}, PV{PV::F32{0.5f}}}};
    const LayoutCtx ctx{{}, ModuleId{1}, layout, params};
    // The number 2 would be Tail as a U8, so it is the type alone that is refused here.
    EXPECT_FATAL(ctx.section(place), "a section placement is a U8 code, got U16(2)");
    EXPECT_EQ(ctx.param(ParamId{3}), PV{PV::F32{0.5f}});
    EXPECT_FATAL(ctx.param(ParamId{4}), "ParamId(4) is not among the params this panel is shaped by");
    // A missing layout parameter is an ordinary answer, null, while param() above treats an
    // undeclared id as fatal.
    EXPECT_EQ(ctx.layout_param(LayoutParamId{9}), nullptr);
}
}  // namespace
