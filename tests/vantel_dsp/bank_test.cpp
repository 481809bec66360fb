/*
 * Checks a module that holds one value per lane, puts the values out along a chosen stream axis,
 * and draws new random ones when its R input rises. Values arrive by parameter write, by draw or
 * from a saved record, and all three end up in the same bank. Some tests tick single lanes
 * directly, others run whole blocks through a rig, and both must give the same draws. A draw also
 * raises a refresh flag, which stays up until service_view has sent the values to the panel.
 */
#include "vantel_dsp/modules/tool/bank.hpp"
#include "support/rate.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "kind_rig.hpp"
#include "support/expect_fatal.hpp"
#include "vantel_dsp/view_event.hpp"

using namespace vantel_dsp;
using modules::Module;
using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_core::param::ToggleId;
using K = modules::ModuleDiscriminants;
using test_support::KindRig;
using test_support::Row;
using test_support::tick_rows;
using R = rail::RailSocket;
namespace bank = modules::bank;

namespace {

using vantel_test_support::kDt;
// The value list is empty because no lane holds anything but zero yet.
constexpr const char* kDefault =
    "(dimension:Voices,lanes:(unison:4,voices:4,spatial:2),polarity:Unipolar,sliders:Slim,values:[],"
    "size:(width:4,height:2))";

Module make() { return Module::create(K::Bank, vantel_core::ids::ModuleId{1}); }

// Each number becomes the first input of a row of its own, which is the trigger in these tests.
std::vector<Row> rows_of(std::initializer_list<float> xs) {
    std::vector<Row> rows;
    for (float x : xs) rows.push_back(Row{x});
    return rows;
}

}  // namespace

// The expected numbers are exact, so each lane's generator must start from a fixed state and the
// order of draws must not change.
TEST(Bank, FirstDrawsOfEachLane) {
    Module m = make();
    m.resize_lanes({1, 2, 1});
    const auto lane0 = tick_rows(m, rows_of({0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}), kDt, 0);
    // Only rows 1, 3 and 5 are rises; the zeros between them arm the trigger again.
    EXPECT_EQ(lane0[1], 0.86397725f);
    EXPECT_EQ(lane0[3], 0.74333435f);
    EXPECT_EQ(lane0[5], 0.70654893f);
    // A fresh lane remembers a low input, so a lone row of 1 already counts as a rise. Lane 1
    // gives its own first draw, untouched by the three draws on lane 0.
    EXPECT_EQ(tick_rows(m, rows_of({1.0f}), kDt, 1)[0], 0.54739159f);
    // The panel hears of the drawn values.
    EXPECT_TRUE(m.as<modules::BankPack>()->processor().refresh);
}

TEST(Bank, PutsOutItsValuesAlongTheSelectedAxis) {
    struct Case {
        std::uint8_t dimension;
        std::uint16_t count;
        bool bipolar;
        std::vector<float> out;
    };
    // Dimension 0 is unison, 1 voices and 2 spatial. Bipolar output is 2v - 1, so 0.25 becomes
    // -0.5, 0.5 becomes 0, and an unwritten lane at 0 becomes -1.
    const Case cases[] = {
        {1, 4, false, {0.25f, 0.5f, 0.0f, 0.0f}},
        {1, 4, true, {-0.5f, 0.0f, -1.0f, -1.0f}},
        {0, 3, false, {0.25f, 0.5f, 0.0f}},
        {0, 3, true, {-0.5f, 0.0f, -1.0f}},
        {2, 2, false, {0.25f, 0.5f}},
    };
    for (const Case& c : cases) {
        Module m = make();
        m.set_param(ParamId{0}, ParamValue::U8{c.dimension});
        // The lane counts sit at ids 1 to 3 in axis order, right after the axis choice at 0, and
        // the lane values start at 4.
        m.set_param(ParamId{1ull + c.dimension}, ParamValue::U16{c.count});
        m.set_param(ParamId{4}, ParamValue::F32{0.25f});
        m.set_param(ParamId{5}, ParamValue::F32{0.5f});
        m.set_toggle(ToggleId{0}, c.bipolar);
        // The output shape follows from the axis and count just set, so it is evaluated after
        // those writes and before the lanes and the rig are sized.
        const stream::StreamShape shape = m.shape_rule().evaluate({1, 1, 1});
        m.resize_lanes(shape);
        KindRig rig({shape});
        rig.wire_out(m, R{0});
        rig.run(m, kDt);
        ASSERT_EQ(rig.live(R{0}), c.out.size());
        for (std::size_t r = 0; r < rig.frames(); ++r)
            for (std::size_t l = 0; l < c.out.size(); ++l) EXPECT_EQ(rig.at(R{0}, r, l), c.out[l]) << l;
    }
}

TEST(Bank, EdgesOnRDrawThroughTheBlockLoop) {
    // The shapes are listed by socket: 0 is the output with eight voices, 1 is R with a single
    // lane that triggers all eight.
    KindRig rig({{1, 8, 1}, {1, 1, 1}});
    Module m = make();
    m.set_param(ParamId{2}, ParamValue::U16{8});
    m.resize_lanes({1, 8, 1});
    rig.plug(m, 0, R{1});
    rig.wire_out(m, R{0});

    // R steady at 0: nothing drawn, every row a copy of the first.
    rig.feed_const(R{1}, 0.0f);
    rig.run(m, kDt);
    EXPECT_EQ(rig.live(R{0}), 8u);
    EXPECT_EQ(rig.lane(R{0}, 3), std::vector<float>(rig.frames(), 0.0f));

    // One rise within the block: a fresh value per lane from that row on, each lane its own.
    rig.feed_rows(R{1}, {0.0f, 0.0f, 0.0f, 1.0f});
    rig.run(m, kDt);
    std::set<float> drawn;
    for (std::size_t l = 0; l < 8; ++l) {
        EXPECT_EQ(rig.at(R{0}, 2, l), 0.0f);
        EXPECT_NE(rig.at(R{0}, 3, l), 0.0f);
        EXPECT_EQ(rig.at(R{0}, rig.frames() - 1, l), rig.at(R{0}, 3, l));
        drawn.insert(rig.at(R{0}, 3, l));
    }
    EXPECT_EQ(drawn.size(), 8u);
    // The same first draw as in the ticked test, so the block loop and the single tick agree.
    EXPECT_EQ(rig.at(R{0}, 3, 0), 0.86397725f);

    // Held at 1 (a steady block): no more draws; 0, 0.5, 1 draws nothing.
    const auto before = rig.lane(R{0}, 0);
    rig.feed_const(R{1}, 1.0f);
    rig.run(m, kDt);
    EXPECT_EQ(rig.at(R{0}, 0, 0), before.back());
    rig.feed_rows(R{1}, {0.0f});
    rig.run(m, kDt);
    // Neither step is a rise: 0.5 is not high enough to trigger and not low enough to arm the next
    // step.
    rig.feed_rows(R{1}, {0.5f, 1.0f});
    rig.run(m, kDt);
    EXPECT_EQ(rig.at(R{0}, rig.frames() - 1, 0), before.back());

    // A steady rise across blocks is one edge per lane, tested once.
    rig.feed_const(R{1}, 0.0f);
    rig.run(m, kDt);
    rig.feed_const(R{1}, 1.0f);
    rig.run(m, kDt);
    // This is lane 0's second draw. Had any of the blocks since the first rise drawn as well, the
    // generator would be further on and give 0.70654893 or later.
    EXPECT_EQ(rig.at(R{0}, 0, 0), 0.74333435f);
}

TEST(Bank, DrawsWhileTheOutputIsUnconnectedAndKeepsValuesOfHiddenLanes) {
    // Only R gets a shape and no output is wired, so the draw cannot depend on someone listening.
    KindRig rig({{1, 1, 1}});
    Module m = make();
    m.resize_lanes({1, 4, 1});
    rig.plug(m, 0, R{0});
    rig.feed_rows(R{0}, {0.0f, 1.0f});
    rig.run(m, kDt);
    auto* pack = m.as<modules::BankPack>();
    EXPECT_EQ(pack->processor().live[0], 0.86397725f);
    EXPECT_TRUE(pack->processor().refresh);

    // Lowering the count and raising it again brings the values back; they are saved.
    m.set_param(ParamId{7}, ParamValue::F32{0.75f});
    // Id 7 is the value of lane 3, which a count of 2 hides.
    m.set_param(ParamId{2}, ParamValue::U16{2});
    m.resize_lanes({1, 2, 1});
    m.set_param(ParamId{2}, ParamValue::U16{4});
    m.resize_lanes({1, 4, 1});
    // The default row holds no rise, so the tick reads the kept value and does not replace it.
    EXPECT_EQ(tick_rows(m, {Row{}}, kDt, 3)[0], 0.75f);
    // R's one lane reached all four lanes, each drawing from its own generator.
    EXPECT_NE(m.dump().find("values:[0.86397725,0.5473916,"), std::string::npos) << m.dump();
}

TEST(Bank, SendsDrawnValuesToThePanel) {
    auto ring = ViewEventRing::make();
    // The pool has a single buffer, which lets the test run it dry just by keeping one event
    // alive.
    auto pool = ViewBufferPool<float>::with_room(2, 1, 32);
    ViewSink sink{ring.first, *pool, vantel_core::ids::ModuleId{1}, vantel_core::ids::Incarnation{1}};
    Module m = make();
    m.service_view(0, 0, sink);
    EXPECT_FALSE(ring.second.pop()) << "nothing changed, nothing sent";

    m.resize_lanes({1, 4, 1});
    tick_rows(m, rows_of({1.0f}), kDt, 1);
    m.service_view(0, 0, sink);
    auto event = ring.second.pop();
    ASSERT_TRUE(event);
    const auto& run = std::get<ViewPayload::ParamRun>(event->payload.v);
    EXPECT_EQ(run.first, ParamId{4});
    // The run starts at the first value id and covers all four lanes, not only lane 1, which was
    // drawn.
    EXPECT_EQ(run.values.buf(), (std::vector<float>{0.0f, 0.54739159f, 0.0f, 0.0f}));
    EXPECT_FALSE(m.as<modules::BankPack>()->processor().refresh);

    // A dry pool postpones the run to the next service.
    tick_rows(m, rows_of({0.0f, 1.0f}), kDt, 2);
    m.service_view(0, 0, sink);  // the event above still holds the pool's one buffer
    // The flag must survive a failed send, or the panel would keep showing old values.
    EXPECT_TRUE(m.as<modules::BankPack>()->processor().refresh);
    EXPECT_EQ(pool->dry_count(), 1u);
    // Dropping the event gives its buffer back to the pool, so the next service can send.
    event.reset();
    m.service_view(0, 0, sink);
    EXPECT_FALSE(m.as<modules::BankPack>()->processor().refresh);
    EXPECT_TRUE(ring.second.pop());
}

TEST(Bank, ParameterWrites) {
    struct Case {
        std::uint64_t id;
        ParamValue value;
        std::uint64_t read;
        ParamValue want;
    };
    // Counts accept any kind of value and are clamped: unison to 1..32, spatial to 1..2. A string
    // is not parsed, so "12" ends up at the minimum of 1. Lane values are clamped to 0..1, and id
    // 35 is the last of the 32 lanes.
    const Case cases[] = {
        {1, ParamValue::F32{40.0f}, 1, ParamValue::U16{32}},
        {1, ParamValue::U16{0}, 1, ParamValue::U16{1}},
        {3, ParamValue::U16{5}, 3, ParamValue::U16{2}},
        {2, ParamValue::I32{-65535}, 2, ParamValue::U16{1}},
        {2, ParamValue{ParamValue::Str{"12"}}, 2, ParamValue::U16{1}},
        {4, ParamValue::F32{1.5f}, 4, ParamValue::F32{1.0f}},
        {35, ParamValue::F32{-2.0f}, 35, ParamValue::F32{0.0f}},
        {0, ParamValue::U8{2}, 0, ParamValue::U8{2}},
    };
    for (const Case& c : cases) {
        Module m = make();
        m.set_param(ParamId{c.id}, c.value);
        EXPECT_EQ(m.param_setting(ParamId{c.read}), c.want) << c.id;
    }
    Module m = make();
    // An id past the last lane reads as nothing, but writing it is fatal. The axis and the lane
    // values also insist on their own value kind, unlike the counts.
    EXPECT_EQ(m.param_setting(ParamId{36}), std::nullopt);
    EXPECT_FATAL(m.set_param(ParamId{36}, ParamValue::F32{0.0f}), "a bank has no 36");
    EXPECT_FATAL(m.set_param(ParamId{0}, ParamValue::U8{3}), "no stream axis at index 3");
    EXPECT_FATAL(m.set_param(ParamId{0}, ParamValue::U16{1}), "a stream axis is a U8 index, got U16(1)");
    EXPECT_FATAL(m.set_param(ParamId{4}, ParamValue::U8{1}), "a float param holds U8(1)");
}

TEST(Bank, SavedRecord) {
    Module m = make();
    EXPECT_EQ(m.dump(), kDefault);
    ASSERT_TRUE(m.load(kDefault).ok());
    EXPECT_EQ(m.dump(), kDefault);

    struct Case {
        const char* text;
        bool ok;
        std::string has;  // in the error, or in the dump after a good read
    };
    // The first record has no sliders field and gets Slim, and its values -1 and 2 are clamped to
    // 0 and 1. Lane values beyond the limit of 32 are refused outright, not cut off.
    const Case cases[] = {
        {"(dimension:Unison,lanes:(unison:3,voices:4,spatial:2),polarity:Bipolar,values:[0.5,-1,2],"
         "size:(width:6,height:3))",
         true, "sliders:Slim,values:[0.5,0.0,1.0]"},
        // Counts a file cannot be trusted with are brought into range as a parameter write would.
        {"(dimension:Voices,lanes:(unison:0,voices:100,spatial:9),polarity:Unipolar,values:[],"
         "size:(width:4,height:2))",
         true, "lanes:(unison:1,voices:32,spatial:2)"},
        {"(dimension:Voices,lanes:(unison:4,voices:4,spatial:2),polarity:Unipolar,values:[])", false,
         "missing field `size`"},
        {"(dimension:Voices,lanes:(unison:4,voices:4),polarity:Unipolar,values:[],size:(width:4,height:2))", false,
         "missing field `spatial`"},
        {"(dimension:Notes,lanes:(unison:4,voices:4,spatial:2),polarity:Unipolar,values:[],size:(width:4,height:2))",
         false, "unknown variant `Notes`"},
        {"(dimension:Voices,lanes:(unison:4,voices:4,spatial:2),polarity:Unipolar,size:(width:4,height:2),"
         "values:[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0])",
         false, "at most 32 lanes"},
    };
    for (const Case& c : cases) {
        Module b = make();
        const auto read = b.load(c.text);
        ASSERT_EQ(read.ok(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NE(b.dump().find(c.has), std::string::npos) << b.dump();
            // Loading what was just dumped must print the same text, so a record brought into
            // range once does not change again.
            Module again = make();
            ASSERT_TRUE(again.load(b.dump()).ok());
            EXPECT_EQ(again.dump(), b.dump());
        } else {
            EXPECT_NE(read.error().message.find(c.has), std::string::npos) << read.error().message;
            // A failed read leaves the module as it was, with nothing half applied.
            EXPECT_EQ(b.dump(), kDefault);
        }
    }

    bank::ValueBank values;
    // written() is one past the last lane that is not zero. Negative zero counts as zero, so lane
    // 3 adds nothing, while 0.4 in lane 2 gives 3, including the two zero lanes before it.
    EXPECT_EQ(values.written(), 0u);
    values.set(3, -0.0f);
    EXPECT_EQ(values.written(), 0u);
    values.set(2, 0.4f);
    EXPECT_EQ(values.written(), 3u);
    // A request for 40 lanes is cut to the 32 the bank holds.
    EXPECT_EQ(values.lanes(40).size(), 32u);
}

TEST(Bank, LayoutWrites) {
    // Layout writes: any value kind, no bound but 16 bits; an unknown id is ignored.
    Module m = make();
    // 70000 is held at 65535 instead of wrapping, and the string counts as 0, which stays as the
    // height because layout sizes have no lower limit of 1.
    m.set_layout_param(LayoutParamId{0}, ParamValue::F32{70000.0f});
    m.set_layout_param(LayoutParamId{1}, ParamValue{ParamValue::Str{"3"}});
    m.set_layout_param(LayoutParamId{2}, ParamValue::U16{9});
    EXPECT_NE(m.dump().find("size:(width:65535,height:0)"), std::string::npos) << m.dump();
}
