#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "vantel_dsp/module/io.hpp"
#include "vantel_dsp/module/steady_lanes.hpp"

namespace {
using namespace vantel_dsp::module::io;

TEST(PortViews, NextRiseFindsTheFirstCrossing) {
    const std::vector<float> v{0.0f, 0.2f, 0.6f, 1.0f};
    const PortBuf port{v.data(), v.size(), 1};
    const LaneBuf lane = port.lane(0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        LaneBuf lane;
        std::size_t from, to;
        float previous;
        std::size_t rise;
    };
    const LaneBuf one = LaneBuf::of(std::nullopt, 0, 1.0f);
    const Case cases[] = {
        {lane, 0, 4, 0.0f, 2}, {lane, 3, 4, 0.0f, 3},  // the given previous value stands before `from`
        {lane, 0, 2, 0.0f, 2},                         // no rise before the end
        {lane, 0, 4, nan, 2},                          // NaN before a row never rises
        {one, 0, 4, 0.7f, 4},                          // constant at or below... previous above the threshold: none
        {one, 1, 4, 0.0f, 1},                          // a constant lane rises at `from`
        {one, 5, 4, 0.0f, 4},                          // at most `to`
    };
    for (const auto& c : cases) EXPECT_EQ(c.lane.next_rise(c.from, c.to, c.previous, 0.5f), c.rise);
}

TEST(PortViews, LaneOfClampsToTheLastLaneOrFallsBack) {
    const std::vector<float> v{1, 2, 3, 4, 5, 6};  // three rows of two lanes
    const PortBuf port{v.data(), v.size(), 2};
    EXPECT_EQ(port.lane(1).at(2), 6.0f);
    EXPECT_EQ(port.lane(7).at(1), 4.0f);
    EXPECT_EQ(LaneBuf::of(std::nullopt, 3, 0.25f).at(100), 0.25f);
    EXPECT_EQ(LaneBuf::of(PortBuf{v.data(), v.size(), 0}, 0, 0.5f).at(0), 0.5f);
    EXPECT_EQ(port.row(1)[0], 3.0f);
}

TEST(PortViews, SteadyFromSeesAnyChangeIncludingNaN) {
    std::vector<float> v(8 * 2, 0.5f);
    const PortBuf port{v.data(), v.size(), 2};
    EXPECT_TRUE(port.steady_from(1, 8));
    EXPECT_TRUE(port.steady_from(8, 8));
    v[5 * 2 + 1] = 0.6f;
    EXPECT_FALSE(port.steady_from(1, 8));
    EXPECT_TRUE(port.steady_from(1, 5));
    // Over the first lane alone the change in the second is not looked at.
    EXPECT_TRUE(lanes_steady_from(port, 1, 8, 1));
    EXPECT_FALSE(lanes_steady_from(port, 1, 8, 2));
    v[5 * 2 + 1] = 0.5f;
    v[3 * 2] = std::nanf("");
    EXPECT_FALSE(port.steady_from(1, 8));
    EXPECT_FALSE(lanes_steady_from(port, 1, 8, 1));
    EXPECT_TRUE((PortBuf{v.data(), v.size(), 0}.steady_from(1, 8)));
}

TEST(PortViews, SteadyFromSeesAChangeInEveryLaneOfEveryWidth) {
    // Rows compared a few values at a time: a change, or a NaN, at any lane of any row must be
    // seen whatever the width and where it falls in those groups, and -0 against +0 is no change.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr std::size_t kRows = 6;
    for (std::size_t width = 1; width <= 13; ++width) {
        for (const std::size_t stride : {width, width + 3}) {
            for (std::size_t at = 0; at < width * (kRows - 1); ++at) {
                const std::size_t row = 1 + at / width, lane = at % width;
                struct Case {
                    float value;
                    bool steady;
                };
                for (const Case c : {Case{0.75f, false}, Case{nan, false}, Case{-0.0f, true}}) {
                    std::vector<float> v(kRows * stride, 0.0f);
                    // The lanes past the width change every row, and are not looked at.
                    if (stride > width)
                        for (std::size_t r = 0; r < kRows; ++r) v[r * stride + width] = static_cast<float>(r);
                    v[row * stride + lane] = c.value;
                    const PortBuf port{v.data(), v.size(), stride};
                    SCOPED_TRACE(::testing::Message() << "width " << width << " stride " << stride << " row " << row
                                                      << " lane " << lane << " value " << c.value);
                    EXPECT_EQ(lanes_steady_from(port, 1, kRows, width), c.steady);
                    // A change NaN brings is still one in the row after it, which it is compared to.
                    EXPECT_EQ(lanes_steady_from(port, row + 1, kRows, width), row + 1 >= kRows || c.steady);
                }
            }
        }
    }
}

TEST(PortViews, SteadyFromTrustsARepeatRecordButStillSeesItsNaN) {
    // Rows from 4 on repeat row 3 by the record; a change before it still counts, and so does a
    // NaN in the row the record repeats, whether the record starts before or after `from`.
    std::vector<float> v(8 * 2, 0.5f);
    PortBuf port{v.data(), v.size(), 2};
    port.repeats_from = 4;
    EXPECT_TRUE(port.steady_from(1, 8));
    v[2 * 2 + 1] = 0.6f;
    EXPECT_FALSE(port.steady_from(1, 8));
    EXPECT_TRUE(port.steady_from(4, 8));
    EXPECT_TRUE(lanes_steady_from(port, 1, 8, 1));
    for (std::size_t r = 0; r < 8; ++r) v[r * 2 + 1] = r < 3 ? 0.6f : std::nanf("");
    EXPECT_FALSE(port.steady_from(1, 8));
    EXPECT_FALSE(port.steady_from(5, 8));
    EXPECT_TRUE(lanes_steady_from(port, 5, 8, 1));
    port.repeats_from = 0;
    EXPECT_FALSE(port.steady_from(6, 7));
}

TEST(PortViews, RowsRepeatBitwiseSeesEveryLaneOfEveryRowUpToTheRecord) {
    // Both kernels: a row is compared whole, a stretch of lanes at a time, and the last stretch
    // overlaps the one before where the row is no multiple of it. A change at any lane of any row
    // must be seen; bits are compared, so -0 after +0 is a change and a NaN repeated is none.
    // Rows from the writer's repeat record on are not read.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr std::size_t kRows = 5;
    for (const bool avx : {false, true}) {
        if (take_avx_repeats(avx) != avx) continue;
        constexpr std::size_t kStrides[] = {1,  4,  7,  8,  9,  15, 16, 17,  24,  31, 32,
                                            33, 40, 63, 64, 65, 71, 72, 127, 128, 130};
        for (const std::size_t stride : kStrides) {
            struct Case {
                float base;
                float value;
                bool repeats;
            };
            for (const Case c :
                 {Case{0.0f, 0.75f, false}, Case{0.0f, -0.0f, false}, Case{nan, nan, true}, Case{0.5f, nan, false}}) {
                std::vector<float> v(kRows * stride, c.base);
                const PortBuf whole{v.data(), v.size(), stride};
                EXPECT_TRUE(rows_repeat_bitwise(whole, kRows)) << "stride " << stride;
                for (std::size_t at = 0; at < kRows * stride; ++at) {
                    const std::size_t row = at / stride, lane = at % stride;
                    std::fill(v.begin(), v.end(), c.base);
                    v[at] = c.value;
                    SCOPED_TRACE(::testing::Message() << "avx " << avx << " stride " << stride << " row " << row
                                                      << " lane " << lane << " value " << c.value);
                    EXPECT_EQ(rows_repeat_bitwise(whole, kRows), c.repeats);
                    // Only the rows asked for, and those before the record, are compared.
                    EXPECT_TRUE(rows_repeat_bitwise(whole, row));
                    PortBuf recorded = whole;
                    recorded.repeats_from = row;
                    EXPECT_TRUE(rows_repeat_bitwise(recorded, kRows));
                    recorded.repeats_from = row + 1;
                    EXPECT_EQ(rows_repeat_bitwise(recorded, kRows), row == 0 ? true : c.repeats);
                }
            }
        }
    }
    take_avx_repeats(true);
}

TEST(PortViews, RowCopiesFillTheBlock) {
    std::vector<float> v(5 * 2, 0.0f);
    const PortBufMut out{v.data(), v.size(), 2};
    out.row_mut(0)[0] = 1.0f;
    out.row_mut(0)[1] = 2.0f;
    out.fill_from_first_row(5);
    for (std::size_t r = 0; r < 5; ++r) {
        EXPECT_EQ(v[r * 2], 1.0f);
        EXPECT_EQ(v[r * 2 + 1], 2.0f);
    }
    std::vector<float> w(4 * 3, 0.0f);
    const PortBufMut out3{w.data(), w.size(), 3};
    w[3] = 7.0f;
    w[4] = 8.0f;
    w[5] = 9.0f;
    out3.repeat_row(1, 2, 4);
    EXPECT_EQ(w[9], 7.0f);
    EXPECT_EQ(w[10], 8.0f);
    EXPECT_EQ(w[11], 0.0f);    // beyond the width
    EXPECT_EQ(w[0], 0.0f);     // rows before stay
    out3.repeat_row(3, 3, 4);  // the last row: nothing to repeat into

    // Runs narrower than the stride, of each length the copy handles its own way: each lane of the
    // run repeated bit for bit (-0 and NaN too), none past it touched.
    for (const std::size_t width : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 9u, 12u, 13u, 16u, 17u, 23u, 27u, 28u, 32u, 33u}) {
        constexpr std::size_t kStride = 40, kRows = 6, kFrom = 2;
        std::vector<float> m(kRows * kStride);
        for (std::size_t i = 0; i < m.size(); ++i) m[i] = 1000.0f + static_cast<float>(i);
        m[kFrom * kStride] = -0.0f;
        if (width > 0) m[kFrom * kStride + width - 1] = std::numeric_limits<float>::quiet_NaN();
        const std::vector<float> before = m;
        const PortBufMut rows{m.data(), m.size(), kStride};
        rows.repeat_row(kFrom, width, kRows);
        for (std::size_t r = 0; r < kRows; ++r)
            for (std::size_t l = 0; l < kStride; ++l) {
                const float want = r > kFrom && l < width ? before[kFrom * kStride + l] : before[r * kStride + l];
                EXPECT_EQ(std::bit_cast<std::uint32_t>(m[r * kStride + l]), std::bit_cast<std::uint32_t>(want))
                    << "width " << width << " row " << r << " lane " << l;
            }
    }
}

TEST(PortViews, LiveVoicesDivideByTheVoiceWidth) {
    WideContext<0, 0> ctx;
    ctx.lanes = 12;
    ctx.shape = {2, 3, 2};
    EXPECT_EQ(ctx.live_voices(), 3u);
    ctx.shape = {0, 3, 0};
    EXPECT_EQ(ctx.live_voices(), 12u);
}

// A context built for a block reads every input absent, of no shape and no live lanes, every
// output unwired, sounding in every voice and repeating nothing, whatever its storage held
// before: built in memory left full of other bytes, of a few inputs and of a Mixer's many.
TEST(PortViews, AFreshContextHoldsNothingOfItsStorage) {
    const auto check = [&]<std::size_t IN, std::size_t OUT>(std::integral_constant<std::size_t, IN>,
                                                            std::integral_constant<std::size_t, OUT>) {
        using Ctx = WideContext<IN, OUT>;
        alignas(Ctx) unsigned char storage[sizeof(Ctx)];
        std::memset(storage, 0xA5, sizeof storage);
        // The bytes stay written for the build below: its constructor is not seen to overwrite them.
        asm volatile("" : : "r"(storage) : "memory");
        const Ctx* ctx = ::new (static_cast<void*>(storage)) Ctx;
        for (std::size_t i = 0; i < IN; ++i) {
            EXPECT_FALSE(ctx->inputs[i].has_value()) << IN << " inputs, input " << i;
            EXPECT_EQ(ctx->input_shapes[i], vantel_dsp::stream::StreamShape{}) << IN << " inputs, input " << i;
            EXPECT_EQ(ctx->input_live[i], 0u) << IN << " inputs, input " << i;
        }
        for (std::size_t o = 0; o < OUT; ++o) {
            EXPECT_FALSE(ctx->outputs[o].has_value()) << OUT << " outputs, output " << o;
            EXPECT_EQ(ctx->output_sounding[o], ALL_VOICES) << OUT << " outputs, output " << o;
            EXPECT_EQ(ctx->output_repeats_from[o], NO_REPEATS) << OUT << " outputs, output " << o;
        }
        EXPECT_EQ(ctx->output_sounding_high, ALL_VOICES);
        EXPECT_EQ(ctx->rows, 0u);
        EXPECT_EQ(ctx->lanes, 0u);
        EXPECT_EQ(ctx->shape, vantel_dsp::stream::StreamShape{});
        ctx->~Ctx();
    };
    using std::integral_constant;
    check(integral_constant<std::size_t, 1>{}, integral_constant<std::size_t, 1>{});
    check(integral_constant<std::size_t, 2>{}, integral_constant<std::size_t, 1>{});
    check(integral_constant<std::size_t, 5>{}, integral_constant<std::size_t, 1>{});
    check(integral_constant<std::size_t, 8>{}, integral_constant<std::size_t, 8>{});
    check(integral_constant<std::size_t, 32>{}, integral_constant<std::size_t, 1>{});
    check(integral_constant<std::size_t, 4>{}, integral_constant<std::size_t, 48>{});
}
}  // namespace

// The runs a block's voice mask cuts, against the voice-by-voice walk they stand for: every voice
// below 64 that the mask names, those from 64 to 127 its further word names, whole voices of
// `width` lanes, joined with the voices from 128 up. A further word left at every voice is the
// one-word cut.
TEST(PortViews, LaneRunsCoverExactlyTheNamedVoices) {
    struct Case {
        VoiceMask mask;
        std::size_t voices, width;
        VoiceMask high = ALL_VOICES;
    };
    const Case cases[] = {
        {0, 64, 1},
        {ALL_VOICES, 64, 2},
        {ALL_VOICES, 3, 1},                                       // bits past the voice count are no voices
        {0b1011'0110, 8, 2},                                      // runs inside, neither end
        {0x8000'0000'0000'0001ull, 64, 1},                        // the first and the last voice alone
        {0xAAAA'AAAA'AAAA'AAAAull, 64, 1},                        // 32 runs of one voice
        {0x5555'5555'5555'5555ull, 64, 3},                        // 32 runs from voice 0
        {0xF000'0000'0000'0000ull, 100, 2},                       // a run up to 64 joins the voices past it
        {0x7000'0000'0000'0000ull, 100, 1},                       // one that stops short does not
        {0, 70, 1},                                               // no bit set: only the voices from 64 up
        {0x0000'00FF'0000'0000ull, 40, 1},                        // bits from the count on are left out
        {0, 128, 2, 0},                                           // no voice of 128 at all
        {0, 128, 2, (VoiceMask{1} << 9) | (VoiceMask{1} << 33)},  // two sounding voices past 64 alone
        {VoiceMask{1} << 63, 100, 1, 0b11},                       // a run across voice 64
        {VoiceMask{1} << 63, 100, 1, 0},       // the last voice below 64 does not run on into silent ones
        {0, 200, 2, VoiceMask{1} << 63},       // voice 127 runs on into those from 128 up
        {0, 200, 3, 0},                        // only the voices from 128 up
        {0, 80, 1, 0xFFFF'FFFF'0000'0000ull},  // further bits from the count on are left out
        {0x5555'5555'5555'5555ull, 128, 1, 0xAAAA'AAAA'AAAA'AAAAull},  // 64 runs of one voice
        {0x5555'5555'5555'5555ull, 129, 2, 0x5555'5555'5555'5555ull},  // 65 runs
        {ALL_VOICES, 128, 2, 0},                                       // every voice below 64 and none past it
    };
    for (const Case& c : cases) {
        std::vector<bool> want(c.voices * c.width, false);
        for (std::size_t v = 0; v < c.voices; ++v)
            if (v >= 128 || (v >= 64 && ((c.high >> (v - 64)) & 1) != 0) || (v < 64 && ((c.mask >> v) & 1) != 0))
                for (std::size_t k = 0; k < c.width; ++k) want[v * c.width + k] = true;
        LaneRuns runs;
        runs.cut(c.mask, c.voices, c.width, c.high);
        std::vector<bool> got(c.voices * c.width, false);
        std::size_t end = 0;
        for (const auto& run : runs.view()) {
            EXPECT_LT(run.first, run.end) << std::hex << c.mask;
            // Ascending and apart: two runs that touch would be one.
            EXPECT_TRUE(run.first == 0 || run.first > end) << std::hex << c.mask;
            for (std::size_t l = run.first; l < run.end; ++l) got[l] = true;
            end = run.end;
        }
        EXPECT_EQ(got, want) << std::hex << c.mask << " " << c.high << " voices " << std::dec << c.voices;
    }
}
