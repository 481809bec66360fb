#pragma once
// The .s3m reader: header values, the enabled channels, the orders, the samples decoded to
// floats and the patterns unpacked to 64 rows of 32 cells. The header, the parapointer tables and
// a file that ends before an instrument or pattern it points to refuse a file; other damaged
// instruments and patterns read as empty, and sample data cut short keeps the frames present.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vantel_core/result.hpp"
#include "vantel_dsp/formats/byte_reader.hpp"
#include "vantel_dsp/formats/reader_limits.hpp"
#include "vantel_dsp/gather.hpp"

namespace vantel_dsp::formats::s3m_parser {

// The pitch, in octaves, of each semitone of the S3M period table (1712, 1616, ... 907) against
// the table's C: -1.75 + log2(1712 / period), to six decimals.
inline constexpr std::array<float, 12> S3M_SEMITONE_CV{-1.75f,     -1.666744f, -1.58218f,  -1.500386f,
                                                       -1.413674f, -1.330461f, -1.246938f, -1.163351f,
                                                       -1.079995f, -0.997218f, -0.915424f, -0.833492f};

inline constexpr std::size_t s3m_rows = 64;
inline constexpr std::size_t s3m_channels = 32;

struct S3mSample {
    std::string name;
    std::string filename;
    std::vector<float> data;
    std::uint32_t length = 0;      // declared frames, kept when the data is cut short
    std::uint32_t loop_start = 0;  // frames, clamped to `data`
    std::uint32_t loop_end = 0;
    std::uint32_t c5_speed = 8363;
    bool loop_on = false;
    bool is_16bit = false;
    std::uint8_t kind = 0;    // the stored type byte; 1 = sample
    std::uint8_t volume = 0;  // 0..63
};

struct S3mCell {
    std::uint8_t note = 255;  // 255 = no note
    std::uint8_t instrument = 0;
    std::uint8_t volume = 255;  // 255 = none
    std::uint8_t command = 0;
    std::uint8_t param = 0;
    bool operator==(const S3mCell&) const = default;
};

struct S3mPattern {
    // `s3m_rows` rows of `s3m_channels` cells, indexed by the stored channel number.
    std::vector<std::array<S3mCell, s3m_channels>> rows;
};

S3mPattern empty_pattern();

struct RawS3mFile {
    std::string name;
    std::vector<std::uint8_t> channels;  // enabled channel indices, ascending
    std::uint8_t channel_count = 0;
    std::vector<std::uint8_t> orders;  // as stored
    std::uint16_t song_length = 0;     // orders less the trailing run of 255
    std::vector<S3mSample> samples;
    std::vector<S3mPattern> patterns;
    std::array<std::uint8_t, 32> channel_settings{};
    std::uint16_t flags = 0;
    std::uint16_t created_with = 0;
    std::uint16_t sample_format = 0;  // 2 = unsigned sample data
    bool has_channel_pan = false;
    std::array<std::uint8_t, 32> channel_pan{};  // 0..15
    std::uint8_t global_volume = 0;
    std::uint8_t initial_speed = 6;
    std::uint8_t initial_tempo = 125;
    std::uint8_t master_volume = 0;
    SamplesCut samples_cut;  // sample data the end of the file cuts

    // An empty shape for instrument number 0, then one per sample.
    std::vector<gather::SampleShape> sample_shapes() const;
};

struct S3mError {
    enum class Kind { TooSmall, BadSignature, Truncated, TooManyCells, CutShort };
    Kind kind = Kind::TooSmall;
    std::array<std::uint8_t, 4> signature{};  // BadSignature
    formats::CutShort cut;                    // CutShort
    std::uint64_t expected = 0;               // Truncated; TooManyCells: the cells declared
    std::uint64_t actual = 0;                 // Truncated

    std::string message() const;
};

// `frames` frames of sample data at `offset`, as many as the file holds.
std::vector<float> read_8bit_samples(Bytes file, std::uint64_t offset, std::uint64_t frames, bool is_unsigned);
std::vector<float> read_16bit_samples(Bytes file, std::uint64_t offset, std::uint64_t frames, bool is_unsigned);

vantel_core::Result<RawS3mFile, S3mError> parse_s3m(Bytes file);

}  // namespace vantel_dsp::formats::s3m_parser
