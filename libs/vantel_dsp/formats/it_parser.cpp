/*
 * Turns the bytes of an IT module into a RawItFile, or an ItError saying why it was refused.
 * parse_it checks the fixed header and the offset tables first, then follows the offsets to
 * instruments, samples and patterns, in that order. The record readers return a default record
 * when an offset is zero or the record does not fit, while a CutFinder beside them gathers
 * evidence of truncation that is judged only after all records are read. Sample data goes through
 * one of several decoders, all giving floats, under one frame budget for the file.
 */
#include "vantel_dsp/formats/it_parser.hpp"

#include <algorithm>
#include <type_traits>

#include "vantel_dsp/formats/mod_parser.hpp"
#include "vantel_dsp/formats/reader_limits.hpp"

namespace vantel_dsp::formats::it_parser {

using mod_parser::bytes_to_string;
using vantel_core::err;
using vantel_core::Result;

namespace {

constexpr std::uint64_t header_bytes = 192;
constexpr std::uint64_t instrument_bytes = 554;
constexpr std::uint64_t sample_bytes = 80;
constexpr std::uint64_t envelope_bytes = 82;
// Node slots in an envelope record. Counts from the file are capped to it, which keeps the reads
// inside the record: 6 + 3 * 25 = 81 bytes, within envelope_bytes.
constexpr std::size_t max_nodes = 25;

// Bits of the file from a byte position onwards, least significant first. Bounded by the end of
// the file only: a compressed block's declared length does not limit what its codes read. The
// bytes ahead are held in one word, so a code costs a mask and a shift rather than a pass over
// the bytes it spans.
class BitReader {
public:
    BitReader(Bytes file, std::uint64_t pos) noexcept : file_(file), pos_(pos) {}

    // `n` bits, at most 32, as a number whose bit i is the i-th bit read. Nothing when the file
    // ends first.
    std::optional<std::uint32_t> read(unsigned n) noexcept {
        if (held_ < n) {
            // Refills while a whole byte still fits in the 64-bit word, so the shift stays at 56
            // or less. Near the end of the file fewer bits are held, and the read fails only if
            // they do not cover `n`.
            while (held_ <= 56 && pos_ < file_.size()) {
                ahead_ |= std::uint64_t{file_[pos_++]} << held_;
                held_ += 8;
            }
            if (held_ < n) return std::nullopt;
        }
        const auto value = static_cast<std::uint32_t>(ahead_ & ((std::uint64_t{1} << n) - 1));
        ahead_ >>= n;
        held_ -= n;
        return value;
    }

private:
    Bytes file_;
    std::uint64_t pos_;
    std::uint64_t ahead_ = 0;  // the next `held_` bits, the first in bit 0
    unsigned held_ = 0;
};

// IT's block compression for either width: each block restarts at the widest code and its
// integrators at zero; codes change the width in band at narrow widths and by a flag bit at the
// widest.
template <class Int>
std::optional<std::vector<float>> decompress(Bytes file, std::uint64_t offset, std::uint64_t frames,
                                             bool second_integration) {
    using U = std::make_unsigned_t<Int>;
    // For 8-bit samples this gives a widest code of 9 bits, blocks of 32768 frames and a scale of
    // 1/128. For 16-bit samples it is 17 bits, 16384 frames and 1/32768.
    constexpr unsigned bits = 8 * sizeof(Int);
    constexpr unsigned widest = bits + 1;
    static_assert(widest <= 32, "a code fits what the bit reader reads at once");
    constexpr std::uint64_t block_frames = 32768 / sizeof(Int);
    constexpr unsigned marker_bits = bits == 8 ? 3 : 4;
    constexpr std::uint32_t flag = std::uint32_t{1} << bits;
    constexpr float scale = 1.0f / static_cast<float>(1u << (bits - 1));

    const std::uint64_t size = file.size();
    const std::uint64_t remaining = offset < size ? size - offset : 0;
    std::vector<float> out;
    // The length comes from the file, so the reservation is capped at eight frames per remaining
    // byte: a claim of four billion frames with 100 bytes left reserves 800.
    out.reserve(static_cast<std::size_t>(remaining >= frames / 8 + 1 ? frames : remaining * 8));
    std::uint64_t pos = offset;
    while (out.size() < frames) {
        // A missing or overlong block ends the loop and keeps the frames decoded so far, whereas
        // running out of bits inside a block returns nothing at all.
        if (!fits(size, pos, 2)) break;
        // The declared length only locates the next block, counted from after its own two bytes.
        const std::uint64_t next = pos + 2 + (file[pos] | (std::uint64_t{file[pos + 1]} << 8));
        if (next > size) break;
        const std::uint64_t count = std::min<std::uint64_t>(frames - out.size(), block_frames);
        unsigned width = widest;
        U first = 0, second = 0;
        BitReader in(file, pos + 2);
        // Width changes `continue` without advancing k, so only codes that yield a frame count
        // towards the block.
        for (std::uint64_t k = 0; k < count;) {
            const auto read = in.read(width);
            if (!read) return std::nullopt;
            std::uint32_t value = *read;
            if (width <= 6) {
                // At widths up to 6 the code with only its top bit set is the marker, and the new
                // width follows in 3 or 4 more bits. The current width is never encoded, so values
                // from it upwards shift by one: at width 6, a following 5 gives w = 6 and so width
                // 7.
                if (value == 1u << (width - 1)) {
                    const auto b = in.read(marker_bits);
                    if (!b) return std::nullopt;
                    const unsigned w = *b + 1;
                    width = w < width ? w : w + 1;
                    continue;
                }
            } else if (width < widest) {
                // A band of `bits` codes in the middle of the range changes the width. For 8-bit
                // data at width 7 the border is (255 >> 2) - 4 = 59, so 60 to 67 are width codes:
                // 60 selects width 1, and 66 gives w = 7, which skips the current width and
                // selects 8.
                const std::uint32_t border = ((flag - 1) >> (widest - width)) - bits / 2;
                if (value > border && value <= border + bits) {
                    const unsigned w = value - border;
                    width = w < width ? w : w + 1;
                    continue;
                }
            } else {
                if (value & flag) {
                    const unsigned w = (value + 1) & 0xFF;
                    width = w ? w : widest;
                    continue;
                }
            }
            std::uint32_t extended = value;
            if (width < 32) {
                // Sign extension by flipping the top bit and subtracting it: at width 5, 19
                // becomes 3 - 16 = -13. At the widest width the top bit is clear here, so the
                // value passes through unchanged and the cast to U keeps its low bits.
                const std::uint32_t sign = 1u << (width - 1);
                extended = (value ^ sign) - sign;
            }
            // Codes are differences, summed in the unsigned type so that overflow wraps: in 8
            // bits, 100 + 100 is 200, which reads back as -56. With second integration the running
            // sum is itself summed.
            first = static_cast<U>(first + static_cast<U>(extended));
            const U sample = second_integration ? (second = static_cast<U>(second + first)) : first;
            out.push_back(static_cast<float>(static_cast<Int>(sample)) * scale);
            ++k;
        }
        pos = next;
    }
    return out;
}

// An envelope that does not fit in the file comes back with its defaults. The check also covers
// the unchecked dereferences below it.
ItEnvelope read_envelope(const ByteReader& in, std::uint64_t at) {
    ItEnvelope e;
    if (!fits(in.size(), at, envelope_bytes)) return e;
    const std::uint8_t flags = *in.at<std::uint8_t>(at);
    e.on = flags & 1, e.loop_on = flags & 2, e.sustain_on = flags & 4, e.filter = flags & 0x80;
    const std::size_t count = std::min<std::size_t>(*in.at<std::uint8_t>(at + 1), max_nodes);
    e.loop_begin = *in.at<std::uint8_t>(at + 2);
    e.loop_end = *in.at<std::uint8_t>(at + 3);
    e.sustain_begin = *in.at<std::uint8_t>(at + 4);
    e.sustain_end = *in.at<std::uint8_t>(at + 5);
    e.nodes.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        e.nodes.emplace_back(*in.at<std::uint16_t>(at + 7 + 3 * i), *in.at<std::int8_t>(at + 6 + 3 * i));
    return e;
}

// The signature must have at least four characters, since four are compared whatever its length.
bool signed_as(const ByteReader& in, std::uint64_t at, std::string_view signature) {
    auto b = in.bytes_at(at, 4);
    return b && std::equal(b->begin(), b->end(), signature.begin());
}

ItInstrument read_instrument(const ByteReader& in, std::uint64_t o) {
    ItInstrument inst;
    // The size check must come first, because the reads below dereference their results without
    // testing them. On any mismatch the caller gets a default instrument, so the list keeps its
    // numbering.
    if (o == 0 || !fits(in.size(), o, instrument_bytes) || !signed_as(in, o, "IMPI")) return inst;
    auto u8 = [&](std::uint64_t at) { return *in.at<std::uint8_t>(o + at); };
    const std::uint8_t nna = u8(17);
    // An action outside 0 to 3 falls back to 0 before the cast, so the enum holds no stray value.
    inst.new_note_action = static_cast<types::NewNoteAction>(nna > 3 ? 0 : nna);
    inst.fadeout = *in.at<std::uint16_t>(o + 20);
    const std::int8_t separation = *in.at<std::int8_t>(o + 22);
    const std::uint8_t centre = u8(23);
    // Pitch pan is set only when it has an effect and its centre is one of the 120 notes. The
    // separation is limited to 32 either way.
    if (separation != 0 && centre < 120)
        inst.pitch_pan = std::pair{std::clamp<std::int8_t>(separation, -32, 32), centre};
    inst.global_volume = std::min<std::uint8_t>(u8(24), 128);
    // A set top bit turns the instrument's pan off, the reverse of the sample's pan byte in
    // read_sample, where it turns the pan on.
    inst.default_pan_on = !(u8(25) & 0x80);
    inst.default_pan = u8(25) & 0x7F;
    if (const std::uint8_t rp = u8(27)) inst.random_pan = std::min<std::uint8_t>(rp, 64);
    inst.name = bytes_to_string(*in.bytes_at(o + 32, 26));
    inst.cutoff_on = u8(58) & 0x80, inst.cutoff = u8(58) & 0x7F;
    inst.resonance_on = u8(59) & 0x80, inst.resonance = u8(59) & 0x7F;
    inst.note_samples.reserve(120);
    // One pair per note, the note to play and a 1-based sample number. The table runs from 64 to
    // 304, where the volume envelope starts, followed by the pan and pitch envelopes at 82-byte
    // steps.
    for (std::uint64_t i = 0; i < 120; ++i) inst.note_samples.emplace_back(u8(64 + 2 * i), u8(65 + 2 * i));
    std::vector<std::uint8_t> sample_column;
    sample_column.reserve(inst.note_samples.size());
    for (const auto& [note, sample] : inst.note_samples) sample_column.push_back(sample);
    inst.duplicate_rule = types::DuplicateRule::from_it_bytes(u8(18), u8(19), sample_column);
    inst.volume_envelope = read_envelope(in, o + 304);
    inst.pan_envelope = read_envelope(in, o + 386);
    inst.pitch_envelope = read_envelope(in, o + 468);
    return inst;
}

// An instrument written for trackers before 2.00 (the header's compatible version below 0x200):
// the same 554 bytes in another order. It has a volume envelope only, kept as nodes of (tick,
// level 0 to 64) at 504 and its flags and loop and sustain node numbers at 17 to 21; a fadeout
// counted against 512 rather than 1024, so it is doubled; a duplicate-note check that is on or
// off; and no global volume, default pan, pitch pan, random pan or filter. Read as the newer
// layout it would give a global volume of 0 and a hard left pan.
ItInstrument read_old_instrument(const ByteReader& in, std::uint64_t o) {
    ItInstrument inst;
    if (o == 0 || !fits(in.size(), o, instrument_bytes) || !signed_as(in, o, "IMPI")) return inst;
    auto u8 = [&](std::uint64_t at) { return *in.at<std::uint8_t>(o + at); };
    const std::uint8_t flags = u8(17);
    ItEnvelope& env = inst.volume_envelope;
    env.on = flags & 1, env.loop_on = flags & 2, env.sustain_on = flags & 4;
    env.loop_begin = u8(18), env.loop_end = u8(19);
    env.sustain_begin = u8(20), env.sustain_end = u8(21);
    // The 25 two-byte nodes end exactly at byte 554, the end of the record. A tick of 0xFF ends
    // the list sooner.
    for (std::size_t i = 0; i < max_nodes; ++i) {
        const std::uint8_t tick = u8(504 + 2 * i);
        if (tick == 0xFF) break;
        env.nodes.emplace_back(tick, static_cast<std::int8_t>(std::min<std::uint8_t>(u8(505 + 2 * i), 64)));
    }
    // Doubled in 32 bits and then capped, so 40000 becomes 65535 rather than wrapping to 14464.
    inst.fadeout =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t{*in.at<std::uint16_t>(o + 24)} * 2, 0xFFFF));
    const std::uint8_t nna = u8(26);
    inst.new_note_action = static_cast<types::NewNoteAction>(nna > 3 ? 0 : nna);
    inst.name = bytes_to_string(*in.bytes_at(o + 32, 26));
    inst.note_samples.reserve(120);
    for (std::uint64_t i = 0; i < 120; ++i) inst.note_samples.emplace_back(u8(64 + 2 * i), u8(65 + 2 * i));
    inst.duplicate_rule = types::DuplicateRule::from_it_bytes(u8(27) == 1 ? 1 : 0, 0, {});
    return inst;
}

// The decoded frames of a sample, or nothing when a decoder fails or the file's frame ceiling
// would be passed; `short_data` is set when the file ends before all of them.
std::vector<float> decode_sample(Bytes file, std::uint64_t at, std::uint32_t length, std::uint8_t flags,
                                 std::uint8_t convert, FrameBudget& budget, bool& short_data) {
    const bool wide = flags & 2, compressed = flags & 8;
    // An offset past the end counts as no bytes left, which keeps the subtraction from wrapping.
    const std::uint64_t remaining = at < file.size() ? file.size() - at : 0;
    const std::uint64_t per_byte = compressed ? 8 : convert == 255 && !wide ? 2 : 1;
    // An estimate of the frames from the header's length and the bytes left, made before decoding
    // so the budget can refuse early. A plain 16-bit sample of 1000 frames with 100 bytes left
    // counts as 50. The budget is charged afterwards with the frames really decoded.
    const std::uint64_t bound = std::min<std::uint64_t>(length, remaining * per_byte / (wide && !compressed ? 2 : 1));
    // A refusal leaves `short_data` unset, so parse_it does not note the sample as cut.
    if (!budget.admits(bound)) return {};
    // The same convert bit selects delta coding for plain data and second integration for
    // compressed data.
    const bool second = convert & 4;
    std::optional<std::vector<float>> data;
    // The order of the tests matters: compression wins over everything, and a convert byte of 255
    // selects ADPCM only for plain 8-bit data. For 16-bit data its bits are taken as ordinary
    // flags.
    if (compressed)
        data = wide ? decompress_it_16bit(file, at, length, second) : decompress_it_8bit(file, at, length, second);
    else if (wide)
        data = read_16bit_pcm(file, at, length, convert & 1, convert & 2, convert & 4);
    else if (convert == 255)
        data = decode_modplug_adpcm(file, at, length);
    else
        data = read_8bit_pcm(file, at, length, convert & 1, convert & 4);
    // Every decoder stops short only where the file ends: the plain ones read what is left, and the
    // compressed ones check their blocks and bits against the end of the file alone.
    short_data = !data || data->size() < length;
    if (!data) return {};
    budget.spend(data->size());
    return std::move(*data);
}

// `short_data` is set when the end of the file cuts the sample's data.
ItSample read_sample(const ByteReader& in, std::uint64_t o, FrameBudget& budget, bool& short_data) {
    ItSample s;
    if (o == 0 || !fits(in.size(), o, sample_bytes) || !signed_as(in, o, "IMPS")) return s;
    auto u8 = [&](std::uint64_t at) { return *in.at<std::uint8_t>(o + at); };
    auto u32 = [&](std::uint64_t at) { return *in.at<std::uint32_t>(o + at); };
    s.filename = bytes_to_string(*in.bytes_at(o + 4, 12));
    s.global_volume = std::min<std::uint8_t>(u8(17), 64);
    const std::uint8_t flags = u8(18);
    s.default_volume = std::min<std::uint8_t>(u8(19), 64);
    s.name = bytes_to_string(*in.bytes_at(o + 20, 26));
    const std::uint8_t convert = u8(46);
    s.default_pan_on = u8(47) & 0x80, s.default_pan = u8(47) & 0x7F;
    s.length = u32(48);
    if (const std::uint32_t c5 = u32(60)) s.c5_speed = c5;
    const std::uint32_t data_at = u32(72);
    s.vibrato_speed = u8(76), s.vibrato_depth = u8(77), s.vibrato_rate = u8(78), s.vibrato_type = u8(79);
    s.is_16bit = flags & 2;
    s.loop_on = flags & 0x10, s.sustain_on = flags & 0x20;
    s.ping_pong = flags & 0x40, s.sustain_ping_pong = flags & 0x80;
    // Without the data flag, a length or a data offset the sample keeps its header fields but has
    // no frames.
    if ((flags & 1) && s.length != 0 && data_at != 0) {
        s.data = decode_sample(in.data(), data_at, s.length, flags, convert, budget, short_data);
    }
    // Loops are clamped to the frames decoded, not to the header's length, and each end before its
    // start so that begin never passes end. A loop of 100 to 900 over 500 decoded frames becomes
    // 100 to 500, and with no frames every point is 0.
    const auto frames = static_cast<std::uint32_t>(s.data.size());
    s.loop_end = std::min(u32(56), frames);
    s.loop_begin = std::min(u32(52), s.loop_end);
    s.sustain_end = std::min(u32(68), frames);
    s.sustain_begin = std::min(u32(64), s.sustain_end);
    return s;
}

// The rows a pattern record yields, before it is read.
std::uint16_t rows_of(const ByteReader& in, std::uint64_t o) {
    if (o == 0 || !fits(in.size(), o, 8)) return 64;
    return std::clamp<std::uint16_t>(*in.at<std::uint16_t>(o + 2), 1, max_rows);
}

ItPattern read_pattern(const ByteReader& in, std::uint64_t o) {
    ItPattern p;
    p.row_count = rows_of(in, o);
    p.rows.reserve(p.row_count);
    const std::uint64_t size = in.size();
    const std::uint64_t packed = o == 0 || !fits(size, o, 8) ? 0 : *in.at<std::uint16_t>(o);
    const std::uint64_t begin = o + 8, end = begin + packed;
    // Packed data that is empty or runs past the file is not read, which leaves a pattern of blank
    // rows.
    if (packed != 0 && end <= size) {
        std::array<std::uint8_t, it_channels> last_mask{}, last_note{}, last_instrument{}, last_command{}, last_param{};
        std::array<std::uint8_t, it_channels> last_volume;
        // A cell that repeats the volume before any was read on its channel gets 255, while the
        // other columns start from 0.
        last_volume.fill(255);
        std::array<ItCell, it_channels> row{};
        std::uint64_t pos = begin;
        auto next = [&]() -> std::optional<std::uint8_t> {
            if (pos >= size) return std::nullopt;
            return in.data()[pos++];
        };
        while (true) {
            // Safe to index without a check, because each path back to the top of the loop has
            // seen pos < end, and end is within the file.
            const std::uint8_t b = in.data()[pos++];
            if (b == 0) {
                p.rows.push_back(row);
                row = {};
                if (pos >= end || p.rows.size() == p.row_count) break;
                continue;
            }
            // Channel bytes count from 1: 1 and 0x81 both mean channel 0, and the top bit says
            // that a new mask follows. Without it the channel's previous mask is used again.
            const std::size_t ch = (b - 1) & 63;
            std::uint8_t mask = last_mask[ch];
            if (b & 0x80) {
                const auto m = next();
                if (!m) break;
                mask = last_mask[ch] = *m;
            }
            ItCell cell;
            bool ok = true;
            // Stores a fresh value in both the cell and the channel's memory. Once a byte is
            // missing, the remaining fields are skipped and the cell is dropped. The limit is the
            // end of the file, so a cell begun inside the packed data may read beyond `end`.
            auto field = [&](std::uint8_t& to, std::uint8_t& memory) {
                if (!ok) return;
                const auto v = next();
                if (!v)
                    ok = false;
                else
                    to = memory = *v;
            };
            if (mask & 1) field(cell.note, last_note[ch]);
            if (mask & 2) field(cell.instrument, last_instrument[ch]);
            if (mask & 4) field(cell.volume, last_volume[ch]);
            if (mask & 8) field(cell.command, last_command[ch]), field(cell.param, last_param[ch]);
            if (!ok) break;
            // The high half of the mask repeats the channel's memory. A mask of 0x21 reads a new
            // note and takes the instrument last used on that channel.
            if (mask & 0x10) cell.note = last_note[ch];
            if (mask & 0x20) cell.instrument = last_instrument[ch];
            if (mask & 0x40) cell.volume = last_volume[ch];
            if (mask & 0x80) cell.command = last_command[ch], cell.param = last_param[ch];
            row[ch] = cell;
            if (pos >= end) break;
        }
    }
    // Rows are stored only at their terminating zero byte, so data that stops early leaves the
    // rest blank, including the row in progress.
    p.rows.resize(p.row_count);
    return p;
}

ItError error(ItError::Kind kind, std::uint64_t needed = 0, std::uint64_t got = 0) {
    ItError e;
    e.kind = kind;
    e.needed = needed;
    e.got = got;
    return e;
}

}  // namespace

std::vector<float> read_8bit_pcm(Bytes file, std::uint64_t offset, std::uint64_t frames, bool is_signed, bool delta) {
    return read_pcm<std::int8_t>(file, offset, frames, is_signed, false, delta);
}

std::vector<float> read_16bit_pcm(Bytes file, std::uint64_t offset, std::uint64_t frames, bool is_signed,
                                  bool big_endian, bool delta) {
    return read_pcm<std::int16_t>(file, offset, frames, is_signed, big_endian, delta);
}

std::optional<std::vector<float>> decompress_it_8bit(Bytes file, std::uint64_t offset, std::uint64_t frames,
                                                     bool second_integration) {
    return decompress<std::int8_t>(file, offset, frames, second_integration);
}

std::optional<std::vector<float>> decompress_it_16bit(Bytes file, std::uint64_t offset, std::uint64_t frames,
                                                      bool second_integration) {
    return decompress<std::int16_t>(file, offset, frames, second_integration);
}

// One entry per voice: the instruments when the song uses them, otherwise the samples. The
// pointers lead into `samples` and hold only while that vector is left unchanged.
std::vector<const ItSample*> RawItFile::voice_samples() const {
    std::vector<const ItSample*> out;
    if (uses_instruments() && !instruments.empty()) {
        out.reserve(instruments.size());
        for (const auto& inst : instruments) {
            // An instrument stands for the sample it plays at note 60. Numbers are 1-based, so 3
            // gives index 2. Number 0, or a note table never filled, falls to the first sample,
            // and an index past the list gives a null entry.
            const std::size_t number = inst.note_samples.size() > 60 ? inst.note_samples[60].second : 0;
            const std::size_t index = number == 0 ? 0 : number - 1;
            out.push_back(index < samples.size() ? &samples[index] : nullptr);
        }
    } else {
        out.reserve(samples.size());
        for (const auto& s : samples) out.push_back(&s);
    }
    return out;
}

std::vector<gather::SampleShape> RawItFile::sample_shapes() const {
    const auto voices = voice_samples();
    std::vector<gather::SampleShape> shapes;
    shapes.reserve(voices.size() + 1);
    // Entry 0 is a blank, so voice i has its shape at i + 1. Null voices also get a blank to keep
    // that numbering.
    shapes.push_back({});
    for (const ItSample* s : voices) {
        if (!s) {
            shapes.push_back({});
            continue;
        }
        const bool looped =
            (s->loop_on && s->loop_end > s->loop_begin) || (s->sustain_on && s->sustain_end > s->sustain_begin);
        shapes.push_back({s->data.size(), looped});
    }
    return shapes;
}

// Which fields matter depends on the kind. `needed` holds a byte count for Truncated but the
// number of cells for TooManyCells.
std::string ItError::message() const {
    switch (kind) {
        case Kind::TooSmall: return "file too small for IT format";
        case Kind::BadSignature: return "bad IT signature: " + mod_parser::tag_list(signature);
        case Kind::Truncated:
            return "IT truncated at " + what + ": expected " + std::to_string(needed) + " bytes, got " +
                   std::to_string(got);
        case Kind::TooManyCells: return too_many_cells("IT", needed);
        case Kind::CutShort: return cut.message();
    }
    return {};
}

Result<RawItFile, ItError> parse_it(Bytes file) {
    // Covers the fixed-position reads below, the last being the 64 channel volumes that end at
    // byte 192.
    if (file.size() < header_bytes) return err(error(ItError::Kind::TooSmall));
    if (std::string_view(reinterpret_cast<const char*>(file.data()), 4) != "IMPM") {
        ItError e = error(ItError::Kind::BadSignature);
        std::copy_n(file.begin(), 4, e.signature.begin());
        return err(std::move(e));
    }
    const ByteReader in(file);
    RawItFile f;
    f.name = bytes_to_string(file.subspan(4, 26));
    const std::uint16_t order_count = *in.at<std::uint16_t>(32);
    const std::uint16_t instrument_count = *in.at<std::uint16_t>(34);
    const std::uint16_t sample_count = *in.at<std::uint16_t>(36);
    const std::uint16_t pattern_count = *in.at<std::uint16_t>(38);
    f.created_with = *in.at<std::uint16_t>(40);
    f.compatible_with = *in.at<std::uint16_t>(42);
    f.flags = *in.at<std::uint16_t>(44);
    f.global_volume = file[48];
    f.mix_volume = file[49];
    // A speed of 0 becomes 6 and a tempo below 32 becomes 125, so later code never sees a zero for
    // either.
    f.initial_speed = file[50] == 0 ? 6 : file[50];
    f.initial_tempo = file[51] < 32 ? 125 : file[51];
    f.separation = file[52];
    f.old_writer = f.created_with == 0x0217 && f.compatible_with == 0x0200 && *in.at<std::uint32_t>(60) == 0;
    std::copy_n(file.begin() + 64, 64, f.channel_pan.begin());
    std::copy_n(file.begin() + 128, 64, f.channel_volume.begin());
    // Channels with the top pan bit set are left out, so `channels` maps a compact index to the
    // file's channel number.
    for (std::uint8_t ch = 0; ch < 64; ++ch)
        if (!(f.channel_pan[ch] & 0x80)) f.channels.push_back(ch);
    f.channel_count = static_cast<std::uint8_t>(f.channels.size());

    // Orders take one byte each and offsets four. With 10 orders, 2 instruments, 3 samples and 4
    // patterns the tables start at 202, 210 and 222 and end at 238. The sum is made in 64 bits,
    // and passing this check is what lets `offset` dereference freely.
    const std::uint64_t tables_end =
        header_bytes + order_count + 4 * (std::uint64_t{instrument_count} + sample_count + pattern_count);
    if (file.size() < tables_end) {
        ItError e = error(ItError::Kind::Truncated, tables_end, file.size());
        e.what = "offset tables";
        return err(std::move(e));
    }
    f.orders.assign(file.begin() + header_bytes, file.begin() + header_bytes + order_count);
    const std::uint64_t instruments_at = header_bytes + order_count;
    const std::uint64_t samples_at = instruments_at + 4 * std::uint64_t{instrument_count};
    const std::uint64_t patterns_at = samples_at + 4 * std::uint64_t{sample_count};
    auto offset = [&](std::uint64_t table, std::uint64_t i) {
        return std::uint64_t{*in.at<std::uint32_t>(table + 4 * i)};
    };

    // Counted before any record is read, so an oversized song is refused without allocating its
    // patterns. Patterns that share an offset count separately, as each is built in full.
    std::uint64_t cells = 0;
    for (std::uint64_t i = 0; i < pattern_count; ++i) cells += rows_of(in, offset(patterns_at, i)) * it_channels;
    if (cells > max_pattern_cells) return err(error(ItError::Kind::TooManyCells, cells));

    // A file cut short leaves the records past its end to be read as defaults: its song would
    // stand in the patch with instruments and patterns missing. Such a file is refused, naming
    // where it was cut.
    CutFinder cut(file.size());
    if (f.uses_instruments()) {
        f.instruments.reserve(instrument_count);
        // Both readers share a signature, so the layout is chosen once for the whole file.
        const auto read = f.compatible_with < 0x200 ? read_old_instrument : read_instrument;
        for (std::uint64_t i = 0; i < instrument_count; ++i) {
            const std::uint64_t at = offset(instruments_at, i);
            // A zero offset means an absent record and is no sign of a cut.
            if (at != 0) cut.fits_record("instrument", i, instrument_count, at, instrument_bytes);
            f.instruments.push_back(read(in, at));
        }
    }
    // One budget for all samples, so earlier samples reduce what later ones may decode.
    FrameBudget budget;
    f.samples.reserve(sample_count);
    for (std::uint64_t i = 0; i < sample_count; ++i) {
        const std::uint64_t at = offset(samples_at, i);
        if (at != 0) cut.fits_record("sample", i, sample_count, at, sample_bytes);
        bool short_data = false;
        f.samples.push_back(read_sample(in, at, budget, short_data));
        // The record must fit before its flag byte and data offset are read again here.
        if (at != 0 && fits(file.size(), at, sample_bytes) && (file[at + 18] & 1))
            cut.starts(*in.at<std::uint32_t>(at + 72));
        // Data that ends early is noted in samples_cut, and the sample keeps what was decoded.
        if (short_data) f.samples_cut.note("sample", i, sample_count, *in.at<std::uint32_t>(at + 72), file.size());
    }
    f.patterns.reserve(pattern_count);
    for (std::uint64_t i = 0; i < pattern_count; ++i) {
        const std::uint64_t at = offset(patterns_at, i);
        if (at != 0)
            cut.fits_record("pattern", i, pattern_count, at, 8 + std::uint64_t{in.at<std::uint16_t>(at).value_or(0)});
        f.patterns.push_back(read_pattern(in, at));
    }
    if (cut.cut()) {
        ItError e = error(ItError::Kind::CutShort);
        e.cut = *cut.cut();
        return err(std::move(e));
    }

    // Only trailing 255 entries are trimmed, and `orders` itself stays whole: 0, 255, 1, 255, 255
    // gives a length of 3.
    std::size_t n = f.orders.size();
    while (n > 0 && f.orders[n - 1] == 255) --n;
    f.song_length = static_cast<std::uint16_t>(n);
    return f;
}

}  // namespace vantel_dsp::formats::it_parser
