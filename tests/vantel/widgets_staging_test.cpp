/*
 * Exercises the staging containers, which hold timestamped readings, sample batches and playhead
 * rows until the moment they are heard. Each test pushes data stamped relative to a common start
 * time, then asks for what is due by passing a current time and a delay, so nothing depends on the
 * real clock. The checks centre on exact boundaries: what half a second of history keeps, how much
 * of a batch is due, and when a drained buffer counts as spare. Rate multiples and the queue that
 * drops popped storage are covered by plain value checks.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel/widgets/staging.hpp"

using namespace std::chrono_literals;
using vantel::widgets::staging::AudibleReadings;
using vantel::widgets::staging::AudibleSeries;
using vantel::widgets::staging::Clock;
using vantel::widgets::staging::LanePlayheads;
using vantel::widgets::staging::rate_multiple;

namespace {

// Ten seconds past the clock's epoch, so a time slightly earlier, such as t0 - 1ms, still lies
// after the epoch.
const Clock::time_point t0 = Clock::time_point{} + 10s;

// Wraps plain values as a block with no pool behind them. Row i is stamped start + i * period, and
// width is the number of values in a row.
template <class T>
vantel_dsp::BlockRows<T> rows(std::vector<T> values, Clock::time_point start, Clock::duration period = 10ms,
                              std::uint64_t width = 1) {
    return {vantel_dsp::Pooled<T>(std::move(values), nullptr), {start, period}, width};
}

// Each sample equals its own index, so the last value handed out also tells how many were: 239
// after 240 samples.
std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i);
    return v;
}

const auto same = [](float s) { return s; };

}  // namespace

TEST(Staging, ReadingsHalfASecondOlderThanTheNewestStayAndOlderOnesGo) {
    AudibleReadings<float> r;
    r.push(rows<float>({1, 2, 3, 4, 5, 6, 7}, t0, 100ms));
    // The newest is at 600 ms: the one at 100 ms is exactly 0.5 s older and stays.
    EXPECT_EQ(r.size(), 6u);
    EXPECT_EQ(r.staged().front().at, t0 + 100ms);
    EXPECT_EQ(r.staged().back().period, 100ms);
    // This reading lands 1 ns past 700 ms, which moves the cutoff to 200 ms + 1 ns. The reading at
    // 200 ms misses it by that nanosecond, so 300 ms becomes the front.
    r.push(rows<float>({8}, t0 + 600ms + 100ms + 1ns));
    EXPECT_EQ(r.staged().front().at, t0 + 300ms);
}

TEST(Staging, ABlockOfWiderRowsIsNotOneReading) {
    AudibleReadings<float> r;
    EXPECT_FATAL(r.push(rows<float>({1, 2}, t0, 10ms, 2)), "a row of 2 values is not one reading");
}

TEST(Staging, HeardInterpolatesHalfwayAndAnswersNoneBeforeAnythingIsDue) {
    AudibleReadings<float> r;
    r.push(rows<float>({10.0f, 20.0f}, t0));
    const auto lerp = [](float a, float b, float f) { return a + (b - a) * f; };
    EXPECT_EQ(r.heard(t0 - 1ms, 0ms, lerp), std::nullopt);
    // The delay is taken off the time first: 25 ms - 20 ms = 5 ms, halfway between the readings at
    // 0 and 10 ms, so 10 and 20 blend to 15.
    EXPECT_FLOAT_EQ(*r.heard(t0 + 25ms, 20ms, lerp), 15.0f);
    // A rule that keeps the last reading (another slot, say).
    EXPECT_FLOAT_EQ(*r.heard(t0 + 5ms, 0ms, [](float a, float, float) { return a; }), 10.0f);
    // Past the last reading it stays shown.
    EXPECT_FLOAT_EQ(*r.heard(t0 + 1s, 0ms, lerp), 20.0f);
}

TEST(Staging, ASeriesHandsOutWhatIsHeardAndRecyclesItsBuffer) {
    AudibleSeries<float> s;
    const std::vector<float> source = ramp(480);
    s.push(std::span<const float>(source), same, t0, 48'000.0f);
    std::vector<float> out;
    const auto take = [&out](float v) { out.push_back(v); };
    // Earlier than every batch: nothing.
    s.release(t0 - 1ms, 0ms, take);
    EXPECT_TRUE(out.empty());
    // 5 ms at 48 kHz is 240 samples, indices 0 to 239. The rest of the batch stays staged for the
    // next release.
    s.release(t0 + 5ms, 0ms, take);
    ASSERT_EQ(out.size(), 240u);
    EXPECT_EQ(out.back(), 239.0f);
    s.release(t0 + 20ms, 0ms, take);
    ASSERT_EQ(out.size(), 480u);
    EXPECT_EQ(out.back(), 479.0f);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.spare(), 1u);
    // An empty push stages nothing and keeps the buffer spare.
    s.push(std::span<const float>(), same, t0, 48'000.0f);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.spare(), 1u);
}

TEST(Staging, ASeriesPrunesBatchesStartedMoreThanHalfASecondBefore) {
    AudibleSeries<float> s;
    const std::vector<float> one{1.0f};
    // At a rate of 1 each single-sample batch lasts a second, yet pruning goes by its start. The
    // push at 600 ms puts the cutoff at 100 ms, so the batch 1 ns earlier goes and the one exactly
    // on it stays.
    for (const auto at : {t0, t0 + 100ms - 1ns, t0 + 100ms}) s.push(std::span<const float>(one), same, at, 1.0f);
    s.push(std::span<const float>(one), same, t0 + 600ms, 1.0f);
    ASSERT_EQ(s.batches().size(), 2u);
    EXPECT_EQ(s.batches().front().start, t0 + 100ms);
    EXPECT_EQ(s.spare(), 2u);
}

TEST(Staging, ASeriesOfAHugeRateSaturatesInsteadOfWrapping) {
    AudibleSeries<float> s;
    const std::vector<float> source = ramp(4);
    s.push(std::span<const float>(source), same, t0, std::numeric_limits<float>::max());
    std::size_t taken = 0;
    // A thousand seconds at the largest float rate is far more samples than a count can hold; the
    // result must still be the batch's four.
    s.release(t0 + 1000s, 0ms, [&taken](float) { ++taken; });
    EXPECT_EQ(taken, 4u);
}

TEST(Staging, LanePlayheadsShowTheLatestDueRowAndRecycleTheOthers) {
    LanePlayheads<int> p;
    const std::vector<int> first{1, 1}, second{2, 2}, third{3, 3};
    p.push(first, t0);
    p.push(second, t0 + 10ms);
    p.push(third, t0 + 20ms);
    p.service(t0 + 15ms, 0ms);
    EXPECT_EQ(std::vector<int>(p.current().begin(), p.current().end()), second);
    // A row is due at its exact time, not only after it.
    p.service(t0 + 20ms, 0ms);
    EXPECT_EQ(std::vector<int>(p.current().begin(), p.current().end()), third);
    EXPECT_EQ(p.spare(), 3u);
}

TEST(Staging, RateMultiples) {
    // The steps sit at 1.5 and 3 times 44.1 kHz (66,150 and 132,300), and the boundary itself
    // takes the higher multiple. Zero, negative and NaN rates fall back to 1.
    const std::pair<float, std::size_t> cases[] = {{44'100.0f, 1}, {48'000.0f, 1}, {66'149.0f, 1},    {66'150.0f, 2},
                                                   {88'200.0f, 2}, {96'000.0f, 2}, {132'300.0f, 4},   {192'000.0f, 4},
                                                   {0.0f, 1},      {-5.0f, 1},     {std::nanf(""), 1}};
    for (const auto& [rate, multiple] : cases) EXPECT_EQ(rate_multiple(rate), multiple) << rate;
}

TEST(Staging, AQueueKeepsItsOrderWhenItCutsOffWhatWasPopped) {
    vantel::widgets::staging::Queue<int> q;
    for (int i = 0; i < 100; ++i) q.push_back(i);
    for (int i = 0; i < 70; ++i) q.pop_front();  // past 64 popped and half the list: cut off
    // Pushing after the cut checks that indices count from the first live element: 105 pushed less
    // 70 popped leaves 35, so q[34] is 104.
    for (int i = 100; i < 105; ++i) q.push_back(i);
    ASSERT_EQ(q.size(), 35u);
    EXPECT_EQ(q.front(), 70);
    EXPECT_EQ(q[34], 104);
    EXPECT_EQ(q.back(), 104);
    EXPECT_EQ(std::vector<int>(q.begin(), q.end()).front(), 70);
    while (!q.empty()) q.pop_front();
    q.push_back(7);
    EXPECT_EQ(q.front(), 7) << "an emptied queue starts again from its storage's start";
    EXPECT_EQ(q.size(), 1u);
}
