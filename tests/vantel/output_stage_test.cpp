#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "vantel/engine/run/output_stage.hpp"

using namespace vantel::engine::output;

TEST(Decimator, TapsMatchTheDesign) {
    const auto& h = decimator_taps();
    EXPECT_FLOAT_EQ(h[42], 0.43999964f);
    EXPECT_NEAR(h[0], 2.02202009e-05f, 1e-11f);
    EXPECT_FLOAT_EQ(h[41], 0.312021703f);
    EXPECT_LT(std::fabs(h[17]), 1e-12f);
    float sum = 0.0f;
    for (std::size_t m = 0; m < kTaps; ++m) {
        EXPECT_EQ(h[m], h[84 - m]);
        sum += h[m];
    }
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
}

namespace {

// Renders `blocks` output sub-blocks of a tone at `freq` (in cycles per engine sample) through
// a 2x stage and returns the device frames of the left channel.
std::vector<float> run_tone(double freq, int blocks, std::size_t r = 128) {
    OutputStage st(true);
    std::vector<float> out, dev(2 * r);
    std::size_t n = 0;
    for (int b = 0; b < blocks; ++b) {
        auto mix = st.mix();
        for (std::size_t i = 0; i < 2 * r; ++i, ++n) {
            const float v = static_cast<float>(std::cos(2.0 * M_PI * freq * double(n)));
            mix[2 * i] = v;
            mix[2 * i + 1] = v;
        }
        st.fill(dev, r, true);
        for (std::size_t k = 0; k < r; ++k) out.push_back(dev[2 * k]);
    }
    return out;
}

double peak_after(const std::vector<float>& v, std::size_t skip) {
    double p = 0.0;
    for (std::size_t i = skip; i < v.size(); ++i) p = std::max(p, std::fabs(double(v[i])));
    return p;
}

}  // namespace

TEST(Decimator, PassesDcAndStopsAboveTheDeviceNyquist) {
    EXPECT_NEAR(peak_after(run_tone(0.0, 8), 200), 1.0, 1e-5);
    // 0.3 of the engine rate is 0.6 of the device rate: above the device's Nyquist.
    const double stop = peak_after(run_tone(0.3, 16), 200);
    EXPECT_LT(20.0 * std::log10(stop), -86.0);
    // Well inside the pass band the gain stays near 1 (measured as RMS: the samples need not
    // land on the crests).
    const std::vector<float> pass = run_tone(0.05, 16);
    double sq = 0.0;
    for (std::size_t i = 200; i < pass.size(); ++i) sq += double(pass[i]) * pass[i];
    EXPECT_NEAR(std::sqrt(2.0 * sq / double(pass.size() - 200)), 1.0, 0.01);
}

TEST(OutputStage, FadesAroundAnOversamplingSwitch) {
    const std::size_t r = 64;
    OutputStage st(false);
    std::vector<float> dev(2 * r);
    auto fill_ones = [&](std::size_t frames) {
        auto mix = st.mix();
        std::fill(mix.begin(), mix.begin() + 2 * frames, 1.0f);
    };
    st.request_oversampling(1);
    fill_ones(r);
    EXPECT_TRUE(st.fill(dev, r, true));
    EXPECT_FLOAT_EQ(dev[0], float(r - 1) / float(r));
    EXPECT_EQ(dev[2 * (r - 1)], 0.0f);
    EXPECT_TRUE(st.oversampling());
    EXPECT_EQ(st.fade(), Fade::In);

    fill_ones(2 * r);
    EXPECT_FALSE(st.fill(dev, r, true));
    EXPECT_EQ(st.fade(), Fade::Steady);
    // The filter starts from a zero history: the first output is the tail of the taps only.
    EXPECT_LT(dev[0], 1.0f / float(r));

    // Without an output socket the switch happens at once and the next block settles.
    st.request_oversampling(0);
    EXPECT_TRUE(st.fill(dev, r, false));
    EXPECT_FALSE(st.oversampling());
    EXPECT_EQ(st.fade(), Fade::In);
    EXPECT_FALSE(st.fill(dev, r, false));
    EXPECT_EQ(st.fade(), Fade::Steady);
    EXPECT_EQ(dev[0], 0.0f);
}

TEST(OutputStage, MuteSilencesTheDeviceButNotTheMeter) {
    const std::size_t r = 64;
    OutputStage st(false);
    std::vector<float> dev(2 * r);
    auto mix = st.mix();
    for (std::size_t i = 0; i < r; ++i) mix[2 * i] = mix[2 * i + 1] = 0.5f;
    st.set_mute(true);
    st.fill(dev, r, true);
    EXPECT_EQ(dev[10], 0.0f);
    st.account(0, r, true);
    Level l = st.take_level();
    EXPECT_FLOAT_EQ(l.peak_left, 0.5f);
    EXPECT_FLOAT_EQ(l.rms_right, 0.5f);
    Level empty = st.take_level();
    EXPECT_EQ(empty.rms_left, 0.0f);
}

TEST(OutputStage, MetersOnlyTheFramesAskedAndPassesOverNaN) {
    OutputStage st(false);
    auto mix = st.mix();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Frames 0 and 1 lie outside the range metered; -3 on the left is louder than anything in it.
    const float frames[][2] = {{-3.0f, 9.0f}, {7.0f, 7.0f}, {0.5f, nan}, {-0.0f, -2.0f}, {nan, 0.25f}, {-1.5f, 1.0f}};
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        mix[2 * i] = frames[i][0];
        mix[2 * i + 1] = frames[i][1];
    }
    st.account(2, 6, true);
    st.account(0, 3, false);  // no output socket: counts frames, meters nothing
    const Level l = st.take_level();
    EXPECT_EQ(l.peak_left, 1.5f);
    EXPECT_EQ(l.peak_right, 2.0f);
    // A NaN sample makes its channel's power NaN, as it always has.
    EXPECT_TRUE(std::isnan(l.rms_right));
    EXPECT_TRUE(std::isnan(l.rms_left));
    st.account(3, 4, true);
    const Level quiet = st.take_level();
    EXPECT_EQ(quiet.peak_left, 0.0f);
    EXPECT_EQ(quiet.rms_right, 2.0f);
    // An odd count of frames, the loudest last.
    mix[12] = 4.0f;
    mix[13] = -8.0f;
    st.account(4, 7, true);
    const Level last = st.take_level();
    EXPECT_EQ(last.peak_left, 4.0f);
    EXPECT_EQ(last.peak_right, 8.0f);
}

TEST(OutputStage, MetersEveryFrameOnceAcrossBlocksOfAnyLength) {
    // Blocks of odd and even lengths, starting mid-pair: each frame is squared and weighed for
    // the peak once, on its own channel, as a frame-by-frame sum gives.
    OutputStage st(false);
    auto mix = st.mix();
    constexpr std::size_t n = 64;
    for (std::size_t i = 0; i < n; ++i) {
        mix[2 * i] = i % 7 == 0 ? 3000.0f : 1e-5f * static_cast<float>(i + 1);
        mix[2 * i + 1] = i % 5 == 2 ? -1e-6f * static_cast<float>(i) : 4096.5f - static_cast<float>(i);
    }
    for (const auto& [a, b] :
         {std::pair<std::size_t, std::size_t>{0, 5}, {5, 6}, {6, 40}, {40, 42}, {42, 45}, {45, 64}})
        st.account(a, b, true);
    double left = 0.0, right = 0.0;
    float peak_left = 0.0f, peak_right = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        left += double(mix[2 * i]) * double(mix[2 * i]);
        right += double(mix[2 * i + 1]) * double(mix[2 * i + 1]);
        peak_left = std::max(peak_left, std::fabs(mix[2 * i]));
        peak_right = std::max(peak_right, std::fabs(mix[2 * i + 1]));
    }
    const Level l = st.take_level();
    EXPECT_EQ(l.rms_left, static_cast<float>(std::sqrt(left / double(n))));
    EXPECT_EQ(l.rms_right, static_cast<float>(std::sqrt(right / double(n))));
    EXPECT_EQ(l.peak_left, peak_left);
    EXPECT_EQ(l.peak_right, peak_right);
}
