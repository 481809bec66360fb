/*
 * Checks how samples of four tracker formats become playable sample data, and how stored PCM bytes
 * become floats. The first test sets fields on a parsed sample, converts it and compares the rate,
 * the loops and the frames appended for them. The second fills a byte buffer, reads it with the
 * bulk reader and compares each frame with a plain one-frame decoder written out here. Floats are
 * compared for equality, which works because the values are small integers over a power of two.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vantel_dsp/formats/reader_limits.hpp"
#include "vantel_dsp/formats/sample_conversion.hpp"

namespace {
using namespace vantel_dsp::formats;
using namespace vantel_dsp::formats::import;
using vantel_dsp::sample::data::BitDepth;
using vantel_dsp::sample::data::LoopMode;
using vantel_dsp::sample::data::SampleLoop;

std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i) / 128;
    return v;
}

TEST(SampleConversion, RatesDepthsAndLoops) {
    mod_parser::ModSample mod;
    mod.data = ramp(10);
    mod.loop_start = 2, mod.loop_length = 2;  // two frames: no loop
    auto m = mod_sample_to_sample_data(mod);
    EXPECT_EQ(m->sample_rate, 27868u);
    EXPECT_EQ(m->source_bit_depth, BitDepth::I8);
    EXPECT_EQ(m->frames, 10u);
    EXPECT_EQ(m->channels, 1);
    EXPECT_FALSE(m->loop);
    EXPECT_EQ(std::vector<float>(m->samples.begin(), m->samples.begin() + 10), mod.data);
    // A loop of 3 frames from frame 2 is kept and ends at 5, one past its last frame. Finetune -8
    // lowers the rate by one semitone: 27868 / 2^(1/12) rounds to 26304.
    mod.loop_length = 3, mod.finetune = -8;
    m = mod_sample_to_sample_data(mod);
    EXPECT_EQ(m->sample_rate, 26304u);
    ASSERT_TRUE(m->loop);
    EXPECT_EQ(m->loop->start, 2u);
    EXPECT_EQ(m->loop->end, 5u);
    EXPECT_EQ(m->loop->mode, LoopMode::Forward);
    EXPECT_EQ(m->samples.size(), 10u + 24u);  // the loop's window follows the frames

    s3m_parser::S3mSample s3m;
    s3m.data = ramp(6);
    s3m.is_16bit = true, s3m.loop_on = true, s3m.loop_start = 1, s3m.loop_end = 6;
    auto s = s3m_sample_to_sample_data(s3m);
    EXPECT_EQ(s->sample_rate, 28130u);
    EXPECT_EQ(s->source_bit_depth, BitDepth::I16);
    ASSERT_TRUE(s->loop);
    EXPECT_EQ(s->loop->end, 6u);
    // A speed of 0 must still give a rate above zero. The loop now starts at its own end, frame 6,
    // so it is empty and dropped.
    s3m.c5_speed = 0, s3m.loop_start = 6;
    s = s3m_sample_to_sample_data(s3m);
    EXPECT_EQ(s->sample_rate, 3u);
    EXPECT_FALSE(s->loop);

    xm_parser::XmSample xm;
    xm.data = ramp(8);
    xm.loop_type = 2, xm.loop_start = 2, xm.loop_length = 4;
    auto x = xm_sample_to_sample_data(xm);
    EXPECT_EQ(x->sample_rate, 28130u);
    ASSERT_TRUE(x->loop);
    EXPECT_EQ(x->loop->mode, LoopMode::PingPong);
    EXPECT_EQ(x->loop->end, 6u);
    // Twelve semitones up and one down, from finetune -128, leave eleven: 28130 * 2^(11/12) is
    // about 53102.
    xm.relative_note = 12, xm.finetune = -128;
    xm.loop_start = 2, xm.loop_length = 0xFFFFFFFF;  // the end wraps to 1: no loop
    x = xm_sample_to_sample_data(xm);
    EXPECT_EQ(x->sample_rate, 53102u);
    EXPECT_FALSE(x->loop);

    it_parser::ItSample it;
    it.data = ramp(20);
    it.c5_speed = 8363;
    // Each loop gets its own 24-frame window after the 20 frames: the main loop's at 20, the
    // sustain loop's at 44, 68 frames in all.
    it.loop_on = true, it.loop_begin = 0, it.loop_end = 10;
    it.sustain_on = true, it.sustain_ping_pong = true, it.sustain_begin = 4, it.sustain_end = 8;
    auto i = it_sample_to_sample_data(it);
    EXPECT_EQ(i->sample_rate, 14065u);
    ASSERT_TRUE(i->loop && i->sustain_loop);
    EXPECT_EQ(*i->loop, (SampleLoop{0, 10, 20, LoopMode::Forward}));
    EXPECT_EQ(*i->sustain_loop, (SampleLoop{4, 8, 44, LoopMode::PingPong}));
    EXPECT_EQ(i->samples.size(), 20u + 48u);

    // A rate outside the unsigned 32-bit range is held at the nearer end instead of wrapping.
    EXPECT_EQ(sample_rate_of(0.5), 1u);
    EXPECT_EQ(sample_rate_of(1e12), 4294967295u);
    EXPECT_EQ(sample_rate_of(-3.0), 0u);
}

// A frame of stored PCM as its definition reads it, one frame at a time.
template <class Int>
float stored_frame(const std::vector<std::uint8_t>& bytes, std::size_t i, bool is_signed, bool big_endian) {
    constexpr std::size_t width = sizeof(Int);
    unsigned raw = 0;
    // Builds the value from its lowest byte up; in big-endian data that byte is the last of the
    // frame.
    for (std::size_t b = 0; b < width; ++b)
        raw |= unsigned{bytes[i * width + (big_endian ? width - 1 - b : b)]} << (8 * b);
    const int full = 1 << (8 * width);
    // Signed values from the midpoint up wrap to negatives, unsigned ones are shifted down by half
    // the range. For 16 bits, raw 40826 is -24710 when signed and 8058 when unsigned.
    const int value =
        is_signed ? (raw >= static_cast<unsigned>(full / 2) ? static_cast<int>(raw) - full : static_cast<int>(raw))
                  : static_cast<int>(raw) - full / 2;
    return static_cast<float>(value) / static_cast<float>(full / 2);
}

template <class Int>
void expect_frames_as_defined(std::size_t frames) {
    constexpr std::size_t width = sizeof(Int);
    std::vector<std::uint8_t> bytes(3 + frames * width);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k * 37 + 11);
    const std::vector<std::uint8_t> stored(bytes.begin() + 3, bytes.end());
    for (const bool is_signed : {true, false})
        for (const bool big_endian : {false, true}) {
            // Starting at byte 3 puts 16-bit frames at odd offsets, and asking for 5 frames too
            // many checks that the reader stops at the end of the bytes.
            const auto got = read_pcm<Int>(bytes, 3, frames + 5, is_signed, big_endian, false);
            ASSERT_EQ(got.size(), frames);
            for (std::size_t i = 0; i < frames; ++i) {
                EXPECT_EQ(got[i], stored_frame<Int>(stored, i, is_signed, big_endian))
                    << frames << " frames of " << width << " bytes, frame " << i;
            }
        }
}

TEST(SampleConversion, StoredPcmReadsFrameByFrameAtEveryLength) {
    // Lengths about the widths the readers take many frames at a time in.
    for (const std::size_t frames : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 100u}) {
        expect_frames_as_defined<std::int8_t>(frames);
        expect_frames_as_defined<std::int16_t>(frames);
    }
}

}  // namespace
