// Exact bytes of the file form and the one-line form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "notation_types.hpp"

namespace {

namespace n = vantel_core::notation;
using namespace notation_test;

// Joins the lines with CRLF between them and none after the last. The separator depends on text
// being there already, so a leading empty line would vanish: the list of an empty string and `a`
// gives just `a`.
std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (auto l : lines) {
        if (!out.empty()) out += "\r\n";
        out += l;
    }
    return out;
}

// Gives most fields a value that is hard to write, such as the limits of the integer widths.
// Fields not set here, among them absent, empty_list and empty_map, keep their defaults so that
// None, [] and {} appear in the output too.
Every every_kind() {
    Every e;
    e.flag = true;
    e.i8 = -128;
    e.i16 = -300;
    e.i32 = 70000;
    e.i64 = std::numeric_limits<std::int64_t>::min();
    e.u8 = 255;
    e.u16 = 65535;
    e.u32 = 4294967295u;
    e.u64 = std::numeric_limits<std::uint64_t>::max();
    e.f32 = 0.647f;
    e.f64 = 261.626;
    e.text = "tab\there \"q\" 'a' back\\slash\r\nctl\x01 \xC3\xA9 \xCC\x81 \xC2\xA0";
    e.letter = '\'';
    e.present = Inner{true, U'\n'};
    e.sections = {Closed{}, Open{-1, 0.5f}, Keyed{{1, 2}}};
    e.names = {{"a", Id{1}}, {"b", Id{2}}};
    e.triple = {1.0f, -6.0f, 0.4f};
    e.mixed = {7, "x", Shade::Half};
    e.pair = {Id{3}, Id{5}};
    e.id = Id{12};
    e.shade = Shade::Off;
    // Given as 2, 1 but expected as 1, 2, since the output lists the set in ascending order.
    e.set = {2, 1};
    return e;
}

TEST(NotationGolden, FileFormOfEveryValueKind) {
    // Fixes the layout rules: records, lists and maps put each entry on its own line, four spaces
    // deeper, with a comma after the last one too, while tuples such as triple and mixed stay on
    // one line. An empty container stays on one line as well, and no line break follows the
    // closing parenthesis.
    std::string expected = crlf({
        "(",
        "    flag: true,",
        "    i8: -128,",
        "    i16: -300,",
        "    i32: 70000,",
        "    i64: -9223372036854775808,",
        "    u8: 255,",
        "    u16: 65535,",
        "    u32: 4294967295,",
        "    u64: 18446744073709551615,",
        "    f32: 0.647,",
        "    f64: 261.626,",
        R"(    text: "tab\there \"q\" \'a\' back\\slash\r\nctl\u{1} é \u{301} \u{a0}",)",
        R"(    letter: '\'',)",
        "    absent: None,",
        "    present: Some((",
        "        on: true,",
        R"(        glyph: '\n',)",
        "    )),",
        "    empty_list: [],",
        "    sections: [",
        "        Closed,",
        "        Open(-1, 0.5),",
        "        Keyed(",
        "            pads: [",
        "                1,",
        "                2,",
        "            ],",
        "        ),",
        "    ],",
        "    names: {",
        R"(        "a": (1),)",
        R"(        "b": (2),)",
        "    },",
        "    empty_map: {},",
        "    triple: (1.0, -6.0, 0.4),",
        R"(    mixed: (7, "x", Half),)",
        "    pair: ((3), (5)),",
        "    marker: (),",
        "    id: (12),",
        "    shade: Off,",
        "    set: [",
        "        1,",
        "        2,",
        "    ],",
        ")",
    });
    auto text = n::to_text(every_kind());
    ASSERT_TRUE(text.ok()) << text.error().message;
    EXPECT_EQ(*text, expected);

    // Reading the text back catches a value that is written as expected but not understood by the
    // reader.
    auto back = n::from_text<Every>(*text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, every_kind());
}

TEST(NotationGolden, CompactFormOfEveryValueKind) {
    // Same values and order as the file form, but without spaces, line breaks or a comma after the
    // last entry. The raw literals hold backslashes as written; the ordinary ones double them, so
    // both spell the same kind of escape.
    std::string expected =
        "(flag:true,i8:-128,i16:-300,i32:70000,i64:-9223372036854775808,u8:255,u16:65535,"
        "u32:4294967295,u64:18446744073709551615,f32:0.647,f64:261.626,"
        R"(text:"tab\there \"q\" \'a\' back\\slash\r\nctl\u{1} é \u{301} \u{a0}",letter:'\'',)"
        "absent:None,present:Some((on:true,glyph:'\\n')),empty_list:[],"
        "sections:[Closed,Open(-1,0.5),Keyed(pads:[1,2])],names:{\"a\":(1),\"b\":(2)},empty_map:{},"
        "triple:(1.0,-6.0,0.4),mixed:(7,\"x\",Half),pair:((3),(5)),marker:(),id:(12),shade:Off,set:[1,2])";
    auto text = n::to_compact(every_kind());
    ASSERT_TRUE(text.ok()) << text.error().message;
    EXPECT_EQ(*text, expected);
    auto back = n::from_text<Every>(*text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, every_kind());
}

// The project record with nothing in it, as a new patch saves it before any module exists.
struct ModulePair {
    Id first, second;
    template <class V>
    void items(V& v) {
        // Passing a value without a key makes it positional, so the order of these two calls
        // decides which id is which.
        v(first);
        v(second);
    }
};
struct CrossEnd {
    Id module;
    std::uint8_t channel = 0;
    template <class V>
    void fields(V& v) {
        // A required key must be present when reading. When writing it looks like any other key.
        v.required("module", module);
        v.required("channel", channel);
    }
};
struct CrossLink {
    CrossEnd from, to;
    template <class V>
    void fields(V& v) {
        v.required("from", from);
        v.required("to", to);
    }
};
struct ProjectShape {
    std::vector<Inner> modules;
    std::optional<float> scale;
    std::optional<std::pair<float, float>> view;
    std::vector<ModulePair> voice_holds;
    std::vector<CrossLink> voice_hold_links;
    std::vector<ModulePair> song_data;
    std::vector<CrossLink> song_data_links;
    std::vector<std::string> sample_entries;
    std::vector<ModulePair> teleports;
    template <class V>
    void fields(V& v) {
        // The order of these calls is the order of the keys in the saved text. Just the module
        // list is required; the other keys may be missing and then keep their defaults.
        v.required("modules", modules);
        v("scale", scale);
        v("view", view);
        v("voice_holds", voice_holds);
        v("voice_hold_links", voice_hold_links);
        v("song_data", song_data);
        v("song_data_links", song_data_links);
        v("sample_entries", sample_entries);
        v("teleports", teleports);
    }
};

TEST(NotationGolden, EmptyProject) {
    ProjectShape p;
    p.scale = 1.0f;
    p.view = std::pair{0.0f, -16.5f};
    // One link from 3:0 to 5:1 is enough to show records nested in a record in a list, each level
    // four spaces deeper than the one around it.
    p.voice_hold_links.push_back(CrossLink{{Id{3}, 0}, {Id{5}, 1}});
    EXPECT_EQ(n::to_text(p).value(), crlf({
                                         "(",
                                         "    modules: [],",
                                         "    scale: Some(1.0),",
                                         "    view: Some((0.0, -16.5)),",
                                         "    voice_holds: [],",
                                         "    voice_hold_links: [",
                                         "        (",
                                         "            from: (",
                                         "                module: (3),",
                                         "                channel: 0,",
                                         "            ),",
                                         "            to: (",
                                         "                module: (5),",
                                         "                channel: 1,",
                                         "            ),",
                                         "        ),",
                                         "    ],",
                                         "    song_data: [],",
                                         "    song_data_links: [],",
                                         "    sample_entries: [],",
                                         "    teleports: [],",
                                         ")",
                                     }));
    // Empty optionals and lists are still written, as None and [], instead of being left out.
    EXPECT_EQ(n::to_text(ProjectShape{}).value(),
              "(\r\n    modules: [],\r\n    scale: None,\r\n    view: None,\r\n    voice_holds: [],\r\n"
              "    voice_hold_links: [],\r\n    song_data: [],\r\n    song_data_links: [],\r\n"
              "    sample_entries: [],\r\n    teleports: [],\r\n)");
}

TEST(NotationGolden, FloatForms) {
    struct Case {
        double value;
        bool as_f32;
        const char* text;
    };
    // A finite number keeps a decimal point with a digit on each side and gets no exponent, so
    // 1e21 is written out with all its zeros and 1e-7 as 0.0000001. Negative zero keeps its sign,
    // while both NaN rows give the same unsigned text.
    const Case cases[] = {
        {1.0, true, "1.0"},
        {0.4, true, "0.4"},
        {-6.0, true, "-6.0"},
        {0.0, true, "0.0"},
        {-0.0, true, "-0.0"},
        {0.647, true, "0.647"},
        {261.626, true, "261.626"},
        {0.1, false, "0.1"},
        {1e21, false, "1000000000000000000000.0"},
        {1e-7, true, "0.0000001"},
        {16777216.0, true, "16777216.0"},
        {std::numeric_limits<double>::infinity(), false, "inf"},
        {-std::numeric_limits<double>::infinity(), true, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), true, "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), false, "NaN"},
    };
    for (const auto& c : cases) {
        // The cast picks the float overload, so 261.626 is first rounded to the nearest float and
        // then written in the few digits that identify that float.
        auto text = c.as_f32 ? n::to_compact(static_cast<float>(c.value)) : n::to_compact(c.value);
        EXPECT_EQ(text.value(), c.text) << c.value;
    }
    // An f32 is written in the shortest form of its own width, not of its double widening.
    EXPECT_EQ(n::to_compact(0.1f).value(), "0.1");
    EXPECT_EQ(n::to_compact(static_cast<double>(0.1f)).value(), "0.10000000149011612");
    // The smallest float is about 1.4e-45, and the single digit 1 in the 45th decimal place is
    // enough to identify it: 44 zeros, then the 1.
    EXPECT_EQ(n::to_compact(std::numeric_limits<float>::denorm_min()).value(), "0." + std::string(44, '0') + "1");
}

TEST(NotationGolden, StringsAndCharsEscape) {
    struct Case {
        std::string value;
        const char* text;
    };
    // The string with a nul is built with an explicit length of 4, because construction from a
    // plain literal would stop at the nul and drop it.
    const Case cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {std::string("nul\0", 4), R"("nul\u{0}")"},
        {"\x7f", R"("\u{7f}")"},
        {"\xE2\x80\x8B", R"("\u{200b}")"},                       // zero-width space does not print
        {"\xF0\x9F\x8E\xB9 keys", "\"\xF0\x9F\x8E\xB9 keys\""},  // a printing emoji stays
        {"a\xE0\xA5\x8D", R"("a\u{94d}")"},                      // a combining mark is escaped
    };
    for (const auto& c : cases) EXPECT_EQ(n::to_compact(c.value).value(), c.text);
    EXPECT_EQ(n::to_compact(U'\u00e9').value(), "'\xC3\xA9'");
    // The double quote is escaped in a character just as it is in a string, although single quotes
    // enclose it here.
    EXPECT_EQ(n::to_compact('"').value(), R"('\"')");
    EXPECT_EQ(n::to_compact(U'\t').value(), R"('\t')");

    // The byte 0xff cannot occur in UTF-8, so the writer returns an error instead of a text that
    // could not be read back.
    auto bad = n::to_compact(std::string("\xff"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message, "a text contains invalid UTF-8 characters");
}

// Each link of the chain is two levels: its record and its list.
struct Chain {
    std::vector<Chain> next;
    template <class V>
    void fields(V& v) {
        v("next", next);
    }
};

TEST(NotationWrite, NestingLimitIs128Levels) {
    Chain chain;
    // Starts from one link and wraps it 63 times, which gives 64 links and 64 * 2 = 128 levels.
    // The innermost list is empty and still counts as a level.
    for (int i = 1; i < 64; ++i) {
        Chain outer;
        outer.next.push_back(std::move(chain));
        chain = std::move(outer);
    }
    EXPECT_TRUE(n::to_compact(chain).ok()) << "64 links nest 128 levels";
    // One more list around the chain makes 129 levels, the first depth that is refused.
    const auto deeper = n::to_compact(std::vector<Chain>{chain});
    ASSERT_FALSE(deeper.ok());
    EXPECT_EQ(deeper.error().message, "the value nests deeper than 128 levels");
    EXPECT_FALSE(n::to_text(std::vector<Chain>{chain}).ok());
}

}  // namespace
