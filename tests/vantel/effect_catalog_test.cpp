/*
 * Checks a table of tracker effect commands and the reader that puts one pattern cell into plain
 * words, across four module formats. The catalogue tests walk the command rows directly or through
 * two helpers, and compare spellings, keys, search answers and help lines with literal
 * expectations. The reading tests start from raw command and parameter bytes plus the character
 * under the pointer, and compare the title, phrase, focus range and state that come back. The
 * tests share nothing but constant data, so they can run in any order. Several expectations hang
 * on the order of the table's rows, so moving a row can break a test even when its content is
 * unchanged.
 */
#include "vantel/effect_help/catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/expect_fatal.hpp"
#include "vantel/effect_help/reading.hpp"

namespace catalog = vantel::effect_help::catalog;
namespace reading = vantel::effect_help::reading;
using catalog::EffectCode;
using catalog::Key;
using catalog::TrackerFormat;
using reading::ReadingState;
using vantel::tracker_edit::SubCol;

namespace {

// Expected values in the tests below are matched to this array by index, so its order must stay in
// step with theirs.
constexpr std::array<TrackerFormat, 4> kFormats{TrackerFormat::MOD, TrackerFormat::S3M, TrackerFormat::XM,
                                                TrackerFormat::IT};

// Takes the first row with this name. An unknown name records a failure of its own, because the
// empty result alone would look just like a command that the format cannot spell.
std::optional<std::string> spelling_of(std::string_view name, TrackerFormat format) {
    const auto at = std::find_if(catalog::COMMANDS.begin(), catalog::COMMANDS.end(),
                                 [&](const catalog::Command& c) { return c.name == name; });
    EXPECT_NE(at, catalog::COMMANDS.end()) << name;
    return at == catalog::COMMANDS.end() ? std::nullopt : at->key.spelling(format);
}

// Filters the rows of one format in table order, so callers that compare whole vectors also pin
// that order. Text that makes no query gives an empty list, the same as a query without answers.
std::vector<std::string_view> answering(std::string_view typed, TrackerFormat format) {
    std::vector<std::string_view> names;
    const auto query = catalog::Query::make(typed);
    if (!query) return names;
    for (const catalog::Command* c : catalog::for_format(format))
        if (query->answers(*c, format)) names.push_back(c->name);
    return names;
}

}  // namespace

TEST(EffectCatalog, EachFormatOffersWhatItsLettersSpell) {
    // Each pair holds effect-column commands first and volume-column commands second. The third
    // pair, for XM, therefore expects 40 effects and 13 volume commands.
    const std::array<std::pair<int, int>, 4> counts{{{31, 0}, {28, 1}, {40, 13}, {34, 13}}};
    for (std::size_t f = 0; f < kFormats.size(); ++f) {
        int effects = 0, volumes = 0;
        // The variant inside the key decides the column: a row whose key holds a Volume counts as
        // a volume command, and a row with any other key as an effect.
        for (const catalog::Command* c : catalog::for_format(kFormats[f]))
            (std::holds_alternative<Key::Volume>(c->key.v) ? volumes : effects) += 1;
        EXPECT_EQ(effects, counts[f].first) << f;
        EXPECT_EQ(volumes, counts[f].second) << f;
    }
    using O = std::optional<std::string>;
    struct Case {
        std::string_view name;
        std::array<O, 4> spelled;  // MOD, S3M, XM, IT
    };
    // An empty entry means the format has no spelling for the command. One spelling can belong to
    // different commands: S9 is Retrigger in S3M but Sound control in IT, where Retrigger has
    // none.
    const Case cases[] = {
        {"Set speed", {"F", "A", "F", "A"}},
        {"Tempo slide", {O{}, O{}, O{}, "T"}},
        {"Sound control", {O{}, O{}, O{}, "S9"}},
        {"Retrigger", {"E9", "S9", "E9", O{}}},
        {"Extra fine portamento up", {O{}, O{}, "X1", O{}}},
        {"Extra fine portamento down", {O{}, O{}, "X2", O{}}},
        {"Glissando", {"E3", "S1", "E3", "S1"}},
        {"Pattern loop", {"E6", "SB", "E6", "SB"}},
        {"Set level", {O{}, "64", "64", "64"}},
        {"Pan slide right", {O{}, O{}, "r", "r"}},
    };
    for (const Case& c : cases)
        for (std::size_t f = 0; f < kFormats.size(); ++f)
            EXPECT_EQ(spelling_of(c.name, kFormats[f]), c.spelled[f]) << c.name << " " << f;
}

TEST(EffectCatalog, KeysAreUniqueAndDomainsGroupTheRows) {
    // Starting j at i + 1 compares each pair once and never a row with itself. A duplicate key
    // would make a lookup by key ambiguous.
    for (std::size_t i = 0; i < catalog::COMMANDS.size(); ++i)
        for (std::size_t j = i + 1; j < catalog::COMMANDS.size(); ++j)
            EXPECT_FALSE(catalog::COMMANDS[i].key == catalog::COMMANDS[j].key) << i << " " << j;
    using C = catalog::EffectClass;
    // These checks address rows by position, so inserting or moving a row ahead of them means
    // updating the indices here, and the bound of 15 in the loop below.
    EXPECT_EQ(catalog::COMMANDS[45].key.domain(), C::Panning);   // sound control
    EXPECT_EQ(catalog::COMMANDS[46].key.domain(), C::Volume);    // set level
    EXPECT_EQ(catalog::COMMANDS[31].key.domain(), C::Playback);  // invert loop
    EXPECT_EQ(catalog::COMMANDS[43].key.domain(), C::Transport);
    for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(catalog::COMMANDS[i].key.domain(), C::Pitch) << i;
}

TEST(EffectCatalog, CellsNameTheirCommandWhateverTheFormat) {
    // Command 0 stands for no effect whatever its parameter byte holds, so a leftover parameter
    // does not bring up a command.
    for (unsigned p = 0; p < 256; ++p) EXPECT_EQ(catalog::of_cell(0, static_cast<std::uint8_t>(p)), nullptr);
    // For command 15 the high digit of the parameter picks the sub-command and the low digit is
    // its operand: 0xC3 splits into C, Note cut, and 3.
    const catalog::Command* cut = catalog::of_cell(15, 0xC3);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->name, "Note cut");
    // The lookup takes no format, so it still names a command that the cell's format cannot write.
    // Whether the format can spell it is a separate question, asked through spellable.
    const catalog::Command* retrigger = catalog::of_cell(15, 0x93);
    ASSERT_NE(retrigger, nullptr);
    EXPECT_EQ(retrigger->name, "Retrigger");
    EXPECT_FALSE(retrigger->spellable(TrackerFormat::IT));
    EXPECT_TRUE(retrigger->spellable(TrackerFormat::S3M));
    EXPECT_EQ(catalog::of_cell(static_cast<std::uint8_t>(EffectCode::Vibrato), 0)->name, "Vibrato");
    // A command number with no row gives null, so callers have to test the result before using it.
    EXPECT_EQ(catalog::of_cell(40, 0x11), nullptr);
    EXPECT_EQ(catalog::find(Key{Key::Volume{catalog::VolCmd::PitchSlideUp}})->name, "Pitch slide up");
    // A nibble holds 0 to 15, which makes 16 the first value to be refused.
    EXPECT_FATAL(catalog::ExtendedSub::make(16), "an extended sub-command is one nibble");
}

TEST(EffectCatalog, QueriesAnswerByNameKeywordOrSpelling) {
    // Surrounding blanks are trimmed before the emptiness check, so text made of spaces alone
    // gives no query, just like empty text.
    EXPECT_FALSE(catalog::Query::make("   ").has_value());
    EXPECT_FALSE(catalog::Query::make("").has_value());
    EXPECT_EQ(catalog::Query::make("  VIB\t")->text, "vib");
    EXPECT_EQ(catalog::Query::make("ÉA")->text, "Éa");  // only A to Z fold
    using V = std::vector<std::string_view>;
    // The match ignores case and may fall anywhere in a name, as Fine vibrato shows.
    EXPECT_EQ(answering("VIB", TrackerFormat::IT), (V{"Vibrato", "Fine vibrato", "Vibrato + volume slide",
                                                      "Vibrato waveform", "Vibrato speed", "Vibrato depth"}));
    // Spellings are matched for the format being searched: E1 is a command in MOD, while the same
    // text finds nothing in S3M.
    EXPECT_EQ(answering("e1", TrackerFormat::MOD), V{"Fine portamento up"});
    EXPECT_TRUE(answering("e1", TrackerFormat::S3M).empty());
    // Panbrello does not contain the typed word, so it can only be found through its keywords.
    const V wobble = answering("wobble", TrackerFormat::IT);
    EXPECT_NE(std::find(wobble.begin(), wobble.end(), "Panbrello"), wobble.end());
    EXPECT_EQ(wobble.size(), 7u);
    // Every two-digit command that the format spells, and no other.
    std::size_t nibbles = 0;
    // The expected number is counted from the table, so adding a two-digit command needs no change
    // here. Only the totals are compared, not the names.
    for (const catalog::Command* c : catalog::for_format(TrackerFormat::XM))
        nibbles += c->operand == catalog::Operand::Nibbles;
    EXPECT_EQ(answering("xy", TrackerFormat::XM).size(), nibbles);
}

TEST(EffectCatalog, LinesAreShownPerFormatWithTheirPlaceholdersFilled) {
    // Renders the lines that apply to the format as label, colon and text. A command with no line
    // for that format yields an empty vector.
    auto texts = [](std::string_view name, TrackerFormat f) {
        std::vector<std::string> out;
        for (const catalog::Command& c : catalog::COMMANDS)
            if (c.name == name)
                for (const catalog::Line* line : c.lines(f))
                    out.push_back(line->mark_label(c.operand) + ": " + line->text_for(c.operand, f));
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(texts("Pattern break", TrackerFormat::IT), V{"xy: row to enter the next pattern at, read as hex"});
    for (TrackerFormat f : {TrackerFormat::MOD, TrackerFormat::S3M, TrackerFormat::XM})
        EXPECT_EQ(texts("Pattern break", f), V{"xy: row to enter the next pattern at, read as decimal"});
    EXPECT_TRUE(texts("Panning slide", TrackerFormat::MOD).empty());
    // The digits swap direction between formats: x slides left in IT but right in XM, so the two
    // cannot share these lines.
    EXPECT_EQ(texts("Panning slide", TrackerFormat::IT),
              (V{"x: left", "y: right -- one digit or the other", "F: F in the still digit marks a fine slide"}));
    EXPECT_EQ(texts("Panning slide", TrackerFormat::XM), (V{"x: right", "y: left -- one digit or the other"}));
    EXPECT_EQ(texts("Arpeggio", TrackerFormat::MOD)[0], "x: note + x semitones");
    // The letter in the text is filled in from the format's own spelling of the volume slide,
    // giving Axy in XM and Dxy in S3M from one command.
    EXPECT_EQ(texts("Tone portamento + volume slide", TrackerFormat::XM),
              V{"xy: volume slide, as Axy; the portamento continues on no parameter"});
    EXPECT_EQ(texts("Tone portamento + volume slide", TrackerFormat::S3M),
              V{"xy: volume slide, as Dxy; the portamento continues on no parameter"});
    EXPECT_EQ(texts("Set speed", TrackerFormat::IT).back(), "xx: 20 and over is a tempo, written T");
    EXPECT_EQ(texts("Tempo slide", TrackerFormat::IT)[0], "0: T0y slides the tempo down");

    // A selector replaces the mark as the label and is shown in upper case.
    const catalog::Line lower{"", 'b', std::nullopt, catalog::Mark::X, catalog::kAll};
    EXPECT_EQ(lower.mark_label(catalog::Operand::Nibbles), "B");
    // A bad selector can be stored in a line; it is refused when the label is asked for. The
    // letter g is the first one past the hex digits.
    const catalog::Line bad{"", 'g', std::nullopt, catalog::Mark::X, catalog::kAll};
    EXPECT_FATAL(bad.mark_label(catalog::Operand::Nibbles), "a selector is a hex digit");
    // The placeholder needs a spelling to fill it, and MOD has none for the tempo slide.
    const catalog::Line unspelled{"{cmd}", std::nullopt, catalog::CommandRef{EffectCode::TempoSlide, 0x11},
                                  catalog::Mark::X, catalog::kAll};
    EXPECT_FATAL(unspelled.text_for(catalog::Operand::Nibbles, TrackerFormat::MOD),
                 "a line only names a command the same format spells");
}

// Whatever a pattern holds, the hint reads it or stays silent; no cell is a broken invariant.
TEST(EffectReading, EveryCellReadsOrGivesNone) {
    // Covers 4 formats, 32 commands, 256 parameters and 3 characters, 98,304 reads in all,
    // including command numbers that no row describes.
    for (TrackerFormat f : kFormats)
        for (unsigned command = 0; command < 32; ++command)
            for (unsigned p = 0; p < 256; ++p)
                for (SubCol sub : {SubCol::FxCmd, SubCol::FxHi, SubCol::FxLo}) {
                    std::optional<reading::Reading> r;
                    ASSERT_NO_THROW(
                        r = reading::read(static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(p), f, sub))
                        << command << " " << p << " " << static_cast<int>(f);
                    if (command == 0) {
                        EXPECT_FALSE(r);
                    }
                    // The phrase would end there if a list of accepted digits were announced with
                    // no digits to follow.
                    if (r) {
                        EXPECT_NE(r->phrase, "one of ");
                    }
                }
    // The reader accepts just the characters of the effect column, so a caller must sort out the
    // other columns first.
    EXPECT_FATAL(reading::read(4, 0x11, TrackerFormat::XM, SubCol::Note),
                 "Note is not a character of the effect column");
}

TEST(EffectReading, CellsInPlainWords) {
    using S = ReadingState;
    // The focus text serves twice: it is compared with the label and also selects the expected
    // character range.
    struct Case {
        EffectCode code;
        std::uint8_t param;
        TrackerFormat format;
        SubCol sub;
        std::string_view title, phrase, focus;
        S state;
    };
    constexpr auto MOD = TrackerFormat::MOD, S3M = TrackerFormat::S3M, XM = TrackerFormat::XM, IT = TrackerFormat::IT;
    using E = EffectCode;
    // The same byte can read differently by format. Volume slide 0x34 slides down by 4 in S3M,
    // where the low digit wins, but does nothing in IT. An F marks the fine form: 0xF3 goes down
    // by 3, 0x4F up by 4, and 0xFF up by 15. A zero parameter recalls the last one in XM and is
    // inert in MOD. With the pointer on the command letter, the focus goes to the part that
    // matters, such as the x digit of 0x10.
    const Case cases[] = {
        {E::VolumeSlide, 0x10, XM, SubCol::FxCmd, "Volume slide up", "1 a tick, upward", "x digit", S::Plain},
        {E::VolumeSlide, 0x10, XM, SubCol::FxLo, "Volume slide up", "down per tick -- one digit or the other",
         "y digit", S::Plain},
        {E::VolumeSlide, 0x04, MOD, SubCol::FxLo, "Volume slide down", "4 a tick, downward", "y digit", S::Plain},
        {E::VolumeSlide, 0xF3, S3M, SubCol::FxLo, "Fine volume slide down by 3", "depth 3, downward", "y digit",
         S::Plain},
        {E::VolumeSlide, 0xF3, S3M, SubCol::FxHi, "Fine volume slide down by 3",
         "F marks the fine form: one move, on the first tick", "x digit", S::Plain},
        {E::VolumeSlide, 0x4F, IT, SubCol::FxHi, "Fine volume slide up by 4", "depth 4, upward", "x digit", S::Plain},
        {E::VolumeSlide, 0xFF, IT, SubCol::FxLo, "Fine volume slide up by 15", "depth 15, upward", "y digit", S::Plain},
        {E::VolumeSlide, 0x34, S3M, SubCol::FxLo, "Volume slide down", "4 a tick, downward", "y digit", S::Plain},
        {E::VolumeSlide, 0x34, IT, SubCol::FxHi, "Volume slide", "both digits set -- no effect", "parameter", S::Inert},
        {E::VolumeSlide, 0x00, XM, SubCol::FxHi, "Volume slide", "empty -- reuses the channel's last", "parameter",
         S::Recall},
        {E::VolumeSlide, 0x00, MOD, SubCol::FxLo, "Volume slide", "empty, and this format remembers no last",
         "parameter", S::Inert},
        {E::GlobalVolumeSlide, 0x20, XM, SubCol::FxHi, "Global volume slide up", "2 a tick, upward", "x digit",
         S::Plain},
        {E::PortaUp, 0xE4, S3M, SubCol::FxHi, "Extra fine portamento up by 4", "4 a quarter step, on the first tick",
         "parameter", S::Plain},
        {E::PortaDown, 0xF2, IT, SubCol::FxLo, "Fine portamento down by 2", "2 once, on the first tick", "parameter",
         S::Plain},
        {E::PortaUp, 0x20, MOD, SubCol::FxCmd, "Portamento up", "32 a tick, after the first", "parameter", S::Plain},
        {E::SetSpeed, 0x20, MOD, SubCol::FxHi, "Set tempo 32 BPM", "32 beats a minute", "parameter", S::Plain},
        {E::SetSpeed, 0x01, MOD, SubCol::FxHi, "Set speed", "1 tick a row", "parameter", S::Plain},
        {E::SetSpeed, 0x06, S3M, SubCol::FxLo, "Set speed", "6 ticks a row", "parameter", S::Plain},
        {E::TempoSlide, 0x05, IT, SubCol::FxLo, "Tempo slide down", "5 beats a minute slower, every tick", "y digit",
         S::Plain},
        {E::TempoSlide, 0x11, IT, SubCol::FxLo, "Tempo slide up", "1 beat a minute faster, every tick", "y digit",
         S::Plain},
        {E::TempoSlide, 0x25, IT, SubCol::FxHi, "Tempo slide", "one of 0, 1", "x digit", S::Plain},
        {E::SoundControl, 0x91, IT, SubCol::FxLo, "Sound control", "surround on", "y digit", S::NotPlayed},
        {E::SoundControl, 0x90, IT, SubCol::FxCmd, "Sound control", "surround off", "y digit", S::NotPlayed},
        {E::Extended, 0x41, XM, SubCol::FxLo, "Vibrato waveform",
         "0 sine, 1 ramp, 2 square, 3 random; +4 does not retrigger", "y digit", S::NotPlayed},
        {E::Extended, 0xC3, IT, SubCol::FxHi, "Note cut", "cut the note after y ticks", "y digit", S::Plain},
        {E::Vibrato, 0x40, XM, SubCol::FxLo, "Vibrato", "empty -- reuses the channel's last", "y digit", S::Recall},
        {E::Arpeggio, 0x37, MOD, SubCol::FxHi, "Arpeggio", "note + x semitones", "x digit", S::Plain},
        {E::PanningSlide, 0x2F, IT, SubCol::FxHi, "Panning slide", "depth 1, downward", "x digit", S::Plain},
        {E::PatternBreak, 0x10, IT, SubCol::FxCmd, "Pattern break", "row to enter the next pattern at, read as hex",
         "parameter", S::Plain},
        // A digit of a parameter that only has a line for the whole of it reads that line.
        {E::PatternBreak, 0x10, MOD, SubCol::FxLo, "Pattern break", "row to enter the next pattern at, read as decimal",
         "y digit", S::Plain},
        {E::TonePortaVolSlide, 0x10, XM, SubCol::FxHi, "Tone portamento + volume slide",
         "volume slide, as Axy; the portamento continues on no parameter", "x digit", S::Plain},
    };
    for (const Case& c : cases) {
        const auto r = reading::read(static_cast<std::uint8_t>(c.code), c.param, c.format, c.sub);
        // Stops the test here when there is no reading, since the checks below dereference it.
        ASSERT_TRUE(r) << c.title;
        EXPECT_EQ(r->title, c.title);
        EXPECT_EQ(r->phrase, c.phrase) << c.title;
        EXPECT_EQ(r->focus_label, c.focus) << c.title << " " << c.phrase;
        EXPECT_EQ(r->state, c.state) << c.title << " " << c.phrase;
        // Ranges are half-open character positions within the effect text: x is 1 to 2, y is 2 to
        // 3, and the whole parameter is 1 to 3.
        const std::pair<int, int> range = c.focus == "x digit"   ? std::pair{1, 2}
                                          : c.focus == "y digit" ? std::pair{2, 3}
                                                                 : std::pair{1, 3};
        EXPECT_EQ(std::pair(int{r->focus_start}, int{r->focus_end}), range) << c.title;
    }
    // Three ways to get silence: command 0, an extended sub-command that IT cannot spell, and a
    // tempo slide in a format without one.
    EXPECT_FALSE(reading::read(0, 0x12, TrackerFormat::XM, SubCol::FxHi));
    EXPECT_FALSE(reading::read(15, 0x93, TrackerFormat::IT, SubCol::FxHi));
    EXPECT_FALSE(reading::read(static_cast<std::uint8_t>(E::TempoSlide), 0x05, TrackerFormat::XM, SubCol::FxHi));
}

TEST(EffectReading, SmallWords) {
    EXPECT_EQ(reading::beats(1), "1 beat a minute");
    EXPECT_EQ(reading::beats(3), "3 beats a minute");
    EXPECT_EQ(reading::lower_first("Volume slide"), "volume slide");
    EXPECT_EQ(reading::lower_first(""), "");
    // Unlike the query folding, which leaves É alone, this lowers letters beyond ASCII.
    EXPECT_EQ(reading::lower_first("Émile"), "émile");
    // This capital lowers to two code points, an i and a combining dot, so the result can be
    // longer than the input.
    EXPECT_EQ(reading::lower_first("İx"), "i\u0307x");
    // A first character without a lower case is kept, and the search does not move on to a later
    // capital.
    EXPECT_EQ(reading::lower_first("9 A"), "9 A");
    // In 0x3F the low digit F marks the fine form and the high digit gives depth 3, upward. Asked
    // about the whole parameter, the legend describes the move; asked about y, the digit holding
    // the F, it explains the marker instead.
    EXPECT_EQ(reading::fine_slide_legend(0x3F, catalog::Mark::Whole, 3), "depth 3, upward, on the first tick only");
    EXPECT_EQ(reading::fine_slide_legend(0x3F, catalog::Mark::Y, 3),
              "F marks the fine form: one move, on the first tick");
}
