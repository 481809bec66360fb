/*
 * Decodes the bytes of an S3M file into a RawS3mFile or an S3mError. The parser checks the header
 * size, signature, table size and declared cell count before it follows a pointer, and those
 * checks are what make its unchecked reads of header and table fields valid. It then reads the
 * instruments and then the patterns through helpers that answer an empty record for one they can't
 * read. A FrameBudget shared by the samples limits the decoded frames, and a CutFinder shared by
 * both loops decides at the end whether the file is refused as cut short.
 */
#include "vantel_dsp/formats/s3m_parser.hpp"

#include <algorithm>

#include "vantel_dsp/formats/mod_parser.hpp"
#include "vantel_dsp/formats/reader_limits.hpp"

namespace vantel_dsp::formats::s3m_parser {

using mod_parser::bytes_to_string;
using vantel_core::err;
using vantel_core::Result;

namespace {

// The 32 channel settings at offset 64 are the last part of the header; the orders start right
// after it.
constexpr std::size_t header_bytes = 96;
// The last field read from a record is the name, which ends at 48 + 28 = 76, within this size.
constexpr std::size_t instrument_bytes = 80;

S3mError error(S3mError::Kind kind, std::uint64_t expected = 0, std::uint64_t actual = 0) {
    S3mError e;
    e.kind = kind;
    e.expected = expected;
    e.actual = actual;
    return e;
}

// A range outside the file gives an empty string.
std::string text_at(const ByteReader& in, std::uint64_t offset, std::uint64_t n) {
    auto b = in.bytes_at(offset, n);
    return b ? bytes_to_string(*b) : std::string();
}

// Where the data of the instrument record at `o` starts.
std::uint64_t data_offset(const ByteReader& in, std::uint64_t o) {
    // The data position is a 24-bit count of 16-byte units, its high byte at 13 and its low word
    // at 14: 0x01 and 0x0002 give 0x10002 * 16 = 0x100020. The reads are dereferenced unchecked,
    // so the caller must know that the record fits.
    return ((std::uint64_t{*in.at<std::uint8_t>(o + 13)} << 16) | *in.at<std::uint16_t>(o + 14)) * 16;
}

// `short_data` is set when the end of the file cuts the sample's data.
S3mSample read_sample(const ByteReader& in, std::uint64_t o, bool unsigned_data, FrameBudget& budget,
                      bool& short_data) {
    S3mSample s;
    // This check covers the dereferenced field reads below. A zero pointer gives the same default
    // sample, of kind 0.
    if (o == 0 || !fits(in.size(), o, instrument_bytes)) return s;
    s.kind = *in.at<std::uint8_t>(o);
    s.filename = text_at(in, o + 1, 12);
    s.name = text_at(in, o + 48, 28);
    // Other kinds keep only their type byte and names; length, data and loop stay at their
    // defaults.
    if (s.kind != 1) return s;

    const std::uint64_t data_at = data_offset(in, o);
    s.length = *in.at<std::uint32_t>(o + 16);
    const std::uint32_t loop_start = *in.at<std::uint32_t>(o + 20);
    const std::uint32_t loop_end = *in.at<std::uint32_t>(o + 24);
    s.volume = std::min<std::uint8_t>(*in.at<std::uint8_t>(o + 28), 63);
    const std::uint8_t flags = *in.at<std::uint8_t>(o + 31);
    s.loop_on = flags & 1;
    s.is_16bit = flags & 4;
    // A stored rate of 0 keeps the default of 8363.
    if (const std::uint32_t c5 = *in.at<std::uint32_t>(o + 32)) s.c5_speed = c5;

    // Pack byte 4 marks 8-bit data in the 4-bit delta-table packing, two frames a byte.
    const bool packed = *in.at<std::uint8_t>(o + 30) == 4 && !s.is_16bit;

    if (data_at != 0 && s.length != 0) {
        // Data that starts beyond the end counts as 0 bytes; a plain subtraction would wrap to a
        // huge number.
        const std::uint64_t avail = data_at < in.size() ? in.size() - data_at : 0;
        // The budget is asked for no more than the file can hold, not for the declared length:
        // 1,000,000 declared frames with 500 bytes left ask for 500 as 8-bit, 250 as 16-bit and
        // 1000 as packed data.
        const std::uint64_t bound = std::min<std::uint64_t>(s.length, packed       ? 2 * avail
                                                                      : s.is_16bit ? avail / 2
                                                                                   : avail);
        // A sample the budget does not admit keeps its header values but no data, and `short_data`
        // stays false.
        if (budget.admits(bound)) {
            s.data = packed       ? read_packed_present(in.data(), data_at, s.length)
                     : s.is_16bit ? read_16bit_samples(in.data(), data_at, s.length, unsigned_data)
                                  : read_8bit_samples(in.data(), data_at, s.length, unsigned_data);
            budget.spend(s.data.size());
            short_data = s.data.size() < s.length;
        }
    }
    // The end is clamped to the decoded frames first and the start to that end, so start <= end
    // holds. With 500 frames present, a loop from 600 to 900 becomes 500 to 500, which
    // sample_shapes reports as no loop.
    s.loop_end = std::min<std::uint32_t>(static_cast<std::uint32_t>(s.data.size()), loop_end);
    s.loop_start = std::min(s.loop_end, loop_start);
    return s;
}

S3mPattern read_pattern(const ByteReader& in, std::uint64_t p) {
    S3mPattern pat;
    const auto length = p == 0 ? std::nullopt : in.at<std::uint16_t>(p);
    if (!length || !fits(in.size(), p, *length)) return empty_pattern();
    // The declared length includes its own two bytes, while the packed rows start at p + 2.
    const std::uint64_t end = p + *length;
    // Some trackers store a length that does not count its own two bytes. A row still open at the
    // declared end runs on through those two bytes, and is kept when its closing zero lies there.
    const std::uint64_t uncounted_end = end + 2;
    bool past_end = false;
    pat.rows.reserve(s3m_rows);
    std::array<S3mCell, s3m_channels> row{};
    ByteReader r(in.data(), p + 2);
    while (pat.rows.size() < s3m_rows) {
        // The open row has used up the two extra bytes without a closing zero. It is dropped,
        // since rows are stored only at their zero.
        if (past_end && r.offset() >= uncounted_end) break;
        const auto f = r.u8();
        if (!f) break;
        if (*f == 0) {
            pat.rows.push_back(row);
            row = {};
            // A row that closes at or after the declared end is the last one, so bytes behind a
            // correctly counted pattern are not read as rows.
            if (r.offset() >= end) break;
            continue;
        }
        S3mCell c;
        bool ok = true;
        // Bits 5, 6 and 7 announce note and instrument, volume, and command and parameter; the low
        // five bits are the channel. 0x63 is channel 3 with a note, an instrument and a volume, so
        // three bytes follow.
        if (*f & 0x20) {
            // Declarators are initialised left to right, so the note byte is read before the
            // instrument byte.
            auto note = r.u8(), inst = r.u8();
            ok = note && inst;
            c.note = note.value_or(255), c.instrument = inst.value_or(0);
        }
        if (ok && (*f & 0x40)) {
            auto vol = r.u8();
            ok = vol.has_value();
            c.volume = vol.value_or(255);
        }
        if (ok && (*f & 0x80)) {
            auto cmd = r.u8(), param = r.u8();
            ok = cmd && param;
            c.command = cmd.value_or(0), c.param = param.value_or(0);
        }
        // A cell that is incomplete or runs past the two extra bytes is not stored, and the row it
        // belongs to is lost with it.
        if (!ok || r.offset() > uncounted_end) break;
        // The mask keeps the index within the 32 channels. If a row names a channel twice, the
        // later cell replaces the earlier one whole.
        row[*f & 0x1F] = c;
        past_end = r.offset() >= end;
    }
    // Rows the data did not supply are filled with cells at their defaults (note and volume 255).
    pat.rows.resize(s3m_rows);
    return pat;
}

}  // namespace

S3mPattern empty_pattern() {
    S3mPattern p;
    p.rows.resize(s3m_rows);
    return p;
}

std::vector<float> read_8bit_samples(Bytes file, std::uint64_t offset, std::uint64_t frames, bool is_unsigned) {
    return read_pcm<std::int8_t>(file, offset, frames, !is_unsigned, false, false);
}

std::vector<float> read_16bit_samples(Bytes file, std::uint64_t offset, std::uint64_t frames, bool is_unsigned) {
    return read_pcm<std::int16_t>(file, offset, frames, !is_unsigned, false, false);
}

std::vector<gather::SampleShape> RawS3mFile::sample_shapes() const {
    std::vector<gather::SampleShape> shapes;
    shapes.reserve(samples.size() + 1);
    // Shifts the samples by one, so that instrument number n finds its shape at index n.
    shapes.push_back({});
    for (const auto& s : samples) shapes.push_back({s.data.size(), s.loop_on && s.loop_start < s.loop_end});
    return shapes;
}

std::string S3mError::message() const {
    switch (kind) {
        case Kind::TooSmall: return "file too small for S3M format";
        case Kind::BadSignature: return "bad S3M signature: " + mod_parser::tag_list(signature);
        case Kind::Truncated:
            return "S3M truncated: expected " + std::to_string(expected) + " bytes, got " + std::to_string(actual);
        case Kind::TooManyCells: return too_many_cells("S3M", expected);
        case Kind::CutShort: return cut.message();
    }
    return {};
}

Result<RawS3mFile, S3mError> parse_s3m(Bytes file) {
    // Makes the fixed offsets read below valid, up to the last channel setting at 95.
    if (file.size() < header_bytes) return err(error(S3mError::Kind::TooSmall));
    const ByteReader in(file);
    S3mError bad = error(S3mError::Kind::BadSignature);
    std::copy_n(file.begin() + 44, 4, bad.signature.begin());
    if (std::string_view(reinterpret_cast<const char*>(bad.signature.data()), 4) != "SCRM") return err(bad);

    RawS3mFile f;
    f.name = bytes_to_string(file.first(28));
    const std::uint16_t order_count = *in.at<std::uint16_t>(32);
    const std::uint16_t instrument_count = *in.at<std::uint16_t>(34);
    const std::uint16_t pattern_count = *in.at<std::uint16_t>(36);
    f.flags = *in.at<std::uint16_t>(38);
    f.created_with = *in.at<std::uint16_t>(40);
    f.sample_format = *in.at<std::uint16_t>(42);
    f.global_volume = file[48];
    // Speeds 0 and 255 fall back to 6, and tempos up to 32 to 125, so 33 is the lowest tempo kept.
    f.initial_speed = file[49] == 0 || file[49] == 255 ? 6 : file[49];
    f.initial_tempo = file[50] <= 32 ? 125 : file[50];
    f.master_volume = file[51];
    const bool pan_marker = file[53] == 0xFC;
    std::copy_n(file.begin() + 64, 32, f.channel_settings.begin());
    for (std::uint8_t ch = 0; ch < 32; ++ch)
        if (f.channel_settings[ch] < 16) f.channels.push_back(ch);
    f.channel_count = static_cast<std::uint8_t>(f.channels.size());

    // One byte per order and two per pointer: 32 orders, 10 instruments and 8 patterns need 96 +
    // 32 + 36 = 164 bytes. The pointer reads below rely on this check.
    const std::uint64_t tables = header_bytes + order_count + 2 * (std::uint64_t{instrument_count} + pattern_count);
    if (file.size() < tables) return err(error(S3mError::Kind::Truncated, tables, file.size()));
    // A pattern takes 64 * 32 = 2048 cells even when it is empty, so the declared count is limited
    // before any pattern is allocated.
    const std::uint64_t cells = std::uint64_t{pattern_count} * s3m_rows * s3m_channels;
    if (cells > max_pattern_cells) return err(error(S3mError::Kind::TooManyCells, cells));

    f.orders.assign(file.begin() + header_bytes, file.begin() + header_bytes + order_count);
    const std::uint64_t pointers = header_bytes + order_count;
    // Instrument pointers come first, so pattern i is entry instrument_count + i. Pointers count
    // 16-byte units, and 0 means there is no record.
    auto pointer = [&](std::uint64_t i) { return std::uint64_t{*in.at<std::uint16_t>(pointers + 2 * i)} * 16; };

    if (pan_marker && fits(file.size(), tables, 32)) {
        f.has_channel_pan = true;
        for (std::size_t ch = 0; ch < 32; ++ch) {
            const std::uint8_t b = file[tables + ch];
            // Without bit 0x20 the pan follows the channel setting: 0 to 7 give 3, 8 to 15 give
            // 12.
            f.channel_pan[ch] = (b & 0x20) ? (b & 0x0F) : (f.channel_settings[ch] & 0x78) ? 12 : 3;
        }
    }

    // A file cut short would read its missing instruments and patterns as empty ones, and its song
    // would stand in the patch as silence: it is refused, naming where it was cut.
    CutFinder cut(file.size());
    // One budget for the whole file: instruments that point at the same data are each charged for
    // their own decoded copy.
    FrameBudget budget;
    f.samples.reserve(instrument_count);
    for (std::uint64_t i = 0; i < instrument_count; ++i) {
        const std::uint64_t at = pointer(i);
        if (at != 0) cut.fits_record("instrument", i, instrument_count, at, instrument_bytes);
        bool short_data = false;
        f.samples.push_back(read_sample(in, at, f.sample_format == 2, budget, short_data));
        // The fit is tested first because both the type byte and data_offset read inside the
        // record.
        if (at != 0 && fits(file.size(), at, instrument_bytes) && file[at] == 1) cut.starts(data_offset(in, at));
        if (short_data) f.samples_cut.note("instrument", i, instrument_count, data_offset(in, at), file.size());
    }
    f.patterns.reserve(pattern_count);
    for (std::uint64_t i = 0; i < pattern_count; ++i) {
        const std::uint64_t at = pointer(instrument_count + i);
        // A pattern takes at least its two length bytes. If those can't be read, 2 is assumed,
        // which does not fit either, so the pattern still counts as cut.
        if (at != 0)
            cut.fits_record("pattern", i, pattern_count, at,
                            std::max<std::uint64_t>(2, in.at<std::uint16_t>(at).value_or(2)));
        f.patterns.push_back(read_pattern(in, at));
    }
    if (cut.cut()) {
        S3mError e = error(S3mError::Kind::CutShort);
        e.cut = *cut.cut();
        return err(std::move(e));
    }

    // Only the trailing run of 255 is left out: {0, 1, 255, 255} gives 2, but {0, 255, 1} gives 3.
    // The stored orders keep their full length.
    std::size_t n = f.orders.size();
    while (n > 0 && f.orders[n - 1] == 255) --n;
    f.song_length = static_cast<std::uint16_t>(n);
    return f;
}

}  // namespace vantel_dsp::formats::s3m_parser
