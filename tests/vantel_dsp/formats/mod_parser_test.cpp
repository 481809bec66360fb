#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tracker_fixture.hpp"
#include "vantel_dsp/formats/mod_parser.hpp"

namespace {
using namespace vantel_dsp::formats;
using namespace vantel_dsp::formats::mod_parser;

// A MOD file of `patterns` empty patterns with the given signature and a zero order table.
struct ModFixture {
    std::vector<std::uint8_t> bytes;
    std::uint8_t channels;

    explicit ModFixture(const char* tag = "M.K.", std::uint8_t ch = 4, std::size_t patterns = 1)
        : bytes(1084 + patterns * 256 * ch, 0), channels(ch) {
        std::memcpy(&bytes[1080], tag, 4);
    }
    std::uint8_t* header(std::size_t sample) { return &bytes[20 + sample * 30]; }
    void sample(std::size_t i, std::uint16_t words, std::uint16_t loop_start, std::uint16_t loop_len,
                std::uint8_t finetune = 0, std::uint8_t volume = 64) {
        std::uint8_t* h = header(i);
        h[22] = words >> 8, h[23] = words & 0xFF, h[24] = finetune, h[25] = volume;
        h[26] = loop_start >> 8, h[27] = loop_start & 0xFF, h[28] = loop_len >> 8, h[29] = loop_len & 0xFF;
    }
    void cell(std::size_t pattern, std::size_t row, std::size_t ch, std::uint16_t period, std::uint8_t smp,
              std::uint8_t effect = 0, std::uint8_t param = 0) {
        std::uint8_t* c = &bytes[1084 + pattern * 256 * channels + (row * channels + ch) * 4];
        c[0] = static_cast<std::uint8_t>((smp & 0xF0) | (period >> 8));
        c[1] = period & 0xFF;
        c[2] = static_cast<std::uint8_t>((smp << 4) | effect);
        c[3] = param;
    }
    void title(const void* t) { std::memcpy(bytes.data(), t, 20); }
    auto parse() const { return parse_mod(bytes); }
};

std::string message_of(const ModFixture& f) {
    auto r = f.parse();
    return r ? std::string("(read)") : r.error().message();
}

TEST(ModParser, RefusalsAndSignatures) {
    struct Case {
        const char* tag;
        const char* expect;  // a message, or nullptr when the file reads
        int channels;
    };
    const Case cases[] = {
        {"M.K.", nullptr, 4},
        {"M!K!", nullptr, 4},
        {"FLT8", nullptr, 8},
        {"01CH", nullptr, 1},
        {"32CN", nullptr, 32},
        {"TDZ3", nullptr, 3},
        {"9CHN", nullptr, 9},
        {"33CH", "unrecognized format tag: ['3', '3', 'C', 'H']", 0},
        {"00CH", "unrecognized format tag: ['0', '0', 'C', 'H']", 0},
        {"3CHN", "unrecognized format tag: ['3', 'C', 'H', 'N']", 0},
        {"1CHN", "unrecognized format tag: ['1', 'C', 'H', 'N']", 0},
        {"FLT6", "unrecognized format tag: ['F', 'L', 'T', '6']", 0},
        {"a'\\b", "unrecognized format tag: ['a', '\\'', '\\\\', 'b']", 0},
        {"M.K\x80", "15-sample legacy format not supported", 0},
        {"M.K\0", "15-sample legacy format not supported", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        ModFixture f(c.tag, static_cast<std::uint8_t>(c.channels ? c.channels : 4));
        auto r = f.parse();
        if (!c.expect) {
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(r->channel_count, c.channels);
            ASSERT_EQ(r->patterns.size(), 1u);
            EXPECT_EQ(r->patterns[0].row_count(), 64u);
            EXPECT_EQ(r->patterns[0].row(63).size(), static_cast<std::size_t>(c.channels));
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), c.expect);
        }
    }

    ModFixture small;
    small.bytes.resize(1083);
    EXPECT_EQ(message_of(small), "file too small for MOD format");
}

// A file that ends before the patterns its orders name is refused naming where it was cut; one
// short only of sample bytes reads, its samples keeping the frames present.
TEST(ModParser, AFileCutShortIsRefusedWhereItIsCut) {
    ModFixture header_only;
    header_only.sample(0, 8, 0, 0);
    header_only.bytes.resize(1084);
    EXPECT_EQ(message_of(header_only), "the file ends before pattern 1 of 1");

    ModFixture cut("M.K.", 4, 2);
    cut.bytes[952 + 1] = 1;
    cut.bytes.pop_back();
    EXPECT_EQ(message_of(cut), "the file ends inside pattern 2 of 2");

    ModFixture short_by_one("M.K.", 4, 10);
    short_by_one.bytes[952 + 100] = 9;
    short_by_one.bytes.pop_back();
    auto s = short_by_one.parse();
    ASSERT_FALSE(s);
    ASSERT_EQ(s.error().kind, ModError::Kind::CutShort);
    EXPECT_EQ(s.error().cut.sentence("song.mod"), "song.mod ends inside pattern 10 of 10");

    ModFixture samples("M.K.", 4, 1);
    samples.sample(0, 8, 0, 0);
    samples.sample(1, 8, 0, 0);
    samples.bytes.resize(1084 + 1024 + 10);
    auto r = samples.parse();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->samples[0].data.size(), 10u);
    EXPECT_EQ(r->samples[0].length, 16u);
    EXPECT_EQ(r->samples_cut.sentence("song.mod"),
              "song.mod ends inside the data of sample 1 of 31: 2 samples keep only the frames the file holds");
}

TEST(ModParser, EveryOrderEntryCountsForThePatterns) {
    ModFixture f("M.K.", 4, 10);
    f.bytes[950] = 1;  // song length
    f.bytes[952 + 100] = 9;
    f.cell(9, 63, 3, 428, 1, 0xC, 0x20);
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->song_length, 1);
    ASSERT_EQ(r->patterns.size(), 10u);
    EXPECT_EQ(r->patterns[9].row(63)[3], (ModCell{428, 1, 0xC, 0x20}));
}

// Pattern bytes past the last pattern the order table names: when the file holds exactly whole
// patterns and then the declared sample data, the samples follow them (and a 4-channel tag over
// exactly twice the named patterns' bytes is an 8-channel file); else they follow the named ones.
TEST(ModParser, SamplesAfterPatternsNoOrderNames) {
    const std::uint8_t data[] = {0x10, 0x20, 0x30, 0x40};
    ModFixture f("M.K.", 4, 3);  // pattern 0 named, patterns 1 and 2 stored anyway
    f.sample(0, 2, 0, 0);
    f.cell(2, 0, 0, 428, 1);
    f.bytes.insert(f.bytes.end(), std::begin(data), std::end(data));
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->patterns.size(), 1u);
    EXPECT_EQ(r->samples[0].data, (std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f}));

    // Exactly twice the named patterns' bytes: a "M.K." file of 8 channels.
    ModFixture wide("M.K.", 4, 2);
    wide.sample(0, 2, 0, 0);
    wide.cell(0, 1, 2, 428, 1);   // at 8 channels: row 0, channel 6
    wide.cell(1, 63, 3, 214, 1);  // row 63, channel 7
    wide.bytes.insert(wide.bytes.end(), std::begin(data), std::end(data));
    auto w = wide.parse();
    ASSERT_TRUE(w) << w.error().message();
    EXPECT_EQ(w->channel_count, 8);
    ASSERT_EQ(w->patterns.size(), 1u);
    ASSERT_EQ(w->patterns[0].row(0).size(), 8u);
    EXPECT_EQ(w->patterns[0].row(0)[6], (ModCell{428, 1, 0, 0}));
    EXPECT_EQ(w->patterns[0].row(63)[7], (ModCell{214, 1, 0, 0}));
    EXPECT_EQ(w->samples[0].data, (std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f}));

    ModFixture uneven("M.K.", 4, 3);
    uneven.sample(0, 2, 0, 0);
    uneven.cell(1, 0, 0, 428, 1);  // the first sample bytes are this cell
    uneven.bytes.insert(uneven.bytes.end(), std::begin(data), std::end(data));
    uneven.bytes.push_back(0);  // one byte more than whole patterns and the samples
    auto u = uneven.parse();
    ASSERT_TRUE(u);
    EXPECT_EQ(u->samples[0].data[0], static_cast<float>(static_cast<std::int8_t>(0x01)) / 128.0f);
}

// A 4-channel song of one named pattern and one sample whose file is the size of its pattern at
// 8 channels and the sample: 1024 bytes of `spare` appended after the sample, or stored as an
// unnamed pattern before it.
ModFixture four_channels_with_spare_bytes(std::uint8_t spare, bool appended) {
    ModFixture f("M.K.", 4, 1);
    f.sample(0, 2, 0, 0);
    f.cell(0, 0, 0, 428, 1);
    f.cell(0, 1, 1, 214, 1);
    const std::uint8_t data[] = {0x10, 0x20, 0x30, 0x40};
    if (appended) f.bytes.insert(f.bytes.end(), std::begin(data), std::end(data));
    f.bytes.resize(f.bytes.size() + 1024, spare);
    if (!appended) f.bytes.insert(f.bytes.end(), std::begin(data), std::end(data));
    return f;
}

// "M.K." at 8 channels only where the cells say so, since both readings fit by size; bytes after
// the named patterns count as unnamed patterns only when they are cells.
TEST(ModParser, ProTrackerTagIsEightChannelsOnlyWhenTheCellsAre) {
    for (const std::uint8_t spare : {0x55, 0xFF, 0x03}) {
        SCOPED_TRACE(static_cast<int>(spare));
        auto r = four_channels_with_spare_bytes(spare, true).parse();
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->channel_count, 4);
        ASSERT_EQ(r->patterns.size(), 1u);
        EXPECT_EQ(r->patterns[0].row(0)[0], (ModCell{428, 1, 0, 0}));
        EXPECT_EQ(r->patterns[0].row(1)[1], (ModCell{214, 1, 0, 0}));
        EXPECT_EQ(r->samples[0].data, (std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f}));
    }
    // An unnamed pattern of cells (empty ones here) before the sample: the 8-channel reading is
    // the plausible one, and row 0 at 8 channels holds the 4-channel rows 0 and 1.
    auto empty = four_channels_with_spare_bytes(0, false).parse();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->channel_count, 8);
    EXPECT_EQ(empty->patterns[0].row(0)[0], (ModCell{428, 1, 0, 0}));
    EXPECT_EQ(empty->patterns[0].row(0)[5], (ModCell{214, 1, 0, 0}));
    EXPECT_EQ(empty->samples[0].data, (std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f}));
    // Cells naming a sample past the last one with data count against the 8-channel reading.
    ModFixture stray = four_channels_with_spare_bytes(0, false);
    for (std::size_t row = 0; row < 64; row += 2) stray.cell(1, row, 0, 428, 9);
    EXPECT_EQ(stray.parse()->channel_count, 4);
}

// "FLT8" numbers its orders in 4-channel blocks and stores each pattern as two of them.
TEST(ModParser, Flt8PatternsAreTwoFourChannelBlocks) {
    ModFixture f("FLT8", 4, 4);  // two 8-channel patterns, written as four 4-channel blocks
    f.bytes[950] = 2;
    f.bytes[952] = 2, f.bytes[953] = 0;  // pattern 1, then pattern 0
    f.cell(0, 0, 0, 428, 1);             // pattern 0, channel 1
    f.cell(1, 0, 3, 214, 1);             // pattern 0, channel 8
    f.cell(1, 63, 0, 320, 1);            // pattern 0, row 63, channel 5
    f.cell(2, 5, 2, 160, 1);             // pattern 1, channel 3
    f.cell(3, 63, 3, 113, 1);            // pattern 1, row 63, channel 8
    const std::uint8_t data[] = {1, 2, 3, 4};
    f.sample(0, 2, 0, 0);
    f.bytes.insert(f.bytes.end(), std::begin(data), std::end(data));
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->channel_count, 8);
    EXPECT_EQ(r->orders[0], 1);
    EXPECT_EQ(r->orders[1], 0);
    ASSERT_EQ(r->patterns.size(), 2u);
    EXPECT_EQ(r->patterns[0].row(0)[0], (ModCell{428, 1, 0, 0}));
    EXPECT_EQ(r->patterns[0].row(0)[7], (ModCell{214, 1, 0, 0}));
    EXPECT_EQ(r->patterns[0].row(63)[4], (ModCell{320, 1, 0, 0}));
    EXPECT_EQ(r->patterns[1].row(5)[2], (ModCell{160, 1, 0, 0}));
    EXPECT_EQ(r->patterns[1].row(63)[7], (ModCell{113, 1, 0, 0}));
    EXPECT_EQ(r->samples[0].data, (std::vector<float>{1.0f / 128, 2.0f / 128, 3.0f / 128, 4.0f / 128}));
}

// A sample marked "ADPCM" is stored in the 4-bit delta-table packing: it decodes to the frames of
// its plain twin, and the next sample starts after the bytes the packing stores.
TEST(ModParser, PackedSampleDecodesToItsPlainTwin) {
    const auto twin = tracker_fixture::packed_twin(14);
    const std::uint8_t after[] = {0x11, 0x22};
    auto file_with = [&](const std::vector<std::uint8_t>& first) {
        ModFixture f;
        f.sample(0, 7, 0, 0);  // 14 frames
        f.sample(1, 1, 0, 0);  // one word: no data, yet it takes two bytes
        f.sample(2, 1, 0, 0);
        f.sample(3, 2, 0, 0);
        std::vector<std::uint8_t> data = first;
        data.resize(data.size() + 4, 0);
        for (int i = 0; i < 2; ++i) data.insert(data.end(), std::begin(after), std::end(after));
        // Sized once: GCC 12 at -O3 misreads the bounds of an insert at the fixture's end.
        const std::size_t at = f.bytes.size();
        f.bytes.resize(at + data.size());
        std::copy(data.begin(), data.end(), f.bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return f;
    };
    std::vector<std::uint8_t> packed_bytes{'A', 'D', 'P', 'C', 'M'};
    packed_bytes.insert(packed_bytes.end(), twin.packed.begin(), twin.packed.end());
    auto plain = file_with(twin.plain).parse();
    auto packed = file_with(packed_bytes).parse();
    ASSERT_TRUE(plain && packed);
    EXPECT_EQ(packed->samples[0].data, plain->samples[0].data);
    EXPECT_EQ(packed->samples[0].length, 14u);
    EXPECT_EQ(packed->samples[3].data, plain->samples[3].data);
    EXPECT_EQ(packed->samples[3].data,
              (std::vector<float>{0x11 / 128.0f, 0x22 / 128.0f, 0x11 / 128.0f, 0x22 / 128.0f}));

    // Packed data cut by the end of the file keeps the frames it holds.
    ModFixture cut = file_with(packed_bytes);
    cut.bytes.resize(cut.bytes.size() - 8 - 4);  // the last four packed bytes go
    auto c = cut.parse();
    ASSERT_TRUE(c);
    const std::vector<float> head(plain->samples[0].data.begin(), plain->samples[0].data.begin() + 6);
    EXPECT_EQ(c->samples[0].data, head);
}

TEST(ModParser, SamplesHeadersAndLoops) {
    ModFixture f;
    f.sample(0, 1, 0, 0, 0x0F, 200);  // one word: no data, yet it takes two bytes
    f.sample(1, 3, 1, 2, 0x18, 40);   // 6 frames, 4-frame loop from frame 2
    f.sample(2, 4, 0, 1);             // loop length 1: no loop
    f.sample(3, 100, 2, 50);          // cut by the end of the file, loop inside the missing part
    std::memcpy(f.header(1), "lead", 4);
    const std::uint8_t data[] = {0xAA, 0xBB, 0x80, 0x7F, 0x00, 0x40, 0xFF, 0x01, 1, 2, 3, 4, 9, 9, 5, 6};
    f.bytes.insert(f.bytes.end(), std::begin(data), std::end(data));
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->samples.size(), 31u);
    const auto& s = r->samples;
    EXPECT_TRUE(s[0].data.empty());
    EXPECT_EQ(s[0].length, 2u);
    EXPECT_EQ(s[0].finetune, -1);
    EXPECT_EQ(s[0].volume, 64);
    EXPECT_EQ(s[1].finetune, -8);
    EXPECT_EQ(s[1].volume, 40);
    EXPECT_EQ(s[1].name, "lead");
    EXPECT_EQ(s[1].data, (std::vector<float>{-1.0f, 0.9921875f, 0.0f, 0.5f, -0.0078125f, 0.0078125f}));
    EXPECT_EQ(s[1].loop_start, 2u);
    EXPECT_EQ(s[1].loop_length, 4u);
    EXPECT_EQ(s[2].data.size(), 8u);
    EXPECT_EQ(s[2].loop_length, 0u);
    EXPECT_EQ(s[3].length, 200u);
    EXPECT_EQ(s[3].data.size(), 0u);  // the earlier samples took every byte present
    EXPECT_EQ(s[3].loop_start, 0u);
    EXPECT_EQ(s[3].loop_length, 0u);

    const auto shapes = r->sample_shapes();
    ASSERT_EQ(shapes.size(), 32u);
    EXPECT_EQ(shapes[0], (vantel_dsp::gather::SampleShape{0, false}));
    EXPECT_EQ(shapes[2], (vantel_dsp::gather::SampleShape{6, true}));
    EXPECT_EQ(shapes[3], (vantel_dsp::gather::SampleShape{8, false}));

    ModFixture cut;
    cut.sample(0, 100, 10, 40);
    cut.bytes.insert(cut.bytes.end(), 30, 0x10);
    auto c = cut.parse();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->samples[0].length, 200u);
    EXPECT_EQ(c->samples[0].data.size(), 30u);
    EXPECT_EQ(c->samples[0].loop_start, 20u);
    EXPECT_EQ(c->samples[0].loop_length, 10u);
}

TEST(ModParser, HeaderReadNamesTheFieldThatDidNotFit) {
    const std::vector<std::uint8_t> few(10, 0), up_to_volume(25, 0);
    ByteReader a(few), b(up_to_volume);
    auto ra = read_sample_header(a);
    auto rb = read_sample_header(b);
    ASSERT_FALSE(ra);
    ASSERT_FALSE(rb);
    EXPECT_EQ(ra.error().message().rfind("binary read error: While parsing field 'name_bytes' in ModSampleHeader", 0),
              0u)
        << ra.error().message();
    EXPECT_EQ(rb.error().message().rfind("binary read error: While parsing field 'volume' in ModSampleHeader", 0), 0u)
        << rb.error().message();
}

TEST(ModParser, DialectFlags) {
    ModFixture strict;
    strict.sample(0, 2, 0, 1);
    strict.cell(0, 0, 0, 428, 1);
    auto s = strict.parse();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->stretches_row_delay);
    EXPECT_FALSE(s->ignores_bare_instrument);

    ModFixture high = strict;
    high.cell(0, 5, 2, 900, 0);
    auto h = high.parse();
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->stretches_row_delay);
    EXPECT_TRUE(h->ignores_bare_instrument);

    // After a note with sample 1, bare changes 2, 1, 2, 1: the fourth ends the walk.
    ModFixture swaps("8CHN", 8);
    swaps.cell(0, 0, 1, 428, 1);
    const std::uint8_t seq[] = {2, 1, 2, 1};
    for (std::size_t i = 0; i < 4; ++i) swaps.cell(0, 1 + i, 1, 0, seq[i]);
    auto w = swaps.parse();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->stretches_row_delay);
    EXPECT_FALSE(w->ignores_bare_instrument);
    ModFixture three_swaps = swaps;
    three_swaps.cell(0, 4, 1, 0, 0);
    EXPECT_TRUE(three_swaps.parse()->ignores_bare_instrument);
}

TEST(ModParser, TextAndLoopHelpers) {
    struct Case {
        std::string bytes, text;
    };
    const Case cases[] = {
        {std::string("abcd  ") + std::string(14, '\0'), "abcd"},
        {std::string("abcd") + std::string(14, '\0') + "  ", std::string("abcd") + std::string(14, '\0')},
        {std::string("ab\0cd", 5), std::string("ab\0cd", 5)},
        {"  lead\t\n", "  lead"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"x\xFF"
         "y\xE2\x82",
         "x\xEF\xBF\xBDy\xEF\xBF\xBD"},
        {"a\xC2\xA0", "a"},
        {std::string(20, '\0'), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(bytes_to_string(as_bytes(c.bytes)), c.text);

    EXPECT_EQ(clamp_loop(10, 2, 100), (std::pair<std::size_t, std::size_t>{2, 10}));
    EXPECT_EQ(clamp_loop(10, 2, 6), (std::pair<std::size_t, std::size_t>{2, 6}));
    EXPECT_EQ(clamp_loop(10, 8, 6), (std::pair<std::size_t, std::size_t>{6, 6}));
}

TEST(ByteReader, ReadsBothOrdersAndRefusesPastTheEnd) {
    const std::vector<std::uint8_t> b{0x12, 0x34, 0x56, 0x78, 0x9A};
    ByteReader r(b);
    EXPECT_EQ(r.u16_be(), 0x1234);
    EXPECT_EQ(r.u16_le(), 0x7856);
    EXPECT_FALSE(r.u16_le());
    EXPECT_EQ(r.offset(), 4u);
    EXPECT_EQ(r.i8(), static_cast<std::int8_t>(0x9A));
    EXPECT_FALSE(r.u8());
    ASSERT_TRUE(r.seek(0));
    EXPECT_EQ(r.u32_le(), 0x78563412u);
    ASSERT_TRUE(r.seek(1));
    EXPECT_EQ(r.u32_be(), 0x3456789Au);
    EXPECT_FALSE(r.seek(6));
    EXPECT_FALSE(r.skip(~std::uint64_t{0}));
    EXPECT_FALSE(r.bytes(~std::uint64_t{0} - 2));
    EXPECT_FALSE(fits(5, 3, ~std::uint64_t{0}));
}

}  // namespace
