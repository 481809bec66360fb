#include <gtest/gtest.h>

#include <functional>

#include "tracker_fixture.hpp"
#include "vantel_dsp/formats/s3m_parser.hpp"

namespace {
using namespace vantel_dsp::formats;
using namespace vantel_dsp::formats::s3m_parser;
using tracker_fixture::Image;

// An S3M image with `orders`, room for the parapointers of `instruments` and `patterns`, and
// records appended at paragraph boundaries.
struct S3m : Image {
    std::uint16_t orders, instruments, patterns;

    S3m(std::vector<std::uint8_t> order_list, std::uint16_t ins, std::uint16_t pats)
        : Image(96), orders(static_cast<std::uint16_t>(order_list.size())), instruments(ins), patterns(pats) {
        text(44, "SCRM");
        u16(32, orders), u16(34, ins), u16(36, pats);
        u8(49, 6), u8(50, 125);
        for (std::size_t ch = 0; ch < 32; ++ch) u8(64 + ch, ch < 4 ? static_cast<std::uint8_t>(ch) : 255);
        raw(96, order_list);
        grow(tables_end());
    }
    std::size_t tables_end() const { return 96 + orders + 2 * (instruments + patterns); }
    void pointer(std::size_t slot, std::size_t at) { u16(96 + orders + 2 * slot, static_cast<std::uint16_t>(at / 16)); }
    std::size_t instrument(std::size_t i, const std::vector<std::uint8_t>& record) {
        const std::size_t at = append(record, 16);
        grow(at + 80);
        pointer(i, at);
        return at;
    }
    std::size_t pattern(std::size_t i, const std::vector<std::uint8_t>& packed) {
        std::vector<std::uint8_t> rec{0, 0};
        rec.insert(rec.end(), packed.begin(), packed.end());
        rec[0] = static_cast<std::uint8_t>(rec.size()), rec[1] = static_cast<std::uint8_t>(rec.size() >> 8);
        const std::size_t at = append(rec, 16);
        pointer(instruments + i, at);
        return at;
    }
    auto parse() const { return parse_s3m(bytes); }
};

// An 80-byte sample record of type 1.
std::vector<std::uint8_t> sample_record(std::uint32_t length, std::uint32_t loop_start, std::uint32_t loop_end,
                                        std::uint8_t volume, std::uint8_t flags, std::uint32_t c5 = 8363) {
    Image r(80);
    r.u8(0, 1);
    r.text(1, "file.smp");
    r.u32(16, length), r.u32(20, loop_start), r.u32(24, loop_end);
    r.u8(28, volume), r.u8(31, flags), r.u32(32, c5);
    r.text(48, "kick");
    return r.bytes;
}

void point_data(S3m& f, std::size_t record_at, std::size_t data_at) {
    const std::size_t para = data_at / 16;
    f.u8(record_at + 13, static_cast<std::uint8_t>(para >> 16));
    f.u16(record_at + 14, static_cast<std::uint16_t>(para));
}

std::string message_of(const S3m& f) {
    auto r = f.parse();
    return r ? "(read)" : r.error().message();
}

TEST(S3mParser, Refusals) {
    S3m small({}, 0, 0);
    small.bytes.resize(95);
    EXPECT_EQ(message_of(small), "file too small for S3M format");
    S3m sig({}, 0, 0);
    sig.text(44, "SCRN");
    EXPECT_EQ(message_of(sig), "bad S3M signature: ['S', 'C', 'R', 'N']");
    sig.text(44, "S\x01'\\");
    EXPECT_EQ(message_of(sig), "bad S3M signature: ['S', '\\u{01}', '\\'', '\\\\']");
    S3m tables({0, 1, 255}, 2, 1);
    tables.bytes.resize(104);
    EXPECT_EQ(message_of(tables), "S3M truncated: expected 105 bytes, got 104");
    // 8193 patterns of 64 × 32 cells pass the ceiling of cells a file may hold.
    S3m many({0}, 0, 8193);
    EXPECT_EQ(message_of(many), "S3M patterns hold 16779264 cells; at most 16777216 are read");
}

TEST(S3mParser, HeaderValues) {
    struct Case {
        std::vector<std::uint8_t> orders;
        std::uint8_t speed, tempo;
        std::uint16_t song_length;
        std::uint8_t want_speed, want_tempo;
    };
    const Case cases[] = {
        {{0, 1, 255, 255}, 0, 32, 2, 6, 125},
        {{255, 255}, 255, 33, 0, 6, 33},
        {{3, 255, 1}, 31, 200, 3, 31, 200},
    };
    for (const auto& c : cases) {
        S3m f(c.orders, 0, 0);
        f.u8(49, c.speed), f.u8(50, c.tempo);
        const std::uint8_t settings[] = {0, 8, 255, 16, 7};
        for (std::size_t ch = 0; ch < 32; ++ch) f.u8(64 + ch, ch < 5 ? settings[ch] : 255);
        auto r = f.parse();
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->orders, c.orders);
        EXPECT_EQ(r->song_length, c.song_length);
        EXPECT_EQ(r->initial_speed, c.want_speed);
        EXPECT_EQ(r->initial_tempo, c.want_tempo);
        EXPECT_EQ(r->channels, (std::vector<std::uint8_t>{0, 1, 4}));
        EXPECT_EQ(r->channel_count, 3);
        EXPECT_FALSE(r->has_channel_pan);
    }

    S3m pan({0}, 0, 0);
    pan.u8(53, 0xFC);
    pan.u8(64 + 1, 9);                   // a right-hand channel
    pan.u8(pan.tables_end() + 0, 0x27);  // its own pan, 7
    pan.u8(pan.tables_end() + 31, 0);
    auto r = pan.parse();
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->has_channel_pan);
    EXPECT_EQ(r->channel_pan[0], 7);
    EXPECT_EQ(r->channel_pan[1], 12);
    EXPECT_EQ(r->channel_pan[2], 3);
}

TEST(S3mParser, Samples) {
    S3m f({0}, 6, 0);
    // 0: 8-bit signed, loop end past the data is cut, loop start past that end meets it.
    const auto a = f.instrument(0, sample_record(4, 9, 50, 64, 1, 0));
    point_data(f, a, f.append({0x80, 0xFF, 0x00, 0x7F}, 16));
    // 1: a loop inside the data.
    const auto b = f.instrument(1, sample_record(4, 1, 3, 10, 1));
    point_data(f, b, f.append({1, 2, 3, 4}, 16));
    // 2: not a sample; 3: a pointer of 0; 4: a pointer of 0 as well.
    Image other(80);
    other.u8(0, 2), other.text(48, "adlib");
    f.instrument(2, other.bytes);
    // 5: 16-bit, 10 frames declared, its data 7 bytes before the end of the file.
    const auto e = f.instrument(5, sample_record(10, 0, 0, 30, 4));
    const std::size_t data = f.append({0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0x55}, 16);
    point_data(f, e, data);
    ASSERT_EQ(f.bytes.size(), data + 7);
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->samples.size(), 6u);
    const auto& s = r->samples;
    EXPECT_EQ(s[0].data, (std::vector<float>{-1.0f, -0.0078125f, 0.0f, 0.9921875f}));
    EXPECT_EQ(s[0].volume, 63);
    EXPECT_EQ(s[0].c5_speed, 8363u);
    EXPECT_EQ(s[0].loop_end, 4u);
    EXPECT_EQ(s[0].loop_start, 4u);
    EXPECT_EQ(s[0].name, "kick");
    EXPECT_EQ(s[0].filename, "file.smp");
    EXPECT_EQ(s[1].loop_start, 1u);
    EXPECT_EQ(s[1].loop_end, 3u);
    EXPECT_EQ(s[2].kind, 2);
    EXPECT_EQ(s[2].name, "adlib");
    EXPECT_TRUE(s[2].data.empty());
    EXPECT_TRUE(s[3].data.empty());
    EXPECT_EQ(s[3].c5_speed, 8363u);
    EXPECT_TRUE(s[4].name.empty());
    EXPECT_TRUE(s[5].is_16bit);
    EXPECT_EQ(s[5].length, 10u);
    EXPECT_EQ(s[5].data, (std::vector<float>{-1.0f, 32767.0f / 32768, 1.0f / 32768}));

    const auto shapes = r->sample_shapes();
    ASSERT_EQ(shapes.size(), 7u);
    EXPECT_EQ(shapes[1], (vantel_dsp::gather::SampleShape{4, false}));
    EXPECT_EQ(shapes[2], (vantel_dsp::gather::SampleShape{4, true}));

    EXPECT_EQ(r->samples_cut.sentence("song.s3m"),
              "song.s3m ends inside the data of instrument 6 of 6: the sample keeps only the frames the file holds");

    // Unsigned sample data is centred.
    f.u16(42, 2);
    auto u = f.parse();
    ASSERT_TRUE(u);
    EXPECT_EQ(u->samples[0].data, (std::vector<float>{0.0f, 0.9921875f, -1.0f, -0.0078125f}));
    EXPECT_EQ(u->samples[5].data, (std::vector<float>{0.0f, -1.0f / 32768, -1.0f + 1.0f / 32768}));
}

TEST(S3mParser, Patterns) {
    S3m f({0}, 0, 4);
    // Row 0: channel 3 note/instrument, volume and command; channel 31 a volume. Row 1 ends
    // with the packed length before its zero byte, no zero follows, and the row is lost.
    const auto first = f.pattern(0, {0x20 | 0x40 | 0x80 | 3, 0x41, 2, 40, 1, 6, 0x40 | 31, 7, 0, 0x20 | 1, 0x32, 1});
    f.u8(first + 14, 0x20);
    f.pattern(1, std::vector<std::uint8_t>(70, 0));
    f.pointer(2, 0);
    f.pattern(3, {0x20, 0x10, 0x01});  // the file ends before the row's closing zero
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->patterns.size(), 4u);
    for (const auto& p : r->patterns) EXPECT_EQ(p.rows.size(), 64u);
    const auto& row0 = r->patterns[0].rows[0];
    EXPECT_EQ(row0[3], (S3mCell{0x41, 2, 40, 1, 6}));
    EXPECT_EQ(row0[31], (S3mCell{255, 0, 7, 0, 0}));
    EXPECT_EQ(row0[0], S3mCell{});
    EXPECT_EQ(r->patterns[0].rows[1][1], S3mCell{});
    EXPECT_EQ(r->patterns[2].rows[5][0], S3mCell{});
    EXPECT_EQ(r->patterns[3].rows[0][0], S3mCell{});
}

// A file that ends before an instrument or pattern it points to is refused naming where it was
// cut; a pattern length that runs past the end while a record starts after it is a damaged pattern,
// read as empty.
TEST(S3mParser, AFileCutShortIsRefusedWhereItIsCut) {
    struct Case {
        const char* what;
        std::function<void(S3m&)> make;
        const char* refusal;  // null: the file reads
    };
    const Case cases[] = {
        {"instrument record cut", [](S3m& f) { f.instrument(1, sample_record(4, 0, 0, 10, 0)), f.bytes.pop_back(); },
         "the file ends inside instrument 2 of 2"},
        {"pattern cut",
         [](S3m& f) {
             f.pattern(0, {0x20, 0x10, 0x01, 0}), f.bytes.pop_back();
         },
         "the file ends inside pattern 1 of 1"},
        {"pattern past the end", [](S3m& f) { f.pointer(2, f.bytes.size() + 32); },
         "the file ends before pattern 1 of 1"},
        {"a length past the end with a record after it",
         [](S3m& f) {
             const std::size_t at = f.pattern(0, {0});
             f.instrument(1, sample_record(4, 0, 0, 10, 0));
             f.u16(at, 4000);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        S3m f({0}, 2, 1);
        f.instrument(0, sample_record(4, 0, 0, 10, 0));
        c.make(f);
        auto r = f.parse();
        if (c.refusal) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), c.refusal);
            EXPECT_EQ(r.error().kind, S3mError::Kind::CutShort);
        } else {
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(r->patterns[0].rows.size(), 64u);
        }
    }
}

// Some trackers store a pattern length that does not count its own two bytes: the last row's
// entries and its closing zero then lie up to two bytes past the declared end, and the row stays.
TEST(S3mParser, PatternLengthThatDoesNotCountItself) {
    std::vector<std::uint8_t> rows(62, 0);                      // rows 0 to 61 empty
    rows.insert(rows.end(), {0x20 | 2, 0x41, 3, 0});            // row 62: a note on channel 2
    rows.insert(rows.end(), {0x40 | 1, 0, 0x80 | 2, 1, 2, 0});  // row 63: volume 0, and a command
    for (const std::size_t short_by : {0, 1, 2}) {
        SCOPED_TRACE(short_by);
        S3m f({0}, 0, 1);
        const auto at = f.pattern(0, rows);
        f.u16(at, static_cast<std::uint16_t>(2 + rows.size() - short_by));
        f.u8(at + 2 + rows.size(), 0x55);  // what follows the pattern is no closing zero
        auto r = f.parse();
        ASSERT_TRUE(r) << r.error().message();
        const auto& p = r->patterns[0].rows;
        EXPECT_EQ(p[62][2], (S3mCell{0x41, 3, 255, 0, 0}));
        EXPECT_EQ(p[63][1], (S3mCell{255, 0, 0, 0, 0}));
        EXPECT_EQ(p[63][2], (S3mCell{255, 0, 255, 1, 2}));
    }
    // Three bytes short: the closing zero lies past the two uncounted bytes and the row is lost.
    S3m f({0}, 0, 1);
    const auto at = f.pattern(0, rows);
    f.u16(at, static_cast<std::uint16_t>(2 + rows.size() - 3));
    auto r = f.parse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->patterns[0].rows[63][1], S3mCell{});
    EXPECT_EQ(r->patterns[0].rows[62][2], (S3mCell{0x41, 3, 255, 0, 0}));
}

// Pack byte 4 marks 8-bit data in the 4-bit delta-table packing: it decodes to the frames of its
// plain twin, and data cut by the end of the file keeps the frames it holds.
TEST(S3mParser, PackedSampleDecodesToItsPlainTwin) {
    const auto twin = tracker_fixture::packed_twin(11);
    S3m f({0}, 2, 0);
    const auto plain = f.instrument(0, sample_record(11, 2, 8, 64, 1));
    point_data(f, plain, f.append(twin.plain, 16));
    auto record = sample_record(11, 2, 8, 64, 1);
    record[30] = 4;
    const auto packed = f.instrument(1, record);
    point_data(f, packed, f.append(twin.packed, 16));
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->samples[0].data.size(), 11u);
    EXPECT_EQ(r->samples[1].data, r->samples[0].data);
    EXPECT_EQ(r->samples[1].loop_end, 8u);
    // Unsigned sample data does not change what the packing decodes to.
    f.u16(42, 2);
    EXPECT_EQ(f.parse()->samples[1].data, r->samples[0].data);
    f.bytes.resize(f.bytes.size() - 2);
    const std::vector<float> head(r->samples[0].data.begin(), r->samples[0].data.begin() + 8);
    EXPECT_EQ(f.parse()->samples[1].data, head);
}

}  // namespace
