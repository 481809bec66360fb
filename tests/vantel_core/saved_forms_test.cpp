// The saved forms of identifiers, ranged numbers and tallies, read and written through the
// record notation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantel_core/ids.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_core/param.hpp"
#include "vantel_core/tally.hpp"

namespace {
namespace n = vantel_core::notation;
using namespace vantel_core::ids;
using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU16;
using vantel_core::param::ClampedU8;
using vantel_core::tally::Tally;

// Writes the value in the file form, checks the text, and reads it back to the same value.
template <class T>
void round_trips(const T& value, const std::string& text) {
    const auto written = n::to_text(value);
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next line.
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(*written, text);
    const auto back = n::from_text<T>(text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, value);
}

// A settings record: its defaults hold the ranges.
struct Record {
    ClampedF32 gain = ClampedF32::make(1.0f, 0.0f, 2.0f);
    ClampedU16 count = ClampedU16::make(1, 1, 16);
    // Names the fields for the notation; they are written in the order of these calls, gain before
    // count.
    template <class V>
    void fields(V& v) {
        v("gain", gain);
        v("count", count);
    }
    bool operator==(const Record&) const = default;
};

// Gives the error message when T refuses the text and the word `read` when it accepts it, so one
// string comparison covers both outcomes: tests that expect a refusal compare with NE or search
// the message.
template <class T>
std::string refusal(const std::string& text) {
    const auto back = n::from_text<T>(text);
    return back.ok() ? std::string("read") : back.error().message;
}

TEST(SavedForms, IdentifiersRoundTrip) {
    round_trips(ModuleId{12}, "(12)");
    // An index is saved as a pair whose second part is the empty tuple. That part is required:
    // `(0)` alone is refused further down.
    round_trips(InputIdx{0}, "(0, ())");
    round_trips(OutputIdx{7}, "(7, ())");
    // The text must match byte for byte: CRLF line ends, four spaces of indentation and a comma
    // after the last field.
    round_trips(InputAddr{ModuleId{12}, InputIdx{0}}, "(\r\n    module_id: (12),\r\n    port_idx: (0, ()),\r\n)");
    round_trips(OutputAddr{ModuleId{3}, OutputIdx{2}}, "(\r\n    module_id: (3),\r\n    port_idx: (2, ()),\r\n)");
    // 255 is the highest channel that fits; 256 is refused as too large below.
    round_trips(CrossEnd{ModuleId{12}, 255}, "(\r\n    module: (12),\r\n    channel: 255,\r\n)");
    round_trips(Direction::In, "In");
    round_trips(Direction::Out, "Out");
    // Pairs of ids sit on one line, as the project's link lists hold them.
    round_trips(std::vector<std::pair<ModuleId, ModuleId>>{{ModuleId{12}, ModuleId{7}}}, "[\r\n    ((12), (7)),\r\n]");
}

TEST(SavedForms, IdentifiersReadTheirAcceptedSpellings) {
    struct Case {
        const char* text;
        InputAddr addr;
    };
    // In turn: the saved order, the fields swapped, the type names spelled out, and a trailing
    // comma inside the index together with an unknown field, which is skipped. Note that InputAddr
    // goes by the name PortAddr in the text.
    const Case cases[] = {
        {"(module_id: (12), port_idx: (0, ()))", {ModuleId{12}, InputIdx{0}}},
        {"(port_idx: (1, ()), module_id: (4))", {ModuleId{4}, InputIdx{1}}},
        {"PortAddr(module_id: ModuleId(4), port_idx: PortIdx(1, ()))", {ModuleId{4}, InputIdx{1}}},
        {"(module_id: (4), port_idx: (1, (),), xyz: [1, 2])", {ModuleId{4}, InputIdx{1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto back = n::from_text<InputAddr>(c.text);
        ASSERT_TRUE(back.ok()) << back.error().message;
        EXPECT_EQ(*back, c.addr);
    }
    const auto end = n::from_text<CrossEnd>("CrossEnd(channel: 3, module: (9))");
    ASSERT_TRUE(end.ok()) << end.error().message;
    // The extra parentheses keep the preprocessor from splitting the braced value at its comma
    // into two macro arguments.
    EXPECT_EQ(*end, (CrossEnd{ModuleId{9}, 3}));
}

TEST(SavedForms, IdentifiersRefuseWhatTheyDoNotHold) {
    EXPECT_NE(refusal<ModuleId>("12"), "read");
    EXPECT_NE(refusal<InputIdx>("(0)"), "read");
    EXPECT_NE(refusal<InputIdx>("(0, (), 1)"), "read");
    EXPECT_NE(refusal<CrossEnd>("(module: (1), channel: 256)").find("too large"), std::string::npos);
    // A struct refuses a repeated field, whereas a tally's map lets the later entry win.
    EXPECT_NE(
        refusal<InputAddr>("(module_id: (1), module_id: (2), port_idx: (0, ()))").find("duplicate field `module_id`"),
        std::string::npos);
    EXPECT_NE(refusal<InputAddr>("(module_id: (1))").find("missing field `port_idx`"), std::string::npos);
    EXPECT_NE(refusal<CrossEnd>("(module: (1))").find("missing field `channel`"), std::string::npos);
    const std::string sideways = refusal<Direction>("Sideways");
    EXPECT_NE(sideways.find("`In`"), std::string::npos) << sideways;
    EXPECT_NE(sideways.find("`Out`"), std::string::npos) << sideways;
    // Names are matched with their case, so `out` is not Out.
    EXPECT_NE(refusal<Direction>("out"), "read");
    // A name before the parenthesis may only be the identifier's own.
    EXPECT_EQ(refusal<ModuleId>("ModuleId(12)"), "read");
    // Messages start with line and column, both counted from 1, and use the saved type names:
    // InputIdx is reported as PortIdx and InputAddr as PortAddr.
    EXPECT_EQ(refusal<ModuleId>("Foo(12)"), "1:1: expected tuple struct ModuleId, found the record name `Foo`");
    EXPECT_EQ(refusal<InputIdx>("PortAddr(0, ())"),
              "1:1: expected tuple struct PortIdx, found the record name `PortAddr`");
    EXPECT_EQ(refusal<InputAddr>("CrossEnd(module_id: (1), port_idx: (0, ()))"),
              "1:1: expected struct PortAddr, found the record name `CrossEnd`");
    // The position is that of the inner name: `(module: ` fills nine columns, so PortIdx starts in
    // the tenth.
    EXPECT_EQ(refusal<CrossEnd>("(module: PortIdx(1), channel: 0)"),
              "1:10: expected tuple struct ModuleId, found the record name `PortIdx`");
}

TEST(SavedForms, RangedNumbersSaveTheirValueAloneAndReadBackIntoTheirRange) {
    // The range is not written, so a reader has to get it from elsewhere. A whole float still
    // carries its `.0`.
    EXPECT_EQ(n::to_text(ClampedF32::make(1.0f, 0.0f, 2.0f)).value(), "1.0");
    EXPECT_EQ(n::to_text(ClampedF32::make(0.25f, 0.0f, 2.0f)).value(), "0.25");
    EXPECT_EQ(n::to_text(ClampedU8::make(3, 0, 3)).value(), "3");
    EXPECT_EQ(n::to_text(ClampedU16::make(700, 1, 1000)).value(), "700");

    struct Case {
        const char* text;
        float value;
    };
    // Read over a field that holds the range 0..2.
    const Case cases[] = {{"1.5", 1.5f}, {"9.0", 2.0f}, {"-3.0", 0.0f}, {"2", 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ClampedF32 field = ClampedF32::make(1.0f, 0.0f, 2.0f);
        // The range comes from the field being written over: 9.0 ends at 2.0 and -3.0 at 0.0. The
        // text `2`, without a decimal point, is accepted for a float.
        ASSERT_TRUE(n::read_into(c.text, field).ok());
        EXPECT_EQ(field, ClampedF32::make(c.value, 0.0f, 2.0f));
    }
    ClampedU8 steps = ClampedU8::make(0, 0, 3);
    ASSERT_TRUE(n::read_into("9", steps).ok());
    EXPECT_EQ(steps, ClampedU8::make(3, 0, 3));
    // 9 is a valid byte and clamps to 3, but 256 does not fit eight bits and is an error, not a
    // clamp.
    EXPECT_FALSE(n::read_into("256", steps).ok());
    EXPECT_EQ(steps.value, 3);  // a refused read leaves the field as it was

    // Inside a record, the record's defaults supply the ranges.
    Record rec;
    // Both values move off their defaults of 1.0 and 1, so a field lost on the way would show as a
    // difference.
    rec.gain.set(0.5f);
    rec.count.set(12);
    round_trips(rec, "(\r\n    gain: 0.5,\r\n    count: 12,\r\n)");
    // 5.0 lies above gain's upper end of 2.0 and 0 below count's lower end of 1, so each lands on
    // the end it passed.
    const auto clamped = n::from_text<Record>("(gain: 5.0, count: 0)");
    ASSERT_TRUE(clamped.ok()) << clamped.error().message;
    EXPECT_EQ(clamped->gain.value, 2.0f);
    EXPECT_EQ(clamped->count.value, 1);
}

TEST(SavedForms, ARangedNumberSavedAsNaNKeepsItsDefaultAndIsNamed) {
    std::vector<n::Replaced> replaced;
    // NaN has no nearer end to clamp to, so gain keeps its default; count beside it is read as
    // usual.
    const auto nan = n::from_text<Record>("(gain: NaN, count: 3)", &replaced);
    ASSERT_TRUE(nan.ok()) << nan.error().message;
    EXPECT_EQ(nan->gain, ClampedF32::make(1.0f, 0.0f, 2.0f));
    EXPECT_EQ(nan->count.value, 3);
    // An entry holds the field's name and the text of the value kept in place of the NaN.
    EXPECT_EQ(replaced, (std::vector<n::Replaced>{{"gain", "1.0"}}));

    // Infinities are numbers beyond either end: they clamp, and nothing is replaced.
    replaced.clear();
    // count is left out and the read still succeeds: a Record field may be missing, unlike those
    // of InputAddr.
    const auto high = n::from_text<Record>("(gain: inf)", &replaced);
    ASSERT_TRUE(high.ok());
    EXPECT_EQ(high->gain.value, 2.0f);
    EXPECT_EQ(n::from_text<Record>("(gain: -inf)").value().gain.value, 0.0f);
    EXPECT_TRUE(replaced.empty());
    // A caller that does not ask still gets the default.
    EXPECT_EQ(n::from_text<Record>("(gain: NaN)").value().gain.value, 1.0f);
}

TEST(SavedForms, TalliesSaveTheirMapInKeyOrder) {
    Tally<std::string> t;
    t.record("vca");
    t.record("vca");
    t.record("lpf");
    // Each record multiplies the counts held by 0.99654025, then adds 1 to its own key: vca goes
    // from 1 to 1.99654025, then to 1.9896327 when lpf is recorded. lpf comes first in the text by
    // key order, though it was recorded last.
    round_trips(t, "{\r\n    \"lpf\": 1.0,\r\n    \"vca\": 1.9896327,\r\n}");
    round_trips(Tally<std::string>{}, "{}");

    // A key given twice keeps the later count; counts a file gives stay as they are.
    const auto twice = n::from_text<Tally<std::string>>(R"({"a": 2.0, "b": -1.0, "a": 0.5})");
    ASSERT_TRUE(twice.ok()) << twice.error().message;
    EXPECT_EQ(twice->counts(), (Tally<std::string>::Map{{"a", 0.5f}, {"b", -1.0f}}));
    EXPECT_EQ(twice->ranked(), (std::vector<std::string>{"a", "b"}));

    EXPECT_NE(refusal<Tally<std::string>>(R"({"a": "many"})"), "read");
    // The closing parenthesis belongs to the raw string's delimiter, so the text read is a map
    // without its closing brace.
    EXPECT_NE(refusal<Tally<std::string>>(R"({"a": 1.0)"), "read");
}

}  // namespace
