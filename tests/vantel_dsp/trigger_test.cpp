/*
 * Checks a threshold trigger module, from single samples up to its saved text. `tick_rows` feeds
 * one row per sample and returns what came out, while KindRig runs whole blocks between rail
 * sockets, socket 0 being the output and socket 1 the input. A module keeps each lane open or shut
 * between runs, so the order of calls within a test matters, and a case that needs a known start
 * makes a new module.
 */
#include "vantel_dsp/modules/tool/trigger.hpp"
#include "support/rate.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kind_rig.hpp"
#include "vantel_dsp/block_readings.hpp"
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

namespace {

using vantel_test_support::kDt;

// Starts with thresholds 0.375 and 0.625, which the block tests rely on because they never set
// them.
Module make() { return Module::create(K::Trigger, vantel_core::ids::ModuleId{1}); }

// Every row made here carries a value and so counts as patched; an unpatched row is an empty
// Row{}, written out by hand.
std::vector<Row> rows_of(std::initializer_list<float> xs) {
    std::vector<Row> rows;
    for (float x : xs) rows.push_back(Row{x});
    return rows;
}

}  // namespace

TEST(Trigger, HysteresisPerSample) {
    struct Case {
        const char* what;
        float low;
        float high;
        std::vector<Row> rows;
        std::vector<float> out;
    };
    // With low 0.2 and high 0.8, the inputs 0, 0.9, 0.9, 0.1, 0.9 go: shut, open and fire, still
    // open, shut, open and fire, which gives 0, 1, 0, 0, 1. Both comparisons are strict, and a NaN
    // satisfies neither, so the lane stays as it was.
    const Case cases[] = {
        {"a rise fires once, at the first sample above high",
         0.375f,
         0.625f,
         rows_of({0.0f, 0.6f, 0.7f, 1.0f, 1.0f}),
         {0, 0, 1, 0, 0}},
        {"noise between the thresholds after a rise fires nothing",
         0.375f,
         0.625f,
         rows_of({1.0f, 0.4f, 0.6f, 0.4f, 0.6f}),
         {1, 0, 0, 0, 0}},
        {"a fall below low and a new rise fire again", 0.375f, 0.625f, rows_of({1.0f, 0.3f, 1.0f}), {1, 0, 1}},
        {"exactly high never opens", 0.375f, 0.625f, rows_of({0.625f, 0.625f}), {0, 0}},
        {"exactly low does not shut", 0.375f, 0.625f, rows_of({1.0f, 0.375f, 1.0f}), {1, 0, 0}},
        {"0, 0.9, 0.9, 0.1, 0.9", 0.2f, 0.8f, rows_of({0.0f, 0.9f, 0.9f, 0.1f, 0.9f}), {0, 1, 0, 0, 1}},
        {"NaN changes nothing", 0.375f, 0.625f, rows_of({1.0f, std::nanf(""), 0.3f, 1.0f}), {1, 0, 0, 1}},
        {"unpatched never fires from the gate", 0.375f, 0.625f, {Row{}, Row{}}, {0, 0}},
    };
    for (const Case& c : cases) {
        Module m = make();
        m.set_param(ParamId{0}, ParamValue::F32{c.low});
        m.set_param(ParamId{1}, ParamValue::F32{c.high});
        EXPECT_EQ(tick_rows(m, c.rows, kDt), c.out) << c.what;
    }
}

TEST(Trigger, ButtonPressesThroughTheBlockLoop) {
    KindRig rig({{1, 4, 1}, {1, 4, 1}});
    Module m = make();
    m.resize_lanes({1, 4, 1});
    rig.plug(m, 0, R{1});
    rig.wire_out(m, R{0});

    // A press goes to lane 0 at the first sample of the next block, once.
    m.set_toggle(ToggleId{0}, true);
    rig.feed_const(R{1}, 0.0f, 4);
    rig.run(m, kDt);
    EXPECT_EQ(rig.live(R{0}), 4u);
    std::vector<float> pulse(rig.frames(), 0.0f);
    pulse[0] = 1.0f;
    EXPECT_EQ(rig.lane(R{0}, 0), pulse);
    for (std::size_t l = 1; l < 4; ++l) EXPECT_EQ(rig.lane(R{0}, l), std::vector<float>(rig.frames(), 0.0f));

    // A press as lane 0 rises at that same sample makes one trigger; lane 2 fires on its own.
    m.set_toggle(ToggleId{0}, true);
    // Lane 0 is high from row 0, where the pending press lands too; the output must still be a
    // single 1.0 there, with no second pulse later. Lane 2 first goes high at row 5.
    rig.feed(
        R{1}, [](std::size_t r, std::size_t l) { return (l == 0 || (l == 2 && r >= 5)) ? 1.0f : 0.0f; }, 4);
    rig.run(m, kDt);
    EXPECT_EQ(rig.lane(R{0}, 0), pulse);
    std::vector<float> lane2(rig.frames(), 0.0f);
    lane2[5] = 1.0f;
    EXPECT_EQ(rig.lane(R{0}, 2), lane2);
    EXPECT_EQ(rig.lane(R{0}, 1), std::vector<float>(rig.frames(), 0.0f));

    // Unpatched, the button still fires.
    KindRig lone({{1, 1, 1}});
    Module button = make();
    lone.wire_out(button, R{0});
    button.set_toggle(ToggleId{0}, true);
    lone.run(button, kDt);
    EXPECT_EQ(lone.live(R{0}), 1u);
    EXPECT_EQ(lone.at(R{0}, 0, 0), 1.0f);

    // Growing the lanes keeps the state of the first ones; new lanes start shut.
    Module grow = make();
    grow.resize_lanes({1, 2, 1});
    // This tick opens lane 0, and its output is dropped because only the state matters: the same
    // 1.0 after the resize gives 0 on lane 0, yet fires on lane 3.
    tick_rows(grow, rows_of({1.0f}), kDt, 0);
    grow.resize_lanes({1, 4, 1});
    EXPECT_EQ(tick_rows(grow, rows_of({1.0f}), kDt, 0)[0], 0.0f) << "lane 0 stayed open";
    EXPECT_EQ(tick_rows(grow, rows_of({1.0f}), kDt, 3)[0], 1.0f) << "lane 3 starts shut";
}

TEST(Trigger, LevelAndLampReadings) {
    KindRig rig({{1, 2, 1}, {1, 2, 1}});
    Module m = make();
    m.resize_lanes({1, 2, 1});
    rig.plug(m, 0, R{1});
    rig.wire_out(m, R{0});
    m.size_view(CallbackSize::make(128, 1));  // two blocks a callback
    auto shared = ViewBufferPool<float>::with_room(4, 4, 8);
    const ReadingSpan span{};

    auto* pack = m.as<modules::TriggerPack>();
    // The single 0.9 in lane 1 at row 3 is the block's highest value, so it becomes the level; it
    // also passes 0.625 and so lights the lamp.
    rig.feed(
        R{1}, [](std::size_t r, std::size_t l) { return l == 1 && r == 3 ? 0.9f : -0.5f; }, 2);
    m.pre_block({});
    rig.run(m, kDt);
    EXPECT_EQ(pack->processor().level, 0.9f);
    // Has to run before the next block, which replaces the level with 0.0; the two calls supply
    // the two entries in each row checked below.
    m.read_block(span, *shared);

    // Lanes carrying only negative samples give level 0.
    rig.feed_const(R{1}, -0.5f, 2);
    m.pre_block({});
    rig.run(m, kDt);
    EXPECT_EQ(pack->processor().level, 0.0f);
    m.read_block(span, *shared);

    auto ring = ViewEventRing::make();
    ViewSink sink{ring.first, *shared, m.id(), m.incarnation()};
    m.service_view(0, 0, sink);
    // Events come out in the order sent, levels before lamps, and std::get throws if that order
    // changes.
    auto levels = ring.second.pop();
    ASSERT_TRUE(levels);
    const auto& range = std::get<ViewPayload::RangeLevels>(levels->payload.v);
    EXPECT_EQ(range.param, ParamId{0});
    EXPECT_EQ(range.rows.rows.buf(), (std::vector<float>{0.9f, 0.0f}));
    auto lamps = ring.second.pop();
    ASSERT_TRUE(lamps);
    const auto& lamp = std::get<ViewPayload::Lamps>(lamps->payload.v);
    EXPECT_EQ(lamp.rows.rows.buf(), (std::vector<std::uint64_t>{1, 0})) << "lane 1 fired in the first block";

    // Unwatched, no level is computed and nothing is recorded.
    m.set_watch(true);
    // Here set_watch(true) means unwatched. An input of 0.7 would show up if a level were
    // computed, where another silent block could not tell.
    rig.feed_const(R{1}, 0.7f, 2);
    rig.run(m, kDt);
    EXPECT_EQ(pack->processor().level, 0.0f);
    m.read_block(span, *shared);
    m.service_view(0, 0, sink);
    EXPECT_FALSE(ring.second.pop());
}

TEST(Trigger, SavedRecordAndLayout) {
    Module m = make();
    EXPECT_EQ(m.dump(), "(low:0.375,high:0.625,size:3)");
    m.set_toggle(ToggleId{0}, true);
    EXPECT_EQ(m.dump(), "(low:0.375,high:0.625,size:3)") << "the button is never saved";

    struct Case {
        const char* text;
        bool ok;
        const char* dump;
    };
    const Case cases[] = {
        {"(low:0.1,high:0.9)", true, "(low:0.1,high:0.9,size:3)"},
        {"(low:-1,high:2,size:7,x:1)", true, "(low:0.0,high:1.0,size:7)"},
        {"__RawState(high:0.5,low:0.25,size:2)", true, "(low:0.25,high:0.5,size:2)"},
        {"State(high:0.5,low:0.25,size:2)", false, "(low:0.375,high:0.625,size:3)"},
        {"(low:0.1)", false, "(low:0.375,high:0.625,size:3)"},
        {"(low:0.1,high:0.2,high:0.3)", false, "(low:0.375,high:0.625,size:3)"},
    };
    for (const Case& c : cases) {
        // A refused text must leave the module as created, so its dump shows the defaults; a
        // shared module would show the previous case's values.
        Module t = make();
        EXPECT_EQ(t.load(c.text).ok(), c.ok) << c.text;
        EXPECT_EQ(t.dump(), c.dump) << c.text;
    }

    m.set_layout_param(LayoutParamId{0}, ParamValue::U16{1});
    EXPECT_EQ(m.dump(), "(low:0.375,high:0.625,size:2)");
    // A float is the wrong type for this U16 setting and is ignored, so the size stays at 2 from
    // the write before.
    m.set_layout_param(LayoutParamId{0}, ParamValue::F32{3.0f});
    EXPECT_EQ(m.dump(), "(low:0.375,high:0.625,size:2)");
}
