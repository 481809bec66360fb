/*
 * Checks how a ShapeRule turns an input stream shape into an output shape, with one AxisRule per
 * axis. A rule holds a count or flag next to the id it comes from: update and update_toggle
 * rewrite that value and report whether it changed, and evaluate then works from the stored value
 * and the input. Parameter values become counts through count_of, except for the axis selector,
 * which must be a valid U8 index.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "support/expect_fatal.hpp"
#include "vantel_dsp/shape_rule.hpp"

namespace {
using namespace vantel_dsp::shape_rule;
using vantel_dsp::stream::StreamShape;
using PV = ParamValue;

constexpr std::array<std::uint16_t, 11> STACK_VOICES{1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 16};

TEST(ShapeRule, AxisRulesEvaluate) {
    struct Case {
        AxisRule rule;
        std::uint16_t in;
        std::uint16_t out;
    };
    // 300 times 300 is 90000, which saturates at 65535. The list rule looks up its minimum by
    // index: entry 8 of STACK_VOICES is 10, so 3 rises to 10, while index 11 is one past the end
    // and gives a minimum of 1.
    const Case cases[] = {
        {AxisRule::Keep{}, 7, 7},
        {AxisRule::Fixed{3}, 7, 3},
        {AxisRule::Param{5, ParamId{0}}, 7, 5},
        {AxisRule::Multiply{300, ParamId{0}}, 300, 65535},
        {AxisRule::Multiply{3, ParamId{0}}, 4, 12},
        {AxisRule::Collapse{true, ToggleId{0}}, 7, 1},
        {AxisRule::Collapse{false, ToggleId{0}}, 7, 7},
        {AxisRule::AtLeast{4, ParamId{0}}, 2, 4},
        {AxisRule::AtLeast{4, ParamId{0}}, 9, 9},
        {AxisRule::AtLeastListed{8, ParamId{1}, STACK_VOICES}, 3, 10},
        {AxisRule::AtLeastListed{11, ParamId{1}, STACK_VOICES}, 0, 1},
        {AxisRule::AtLeastListed{11, ParamId{1}, STACK_VOICES}, 5, 5},
        {AxisRule::OnAxis{StreamAxis::Voices, StreamAxis::Voices, 6, ParamId{0}, ParamId{2}}, 9, 6},
        {AxisRule::OnAxis{StreamAxis::Unison, StreamAxis::Voices, 6, ParamId{0}, ParamId{1}}, 9, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rule.evaluate(c.in), c.out);
    // The spatial count saturates at 255 although the rule itself holds 16 bits.
    const ShapeRule spatial_300{AxisRule::Fixed{300}, {}, {}};
    EXPECT_EQ(spatial_300.evaluate({}), (StreamShape{255, 1, 1}));
    EXPECT_EQ(ShapeRule{}.evaluate({2, 3, 4}), (StreamShape{2, 3, 4}));
}

TEST(ShapeRule, ParameterValuesBecomeCounts) {
    struct Case {
        PV value;
        std::uint16_t count;
    };
    // Floats lose their fraction and clamp, so -2 gives 0 and 1e9 gives 65535. Integers keep their
    // low 16 bits instead: 70000 - 65536 = 4464.
    const Case cases[] = {
        {PV::F32{3.9f}, 3},     {PV::F32{-2.0f}, 0},     {PV::F32{1e9f}, 65535}, {PV::F32{std::nanf("")}, 0},
        {PV::U8{200}, 200},     {PV::U16{60000}, 60000}, {PV::U64{65537}, 1},    {PV::I32{-1}, 65535},
        {PV::I32{70000}, 4464}, {PV::Str{"12"}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(count_of(c.value), c.count) << vantel_core::param::debug_string(c.value);
}

TEST(ShapeRule, UpdatesReportChanges) {
    ShapeRule r{AxisRule::Param{4, ParamId{0}}, AxisRule::Collapse{false, ToggleId{2}},
                AxisRule::Multiply{2, ParamId{1}}};
    // Text counts as 0, so the stored 4 changes; the U8 zero after it is the same count and
    // reports no change.
    EXPECT_TRUE(r.update(ParamId{0}, PV::Str{"x"}));
    EXPECT_FALSE(r.update(ParamId{0}, PV::U8{0}));
    EXPECT_TRUE(r.update(ParamId{1}, PV::U8{3}));
    EXPECT_EQ(r.evaluate({1, 5, 2}), (StreamShape{0, 5, 6}));
    const ShapeRule before = r;
    EXPECT_FALSE(r.update(ParamId{9}, PV::U8{3}));
    EXPECT_FALSE(r.update_toggle(ToggleId{9}, true));
    EXPECT_EQ(r, before);
    EXPECT_TRUE(r.update_toggle(ToggleId{2}, true));
    EXPECT_FALSE(r.update_toggle(ToggleId{2}, true));
    EXPECT_EQ(r.evaluate({1, 5, 2}).voices, 1u);
}

TEST(ShapeRule, OnAxisFollowsTheSelectedAxis) {
    // The bank's rule: axis parameter 0; counts from parameters 3 (spatial), 2 (voices), 1 (unison).
    auto r = ShapeRule::on_axis(ParamId{0}, StreamAxis::Voices, [](StreamAxis a) {
        switch (a) {
            case StreamAxis::Spatial: return std::pair<std::uint16_t, ParamId>{2, ParamId{3}};
            case StreamAxis::Voices: return std::pair<std::uint16_t, ParamId>{4, ParamId{2}};
            default: return std::pair<std::uint16_t, ParamId>{8, ParamId{1}};
        }
    });
    EXPECT_EQ(r.evaluate({3, 3, 3}), (StreamShape{1, 4, 1}));
    // Index 2 selects the spatial axis with its starting count of 2, and voices falls back to 1.
    EXPECT_TRUE(r.update(ParamId{0}, PV::U8{2}));
    EXPECT_EQ(r.evaluate({3, 3, 3}), (StreamShape{2, 1, 1}));
    EXPECT_TRUE(r.update(ParamId{3}, PV::U16{5}));
    EXPECT_EQ(r.evaluate({}).spatial, 5u);
    // The selector is not converted the way counts are: an index past the last axis and a float
    // are both fatal.
    EXPECT_FATAL(r.update(ParamId{0}, PV::U8{3}), "no stream axis at index 3");
    EXPECT_FATAL(r.update(ParamId{0}, PV::F32{1.0f}),
                 "a stream axis is a U8 index, got " + vantel_core::param::debug_string(PV::F32{1.0f}));
}
}  // namespace
