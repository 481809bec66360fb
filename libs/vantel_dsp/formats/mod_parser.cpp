#include "vantel_dsp/formats/mod_parser.hpp"

#include <algorithm>

#include "vantel_core/utf8.hpp"
#include "vantel_dsp/formats/reader_limits.hpp"
#include "vantel_dsp/formats/types.hpp"

namespace vantel_dsp::formats::mod_parser {

using vantel_core::err;
using vantel_core::Result;

namespace {

bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

using vantel_core::append_utf8;

constexpr std::size_t header_bytes = 1084;
constexpr std::size_t tag_offset = 1080;
constexpr std::size_t sample_count = 31;
constexpr std::string_view adpcm_marker = "ADPCM";

std::string_view tag_text(Bytes b) noexcept { return {reinterpret_cast<const char*>(b.data()), b.size()}; }
std::string_view tag_text(const std::array<std::uint8_t, 4>& tag) noexcept { return tag_text(Bytes(tag)); }

ModCell unpack(Bytes b) noexcept {
    return ModCell{static_cast<std::uint16_t>(((b[0] & 0x0F) << 8) | b[1]),
                   static_cast<std::uint8_t>((b[0] & 0xF0) | (b[2] >> 4)), static_cast<std::uint8_t>(b[2] & 0x0F),
                   b[3]};
}

bool is_protracker_tag(std::array<std::uint8_t, 4> tag) { return tag_text(tag) == "M.K." || tag_text(tag) == "M!K!"; }

// Whether bytes read as pattern cells look like what a tracker writes: periods from the period
// table or none, sample numbers up to the last sample with data. Real songs carry the odd stray
// cell, so one in 64 may be off.
bool cells_plausible(Bytes cells, const std::array<ModSampleHeader, sample_count>& headers) {
    std::size_t last_sample = 0;
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (headers[i].length_words != 0) last_sample = i + 1;
    std::size_t odd = 0, count = 0;
    for (std::size_t at = 0; at + 4 <= cells.size(); at += 4, ++count) {
        const ModCell c = unpack(cells.subspan(at, 4));
        if ((c.period != 0 && !types::is_table_period(c.period)) || c.sample > last_sample) ++odd;
    }
    return odd * 64 <= count;
}

// Strict ProTracker files keep ProTracker's own row-delay and bare-instrument behaviour; other
// trackers differ, and a file that swaps instruments without notes often relies on the swap being
// ignored.
void detect_dialect(RawModFile& f, std::array<std::uint8_t, 4> tag,
                    const std::array<ModSampleHeader, sample_count>& headers) {
    bool strict = is_protracker_tag(tag);
    for (const auto& h : headers)
        if (h.length_words != 0 && h.loop_length_words == 0) strict = false;
    for (const auto& p : f.patterns)
        for (const auto& c : p.cells)
            if (c.period != 0 && (c.period < 113 || c.period > 856)) strict = false;
    if (strict) {
        f.stretches_row_delay = false;
        f.ignores_bare_instrument = false;
        return;
    }
    f.stretches_row_delay = true;
    std::vector<unsigned> changes(f.channel_count, 0);
    std::vector<std::uint8_t> last(f.channel_count, 0);
    for (const auto& p : f.patterns)
        for (std::size_t r = 0; r < p.row_count(); ++r)
            for (std::size_t ch = 0; const ModCell& c : p.row(r)) {
                if (c.period != 0) {
                    changes[ch] = 0;
                } else if (c.sample != 0 && last[ch] != 0 && c.sample != last[ch]) {
                    if (++changes[ch] > 3) {
                        f.ignores_bare_instrument = false;
                        return;
                    }
                }
                if (c.sample != 0) last[ch] = c.sample;
                ++ch;
            }
    f.ignores_bare_instrument = true;
}

}  // namespace

std::string bytes_to_string(Bytes bytes) {
    std::vector<char32_t> cps = vantel_core::decode_lossy(bytes);
    while (!cps.empty() && cps.back() == 0) cps.pop_back();
    while (!cps.empty() && is_white_space(cps.back())) cps.pop_back();
    std::string out;
    out.reserve(cps.size());
    for (char32_t c : cps) append_utf8(out, c);
    return out;
}

std::pair<std::size_t, std::size_t> clamp_loop(std::size_t end, std::size_t start, std::size_t len) noexcept {
    const std::size_t e = std::min(end, len);
    return {std::min(start, e), e};
}

std::string tag_list(std::array<std::uint8_t, 4> tag) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "[";
    for (std::size_t i = 0; i < tag.size(); ++i) {
        const std::uint8_t c = tag[i];
        if (i) out += ", ";
        out += '\'';
        switch (c) {
            case 0: out += "\\0"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\'': out += "\\'"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
                    out += "\\u{";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                    out += '}';
                } else {
                    append_utf8(out, c);
                }
        }
        out += '\'';
    }
    return out + "]";
}

std::vector<gather::SampleShape> RawModFile::sample_shapes() const {
    std::vector<gather::SampleShape> shapes;
    shapes.reserve(samples.size() + 1);
    shapes.push_back({});
    for (const auto& s : samples) shapes.push_back({s.data.size(), s.loop_length > 2});
    return shapes;
}

std::string ModError::message() const {
    switch (kind) {
        case Kind::TooSmall: return "file too small for MOD format";
        case Kind::UnrecognizedTag: return "unrecognized format tag: " + tag_list(tag);
        case Kind::FifteenSample: return "15-sample legacy format not supported";
        case Kind::Read: return "binary read error: " + read_message;
        case Kind::CutShort: return cut.message();
    }
    return {};
}

Result<std::uint8_t, ModError> channels_of_tag(std::array<std::uint8_t, 4> tag) {
    const std::string_view t(reinterpret_cast<const char*>(tag.data()), 4);
    struct Known {
        std::string_view tag;
        std::uint8_t channels;
    };
    static constexpr Known known[] = {
        {"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"FLT8", 8}, {"2CHN", 2}, {"4CHN", 4},
        {"5CHN", 5}, {"6CHN", 6}, {"7CHN", 7}, {"8CHN", 8}, {"9CHN", 9}, {"CD81", 8},
        {"OKTA", 8}, {"OCTA", 8}, {"TDZ1", 1}, {"TDZ2", 2}, {"TDZ3", 3},
    };
    for (const auto& k : known)
        if (k.tag == t) return k.channels;
    auto digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
    if (digit(tag[0]) && digit(tag[1]) && (t.substr(2) == "CH" || t.substr(2) == "CN")) {
        const int n = (tag[0] - '0') * 10 + (tag[1] - '0');
        if (n >= 1 && n <= 32) return static_cast<std::uint8_t>(n);
    }
    const bool printable = std::all_of(tag.begin(), tag.end(), [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
    ModError e;
    e.kind = printable ? ModError::Kind::UnrecognizedTag : ModError::Kind::FifteenSample;
    e.tag = tag;
    return err(std::move(e));
}

Result<ModSampleHeader, ModError> read_sample_header(ByteReader& in) {
    RecordReader r(in, "ModSampleHeader");
    ModSampleHeader h;
    Bytes name = r.bytes("name_bytes", h.name_bytes.size());
    std::copy(name.begin(), name.end(), h.name_bytes.begin());
    h.length_words = r.u16_be("length_words");
    h.finetune = r.u8("finetune");
    h.volume = r.u8("volume");
    h.loop_start_words = r.u16_be("loop_start_words");
    h.loop_length_words = r.u16_be("loop_length_words");
    if (r.failed()) {
        ModError e;
        e.kind = ModError::Kind::Read;
        e.read_message = r.error();
        return err(std::move(e));
    }
    return h;
}

Result<RawModFile, ModError> parse_mod(Bytes file) {
    if (file.size() < header_bytes) return err(ModError{});
    std::array<std::uint8_t, 4> tag{};
    std::copy_n(file.begin() + tag_offset, 4, tag.begin());
    auto channels = channels_of_tag(tag);
    if (!channels) return err(channels.error());

    RawModFile f;
    f.channel_count = *channels;
    f.title = bytes_to_string(file.first(20));

    // The header area is read as a slice of its own, so a header can never run into the orders.
    ByteReader headers_in(file.subspan(20, sample_count * 30));
    std::array<ModSampleHeader, sample_count> headers;
    for (auto& h : headers) {
        auto read = read_sample_header(headers_in);
        if (!read) return err(read.error());
        h = *read;
    }
    f.song_length = file[950];
    f.restart = file[951];
    std::copy_n(file.begin() + 952, f.orders.size(), f.orders.begin());

    // An "FLT8" file stores each 8-channel pattern as two 4-channel blocks (channels 1 to 4, then
    // 5 to 8) and numbers its order entries in those blocks.
    const bool flt8 = tag_text(tag) == "FLT8";
    if (flt8)
        for (auto& o : f.orders) o = static_cast<std::uint8_t>(o / 2);
    const std::size_t pattern_count = std::size_t{*std::max_element(f.orders.begin(), f.orders.end())} + 1;
    std::uint64_t sample_bytes = 0;
    for (const ModSampleHeader& h : headers) sample_bytes += std::uint64_t{h.length_words} * 2;
    // Some 8-channel trackers tag their files "M.K." as 4-channel ones do. Such a file holds
    // exactly its patterns at 8 channels and the declared sample data. A 4-channel file with as
    // many unnamed patterns fits the same size, so the cells decide: a 4-channel song whose spare
    // bytes are not pattern cells stays 4 channels.
    const std::uint64_t wide_bytes = pattern_count * std::uint64_t{mod_rows * 8 * 4};
    if (f.channel_count == 4 && sample_bytes > 0 && file.size() == header_bytes + wide_bytes + sample_bytes &&
        cells_plausible(file.subspan(header_bytes, wide_bytes), headers))
        f.channel_count = 8;
    const std::size_t pattern_bytes = mod_rows * f.channel_count * 4;
    const std::uint64_t expected = header_bytes + pattern_count * pattern_bytes;

    // A file that ends before the patterns its orders name would play them as silence.
    if (file.size() < expected) {
        const std::uint64_t index = (file.size() - header_bytes) / pattern_bytes;
        ModError e;
        e.kind = ModError::Kind::CutShort;
        e.cut = CutShort{"pattern", index + 1, pattern_count, header_bytes + index * pattern_bytes < file.size(),
                         header_bytes + index * pattern_bytes};
        return err(std::move(e));
    }
    const std::size_t block_channels = flt8 ? 4 : f.channel_count;
    const std::size_t block_bytes = mod_rows * block_channels * 4;
    f.patterns.resize(pattern_count);
    for (std::size_t p = 0; p < pattern_count; ++p) {
        const std::uint64_t at = header_bytes + p * pattern_bytes;
        ModPattern& pattern = f.patterns[p];
        pattern.channels = f.channel_count;
        pattern.cells.reserve(mod_rows * f.channel_count);
        for (std::size_t r = 0; r < mod_rows; ++r)
            for (std::size_t c = 0; c < f.channel_count; ++c) {
                const std::size_t block = c / block_channels, column = c % block_channels;
                pattern.cells.push_back(
                    unpack(file.subspan(at + block * block_bytes + (r * block_channels + column) * 4, 4)));
            }
    }

    detect_dialect(f, tag, headers);

    std::uint64_t offset = expected;
    // Some trackers store patterns that no order entry names ahead of the sample data. When the
    // bytes past the named patterns are whole patterns of cells followed by exactly the declared
    // sample data, the samples start after them: read from the named patterns' end they would be
    // pattern bytes played as sound. Bytes appended after the samples are no such patterns.
    if (file.size() > expected && sample_bytes > 0 && file.size() - expected > sample_bytes) {
        const std::uint64_t unnamed = file.size() - expected - sample_bytes;
        if (unnamed % pattern_bytes == 0 && pattern_count + unnamed / pattern_bytes <= 256 &&
            cells_plausible(file.subspan(expected, unnamed), headers))
            offset += unnamed;
    }
    f.samples.resize(sample_count);
    for (std::size_t i = 0; i < sample_count; ++i) {
        const ModSampleHeader& h = headers[i];
        ModSample& s = f.samples[i];
        s.length = std::size_t{h.length_words} * 2;
        // A packed sample starts with the text "ADPCM" and stores less than its declared length.
        const bool packed = h.length_words > 1 && fits(file.size(), offset, adpcm_marker.size()) &&
                            tag_text(file.subspan(offset, adpcm_marker.size())) == adpcm_marker;
        const std::uint64_t data_at = offset;
        if (packed) {
            s.data = read_packed_present(file, offset + adpcm_marker.size(), s.length);
            offset += adpcm_marker.size() + packed_bytes(s.length);
        } else {
            if (h.length_words > 1) s.data = read_pcm<std::int8_t>(file, offset, s.length, true, false, false);
            offset += s.length;
        }
        if (h.length_words > 1 && s.data.size() < s.length)
            f.samples_cut.note("sample", i, sample_count, data_at, file.size());
        const int nibble = h.finetune & 0x0F;
        s.finetune = static_cast<std::int8_t>(nibble < 8 ? nibble : nibble - 16);
        s.volume = std::min<std::uint8_t>(h.volume, 64);
        s.name = bytes_to_string(h.name_bytes);
        const std::size_t loop_len = h.loop_length_words < 2 ? 0 : std::size_t{h.loop_length_words} * 2;
        const std::size_t loop_start = std::size_t{h.loop_start_words} * 2;
        auto [start, end] = clamp_loop(loop_start + loop_len, loop_start, s.data.size());
        s.loop_start = start;
        s.loop_length = end - start;
    }
    return f;
}

}  // namespace vantel_dsp::formats::mod_parser
