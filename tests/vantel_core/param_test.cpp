/*
 * Checks parameter values from their printed form up to whole-state dispatch. A ParamValue is a
 * tagged value, and param_set writes it to a field only when the tag fits the field's type,
 * clamping numbers to the field's bounds; to_paramvalue reads the field back. The knob tests map
 * between a travel of 0 to 1 and a value, in both directions. The last test uses a small state to
 * reach one field by ParamId and another through a layout table.
 */
#include "vantel_core/param.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/expect_fatal.hpp"

using namespace vantel_core::param;
using vantel_core::debug_f32;

TEST(Param, DebugForms) {
    // Whole floats keep a trailing ".0", so F32(1.0) can't be mistaken for an integer. Very small
    // and very large floats switch to an exponent, as in 1e-7 and 1e20, while 0.00012 stays in
    // plain digits. Quotes inside a Str are escaped.
    struct Case {
        std::string got, want;
    } cases[] = {
        {fmt::format("{}", ParamId{3}), "ParamId(3)"},
        {fmt::format("{:?}", LayoutParamId{0}), "LayoutParamId(0)"},
        {debug_string(ToggleId{1}), "ToggleId(1)"},
        {debug_string(ParamValue::U8{3}), "U8(3)"},
        {debug_string(ParamValue::F32{0.5f}), "F32(0.5)"},
        {debug_string(ParamValue::F32{1.0f}), "F32(1.0)"},
        {debug_string(ParamValue::I32{-5}), "I32(-5)"},
        {debug_string(ParamValue::U64{18446744073709551615ULL}), "U64(18446744073709551615)"},
        {debug_string(ParamValue::Str{"a\"b"}), "Str(\"a\\\"b\")"},
        {debug_f32(0.1f), "0.1"},
        {debug_f32(-3.0f), "-3.0"},
        {debug_f32(1234.5f), "1234.5"},
        {debug_f32(1e-7f), "1e-7"},
        {debug_f32(0.00012f), "0.00012"},
        {debug_f32(1e20f), "1e20"},
        {debug_f32(0.0f), "0.0"},
        {debug_f32(std::numeric_limits<float>::quiet_NaN()), "NaN"},
        {debug_f32(-std::numeric_limits<float>::infinity()), "-inf"},
        {debug_f32(1.9896327f), "1.9896327"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Param, AsFloatTakesOnlyAnF32) {
    EXPECT_EQ(ParamValue(ParamValue::F32{0.25f}).as_float(), 0.25f);
    // A mismatch is fatal rather than converted, even for a U8 that a float could hold exactly.
    // The message quotes the debug form of the value.
    EXPECT_FATAL(ParamValue(ParamValue::U8{3}).as_float(), "a float param holds U8(3)");
    EXPECT_FATAL(ParamValue(ParamValue::Str{"x"}).as_float(), "a float param holds Str(\"x\")");
}

TEST(Param, ClampVal) {
    EXPECT_EQ(clamp_val(2.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(clamp_val(-2.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(clamp_val(0.5f, 0.0f, 1.0f), 0.5f);
    // A NaN value passes through unclamped; only a NaN bound is fatal, as the last check of this
    // test shows.
    EXPECT_TRUE(std::isnan(clamp_val(std::nanf(""), 0.0f, 1.0f)));
    EXPECT_EQ(clamp_val(std::uint8_t{9}, std::uint8_t{0}, std::uint8_t{3}), 3);
    EXPECT_EQ(clamp_val(std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{3}), 2);
    EXPECT_EQ(clamp_val(std::int32_t{-5}, std::int32_t{-3}, std::int32_t{3}), -3);

    // Bounds in the wrong order are fatal whatever the value is. Integers and floats have
    // different messages, since only a float bound can be NaN.
    EXPECT_FATAL(clamp_val(std::uint8_t{5}, std::uint8_t{7}, std::uint8_t{3}), "min > max. min = 7, max = 3");
    EXPECT_FATAL(clamp_val(std::int32_t{0}, std::int32_t{1}, std::int32_t{-1}), "min > max. min = 1, max = -1");
    EXPECT_FATAL(clamp_val(0.5f, 1.0f, 0.0f), "min > max, or either was NaN. min = 1.0, max = 0.0");
    EXPECT_FATAL(clamp_val(0.5f, std::nanf(""), 1.0f), "min > max, or either was NaN. min = NaN, max = 1.0");
}

TEST(Param, SettingFieldsTakesOnlyTheMatchingVariant) {
    // The arguments are the value, then min, then max. Setting 2.0 below is therefore stored as
    // 1.0.
    auto f = ClampedF32::make(0.3f, 0.0f, 1.0f);
    param_set(f, ParamValue::F32{2.0f});
    EXPECT_EQ(f.value, 1.0f);
    param_set(f, ParamValue::U8{1});
    EXPECT_EQ(f.value, 1.0f);
    // Text is not parsed: "0.2" leaves the field at 1.0.
    param_set(f, ParamValue::Str{"0.2"});
    EXPECT_EQ(f.value, 1.0f);
    EXPECT_EQ(to_paramvalue(f), ParamValue(ParamValue::F32{1.0f}));

    auto u8 = ClampedU8::make(9, 0, 3);
    EXPECT_EQ(u8.value, 3);                    // building clamps the default
    u8 = ClampedU8::make(1, 0, 3).rebuilt(9);  // a saved 9 comes back as 3 once rebuilt
    EXPECT_EQ(u8.value, 3);
    // The number 2 would fit the range 0 to 3, but the U16 tag doesn't match a U8 field, so the
    // value stays 3. The same number tagged U8 is taken.
    param_set(u8, ParamValue::U16{2});
    EXPECT_EQ(u8.value, 3);
    param_set(u8, ParamValue::U8{2});
    EXPECT_EQ(u8.value, 2);

    auto u16 = ClampedU16::make(0, 0, 500);
    param_set(u16, ParamValue::U16{900});
    EXPECT_EQ(to_paramvalue(u16), ParamValue(ParamValue::U16{500}));

    std::string text = "old";
    param_set(text, ParamValue::F32{1.0f});
    EXPECT_EQ(text, "old");
    // For a plain string, empty text is a value like any other and replaces "old".
    param_set(text, ParamValue::Str{""});
    EXPECT_EQ(to_paramvalue(text), ParamValue(ParamValue::Str{""}));

    std::optional<std::string> opt;
    param_set(opt, ParamValue::Str{"a"});
    EXPECT_EQ(opt, "a");
    EXPECT_EQ(to_paramvalue(opt), ParamValue(ParamValue::Str{"a"}));
    // For an optional string, empty text clears the field, and a cleared field reads back as empty
    // text. Setting a field from its own to_paramvalue therefore keeps the cleared state.
    param_set(opt, ParamValue::Str{""});
    EXPECT_EQ(opt, std::nullopt);
    EXPECT_EQ(to_paramvalue(opt), ParamValue(ParamValue::Str{""}));
}

TEST(Param, KnobMappingBothWays) {
    // Half travel on a log knob from 20 to 20000 is the geometric mean, sqrt(20 * 20000) =
    // 632.4555. With min 0 that mean would be 0, and the expected value is sqrt(1001) - 1 =
    // 30.638584, which is the mean taken with both bounds shifted up by one. Linear is min +
    // travel * (max - min): -1 + 0.25 * 2 = -0.5.
    struct Case {
        KnobMode mode;
        float min, max, travel, value;
    } cases[] = {
        {KnobMode::Log, 0, 1000, 0.5f, 30.638584f},    {KnobMode::Log, 0, 1000, 0.0f, 0.0f},
        {KnobMode::Log, 0, 1000, 1.0f, 1000.0f},       {KnobMode::Log, 20, 20000, 0.5f, 632.4555f},
        {KnobMode::Linear, -1, 1, 0.25f, -0.5f},       {KnobMode::DiscreteU8, 0, 8, 0.5f, 4.0f},
        {KnobMode::DiscreteU16, 0, 100, 0.25f, 25.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}..{} at {}", c.mode, c.min, c.max, c.travel));
        // The tolerance grows with the value, about 0.001 at 1000; the added 1e-7 keeps it above
        // zero when the expected value is 0.
        EXPECT_NEAR(value_at(c.mode, c.min, c.max, c.travel), c.value, std::fabs(c.value) * 1e-6f + 1e-7f);
        EXPECT_NEAR(travel_of(c.mode, c.min, c.max, c.value), c.travel, 1e-6f);
    }
}

TEST(Param, KnobMappingClampsAndAsserts) {
    // Out-of-range values give the ends of the travel; out-of-range travel gives the bounds.
    EXPECT_EQ(travel_of(KnobMode::Linear, 0, 10, 15), 1.0f);
    EXPECT_EQ(travel_of(KnobMode::Linear, 0, 10, -5), 0.0f);
    EXPECT_EQ(value_at(KnobMode::Linear, 0, 10, 2.0f), 10.0f);
    EXPECT_EQ(value_at(KnobMode::Log, 20, 20000, -1.0f), 20.0f);

    // min == max divides by zero and is clamped like anything else.
    EXPECT_EQ(travel_of(KnobMode::Linear, 5, 5, 6), 1.0f);
    EXPECT_EQ(travel_of(KnobMode::Linear, 5, 5, 4), 0.0f);
    // Here 0 / 0 gives NaN, which clamping lets through. The two cases above divide 1 and -1 by
    // zero, and those infinities clamp to 1 and 0.
    EXPECT_TRUE(std::isnan(travel_of(KnobMode::Linear, 5, 5, 5)));

    EXPECT_FATAL(value_at(KnobMode::Linear, 1, 0, 0.5f), "min > max, or either was NaN. min = 1.0, max = 0.0");
}

namespace {
// Only amp answers to a ParamId. The width field is left out of params, get_param and set_param,
// and is reached through kDemoLayout instead.
struct DemoState final : HasParamDispatch {
    ClampedF32 amp = ClampedF32::make(0.5f, 0.0f, 1.0f);
    ClampedU16 width = ClampedU16::make(3, 2, 3);
    bool on = false;

    std::vector<std::pair<ParamId, ParamValue>> params() const override { return {{ParamId{0}, to_paramvalue(amp)}}; }
    std::optional<ParamValue> get_param(ParamId id) const override {
        if (id == ParamId{0}) return to_paramvalue(amp);
        return std::nullopt;
    }
    void set_param(ParamId id, const ParamValue& v) override {
        if (id == ParamId{0}) param_set(amp, v);
    }
};
ParamValue read_width(const DemoState& s) { return to_paramvalue(s.width); }
void apply_width(DemoState& s, const ParamValue& v) { param_set(s.width, v); }
// Each entry gives the writer, the reader and then the id.
constexpr LayoutParamSpec<DemoState> kDemoLayout[] = {{apply_width, read_width, LayoutParamId{0}}};
}  // namespace

TEST(Param, DispatchAndLayoutValues) {
    DemoState s;
    // Calling through the base reference tests the virtual interface, including get_toggle, which
    // DemoState doesn't override.
    HasParamDispatch& d = s;
    d.set_param(ParamId{0}, ParamValue::F32{0.75f});
    // An unknown id is ignored, so amp still reads 0.75 afterwards.
    d.set_param(ParamId{9}, ParamValue::F32{0.1f});
    EXPECT_EQ(d.get_param(ParamId{0}), ParamValue(ParamValue::F32{0.75f}));
    EXPECT_EQ(d.get_param(ParamId{9}), std::nullopt);
    EXPECT_FALSE(d.get_toggle(ToggleId{0}));  // a kind without toggles answers off

    // The 2 lies within the bounds of 2 to 3 and differs from the starting 3, so reading it back
    // proves that the write arrived.
    kDemoLayout[0].apply(s, ParamValue::U16{2});
    auto values = collect_layout_values<DemoState>(s, kDemoLayout);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].first, LayoutParamId{0});
    EXPECT_EQ(values[0].second, ParamValue(ParamValue::U16{2}));
    EXPECT_TRUE(collect_layout_values<DemoState>(s, {}).empty());
}
