// Loop windows, bit depths and the waveform overview.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/sample/data.hpp"
#include "vantel_dsp/sample/mipmap.hpp"
#include "vantel_dsp/sample/sample_fixtures.hpp"

namespace {
using namespace vantel_dsp::sample::data;
using vantel_dsp::sample::mipmap::WaveformMipmap;
using sample_fixtures::counting;

// The frame numbers of a loop's 24-frame window (values are frame * 10 on channel 0).
std::vector<int> window_frames(const SampleData& s, const SampleLoop& l) {
    // Channel 0 of frame f holds f * 10, so dividing by ten gives the frame number back without
    // loss. l.window counts frames, so it is multiplied by the channel count to index the
    // interleaved values.
    std::vector<int> out;
    for (std::uint64_t k = 0; k < kWindowFrames; ++k)
        out.push_back(static_cast<int>(s.samples[(l.window + k) * s.channels] / 10.0f));
    return out;
}

// Builds a 200-frame mono sample with one loop and returns the last 8 frames of its window. The
// first 16 lead up to the loop's last frame, so index 16 is the first one played after the end.
std::vector<int> continuation(std::uint64_t start, std::uint64_t end, LoopMode mode) {
    SampleData s = counting(200);
    s.loop = SampleLoop{start, end, 0, mode};
    s.add_loop_window();
    const auto w = window_frames(s, *s.loop);
    return {w.begin() + 16, w.end()};
}

TEST(SampleData, LoopWindowsContinueAsLoopedPlaybackWould) {
    struct Case {
        std::uint64_t start, end;
        LoopMode mode;
        std::vector<int> after;
    };
    // The loop end is exclusive. A ping-pong over 100..110 turns at 109 without playing it twice,
    // so 108 comes next; over two frames it alternates, and over one frame it has nowhere to go
    // and repeats 100. A forward loop of 100..103 plays 102 and then jumps back to 100.
    const Case cases[] = {
        {100, 110, LoopMode::PingPong, {108, 107, 106, 105, 104, 103, 102, 101}},
        {100, 102, LoopMode::PingPong, {100, 101, 100, 101, 100, 101, 100, 101}},
        {100, 101, LoopMode::PingPong, {100, 100, 100, 100, 100, 100, 100, 100}},
        {100, 101, LoopMode::Forward, {100, 100, 100, 100, 100, 100, 100, 100}},
        {100, 103, LoopMode::Forward, {100, 101, 102, 100, 101, 102, 100, 101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end - c.start);
        EXPECT_EQ(continuation(c.start, c.end, c.mode), c.after);
    }
}

TEST(SampleData, LeadInRepeatsFrameZeroBeforeTheStart) {
    SampleData s = counting(50);
    // The window starts 16 frames before the loop's end, here at 10 - 16 = -6. Positions -6 to -1
    // are clamped to frame 0, which with frame 0 itself makes seven zeros before the first 1.
    s.loop = SampleLoop{2, 10, 0, LoopMode::Forward};
    s.add_loop_window();
    const auto w = window_frames(s, *s.loop);
    // Positions -6 .. 9, then the loop's start again.
    EXPECT_EQ(std::vector<int>(w.begin(), w.begin() + 8), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1}));
    // Index 15 is the loop's last frame, 10 - 1, and index 16 the first one after the jump back to
    // frame 2.
    EXPECT_EQ(w[15], 9);
    EXPECT_EQ(w[16], 2);
}

TEST(SampleData, BothLoopsGetWindowsInOrderAndFramesStay) {
    SampleData s = counting(1000, 2);
    s.loop = SampleLoop{10, 500, 0, LoopMode::Forward};
    s.sustain_loop = SampleLoop{100, 200, 0, LoopMode::PingPong};
    s.add_loop_window();
    // The windows go after the 1000 real frames, the loop's first and the sustain loop's 24 frames
    // later. In values that is (1000 + 24 + 24) * 2 = 2096.
    EXPECT_EQ(s.loop->window, 1000u);
    EXPECT_EQ(s.sustain_loop->window, 1024u);
    EXPECT_EQ(s.samples.size(), 2096u);
    // The frame count leaves the appended windows out, so code that goes by it does not read them
    // as audio.
    EXPECT_EQ(s.frames, 1000u);
    // The second channel follows its frame.
    EXPECT_EQ(s.samples[1000 * 2 + 1], 484 * 10 + 1);

    SampleData plain = counting(30);
    // Without a loop there is nothing to append, and the values stay as they were.
    plain.add_loop_window();
    EXPECT_EQ(plain.samples.size(), 30u);
}

TEST(SampleData, BitDepthsClassAndSaveAsBitCounts) {
    // A bit count is taken up to the next depth that can hold it: 12 becomes I16 and 17 becomes
    // I24. Zero falls to I8, and whatever lies above 24 becomes F32, even 40.
    EXPECT_EQ(from_bits(0), BitDepth::I8);
    EXPECT_EQ(from_bits(8), BitDepth::I8);
    EXPECT_EQ(from_bits(12), BitDepth::I16);
    EXPECT_EQ(from_bits(17), BitDepth::I24);
    EXPECT_EQ(from_bits(25), BitDepth::F32);
    EXPECT_EQ(from_bits(40), BitDepth::F32);
    // The scale is 2^23, the magnitude of the lowest signed 24-bit value. A float depth has no
    // such scale, and asking for one is fatal, so callers must rule out F32 first.
    EXPECT_EQ(integer_scale(BitDepth::I24), 8388608);
    EXPECT_FATAL(integer_scale(BitDepth::F32), "no integer scale for F32");

    // Reading goes through the same rounding, so the text 12 is written back as 16: the class
    // survives a save, the odd bit count does not.
    auto twelve = vantel_core::notation::from_text<BitDepth>("12");
    ASSERT_TRUE(twelve.ok());
    EXPECT_EQ(*twelve, BitDepth::I16);
    EXPECT_EQ(vantel_core::notation::to_compact(*twelve).value(), "16");
    EXPECT_FALSE(vantel_core::notation::from_text<LoopMode>("Backward").ok());
}

TEST(SampleData, ValueCountsAreCheckedWithoutOverflow) {
    EXPECT_EQ(checked_values(1000, 2), 2000u);
    // The limit itself is still accepted; one value more gives an empty result.
    EXPECT_EQ(checked_values(kMaxValues, 1), kMaxValues);
    EXPECT_FALSE(checked_values(kMaxValues + 1, 1));
    EXPECT_FALSE(checked_values(std::uint64_t{1} << 40, 2));
    // This product does not fit in 64 bits, so the check can't rely on multiplying first and
    // comparing afterwards.
    EXPECT_FALSE(checked_values(~std::uint64_t{0}, 255));
}

TEST(WaveformMipmap, BucketsFollowTheFrameCount) {
    struct Case {
        std::uint64_t frames;
        std::size_t buckets;
        std::uint64_t last_len;
    };
    // The expected numbers fit a bucket length of frames / 512 rounded down, and at least 1. So
    // 1023 frames still give one bucket per frame, 1024 give 512 buckets of 2, and 100000 give
    // buckets of 195: 512 full ones cover 99840 frames and a 513th holds the remaining 160.
    for (const Case& c : {Case{100, 100, 1}, Case{1023, 1023, 1}, Case{1024, 512, 2}, Case{100000, 513, 160}}) {
        SCOPED_TRACE(c.frames);
        // A ramp: each bucket's max is its last frame, its min its first.
        std::vector<float> v(c.frames);
        for (std::uint64_t f = 0; f < c.frames; ++f) v[f] = static_cast<float>(f);
        const auto m = WaveformMipmap::build(v.data(), v.size(), 1, c.frames);
        ASSERT_EQ(m.levels.size(), 1u);
        ASSERT_EQ(m.levels[0].size(), c.buckets);
        const auto& last = m.levels[0].back();
        // The ramp rises by one per frame, so max - min + 1 counts the frames in the bucket. The
        // values stay below 2^24 and are therefore exact as floats.
        EXPECT_EQ(last.max - last.min + 1, static_cast<float>(c.last_len));
        EXPECT_EQ(last.max, static_cast<float>(c.frames - 1));
    }
}

TEST(WaveformMipmap, ChannelMeansNormalisedRmsAndSilence) {
    // The channels are averaged before anything is measured: frame 0 gives (1 - 1) / 2 = 0 and
    // frame 1 gives 0.5. RMS is then scaled by the loudest bucket, so the 0.5 bucket reads 1 and
    // the cancelled one 0.
    const std::vector<float> stereo{1.0f, -1.0f, 0.5f, 0.5f};
    const auto m = WaveformMipmap::build(stereo.data(), stereo.size(), 2, 2);
    EXPECT_EQ(m.levels[0][0].min, 0.0f);
    EXPECT_EQ(m.levels[0][1].max, 0.5f);
    EXPECT_EQ(m.levels[0][1].rms, 1.0f);
    EXPECT_EQ(m.levels[0][0].rms, 0.0f);

    // The loudest bucket has an RMS of 0.25, so 0.0625 reads as 0.25 after scaling. The NaN frame
    // must not spoil that peak, or the other two buckets would be lost with it.
    const std::vector<float> quiet{0.25f, 0.0625f, std::numeric_limits<float>::quiet_NaN()};
    const auto q = WaveformMipmap::build(quiet.data(), quiet.size(), 1, 3);
    EXPECT_EQ(q.levels[0][0].rms, 1.0f);
    EXPECT_EQ(q.levels[0][1].rms, 0.25f);
    EXPECT_TRUE(std::isinf(q.levels[0][2].min));  // a NaN leaves the bounds alone

    // Here the loudest RMS is 0, and scaling by it would give 0 / 0, a NaN. Silent buckets have to
    // read as plain zeros.
    const std::vector<float> silence(8, 0.0f);
    const auto quiet_map = WaveformMipmap::build(silence.data(), 8, 1, 8);
    for (const auto& b : quiet_map.levels[0]) {
        EXPECT_EQ(b.rms, 0.0f);
        EXPECT_EQ(b.max, 0.0f);
    }
    // No frames still give one level, an empty one, so levels[0] can be read without a check; the
    // null pointer goes with a count of 0.
    const auto none = WaveformMipmap::build(nullptr, 0, 1, 0);
    ASSERT_EQ(none.levels.size(), 1u);
    EXPECT_TRUE(none.levels[0].empty());
}

// A mono sample takes a reading of its own; doubling every frame into two equal channels goes
// through the channel mean, and the two overviews must agree to the bit, negative zeros and NaNs
// included.
TEST(WaveformMipmap, MonoMatchesTheChannelMeanBitForBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> mono{-0.0f, -0.0f, 0.0f, -0.5f, nan, 0.25f, -0.0f, 1.0f};
    for (int f = 0; f < 3000; ++f) mono.push_back(static_cast<float>((f * 37) % 255 - 128) / 128.0f);
    std::vector<float> doubled;
    for (const float v : mono) doubled.insert(doubled.end(), {v, v});
    // Three frames hold nothing but zeros of both signs, eight add the NaN and the larger values
    // with one frame per bucket, and the full 3008 frames put several frames in a bucket.
    for (const std::uint64_t frames : {std::uint64_t{3}, std::uint64_t{8}, std::uint64_t{mono.size()}}) {
        SCOPED_TRACE(frames);
        const auto one = WaveformMipmap::build(mono.data(), mono.size(), 1, frames);
        const auto two = WaveformMipmap::build(doubled.data(), doubled.size(), 2, frames);
        ASSERT_EQ(one.levels[0].size(), two.levels[0].size());
        for (std::size_t b = 0; b < one.levels[0].size(); ++b) {
            const auto& x = one.levels[0][b];
            const auto& y = two.levels[0][b];
            // Bits are compared because == takes -0 and +0 as equal and a NaN as unequal to
            // itself, which would hide one difference and invent another.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(x.min), std::bit_cast<std::uint32_t>(y.min)) << b;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(x.max), std::bit_cast<std::uint32_t>(y.max)) << b;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(x.rms), std::bit_cast<std::uint32_t>(y.rms)) << b;
        }
    }
    // The sum's +0 stands for a stored -0 in the mono reading too.
    const auto zeros = WaveformMipmap::build(mono.data(), mono.size(), 1, 2);
    EXPECT_FALSE(std::signbit(zeros.levels[0][0].min));
}

// The overview is built when first asked for. Asked late (loop windows appended, the value
// shared, several threads asking at once), copied or cut, it is what a build over the sample's
// own frames gives at once.
TEST(SampleData, OverviewAskedLateIsTheOneBuiltAtOnce) {
    const SampleData early = counting(3000, 2);
    // The reference is built from a sample without loops, so appended windows that leaked into the
    // late overview would show up as a difference.
    const WaveformMipmap at_once = WaveformMipmap::build(early.samples.data(), early.samples.size(), 2, 3000);

    SampleData late = counting(3000, 2);
    late.loop = SampleLoop{10, 2000, 0, LoopMode::PingPong};
    late.add_loop_window();
    // Adding the windows must not build the overview by itself, or the checks below would not
    // exercise the late path.
    EXPECT_FALSE(late.overview_built());
    // The copy is taken before late is moved from and before an overview exists, so it has to
    // build its own later.
    const SampleData copy = late;
    const auto shared = std::move(late).into_arc();
    // Sized before the threads start and not resized while they run; each thread writes its own
    // element, so the vector needs no lock.
    std::vector<const WaveformMipmap*> seen(4);
    {
        // A jthread joins when it is destroyed, so the closing brace waits for all four and the
        // pointers can be read after it.
        std::vector<std::jthread> askers;
        for (auto& s : seen) askers.emplace_back([&s, &shared] { s = &shared->overview(); });
    }
    // One address for all four askers shows that a single overview was kept, not one per thread.
    for (const WaveformMipmap* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(*seen[0], at_once);
    EXPECT_TRUE(shared->overview_built());
    EXPECT_EQ(copy.overview(), at_once);
    EXPECT_NE(&copy.overview(), seen[0]);

    // Asking for the overview first matters here: the cut has to discard one that already covers
    // 3000 frames.
    SampleData cut = counting(3000, 2);
    (void)cut.overview();
    cut.cut_to(1000);
    EXPECT_FALSE(cut.overview_built());
    // The counting values depend on the frame alone, so the first 1000 frames of the longer
    // sample, 2000 values, are what the cut one holds.
    EXPECT_EQ(cut.overview(), WaveformMipmap::build(early.samples.data(), 2000, 2, 1000));
}

}  // namespace
