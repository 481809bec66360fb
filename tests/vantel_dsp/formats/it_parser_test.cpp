#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "tracker_fixture.hpp"
#include "vantel_dsp/formats/it_parser.hpp"

namespace {
using namespace vantel_dsp::formats;
using namespace vantel_dsp::formats::it_parser;
using tracker_fixture::Bits;
using tracker_fixture::Image;

using Frames = std::vector<float>;

// An IT image: the header with `orders` and room for the offset tables; records appended.
struct It : Image {
    std::uint16_t orders, instruments, samples, patterns;

    It(std::vector<std::uint8_t> order_list, std::uint16_t ins, std::uint16_t smp, std::uint16_t pat,
       std::uint16_t flags = 4)
        : Image(192),
          orders(static_cast<std::uint16_t>(order_list.size())),
          instruments(ins),
          samples(smp),
          patterns(pat) {
        text(0, "IMPM");
        text(4, "it song");
        u16(32, orders), u16(34, ins), u16(36, smp), u16(38, pat), u16(44, flags);
        u16(40, 0x0214), u16(42, 0x0214);
        u8(50, 6), u8(51, 125);
        for (std::size_t ch = 0; ch < 64; ++ch) u8(64 + ch, ch < 4 ? 32 : 0x80 | 32);
        raw(192, order_list);
        grow(192 + orders + 4 * (ins + smp + pat));
    }
    void offset(std::size_t table, std::size_t i, std::size_t at) {
        const std::size_t base = 192 + orders + 4 * (table > 0 ? instruments : 0) + 4 * (table > 1 ? samples : 0);
        u32(base + 4 * i, static_cast<std::uint32_t>(at));
    }
    std::size_t instrument(std::size_t i, const Image& record) {
        const std::size_t at = append(record.bytes);
        offset(0, i, at);
        return at;
    }
    std::size_t sample(std::size_t i, const Image& record) {
        const std::size_t at = append(record.bytes);
        offset(1, i, at);
        return at;
    }
    std::size_t pattern(std::size_t i, std::uint16_t rows, const std::vector<std::uint8_t>& packed) {
        Image p(8);
        p.u16(0, static_cast<std::uint16_t>(packed.size())), p.u16(2, rows);
        p.raw(8, packed);
        const std::size_t at = append(p.bytes);
        offset(2, i, at);
        return at;
    }
    auto parse() const { return parse_it(bytes); }
};

Image instrument_record() {
    Image r(554);
    r.text(0, "IMPI");
    r.text(32, "piano");
    r.u8(24, 128);
    r.u8(25, 0x80 | 32);
    r.u8(58, 127);
    for (std::size_t n = 0; n < 120; ++n) r.u8(64 + 2 * n, static_cast<std::uint8_t>(n)), r.u8(65 + 2 * n, 1);
    return r;
}

Image sample_record(std::uint32_t length, std::uint8_t flags, std::uint8_t convert = 1) {
    Image r(80);
    r.text(0, "IMPS");
    r.text(4, "a.wav");
    r.u8(17, 64), r.u8(18, flags), r.u8(19, 64);
    r.text(20, "sample");
    r.u8(46, convert), r.u8(47, 32);
    r.u32(48, length);
    r.u32(60, 8363);
    return r;
}

std::string message_of(const It& f) {
    auto r = f.parse();
    return r ? "(read)" : r.error().message();
}

TEST(ItParser, Refusals) {
    It small({}, 0, 0, 0);
    small.bytes.resize(191);
    EXPECT_EQ(message_of(small), "file too small for IT format");
    It mz({}, 0, 0, 0);
    mz.raw(0, {'M', 'Z', 0, 0});
    EXPECT_EQ(message_of(mz), "bad IT signature: ['M', 'Z', '\\0', '\\0']");
    It tables({0, 0, 0, 0, 0, 0, 0, 0}, 1, 1, 0);
    tables.bytes.resize(200);
    EXPECT_EQ(message_of(tables), "IT truncated at offset tables: expected 208 bytes, got 200");
    // 1025 patterns of 256 rows of 64 cells pass the ceiling; they may all share one record.
    It many({0}, 0, 0, 1025);
    const std::size_t at = many.pattern(0, 256, {});
    for (std::size_t i = 1; i < 1025; ++i) many.offset(2, i, at);
    EXPECT_EQ(message_of(many), "IT patterns hold 16793600 cells; at most 16777216 are read");

    It empty({}, 0, 0, 0);
    ASSERT_EQ(empty.bytes.size(), 192u);
    auto r = empty.parse();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(r->samples.empty());
    EXPECT_TRUE(r->patterns.empty());
    EXPECT_EQ(r->song_length, 0);
    EXPECT_EQ(r->name, "it song");
    EXPECT_EQ(r->channels, (std::vector<std::uint8_t>{0, 1, 2, 3}));
}

TEST(ItParser, OrdersAndHeader) {
    struct Case {
        std::vector<std::uint8_t> orders;
        std::uint16_t song_length;
    };
    const Case cases[] = {{{0, 1, 255, 255}, 2}, {{255, 0, 255}, 2}, {{254, 254}, 2}, {{255, 255}, 0}};
    for (const auto& c : cases) {
        It f(c.orders, 0, 0, 0);
        f.u8(50, 0), f.u8(51, 31);
        f.u16(40, 0x0217), f.u16(42, 0x0200);
        auto r = f.parse();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->orders, c.orders);
        EXPECT_EQ(r->song_length, c.song_length);
        EXPECT_EQ(r->initial_speed, 6);
        EXPECT_EQ(r->initial_tempo, 125);
        EXPECT_TRUE(r->old_writer);
    }
}

TEST(ItParser, Instruments) {
    It f({0}, 4, 2, 0);
    Image a = instrument_record();
    a.u8(17, 7);               // new-note action out of range: cut
    a.u8(18, 2), a.u8(19, 1);  // duplicate check and action as stored
    a.u8(22, static_cast<std::uint8_t>(-50)), a.u8(23, 60);
    a.u8(24, 200);
    a.u8(27, 100);
    a.u8(58, 0x80 | 40);
    a.u8(304, 0x87), a.u8(305, 40);  // volume envelope: every flag, 40 nodes of which 25 are kept
    for (std::size_t n = 0; n < 25; ++n)
        a.u8(310 + 3 * n, static_cast<std::uint8_t>(-static_cast<int>(n))),
            a.u16(311 + 3 * n, static_cast<std::uint16_t>(10 * n));
    a.u8(65 + 2 * 60, 2);  // C-5 plays sample 2
    f.instrument(0, a);
    Image b = instrument_record();
    b.u8(17, 2), b.u8(22, 10), b.u8(23, 120), b.u8(27, 0);
    b.u8(65 + 2 * 60, 0);  // C-5 names no sample: the first one
    f.instrument(1, b);
    // 2: offset 0. 3: a record with another signature.
    f.sample(0, sample_record(0, 0));
    f.sample(1, sample_record(0, 0));
    Image c = instrument_record();
    c.text(0, "IMPX");
    f.instrument(3, c);
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->instruments.size(), 4u);
    const auto& x = r->instruments[0];
    EXPECT_EQ(x.name, "piano");
    EXPECT_EQ(x.new_note_action, vantel_dsp::formats::types::NewNoteAction::Cut);
    ASSERT_TRUE(x.duplicate_rule);
    EXPECT_TRUE(std::holds_alternative<vantel_dsp::formats::types::DuplicateMatch::Sample>(x.duplicate_rule->check));
    EXPECT_EQ(x.duplicate_rule->action, vantel_dsp::formats::types::DuplicateAction::NoteOff);
    EXPECT_EQ(x.pitch_pan, (std::pair<std::int8_t, std::uint8_t>{-32, 60}));
    EXPECT_EQ(x.global_volume, 128);
    EXPECT_EQ(x.random_pan, 64);
    EXPECT_FALSE(x.default_pan_on);
    EXPECT_TRUE(x.cutoff_on);
    EXPECT_EQ(x.cutoff, 40);
    EXPECT_EQ(x.note_samples.size(), 120u);
    EXPECT_EQ(x.note_samples[60], (std::pair<std::uint8_t, std::uint8_t>{60, 2}));
    const auto& env = x.volume_envelope;
    EXPECT_TRUE(env.on && env.loop_on && env.sustain_on && env.filter);
    ASSERT_EQ(env.nodes.size(), 25u);
    EXPECT_EQ(env.nodes[24], (std::pair<std::uint16_t, std::int8_t>{240, -24}));
    EXPECT_TRUE(x.pan_envelope.nodes.empty());
    const auto& y = r->instruments[1];
    EXPECT_EQ(y.new_note_action, vantel_dsp::formats::types::NewNoteAction::NoteOff);
    EXPECT_FALSE(y.pitch_pan);
    EXPECT_FALSE(y.random_pan);
    for (std::size_t i : {2, 3}) {
        const auto& d = r->instruments[i];
        EXPECT_TRUE(d.note_samples.empty());
        EXPECT_EQ(d.global_volume, 128);
        EXPECT_EQ(d.default_pan, 32);
        EXPECT_EQ(d.cutoff, 127);
    }
    const auto voices = r->voice_samples();
    ASSERT_EQ(voices.size(), 4u);
    EXPECT_EQ(voices[0], &r->samples[1]);
    EXPECT_EQ(voices[1], &r->samples[0]);
    EXPECT_EQ(voices[2], &r->samples[0]);  // an empty table: the first sample
    EXPECT_EQ(r->sample_shapes().size(), 5u);

    // Without the instruments flag the records are not followed and every sample is a voice.
    f.u16(44, 0);
    auto s = f.parse();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->instruments.empty());
    ASSERT_EQ(s->voice_samples().size(), 2u);
    EXPECT_EQ(s->voice_samples()[1], &s->samples[1]);
}

// Instruments of a file compatible with trackers before 2.00 are laid out the older way: a volume
// envelope of byte nodes, a fadeout counted against 512, no global volume or pans.
TEST(ItParser, InstrumentsOfTheOlderLayout) {
    It f({0}, 1, 1, 0);
    f.u16(40, 0x0103), f.u16(42, 0x0100);
    Image a(554);
    a.text(0, "IMPI");
    a.u8(17, 0x07);  // envelope, loop and sustain loop on
    a.u8(18, 1), a.u8(19, 2), a.u8(20, 0), a.u8(21, 1);
    a.u16(24, 40);             // fadeout
    a.u8(26, 3), a.u8(27, 1);  // note fade; duplicate notes are checked
    a.text(32, "trumpet");
    for (std::size_t n = 0; n < 120; ++n) a.u8(64 + 2 * n, static_cast<std::uint8_t>(n)), a.u8(65 + 2 * n, 1);
    const std::uint8_t nodes[] = {0, 64, 10, 32, 20, 80, 0xFF, 0};
    for (std::size_t i = 0; i < sizeof nodes; ++i) a.u8(504 + i, nodes[i]);
    f.instrument(0, a);
    f.sample(0, sample_record(0, 0));
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->instruments.size(), 1u);
    const auto& x = r->instruments[0];
    EXPECT_EQ(x.name, "trumpet");
    EXPECT_EQ(x.global_volume, 128);
    EXPECT_FALSE(x.default_pan_on);
    EXPECT_FALSE(x.pitch_pan);
    EXPECT_FALSE(x.random_pan);
    EXPECT_FALSE(x.cutoff_on);
    EXPECT_EQ(x.fadeout, 80);
    EXPECT_EQ(x.new_note_action, vantel_dsp::formats::types::NewNoteAction::NoteFade);
    ASSERT_TRUE(x.duplicate_rule);
    EXPECT_TRUE(std::holds_alternative<vantel_dsp::formats::types::DuplicateMatch::Note>(x.duplicate_rule->check));
    EXPECT_EQ(x.note_samples[60], (std::pair<std::uint8_t, std::uint8_t>{60, 1}));
    const auto& env = x.volume_envelope;
    EXPECT_TRUE(env.on && env.loop_on && env.sustain_on);
    EXPECT_EQ(env.loop_begin, 1);
    EXPECT_EQ(env.loop_end, 2);
    EXPECT_EQ(env.sustain_end, 1);
    EXPECT_EQ(env.nodes, (std::vector<std::pair<std::uint16_t, std::int8_t>>{{0, 64}, {10, 32}, {20, 64}}));
    EXPECT_TRUE(x.pan_envelope.nodes.empty());
    EXPECT_FALSE(x.pan_envelope.on);

    // The same record under a compatible version of 2.00 or later reads the newer layout.
    f.u16(42, 0x0200);
    auto n = f.parse();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->instruments[0].global_volume, 40);
}

TEST(ItParser, Samples) {
    It f({0}, 0, 5, 0, 0);
    Image a = sample_record(400, 1 | 0x10 | 0x20, 1);
    a.u32(52, 500), a.u32(56, 900);  // the loop is clamped to the 400 frames present
    a.u32(64, 10), a.u32(68, 20);
    a.u32(60, 0), a.u8(17, 99), a.u8(19, 65), a.u8(47, 0x80 | 20);
    const std::size_t at = f.sample(0, a);
    f.sample(1, sample_record(8, 0));          // flags bit 0 clear: no data
    f.sample(2, sample_record(8, 1));          // data offset 0
    f.offset(1, 3, 0);                         // no record
    Image e = sample_record(3, 1 | 2, 1 | 2);  // 16-bit big-endian
    const std::size_t e_at = f.sample(4, e);
    const std::size_t data = f.append(std::vector<std::uint8_t>(400, 0x40));
    f.u32(at + 72, static_cast<std::uint32_t>(data));
    const std::size_t e_data = f.append({0x80, 0x00, 0x00, 0x01, 0x7F});  // the odd byte is dropped
    f.u32(e_at + 72, static_cast<std::uint32_t>(e_data));
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    const auto& s = r->samples;
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].data.size(), 400u);
    EXPECT_EQ(s[0].data[0], 0.5f);
    EXPECT_EQ(s[0].c5_speed, 8363u);
    EXPECT_EQ(s[0].global_volume, 64);
    EXPECT_EQ(s[0].default_volume, 64);
    EXPECT_EQ(s[0].loop_end, 400u);
    EXPECT_EQ(s[0].loop_begin, 400u);
    EXPECT_EQ(s[0].sustain_begin, 10u);
    EXPECT_EQ(s[0].sustain_end, 20u);
    EXPECT_TRUE(s[0].default_pan_on);
    EXPECT_EQ(s[0].default_pan, 20);
    EXPECT_EQ(s[0].name, "sample");
    EXPECT_EQ(s[0].filename, "a.wav");
    for (std::size_t i : {1, 2}) {
        EXPECT_TRUE(s[i].data.empty());
        EXPECT_EQ(s[i].length, 8u);
    }
    EXPECT_EQ(s[3].default_pan, 32);
    EXPECT_EQ(s[3].c5_speed, 8363u);
    EXPECT_EQ(s[4].data, (Frames{-1.0f, 1.0f / 32768}));
    EXPECT_TRUE(s[4].is_16bit);
    const auto shapes = r->sample_shapes();
    ASSERT_EQ(shapes.size(), 6u);
    EXPECT_EQ(shapes[1], (vantel_dsp::gather::SampleShape{400, true}));  // looped by its sustain loop
    EXPECT_EQ(shapes[5], (vantel_dsp::gather::SampleShape{2, false}));
}

// A file that ends before an instrument, sample header or pattern it points to is refused naming
// where it was cut; a length that runs past the end while a record starts after it is a damaged
// record, read as empty; sample data cut by the end keeps its frames and is reported.
TEST(ItParser, AFileCutShortIsRefusedWhereItIsCut) {
    struct Case {
        const char* what;
        std::function<void(It&)> make;
        const char* refusal;  // null: the file reads
    };
    const Case cases[] = {
        {"instrument record cut", [](It& f) { f.instrument(1, instrument_record()), f.bytes.pop_back(); },
         "the file ends inside instrument 2 of 2"},
        {"sample header past the end", [](It& f) { f.offset(1, 0, f.bytes.size() + 100); },
         "the file ends before sample 1 of 1"},
        {"pattern data cut",
         [](It& f) {
             f.pattern(0, 2, {0, 0, 0}), f.bytes.pop_back();
         },
         "the file ends inside pattern 1 of 1"},
        {"pattern header cut", [](It& f) { f.offset(2, 0, f.bytes.size() - 4); },
         "the file ends inside pattern 1 of 1"},
        {"the earliest cut is named",
         [](It& f) {
             f.offset(1, 0, f.bytes.size() + 500);
             f.pattern(0, 2, {0, 0}), f.bytes.pop_back();
         },
         "the file ends inside pattern 1 of 1"},
        {"a length past the end with a record after it",
         [](It& f) {
             const std::size_t at = f.pattern(0, 2, {0, 0});
             f.u16(at, 5000);
             f.sample(0, sample_record(0, 0));
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        It f({0}, 2, 1, 1);
        f.instrument(0, instrument_record());
        c.make(f);
        auto r = f.parse();
        if (c.refusal) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), c.refusal);
            ASSERT_EQ(r.error().kind, ItError::Kind::CutShort);
            EXPECT_EQ(r.error().cut.sentence("song.it"), std::string(c.refusal).replace(0, 8, "song.it"));
        } else {
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_FALSE(r->samples_cut);
        }
    }

    It f({0}, 0, 2, 0, 0);
    const std::size_t first = f.sample(0, sample_record(8, 1));
    const std::size_t second = f.sample(1, sample_record(8, 1));
    f.u32(first + 72, static_cast<std::uint32_t>(f.bytes.size() - 3));
    f.u32(second + 72, static_cast<std::uint32_t>(f.bytes.size() + 10));
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->samples[0].data.size(), 3u);
    EXPECT_EQ(r->samples_cut.sentence("song.it"),
              "song.it ends inside the data of sample 1 of 2: 2 samples keep only the frames the file holds");
}

TEST(ItParser, Patterns) {
    It f({0}, 0, 0, 6, 0);
    // Row 0: channel 0 with every field; row 1: the same channel's mask again, reading fresh
    // values; row 2: a mask of 0xF0 repeats the remembered values; row 3: 0x41 is channel 0 again.
    f.pattern(
        0, 5,
        {0x81, 0x0F, 60, 1, 32,   1,    6, 0,    0x01, 61,  2,
         33,   2,    7,  0, 0x81, 0xF0, 0, 0x41, 0,    0x02});  // a row not ended before the packed end is dropped
    f.pattern(1, 0, {});
    f.pattern(2, 300, {});
    f.offset(2, 3, 0);
    f.pattern(4, 2, {0, 0, 0, 0});  // packed data for rows beyond the count is ignored
    f.pattern(5, 4, {0x83});        // the file ends before the cell's mask
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->patterns.size(), 6u);
    const auto& p = r->patterns[0];
    EXPECT_EQ(p.row_count, 5);
    ASSERT_EQ(p.rows.size(), 5u);
    EXPECT_EQ(p.rows[0][0], (ItCell{60, 1, 32, 1, 6}));
    EXPECT_EQ(p.rows[1][0], (ItCell{61, 2, 33, 2, 7}));
    EXPECT_EQ(p.rows[2][0], (ItCell{61, 2, 33, 2, 7}));
    EXPECT_EQ(p.rows[3][0], (ItCell{61, 2, 33, 2, 7}));  // channel 0, its last mask
    EXPECT_EQ(p.rows[4][1], ItCell{});
    EXPECT_EQ(r->patterns[1].rows.size(), 1u);
    EXPECT_EQ(r->patterns[2].row_count, 256);
    EXPECT_EQ(r->patterns[2].rows.size(), 256u);
    EXPECT_EQ(r->patterns[3].rows.size(), 64u);
    EXPECT_EQ(r->patterns[4].rows.size(), 2u);
    EXPECT_EQ(r->patterns[5].rows.size(), 4u);
    EXPECT_EQ(r->patterns[5].rows[0][0], ItCell{});
}

TEST(ItDecoders, Pcm) {
    const std::vector<std::uint8_t> b{0x80, 0xFF, 0x00, 0x7F};
    EXPECT_EQ(read_8bit_pcm(b, 0, 4, true, false), (Frames{-1.0f, -0.0078125f, 0.0f, 0.9921875f}));
    EXPECT_EQ(read_8bit_pcm(b, 0, 4, false, false), (Frames{0.0f, 0.9921875f, -1.0f, -0.0078125f}));
    EXPECT_EQ(read_8bit_pcm(std::vector<std::uint8_t>{0x7F, 0x01}, 0, 2, false, true), (Frames{0.9921875f, -1.0f}));
    EXPECT_EQ(read_8bit_pcm(b, 2, 100, true, false), (Frames{0.0f, 0.9921875f}));
    EXPECT_TRUE(read_8bit_pcm(b, 4, 1, true, false).empty());
    EXPECT_TRUE(read_8bit_pcm(b, 9, 1, true, false).empty());
    EXPECT_EQ(read_16bit_pcm(std::vector<std::uint8_t>{0x00, 0x80}, 0, 1, true, false, false), (Frames{-1.0f}));
    EXPECT_EQ(read_16bit_pcm(std::vector<std::uint8_t>{0x80, 0x00}, 0, 1, true, true, false), (Frames{-1.0f}));
    EXPECT_EQ(read_16bit_pcm(std::vector<std::uint8_t>{0x00, 0x80, 0x05}, 0, 5, false, false, false), (Frames{0.0f}));
    EXPECT_EQ(read_16bit_pcm(std::vector<std::uint8_t>{0xFF, 0x7F, 0x01, 0x00}, 0, 2, true, false, true),
              (Frames{32767.0f / 32768, -1.0f}));
}

// A compressed 8-bit stream at the widths the codes set, as one block.
std::optional<Frames> decode8(const Bits& bits, std::uint64_t frames, bool second = false) {
    return decompress_it_8bit(bits.block(), 0, frames, second);
}

TEST(ItDecoders, Compressed8BitWidthChanges) {
    // 9 bits with the flag bit and low byte 5: width 6. At 6, 32 is a marker; 3 bits of 7 give 9.
    Bits b;
    b.put(0x105, 9).put(3, 6).put(32, 6).put(7, 3).put(200, 9);
    EXPECT_EQ(decode8(b, 2), (Frames{3.0f / 128, static_cast<float>(static_cast<std::int8_t>(203)) / 128}));

    // Width 8, border 123: 124..130 change to widths 1..7, 131 to 9.
    for (std::uint32_t v = 124; v <= 131; ++v) {
        SCOPED_TRACE(v);
        const unsigned width = v == 131 ? 9 : v - 123;
        // Two values that read otherwise at any other width.
        const std::uint32_t a = width == 1 ? 0 : 1, b = width == 1 ? 0 : width == 2 ? 1 : 3;
        Bits c;
        c.put(256 + 7, 9).put(v, 8).put(a, width).put(b, width);
        EXPECT_EQ(decode8(c, 2), (Frames{static_cast<float>(a) / 128, static_cast<float>(a + b) / 128}));
    }
    Bits d;
    d.put(256 + 7, 9).put(123, 8).put(132, 8);
    EXPECT_EQ(decode8(d, 2), (Frames{123.0f / 128, -1.0f / 128}));

    // The second integration sums the sums.
    Bits e;
    e.put(1, 9).put(1, 9).put(1, 9);
    EXPECT_EQ(decode8(e, 3, true), (Frames{1.0f / 128, 3.0f / 128, 6.0f / 128}));
    EXPECT_EQ(decode8(e, 3, false), (Frames{1.0f / 128, 2.0f / 128, 3.0f / 128}));

    // Codes that run off the end of the file fail the whole decode.
    EXPECT_FALSE(decode8(e, 4));
}

TEST(ItDecoders, Compressed8BitBlocks) {
    // A first block of 32768 frames at width 1, then a second block starting at width 9 again.
    Bits first;
    first.put(256, 9);  // width 1
    for (int i = 0; i < 32768; ++i) first.put(0, 1);
    std::vector<std::uint8_t> file = first.block();
    Bits second;
    second.put(5, 9).put(1, 9);
    const auto tail = second.block();
    file.push_back(tail[0]);  // the end of the file cuts the second block's header
    auto cut = decompress_it_8bit(file, 0, 32770, false);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 32768u);
    file.insert(file.end(), tail.begin() + 1, tail.end());
    auto whole = decompress_it_8bit(file, 0, 32770, false);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->size(), 32770u);
    EXPECT_EQ((*whole)[32767], 0.0f);
    EXPECT_EQ((*whole)[32768], 5.0f / 128);
    EXPECT_EQ((*whole)[32769], 6.0f / 128);
}

TEST(ItDecoders, Compressed16Bit) {
    // 17 bits; the flag bit with low byte 15 gives width 16, whose border is 32759.
    Bits b;
    b.put(5, 17).put(65536 + 15, 17).put(32759, 16).put(32760, 16).put(0, 1);
    auto r = decompress_it_16bit(b.block(), 0, 3, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Frames{5.0f / 32768, static_cast<float>(static_cast<std::int16_t>(5 + 32759)) / 32768,
                          static_cast<float>(static_cast<std::int16_t>(5 + 32759)) / 32768}));
}

TEST(ItDecoders, DeltaTable) {
    std::vector<std::uint8_t> file(16);
    for (std::uint8_t i = 0; i < 16; ++i) file[i] = i;
    file.insert(file.end(), {0x21, 0x43, 0xF5});
    auto r = decode_modplug_adpcm(file, 0, 5);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Frames{1.0f / 128, 3.0f / 128, 6.0f / 128, 10.0f / 128, 15.0f / 128}));
    file.pop_back();
    EXPECT_FALSE(decode_modplug_adpcm(file, 0, 5));
    EXPECT_FALSE(decode_modplug_adpcm(file, 4, 1));
}

}  // namespace
