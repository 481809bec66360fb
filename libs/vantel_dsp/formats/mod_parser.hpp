#pragma once
// The .mod reader: the file's bytes as stored, decoded into samples, pattern cells and the order
// table, with the two dialect flags that decide how the song is later played. No playback
// interpretation happens here. Also the two helpers every tracker reader shares.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vantel_core/result.hpp"
#include "vantel_dsp/formats/byte_reader.hpp"
#include "vantel_dsp/formats/reader_limits.hpp"
#include "vantel_dsp/gather.hpp"

namespace vantel_dsp::formats::mod_parser {

// Stored name bytes as text: invalid UTF-8 becomes U+FFFD, then trailing NULs and then trailing
// white space are removed. Leading blanks and NULs inside the text stay.
std::string bytes_to_string(Bytes bytes);

// A loop window (start .. end) cut to the `len` frames that are really there:
// (min(start, min(end, len)), min(end, len)).
std::pair<std::size_t, std::size_t> clamp_loop(std::size_t end, std::size_t start, std::size_t len) noexcept;

// A signature's four bytes as a bracketed list of quoted characters, each byte taken as the
// character of that code: ['M', 'Z', '\0', '\0']. Quotes, backslashes and control characters
// are escaped.
std::string tag_list(std::array<std::uint8_t, 4> tag);

struct ModSample {
    std::string name;
    std::vector<float> data;      // the frames present in the file
    std::size_t length = 0;       // declared length in bytes, kept when the data is cut short
    std::size_t loop_start = 0;   // frames, clamped to `data`
    std::size_t loop_length = 0;  // frames; 0 = no loop
    std::int8_t finetune = 0;     // -8..7
    std::uint8_t volume = 0;      // 0..64
};

struct ModCell {
    std::uint16_t period = 0;  // 0 = no note
    std::uint8_t sample = 0;   // 0 = none
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
    bool operator==(const ModCell&) const = default;
};

inline constexpr std::size_t mod_rows = 64;

struct ModPattern {
    std::size_t channels = 0;
    // `mod_rows` rows of `channels` cells, row after row: one block rather than a block a row.
    std::vector<ModCell> cells;

    std::size_t row_count() const noexcept { return channels == 0 ? 0 : cells.size() / channels; }
    std::span<const ModCell> row(std::size_t r) const noexcept {
        return std::span<const ModCell>(cells).subspan(r * channels, channels);
    }
    std::span<ModCell> row(std::size_t r) noexcept { return std::span<ModCell>(cells).subspan(r * channels, channels); }
};

struct RawModFile {
    std::string title;
    std::vector<ModSample> samples;  // always 31
    std::vector<ModPattern> patterns;
    std::array<std::uint8_t, 128> orders{};
    std::uint8_t song_length = 0;
    std::uint8_t restart = 0;
    std::uint8_t channel_count = 0;
    bool stretches_row_delay = false;
    bool ignores_bare_instrument = false;
    SamplesCut samples_cut;  // sample data the end of the file cuts

    // An empty shape for sample number 0, then one per sample.
    std::vector<gather::SampleShape> sample_shapes() const;
};

// The 30-byte sample header as stored.
struct ModSampleHeader {
    std::array<std::uint8_t, 22> name_bytes{};
    std::uint16_t length_words = 0;
    std::uint8_t finetune = 0;
    std::uint8_t volume = 0;
    std::uint16_t loop_start_words = 0;
    std::uint16_t loop_length_words = 0;
};

struct ModError {
    enum class Kind { TooSmall, UnrecognizedTag, FifteenSample, Read, CutShort };
    Kind kind = Kind::TooSmall;
    CutShort cut;                       // CutShort
    std::array<std::uint8_t, 4> tag{};  // UnrecognizedTag
    std::string read_message;           // Read

    std::string message() const;
};

// The channel count a signature stands for, or the refusal.
vantel_core::Result<std::uint8_t, ModError> channels_of_tag(std::array<std::uint8_t, 4> tag);

// One sample header from `in`; the failure names the field that did not fit.
vantel_core::Result<ModSampleHeader, ModError> read_sample_header(ByteReader& in);

vantel_core::Result<RawModFile, ModError> parse_mod(Bytes file);

}  // namespace vantel_dsp::formats::mod_parser
