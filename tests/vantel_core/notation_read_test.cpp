// The reader: what it accepts, what it refuses and the sentence it gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "notation_types.hpp"

namespace {

namespace n = vantel_core::notation;
using namespace notation_test;

// Collects the liberties a hand-edited text may take. A label that is left out keeps its default
// `x`, and unknown fields are skipped whole, even when their values contain lists and named
// records.
TEST(NotationRead, AcceptsTheFormsUsersWrite) {
    struct Case {
        const char* text;
        Strict expected;
    };
    // Numbers beyond the float's range are not errors: 0.5e39 exceeds the largest float, about
    // 3.4e38, and becomes infinity, while -0.001e-45 is too small to represent and becomes zero.
    // The row of string escapes gives its result an explicit length of 11, from 2 + 2 + 4 bytes
    // for three characters and 3 single bytes, since the last of them is a nul.
    const Case cases[] = {
        {"(cutoff: 1.5, voices: 2)", {1.5f, 2, "x"}},
        {"Strict(voices: 2, cutoff: 1.5,)", {1.5f, 2, "x"}},  // its own name, any order, trailing comma
        {"(cutoff:1.5,voices:2,label:\"y\")", {1.5f, 2, "y"}},
        {"(cutoff: 1.5, future: [1, (a: 2)], voices: 2, other: Some(Thing(x: 1)))", {1.5f, 2, "x"}},
        {"// a settings file\r\n(cutoff: 1.5, /* not /* nested */ here */ voices: 2) // done\n", {1.5f, 2, "x"}},
        {"\xEF\xBB\xBF(cutoff: 1.5, voices: 2)", {1.5f, 2, "x"}},  // an editor's byte-order mark
        {"(cutoff: 3, voices: 0x0F)", {3.0f, 15, "x"}},            // an integer for a float, hex
        {"(cutoff: 1_000.5, voices: 0b101)", {1000.5f, 5, "x"}},
        {"(cutoff: +2.5e3, voices: 0o17)", {2500.0f, 15, "x"}},
        {"(cutoff: .5, voices: +1)", {0.5f, 1, "x"}},
        {"(cutoff: 0.5e39, voices: 1)", {INFINITY, 1, "x"}},  // beyond the float's range
        {"(cutoff: -0.001e-45, voices: 1)", {-0.0f, 1, "x"}},
        {"(cutoff: -inf, voices: 1, label: r#\"raw \"quoted\"\"#)", {-INFINITY, 1, "raw \"quoted\""}},
        {R"((cutoff: 1, voices: 1, label: "\u{e9}\u00e9\ud83c\udfb9\x41\/\0"))",
         {1.0f, 1,
          std::string("\xC3\xA9\xC3\xA9\xF0\x9F\x8E\xB9"
                      "A/\0",
                      11)}},
        {"(cutoff: 1, voices: 1, label: \"two\nlines\")", {1.0f, 1, "two\nlines"}},
    };
    for (const auto& c : cases) {
        auto r = n::from_text<Strict>(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
        EXPECT_EQ(*r, c.expected) << c.text;
    }
}

TEST(NotationRead, RefusesMalformedTextWithLineColumnAndSentence) {
    struct Case {
        // An owned string, because one row builds its text at run time: a raw string with 256 `#`,
        // one more than the reader allows.
        std::string text;
        const char* error;
    };
    // Lines and columns count from 1. In the first row the second `cutoff` starts at column 24,
    // and the error points there, not at the first one. A missing field has no place of its own
    // and is reported at the closing parenthesis, column 11 in `(voices: 2)`. A CRLF counts as one
    // line break, so text after it stands at 2:1.
    const Case cases[] = {
        {"(cutoff: 1, voices: 2, cutoff: 3)", "1:24: duplicate field `cutoff`"},
        {"(cutoff: 1, voices: 2) (", "1:24: expected only white space and comments after the value, found `(`"},
        {"(cutoff: 1, voices: 2)\r\nmore", "2:1: expected only white space and comments after the value, found `more`"},
        {"(voices: 2)", "1:11: missing field `cutoff`"},
        {"()", "1:2: missing field `cutoff`"},
        {"(cutoff: 1, voices: 256)", "1:21: the number 256 is too large for its field, which holds at most 255"},
        {"(cutoff: 1, voices: -1)", "1:21: the number -1 is too small for its field, which holds at least 0"},
        {"(cutoff: 1, voices: 99999999999999999999999)",
         "1:21: the number 99999999999999999999999 is too large for its field, which holds at most 255"},
        {"(cutoff: 1, voices: 1.5)", "1:21: expected an integer, found the float 1.5"},
        {"(cutoff: 1, voices: 1, label: \"abc", "1:31: unterminated string"},
        {"(cutoff: 1, voices: 1, label: \"a\xff\")", "1:33: the text is not valid UTF-8"},
        {"(cutoff: 1, voices: 1, label: \"\\q\")", "1:32: unknown escape `\\q`"},
        {"(cutoff: 1, voices: 1, label: \"\\ud800\")", "1:32: invalid escape: not a Unicode character"},
        {"State", "1:1: expected struct Strict in parentheses, found the bare name `State`"},
        {"Strict", "1:1: expected struct Strict in parentheses, found the bare name `Strict`"},
        {"State(cutoff: 1, voices: 2)", "1:1: expected struct Strict, found the record name `State`"},
        {"strict(cutoff: 1, voices: 2)", "1:1: expected struct Strict, found the record name `strict`"},
        {"", "1:1: expected `(` to open struct Strict, found the end of the text"},
        {"[1]", "1:1: expected `(` to open struct Strict, found `[`"},
        {"(3: 1)", "1:2: expected a field identifier, found `3`"},
        {"(cutoff: 1 voices: 2)", "1:12: expected `,` or `)`, found `voices`"},
        {"(cutoff: 1, voices: 2", "1:22: the text ends before the closing `)`"},
        {"(cutoff 1)", "1:9: expected `:` after a field name, found `1`"},
        {"(cutoff: 1, voices: 2) /* open", "1:24: unterminated block comment"},
        {"(cutoff: 12abc, voices: 1)", "1:10: invalid number 12a"},
        {"(cutoff: 1, voices: 1, label: r" + std::string(256, '#') + "\"x\"" + std::string(256, '#') + ")",
         "1:31: a raw string is delimited by at most 255 `#`"},
        {"(cutoff: true, voices: 1)", "1:10: expected a number, found `true`"},
        {"#![enable(shiny)]\n()",
         "1:11: unknown extension `shiny`, expected `implicit_some`, `unwrap_newtypes` or `unwrap_variant_newtypes`"},
    };
    for (const auto& c : cases) {
        auto r = n::from_text<Strict>(c.text);
        // Stops here when a text is accepted, since the error read on the next step exists only in
        // a refused result.
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().message, c.error) << c.text;
    }
}

TEST(NotationRead, RefusesBadValuesOfEachKind) {
    struct Case {
        const char* text;
        const char* error;
    };
    // A tuple that is too short is reported at its closing parenthesis and one that is too long at
    // its first extra value: column 19 for `Open(1)` and column 26 for `Open(1, 2.0, 3)`. Variant
    // names must match in case, so `full` is refused where `Full` is known. The i64 row is one
    // more than the largest value that fits.
    const Case cases[] = {
        {"(shade: Dim)", "1:9: unknown variant `Dim`, expected one of `Full`, `Half`, `Off`"},
        {"(shade: full)", "1:9: unknown variant `full`, expected one of `Full`, `Half`, `Off`"},
        {"(sections: [Opened(1, 2.0)])", "1:13: unknown variant `Opened`, expected one of `Closed`, `Open`, `Keyed`"},
        {"(sections: [Closed()])", "1:19: the variant `Closed` carries no values"},
        {"(sections: [Open(1)])", "1:19: expected 2 values in this tuple, found 1"},
        {"(sections: [Open(1, 2.0, 3)])", "1:26: expected 2 values in this tuple, found more"},
        {"(triple: [1, 2, 3])", "1:10: expected `(` to open a tuple, found `[`"},
        {"(absent: 1.0)", "1:10: expected `Some(..)` or `None`, found `1.0`"},
        {"(letter: '\xC3\xA9')", "1:10: a character too large for its field, which holds only ASCII"},
        {"(letter: 'ab')", "1:10: expected exactly one character between single quotes"},
        {"(id: 12)", "1:6: expected `(` to open tuple struct Id, found `12`"},
        {"(id: Id)", "1:6: expected tuple struct Id in parentheses, found the bare name `Id`"},
        {"(id: Pair(1))", "1:6: expected tuple struct Id, found the record name `Pair`"},
        {"(present: Some(Outer(on: true)))", "1:16: expected struct Inner, found the record name `Outer`"},
        {"(flag: yes)", "1:8: expected `true` or `false`, found `yes`"},
        {"(names: {\"a\" (1)})", "1:14: expected `:` after a map key, found `(`"},
        {"(i8: -129)", "1:6: the number -129 is too small for its field, which holds at least -128"},
        {"(i64: 9223372036854775808)",
         "1:7: the number 9223372036854775808 is too large for its field, which holds at most 9223372036854775807"},
    };
    for (const auto& c : cases) {
        auto r = n::from_text<Every>(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().message, c.error) << c.text;
    }
    // The counterpart to the refused numbers: the outermost values that still fit must be read
    // exactly, and a negative zero is accepted for an integer.
    auto extremes = n::from_text<Every>("(i64: -9223372036854775808, u64: 18446744073709551615, i8: -0)");
    ASSERT_TRUE(extremes.ok()) << extremes.error().message;
    EXPECT_EQ(extremes->i64, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(extremes->u64, std::numeric_limits<std::uint64_t>::max());
    // Each record may carry its own name, and only that.
    auto named = n::from_text<Every>("(present: Some(Inner(on: true)), id: Id(3), names: {\"a\": Id(1)})");
    ASSERT_TRUE(named.ok()) << named.error().message;
    EXPECT_TRUE(named->present->on);
    EXPECT_EQ(named->id, Id{3});
}

TEST(NotationRead, RequiredAndClosedRecords) {
    // The first missing required field in declared order is named.
    EXPECT_EQ(n::from_text<Strict>("(label: \"a\")").error().message, "1:12: missing field `cutoff`");
    // With cutoff present, voices is the next required field to be missed; label is absent too but
    // is not required.
    EXPECT_EQ(n::from_text<Strict>("(cutoff: 1)").error().message, "1:11: missing field `voices`");
    // This record refuses a field it does not know, where Strict skips it, and the error lists the
    // names it would accept.
    EXPECT_EQ(n::from_text<Closed2>("(steps: [], other: 1)").error().message,
              "1:13: unknown field `other`, expected `steps`");
    EXPECT_TRUE(n::from_text<Closed2>("(steps: [1.0])").ok());
}

TEST(NotationRead, NestingLimitIs128Levels) {
    // The record is one level; its unknown field adds the rest.
    auto nested = [](int levels) {
        // For 128 levels this writes 127 opening and 127 closing brackets inside the record's own
        // parentheses.
        return "(cutoff: 1, voices: 1, deep: " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + ")";
    };
    EXPECT_TRUE(n::from_text<Strict>(nested(128)).ok());
    auto r = n::from_text<Strict>(nested(129));
    ASSERT_FALSE(r.ok());
    // The text before the brackets is 29 characters long, so the 128th bracket, which opens level
    // 129, stands at column 29 + 128 = 157.
    EXPECT_EQ(r.error().message, "1:157: the text nests deeper than 128 levels");
    // Far deeper input fails the same way, without exhausting the stack.
    EXPECT_FALSE(n::from_text<Strict>(nested(100000)).ok());
}

TEST(NotationRead, ExtensionsSwitchedOnAtTheStart) {
    // Each switch stands in its own header, and both stay in force. The first lets 2.5 and (on:
    // true) stand for a present optional, the second lets 7 stand for (7).
    const char* text =
        "#![enable(implicit_some)]\n#![enable(unwrap_newtypes)]\n(absent: 2.5, id: 7, present: (on: true))";
    auto r = n::from_text<Every>(text);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->absent, 2.5f);
    EXPECT_EQ(r->id, Id{7});
    // The text leaves out the glyph, so the `x` compared here is the default of Inner.
    EXPECT_EQ(r->present, (Inner{true, U'x'}));
    // Without the switch the bare forms are refused.
    EXPECT_FALSE(n::from_text<Every>("(absent: 2.5)").ok());
    EXPECT_FALSE(n::from_text<Every>("(id: 7)").ok());
}

TEST(NotationRead, ReadIntoKeepsFieldsTheTextDoesNotName) {
    // The object starts with values that are not its defaults, so a reader that reset it first
    // would lose the label `kept`.
    Strict s{5.0f, 3, "kept"};
    ASSERT_TRUE(n::read_into("(cutoff: 1, voices: 2)", s).ok());
    EXPECT_EQ(s, (Strict{1.0f, 2, "kept"}));
}

// ---- older shapes and untagged choices ----

struct EnvelopeData {
    std::vector<float> points;
    bool operator==(const EnvelopeData&) const = default;
    template <class V>
    void fields(V& v) {
        // Being required is what makes this shape recognizable: a record without `points` fails to
        // read as this type, and the choice can move on to another.
        v.required("points", points);
    }
};
struct Banked {
    std::vector<EnvelopeData> shapes;
    std::vector<std::uint8_t> by_slot;
    bool operator==(const Banked&) const = default;
    template <class V>
    void fields(V& v) {
        // Both fields are required, so a text with shapes alone is not taken for this type.
        v.required("shapes", shapes);
        v.required("by_slot", by_slot);
    }
};
// A variant whose text carries no variant name: the reader finds out which alternative fits by
// trying them. It inherits the constructors of std::variant, so it can be built straight from
// either alternative.
struct BankRepr : std::variant<Banked, EnvelopeData> {
    using variant::variant;
    // Marks the choice as untagged and supplies the name that the error gives when nothing fits.
    static constexpr std::string_view untagged_name = "BankRepr";
};

// Serves only as a reading shape for Gain: it is filled from the text and then handed to a
// converter.
struct OldGain {
    float level = 0.0f;
    template <class V>
    void fields(V& v) {
        v.required("level", level);
    }
};
struct Gain {
    // Replaces the type's own name in messages, which is why the refusals below speak of GainRepr
    // and not of Gain.
    static constexpr std::string_view notation_name = "GainRepr";
    float db = 0.0f;
    bool operator==(const Gain&) const = default;
    template <class V>
    void fields(V& v) {
        v.required("db", db);
    }
    // Lists the forms accepted when the current fields do not fit. Each entry names a type to read
    // and a function that turns it into a Gain, so older texts load without any change to fields.
    template <class S>
    static void older_shapes(S& s) {
        // The converter may refuse as well as convert: a level of 0.5 becomes 5.0 db, and a
        // negative level returns an error. The word template is needed because the type of s
        // depends on a template parameter.
        s.template shape<OldGain>([](OldGain&& old) -> vantel_core::Result<Gain> {
            if (old.level < 0) return vantel_core::err("a level is never negative");
            return Gain{old.level * 10.0f};
        });
        // Accepts a number without parentheses and takes it as db unchanged.
        s.template shape<float>([](float bare) { return Gain{bare}; });
    }
};

TEST(NotationRead, UntaggedChoicesAndOlderShapesAreTriedInTurn) {
    auto banked = n::from_text<BankRepr>("(shapes: [(points: [1.0])], by_slot: [0, 0])");
    ASSERT_TRUE(banked.ok()) << banked.error().message;
    EXPECT_EQ(std::get<Banked>(*banked), (Banked{{EnvelopeData{{1.0f}}}, {0, 0}}));
    // The extra field does not stand in the way, because the reader skips unknown fields of this
    // record.
    auto single = n::from_text<BankRepr>("(points: [2.0], extra: 1)");
    ASSERT_TRUE(single.ok()) << single.error().message;
    EXPECT_EQ(std::get<EnvelopeData>(*single), EnvelopeData{{2.0f}});
    // Neither alternative fits: by_slot is missing for the first and points for the second. The
    // error stands at the start of the value and names the choice, not the field that was missed.
    EXPECT_EQ(n::from_text<BankRepr>("(shapes: [])").error().message,
              "1:1: data did not match any variant of untagged enum BankRepr");
    // Written bare, whichever shape it holds.
    EXPECT_EQ(n::to_compact(BankRepr{EnvelopeData{{1.0f}}}).value(), "(points:[1.0])");

    struct Case {
        const char* text;
        // An empty optional marks a text that must be refused.
        std::optional<float> db;
    };
    const Case cases[] = {
        {"(db: 3.0)", 3.0f},
        {"(level: 0.5)", 5.0f},
        {"  4.5", 4.5f},
        {"(level: -1.0)", std::nullopt},
        {"(volume: 1.0)", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = n::from_text<Gain>(c.text);
        if (c.db) {
            ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
            EXPECT_EQ(r->db, *c.db) << c.text;
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            // The negative level gives this sentence too: the converter's own message is not
            // passed on, and the refusal counts as one more shape that did not fit.
            EXPECT_EQ(r.error().message, "1:1: data did not match any variant of untagged enum GainRepr");
        }
    }
    // Inside a list, the shape is tried where the value stands.
    auto list = n::from_text<std::vector<Gain>>("[(db: 1.0), 2.0, (level: 0.3)]");
    ASSERT_TRUE(list.ok()) << list.error().message;
    // The three entries use three different shapes. A failed attempt at one must leave the reader
    // where the next attempt and the next entry can still be read.
    EXPECT_EQ(*list, (std::vector<Gain>{{1.0f}, {2.0f}, {3.0f}}));
}

// ---- round trips over generated values ----

struct Floats {
    std::vector<float> f32;
    std::vector<double> f64;
    template <class V>
    void fields(V& v) {
        v("f32", f32);
        v("f64", f64);
    }
};

// Compares floats by their bits, because == would call -0.0 and 0.0 equal and a NaN unequal to
// itself. Two NaNs count as the same whatever their bits, since the text NaN carries neither sign
// nor payload. Bits must be an unsigned integer as wide as F.
template <class F, class Bits>
bool same_float(F a, F b) {
    if (std::isnan(a)) return std::isnan(b);
    Bits x, y;
    std::memcpy(&x, &a, sizeof a);
    std::memcpy(&y, &b, sizeof b);
    return x == y;
}

TEST(NotationRoundTrip, FloatsReadBackToTheSameValueOfTheirWidth) {
    Floats v;
    // Picks the edges of the format by hand: both zeros, the largest and smallest magnitudes, the
    // infinities and NaN. 1.0e-40f and 3.4e-39f lie below the smallest normal float, where fewer
    // bits of precision remain.
    v.f32 = {0.647f,
             261.626f,
             -0.0f,
             0.0f,
             1.0f,
             std::numeric_limits<float>::denorm_min(),
             std::numeric_limits<float>::min(),
             std::numeric_limits<float>::max(),
             -std::numeric_limits<float>::max(),
             std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::quiet_NaN(),
             std::numeric_limits<float>::epsilon(),
             1.0e-40f,
             3.4e-39f};
    v.f64 = {0.647,
             261.626,
             -0.0,
             0.0,
             std::numeric_limits<double>::denorm_min(),
             std::numeric_limits<double>::min(),
             std::numeric_limits<double>::max(),
             -std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::quiet_NaN(),
             0.1 + 0.2,
             1e300,
             4.9e-320};
    // A fixed seed makes a failure repeat with the same numbers on the next run.
    std::mt19937_64 rng(0x5eed);
    for (int i = 0; i < 20000; ++i) {
        std::uint32_t b32 = static_cast<std::uint32_t>(rng());
        std::uint64_t b64 = rng();
        float f;
        double d;
        // Copying random bits into the float reaches the whole range of exponents, with subnormals
        // and NaNs among them, which drawing evenly from a range of numbers would hardly do.
        std::memcpy(&f, &b32, sizeof f);
        std::memcpy(&d, &b64, sizeof d);
        v.f32.push_back(f);
        v.f64.push_back(d);
    }
    for (auto layout : {0, 1}) {
        auto text = layout == 0 ? n::to_text(v) : n::to_compact(v);
        ASSERT_TRUE(text.ok());
        // The search covers the whole text, which works because neither the field names f32 and
        // f64 nor the words inf and NaN contain an e.
        EXPECT_EQ(text->find_first_of("eE"), std::string::npos) << "no exponent is ever written";
        auto back = n::from_text<Floats>(*text);
        ASSERT_TRUE(back.ok()) << back.error().message;
        // The sizes are asserted first, since the loops below index both vectors by the same
        // position.
        ASSERT_EQ(back->f32.size(), v.f32.size());
        ASSERT_EQ(back->f64.size(), v.f64.size());
        for (std::size_t i = 0; i < v.f32.size(); ++i)
            ASSERT_TRUE((same_float<float, std::uint32_t>(v.f32[i], back->f32[i]))) << v.f32[i];
        for (std::size_t i = 0; i < v.f64.size(); ++i)
            ASSERT_TRUE((same_float<double, std::uint64_t>(v.f64[i], back->f64[i]))) << v.f64[i];
    }
}

// Joins 0 to 11 pieces that are awkward for a quoted string: quotes, backslashes, control
// characters, comment openers and brackets. Each piece is valid UTF-8 by itself, so the result is
// too and the writer will accept it.
std::string random_text(std::mt19937_64& rng) {
    static const char* pieces[] = {"a",        "\"",   "'",        "\\",       "\t",           "\r\n",
                                   "\x01",     "\x7f", "\xC3\xA9", "\xCC\x81", "\xE2\x80\x8B", "\xF0\x9F\x8E\xB9",
                                   "{",        "(",    ")",        "//",       "/*",           "#![",
                                   "\xC2\xA0", " "};
    std::string s;
    int len = static_cast<int>(rng() % 12);
    for (int i = 0; i < len; ++i) s += pieces[rng() % std::size(pieces)];
    return s;
}

// Builds a record that can be written and read back equal, so each random value is kept within
// what its field can represent. Fields not mentioned, such as triple and set, keep their defaults.
Every random_every(std::mt19937_64& rng) {
    Every e;
    auto u = [&]() { return rng(); };
    e.flag = u() & 1;
    e.i8 = static_cast<std::int8_t>(u());
    e.i16 = static_cast<std::int16_t>(u());
    e.i32 = static_cast<std::int32_t>(u());
    e.i64 = static_cast<std::int64_t>(u());
    e.u8 = static_cast<std::uint8_t>(u());
    e.u16 = static_cast<std::uint16_t>(u());
    e.u32 = static_cast<std::uint32_t>(u());
    e.u64 = u();
    // Dividing a 32-bit integer by 4096 gives a finite number between -524288 and 524288. Random
    // bits could give a NaN, which is not equal to itself and would fail the comparison of
    // records.
    e.f32 = static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u())) / 4096.0);
    e.f64 = static_cast<double>(static_cast<std::int64_t>(u())) / 1e9;
    e.text = random_text(rng);
    // Stays below 128 because the reader refuses a character outside ASCII for this field.
    e.letter = static_cast<char>(u() % 128);
    // Present in about half of the records, as a multiple of one eighth from 0 to 124.875, which a
    // float holds exactly.
    if (u() & 1) e.absent = static_cast<float>(u() % 1000) / 8.0f;
    // The limit 0xD000 keeps the glyph below the surrogates, which start at 0xD800 and are not
    // characters.
    if (u() & 1) e.present = Inner{static_cast<bool>(u() & 1), static_cast<char32_t>(u() % 0xD000)};
    // The count of 0 to 3 is drawn once, before the loop; a draw in the condition would change the
    // limit on each pass.
    for (int i = static_cast<int>(u() % 4); i > 0; --i) e.empty_list.push_back(static_cast<std::int32_t>(u()));
    for (int i = static_cast<int>(u() % 4); i > 0; --i) {
        switch (u() % 3) {
            case 0: e.sections.emplace_back(Closed{}); break;
            case 1: e.sections.emplace_back(Open{static_cast<std::int8_t>(u()), 0.25f}); break;
            default: e.sections.emplace_back(Keyed{{static_cast<std::uint8_t>(u()), 3}}); break;
        }
    }
    // Two random keys can be equal, for instance both empty. The later id then replaces the
    // earlier one, and the map ends up smaller than the number of passes.
    for (int i = static_cast<int>(u() % 3); i > 0; --i) e.names[random_text(rng)] = Id{u()};
    // Braces evaluate their entries from left to right, so the draws happen in a fixed order; the
    // arguments of a function call would not promise that.
    e.mixed = {static_cast<std::int32_t>(u()), random_text(rng), static_cast<Shade>(u() % 3)};
    e.pair = {Id{u()}, Id{u()}};
    e.shade = static_cast<Shade>(u() % 3);
    return e;
}

TEST(NotationRoundTrip, GeneratedRecordsReadBackEqual) {
    std::mt19937_64 rng(18);
    for (int i = 0; i < 2000; ++i) {
        Every e = random_every(rng);
        // Both layouts are written from the same record, so a difference between them shows up as
        // a failure in just one.
        for (auto layout : {0, 1}) {
            auto text = layout == 0 ? n::to_text(e) : n::to_compact(e);
            ASSERT_TRUE(text.ok()) << text.error().message;
            auto back = n::from_text<Every>(*text);
            ASSERT_TRUE(back.ok()) << *text << "\n" << back.error().message;
            ASSERT_EQ(*back, e) << *text;
        }
    }
}

// ---- hostile input ----

TEST(NotationHostile, MutatedTextsNeverCrashOrHang) {
    std::mt19937_64 rng(0xbad);
    // Two seeds come from the writer, one in each layout, and the third brings in the extension
    // header, which the writer's own texts do not show. All three are accepted before they are
    // changed.
    const std::string seeds[] = {
        n::to_text(random_every(rng)).value(),
        n::to_compact(random_every(rng)).value(),
        "#![enable(implicit_some, unwrap_newtypes)]\n(absent: 1, id: 3, present: (on: true))",
    };
    // Mostly tokens that open something without closing it or that have a meaning only in the
    // right place, along with bytes that are not valid UTF-8 by themselves.
    static const char* inserts[] = {
        "(",    ")",     "[",   "]",   "{",    "}",    ",",     ":",          "\"",
        "'",    "\\",    "/*",  "*/",  "//",   "r#\"", "Some(", "None",       "-",
        "0x",   "1e999", "inf", "NaN", "\xff", "\xC3", "\n",    "#![enable(", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
        "\\u{", "_"};
    int accepted = 0;
    for (int round = 0; round < 30000; ++round) {
        std::string text = seeds[round % std::size(seeds)];
        int edits = 1 + static_cast<int>(rng() % 6);
        // Stops early once the text is empty, because the next draw takes a remainder by its size
        // and would divide by zero.
        for (int k = 0; k < edits && !text.empty(); ++k) {
            std::size_t at = rng() % text.size();
            switch (rng() % 5) {
                case 0: text[at] = static_cast<char>(rng()); break;
                case 1: text.erase(at, 1 + rng() % 8); break;
                case 2: text.insert(at, inserts[rng() % std::size(inserts)]); break;
                // Copies a slice of up to 63 characters to another place. The substring is a
                // separate string by the time it is inserted, so the text can be its own source.
                case 3: text.insert(at, text.substr(rng() % text.size(), rng() % 64)); break;
                // Cuts the text off at a random point, which leaves strings, comments and lists
                // open; a cut at 0 empties it.
                default: text.resize(at); break;
            }
        }
        auto r = n::from_text<Every>(text);
        accepted += r.ok();
        if (!r.ok()) {
            // Every refusal is a located sentence.
            const std::string& m = r.error().message;
            // Checks the shape line:column: sentence by its first digit and its first colon
            // followed by a space. The exact position depends on the random edits and is not
            // compared.
            ASSERT_NE(m.find(": "), std::string::npos) << m;
            ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(m[0]))) << m;
        }
    }
    // Some mutations leave a readable text, so the reader's accepting paths are exercised too.
    EXPECT_GT(accepted, 0);
}

}  // namespace

namespace {

struct Wrapped {
    // The name written in front of the parentheses, by which the reader picks this alternative of
    // a tagged choice.
    static constexpr std::string_view variant_name = "Wrapped";
    notation_test::Inner inner;
    template <class V>
    void items(V& v) {
        // A single positional item makes this a variant around one value, the case that the
        // extension below shortens.
        v(inner);
    }
};
using Choice = std::variant<notation_test::Closed, Wrapped>;

TEST(NotationRead, UnwrapVariantNewtypesReadsTheFieldsOfTheOneItem) {
    // Without the extension there are two pairs of parentheses, the outer one for the variant and
    // the inner one for the record it holds.
    auto plain = n::from_text<Choice>("Wrapped((on: true))");
    ASSERT_TRUE(plain.ok()) << plain.error().message;
    EXPECT_TRUE(std::get<Wrapped>(*plain).inner.on);
    EXPECT_FALSE(n::from_text<Choice>("Wrapped(on: true)").ok());
    // The switch drops the inner pair, so the fields of the record stand directly inside the
    // parentheses of the variant.
    auto unwrapped = n::from_text<Choice>("#![enable(unwrap_variant_newtypes)] Wrapped(on: true)");
    ASSERT_TRUE(unwrapped.ok()) << unwrapped.error().message;
    EXPECT_TRUE(std::get<Wrapped>(*unwrapped).inner.on);
}

}  // namespace

namespace {
struct Named {
    // Declares the name that may precede the parentheses. Holder below declares none and goes by
    // the name of its type.
    static constexpr std::string_view notation_name = "Named";
    int x = 0;
    template <class V>
    void fields(V& v) {
        v("x", x);
    }
};
struct Holder {
    Named inner;
    template <class V>
    void fields(V& v) {
        v("inner", inner);
    }
};
}  // namespace

TEST(NotationRead, ARecordThatNamesItselfTakesOnlyItsOwnName) {
    EXPECT_EQ(n::from_text<Named>("Named(x: 2)")->x, 2);
    EXPECT_EQ(n::from_text<Holder>("Holder(inner: Named(x: 3))")->inner.x, 3)
        << "a record without a declared name takes its type's";
    // The inner record is correct here, so the refusal comes from the outer name alone.
    EXPECT_FALSE(n::from_text<Holder>("Anything(inner: Named(x: 3))").ok());
    auto other = n::from_text<Holder>("(inner: Other(x: 3))");
    ASSERT_FALSE(other.ok());
    // The position is that of the inner record's name, column 9 after the eight characters of
    // `(inner: `, so the error leads to the record at fault inside the outer one.
    EXPECT_EQ(other.error().message, "1:9: expected struct Named, found the record name `Other`");
}
