#pragma once
// The .xm reader: header values, orders, patterns unpacked from their packed cells, and the
// instruments with envelopes, key maps and delta-decoded samples. While reading it weighs whether
// FastTracker 2 itself saved the file, which decides the song's volume ramp.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vantel_core/result.hpp"
#include "vantel_dsp/formats/byte_reader.hpp"
#include "vantel_dsp/formats/reader_limits.hpp"
#include "vantel_dsp/gather.hpp"

namespace vantel_dsp::formats::xm_parser {

inline constexpr std::uint16_t max_channels = 128;
inline constexpr std::uint16_t max_rows = 1024;

struct XmCell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
    bool operator==(const XmCell&) const = default;
};

struct XmPattern {
    std::vector<std::vector<XmCell>> rows;  // `row_count` rows of `channel_count` cells
    std::uint16_t row_count = 0;
};

XmPattern empty_xm_pattern(std::uint16_t rows, std::uint16_t channels);

struct XmEnvelope {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> points;  // (tick, value), at most 12
    std::uint8_t sustain = 0;
    std::uint8_t loop_start = 0;
    std::uint8_t loop_end = 0;
};

struct XmSample {
    std::string name;
    std::vector<float> data;
    std::uint32_t length = 0;      // frames decoded
    std::uint32_t loop_start = 0;  // frames, clamped
    std::uint32_t loop_length = 0;
    bool is_16bit = false;
    std::uint8_t loop_type = 0;  // 0 none, 1 forward, 2 ping-pong
    std::uint8_t volume = 0;     // 0..64
    std::int8_t finetune = 0;
    std::uint8_t panning = 0;
    std::int8_t relative_note = 0;
};

struct XmInstrument {
    std::string name;
    XmEnvelope volume_envelope;
    XmEnvelope pan_envelope;
    std::vector<XmSample> samples;
    std::array<std::uint8_t, 96> keymap{};
    std::uint16_t fadeout = 0;
    std::uint8_t volume_type = 0;
    std::uint8_t pan_type = 0;
    std::uint8_t vibrato_type = 0;
    std::uint8_t vibrato_sweep = 0;
    std::uint8_t vibrato_depth = 0;
    std::uint8_t vibrato_rate = 0;
};

// Evidence, gathered while reading, that FastTracker 2 itself saved the file: other trackers
// write the same header but leave traces in the instrument and sample headers.
struct Ft2Witness {
    bool ft2 = false;
    bool genuine = false;
    bool lenient = false;
    std::optional<std::uint8_t> first_type;

    static Ft2Witness from_header(Bytes tracker_name, Bytes song_name, std::uint32_t header_size, std::uint16_t flags);
};

struct RawXmFile {
    std::string name;
    std::string tracker_name;
    std::vector<std::uint8_t> orders;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
    std::uint16_t version = 0;
    std::uint16_t restart = 0;
    std::uint16_t channel_count = 0;
    std::uint16_t flags = 0;
    std::uint16_t speed = 0;
    std::uint16_t bpm = 0;
    bool ft2 = false;
    SamplesCut samples_cut;  // the last instrument's sample data, where the end of the file cuts it

    // An empty shape for instrument number 0, then the shape of each instrument's sample for
    // note 48.
    std::vector<gather::SampleShape> sample_shapes() const;
};

struct XmError {
    enum class Kind { TooSmall, BadSignature, UnsupportedVersion, Truncated, TooManyChannels, TooManyCells, CutShort };
    Kind kind = Kind::TooSmall;
    formats::CutShort cut;      // CutShort
    std::string what;           // Truncated: the part being read
    std::uint64_t value = 0;    // the version, the bytes needed, channels or cells
    std::uint64_t present = 0;  // Truncated

    std::string message() const;
};

template <class T>
using XmResult = vantel_core::Result<T, XmError>;

// The steps of `parse_xm`; each reads from `offset` and moves it past what it read.
XmResult<std::vector<XmPattern>> parse_patterns(Bytes file, std::uint64_t& offset, std::uint16_t count,
                                                std::uint16_t channels);
XmResult<std::vector<XmInstrument>> parse_instruments(Bytes file, std::uint64_t& offset, std::uint16_t count,
                                                      Ft2Witness& witness, SamplesCut& samples_cut);
XmEnvelope parse_envelope(Bytes points, std::uint8_t count, std::uint8_t sustain, std::uint8_t loop_start,
                          std::uint8_t loop_end);

XmResult<RawXmFile> parse_xm(Bytes file);

}  // namespace vantel_dsp::formats::xm_parser
