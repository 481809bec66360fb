#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "tracker_fixture.hpp"
#include "vantel_dsp/formats/xm_parser.hpp"

namespace {
using namespace vantel_dsp::formats;
using namespace vantel_dsp::formats::xm_parser;
using tracker_fixture::Image;

// An XM image: the 336-byte header, then patterns and instruments appended in order.
struct Xm : Image {
    explicit Xm(std::uint16_t channels = 2, const char* tracker = "FastTracker v2.00   ") : Image(336) {
        text(0, "Extended Module: ");
        text(17, "song name here abcde");
        u8(37, 0x1A);
        text(38, tracker);
        u16(58, 0x0104);
        u32(60, 276);
        u16(64, 1), u16(68, channels), u16(76, 6), u16(78, 125);
    }
    void counts(std::uint16_t patterns, std::uint16_t instruments) { u16(70, patterns), u16(72, instruments); }
    void pattern(std::uint16_t rows, const std::vector<std::uint8_t>& packed) {
        Image p(9);
        p.u32(0, 9), p.u16(5, rows), p.u16(7, static_cast<std::uint16_t>(packed.size()));
        p.raw(9, packed);
        append(p.bytes);
    }
    // An instrument without samples, `size` bytes long.
    void bare_instrument(std::uint32_t size, std::uint8_t type = 0, const char* name = "") {
        Image i(std::max<std::uint32_t>(size, 29));
        i.u32(0, size), i.text(4, name), i.u8(26, type);
        append(i.bytes);
    }
    struct Sample {
        std::vector<std::uint8_t> data;
        std::uint32_t loop_start = 0, loop_length = 0;
        std::uint8_t type = 0, volume = 64;
        std::string name = "";
        std::optional<std::uint32_t> length = {};  // frames, when the data is packed
        std::uint8_t reserved = 0;
    };
    void instrument(const std::vector<Sample>& samples, std::uint8_t key48 = 0, std::uint8_t type = 0) {
        Image i(263);
        i.u32(0, 263), i.text(4, "lead"), i.u8(26, type), i.u16(27, static_cast<std::uint16_t>(samples.size()));
        i.u32(29, 40);
        i.u8(33 + 48, key48);
        i.u16(129, 0), i.u16(131, 64), i.u16(133, 10), i.u16(135, 32);
        i.u8(225, 2), i.u8(227, 1), i.u8(233, 5), i.u16(239, 1024);
        for (const auto& s : samples) {
            Image h(40);
            h.u32(0, s.length.value_or(static_cast<std::uint32_t>(s.data.size())));
            h.u32(4, s.loop_start), h.u32(8, s.loop_length);
            h.u8(12, s.volume), h.u8(13, 0xF0), h.u8(14, s.type), h.u8(16, 12), h.u8(17, s.reserved);
            h.text(18, s.name);
            i.append(h.bytes);
        }
        for (const auto& s : samples) i.append(s.data);
        append(i.bytes);
    }
    auto parse() const { return parse_xm(bytes); }
};

std::string message_of(const Xm& f) {
    auto r = f.parse();
    return r ? "(read)" : r.error().message();
}

TEST(XmParser, Refusals) {
    struct Case {
        std::function<void(Xm&)> change;
        const char* message;
    };
    const Case cases[] = {
        {[](Xm& f) { f.bytes.resize(59); }, "file too small for XM format"},
        {[](Xm& f) { f.u8(37, 0x1B); }, "not an XM file (bad signature or missing $1A)"},
        {[](Xm& f) { f.text(0, "Extended module: "); }, "not an XM file (bad signature or missing $1A)"},
        {[](Xm& f) { f.u16(58, 0x0103); }, "unsupported XM version: 1.03"},
        {[](Xm& f) { f.bytes.resize(60); }, "XM truncated in header size: need 64 bytes, have 60"},
        {[](Xm& f) { f.u32(60, 275); }, "XM truncated in header body: need 336 bytes, have 335"},
        {[](Xm& f) { f.u32(60, 400); }, "XM truncated in header: need 460 bytes, have 336"},
        {[](Xm& f) { f.u16(68, 129); }, "XM declares 129 channels; at most 128 are read"},
        // A file that ends before the patterns and instruments it declares is cut short.
        {[](Xm& f) { f.counts(1, 0); }, "the file ends before pattern 1 of 1"},
        {[](Xm& f) {
             f.counts(2, 0), f.pattern(1, {1, 2, 3}), f.bytes.pop_back();
         },
         "the file ends inside pattern 1 of 2"},
        {[](Xm& f) {
             f.counts(1, 0), f.pattern(1, {1, 2, 3}), f.bytes.resize(340);
         },
         "the file ends inside pattern 1 of 1"},
        // A pattern header longer than the file is a damaged field.
        {[](Xm& f) { f.counts(1, 0), f.pattern(1, {}), f.u32(336, 5000); },
         "XM truncated in pattern header: need 5336 bytes, have 345"},
        {[](Xm& f) {
             f.counts(0, 2), f.instrument({{{1, 2}}, {{3, 4}}}), f.bytes.resize(350);
         },
         "the file ends inside instrument 1 of 2"},
        {[](Xm& f) {
             f.counts(0, 2), f.instrument({{{1, 2}}, {{3, 4}}}), f.bytes.resize(336 + 240);
         },
         "the file ends inside instrument 1 of 2"},
        {[](Xm& f) {
             f.counts(0, 2), f.instrument({{{1, 2}}, {{3, 4}}}), f.bytes.resize(336 + 263 + 79);
         },
         "the file ends inside instrument 1 of 2"},
        // Sample data cut before the last instrument leaves the instruments after it missing.
        {[](Xm& f) {
             f.counts(0, 2), f.instrument({{{1, 2}}, {{3, 4}}}), f.bytes.pop_back();
         },
         "the file ends inside instrument 1 of 2"},
        // 129 patterns of 1024 rows of 128 channels pass the ceiling of cells.
        {[](Xm& f) {
             f.u16(68, 128), f.counts(129, 0);
             for (int i = 0; i < 129; ++i) f.pattern(1024, {});
         },
         "XM patterns hold 16908288 cells; at most 16777216 are read"},
    };
    for (const auto& c : cases) {
        Xm f;
        c.change(f);
        EXPECT_EQ(message_of(f), c.message);
    }
    Xm ok;
    ok.u16(58, 0x0104);
    EXPECT_EQ(message_of(ok), "(read)");
}

TEST(XmParser, HeaderAndPatterns) {
    Xm f(2);
    f.u16(64, 300);  // song length: 256 order bytes are kept
    f.u16(66, 300);  // restart at the song length reads as 0
    f.u16(76, 0), f.u16(78, 20);
    f.u8(80 + 255, 7);
    f.counts(4, 0);
    f.pattern(0, {});  // one empty row
    // Row 0: a packed cell with note and instrument, then an unpacked cell. Row 1: 0x80 is
    // an empty cell of one byte, then the data ends in the middle of the row.
    f.pattern(3, {0x83, 49, 2, 50, 3, 16, 1, 0x30, 0x80});
    f.pattern(2000, {});
    f.pattern(2, {0x9F, 1, 2, 3, 4});  // a mask whose last field lies past the packed data
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->orders.size(), 256u);
    EXPECT_EQ(r->orders[255], 7);
    EXPECT_EQ(r->restart, 0);
    EXPECT_EQ(r->speed, 1);
    EXPECT_EQ(r->bpm, 32);
    ASSERT_EQ(r->patterns.size(), 4u);
    EXPECT_EQ(r->patterns[0].row_count, 1);
    EXPECT_EQ(r->patterns[0].rows, (std::vector<std::vector<XmCell>>{{{}, {}}}));
    const auto& p = r->patterns[1].rows;
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0][0], (XmCell{49, 2, 0, 0, 0}));
    EXPECT_EQ(p[0][1], (XmCell{50, 3, 16, 1, 0x30}));
    EXPECT_EQ(p[1][0], XmCell{});
    EXPECT_EQ(p[1][1], XmCell{});
    EXPECT_EQ(p[2][0], XmCell{});
    EXPECT_EQ(r->patterns[2].row_count, 1024);
    EXPECT_EQ(r->patterns[2].rows.size(), 1024u);
    EXPECT_EQ(r->patterns[3].rows[0][0], (XmCell{1, 2, 3, 4, 0}));
}

// A damaged instrument reads as empty, and what follows it is read when the file says where it
// lies; the last instrument's sample data cut by the end keeps the frames present.
TEST(XmParser, DamagedInstrumentsReadEmpty) {
    Xm f;
    f.counts(0, 1);
    f.instrument({{{1, 2}}, {{3, 4}}});
    f.u32(336, 240);  // a header too small for the key map
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->instruments.size(), 1u);
    EXPECT_TRUE(r->instruments[0].samples.empty());
    EXPECT_EQ(r->instruments[0].keymap, (std::array<std::uint8_t, 96>{}));
    EXPECT_TRUE(r->instruments[0].volume_envelope.points.empty());
    EXPECT_EQ(r->sample_shapes().size(), 2u);

    Xm last;
    last.counts(0, 1);
    last.instrument({{{1, 2}}, {{3, 4}}});
    last.bytes.pop_back();
    auto l = last.parse();
    ASSERT_TRUE(l) << l.error().message();
    EXPECT_EQ(l->instruments[0].samples[1].data, (std::vector<float>{3.0f / 128}));
    EXPECT_EQ(l->samples_cut.sentence("song.xm"),
              "song.xm ends inside the data of instrument 1 of 1: the sample keeps only the frames the file holds");

    // A header of 240 bytes still says, through its sample headers, where the next one starts.
    Xm small;
    small.counts(0, 2);
    small.instrument({{{1, 2}}, {{3, 4}}});
    small.u32(336, 240);
    small.bytes.erase(small.bytes.begin() + 336 + 240, small.bytes.begin() + 336 + 263);
    small.instrument({{{5, 1}}});
    auto s = small.parse();
    ASSERT_TRUE(s) << s.error().message();
    EXPECT_EQ(s->instruments[0].name, "lead");
    EXPECT_TRUE(s->instruments[0].samples.empty());
    ASSERT_EQ(s->instruments[1].samples.size(), 1u);
    EXPECT_EQ(s->instruments[1].samples[0].data, (std::vector<float>{5.0f / 128, 6.0f / 128}));
}

// Tools that strip unused instruments leave the header's count: a song that names 80 and holds
// 22 reads with the 22 and 58 empty ones.
TEST(XmParser, InstrumentsTheFileDoesNotHoldReadEmpty) {
    Xm f(1);
    f.counts(1, 80);
    f.pattern(1, {0x83, 49, 22});
    for (std::uint8_t i = 1; i <= 22; ++i) f.instrument({{{i, 1, 1}}});
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->instruments.size(), 80u);
    for (std::size_t i = 0; i < 80; ++i) {
        SCOPED_TRACE(i);
        if (i < 22) {
            ASSERT_EQ(r->instruments[i].samples.size(), 1u);
            EXPECT_EQ(r->instruments[i].samples[0].data.front(), static_cast<float>(i + 1) / 128);
        } else {
            EXPECT_TRUE(r->instruments[i].samples.empty());
            EXPECT_TRUE(r->instruments[i].name.empty());
        }
    }
}

// A sample whose reserved header byte is 0xAD is stored in the 4-bit delta-table packing: it
// decodes to the frames of its plain (delta-coded) twin, and the next sample follows the bytes
// the packing stores.
TEST(XmParser, PackedSampleDecodesToItsPlainTwin) {
    const auto twin = tracker_fixture::packed_twin(15);
    std::vector<std::uint8_t> deltas;
    std::uint8_t last = 0;
    for (std::uint8_t v : twin.plain) deltas.push_back(static_cast<std::uint8_t>(v - std::exchange(last, v)));
    auto file_with = [&](Xm::Sample first) {
        Xm f;
        f.counts(0, 1);
        first.loop_start = 3, first.loop_length = 9, first.type = 1;
        f.instrument({first, {{0x20, 0x10}}});
        return f;
    };
    Xm::Sample packed{twin.packed};
    packed.length = 15, packed.reserved = 0xAD;
    auto plain = file_with({deltas}).parse();
    auto p = file_with(packed).parse();
    ASSERT_TRUE(plain && p);
    const auto& a = p->instruments[0].samples;
    const auto& b = plain->instruments[0].samples;
    EXPECT_EQ(a[0].data, b[0].data);
    EXPECT_EQ(a[0].length, 15u);
    EXPECT_EQ(a[0].loop_start, 3u);
    EXPECT_EQ(a[0].loop_length, 9u);
    EXPECT_EQ(a[1].data, (std::vector<float>{0x20 / 128.0f, 0x30 / 128.0f}));
    EXPECT_EQ(a[1].data, b[1].data);

    // Packed data cut by the end of the file keeps the frames it holds.
    Xm cut = file_with(packed);
    cut.bytes.resize(cut.bytes.size() - 2 - 3);
    auto c = cut.parse();
    ASSERT_TRUE(c) << c.error().message();
    EXPECT_EQ(c->instruments[0].samples[0].data, std::vector<float>(b[0].data.begin(), b[0].data.begin() + 10));
    EXPECT_TRUE(c->instruments[0].samples[1].data.empty());
}

TEST(XmParser, InstrumentsAndSamples) {
    Xm f;
    f.counts(0, 4);
    f.bare_instrument(0, 0, "silence");  // takes 29 bytes
    f.instrument({{{10, 246, 246}, 1, 5, 1, 64, "eight"},
                  {{0x10, 0x00, 0x10, 0x00, 0x7F}, 2, 4, 0x12, 70, "sixteen"},
                  {{1, 2, 3}, 9, 2, 1}},
                 1);
    f.instrument({{{1, 1, 1, 1}, 0, 4, 2}});
    f.bare_instrument(33, 0, "after");
    auto r = f.parse();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->instruments.size(), 4u);
    EXPECT_EQ(r->instruments[0].name, "silence");
    EXPECT_TRUE(r->instruments[0].samples.empty());
    EXPECT_EQ(r->instruments[3].name, "after");
    const auto& inst = r->instruments[1];
    EXPECT_EQ(inst.name, "lead");
    EXPECT_EQ(inst.fadeout, 1024);
    EXPECT_EQ(inst.volume_type, 5);
    EXPECT_EQ(inst.volume_envelope.points, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0, 64}, {10, 32}}));
    EXPECT_EQ(inst.volume_envelope.sustain, 1);
    ASSERT_EQ(inst.samples.size(), 3u);
    const auto& a = inst.samples[0];
    EXPECT_EQ(a.name, "eight");
    EXPECT_EQ(a.data, (std::vector<float>{10.0f / 128, 0.0f, -10.0f / 128}));
    EXPECT_EQ(a.loop_start, 1u);
    EXPECT_EQ(a.loop_length, 2u);  // cut at the data's end
    EXPECT_EQ(a.loop_type, 1);
    EXPECT_EQ(a.finetune, -16);
    EXPECT_EQ(a.relative_note, 12);
    const auto& b = inst.samples[1];
    EXPECT_TRUE(b.is_16bit);
    EXPECT_EQ(b.volume, 64);
    EXPECT_EQ(b.data, (std::vector<float>{16.0f / 32768, 32.0f / 32768}));  // the odd byte is dropped
    EXPECT_EQ(b.loop_start, 1u);
    EXPECT_EQ(b.loop_length, 1u);
    EXPECT_EQ(b.loop_type, 2);
    const auto& c = inst.samples[2];
    EXPECT_EQ(c.loop_start, 3u);  // the loop starts past the data
    EXPECT_EQ(c.loop_length, 0u);
    EXPECT_EQ(c.loop_type, 0);

    const auto shapes = r->sample_shapes();
    ASSERT_EQ(shapes.size(), 5u);
    EXPECT_EQ(shapes[0], (vantel_dsp::gather::SampleShape{0, false}));
    EXPECT_EQ(shapes[1], (vantel_dsp::gather::SampleShape{0, false}));
    EXPECT_EQ(shapes[2], (vantel_dsp::gather::SampleShape{2, true}));  // note 48 plays sample 1
    EXPECT_EQ(shapes[3], (vantel_dsp::gather::SampleShape{4, true}));
}

TEST(XmParser, FastTrackerWitness) {
    struct Case {
        const char* tracker;
        std::uint8_t second_type;
        std::uint32_t second_size;
        bool ft2;
    };
    const Case cases[] = {
        {"FastTracker v2.00   ", 0, 33, true},
        {"FastTracker v2.00   ", 1, 33, false},  // instruments of different types
        {"FastTracker v2.00   ", 0, 40, false},  // an empty instrument of another size
        {"Fasttracker II clone", 0, 33, true},
        {"MilkyTracker 1.00   ", 0, 33, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracker);
        Xm f(2, c.tracker);
        f.counts(0, 2);
        f.bare_instrument(33);
        f.bare_instrument(c.second_size, c.second_type);
        auto r = f.parse();
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->ft2, c.ft2);
    }
    // Under a genuine header, a named sample is another writer's; FastTracker 2 leaves the names
    // of its samples blank.
    for (const auto& [name, ft2] : {std::pair{std::string("x"), false}, std::pair{std::string(22, ' '), true}}) {
        Xm f;
        f.counts(0, 1);
        f.instrument({{{1}, 0, 0, 0, 64, name}});
        EXPECT_EQ(f.parse()->ft2, ft2) << '"' << name << '"';
    }
    const std::string song = "song name here abcde";
    const std::string song_nul = std::string("short") + std::string(15, '\0');
    EXPECT_TRUE(Ft2Witness::from_header(as_bytes("FastTracker v2.00   "), as_bytes(song), 276, 0).ft2);
    EXPECT_FALSE(Ft2Witness::from_header(as_bytes("FastTracker v2.00   "), as_bytes(song), 276, 0x1000).ft2);
    EXPECT_FALSE(Ft2Witness::from_header(as_bytes("FastTracker v2.00   "), as_bytes(song), 277, 0).ft2);
    EXPECT_FALSE(Ft2Witness::from_header(as_bytes("FastTracker v2.00   "), as_bytes(song_nul), 276, 0).genuine);
}

}  // namespace
