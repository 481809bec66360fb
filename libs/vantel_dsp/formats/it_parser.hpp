#pragma once
// The .it reader: song header, orders, instruments with their note-sample tables and envelopes,
// samples decoded to floats (plain, compressed or delta-table coded) and patterns unpacked to rows
// of 64 cells. A short header, a wrong signature, short offset tables or a file that ends before
// an instrument, sample header or pattern it points to refuse a file; other unreadable records
// read as defaults, and sample data past the end of the file is cut.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vantel_core/result.hpp"
#include "vantel_dsp/formats/byte_reader.hpp"
#include "vantel_dsp/formats/reader_limits.hpp"
#include "vantel_dsp/formats/types.hpp"
#include "vantel_dsp/gather.hpp"

namespace vantel_dsp::formats::it_parser {

inline constexpr std::size_t it_channels = 64;
inline constexpr std::uint16_t max_rows = 256;

struct ItEnvelope {
    std::vector<std::pair<std::uint16_t, std::int8_t>> nodes;  // (tick, value), at most 25
    bool on = false;
    bool loop_on = false;
    bool sustain_on = false;
    bool filter = false;
    std::uint8_t loop_begin = 0;
    std::uint8_t loop_end = 0;
    std::uint8_t sustain_begin = 0;
    std::uint8_t sustain_end = 0;
    bool operator==(const ItEnvelope&) const = default;
};

struct ItInstrument {
    std::string name;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> note_samples;  // (note, 1-based sample); 120 or none
    ItEnvelope volume_envelope;
    ItEnvelope pan_envelope;
    ItEnvelope pitch_envelope;
    // None when the instrument checks no duplicates.
    std::optional<types::DuplicateRule> duplicate_rule;
    std::optional<std::uint8_t> random_pan;  // 1..64
    std::uint16_t fadeout = 0;
    bool default_pan_on = false;
    std::uint8_t default_pan = 32;
    std::optional<std::pair<std::int8_t, std::uint8_t>> pitch_pan;  // (separation -32..32, centre)
    bool cutoff_on = false;
    std::uint8_t cutoff = 127;
    bool resonance_on = false;
    std::uint8_t resonance = 0;
    types::NewNoteAction new_note_action = types::NewNoteAction::Cut;
    std::uint8_t global_volume = 128;
};

struct ItSample {
    std::string name;
    std::string filename;
    std::vector<float> data;   // may be shorter than `length`
    std::uint32_t length = 0;  // declared frames
    std::uint32_t c5_speed = 8363;
    std::uint32_t loop_begin = 0;  // clamped to `data`
    std::uint32_t loop_end = 0;
    std::uint32_t sustain_begin = 0;
    std::uint32_t sustain_end = 0;
    bool loop_on = false;
    bool ping_pong = false;
    bool sustain_on = false;
    bool sustain_ping_pong = false;
    bool is_16bit = false;
    bool default_pan_on = false;
    std::uint8_t default_pan = 32;
    std::uint8_t global_volume = 64;
    std::uint8_t default_volume = 64;
    std::uint8_t vibrato_speed = 0;
    std::uint8_t vibrato_depth = 0;
    std::uint8_t vibrato_rate = 0;
    std::uint8_t vibrato_type = 0;
};

struct ItCell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 255;  // 255 = empty
    std::uint8_t command = 0;
    std::uint8_t param = 0;
    bool operator==(const ItCell&) const = default;
};

struct ItPattern {
    std::vector<std::array<ItCell, it_channels>> rows;
    std::uint16_t row_count = 0;  // 1..256, the size of `rows`
};

struct RawItFile {
    std::string name;
    std::vector<std::uint8_t> channels;  // channels not marked off, ascending
    std::uint8_t channel_count = 0;
    std::vector<std::uint8_t> orders;       // as stored, markers included
    std::uint16_t song_length = 0;          // orders less the trailing run of 255
    std::vector<ItInstrument> instruments;  // only when the song uses instruments
    std::vector<ItSample> samples;
    std::vector<ItPattern> patterns;
    std::array<std::uint8_t, 64> channel_pan{};
    std::array<std::uint8_t, 64> channel_volume{};
    std::uint16_t flags = 0;
    std::uint16_t created_with = 0;
    std::uint16_t compatible_with = 0;
    bool old_writer = false;
    std::uint8_t global_volume = 0;
    std::uint8_t mix_volume = 0;
    std::uint8_t initial_speed = 6;
    std::uint8_t initial_tempo = 125;
    std::uint8_t separation = 0;
    SamplesCut samples_cut;  // sample data the end of the file cuts

    bool uses_instruments() const noexcept { return flags & 4; }
    // The sample each voice of the import plays: per instrument the one it plays for C-5 (null
    // when the table names no sample there), or else every sample.
    std::vector<const ItSample*> voice_samples() const;
    // An empty shape for number 0, then one per entry of `voice_samples`.
    std::vector<gather::SampleShape> sample_shapes() const;
};

struct ItError {
    enum class Kind { TooSmall, BadSignature, Truncated, TooManyCells, CutShort };
    Kind kind = Kind::TooSmall;
    std::array<std::uint8_t, 4> signature{};  // BadSignature
    formats::CutShort cut;                    // CutShort
    std::uint64_t needed = 0;                 // Truncated; TooManyCells: the cells declared
    std::uint64_t got = 0;                    // Truncated
    std::string what;                         // Truncated

    std::string message() const;
};

// Sample decoders: each reads from `offset` in the whole file and never past its end, and
// reserves no more frames than the bytes left can encode.
std::vector<float> read_8bit_pcm(Bytes file, std::uint64_t offset, std::uint64_t frames, bool is_signed, bool delta);
std::vector<float> read_16bit_pcm(Bytes file, std::uint64_t offset, std::uint64_t frames, bool is_signed,
                                  bool big_endian, bool delta);
std::optional<std::vector<float>> decompress_it_8bit(Bytes file, std::uint64_t offset, std::uint64_t frames,
                                                     bool second_integration);
std::optional<std::vector<float>> decompress_it_16bit(Bytes file, std::uint64_t offset, std::uint64_t frames,
                                                      bool second_integration);
using formats::decode_modplug_adpcm;

vantel_core::Result<RawItFile, ItError> parse_it(Bytes file);

}  // namespace vantel_dsp::formats::it_parser
