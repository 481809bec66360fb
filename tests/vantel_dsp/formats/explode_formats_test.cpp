// The S3M, XM and IT explodes: order lists, cell conversions and channel pans; and the sharing of
// equal patterns they order.
#include <gtest/gtest.h>

#include "vantel_dsp/formats/explode.hpp"
#include "vantel_dsp/formats/it_parser.hpp"
#include "vantel_dsp/formats/s3m_parser.hpp"
#include "vantel_dsp/formats/xm_parser.hpp"

namespace {
using namespace vantel_dsp::formats;
using namespace vantel_dsp::formats::explode;

// Patterns share an index only when equal in every field: the same cell bytes in another shape,
// a change in a cell's last byte (past the last whole word of nine-byte cells) or an icon keep
// them apart, and indices follow first use.
TEST(PatternInterner, SharesOnlyEqualPatterns) {
    Pattern base = Pattern::empty(3, 3);
    base.at(2, 2).global_val = 7;
    Pattern reshaped = base;
    // One row of nine channels holds as many cells as three rows of three, so the cell bytes stay
    // as they were and only the shape differs.
    reshaped.num_rows = 1;
    reshaped.num_channels = 9;
    Pattern last_byte = base;
    last_byte.at(2, 2).global_val = 8;
    Pattern first_byte = base;
    first_byte.at(0, 0).note = 1;
    Pattern iconned = base;
    iconned.icon = "drum";
    PatternInterner interner;
    std::vector<std::uint16_t> got;
    // The repeats come after other patterns, so a match has to be found among all earlier ones:
    // base gives 0 again, and the second iconned gives 3 after first_byte has taken 4.
    for (const Pattern* p : {&base, &reshaped, &last_byte, &base, &iconned, &first_byte, &iconned})
        got.push_back(interner.intern(*p));
    // A temporary copy gets index 2 as well, so patterns match by content and not by address.
    got.push_back(interner.intern(Pattern(last_byte)));
    EXPECT_EQ(got, (std::vector<std::uint16_t>{0, 1, 2, 0, 3, 4, 3, 2}));
    EXPECT_EQ(interner.patterns(), (std::vector<Pattern>{base, reshaped, last_byte, iconned, first_byte}));
}

TEST(ExplodeS3m, OrdersCellsAndPans) {
    s3m_parser::RawS3mFile f;
    f.channel_count = 2;
    // The song's channels are numbered by their place in this list: its channel 1 is channel 3 of
    // the file, which is why the cell and the pan setting below use index 3.
    f.channels = {0, 3};
    f.patterns.assign(5, s3m_parser::empty_pattern());
    f.patterns[1].rows[0][3] = s3m_parser::S3mCell{0x41, 2, 40, 1, 0x40};
    // Five orders give three slots: pattern 0, then two empty ones, since 7 names none of the five
    // patterns. The list ends at 255, so the 1 behind it is left out although song_length covers
    // it.
    f.orders = {0, 254, 7, 255, 1};
    f.song_length = 5;
    // S3M settings 0 to 7 put a channel on the left and 8 to 15 on the right, here at positions
    // 0.25 and 0.75.
    f.channel_settings[3] = 0x08;
    const ParsedSong s = explode_s3m(f);
    EXPECT_EQ(s.orders, (std::vector<OrderSlot>{OrderSlot::to(0), OrderSlot{}, OrderSlot{}}));
    EXPECT_EQ(s.channels[0].pan.position(), 0.25f);
    EXPECT_EQ(s.channels[1].pan.position(), 0.75f);
    EXPECT_EQ(s.rules, types::SongRules::of(types::TrackerFormat::S3M));

    // The high nibble of a note is its octave and the low one its semitone: 0x41 gives 4 * 12 + 1
    // = 49, while the 12 in 0x1C is no semitone and leaves no note. Volume 64 is kept and 65
    // counts as none (255).
    const struct {
        s3m_parser::S3mCell in;
        // SetSpeed comes from two commands. Command 1 is capped at 31, so its 0x40 stays below the
        // values command 20 passes on; command 20 yields nothing at 0x20 and passes 0x21 through.
        // An expected {} means that the command is dropped.
        NoteEvent out;
    } cells[] = {
        {{254, 0, 255, 0, 0}, {254, 0, 255}},
        {{255, 1, 64, 0, 0}, {0, 1, 64}},
        {{0x1C, 0, 65, 0, 0}, {0, 0, 255}},
        {{0x41, 0, 255, 1, 0x40}, {49, 0, 255, VolCmd::None, 0, EffectCode::SetSpeed, 31}},
        {{0x00, 0, 255, 20, 0x20}, {}},
        {{0x00, 0, 255, 20, 0x21}, {0, 0, 255, VolCmd::None, 0, EffectCode::SetSpeed, 0x21}},
        {{0x00, 0, 255, 19, 0xB3}, {0, 0, 255, VolCmd::None, 0, EffectCode::Extended, 0x63}},
        {{0x00, 0, 255, 19, 0x53}, {}},
        {{0x00, 0, 255, 22, 0x41}, {}},
        {{0x00, 0, 255, 13, 0x41}, {}},
    };
    for (const auto& c : cells)
        EXPECT_EQ(s3m_cell_to_note_event(c.in), c.out) << int(c.in.command) << " " << int(c.in.param);
}

// A source pattern goes into the song once, however often the orders name it and in whatever
// order: every naming plays its cells, and an equal source shares its index.
TEST(ExplodeS3m, OrdersNamingAPatternAgainPlayItsCells) {
    s3m_parser::RawS3mFile f;
    f.channel_count = 1;
    f.channels = {0};
    f.patterns.assign(3, s3m_parser::empty_pattern());
    f.patterns[0].rows[5][0] = s3m_parser::S3mCell{0x41, 2, 40, 0, 0};
    f.patterns[2].rows[5][0] = f.patterns[0].rows[5][0];
    // Traced: 1 is met first and takes index 0, 0 takes index 1, 1 is 0 again, 2 equals pattern 0
    // and so shares index 1, and the last 0 is 1 again.
    f.orders = {1, 0, 1, 2, 0};
    f.song_length = 5;
    const ParsedSong s = explode_s3m(f);
    EXPECT_EQ(s.orders, (std::vector<OrderSlot>{OrderSlot::to(0), OrderSlot::to(1), OrderSlot::to(0), OrderSlot::to(1),
                                                OrderSlot::to(1)}));
    ASSERT_EQ(s.patterns.size(), 2u);
    // ASSERT ends the test here, so the cell lookup below runs on whole patterns.
    for (const Pattern& p : s.patterns) ASSERT_TRUE(p.is_whole());
    EXPECT_EQ(s.patterns[0], Pattern::empty(64, 1));
    EXPECT_EQ(s.patterns[1].at(5, 0), s3m_cell_to_note_event(f.patterns[0].rows[5][0]));
}

TEST(ExplodeXm, VolumeColumnAndEffects) {
    // 0x10 to 0x50 set the volume, so 0x50 is 64 and 0x51 sets nothing. Above that the low nibble
    // is the operand, scaled by command: panning 8 * 17 = 136, tone portamento 3 * 16 = 48, volume
    // slide 5 as it stands.
    const struct {
        std::uint8_t volume;
        std::uint8_t result_volume;
        VolCmd cmd;
        std::uint8_t value;
    } vols[] = {{0x50, 64, VolCmd::None, 0},
                {0x51, 255, VolCmd::None, 0},
                {0xC8, 255, VolCmd::SetPanning, 136},
                {0xF3, 255, VolCmd::TonePorta, 48},
                {0x65, 255, VolCmd::VolSlideDown, 5}};
    for (const auto& v : vols) {
        const NoteEvent e = xm_cell_to_note_event(xm_parser::XmCell{0, 0, v.volume, 0, 0});
        EXPECT_EQ(e.volume, v.result_volume) << int(v.volume);
        EXPECT_EQ(e.vol_cmd, v.cmd) << int(v.volume);
        EXPECT_EQ(e.vol_val, v.value) << int(v.volume);
    }
    // XM notes count from 1, so 1 becomes 0 and 49 becomes 48; 97 is the key-off and becomes 255.
    EXPECT_EQ(xm_cell_to_note_event({97, 0, 0, 0, 0}).note, 255);
    EXPECT_EQ(xm_cell_to_note_event({1, 0, 0, 0, 0}).note, 0);
    EXPECT_EQ(xm_cell_to_note_event({49, 0, 0, 0, 0}).note, 48);
    // The high nibble of the parameter chooses the effect and the low one is its value: 0x25 is
    // direction 2 with amount 5.
    EXPECT_EQ(xm_cell_to_note_event({0, 0, 0, 33, 0x25}).effect_cmd, EffectCode::ExtraFinePortaDown);
    EXPECT_EQ(xm_cell_to_note_event({0, 0, 0, 33, 0x25}).effect_val, 5);
    // 0x80 is 128 and is capped at 64, the top of the volume range.
    EXPECT_EQ(xm_cell_to_note_event({0, 0, 0, 16, 0x80}).effect_val, 64);
    EXPECT_EQ(xm_cell_to_note_event({0, 0, 0, 10, 0x12}).effect_cmd, EffectCode::VolumeSlide);
    EXPECT_EQ(xm_cell_to_note_event({0, 0, 0, 0, 0}).effect_cmd, EffectCode::None);

    xm_parser::RawXmFile f;
    f.channel_count = 2;
    f.patterns.push_back(xm_parser::empty_xm_pattern(16, 2));
    // The file has one pattern, so order 3 names none. Both such orders share a single added
    // pattern of 64 rows, whatever the length of the file's own.
    f.orders = {0, 3, 3};
    f.bpm = 140;
    // The speed field is wider than a byte; 0x105 comes out as 5.
    f.speed = 0x105;
    f.flags = 1;
    const ParsedSong s = explode_xm(f);
    ASSERT_EQ(s.patterns.size(), 2u);
    EXPECT_EQ(s.patterns[1].num_rows, 64);
    EXPECT_EQ(s.orders[1], s.orders[2]);
    EXPECT_EQ(s.speed, 5);
    EXPECT_EQ(s.rules.slide_table, types::SlideTable::Linear);
    EXPECT_EQ(s.rules.row_delay, types::RowDelay::Stretches);
}

TEST(ExplodeIt, VolumeColumnEffectsAndPans) {
    // Each command has its own range of the volume column: 192 is pan 192 - 128 = 64, 110 is step
    // 5 of the slide from 105 and gives 5 * 4 = 20, 66 is step 1 from 65. Tone portamento runs
    // from 193 (0) to 202 (255), and 125 belongs to no command.
    const struct {
        std::uint8_t volume;
        VolCmd cmd;
        std::uint8_t value;
    } vols[] = {{193, VolCmd::TonePorta, 0}, {202, VolCmd::TonePorta, 255},     {192, VolCmd::SetPanning, 64},
                {125, VolCmd::None, 0},      {110, VolCmd::PitchSlideDown, 20}, {66, VolCmd::FineVolUp, 1}};
    for (const auto& v : vols) {
        const NoteEvent e = it_cell_to_note_event(it_parser::ItCell{0, 0, v.volume, 0, 0});
        EXPECT_EQ(e.vol_cmd, v.cmd) << int(v.volume);
        EXPECT_EQ(e.vol_val, v.value) << int(v.volume);
        EXPECT_EQ(e.volume, 255);
    }
    EXPECT_EQ(it_cell_to_note_event({0, 0, 40, 0, 0}).volume, 40);
    // The same command sets the tempo from 0x20 upwards and slides it below that. The S3M
    // conversion differs: there 0x20 yields nothing.
    EXPECT_EQ(it_cell_to_note_event({0, 0, 255, 20, 0x20}).effect_cmd, EffectCode::SetSpeed);
    EXPECT_EQ(it_cell_to_note_event({0, 0, 255, 20, 0x10}).effect_cmd, EffectCode::TempoSlide);
    EXPECT_EQ(it_cell_to_note_event({0, 0, 255, 19, 0x91}).effect_cmd, EffectCode::SoundControl);
    EXPECT_EQ(it_cell_to_note_event({0, 0, 255, 13, 0x70}).effect_val, 64);
    // 130 is neither a key, which end at 119, nor the cut at 254, and comes out as 0.
    EXPECT_EQ(it_cell_to_note_event({130, 0, 255, 0, 0}).note, 0);
    EXPECT_EQ(it_cell_to_note_event({254, 0, 255, 0, 0}).note, 254);

    it_parser::RawItFile f;
    f.channel_count = 3;
    f.channels = {0, 1, 5};
    // 100 marks surround. The 80 set for channel 5 below is neither that nor within 0 to 64, and
    // ends fully right at 1.0.
    f.channel_pan[0] = 100;
    f.channel_pan[1] = 32;
    f.channel_pan[5] = 0x40 | 0x10;
    f.channel_volume = {};
    f.channel_volume[1] = 32;
    f.flags = 8;
    const ParsedSong s = explode_it(f);
    EXPECT_TRUE(s.channels[0].pan.is_surround());
    EXPECT_EQ(s.channels[1].pan.position(), 0.5f);
    EXPECT_EQ(s.channels[1].volume, 0.5f);
    EXPECT_EQ(s.channels[2].pan.position(), 1.0f);
    EXPECT_EQ(s.rules.slide_table, types::SlideTable::Linear);
}

}  // namespace
