/*
 * Reads an .xm file's bytes into a RawXmFile, or gives an XmError saying where reading stopped.
 * parse_xm checks the fixed header first, then hands one running offset to parse_patterns and on
 * to parse_instruments, so the two must run in that order. Each instrument is read as a header,
 * its block of sample headers, then the sample data. An Ft2Witness starts from the header text and
 * loses credit as instruments are read; its verdict is copied out last. Values are dereferenced
 * straight from the reader, so a range check has to come before such reads.
 */
#include "vantel_dsp/formats/xm_parser.hpp"

#include <algorithm>
#include <cstdio>

#include "vantel_dsp/formats/mod_parser.hpp"
#include "vantel_dsp/formats/reader_limits.hpp"

namespace vantel_dsp::formats::xm_parser {

using mod_parser::bytes_to_string;
using vantel_core::err;

namespace {

// Covers the fields read from a pattern header: a 32-bit length at 0, the row count at 5 and the
// packed size at 7, which ends at byte 9.
constexpr std::uint64_t pattern_header_min = 9;
// Length (4), name (22), type (1) and sample count (2) add up to 29 bytes, the part read for an
// instrument with or without samples.
constexpr std::uint64_t instrument_head = 29;
// The fadeout at 239 is the last field read and takes two bytes, so a header of 241 bytes holds
// the key map, envelopes and vibrato whole.
constexpr std::uint64_t instrument_full = 241;
constexpr std::uint64_t sample_header_bytes = 40;

XmError error(XmError::Kind kind, std::uint64_t value = 0) {
    XmError e;
    e.kind = kind;
    e.value = value;
    return e;
}

XmError truncated(std::string what, std::uint64_t needed, std::uint64_t present) {
    XmError e = error(XmError::Kind::Truncated, needed);
    e.what = std::move(what);
    e.present = present;
    return e;
}

// The file ends inside the record at `at`, or before it.
XmError cut_short(std::string_view part, std::uint64_t index, std::uint64_t count, std::uint64_t at,
                  std::uint64_t size) {
    // The index becomes one-based for the message, and `at < size` tells a record cut inside from
    // one that would start at or past the end.
    XmError e = error(XmError::Kind::CutShort);
    e.cut = CutShort{part, index + 1, count, at < size, at};
    return e;
}

// Unpacks the pattern's rows; once the packed bytes are used up the rest is empty.
void unpack(Bytes packed, XmPattern& p) {
    // Cells are stored row by row with no row markers, so the pattern must already have its final
    // shape. Cells not reached keep their default zeros.
    ByteReader r(packed);
    for (auto& row : p.rows) {
        for (auto& cell : row) {
            const auto b = r.u8();
            if (!b) return;
            std::uint8_t fields[5] = {};
            // With the top bit set, the low five bits say which fields follow. 0x83 has bits 0 and
            // 1, so note and instrument are read and the other three stay 0.
            if (*b & 0x80) {
                for (int i = 0; i < 5; ++i)
                    if (*b & (1 << i)) fields[i] = r.u8().value_or(0);
            } else {
                // Without the top bit, this byte is itself the note and four more follow. Bytes
                // missing at the end of the data read as 0.
                fields[0] = *b;
                for (int i = 1; i < 5; ++i) fields[i] = r.u8().value_or(0);
            }
            cell = XmCell{fields[0], fields[1], fields[2], fields[3], fields[4]};
        }
    }
}

// Cells the pattern headers from `offset` declare, as far as the headers can be followed.
std::uint64_t declared_cells(Bytes file, std::uint64_t offset, std::uint16_t count, std::uint16_t channels) {
    // Walks the headers just as parse_patterns does, but allocates nothing, so a huge total can be
    // refused before memory is taken. The clamps on header length and rows must match those in
    // parse_patterns, or the total would describe other patterns.
    const ByteReader in(file);
    std::uint64_t cells = 0;
    for (std::uint16_t i = 0; i < count && fits(file.size(), offset, pattern_header_min); ++i) {
        // The minimum of 9 keeps the walk moving forward even when the length field is 0.
        const std::uint64_t header = std::max<std::uint64_t>(*in.at<std::uint32_t>(offset), pattern_header_min);
        // A row count of 0 becomes 1 and one of 2000 becomes 1024. With 64 rows and 8 channels a
        // pattern adds 512 cells.
        const std::uint16_t rows = std::clamp<std::uint16_t>(*in.at<std::uint16_t>(offset + 5), 1, max_rows);
        cells += std::uint64_t{rows} * channels;
        offset += header + *in.at<std::uint16_t>(offset + 7);
    }
    return cells;
}

struct SampleHeader {
    std::uint32_t length = 0, loop_start = 0, loop_length = 0;
    std::uint8_t volume = 0, type = 0, panning = 0, reserved = 0;
    std::int8_t finetune = 0, relative_note = 0;
    Bytes name;
};

// The caller must have checked that 40 bytes from `at` lie inside the file, as none of these reads
// is tested.
SampleHeader read_sample_header(const ByteReader& in, std::uint64_t at) {
    SampleHeader h;
    h.length = *in.at<std::uint32_t>(at);
    h.loop_start = *in.at<std::uint32_t>(at + 4);
    h.loop_length = *in.at<std::uint32_t>(at + 8);
    h.volume = *in.at<std::uint8_t>(at + 12);
    h.finetune = *in.at<std::int8_t>(at + 13);
    h.type = *in.at<std::uint8_t>(at + 14);
    h.panning = *in.at<std::uint8_t>(at + 15);
    h.relative_note = *in.at<std::int8_t>(at + 16);
    h.reserved = *in.at<std::uint8_t>(at + 17);
    h.name = *in.bytes_at(at + 18, 22);
    return h;
}

// The reserved byte 0xAD marks 8-bit data in the 4-bit delta-table packing.
bool is_packed(const SampleHeader& h) noexcept { return h.reserved == 0xAD && !(h.type & 0x10); }

// The bytes a sample's data takes in the file.
std::uint64_t stored_bytes(const SampleHeader& h) noexcept { return is_packed(h) ? packed_bytes(h.length) : h.length; }

// The witness's judgement of one instrument's sample headers.
void witness_samples(Ft2Witness& w, const std::vector<SampleHeader>& headers) {
    // Here `ft2` can only be lost, so once it is gone there is nothing left to judge.
    if (!w.ft2) return;
    // A local copy: an odd reserved byte ends the judgement for the rest of this instrument's
    // headers, while the witness keeps its own `genuine` for the next instrument.
    bool genuine = w.genuine;
    const bool lenient = w.lenient;
    for (const auto& h : headers) {
        if (!genuine) continue;
        if (h.reserved != 0 && h.reserved != 0xAD) {
            genuine = false;
            continue;
        }
        const bool blank_name = std::all_of(h.name.begin(), h.name.end(), [](std::uint8_t c) { return c == 0x20; });
        // Only 0 and 0xAD get this far. Without leniency, a header passes with a reserved byte of
        // 0 and a name of 22 spaces; otherwise the file loses its `ft2` mark.
        if (lenient || (h.reserved <= 22 && blank_name)) continue;
        w.ft2 = false;
        return;
    }
}

// `data` may be shorter than the header declares when the file ends early, so lengths and loops
// are worked out from the frames actually decoded.
XmSample decode_sample(const SampleHeader& h, Bytes data, FrameBudget& budget) {
    XmSample s;
    s.name = bytes_to_string(h.name);
    s.is_16bit = h.type & 0x10;
    s.volume = std::min<std::uint8_t>(h.volume, 64);
    s.finetune = h.finetune;
    s.panning = h.panning;
    s.relative_note = h.relative_note;
    const bool packed = is_packed(h);
    // The most frames the bytes at hand can give: two per byte when packed, one per two bytes for
    // 16-bit data, one per byte for 8-bit data. The budget is asked with this bound before
    // anything is decoded.
    const std::uint64_t bound = packed       ? std::min<std::uint64_t>(h.length, 2 * data.size())
                                : s.is_16bit ? data.size() / 2
                                             : data.size();
    // A sample the budget refuses keeps its name and settings but has no frames, which also brings
    // its loop down to nothing below.
    if (budget.admits(bound)) {
        s.data = packed       ? read_packed_present(data, 0, h.length)
                 : s.is_16bit ? read_pcm<std::int16_t>(data, 0, bound, true, false, true)
                              : read_pcm<std::int8_t>(data, 0, bound, true, false, true);
        // Charges the frames really produced, which for packed data may be fewer than the bound.
        budget.spend(s.data.size());
    }
    s.length = static_cast<std::uint32_t>(s.data.size());
    // Loop fields count bytes, so 16-bit samples halve them to get frames. A start of 1000 and
    // length of 3000 give frames 500 to 2000; if only 1500 frames were decoded, the loop ends at
    // 1500 and is 1000 long.
    const unsigned shift = s.is_16bit ? 1 : 0;
    const std::uint64_t start = std::uint64_t{h.loop_start} >> shift;
    // The sum is taken in 64 bits so that two large 32-bit fields cannot wrap round to a small
    // end.
    const std::uint64_t stored_end = (std::uint64_t{h.loop_start} + h.loop_length) >> shift;
    const std::uint64_t end = std::min<std::uint64_t>(s.data.size(), stored_end);
    // A start beyond the end is pulled back to it, so the length below cannot go negative.
    const std::uint64_t clamped_start = std::min(start, end);
    s.loop_start = static_cast<std::uint32_t>(clamped_start);
    s.loop_length = static_cast<std::uint32_t>(end - clamped_start);
    const std::uint8_t type = h.type & 3;
    // The loop survives only with type 1 or 2 and at least one frame left after clamping; type 3
    // counts as no loop.
    s.loop_type = h.loop_length != 0 && (type == 1 || type == 2) && clamped_start < end ? type : 0;
    return s;
}

}  // namespace

XmPattern empty_xm_pattern(std::uint16_t rows, std::uint16_t channels) {
    XmPattern p;
    p.row_count = rows;
    p.rows.assign(rows, std::vector<XmCell>(channels));
    return p;
}

// Both names are compared as raw 20-byte fields, trailing spaces included, so a trimmed string
// would not match. No later step turns `ft2` on; reading the instruments can only take it away.
Ft2Witness Ft2Witness::from_header(Bytes tracker_name, Bytes song_name, std::uint32_t header_size,
                                   std::uint16_t flags) {
    const std::string_view tracker(reinterpret_cast<const char*>(tracker_name.data()), tracker_name.size());
    Ft2Witness w;
    if (tracker == "Fasttracker II clone") {
        w.ft2 = true, w.lenient = true;
    } else if (tracker == "FastTracker v2.00   " && header_size == 276 &&
               std::find(song_name.begin(), song_name.end(), 0) == song_name.end()) {
        // Flag 0x1000 withholds `ft2` but leaves `genuine` set, since the two are tracked apart.
        w.ft2 = !(flags & 0x1000);
        w.genuine = true;
    }
    return w;
}

// Each point takes four bytes, tick then value, so 48 bytes hold the 12 points allowed; a count of
// 20 still gives 12. The sustain and loop indices are passed on as stored, without a check against
// the number of points.
XmEnvelope parse_envelope(Bytes points, std::uint8_t count, std::uint8_t sustain, std::uint8_t loop_start,
                          std::uint8_t loop_end) {
    XmEnvelope e;
    e.sustain = sustain, e.loop_start = loop_start, e.loop_end = loop_end;
    const ByteReader in(points);
    for (std::size_t i = 0; i < std::min<std::size_t>(count, 12); ++i)
        e.points.emplace_back(in.at<std::uint16_t>(4 * i).value_or(0), in.at<std::uint16_t>(4 * i + 2).value_or(0));
    return e;
}

// `offset` moves on only after a pattern has been kept, so on failure it still points at the
// pattern that could not be read. A count of 0 gives an empty list and leaves it where it was.
XmResult<std::vector<XmPattern>> parse_patterns(Bytes file, std::uint64_t& offset, std::uint16_t count,
                                                std::uint16_t channels) {
    if (const auto cells = declared_cells(file, offset, count, channels); cells > max_pattern_cells)
        return err(error(XmError::Kind::TooManyCells, cells));
    const ByteReader in(file);
    std::vector<XmPattern> out;
    out.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint64_t p = offset;
        // A pattern the file does not hold whole, and every one after it, is missing from the song.
        if (!fits(file.size(), p, pattern_header_min)) return err(cut_short("pattern", i, count, p, file.size()));
        // The declared length is followed even when it exceeds 9, so extra header bytes are
        // skipped before the packed cells.
        const std::uint64_t header = std::max<std::uint64_t>(*in.at<std::uint32_t>(p), pattern_header_min);
        const std::uint16_t rows = std::clamp<std::uint16_t>(*in.at<std::uint16_t>(p + 5), 1, max_rows);
        const std::uint16_t packed = *in.at<std::uint16_t>(p + 7);
        // A header length past the end of the file is a damaged field rather than a cut.
        if (!fits(file.size(), p, header)) return err(truncated("pattern header", p + header, file.size()));
        XmPattern pat = empty_xm_pattern(rows, channels);
        const auto data = in.bytes_at(p + header, packed);
        if (!data) return err(cut_short("pattern", i, count, p, file.size()));
        // A packed size of 0 means the pattern stores no cells, so it stays as the empty grid of
        // its declared size.
        if (packed != 0) unpack(*data, pat);
        out.push_back(std::move(pat));
        // With a pattern at 336, a 9-byte header and 200 packed bytes, the next one starts at 545.
        offset = p + header + packed;
    }
    return out;
}

XmResult<std::vector<XmInstrument>> parse_instruments(Bytes file, std::uint64_t& offset, std::uint16_t count,
                                                      Ft2Witness& witness, SamplesCut& samples_cut) {
    const ByteReader in(file);
    std::vector<XmInstrument> out;
    out.reserve(count);
    // One budget serves the whole file, so samples of earlier instruments reduce what later ones
    // may decode.
    FrameBudget budget;
    for (std::uint16_t n = 0; n < count; ++n) {
        const std::uint64_t i = offset;
        // Tools that strip unused instruments leave the count as it was: where the file ends just
        // after an instrument, the ones it no longer holds read as empty. A file that ends inside
        // an instrument was cut short.
        if (i >= file.size()) {
            out.emplace_back();
            continue;
        }
        if (!fits(file.size(), i, instrument_head)) return err(cut_short("instrument", n, count, i, file.size()));
        const std::uint32_t size = *in.at<std::uint32_t>(i);
        XmInstrument inst;
        inst.name = bytes_to_string(*in.bytes_at(i + 4, 22));
        const std::uint8_t type = *in.at<std::uint8_t>(i + 26);
        const std::uint16_t sample_count = *in.at<std::uint16_t>(i + 27);

        if (sample_count == 0) {
            // Bytes 29 to 32 lie beyond the head checked above, so this read may be empty; an
            // empty value does not equal 0 in the test below.
            const auto header_size_field = in.at<std::uint32_t>(i + 29);
            // A header of 263 bytes with this field at 0 makes the witness lenient about later
            // sample names. For any other empty instrument, a size other than 33 ends the claim to
            // `ft2`.
            if (size == 263 && header_size_field == 0u && witness.genuine) {
                witness.lenient = true;
            } else if (size != 33 && witness.ft2) {
                witness.ft2 = false, witness.genuine = false;
            }
        } else if (size >= 248 && fits(file.size(), i, 248)) {
            // A nonzero byte here clears only `genuine`. `ft2` stays as it is, and witness_samples
            // then stops judging sample headers for the rest of the file.
            for (std::uint64_t at : {241, 242, 243, 244, 247})
                if (*in.at<std::uint8_t>(i + at) != 0) witness.genuine = false;
        }
        // The first instrument's type byte sets the pattern: a later one with a different value
        // costs the file its `ft2` mark.
        if (!witness.first_type) {
            witness.first_type = type;
        } else if (*witness.first_type != type) {
            witness.ft2 = false;
        }

        if (sample_count == 0) {
            out.push_back(std::move(inst));
            // At least the 29 bytes already read are stepped over, so a size of 0 cannot hold the
            // loop at the same place.
            offset = i + std::max<std::uint64_t>(size, instrument_head);
            continue;
        }
        const std::uint64_t headers_at = i + size;
        const std::uint64_t headers_end = headers_at + sample_header_bytes * sample_count;
        // Once this passes, the sample headers and the instrument header before them lie inside
        // the file, which the unchecked reads below rely on.
        if (headers_end > file.size()) return err(cut_short("instrument", n, count, i, file.size()));
        // The sample headers stand together ahead of the data, so they are all read first; their
        // stored sizes then locate each sample's bytes.
        std::vector<SampleHeader> headers;
        headers.reserve(sample_count);
        for (std::uint16_t s = 0; s < sample_count; ++s)
            headers.push_back(read_sample_header(in, headers_at + sample_header_bytes * s));
        witness_samples(witness, headers);

        // A header too small for the key map and envelopes leaves the instrument empty; its sample
        // headers still say where the next one starts.
        const bool whole = size >= instrument_full;
        if (whole) {
            // The fields follow one another: 96 key map bytes from 33, 48 bytes of volume points
            // from 129, 48 of panning points from 177, then single bytes from 225.
            std::copy_n(file.begin() + i + 33, 96, inst.keymap.begin());
            auto u8 = [&](std::uint64_t at) { return *in.at<std::uint8_t>(i + at); };
            inst.volume_envelope = parse_envelope(*in.bytes_at(i + 129, 48), u8(225), u8(227), u8(228), u8(229));
            inst.pan_envelope = parse_envelope(*in.bytes_at(i + 177, 48), u8(226), u8(230), u8(231), u8(232));
            inst.volume_type = u8(233), inst.pan_type = u8(234);
            inst.vibrato_type = u8(235), inst.vibrato_sweep = u8(236), inst.vibrato_depth = u8(237),
            inst.vibrato_rate = u8(238);
            inst.fadeout = *in.at<std::uint16_t>(i + 239);
            inst.samples.reserve(sample_count);
        }

        std::uint64_t data_at = headers_end;
        bool data_cut = false;
        for (const auto& h : headers) {
            // `data_at` never passes the end of the file, so the subtraction cannot wrap. With 500
            // bytes declared and 300 left, 300 are taken and the data counts as cut; samples after
            // it get no bytes.
            const std::uint64_t taken = std::min<std::uint64_t>(stored_bytes(h), file.size() - data_at);
            data_cut = data_cut || taken < stored_bytes(h);
            // A skipped sample still moves `data_at` on, so the next instrument is found even when
            // this one stays empty.
            if (whole) inst.samples.push_back(decode_sample(h, *in.bytes_at(data_at, taken), budget));
            data_at += taken;
        }
        // Only the last instrument's sample data may be cut: before it the instruments after it
        // would be missing.
        if (data_cut && n + 1 < count) return err(cut_short("instrument", n, count, i, file.size()));
        if (data_cut) samples_cut.note("instrument", n, count, headers_end, file.size());
        out.push_back(std::move(inst));
        offset = data_at;
    }
    return out;
}

// The leading empty shape lets the result be indexed directly by instrument number, which starts
// at 1.
std::vector<gather::SampleShape> RawXmFile::sample_shapes() const {
    std::vector<gather::SampleShape> shapes;
    shapes.reserve(instruments.size() + 1);
    shapes.push_back({});
    for (const auto& inst : instruments) {
        if (inst.samples.empty()) {
            shapes.push_back({});
            continue;
        }
        std::size_t index = inst.keymap[48];
        // A key map entry pointing past the samples falls back to the first one: with 3 samples,
        // an entry of 7 picks sample 0.
        if (inst.samples.size() == 1 || index >= inst.samples.size()) index = 0;
        const XmSample& s = inst.samples[index];
        shapes.push_back({s.data.size(), s.loop_type != 0});
    }
    return shapes;
}

std::string XmError::message() const {
    switch (kind) {
        case Kind::TooSmall: return "file too small for XM format";
        case Kind::BadSignature: return "not an XM file (bad signature or missing $1A)";
        case Kind::UnsupportedVersion: {
            char minor[8];
            // The minor version is padded to two digits, so 0x0103 reads as 1.03 rather than 1.3.
            std::snprintf(minor, sizeof minor, "%02u", static_cast<unsigned>(value & 0xFF));
            return "unsupported XM version: " + std::to_string((value >> 8) & 0xFF) + "." + minor;
        }
        case Kind::Truncated:
            return "XM truncated in " + what + ": need " + std::to_string(value) + " bytes, have " +
                   std::to_string(present);
        case Kind::TooManyChannels:
            return "XM declares " + std::to_string(value) + " channels; at most " + std::to_string(max_channels) +
                   " are read";
        case Kind::TooManyCells: return too_many_cells("XM", value);
        case Kind::CutShort: return cut.message();
    }
    return {};
}

// Checks run from the front of the file backwards, each making the next reads possible: 60 bytes
// reach the version, 64 the header size.
XmResult<RawXmFile> parse_xm(Bytes file) {
    if (file.size() < 60) return err(error(XmError::Kind::TooSmall));
    if (std::string_view(reinterpret_cast<const char*>(file.data()), 17) != "Extended Module: " || file[37] != 0x1A)
        return err(error(XmError::Kind::BadSignature));
    const ByteReader in(file);
    RawXmFile f;
    f.name = bytes_to_string(file.subspan(17, 20));
    f.tracker_name = bytes_to_string(file.subspan(38, 20));
    f.version = *in.at<std::uint16_t>(58);
    if (f.version < 0x0104) return err(error(XmError::Kind::UnsupportedVersion, f.version));
    if (file.size() < 64) return err(truncated("header size", 64, file.size()));
    const std::uint32_t header_size = *in.at<std::uint32_t>(60);
    // The fields up to byte 80 and 256 order bytes end at 336, which is 60 + 276. A smaller header
    // could not hold the reads below.
    if (header_size < 276) return err(truncated("header body", 336, 60 + std::uint64_t{header_size}));
    if (file.size() < 60 + std::uint64_t{header_size})
        return err(truncated("header", 60 + std::uint64_t{header_size}, file.size()));

    const std::uint16_t song_length = *in.at<std::uint16_t>(64);
    const std::uint16_t restart = *in.at<std::uint16_t>(66);
    f.channel_count = *in.at<std::uint16_t>(68);
    const std::uint16_t pattern_count = *in.at<std::uint16_t>(70);
    const std::uint16_t instrument_count = *in.at<std::uint16_t>(72);
    f.flags = *in.at<std::uint16_t>(74);
    const std::uint16_t tempo = *in.at<std::uint16_t>(76);
    const std::uint16_t bpm = *in.at<std::uint16_t>(78);
    // Orders beyond 256 are not read, whatever the song length says, as the table ends there.
    const auto orders = *in.bytes_at(80, std::min<std::uint16_t>(song_length, 256));
    f.orders.assign(orders.begin(), orders.end());
    f.restart = restart < song_length ? restart : 0;
    // Tested before the patterns, because each row allocates one cell per channel.
    if (f.channel_count > max_channels) return err(error(XmError::Kind::TooManyChannels, f.channel_count));

    std::uint64_t offset = 60 + std::uint64_t{header_size};
    auto patterns = parse_patterns(file, offset, pattern_count, f.channel_count);
    if (!patterns) return err(patterns.error());
    f.patterns = std::move(*patterns);
    Ft2Witness witness = Ft2Witness::from_header(file.subspan(38, 20), file.subspan(17, 20), header_size, f.flags);
    auto instruments = parse_instruments(file, offset, instrument_count, witness, f.samples_cut);
    if (!instruments) return err(instruments.error());
    f.instruments = std::move(*instruments);
    f.speed = std::max<std::uint16_t>(tempo, 1);
    f.bpm = std::max<std::uint16_t>(bpm, 32);
    // Taken only now, since any instrument may have withdrawn the mark.
    f.ft2 = witness.ft2;
    return f;
}

}  // namespace vantel_dsp::formats::xm_parser
