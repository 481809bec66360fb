/*
 * Pins the numbers and the lane behaviour of the one-pole and Butterworth filters, the clipper,
 * the headroom module and the delay, along with two numeric helpers. Some tests call a processor
 * directly with hand-picked inputs; others put it in a ModulePack, join it to sockets of a pool
 * and run blocks of 64 samples. There a source is written after the pool is reset and before the
 * block is processed, and outputs are read before the next reset. The delay tests share helpers
 * that leave an impulse pending in a line and then look for its echo.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "filter_rig.hpp"
#include "support/alloc_count.hpp"
#include "support/rate.hpp"
#include "vantel_dsp/block_readings.hpp"
#include "vantel_dsp/magnitudes.hpp"
#include "vantel_dsp/modules/filter/butterworth.hpp"
#include "vantel_dsp/modules/filter/one_pole.hpp"
#include "vantel_dsp/modules/function/headroom.hpp"
#include "vantel_dsp/modules/mix/clipper.hpp"
#include "vantel_dsp/modules/shared/fast_pow2.hpp"
#include "vantel_dsp/modules/tool/delay.hpp"

namespace {

using namespace vantel_dsp;
using namespace vantel_dsp::test_support;
using module::ModulePack;
using stream::StreamShape;
using vantel_core::ids::ModuleId;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;

using vantel_test_support::kDt;

TEST(FastPow2, PolynomialAndExponentField) {
    struct Case {
        float e;
        float expected;
    };
    // The values are compared exactly, so they pin the approximation and not the true power: 0.5
    // gives 1.4142121, where the square root of two is nearer 1.4142136. Exponents beyond 126
    // either way are held there, and NaN lands on the lower end.
    const Case cases[] = {
        {0.0f, 1.0f},
        {0.5f, 1.4142121f},
        {1.0f, 2.0f},
        {-1.0f, 0.5f},
        {16.0f, 65536.0f},
        {-16.0f, 1.0f / 65536.0f},
        {0.25f, 1.1892084f},
        {-0.5f, 0.70710605f},
        {126.0f, std::ldexp(1.0f, 126)},
        {200.0f, std::ldexp(1.0f, 126)},
        {-300.0f, std::ldexp(1.0f, -126)},
        {std::numeric_limits<float>::quiet_NaN(), std::ldexp(1.0f, -126)},
    };
    for (const auto& c : cases) EXPECT_EQ(modules::fast_pow2(c.e), c.expected) << c.e;
}

using modules::one_pole::Hpf;
using modules::one_pole::Lpf;

TEST(Magnitudes, AnyValueAtOrPastTheBoundIsFoundWhereverItLies) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Bounds whose low half is zero, as the filters' is, and one whose low half is not.
    const std::int32_t bounds[] = {227 << 23, 0x7f800000, 0x3f800001};
    // Each odd value is placed once at every position of blocks of every length up to 37,
    // among values just under the bound of either sign.
    const float odd[] = {0x1p100f, -0x1p100f, 0x1.fffffep99f, inf, -inf, nan, -nan, 1.0f, -1.0f, 0x1.000002p0f};
    for (const std::int32_t bound : bounds) {
        // For positive floats the order of the bit patterns is the order of the values, so one
        // less than the bound is the largest value below it; for 0x7f800000, which is infinity,
        // that is the largest finite float.
        const float under = std::bit_cast<float>(bound - 1);
        for (std::size_t n = 0; n <= 37; ++n)
            for (const float v : odd)
                for (std::size_t at = 0; at < std::max<std::size_t>(n, 1); ++at) {
                    std::vector<float> x(n);
                    for (std::size_t k = 0; k < n; ++k) x[k] = k % 2 == 0 ? under : -under;
                    // An empty block still gets one round, with at = 0, and nothing is placed in
                    // it.
                    if (at < n) x[at] = v;
                    bool expected = false;
                    // Dropping the sign bit and comparing as integers puts infinity and NaN above
                    // every finite value. A float comparison would miss NaN, for which >= is
                    // false.
                    for (const float y : x) expected |= (std::bit_cast<std::int32_t>(y) & 0x7fffffff) >= bound;
                    ASSERT_EQ(any_magnitude_from(x.data(), n, bound), expected)
                        << "bound " << bound << ", " << n << " values, " << v << " at " << at;
                }
    }
}

TEST(OnePole, CoefficientFromCutoffAndModulation) {
    Lpf f;
    // With the default cutoff of 261.626 at 44,100 Hz this is 2π * 261.626 / 44100, the gain g.
    // The weight below is g / (g + 1) = 0.037275 / 1.037275 = 0.035936.
    EXPECT_EQ(f.omega * f.state.cutoff.value, 0.037275393f);
    EXPECT_EQ(f.coefficient(std::nullopt), 0.035935868f);
    // Plugged but at zero the knob alone counts.
    EXPECT_EQ(f.coefficient(0.0f), 0.035935868f);
    // One unit of modulation moves the cutoff 16 octaves, a 65,536-fold change either way of the
    // pole's gain g, which the weight a = g / (g + 1) gives back as a / (1 - a).
    const auto gain = [&](float m) {
        const double a = f.coefficient(m);
        return a / (1.0 - a);
    };
    EXPECT_NEAR(gain(0.0f), 0.037275393, 1e-8);
    // The tolerance is wider on the upward side because a is then about 0.99959, and 1 - a keeps
    // only a few digits of a float that close to 1.
    EXPECT_NEAR(gain(1.0f) / gain(0.0f), 65536.0, 65536.0 * 1e-3);
    EXPECT_NEAR(gain(0.0f) / gain(-1.0f), 65536.0, 65536.0 * 1e-5);
    EXPECT_NEAR(f.coefficient(1.0f), 0.99959082, 1e-7);
    // 7.875 and beyond meet the 126-octave clamp; the gain overflows there and the weight is 1.
    EXPECT_EQ(f.coefficient(7.875f), 1.0f);
    EXPECT_EQ(f.coefficient(100.0f), 1.0f);
    EXPECT_EQ(f.coefficient(-7.875f), f.coefficient(-100.0f));
    f.set_sample_rate(48000.0f);
    EXPECT_EQ(f.omega, 6.2831855f / 48000.0f);
}

TEST(OnePole, ConstantInputThroughTheBlockLoops) {
    ModulePack<Lpf, 2, 1> lpf(ModuleId{1});
    ModulePack<Hpf, 2, 1> hpf(ModuleId{2});
    auto pool = pool_of({{}, {}, {}});
    plug(lpf, 0, 0, pool);
    plug(hpf, 0, 0, pool);
    feed_out(lpf, 0, 1);
    feed_out(hpf, 0, 2);
    const float a = lpf.processor().coefficient(std::nullopt);
    float expect_hp = 0.0f;
    for (int block = 0; block < 40; ++block) {
        pool.reset();
        put(pool, 0, 1, [](std::size_t, std::size_t) { return 1.0f; });
        lpf.pack_process_block(pool, 64, kDt, {});
        hpf.pack_process_block(pool, 64, kDt, {});
        if (block == 0) {
            // The high-pass gives the input less the low-pass memory. That memory is a after the
            // first sample and a + a(1 - a) after the second, which leaves 1 - a and then (1 - a)
            // squared.
            EXPECT_EQ(at(pool, 2, 0, 0), 1.0f - a);
            EXPECT_EQ(at(pool, 2, 1, 0), (1.0f - a) * (1.0f - a));
            expect_hp = at(pool, 2, 63, 0);
        }
    }
    // After 40 blocks, 2,560 samples, the remaining distance (1 - a)^2560 is far below what a
    // float can show beside 1, so the tolerance only has to cover rounding.
    EXPECT_NEAR(at(pool, 1, 63, 0), 1.0f, 1e-6f);
    EXPECT_LT(at(pool, 2, 63, 0), expect_hp);
    EXPECT_EQ(pool.read_socket_live({1}), 1u);

    // Nothing live: no lanes out, memories kept.
    const float kept = lpf.lanes()[0].y;
    pool.reset();
    lpf.pack_process_block(pool, 64, kDt, {});
    EXPECT_EQ(pool.read_socket_live({1}), 0u);
    EXPECT_EQ(lpf.lanes()[0].y, kept);
}

TEST(OnePole, OnlyModulationPluggedDecaysAndLanesRegrowFromZero) {
    ModulePack<Lpf, 2, 1> lpf(ModuleId{1});
    lpf.resize_lanes({1, 2, 1});
    auto pool = pool_of({{1, 2, 1}, {1, 2, 1}});
    plug(lpf, 0, 0, pool);
    feed_out(lpf, 0, 1);
    pool.reset();
    put(pool, 0, 2, [](std::size_t, std::size_t) { return 1.0f; });
    lpf.pack_process_block(pool, 64, kDt, {});
    const float y = lpf.lanes()[1].y;
    EXPECT_GT(y, 0.0f);
    // The audio input leaves; a modulation cord keeps the lanes running towards zero.
    lpf.clear_cords();
    // Input 1 is the modulation. Its source is live but holds zero, so the cutoff stays put and
    // the memory shrinks by the factor 1 - a at each sample, to roughly a tenth over 64.
    plug(lpf, 1, 0, pool);
    feed_out(lpf, 0, 1);
    pool.reset();
    put(pool, 0, 2, [](std::size_t, std::size_t) { return 0.0f; });
    lpf.pack_process_block(pool, 64, kDt, {});
    EXPECT_LT(lpf.lanes()[1].y, y);
    EXPECT_GT(lpf.lanes()[1].y, 0.0f);
    // Going down to one lane and back drops the memory of lane 1, so a returning lane can't sound
    // an old value.
    lpf.resize_lanes({1, 1, 1});
    lpf.resize_lanes({1, 2, 1});
    EXPECT_EQ(lpf.lanes()[1].y, 0.0f);
}

TEST(OnePole, CutoffWritesAreClamped) {
    ModulePack<Hpf, 2, 1> hpf(ModuleId{1});
    hpf.set_param(ParamId{0}, ParamValue::F32{5.0f});
    EXPECT_EQ(hpf.state().cutoff.value, 20.0f);
    hpf.set_param(ParamId{0}, ParamValue::F32{30000.0f});
    EXPECT_EQ(hpf.state().cutoff.value, 20000.0f);
    // A value of the wrong type and an id other than the cutoff's both leave the cutoff at its
    // last clamped value.
    hpf.set_param(ParamId{0}, ParamValue::U16{100});
    hpf.set_param(ParamId{1}, ParamValue::F32{100.0f});
    EXPECT_EQ(hpf.state().cutoff.value, 20000.0f);
}

using modules::butterworth::ButterworthLpf;
using modules::butterworth::ButterworthVoice;

TEST(Butterworth, DefaultCoefficientsAndCutoffLimit) {
    ButterworthVoice v;
    modules::butterworth::LowPassUpdater::update_coefficients(v, 44100.0f, 261.626f);
    EXPECT_NEAR(v.a1, -1.947296f, 2e-6f);
    EXPECT_NEAR(v.a2, 0.948650f, 2e-6f);
    EXPECT_NEAR(v.b0, 0.000338406f, 1e-9f);
    EXPECT_EQ(v.b1, v.b0 + v.b0);
    EXPECT_EQ(v.b2, v.b0);
    // The gain at zero frequency must be 1. The denominator is a small difference of numbers near
    // 1 and 2, about 0.00135, so rounding in the coefficients weighs more here and the tolerance
    // is wider.
    EXPECT_NEAR((v.b0 + v.b1 + v.b2) / (1.0f + v.a1 + v.a2), 1.0f, 1e-3f);

    ButterworthLpf f;
    // The limit is 0.45 of the sample rate: 19,845 at 44,100 Hz and 21,600 at 48,000 Hz. A cutoff
    // of 20,000 is a valid setting but lies above the first, so the lane uses the limit.
    EXPECT_EQ(f.top(), 19845.0f);
    f.state.cutoff.set(20000.0f);
    ButterworthVoice lane;
    (void)f.tick_mut(lane, {1.0f, std::nullopt, std::nullopt}, kDt);
    EXPECT_EQ(lane.coefficient_cutoff, 19845.0f);
    // Far beyond the clamp of the modulation the limits hold.
    (void)f.tick_mut(lane, {1.0f, -1512.0f, std::nullopt}, kDt);
    EXPECT_EQ(lane.coefficient_cutoff, 1.0f);
    // Coefficients depend on the rate, so the flag that they are present is cleared, while the
    // signal memory goes on from where it was.
    f.set_sample_rate(48000.0f, std::span<ButterworthVoice>(&lane, 1));
    EXPECT_EQ(f.top(), 21600.0f);
    EXPECT_EQ(lane.has_coefficients, 0u);
    EXPECT_NE(lane.y1, 0.0f) << "memories stay";
}

TEST(Butterworth, CoefficientsFollowTheModulatedCutoffLazily) {
    ButterworthLpf f;
    const float base = f.state.cutoff.value;
    struct Case {
        float cutoff;
        std::optional<float> fm;
        float expected;
    };
    const Case cases[] = {
        {base, std::nullopt, base},
        {base * 1.0001f, std::nullopt, base},  // within 0.02 %: kept
        {base * 1.0003f, std::nullopt, base * 1.0003f},
        {base, 12.0f, base * 2.0f},
        {base, -24.0f, base / 4.0f},
    };
    // One lane runs through the cases in order, and the second needs the coefficients left by the
    // first: 1.0001 is a change of 0.01 % and keeps them, 1.0003 is one of 0.03 % and replaces
    // them. Modulation counts 12 units to the octave, so 12 doubles the cutoff and -24 quarters
    // it.
    ButterworthVoice lane;
    for (const auto& c : cases) {
        f.state.cutoff.set(c.cutoff);
        (void)f.tick_mut(lane, {0.5f, c.fm, std::nullopt}, kDt);
        EXPECT_EQ(lane.coefficient_cutoff, c.expected) << c.cutoff;
    }
}

TEST(Butterworth, SummedModulationCordsAndInertResonance) {
    auto run = [](float res, bool res_cord) {
        ModulePack<ButterworthLpf, 3, 1> m(ModuleId{1});
        m.set_param(ParamId{1}, ParamValue::F32{res});
        auto pool = pool_of({{}, {}, {}, {}});
        plug(m, 0, 0, pool);
        plug(m, 1, 1, pool);
        plug(m, 1, 2, pool);
        // The resonance cord carries 12 * 0.7 = 8.4 on top of a knob at 10, so a resonance that
        // reached the sound would show when the two runs are compared.
        if (res_cord) plug(m, 2, 1, pool, 0.7f);
        feed_out(m, 0, 3);
        pool.reset();
        put(pool, 0, 1, [](std::size_t r, std::size_t) { return r % 7 == 0 ? 1.0f : -0.25f; });
        put(pool, 1, 1, [](std::size_t, std::size_t) { return 12.0f; });
        put(pool, 2, 1, [](std::size_t, std::size_t) { return -12.0f; });
        m.pack_process_block(pool, 64, kDt, {});
        EXPECT_EQ(m.lanes()[0].coefficient_cutoff, 261.626f) << "+12 and -12 cancel";
        std::vector<float> out(pool.read({3}).begin(), pool.read({3}).begin() + 64);
        return out;
    };
    EXPECT_EQ(run(0.1f, false), run(10.0f, true));
}

using modules::clipper::Clipper;
using modules::clipper::Curve;

TEST(Clipper, CurvePairs) {
    struct Case {
        float knee, softness, in, out;
    };
    // Knee 1 with softness 0.5 is straight up to about 0.501, then bends into a ceiling of 1: 0.5
    // passes, 0.6 gives 0.593 and 2 gives 1. Knee 0.5 keeps rising; well past the bend the output
    // is the input raised to the slope, 4^0.41421 = 1.7757. Softness 0 turns the corner at once,
    // and knee 0 lets 50 through. The last two rows go beyond the ranges and behave like knee 1
    // with softness 1, and like knee 0.
    const Case cases[] = {
        {1.0f, 0.5f, 0.25f, 0.25f},      {1.0f, 0.5f, 0.5f, 0.5f},        {1.0f, 0.5f, 0.6f, 0.59300935f},
        {1.0f, 0.5f, 1.0f, 0.84139514f}, {1.0f, 0.5f, 2.0f, 1.0f},        {1.0f, 0.5f, 10.0f, 1.0f},
        {1.0f, 0.5f, -4.0f, -1.0f},      {0.5f, 0.5f, 1.0f, 0.90378684f}, {0.5f, 0.5f, 2.0f, 1.3325721f},
        {0.5f, 0.5f, 4.0f, 1.7757484f},  {0.5f, 0.5f, 16.0f, 3.1532822f}, {0.0f, 0.7f, 50.0f, 50.0f},
        {1.0f, 0.0f, 0.9f, 0.9f},        {1.0f, 0.0f, 1.0f, 1.0f},        {1.0f, 0.0f, 1.5f, 1.0f},
        {1.0f, 0.0f, 8.0f, 1.0f},        {1.0f, 1.0f, 0.25f, 0.25f},      {1.0f, 1.0f, 0.5f, 0.45890951f},
        {1.0f, 1.0f, 1.0f, 0.70794576f}, {1.0f, 1.0f, 4.0f, 1.0f},        {2.0f, 3.0f, 0.5f, 0.45890951f},
        {-1.0f, -1.0f, 7.0f, 7.0f},
    };
    for (const auto& c : cases) {
        const float y = Curve::of(c.knee, c.softness).apply(c.in);
        EXPECT_LE(ulps(y, c.out), 2) << c.knee << " " << c.softness << " " << c.in << " gave " << y;
    }
    const Curve d = Curve::of(1.0f, 0.5f);
    EXPECT_EQ(d.slope, 0.0f);
    EXPECT_EQ(d.depth, 0.99657845f);
    // The start of the bend is 2 to the power of minus the depth: 2^-0.99657845 = 0.5011872.
    EXPECT_LE(ulps(d.knee_start, 0.5011872f), 2);
    EXPECT_EQ(Curve::of(1.0f, 5.0f).depth, 1.9931569f);
    EXPECT_LE(ulps(Curve::of(0.5f, 0.5f).slope, 0.41421357f), 2);
    EXPECT_TRUE(std::isinf(Curve::of(0.0f, 0.5f).knee_start));
    EXPECT_EQ(Curve{}, (Curve{1.0f, 0.0f, std::numeric_limits<float>::infinity()}));
}

TEST(Clipper, PeaksOfTheBlockBecomeTheReading) {
    ModulePack<Clipper, 1, 1> m(ModuleId{1});
    m.resize_lanes({1, 2, 1});
    auto pool = pool_of({{1, 2, 1}, {1, 2, 1}});
    plug(m, 0, 0, pool);
    feed_out(m, 0, 1);
    pool.reset();
    // Each lane has one loud sample, one of them negative, so the peaks have to be magnitudes and
    // be kept apart by lane.
    put(pool, 0, 2, [](std::size_t r, std::size_t l) {
        if (r == 10) return l == 0 ? -0.2f : 0.7f;
        return 0.05f;
    });
    m.pack_process_block(pool, 64, kDt, {});
    EXPECT_EQ(pool.read_socket_live({1}), 2u);
    EXPECT_EQ(m.processor().spread(), (std::array<float, 2>{0.2f, 0.7f}));
    EXPECT_EQ(at(pool, 1, 10, 0), -0.2f) << "under the knee";
    EXPECT_EQ(at(pool, 1, 10, 1), Curve::of(1.0f, 0.5f).apply(0.7f));

    m.resize_lanes({1, 1, 1});
    m.clear_cords();
    auto one = pool_of({{}, {}});
    plug(m, 0, 0, one);
    feed_out(m, 0, 1);
    one.reset();
    put(one, 0, 1, [](std::size_t r, std::size_t) { return r == 3 ? 0.5f : 0.0f; });
    m.pack_process_block(one, 64, kDt, {});
    EXPECT_EQ(m.processor().spread(), (std::array<float, 2>{0.5f, 0.5f}));

    // Unwatched: nothing measured.
    m.processor().set_watch(true);
    m.pack_process_block(one, 64, kDt, {});
    EXPECT_EQ(m.processor().peaks[0], 0.0f);
    // Unplugged: no lanes, no peaks.
    m.processor().set_watch(false);
    m.clear_cords();
    feed_out(m, 0, 1);
    one.reset();
    m.pack_process_block(one, 64, kDt, {});
    EXPECT_EQ(one.read_socket_live({1}), 0u);
    EXPECT_EQ(m.processor().spread(), (std::array<float, 2>{0.0f, 0.0f}));
}

TEST(Clipper, ReadingsRecordOnlyWhileWatched) {
    Clipper c;
    c.size_view();
    auto pool = ViewBufferPool<float>::with_room(2, 2, 8);
    c.lanes_measured = 1;
    c.peaks = {0.5f};
    c.read_block(ReadingSpan{}, *pool);
    EXPECT_TRUE(c.readings.rows->holds_buffer());
    c.set_watch(true);
    EXPECT_FALSE(c.readings.rows->holds_buffer());
    c.read_block(ReadingSpan{}, *pool);
    EXPECT_FALSE(c.readings.rows->holds_buffer());
}

TEST(Headroom, RoomLeftUnderTheCeiling) {
    struct Case {
        float ceiling;
        std::optional<float> position;
        std::optional<float> modulation;
        float out;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The output is (ceiling - |position|) * modulation, with the room held at zero or more: (1 -
    // 0.3) * 0.5 = 0.35, and 1.2 against a ceiling of 1 gives 0. A missing position counts as 0,
    // so 0.6 * 0.8 = 0.48, while missing modulation silences the output. A NaN position also ends
    // in 0 instead of spreading.
    const Case cases[] = {
        {1.0f, 0.3f, 0.5f, 0.34999999f}, {1.0f, -0.3f, 0.5f, 0.34999999f},        {1.0f, 1.2f, 0.9f, 0.0f},
        {0.5f, 0.2f, 1.0f, 0.30000001f}, {0.6f, std::nullopt, 0.8f, 0.48000002f}, {1.0f, 0.1f, std::nullopt, 0.0f},
        {1.0f, nan, 0.7f, 0.0f},
    };
    for (const auto& c : cases) {
        modules::headroom::Headroom h;
        h.state.ceiling.set(c.ceiling);
        EXPECT_EQ(h.tick({c.position, c.modulation}, kDt)[0], c.out);
    }
    ModulePack<modules::headroom::Headroom, 2, 1> m(ModuleId{1});
    m.set_param(ParamId{0}, ParamValue::F32{1.5f});
    EXPECT_EQ(m.state().ceiling.value, 1.0f);
    m.set_param(ParamId{0}, ParamValue::F32{-1.0f});
    EXPECT_EQ(m.state().ceiling.value, 0.0f);
}

TEST(Headroom, PositionCordsSumWithTheirGains) {
    ModulePack<modules::headroom::Headroom, 2, 1> m(ModuleId{1});
    auto pool = pool_of({{}, {}, {}, {}});
    plug(m, 0, 0, pool, 1.0f);
    plug(m, 0, 1, pool, -0.5f);
    plug(m, 1, 2, pool);
    feed_out(m, 0, 3);
    pool.reset();
    put(pool, 0, 1, [](std::size_t, std::size_t) { return 0.4f; });
    put(pool, 1, 1, [](std::size_t, std::size_t) { return 0.2f; });
    put(pool, 2, 1, [](std::size_t, std::size_t) { return 1.0f; });
    m.pack_process_block(pool, 64, kDt, {});
    // Worked out in float like the cords' sum, so that the exact comparison holds: 0.4 - 0.1
    // leaves 0.3, and modulation at 1 passes the remaining 0.7.
    const float position = 0.4f * 1.0f + 0.2f * -0.5f;
    EXPECT_EQ(at(pool, 3, 5, 0), 1.0f - position);
    // Neither input live: nothing out.
    pool.reset();
    m.pack_process_block(pool, 64, kDt, {});
    EXPECT_EQ(pool.read_socket_live({3}), 0u);
}

using modules::delay::Delay;
using DelayPack = ModulePack<Delay, 4, 1>;

TEST(Delay, SoftClipValues) {
    // The values fit b(27 + b²) / (27 + 9b²): b = 1 gives 28 / 36 = 0.7778 and b = 3 gives exactly
    // 1. At 5 that formula would exceed 1, so the result is held there.
    const std::pair<float, float> cases[] = {{0.4f, 0.3819972f}, {1.0f, 0.77777779f}, {2.0f, 0.98412699f},
                                             {3.0f, 1.0f},       {5.0f, 1.0f},        {-0.5f, -0.46581197f}};
    for (const auto& [b, y] : cases) EXPECT_EQ(modules::delay::soft_clip(b), y) << b;
}

TEST(Delay, TimesFeedbackAndMixAfterModulation) {
    Delay d;
    struct Case {
        float time;
        std::optional<float> cv;
        float samples;
    };
    // The modulation counts octaves of time: +1 turns 0.25 s into 0.5 s, 22,050 samples. The 0.5
    // case expects 1.4142121, the value of fast_pow2 and not the true root. The last two are held
    // at the ends: 6 s becomes 4 s, and a time far below 1 ms becomes 1 ms.
    const Case cases[] = {
        {0.25f, std::nullopt, 11025.0f}, {0.25f, 1.0f, 22050.0f},
        {0.25f, -1.0f, 5512.5f},         {0.25f, 0.5f, 44100.0f * (0.25f * 1.4142121f)},
        {3.0f, 1.0f, 176400.0f},         {0.001f, -126.0f, 44100.0f * 0.001f},
    };
    for (const auto& c : cases) {
        d.state.delay_time.set(c.time);
        EXPECT_EQ(d.taps(c.cv, std::nullopt, std::nullopt).delay, c.samples) << c.time;
    }
    d.state.feedback.set(0.9f);
    // Modulation is added to the knob and the sum is then limited: 0.9 + 0.5 is held at 0.99,
    // which keeps the loop gain under 1.
    EXPECT_EQ(d.taps(std::nullopt, 0.5f, std::nullopt).feedback, 0.99f);
    EXPECT_EQ(d.taps(std::nullopt, -1.0f, std::nullopt).feedback, 0.0f);
    EXPECT_EQ(d.taps(std::nullopt, std::nullopt, 2.0f).mix, 1.0f);
    // The knob still stands at 0.001 s from the last case, which at 500 Hz is half a sample.
    d.sample_rate = 500.0f;
    EXPECT_EQ(d.taps(std::nullopt, std::nullopt, std::nullopt).delay, 1.0f) << "never below one sample";

    DelayPack m(ModuleId{1});
    m.set_param(ParamId{0}, ParamValue::F32{10.0f});
    m.set_param(ParamId{1}, ParamValue::F32{1.0f});
    EXPECT_EQ(m.state().delay_time.value, 4.0f);
    EXPECT_EQ(m.state().feedback.value, 0.99f);
    m.set_param(ParamId{0}, ParamValue::F32{0.0f});
    EXPECT_EQ(m.state().delay_time.value, 0.001f);
}

// Runs an impulse through a Delay module and answers the output samples up to `length`.
std::vector<float> impulse_response(DelayPack& m, std::size_t length) {
    auto pool = pool_of({{}, {}});
    plug(m, 0, 0, pool);
    feed_out(m, 0, 1);
    std::vector<float> out;
    // Whole blocks are run, so the answer can be longer than asked: 22,051 samples take 345
    // blocks, which is 22,080 samples.
    for (std::size_t block = 0; out.size() < length; ++block) {
        pool.reset();
        put(pool, 0, 1, [&](std::size_t r, std::size_t) { return block == 0 && r == 0 ? 1.0f : 0.0f; });
        m.pack_process_block(pool, 64, kDt, {});
        for (std::size_t r = 0; r < 64; ++r) out.push_back(at(pool, 1, r, 0));
    }
    return out;
}

TEST(Delay, ImpulseResponseThroughTheBlockLoops) {
    DelayPack m(ModuleId{1});
    modules::delay::prepare_lines(m, {1, 1, 1}, 44100.0f);
    const auto y = impulse_response(m, 33075 + 1);
    EXPECT_EQ(y[0], 0.5f);
    EXPECT_EQ(y[1], 0.0f);
    EXPECT_EQ(y[11025], 0.5f);
    // The first echo is the input itself at the wet share of 0.5. Later ones have gone through
    // feedback and soft clip: 0.5 * soft_clip(0.4 * 1) = 0.5 * 0.3819972 = 0.1909986, and the
    // third clips 0.4 * 0.3819972 in the same way.
    EXPECT_EQ(y[22050], 0.1909986f);
    EXPECT_EQ(y[33075], 0.075875007f);

    DelayPack plain(ModuleId{2});
    plain.set_toggle(vantel_core::param::ToggleId{0}, false);
    EXPECT_EQ(impulse_response(plain, 22051)[22050], 0.2f);

    // Dry/wet at 0 passes the input and still fills the line.
    DelayPack dry(ModuleId{3});
    dry.set_param(ParamId{2}, ParamValue::F32{0.0f});
    const auto d = impulse_response(dry, 11026);
    EXPECT_EQ(d[0], 1.0f);
    EXPECT_EQ(d[11025], 0.0f);
    EXPECT_TRUE(dry.processor().voices[0].cursor.mark.has_value());
}

TEST(Delay, StaysLiveWhileItsLineRings) {
    DelayPack m(ModuleId{1});
    modules::delay::prepare_lines(m, {1, 1, 1}, 500.0f);
    // Without feedback the impulse is in the line just once, with only zeros written after it. The
    // low rate keeps the line short: 4 s * 500 + 2 = 2,002 samples.
    m.set_param(ParamId{1}, ParamValue::F32{0.0f});
    EXPECT_EQ(m.processor().voices[0].line.size(), 2002u);
    auto pool = pool_of({{}, {}});
    plug(m, 0, 0, pool);
    feed_out(m, 0, 1);
    pool.reset();
    put(pool, 0, 1, [](std::size_t r, std::size_t) { return r == 0 ? 1.0f : 0.0f; });
    m.pack_process_block(pool, 64, kDt, {});
    EXPECT_EQ(m.live_lanes(), 1u);
    // Unplugged, the lane runs on until the head has passed its last non-zero sample.
    m.clear_cords();
    feed_out(m, 0, 1);
    std::size_t blocks = 0;
    while (m.live_lanes() != 0 && blocks < 100) {
        pool.reset();
        m.pack_process_block(pool, 64, kDt, {});
        EXPECT_EQ(pool.read_socket_live({1}), 1u);
        ++blocks;
    }
    // Together with the first block that makes 32 blocks, 2,048 samples, the smallest number of
    // whole blocks to cover the 2,002 of the line.
    EXPECT_EQ(blocks, 2002u / 64u) << "the echo rang once, then the line went quiet";
    // Silent and unplugged: nothing out, the line untouched, also with a modulation cord.
    plug(m, 1, 0, pool);
    pool.reset();
    put(pool, 0, 1, [](std::size_t, std::size_t) { return 0.3f; });
    const std::size_t head = m.processor().voices[0].cursor.head;
    m.pack_process_block(pool, 64, kDt, {});
    EXPECT_EQ(m.processor().voices[0].cursor.head, head);
}

// A wet-only Delay at `rate` that took an impulse one block of 64 samples ago.
buffer::BufferPool impulse_played(DelayPack& m, float rate) {
    modules::delay::prepare_lines(m, {1, 1, 1}, rate);
    // Wet only, so the impulse isn't heard directly and the loudest later sample is the echo.
    m.set_param(ParamId{2}, ParamValue::F32{1.0f});
    auto pool = pool_of({{}, {}});
    plug(m, 0, 0, pool);
    feed_out(m, 0, 1);
    pool.reset();
    put(pool, 0, 1, [](std::size_t r, std::size_t) { return r == 0 ? 1.0f : 0.0f; });
    m.pack_process_block(pool, 64, kDt, {});
    // The pack's cords name sockets by number, so the caller has to go on with a pool laid out
    // this way.
    return pool;
}

// Where the loudest sample of the next `within` samples lies, the input silent.
std::size_t echo_within(DelayPack& m, buffer::BufferPool& pool, std::size_t within) {
    std::vector<float> out;
    while (out.size() < within) {
        pool.reset();
        put(pool, 0, 1, [](std::size_t, std::size_t) { return 0.0f; });
        m.pack_process_block(pool, 64, kDt, {});
        for (std::size_t r = 0; r < 64; ++r) out.push_back(at(pool, 1, r, 0));
    }
    // The position counts from the start of this call, which is 64 samples after the impulse when
    // it follows impulse_played. The first of equal samples wins, so a silent output gives 0.
    return static_cast<std::size_t>(std::max_element(out.begin(), out.end()) - out.begin());
}

TEST(Delay, RetimingKeepsAPendingEchoInSeconds) {
    DelayPack m(ModuleId{1});
    auto pool = impulse_played(m, 44100.0f);
    // 64 samples at 44.1 kHz gone; the echo is due 0.25 s after the impulse.
    modules::delay::prepare_lines(m, {1, 1, 1}, 48000.0f);
    EXPECT_EQ(m.processor().voices[0].line.size(), 192002u);
    // 0.25 s is 12,000 samples at the new rate, of which 64 * 48000 / 44100 = 69.66, cut to 69,
    // have passed. That leaves 11,931, and the tolerance of one sample allows for the cut
    // fraction.
    const std::size_t due = 12000 - static_cast<std::size_t>(64.0 * 48000.0 / 44100.0);
    EXPECT_NEAR(static_cast<double>(echo_within(m, pool, due + 64)), static_cast<double>(due), 1.0);
    // The same rate again changes nothing.
    const float* line = m.processor().voices[0].line.data();
    modules::delay::prepare_lines(m, {1, 1, 1}, 48000.0f);
    EXPECT_EQ(m.processor().voices[0].line.data(), line);
}

TEST(Delay, LinesMadeAheadAreSwappedInWithTheirEchoes) {
    // The same rate and more lanes: the echo stays in the line it was written to.
    DelayPack same(ModuleId{1});
    auto pool = impulse_played(same, 44100.0f);
    const float* line = same.processor().voices[0].line.data();
    auto lines = modules::delay::fresh_lines(3, 44100.0f);
    std::vector<modules::delay::DelayVoice> old;
    {
        // The guard has its own scope so that it counts only the adoption. The new lines are made
        // before it and the replaced ones are handed back in old, so both allocating and freeing
        // fall to the caller.
        AllocationGuard guard;
        old = modules::delay::adopt_lines(same, std::move(lines));
        EXPECT_EQ(guard.allocations(), 0u);
        EXPECT_EQ(guard.frees(), 0u);
    }
    ASSERT_EQ(same.processor().voices.size(), 3u);
    EXPECT_EQ(same.processor().voices[0].line.data(), line);
    ASSERT_EQ(old.size(), 1u);
    // The line in use was kept, so what comes back is the silent one made for lane 0.
    EXPECT_TRUE(std::all_of(old[0].line.begin(), old[0].line.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(echo_within(same, pool, 11100), 11025u - 64u);

    // Another rate: the echo is resampled into the new line and keeps its time in seconds.
    DelayPack faster(ModuleId{2});
    auto faster_pool = impulse_played(faster, 44100.0f);
    lines = modules::delay::fresh_lines(1, 48000.0f);
    std::vector<modules::delay::DelayVoice> resampled_away;
    {
        AllocationGuard guard;
        resampled_away = modules::delay::adopt_lines(faster, std::move(lines));
        EXPECT_EQ(guard.allocations(), 0u);
        EXPECT_EQ(guard.frees(), 0u);
    }
    EXPECT_EQ(faster.processor().voices[0].line.size(), 192002u);
    EXPECT_EQ(faster.processor().sample_rate, 48000.0f);
    const std::size_t due = 12000 - static_cast<std::size_t>(64.0 * 48000.0 / 44100.0);
    EXPECT_NEAR(static_cast<double>(echo_within(faster, faster_pool, due + 64)), static_cast<double>(due), 1.0);
}

TEST(Delay, LinesStayWithinTheBudgetAndWorkersNeitherAllocateNorFree) {
    EXPECT_EQ(modules::delay::line_length(44100.0f), 176402u);
    EXPECT_EQ(modules::delay::line_length(96000.0f), 384002u);
    EXPECT_EQ(modules::delay::lanes_within_budget(44100.0f), 95u);
    DelayPack m(ModuleId{1});
    // The budget limits the lines, not the lanes: 200 are asked for, 95 get a voice and the pack
    // still has room for 200.
    modules::delay::prepare_lines(m, {1, 200, 1}, 44100.0f);
    EXPECT_EQ(m.processor().voices.size(), 95u);
    EXPECT_EQ(m.lane_capacity(), 200u);

    auto pool = pool_of({{1, 200, 1}, {1, 200, 1}});
    plug(m, 0, 0, pool);
    feed_out(m, 0, 1);
    pool.reset();
    put(pool, 0, 200, [](std::size_t, std::size_t) { return 1.0f; });
    {
        AllocationGuard guard;
        m.pack_process_block(pool, 64, kDt, {});
        // Lanes dropped and brought back on a worker keep their lines asleep.
        m.resize_lanes({1, 50, 1});
        m.resize_lanes({1, 200, 1});
        m.set_sample_rate(96000.0f);
        EXPECT_EQ(guard.frees(), 0u);
    }
    EXPECT_EQ(at(pool, 1, 0, 0), 0.5f);
    EXPECT_EQ(at(pool, 1, 0, 150), 0.5f) << "a lane past the budget passes the dry share";
    // Lane 60 has a line, being under 95, and was dropped by the resize to 50, so its mark shows
    // whether the return cleared it.
    EXPECT_FALSE(m.processor().voices[60].cursor.mark.has_value()) << "a lane brought back starts silent";
}

}  // namespace
