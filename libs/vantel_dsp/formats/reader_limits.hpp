#pragma once
// What one tracker file may make the readers hold, whatever its headers declare, and the PCM
// decoding the readers share.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vantel_dsp/formats/byte_reader.hpp"

namespace vantel_dsp::formats {

// Pattern cells of one file in all; no real song comes within a hundredth of it.
inline constexpr std::uint64_t max_pattern_cells = std::uint64_t{1} << 24;
// Decoded sample frames of one file in all (512 MiB of floats).
inline constexpr std::uint64_t max_sample_frames = std::uint64_t{1} << 27;

// "XM patterns hold 20000000 cells; at most 16777216 are read"
std::string too_many_cells(std::string_view format, std::uint64_t cells);

// The frames a file's samples may still decode to. A sample that could pass the ceiling reads
// as empty; the bound is what its bytes can encode, so an absurd declared length costs nothing.
class FrameBudget {
public:
    bool admits(std::uint64_t bound) const noexcept { return bound <= left_; }
    void spend(std::uint64_t frames) noexcept { left_ -= std::min(frames, left_); }

private:
    std::uint64_t left_ = max_sample_frames;
};

// The record of a file that its end cuts or leaves out: the earliest in the file, so that the
// sentence names where the file was cut. A song read from such a file would play its missing
// patterns and instruments as silence, so the import refuses it.
struct CutShort {
    std::string_view part;     // "pattern", "instrument", "sample"
    std::uint64_t number = 0;  // 1-based
    std::uint64_t count = 0;
    bool inside = false;   // the file ends inside the record rather than before it
    std::uint64_t at = 0;  // the record's offset

    // "song.it ends inside pattern 3 of 12"
    std::string sentence(std::string_view file) const;
    std::string message() const { return sentence("the file"); }
};

// Finds where a file whose records lie at offsets of their own was cut: the earliest record that
// lies past its end, or the last record in the file when it runs past the end. A record that runs
// past the end while another starts after it is damaged rather than cut (its length is wrong, not
// the file), and is read as damaged records are.
class CutFinder {
public:
    explicit CutFinder(std::uint64_t size) noexcept : size_(size) {}

    // Notes the record of `bytes` at `at`, number `index` (from 0) of `count`; false when it does
    // not fit.
    bool fits_record(std::string_view part, std::uint64_t index, std::uint64_t count, std::uint64_t at,
                     std::uint64_t bytes);
    // Notes where other data starts (a sample's frames).
    void starts(std::uint64_t at) noexcept {
        if (at < size_) last_start_ = std::max(last_start_, at);
    }
    std::optional<CutShort> cut() const;

private:
    std::uint64_t size_;
    std::uint64_t last_start_ = 0;
    std::vector<CutShort> unfit_;
};

// Sample data that the end of the file cuts, the one loss a player lets pass: the song is whole
// and the cut samples keep the frames the file holds.
struct SamplesCut {
    std::string_view part;    // what the data belongs to: "sample", "instrument"
    std::uint64_t first = 0;  // 1-based number of the earliest record in the file whose data is cut
    std::uint64_t cut = 0;    // records with fewer frames than they declare
    std::uint64_t count = 0;  // records in all
    bool inside = false;      // the file ends inside that sample's data rather than before it
    std::uint64_t at = 0;     // where that sample's data starts

    // Record `index` (from 0) of `total`, whose data starts at `data_at` in a file of `size` bytes.
    void note(std::string_view of, std::uint64_t index, std::uint64_t total, std::uint64_t data_at,
              std::uint64_t size) noexcept {
        if (cut++ == 0 || data_at < at) part = of, first = index + 1, at = data_at, inside = data_at < size;
        count = total;
    }
    explicit operator bool() const noexcept { return cut != 0; }
    // "song.it ends inside the data of sample 5 of 20: 3 samples keep only the frames the file
    // holds"
    std::string sentence(std::string_view file) const;
};

namespace pcm {

// The n stored values at p, each widened by `value` from its raw unsigned bits. The byte order is
// a template argument so that the loop holds no per-frame choice and the compiler can widen many
// frames at once; `Running` for a value that carries state from frame to frame, which no
// widening of many frames at once can take.
template <class Int, bool big_endian, bool Running, class Value>
void decode(const std::uint8_t* p, std::uint64_t n, float* out, Value value) {
    using U = std::make_unsigned_t<Int>;
    constexpr std::size_t width = sizeof(Int);
    const auto raw_at = [p](std::uint64_t i) {
        U raw = 0;
        for (std::size_t b = 0; b < width; ++b)
            raw = static_cast<U>(raw | (U{p[i * width + (big_endian ? width - 1 - b : b)]} << (8 * b)));
        return raw;
    };
    std::uint64_t i = 0;
    if constexpr (!Running) {
        // Sixteen frames a step of a fixed count: the compiler's cheapest vectorising takes only
        // a loop it can replace whole, and a sample's length is any count.
        constexpr std::uint64_t step = 16;
        for (; i + step <= n; i += step)
            for (std::uint64_t k = 0; k < step; ++k) out[i + k] = value(raw_at(i + k));
    }
    for (; i < n; ++i) out[i] = value(raw_at(i));
}

template <class Int, bool Running = false, class Value>
void decode(const std::uint8_t* p, std::uint64_t n, float* out, bool big_endian, Value value) {
    if (big_endian)
        decode<Int, true, Running>(p, n, out, value);
    else
        decode<Int, false, Running>(p, n, out, value);
}

}  // namespace pcm

// Frames of `Int`-wide PCM at `offset`: as many of `frames` as the bytes hold. Unsigned data is
// centred on zero; delta data is the wrapping running sum of the stored values.
template <class Int>
std::vector<float> read_pcm(Bytes file, std::uint64_t offset, std::uint64_t frames, bool is_signed, bool big_endian,
                            bool delta) {
    static_assert(std::is_same_v<Int, std::int8_t> || std::is_same_v<Int, std::int16_t>);
    using U = std::make_unsigned_t<Int>;
    constexpr std::size_t width = sizeof(Int);
    constexpr float scale = 1.0f / static_cast<float>(1u << (8 * width - 1));
    constexpr int centre = 1 << (8 * width - 1);
    const std::uint64_t avail = offset < file.size() ? file.size() - offset : 0;
    const std::uint64_t n = std::min(frames, avail / width);
    std::vector<float> out(static_cast<std::size_t>(n));
    const std::uint8_t* p = file.data() + (n ? offset : 0);
    if (delta) {
        U acc = 0;
        pcm::decode<Int, true>(p, n, out.data(), big_endian, [&acc](U raw) {
            acc = static_cast<U>(acc + raw);
            return static_cast<float>(static_cast<Int>(acc)) * scale;
        });
    } else if (is_signed) {
        pcm::decode<Int>(p, n, out.data(), big_endian,
                         [](U raw) { return static_cast<float>(static_cast<Int>(raw)) * scale; });
    } else {
        pcm::decode<Int>(p, n, out.data(), big_endian,
                         [](U raw) { return static_cast<float>(static_cast<int>(raw) - centre) * scale; });
    }
    return out;
}

// The 4-bit delta-table packing that one widely used tracker applies to 8-bit samples in all four
// formats: a table of 16 signed deltas, then two frames a byte, low nibble first, as a wrapping
// running sum. Fails when the table or the bytes of `frames` frames do not fit.
std::optional<std::vector<float>> decode_modplug_adpcm(Bytes file, std::uint64_t offset, std::uint64_t frames);

// The bytes that packing stores for `frames` frames.
constexpr std::uint64_t packed_bytes(std::uint64_t frames) noexcept { return 16 + frames / 2 + (frames & 1); }

// As many of a packed sample's `frames` as the bytes from `offset` hold; none without the whole
// table. The MOD, S3M and XM readers keep what a short file holds, as they do for plain data.
std::vector<float> read_packed_present(Bytes file, std::uint64_t offset, std::uint64_t frames);

}  // namespace vantel_dsp::formats
