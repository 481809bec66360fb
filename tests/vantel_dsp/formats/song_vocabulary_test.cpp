// The song model's vocabulary: rules, instrument behaviours, effect notation, cell texts, the
// saved forms of patterns, order slots and lanes, and the track axis names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/formats/display.hpp"
#include "vantel_dsp/formats/effect.hpp"
#include "vantel_dsp/formats/explode.hpp"
#include "vantel_dsp/formats/extract.hpp"
#include "vantel_dsp/formats/types.hpp"
#include "vantel_dsp/gather.hpp"
#include "vantel_dsp/song_data.hpp"

namespace {
using namespace vantel_dsp::formats;
using namespace vantel_dsp::formats::types;
using namespace vantel_dsp::formats::effect;
using namespace vantel_dsp::formats::explode;
using namespace vantel_dsp::song_data;
namespace notation = vantel_core::notation;
using F = TrackerFormat;

// Pins the song model to exact values, so a changed number, name or field order shows up as a
// failing case. The tests share no state: each builds its own inputs. Most call plain functions
// that turn file bytes, typed letters or column digits into model values, or those values into
// cell text. The vibrato tests instead advance a state tick by tick, where the order of calls
// matters. The notation tests go both ways, through from_text and to_compact, and so fix the saved
// form that earlier songs depend on.
TEST(SongRules, FormatDefaults) {
    EXPECT_EQ(SongRules::of(F::XM),
              (SongRules{SlideTable::Linear, VolumeRamp::Mixer, RowDelay::Stretches, F::XM, BareInstrument::Ignored}));
    EXPECT_EQ(SongRules::of(F::MOD), (SongRules{SlideTable::Period, VolumeRamp::Mixer, RowDelay::Repeats, F::MOD,
                                                BareInstrument::SwapsProTracker}));
    EXPECT_EQ(SongRules::of(F::S3M).bare_instrument, BareInstrument::SwapsScreamTracker);
    EXPECT_EQ(SongRules::of(F::IT).bare_instrument, BareInstrument::Retriggers);
    EXPECT_EQ(SongRules::of(F::IT).format, F::IT);
}

TEST(DuplicateRule, FromItBytes) {
    const std::vector<std::uint8_t> column{3, 3, 4};
    // Check bytes 0 and 9 give no rule at all, whatever the action byte and column hold.
    EXPECT_EQ(DuplicateRule::from_it_bytes(0, 1, column), std::nullopt);
    EXPECT_EQ(DuplicateRule::from_it_bytes(9, 1, column), std::nullopt);
    EXPECT_EQ(DuplicateRule::from_it_bytes(1, 1, column),
              (DuplicateRule{DuplicateMatch::Note{}, DuplicateAction::NoteOff}));
    // An action byte outside the known ones falls back to Cut: 7 gives the same action as 0 does
    // below. The sample check carries the whole column with it, duplicates included.
    EXPECT_EQ(DuplicateRule::from_it_bytes(2, 7, column),
              (DuplicateRule{DuplicateMatch::Sample{column}, DuplicateAction::Cut}));
    EXPECT_EQ(DuplicateRule::from_it_bytes(3, 2, {}),
              (DuplicateRule{DuplicateMatch::Instrument{}, DuplicateAction::NoteFade}));
    // An empty column still makes a sample rule, one with an empty list, and not nullopt.
    EXPECT_EQ(DuplicateRule::from_it_bytes(2, 0, {}),
              (DuplicateRule{DuplicateMatch::Sample{{}}, DuplicateAction::Cut}));
}

TEST(AutoVibrato, ItShapeWithoutRateOrSweepStaysStill) {
    // The fields run depth, rate, shape. The first vibrato has sweep 8 but rate 0, the second rate
    // 4 but sweep 0, so each zero is tried alone and either must be enough to hold the pitch.
    for (auto vib : {AutoVibrato{32, 0, VibratoShapes::It{ItWaveform::Sine, 8}},
                     AutoVibrato{32, 4, VibratoShapes::It{ItWaveform::Sine, 0}}}) {
        AutoVibratoState s;
        for (int i = 0; i < 10; ++i) EXPECT_EQ(s.advance(vib), 0.0f);
        // Neither level nor phase may creep up while the output is zero, or the vibrato would
        // start from a shifted place later.
        EXPECT_EQ(s.sweep_level, 0u);
        EXPECT_EQ(s.phase, 0);
    }
}

TEST(AutoVibrato, Ft2SweepReachesFullDepth) {
    const AutoVibrato at_once{16, 8, VibratoShapes::Ft2{Ft2Waveform::Square, 0}};
    AutoVibratoState a;
    a.advance(at_once);
    // The level is the depth in 256ths: 16 * 256 = 4096. Sweep 0 means no ramp, so the first tick
    // is already there, without a division by the sweep.
    EXPECT_EQ(a.sweep_level, 16u * 256u);
    // Square at full depth: -64 in the first half of the cycle, so the pitch bends up.
    EXPECT_FLOAT_EQ(a.output, 16.0f / 64.0f / 12.0f);

    const AutoVibrato swept{16, 8, VibratoShapes::Ft2{Ft2Waveform::Sine, 4}};
    AutoVibratoState b;
    // With sweep 4 an even ramp goes 1024, 2048, 3072, 4096. The comparison inside EXPECT_EQ makes
    // each tick check both ways: ticks 1 to 3 must fall short and tick 4 must hit the full depth
    // exactly.
    for (int tick = 1; tick <= 4; ++tick) {
        b.advance(swept);
        EXPECT_EQ(b.sweep_level == 16u * 256u, tick == 4) << "tick " << tick;
    }
}

TEST(AutoVibrato, ItRandomRepeatsFromTheSeed) {
    // The generator's word lives in the state and not in a global, so two fresh states give the
    // same sixteen values and a song renders the same way twice.
    const AutoVibrato vib{64, 16, VibratoShapes::It{ItWaveform::Random, 255}};
    AutoVibratoState a, b;
    std::vector<float> first, second;
    for (int i = 0; i < 16; ++i) first.push_back(a.advance(vib));
    for (int i = 0; i < 16; ++i) second.push_back(b.advance(vib));
    EXPECT_EQ(first, second);
    // The first step of the generator from 0x7F4A7C15.
    std::uint32_t x = 0x7F4A7C15u;
    // Xorshift with shifts 13, 17 and 5 in that order; the 32-bit type drops the high bits of the
    // left shifts, which is part of the result.
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    AutoVibratoState c;
    // One advance must draw exactly once; a second draw in the same tick would leave random_state
    // a step past x.
    c.advance(vib);
    EXPECT_EQ(c.random_state, x);
}

TEST(AutoVibrato, SinePeaksAtTheQuarterCycle) {
    // Rate 64 lands the IT shape's read on phases 0, 64, 128, 192.
    const AutoVibrato vib{64, 64, VibratoShapes::It{ItWaveform::Sine, 255}};
    AutoVibratoState s;
    // Starts at full depth, 64 * 256 = 16384, so the peaks below are not scaled down by the slow
    // sweep of 255.
    s.sweep_level = 64u * 256u;
    // The phase is read before it is stepped, so the first call answers for phase 0 and the second
    // for 64, where the peak is 64 / 768, or 1/12.
    EXPECT_EQ(s.advance(vib), 0.0f);
    EXPECT_FLOAT_EQ(s.advance(vib), 64.0f / 768.0f);
    // Exact zero at half a cycle: a float sine of pi leaves a tiny remainder and would fail here.
    EXPECT_EQ(s.advance(vib), 0.0f);
    EXPECT_FLOAT_EQ(s.advance(vib), -64.0f / 768.0f);
}

// Notes count from 24 at the table's first entry, so 428 at index 24 is note 48. Periods beyond
// either end take the end entry: 1800 and 4000 give 24, 20 gives 83. Period 0 has no note.
TEST(PeriodToNote, NearestTableEntry) {
    EXPECT_EQ(period_to_note(0), std::nullopt);
    const std::pair<std::uint16_t, std::uint8_t> cases[] = {{428, 48},  {1800, 24}, {20, 83},   {832, 36},
                                                            {1712, 24}, {113, 71},  {1664, 24}, {4000, 24}};
    for (auto [period, note] : cases) EXPECT_EQ(period_to_note(period), note) << period;
    // Every period against the plain rule: the nearest table entry, the first of two as near.
    const std::uint16_t table[] = {1712, 1616, 1525, 1440, 1357, 1281, 1209, 1141, 1077, 1017, 961, 907, 856, 808, 762,
                                   720,  678,  640,  604,  570,  538,  508,  480,  453,  428,  404, 381, 360, 339, 320,
                                   302,  285,  269,  254,  240,  226,  214,  202,  190,  180,  170, 160, 151, 143, 135,
                                   127,  120,  113,  107,  101,  95,   90,   85,   80,   76,   71,  67,  64,  60,  57};
    // The counter is 32 bits wide because a 16-bit one would wrap at 0xFFFF and never end the
    // loop.
    for (std::uint32_t period = 1; period <= 0xFFFF; ++period) {
        std::size_t best = 0;
        // The strict comparison keeps the earlier entry on a tie: 832 is 24 away from both 856 and
        // 808, stays at index 12 and gives note 36. The casts to int matter, since subtracting an
        // unsigned period could wrap to a huge distance.
        for (std::size_t i = 1; i < std::size(table); ++i)
            if (std::abs(int(table[i]) - int(period)) < std::abs(int(table[best]) - int(period))) best = i;
        // ASSERT and not EXPECT, so one wrong rule stops at its first period and does not report
        // thousands.
        ASSERT_EQ(period_to_note(static_cast<std::uint16_t>(period)), 24 + best) << period;
    }
}

TEST(EffectCode, Symbols) {
    // One code covers both speed and tempo, and the parameter picks the letter: below 0x20 it is
    // A, from 0x20 on it is T. XM writes F for both.
    EXPECT_EQ(symbol(EffectCode::SetSpeed, 0x1F, F::S3M), 'A');
    EXPECT_EQ(symbol(EffectCode::SetSpeed, 0x20, F::IT), 'T');
    EXPECT_EQ(symbol(EffectCode::SetSpeed, 0x20, F::XM), 'F');
    // Case counts when reading a stored symbol here: small x is an XM effect of its own.
    EXPECT_EQ(from_symbol('x', 0, F::XM), EffectCode::ExtraFinePortaUp);
    EXPECT_EQ(from_symbol('X', 0, F::MOD), std::nullopt);
    EXPECT_EQ(from_symbol('5', 0, F::S3M), std::nullopt);
    // T with 0 is no stored S3M effect, as that parameter is below the tempo range.
    EXPECT_EQ(from_symbol('T', 0, F::S3M), std::nullopt);
    EXPECT_EQ(from_symbol('S', 0x93, F::IT), EffectCode::SoundControl);
    // A typed letter is judged more loosely, so T is taken in S3M even while the parameter is
    // still 0. In IT the parameter decides: 0 gives a tempo slide, 0x40 sets the tempo, and a
    // small t works too.
    EXPECT_EQ(for_typed_symbol('T', 0, F::S3M), EffectCode::SetSpeed);
    EXPECT_EQ(for_typed_symbol('T', 0, F::IT), EffectCode::TempoSlide);
    EXPECT_EQ(for_typed_symbol('t', 0x40, F::IT), EffectCode::SetSpeed);
    EXPECT_EQ(from_mod_index(0), EffectCode::Arpeggio);
    EXPECT_EQ(from_mod_index(15), EffectCode::SetSpeed);
    EXPECT_EQ(from_mod_index(16), std::nullopt);
}

// Tries digits and then letters in order, so each expected string is sorted the same way. T is in
// the S3M set although from_symbol refuses it with parameter 0: a letter is accepted here without
// regard to a parameter.
TEST(EffectCode, AcceptedSymbols) {
    auto accepted = [](F f) {
        std::string out;
        for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            if (accepts_symbol(c, f)) {
                // A digit has no lower case and is simply asked twice. It has to be an EXPECT,
                // because a failing ASSERT returns without a value and this lambda returns a
                // string.
                EXPECT_TRUE(accepts_symbol(static_cast<char>(std::tolower(c)), f)) << c;
                out += c;
            }
        return out;
    };
    EXPECT_EQ(accepted(F::MOD), "0123456789ABCDEF");
    EXPECT_EQ(accepted(F::S3M), "ABCDEFGHIJKLOQRSTUVX");
    EXPECT_EQ(accepted(F::XM), "0123456789ABCDEFGHKLPRTX");
    EXPECT_EQ(accepted(F::IT), "ABCDEFGHIJKLMNOPQRSTUVWXY");
}

TEST(EffectCode, NamingNibbleAndCellText) {
    // The high nibble of an Extended parameter is stored in one numbering and renamed for the
    // format: 6 becomes B, so 0x65 reads as SB5. A nibble without a name gives nullopt. In IT that
    // includes 9, since S9x there belongs to SoundControl.
    EXPECT_EQ(naming_nibble(EffectCode::Extended, 0xA5, F::S3M), std::nullopt);
    EXPECT_EQ(naming_nibble(EffectCode::Extended, 0x65, F::S3M), 0xB);
    EXPECT_EQ(naming_nibble(EffectCode::Extended, 0x95, F::S3M), 9);
    EXPECT_EQ(naming_nibble(EffectCode::Extended, 0x95, F::IT), std::nullopt);
    // Where no letter or nibble name exists the text shows a question mark and keeps the rest:
    // 0x93 as Extended in IT is S?3, while 0x91 as SoundControl is S91. An empty effect is ?00
    // here, unlike the dots of format_effect.
    const struct {
        EffectCode code;
        std::uint8_t param;
        F format;
        const char* text;
    } cells[] = {
        {EffectCode::Extended, 0x63, F::IT, "SB3"},     {EffectCode::SetSpeed, 0x06, F::S3M, "A06"},
        {EffectCode::SetSpeed, 0x7D, F::S3M, "T7D"},    {EffectCode::ExtraFinePortaDown, 0x25, F::XM, "X25"},
        {EffectCode::Tremor, 0x12, F::MOD, "?12"},      {EffectCode::Extended, 0x93, F::IT, "S?3"},
        {EffectCode::SoundControl, 0x91, F::IT, "S91"}, {EffectCode::None, 0x00, F::MOD, "?00"},
        {EffectCode::Extended, 0xA5, F::S3M, "S?5"},    {EffectCode::VolumeSlide, 0x0F, F::XM, "A0F"},
    };
    for (const auto& c : cells) EXPECT_EQ(format_cell(c.code, c.param, c.format).view(), c.text) << c.text;
}

TEST(PanSlide, ColumnDigits) {
    // 0x1F in the IT column yields a mark and no step, while 0 is Still. A unit is worth 1/32 in
    // IT and 1/128 in XM, so digit 4 moves by 0.125 or 0.03125. S3M gives Still even for 4.
    EXPECT_EQ(PanSlide::from_column_right(0x1F, F::IT), PanSlide{PanSlide::FineMark{}});
    EXPECT_EQ(PanSlide::from_column_right(0x00, F::IT), PanSlide{PanSlide::Still{}});
    EXPECT_EQ(PanSlide::from_column_left(4, F::IT), PanSlide{PanSlide::Step{4.0f / 32.0f}});
    EXPECT_EQ(PanSlide::from_column_left(4, F::XM), PanSlide{PanSlide::Step{-4.0f / 128.0f}});
    EXPECT_EQ(PanSlide::from_column_left(4, F::S3M), PanSlide{PanSlide::Still{}});
}

TEST(CellText, Columns) {
    using namespace vantel_dsp::formats::display;
    // The octave is the number divided by 12 and the remainder names the note: 48 is C-4, 119 is
    // B-9. Number 0 means no note, so C-0 cannot be shown. The top three values have marks of
    // their own, and 120 and 252 are unknown.
    const std::pair<std::uint8_t, const char*> notes[] = {{0, "---"},   {1, "C#0"},   {12, "C-1"},  {48, "C-4"},
                                                          {119, "B-9"}, {120, "???"}, {252, "???"}, {253, "~~~"},
                                                          {254, "^^^"}, {255, "==="}};
    for (auto [n, t] : notes) EXPECT_EQ(format_note(n).view(), t) << int(n);
    EXPECT_EQ(format_instrument(0).view(), "..");
    EXPECT_EQ(format_instrument(1).view(), "01");
    EXPECT_EQ(format_instrument(255).view(), "FF");
    // Volume 255 without a command means none is set, whereas 0 is a real volume and must be
    // shown.
    EXPECT_EQ(format_volume(255, VolCmd::None, 0, F::XM).view(), "..");
    EXPECT_EQ(format_volume(0, VolCmd::None, 0, F::IT).view(), "00");
    // The base follows the format: volume 100 is 100 in IT but hex 64 in XM, and volume 64 is 64
    // in MOD but 40 in XM.
    EXPECT_EQ(format_volume(100, VolCmd::None, 0, F::IT).view(), "100");
    EXPECT_EQ(format_volume(100, VolCmd::None, 0, F::XM).view(), "64");
    EXPECT_EQ(format_volume(64, VolCmd::None, 0, F::MOD).view(), "64");
    EXPECT_EQ(format_volume(64, VolCmd::None, 0, F::XM).view(), "40");
    EXPECT_EQ(format_volume(255, VolCmd::SetPanning, 8, F::S3M).view(), "p08");
    // The longest text here: a letter and three decimal digits, so the returned buffer must hold
    // four characters.
    EXPECT_EQ(format_volume(255, VolCmd::VolSlideDown, 255, F::IT).view(), "d255");
    EXPECT_EQ(format_volume(255, VolCmd::VolSlideDown, 255, F::XM).view(), "dFF");
    EXPECT_EQ(format_volume(255, VolCmd::VolSlideDown, 15, F::XM).view(), "d0F");
    EXPECT_EQ(format_volume(255, VolCmd::PitchSlideUp, 3, F::MOD).view(), "f03");
    EXPECT_EQ(format_effect(EffectCode::None, 0x44, F::IT).view(), "...");
    EXPECT_EQ(format_effect(EffectCode::VolumeSlide, 0x44, F::IT).view(), "D44");
}

TEST(TrackAxisText, ParsesWholeNamesIgnoringCase) {
    using namespace vantel_dsp::formats::extract;
    for (const char* t : {"instrument", "Instrument", "INSTRUMENT"})
        EXPECT_EQ(*parse_track_axis(t), TrackAxis::Instrument);
    EXPECT_EQ(*parse_track_axis("CHANNEL"), TrackAxis::Channel);
    EXPECT_EQ(*parse_track_axis(to_text(TrackAxis::Channel)), TrackAxis::Channel);
    EXPECT_EQ(to_text(TrackAxis::Instrument), "instrument");
    // Spaces are not trimmed and a shortened name does not match. The message is compared whole,
    // so its wording is fixed too.
    for (const char* t : {"chan", " channel", "", "channel "}) {
        auto r = parse_track_axis(t);
        ASSERT_FALSE(r) << t;
        EXPECT_EQ(r.error().message, "Matching variant not found");
    }
}

TEST(PatternModel, EmptyPatternAndIndexing) {
    auto p = Pattern::empty(64, 4);
    ASSERT_EQ(p.cells.size(), 256u);
    for (const auto& c : p.cells) EXPECT_TRUE(c.is_empty());
    // An empty cell is not all zeros: its volume is 255, the value for no volume.
    EXPECT_EQ(p.cells[0].volume, 255);
    EXPECT_TRUE(Pattern::empty(0, 4).cells.empty());
    auto q = Pattern::empty(3, 5);
    // Cells lie row by row, so row 2, channel 3 of five channels is 2 * 5 + 3 = 13. Unequal sides
    // make a swapped index show: 3 * 3 + 2 would be 11.
    q.at(2, 3).note = 7;
    EXPECT_EQ(q.cells[13].note, 7);
}

// A small record that puts order slots inside a list. Its one fields template serves both reading
// and writing, and the string is the key in the text.
struct SlotList {
    std::vector<OrderSlot> sequence;
    template <class V>
    void fields(V& v) {
        v("sequence", sequence);
    }
};

TEST(OrderSlotNotation, ReadsEveryWrittenShape) {
    // Slots may be written as a bare index, as None, () or Empty, or in full with or without the
    // type name. The index must fit 16 bits: 65535 is the last good one and 65536 is among the
    // refusals.
    const struct {
        const char* text;
        std::optional<SlotRef> slot;
    } ok[] = {
        {"0", SlotRef{0, false}},
        {"None", std::nullopt},
        {"Some((index: 2, muted: true))", SlotRef{2, true}},
        {"Some(SlotRef(index: 2, muted: false))", SlotRef{2, false}},
        {"()", std::nullopt},
        {"Empty", std::nullopt},
        {"+7", SlotRef{7, false}},
        {"65535", SlotRef{65535, false}},
        {"0x10", SlotRef{16, false}},
    };
    for (const auto& c : ok) {
        auto r = notation::from_text<OrderSlot>(c.text);
        // The error is read only when the check fails, as gtest evaluates the streamed part just
        // then.
        ASSERT_TRUE(r) << c.text << ": " << r.error().message;
        EXPECT_EQ(r->ref, c.slot) << c.text;
    }
    for (const char* bad :
         {"65536",   "-1",    "70000", "1.0", "1.5",   ".5",  "inf", "-inf", "NaN",
          "true",    "false", "[1]",   "{}",  "\"0\"", "'a'", "( )", "(1)",  "(index: 1, muted: false)",
          "None(1)", "#"}) {
        auto r = notation::from_text<OrderSlot>(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_NE(r.error().message.find("an order slot or a bare pattern index"), std::string::npos)
            << bad << ": " << r.error().message;
    }
    // These get as far as Some and fail on its contents: a bare number is not taken inside it, and
    // muted has no default. Just the failure is fixed, not the message.
    for (const char* bad : {"Some(3)", "Some((index: 2))"}) EXPECT_FALSE(notation::from_text<OrderSlot>(bad)) << bad;

    auto list = notation::from_text<SlotList>("(sequence: [0, None, Some((index: 2, muted: true)), ()])");
    ASSERT_TRUE(list) << list.error().message;
    EXPECT_EQ(list->sequence, (std::vector<OrderSlot>{OrderSlot::to(0), {}, OrderSlot::to(2, true), {}}));
    // Many shapes are read but one is written: the bare 0 comes back as a full Some, and () as
    // None.
    EXPECT_EQ(*notation::to_compact(*list),
              "(sequence:[Some((index:0,muted:false)),None,Some((index:2,muted:true)),None])");
}

TEST(SongNotation, GoldenTextsRoundTrip) {
    Pattern p = Pattern::empty(1, 2);
    p.cells[1] = NoteEvent{48, 3, 64, VolCmd::VolSlideUp, 2, EffectCode::Vibrato, 0x44, EffectCode::PatternBreak, 0};
    p.icon = "drum";
    // The saved form itself, with fields in a fixed order and bytes in decimal, so 0x44 appears as
    // 68. Renaming a field or an enum value breaks this text.
    const std::string pattern_text =
        "(num_rows:1,num_channels:2,cells:[(note:0,instrument:0,volume:255,vol_cmd:None,vol_val:0,effect_cmd:None,"
        "effect_val:0,global_cmd:None,global_val:0),(note:48,instrument:3,volume:64,vol_cmd:VolSlideUp,vol_val:2,"
        "effect_cmd:Vibrato,effect_val:68,global_cmd:PatternBreak,global_val:0)],icon:Some(\"drum\"))";
    EXPECT_EQ(*notation::to_compact(p), pattern_text);
    EXPECT_EQ(*notation::from_text<Pattern>(pattern_text), p);

    // A missing icon reads as none, but cells must be present even when 0 rows need no cells.
    auto without_icon = notation::from_text<Pattern>("(num_rows:0,num_channels:4,cells:[])");
    ASSERT_TRUE(without_icon);
    EXPECT_EQ(without_icon->icon, std::nullopt);
    EXPECT_FALSE(notation::from_text<Pattern>("(num_rows:0,num_channels:4)"));

    // An unknown field is skipped, while a missing one fails, as does an enum name in the wrong
    // case.
    auto extra = notation::from_text<NoteEvent>(
        "(note:1,instrument:0,volume:255,vol_cmd:None,vol_val:0,effect_cmd:None,effect_val:0,global_cmd:None,"
        "global_val:0,colour:\"red\")");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->note, 1);
    EXPECT_FALSE(notation::from_text<NoteEvent>(
        "(note:1,instrument:0,volume:255,vol_cmd:None,vol_val:0,effect_cmd:None,effect_val:0,global_cmd:None)"));
    EXPECT_FALSE(notation::from_text<NoteEvent>(
        "(note:1,instrument:0,volume:255,vol_cmd:none,vol_val:0,effect_cmd:None,effect_val:0,global_cmd:None,"
        "global_val:0)"));

    // Each lane field has a default, so () is a whole lane. Writing still spells out all four,
    // defaults included.
    auto lane = notation::from_text<LaneInfo>("()");
    ASSERT_TRUE(lane);
    EXPECT_EQ(*lane, (LaneInfo{0, 0, 0.5f, 1.0f}));
    EXPECT_EQ(*notation::from_text<LaneInfo>("(default_pan: 0.25)"), (LaneInfo{0, 0, 0.25f, 1.0f}));
    EXPECT_EQ(*notation::to_compact(LaneInfo{3, 1, 0.25f, 1.0f}),
              "(source_channel:3,lane_column:1,default_pan:0.25,default_volume:1.0)");

    auto meaning = notation::from_text<LaneMeaning>("Instrument(pads: [4, 2])");
    ASSERT_TRUE(meaning) << meaning.error().message;
    const auto& pads = std::get<LaneMeanings::Instrument>(*meaning).pads;
    EXPECT_EQ(pads.pads, (std::vector<std::uint8_t>{4, 2}));
    // Indexed by pad number and as long as the highest pad plus one: pad 4 stands first, so entry
    // 4 holds 0, and entry 2 holds 1. The table is not saved but rebuilt from the pads on reading.
    EXPECT_EQ(pads.first_pad,
              (std::vector<std::optional<std::size_t>>{std::nullopt, std::nullopt, 1, std::nullopt, 0}));
    EXPECT_EQ(*notation::to_compact(*meaning), "Instrument(pads:[4,2])");
    EXPECT_FALSE(notation::from_text<LaneMeaning>("Kit"));

    // The shape may be left out and becomes an FT2 sine without sweep; the rate may not.
    auto vib = notation::from_text<AutoVibrato>("(depth: 4, rate: 2)");
    ASSERT_TRUE(vib);
    EXPECT_EQ(vib->shape, (VibratoShape{VibratoShapes::Ft2{Ft2Waveform::Sine, 0}}));
    EXPECT_FALSE(notation::from_text<AutoVibrato>("(depth: 4)"));
    const AutoVibrato it_vib{4, 2, VibratoShapes::It{ItWaveform::Random, 9}};
    EXPECT_EQ(*notation::to_compact(it_vib), "(depth:4,rate:2,shape:It(waveform:Random,sweep:9))");
    EXPECT_EQ(*notation::from_text<AutoVibrato>(*notation::to_compact(it_vib)), it_vib);

    const std::optional<DuplicateRule> rule = DuplicateRule{DuplicateMatch::Sample{{1, 2}}, DuplicateAction::NoteFade};
    EXPECT_EQ(*notation::to_compact(rule), "Some((check:Sample([1,2]),action:NoteFade))");
    EXPECT_EQ(*notation::from_text<std::optional<DuplicateRule>>(*notation::to_compact(rule)), rule);
    // The sample check needs its list, even if empty; the bare name is refused.
    EXPECT_FALSE(notation::from_text<DuplicateRule>("(check: Sample, action: Cut)"));
    EXPECT_EQ(*notation::to_compact(TrackerFormat::S3M), "S3M");
    EXPECT_FALSE(notation::from_text<TrackerFormat>("S3m"));
}

// The cell count is checked against rows times channels while reading. The first pattern passes
// with 0 * 1 = 0 cells; the second needs 1 * 2 = 2 and has 1. The message counts patterns from 0,
// so it names pattern 1.
TEST(SongNotation, PatternWhoseCellsDoNotFillItFails) {
    auto r = notation::from_text<std::vector<Pattern>>(
        "[(num_rows:0,num_channels:1,cells:[]),(num_rows:1,num_channels:2,cells:[(note:0,instrument:0,volume:255,"
        "vol_cmd:None,vol_val:0,effect_cmd:None,effect_val:0,global_cmd:None,global_val:0)])]");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("pattern 1: a pattern of 1 rows and 2 channels holds 1 cells where it needs 2"),
              std::string::npos)
        << r.error().message;
}

TEST(SongData, PlayingPositionAndPads) {
    SequencerPatternData song;
    song.patterns = {Pattern::empty(4, 1)};
    song.sequence = {OrderSlot::to(0), {}, OrderSlot::to(0)};
    // A start past the end is pulled back to the last slot and does not wrap to 0. From 1 the
    // search steps over the empty slot to 2.
    EXPECT_EQ(song.playing_position_from(5), 2u);
    EXPECT_EQ(song.playing_position_from(1), 2u);
    // A slot naming a pattern the song lacks does not count as playing: 3 with one pattern gives
    // no position.
    song.sequence = {{}, OrderSlot::to(3)};
    EXPECT_EQ(song.playing_position_from(0), std::nullopt);
    EXPECT_EQ(SequencerPatternData{}.playing_position_from(0), std::nullopt);
    EXPECT_EQ(SequencerPatternData{}.format, TrackerFormat::IT);
    EXPECT_EQ(song.named_pads().pads, (std::vector<std::uint8_t>{0}));

    // Repeated pads stay in the list, and the lookup keeps the first place: pad 3 is at 0 and 2
    // and maps to 0.
    const auto m = PadMap::from({3, 1, 3});
    EXPECT_EQ(m.pads, (std::vector<std::uint8_t>{3, 1, 3}));
    EXPECT_EQ(m.first_pad, (std::vector<std::optional<std::size_t>>{std::nullopt, 1, std::nullopt, 0}));
    EXPECT_TRUE(PadMap::from({}).first_pad.empty());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Lanes compare as floats and not as bytes, so a lane with a NaN pan differs even from its
    // twin.
    EXPECT_NE((std::vector<LaneInfo>{{0, 0, nan, 1.0f}}), (std::vector<LaneInfo>{{0, 0, nan, 1.0f}}));
}

TEST(InstrumentShape, OneShotsByShare) {
    using vantel_dsp::gather::InstrumentShape;
    using vantel_dsp::gather::instrument_shape_of;
    // The first argument counts from 200 to 8000, both ends included. Within it a share of 0.9
    // gives Hit and 0.6 gives MostlyHit, while 0.5999 stays Pitched. A true second argument gives
    // Pitched even at share 1.0.
    EXPECT_EQ(instrument_shape_of(199, false, 1.0), InstrumentShape::Pitched);
    EXPECT_EQ(instrument_shape_of(8001, false, 1.0), InstrumentShape::Pitched);
    EXPECT_EQ(instrument_shape_of(200, false, 0.9), InstrumentShape::Hit);
    EXPECT_EQ(instrument_shape_of(8000, false, 0.6), InstrumentShape::MostlyHit);
    EXPECT_EQ(instrument_shape_of(4000, false, 0.5999), InstrumentShape::Pitched);
    EXPECT_EQ(instrument_shape_of(4000, true, 1.0), InstrumentShape::Pitched);
}

}  // namespace
