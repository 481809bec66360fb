/*
 * Drives a PanelView by hand, with made-up times in place of a running clock. Lamp rows are pushed
 * stamped with the time they were computed, release_lamps takes those that are due at a given
 * moment, and leds.service turns the released bits into levels. The cases keep that order, push,
 * release, service, before they read a level. Readouts and swings are separate state of the same
 * view.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "support/expect_fatal.hpp"
#include "vantel/widgets/panel_view.hpp"

using namespace std::chrono_literals;
using vantel::widgets::panel_view::Clock;
using vantel::widgets::panel_view::LampRowBits;
using vantel::widgets::panel_view::PanelView;
using vantel_core::param::LedId;
using vantel_core::param::ReadoutId;
using vantel_core::param::ToggleId;
using vantel_dsp::modules::ModuleDiscriminants;

namespace {

const Clock::time_point t0{};

// `width` is the number of values that make up one reading: two values at width 1 are two rows, at
// width 2 a single row.
template <class T>
vantel_dsp::BlockRows<T> rows(std::vector<T> values, Clock::time_point start, std::uint64_t width = 1) {
    return {vantel_dsp::Pooled<T>(std::move(values), nullptr), {start, 10ms}, width};
}

}  // namespace

TEST(PanelView, AFutureMaskStaysDarkUntilItIsHeard) {
    PanelView v = PanelView::of(ModuleDiscriminants::Vca);
    // Ties toggle 0 to lamp 3, so the button's flash is expected to follow that lamp's level.
    const vantel::widgets::led_bank::ButtonLamp mirror{ToggleId{0}, false, LedId{3}};
    v.push_lamps(rows<std::uint64_t>({1u << 3}, t0 + 100ms));
    // Heard 20 ms after it is computed: at 110 ms it is still ahead.
    v.release_lamps(t0 + 110ms, 20ms);
    v.leds.service(1.0f / 60.0f, std::span(&mirror, 1));
    EXPECT_EQ(v.leds.level(LedId{3}), 0.0f);
    // 100 ms plus the 20 ms delay is exactly 120 ms, so a row is due at its moment, not after it.
    v.release_lamps(t0 + 120ms, 20ms);
    v.leds.service(1.0f / 60.0f, std::span(&mirror, 1));
    EXPECT_EQ(v.leds.level(LedId{3}), 1.0f);
    EXPECT_EQ(v.leds.button(ToggleId{0}).flash, 1.0f);
    EXPECT_EQ(v.lamps.size(), 0u);
    EXPECT_FATAL(v.push_lamps(rows<std::uint64_t>({1, 2}, t0, 2)), "a row of 2 values is not one reading");
}

TEST(PanelView, RowsAreCappedAndTheLastDueRowDecides) {
    PanelView v;
    LampRowBits first{}, second{};
    first[0] = 0b01;
    second[0] = 0b10;
    // Both rows are long due at 1 s. The second replaces the first instead of adding to it: bit 0
    // ends dark and bit 1 lit.
    v.push_lamp_row(300, rows<LampRowBits>({first, second}, t0));
    EXPECT_EQ(v.leds.row_len(), 256u);
    v.release_lamps(t0 + 1s, 0ms);
    v.leds.service(1.0f / 16.0f, {});
    EXPECT_EQ(v.leds.row()[0], 0.0f);
    EXPECT_EQ(v.leds.row()[1], 1.0f);
    // A release with nothing due keeps the row's bits.
    v.release_lamps(t0 + 2s, 0ms);
    v.leds.service(1.0f / 16.0f, {});
    EXPECT_EQ(v.leds.row()[1], 1.0f);
}

TEST(PanelView, ReadoutsAndSwings) {
    PanelView v;
    EXPECT_FALSE(v.readout(ReadoutId{2}));
    v.set_readout(ReadoutId{2}, "120 bpm");
    v.set_readout(ReadoutId{2}, "121 bpm");
    EXPECT_EQ(v.readout(ReadoutId{2}), "121 bpm");
    // Cut at 24 bytes, held without allocating.
    v.set_readout(ReadoutId{3}, "a text well past twenty-four bytes");
    EXPECT_EQ(v.readout(ReadoutId{3})->size(), 24u);

    v.swings[vantel_core::param::ParamId{0}] = {0.2f, 0.0f};
    v.swings[vantel_core::param::ParamId{1}] = {0.2f, 0.0f};
    v.service_controls(0.1f, t0, 0ms);
    // 0.1 s of a 0.25 s swing is 0.4 of the way.
    EXPECT_FLOAT_EQ(v.swings.at(vantel_core::param::ParamId{0}).progress, 0.4f);
    // 0.4 plus 0.3 / 0.25 is past 1, and a finished swing is removed from the map.
    v.service_controls(0.3f, t0, 0ms);  // a swing lasts a quarter second
    EXPECT_TRUE(v.swings.empty());
}
