// The stored forms: our WAV images checked against libsndfile, zstd, FLAC, Ogg Vorbis, the
// general decoder, base64 and the automatic choice.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "support/expect_fatal.hpp"
#include "vantel_dsp/sample/base64.hpp"
#include "vantel_dsp/sample/codec.hpp"
#include "vantel_dsp/sample/sample_fixtures.hpp"

namespace {
using namespace vantel_dsp::sample::codec;
using vantel_dsp::sample::data::BitDepth;
using sample_fixtures::tone;
namespace base64 = vantel_dsp::sample::base64;

// libsndfile over bytes in memory.
struct Memory {
    // Grows as libsndfile writes. When reading, it is a copy of the image under test, so the
    // caller's bytes stay untouched.
    Bytes bytes;
    // The one cursor that read, write, seek and tell share, counted in bytes from the start.
    sf_count_t at = 0;
};
// The callbacks are plain function pointers, so the lambdas capture nothing. All state arrives
// through the void pointer, which has to be the Memory given to sf_open_virtual and has to stay
// alive until sf_close.
SF_VIRTUAL_IO memory_io() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* u) { return static_cast<sf_count_t>(static_cast<Memory*>(u)->bytes.size()); };
    io.seek = [](sf_count_t off, int whence, void* u) {
        auto& m = *static_cast<Memory*>(u);
        m.at = whence == SEEK_SET   ? off
               : whence == SEEK_CUR ? m.at + off
                                    : static_cast<sf_count_t>(m.bytes.size()) + off;
        return m.at;
    };
    io.read = [](void* p, sf_count_t n, void* u) {
        auto& m = *static_cast<Memory*>(u);
        // A seek may leave the cursor past the end, which makes this difference negative. The max
        // with 0 below keeps it from turning into a huge size_t in memcpy, and the read then
        // reports 0 bytes, as at end of file.
        const sf_count_t k = std::min<sf_count_t>(n, static_cast<sf_count_t>(m.bytes.size()) - m.at);
        std::memcpy(p, m.bytes.data() + m.at, static_cast<std::size_t>(std::max<sf_count_t>(k, 0)));
        m.at += std::max<sf_count_t>(k, 0);
        return std::max<sf_count_t>(k, 0);
    };
    io.write = [](const void* p, sf_count_t n, void* u) {
        auto& m = *static_cast<Memory*>(u);
        // Grow only when the write runs past the end. libsndfile goes back to rewrite the header
        // once the data length is known, and that write must leave the samples behind it in place.
        if (m.at + n > static_cast<sf_count_t>(m.bytes.size())) m.bytes.resize(static_cast<std::size_t>(m.at + n));
        std::memcpy(m.bytes.data() + m.at, p, static_cast<std::size_t>(n));
        m.at += n;
        return n;
    };
    io.tell = [](void* u) { return static_cast<Memory*>(u)->at; };
    return io;
}

// The integers libsndfile reads from a WAV image, scaled to 32 bits.
std::vector<int> read_with_sndfile(const Bytes& wav, SF_INFO& info) {
    Memory m{wav};
    SF_VIRTUAL_IO io = memory_io();
    info = {};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &m);
    // gtest's ASSERT macros need a function returning void, so the failure is recorded here and
    // the next line leaves by hand. The empty result then trips the caller's size check.
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (f == nullptr) return {};
    // sf_read_int counts single values, not frames, hence frames times channels.
    std::vector<int> v(static_cast<std::size_t>(info.frames * info.channels));
    sf_read_int(f, v.data(), static_cast<sf_count_t>(v.size()));
    sf_close(f);
    return v;
}

Bytes write_with_sndfile(int format, int channels, const std::vector<double>& values) {
    Memory m;
    SF_VIRTUAL_IO io = memory_io();
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &m);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    // Without clipping, a full-scale value could wrap to the opposite sign when it is converted to
    // an integer format.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_write_double(f, values.data(), static_cast<sf_count_t>(values.size()));
    // Closing has to come before the bytes are returned, since the header gets its final sizes
    // only then.
    sf_close(f);
    return m.bytes;
}

SampleData values_at(std::vector<float> v, BitDepth depth, std::uint8_t channels = 1) {
    return SampleData::from_values(std::move(v), channels, 44100, depth);
}

TEST(Codec, IntegerConversionTruncatesAndClamps) {
    struct Case {
        float x;
        std::int32_t v;
    };
    // 1.0 * 32768 is 32768, one more than 16 bits can hold, so it clamps to 32767, while -1.0 fits
    // exactly. -0.00001 scales to about -0.33 and truncates towards zero; rounding down would give
    // -1. NaN has no integer value and becomes 0.
    for (const Case& c : {Case{1.0f, 32767}, Case{-1.0f, -32768}, Case{0.5f, 16384}, Case{-0.00001f, 0},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0}, Case{3.0f, 32767}, Case{-7.0f, -32768}})
        EXPECT_EQ(to_integer(c.x, 32768), c.v) << c.x;
    EXPECT_EQ(to_integer(1.0f, 128), 127);
    EXPECT_EQ(to_integer(-1.0f, 8388608), -8388608);
}

TEST(Codec, OurWavImagesReadBackInLibsndfile) {
    const std::vector<float> v{1.0f, -1.0f, 0.5f, 0.0f, -0.25f, 0.75f, 0.1f};
    struct Case {
        BitDepth depth;
        int subtype;
        int shift;  // sf_read_int gives 32-bit integers
    };
    // The F32 row expects PCM_16: float samples are stored as 16-bit integers in a WAV image,
    // which is why the checks below go through stored_depth and not the depth itself.
    for (const Case& c : {Case{BitDepth::I8, SF_FORMAT_PCM_U8, 24}, Case{BitDepth::I16, SF_FORMAT_PCM_16, 16},
                          Case{BitDepth::I24, SF_FORMAT_PCM_24, 8}, Case{BitDepth::F32, SF_FORMAT_PCM_16, 16}}) {
        SCOPED_TRACE(static_cast<int>(c.depth));
        const SampleData s = values_at(v, c.depth);
        const Bytes wav = encode_wav(s);
        SF_INFO info;
        const auto ints = read_with_sndfile(wav, info);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | c.subtype);
        EXPECT_EQ(info.samplerate, 44100);
        // This stops the test before the loop below can index past a short read.
        ASSERT_EQ(ints.size(), v.size());
        const std::int32_t scale = vantel_dsp::sample::data::integer_scale(stored_depth(c.depth));
        // libsndfile puts the stored integer in the top bits, so the shift brings it back. At 16
        // bits, 0.5 is stored as 16384, read as 16384 * 65536, and shifted down to 16384 again.
        for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(ints[i] >> c.shift, to_integer(v[i], scale)) << i;

        // And our reader gives the stored values back at the stored width.
        auto back = decode_wav(wav);
        ASSERT_TRUE(back.ok()) << back.error().message;
        EXPECT_EQ(back->source_bit_depth, stored_depth(c.depth));
        // Exact equality holds because dividing a small integer by a power of two loses nothing in
        // a float. The round trip is not the identity, though: 1.0 at 8 bits comes back as
        // 127/128.
        for (std::size_t i = 0; i < v.size(); ++i)
            EXPECT_EQ(back->samples[i], static_cast<float>(to_integer(v[i], scale)) / static_cast<float>(scale));
    }
}

TEST(Codec, OurReaderReadsLibsndfileFiles) {
    // Six interleaved values over two channels make the three frames expected below.
    const std::vector<double> v{0.5, -0.5, 0.25, -1.0, 0.125, 0.0};
    struct Case {
        int format;
        BitDepth depth;
    };
    // BitDepth has no 32-bit integer case in play here: PCM_32 is reported as F32, just like real
    // float data. The WAVEX row covers the extensible header, which has to lead to the same I24.
    for (const Case& c :
         {Case{SF_FORMAT_WAV | SF_FORMAT_PCM_U8, BitDepth::I8}, Case{SF_FORMAT_WAV | SF_FORMAT_PCM_16, BitDepth::I16},
          Case{SF_FORMAT_WAV | SF_FORMAT_PCM_24, BitDepth::I24}, Case{SF_FORMAT_WAV | SF_FORMAT_PCM_32, BitDepth::F32},
          Case{SF_FORMAT_WAV | SF_FORMAT_FLOAT, BitDepth::F32},
          Case{SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, BitDepth::I24}}) {
        SCOPED_TRACE(c.format);
        auto d = decode_wav(write_with_sndfile(c.format, 2, v));
        ASSERT_TRUE(d.ok()) << d.error().message;
        EXPECT_EQ(d->channels, 2);
        EXPECT_EQ(d->frames, 3u);
        EXPECT_EQ(d->sample_rate, 22050u);
        EXPECT_EQ(d->source_bit_depth, c.depth);
        // One step at 8 bits is 1/128, so 1/64 leaves room for two steps of rounding and scaling
        // difference in the coarsest format.
        for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(d->samples[i], v[i], 1.0 / 64) << i;
    }
}

TEST(Codec, WavReaderRefusesWhatItCannotRead) {
    // Only the header field changes. The data still holds 0.5 as the 16-bit integer 16384, which
    // divided by the 12-bit scale of 2048 gives 8.0, so the reader does not clamp to 1.
    Bytes twelve = encode_wav(values_at({0.5f, -0.5f}, BitDepth::I16));
    twelve[34] = 12;  // bits per sample
    auto d = decode_wav(twelve);
    ASSERT_TRUE(d.ok()) << d.error().message;
    EXPECT_EQ(d->source_bit_depth, BitDepth::I16);
    EXPECT_EQ(d->samples[0], 16384.0f / 2048.0f);  // the scale of 12 bits

    Bytes wide = twelve;
    wide[34] = 40;
    EXPECT_EQ(decode_wav(wide).error().message, "Unsupported WAV format: Int 40bit");
    Bytes cut = encode_wav(values_at({0.5f, -0.5f, 0.1f}, BitDepth::I16));
    // Three 16-bit samples take six bytes. Dropping three leaves the data chunk shorter than the
    // size its header still claims.
    cut.resize(cut.size() - 3);
    EXPECT_EQ(decode_wav(cut).error().message, "WAV decode: the data chunk is cut short");
    EXPECT_EQ(decode_wav(Bytes{}).error().message, "WAV decode: no RIFF header");
    Bytes mute = encode_wav(values_at({0.5f}, BitDepth::I16));
    // Byte 22 is the low byte of the channel count, so a mono file now claims zero channels.
    mute[22] = 0;
    EXPECT_EQ(decode_wav(mute).error().message, "WAV decode: the file has no channels");
}

TEST(Codec, ZstdStopsAtTheEntrysValues) {
    // 1000 frames of 2 channels are 2000 floats, or 8000 bytes. Asking for 600 frames yields 1200
    // values and drops the rest, while 1001 frames need 8008 bytes and are refused.
    const SampleData s = tone(1000, 2);
    const Bytes z = encode_zstd(s, 3);
    auto exact = decode_zstd(z, 1000, 2);
    ASSERT_TRUE(exact.ok());
    EXPECT_EQ(*exact, s.samples);
    auto fewer = decode_zstd(z, 600, 2);
    ASSERT_TRUE(fewer.ok());
    EXPECT_EQ(fewer->size(), 1200u);
    EXPECT_EQ(decode_zstd(z, 1001, 2).error().message, "zstd: expected at least 8008 bytes (got 8000)");
    Bytes broken = z;
    broken[broken.size() / 2] ^= 0xFF;
    // Keeps the flipped byte as the last one, so the frame is both damaged and incomplete.
    broken.resize(broken.size() / 2 + 1);
    EXPECT_FALSE(decode_zstd(broken, 1000, 2).ok());
    // rfind with position 0 matches only at the start, which makes it a prefix test.
    EXPECT_EQ(decode_zstd(Bytes{1, 2, 3, 4, 5}, 1, 1).error().message.rfind("zstd decode: ", 0), 0u);
    // 2^40 frames of 2 floats would be 2^43 bytes. Such a count has to come back as an error, not
    // as an attempt to deliver it.
    EXPECT_FALSE(decode_zstd(z, std::uint64_t{1} << 40, 2).ok());
}

TEST(Codec, ZstdBombsStopAtTheLimitWithBoundedMemory) {
    // 64 MiB of zeros packs into a few KiB; the entry says 4 frames.
    const SampleData zeros = SampleData::from_values(std::vector<float>(16u << 20, 0.0f), 1, 44100, BitDepth::F32);
    const Bytes bomb = encode_zstd(zeros, 3);
    // Guards the premise: with 64 MiB packed into less than 64 KiB, the expansion is over 1000
    // times.
    ASSERT_LT(bomb.size(), 1u << 16);
    auto d = decode_zstd(bomb, 4, 1);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d->size(), 4u);
}

TEST(Codec, FlacPadsTheLastBlockAndRoundTrips) {
    const SampleData s = tone(4100, 1);
    const Bytes f = encode_flac(s);
    auto d = decode_flac(f);
    ASSERT_TRUE(d.ok()) << d.error().message;
    // 4128 is 4096 + 32: the 4 samples left over after 4096 are filled up to 32 with zeros. The
    // decoded stream can therefore be longer than the sample, and only the known frame count tells
    // where it ends. The 40-frame case below needs no filling.
    EXPECT_EQ(d->frames, 4128u);
    EXPECT_EQ(d->source_bit_depth, BitDepth::I16);
    // FLAC is lossless over integers, so the only change allowed is the conversion to 16 bits, and
    // equality is exact.
    for (std::size_t i = 0; i < 4100; ++i)
        ASSERT_EQ(d->samples[i], static_cast<float>(to_integer(s.samples[i], 32768)) / 32768.0f) << i;
    for (std::size_t i = 4100; i < 4128; ++i) ASSERT_EQ(d->samples[i], 0.0f);

    auto forty = decode_flac(encode_flac(tone(40, 2, BitDepth::I24)));
    ASSERT_TRUE(forty.ok());
    EXPECT_EQ(forty->frames, 40u);
    EXPECT_EQ(forty->source_bit_depth, BitDepth::I24);
    auto f32 = decode_flac(encode_flac(tone(64, 1, BitDepth::F32)));
    EXPECT_EQ(f32->source_bit_depth, BitDepth::I16);
    // Both length and rate can rule FLAC out: 20 frames are too few, and 192000 Hz is too fast.
    // Callers have to ask first, because encode_flac treats such a sample as fatal and returns no
    // error.
    EXPECT_FALSE(flac_can_encode(tone(20, 1)));
    EXPECT_FALSE(flac_can_encode(tone(100, 1, BitDepth::I16, 192000)));
    EXPECT_FATAL(encode_flac(tone(20, 1)), "FLAC cannot encode sample rate 44100 (max 96000)");
}

TEST(Codec, FlacErrorsAreFlacTexts) {
    Bytes f = encode_flac(tone(9000, 1));
    f.resize(f.size() / 2);
    f.insert(f.end(), 64, 0x55);
    auto d = decode_flac(f);
    // A decoder may find its way past damage and still deliver frames, so success is accepted too;
    // only the wording of a failure is fixed.
    if (!d.ok()) {
        const auto& m = d.error().message;
        EXPECT_TRUE(m.rfind("FLAC decode: ", 0) == 0 || m.rfind("FLAC sample: ", 0) == 0) << m;
        EXPECT_EQ(m.find("FLAC__"), std::string::npos) << "the library's enumerator names stay inside: " << m;
    }
    // Without the "fLaC" marker there is nothing to recover, so here failure is required.
    auto junk = decode_flac(Bytes(100, 7));
    ASSERT_FALSE(junk.ok());
    EXPECT_TRUE(junk.error().message.rfind("FLAC ", 0) == 0) << junk.error().message;
    EXPECT_EQ(junk.error().message.find("FLAC__"), std::string::npos) << junk.error().message;
    // A stream whose frames are damaged after a good header.
    Bytes damaged = encode_flac(tone(9000, 1));
    for (std::size_t i = damaged.size() / 2; i < damaged.size(); ++i) damaged[i] = 0xFF;
    auto bad = decode_flac(damaged);
    if (!bad.ok()) {
        EXPECT_EQ(bad.error().message.find("FLAC__"), std::string::npos) << bad.error().message;
    }
}

TEST(Codec, FlacClaimingAHugeStreamIsBounded) {
    Bytes f = encode_flac(tone(64, 1));
    // STREAMINFO's total sample count: 36 bits starting in the low half of byte 21 (after
    // "fLaC", the block header and 13 bytes of block sizes, rate, channels and depth).
    const std::uint64_t claim = (std::uint64_t{1} << 36) - 1;
    // The upper half of this byte belongs to the sample depth and is kept. The 36-bit count is
    // split into these 4 low bits and the 32 bits of the next four bytes, highest byte first.
    f[8 + 13] = static_cast<std::uint8_t>((f[8 + 13] & 0xF0) | ((claim >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) f[8 + 14 + i] = static_cast<std::uint8_t>(claim >> (24 - 8 * i));
    auto d = decode_flac(f);
    // Refusing the stream is fine. If it decodes, the length has to come from the 64 frames really
    // present and not from the claim.
    if (d.ok()) {
        EXPECT_EQ(d->frames, 64u);
    }
}

TEST(Codec, OggVorbisRoundTripsThroughTheGeneralDecoder) {
    const SampleData s = tone(8000, 2, BitDepth::I16, 22050);
    const Bytes ogg = encode_ogg_vorbis(s, 5);
    ASSERT_GT(ogg.size(), 100u);
    EXPECT_EQ(std::memcmp(ogg.data(), "OggS", 4), 0);
    auto d = decode_ogg_vorbis(ogg);
    ASSERT_TRUE(d.ok()) << d.error().message;
    EXPECT_EQ(d->channels, 2);
    EXPECT_EQ(d->sample_rate, 22050u);
    // The decoder may hand out the last block whole; the entry's frame count cuts it on load.
    EXPECT_GE(d->frames, 8000u);
    EXPECT_LT(d->frames, 8000u + 1024u);
    // Two streams of one sample carry their own serial numbers.
    const Bytes other = encode_ogg_vorbis(s, 5);
    // Bytes 14 to 17 of an Ogg page header hold the serial number. Because it differs between
    // calls, two encodings of one sample can't be compared byte for byte.
    EXPECT_NE(Bytes(ogg.begin() + 14, ogg.begin() + 18), Bytes(other.begin() + 14, other.begin() + 18));
}

TEST(Codec, GeneralDecoderTextsNameTheirStep) {
    // The hint says "ogg" but the bytes are no known format, so the hint alone must not make
    // decoding succeed.
    auto junk = decode_with_probe(Bytes(300, 0x11), "ogg");
    ASSERT_FALSE(junk.ok());
    EXPECT_EQ(junk.error().message.rfind("general decoder ", 0), 0u) << junk.error().message;
    // It reads what our WAV writer makes, without a hint.
    auto wav = decode_with_probe(encode_wav(tone(500, 1)), "");
    ASSERT_TRUE(wav.ok()) << wav.error().message;
    EXPECT_EQ(wav->frames, 500u);
    EXPECT_EQ(wav->source_bit_depth, BitDepth::I16);
}

TEST(Codec, TrialEncodeTiesFavourWavThenZstd) {
    // A tone: FLAC beats both; silence: zstd's frame is the smallest of all.
    const SampleData sine = tone(8000, 1);
    auto [codec, bytes] = trial_encode(sine);
    EXPECT_TRUE(std::holds_alternative<SampleCodec::Flac>(codec.v));
    // This also relies on encode_flac giving the same bytes each time for the same sample.
    EXPECT_EQ(bytes, encode_flac(sine));
    const SampleData silence = SampleData::from_values(std::vector<float>(8000, 0.0f), 1, 44100, BitDepth::I16);
    // The comparison covers the level as well, so changing the level that trial_encode uses breaks
    // this test.
    EXPECT_EQ(trial_encode(silence).first, (SampleCodec{SampleCodec::Zstd{3}}));

    const SampleData tiny = SampleData::from_values(std::vector<float>(20, 0.0f), 1, 44100, BitDepth::I16);
    const auto [c2, b2] = trial_encode(tiny);
    EXPECT_FALSE(std::holds_alternative<SampleCodec::Flac>(c2.v));  // FLAC is never tried
    const Bytes wav = encode_wav(tiny), z = encode_zstd(tiny, 3);
    // The strict comparison encodes the tie rule: at equal size the WAV image wins, and zstd has
    // to be smaller to be chosen.
    EXPECT_EQ(b2, z.size() < wav.size() ? z : wav);

    // 192000 Hz is above FLAC's limit, so the choice is left to WAV and zstd.
    const SampleData hi = tone(4000, 1, BitDepth::F32, 192000);
    EXPECT_FALSE(std::holds_alternative<SampleCodec::Flac>(trial_encode(hi).first.v));
    // Noise at full float precision: the WAV image (16 bits) is smaller than raw floats.
    EXPECT_TRUE(std::holds_alternative<SampleCodec::RawWav>(trial_encode(tone(30, 1, BitDepth::F32)).first.v));
}

TEST(Base64, EncodesAndDecodesStrictly) {
    struct Case {
        std::string raw, text;
    };
    // The last case pins the standard alphabet, with "/" where the URL form has "_", and shows
    // that bytes above 127 survive the trip through char.
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foobar", "Zm9vYmFy"}, Case{"\xff\xfe", "//4="}}) {
        const Bytes raw(c.raw.begin(), c.raw.end());
        EXPECT_EQ(base64::encode(raw), c.text);
        auto back = base64::decode(c.text);
        ASSERT_TRUE(back.ok()) << c.text;
        EXPECT_EQ(*back, raw);
    }
    // In order: no padding, too little padding, a single character that can't fill a byte,
    // leftover bits that aren't zero, a character outside the alphabet, padding at the front,
    // padding in the middle, and data after padding. In "Zh==" the h is 100001 in binary; its low
    // four bits belong to no byte and must be zero, as in "Zg==".
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zh==", "Zm9v!A==", "=Zm9", "Zm=v", "Zg==Zg=="})
        EXPECT_FALSE(base64::decode(bad).ok()) << bad;
}

}  // namespace
