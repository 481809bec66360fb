// The song model's operations on small songs built cell by cell: the MOD explode, the channel
// timeline and effect memory, the channel reading and its rejoin, the instrument partition, the
// extract, the highlight spans, note gathering and the replay gate.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "vantel_dsp/formats/explode.hpp"
#include "vantel_dsp/formats/extract.hpp"
#include "vantel_dsp/formats/highlight.hpp"
#include "vantel_dsp/formats/mod_parser.hpp"
#include "vantel_dsp/formats/partition.hpp"
#include "vantel_dsp/formats/preprocess.hpp"
#include "vantel_dsp/formats/replay.hpp"
#include "vantel_dsp/formats/timeline.hpp"
#include "vantel_dsp/gather_notes.hpp"
#include "vantel_dsp/sample/data.hpp"

namespace {
using namespace vantel_dsp::formats;
using namespace vantel_dsp::formats::explode;
using F = types::TrackerFormat;
namespace song_data = vantel_dsp::song_data;
using timeline::ChannelTimeline;
using timeline::Visit;
using timeline::VisitKind;

// Builds one cell for the grids below. Only the note, instrument and effect are set; volume,
// volume column and global column keep their defaults, so a test that needs them sets them on the
// returned event. Note 48 is C-4, 254 a cut, 255 an off and 0 no note, and cell(0, 0) is an empty
// cell.
NoteEvent cell(std::uint8_t note, std::uint8_t instrument, EffectCode fx = EffectCode::None, std::uint8_t val = 0) {
    NoteEvent e;
    e.note = note;
    e.instrument = instrument;
    e.effect_cmd = fx;
    e.effect_val = val;
    return e;
}

// A song of one pattern per entry of `rows`, each row listing its channels' cells.
ParsedSong song_of(F format, std::vector<std::vector<std::vector<NoteEvent>>> patterns, std::vector<float> pans = {}) {
    ParsedSong s;
    s.rules = types::SongRules::of(format);
    // The width comes from the first row of the first pattern and is then used for every pattern.
    // The inner loop indexes without a bounds check, so each later row must list at least that
    // many cells; extra cells are ignored. An empty song, or one whose first pattern has no rows,
    // gets no channels.
    const std::size_t channels = patterns.empty() || patterns[0].empty() ? 0 : patterns[0][0].size();
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        Pattern p =
            Pattern::empty(static_cast<std::uint16_t>(patterns[k].size()), static_cast<std::uint16_t>(channels));
        for (std::size_t r = 0; r < patterns[k].size(); ++r)
            for (std::size_t c = 0; c < channels; ++c) p.at(r, c) = patterns[k][r][c];
        s.patterns.push_back(std::move(p));
        // Pattern k is played once, at position k. Tests that need a repeat, an empty slot or a
        // missing pattern change the order list afterwards.
        s.orders.push_back(OrderSlot::to(static_cast<std::uint16_t>(k)));
    }
    // Runs after the patterns are stored, because each channel's instrument list is collected from
    // them. A channel without an entry in `pans` sits at the centre, 0.5, and all start at full
    // volume.
    for (std::size_t c = 0; c < channels; ++c)
        s.channels.push_back(ParsedChannel{channel_name(c), collect_used_instruments(s.patterns, c),
                                           ChannelPan{ChannelPan::Placed{c < pans.size() ? pans[c] : 0.5f}}, 1.0f});
    return s;
}

// One hand-built MOD checks several steps of the explode together: equal patterns folded into one,
// row-wide commands spread into the global column, and periods turned into notes.
TEST(ExplodeMod, InterningOrdersGlobalColumnAndPeriods) {
    mod_parser::RawModFile f;
    f.channel_count = 4;
    f.patterns.resize(2);
    for (auto& p : f.patterns) {
        p.channels = 4;
        p.cells.assign(64 * 4, mod_parser::ModCell{});
    }
    // A raw cell reads as period, instrument, effect, parameter. Period 1712 is four times 428 and
    // so two octaves below note 48, at note 24; 1664 lies about 0.49 of a semitone above 1712, so
    // 24 is still the nearest note, but only just.
    f.patterns[0].row(0)[0] = {1664, 1, 0, 0};
    f.patterns[0].row(1)[1] = {0, 0, 0xD, 0x10};
    // Row 1 now holds a pattern break in channel 1 and a position jump in channel 3. The global
    // column has room for one command, and the checks below expect the jump with its value 5
    // there.
    f.patterns[0].row(1)[3] = {0, 0, 0xB, 5};
    f.patterns[0].row(2)[0] = {0, 0, 0xF, 6};
    f.patterns[0].row(3)[2] = {428, 2, 0, 0x37};
    // An exact copy, so interning has to fold patterns 0 and 1 together and point all three order
    // positions at pattern 0.
    f.patterns[1] = f.patterns[0];
    f.orders = {0, 1, 0};
    f.song_length = 3;
    const ParsedSong s = explode_mod(f);
    ASSERT_EQ(s.patterns.size(), 1u);
    EXPECT_EQ(s.orders, (std::vector<OrderSlot>{OrderSlot::to(0), OrderSlot::to(0), OrderSlot::to(0)}));
    const Pattern& p = s.patterns[0];
    EXPECT_EQ(p.at(0, 0).note, 24);
    EXPECT_EQ(p.at(3, 2).note, 48);
    EXPECT_EQ(p.at(3, 2).effect_cmd, EffectCode::Arpeggio);
    // Effect 0 with parameter 0 is no effect, while the same effect number with 0x37 at row 3 is
    // an arpeggio. The parameter decides between them.
    EXPECT_EQ(p.at(0, 0).effect_cmd, EffectCode::None);
    // A song-wide command affects the row and not one channel, so each of the four cells carries
    // it whichever channel it came from.
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(p.at(1, c).global_cmd, EffectCode::PositionJump);
        EXPECT_EQ(p.at(1, c).global_val, 5);
        EXPECT_EQ(p.at(2, c).global_cmd, EffectCode::SetSpeed);
    }
    // Filling the global column does not take the command out of its own cell: channel 1 still
    // shows its break although the jump won the row.
    EXPECT_EQ(p.at(1, 1).effect_cmd, EffectCode::PatternBreak);
    EXPECT_EQ(s.channels[0].instruments, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(s.channels[2].instruments, (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(s.channels[1].name, "Ch 2");
    // Channels 1 and 3 land on opposite sides, following the Amiga's left, right, right, left
    // layout with the sides drawn in to 0.25 and 0.75.
    EXPECT_EQ(s.channels[1].pan.position(), 0.75f);
    EXPECT_EQ(s.channels[3].pan.position(), 0.25f);
    EXPECT_EQ(s.rules, types::SongRules::of(F::MOD));

    // A song length past the table reads the whole table; a length of 0 reads nothing.
    f.orders = {};
    // The length byte can claim more than the 128 entries of the order table. The count is clamped
    // to 128, so nothing is read beyond the table.
    f.song_length = 200;
    EXPECT_EQ(explode_mod(f).orders.size(), 128u);
    f.song_length = 0;
    const ParsedSong none = explode_mod(f);
    // Patterns are reached through the order list, so with no positions none is kept, even though
    // the file still holds two. The channels still exist, with empty instrument lists.
    EXPECT_TRUE(none.orders.empty());
    EXPECT_TRUE(none.patterns.empty());
    EXPECT_TRUE(none.channels[0].instruments.empty());
}

// The song reader looks each period's note up once and keeps it; every twelve-bit period, met
// twice, still reads as the cell conversion reads it alone.
TEST(ExplodeMod, EveryPeriodReadsAsItsCellAlone) {
    mod_parser::RawModFile f;
    f.channel_count = 32;
    f.patterns.resize(4);
    for (std::size_t k = 0; k < f.patterns.size(); ++k) {
        auto& p = f.patterns[k];
        p.channels = 32;
        p.cells.resize(64 * 32);
        // Each pattern has 64 * 32 = 2048 cells. Patterns 0 and 2 hold periods 0 to 2047, patterns
        // 1 and 3 hold 2048 to 4095, so all 4096 twelve-bit values occur exactly twice: once when
        // the lookup is first filled and once when it is reused.
        for (std::size_t i = 0; i < p.cells.size(); ++i)
            p.cells[i] = {static_cast<std::uint16_t>((k % 2) * p.cells.size() + i), 1, 0, 0};
    }
    f.orders = {0, 1, 2, 3};
    f.song_length = 4;
    const ParsedSong s = explode_mod(f);
    ASSERT_EQ(s.orders.size(), 4u);
    for (std::size_t k = 0; k < f.patterns.size(); ++k) {
        // The pattern is found through the order list and not by k, because patterns 0 and 2 have
        // the same cells, as do 1 and 3, and interning may store each pair once.
        const Pattern& got = s.patterns[s.orders[k].ref->index];
        for (std::size_t i = 0; i < f.patterns[k].cells.size(); ++i)
            ASSERT_EQ(got.cells[i], mod_cell_to_note_event(f.patterns[k].cells[i]))
                << "pattern " << k << ", cell " << i;
    }
}

TEST(ExplodeMod, PanParamForSong) {
    // Makes a one-channel pattern with one row per value, so a case is simply the list of SetPan
    // parameters the song uses.
    auto with_pans = [](std::vector<std::uint8_t> values) {
        Pattern p = Pattern::empty(static_cast<std::uint16_t>(values.size()), 1);
        for (std::size_t i = 0; i < values.size(); ++i) p.cells[i] = cell(0, 0, EffectCode::SetPan, values[i]);
        return std::vector<Pattern>{p};
    };
    EXPECT_EQ(pan_param_for_song(F::MOD, {}), PanParam::Full);
    // For MOD the reading is chosen from the values that occur. Low values alone make the command
    // ignored; 0xA4 next to values up to 0x80 still reads as the half range, while 0xC0 shows that
    // the full byte is in use. Without any pan command the answer is the full range.
    EXPECT_EQ(pan_param_for_song(F::MOD, with_pans({0x10, 0x2F})), PanParam::Ignored);
    EXPECT_EQ(pan_param_for_song(F::MOD, with_pans({0x00, 0x40, 0x80, 0xA4})), PanParam::Half);
    EXPECT_EQ(pan_param_for_song(F::MOD, with_pans({0x00, 0x40, 0x80, 0xC0})), PanParam::Full);
    // Outside MOD the format settles it and the values do not: S3M gives the half range with no
    // patterns at all, and IT gives the full range even for a lone 0x10, a low value like those
    // that MOD ignores.
    EXPECT_EQ(pan_param_for_song(F::S3M, {}), PanParam::Half);
    EXPECT_EQ(pan_param_for_song(F::IT, with_pans({0x10})), PanParam::Full);
}

TEST(Timeline, KindsSoundingAndWalk) {
    // Column 0: a bare note before any instrument, a bare instrument, a bare note, a glide,
    // an off, a cut.
    const ParsedSong s = song_of(F::XM, {{{cell(48, 0)},
                                          {cell(0, 3)},
                                          {cell(50, 0)},
                                          {cell(52, 2, EffectCode::TonePorta)},
                                          {cell(255, 0)},
                                          {cell(254, 0)}}});
    // The pattern has a single column, so asking for column 5 as well checks that a column outside
    // the grid yields idle visits and no out-of-range read.
    const auto columns = std::vector<std::size_t>{0, 5};
    ChannelTimeline t(s.orders, s.patterns, columns, F::XM);
    std::vector<Visit> seen;
    std::size_t rows = 0;
    t.walk([&](std::span<const Visit> v, std::span<const std::optional<std::uint8_t>> sounding) {
        ++rows;
        ASSERT_EQ(v.size(), 2u);
        ASSERT_EQ(sounding.size(), 2u);
        EXPECT_EQ(v[1].kind, VisitKind::Idle);  // a column past the pattern reads the empty event
        seen.push_back(v[0]);
    });
    EXPECT_EQ(rows, 6u);
    // The same bare note is idle in row 0 and a strike in row 2, because only by then has row 1
    // made instrument 3 current. A bare instrument changes the current number without striking
    // anything.
    const VisitKind kinds[] = {VisitKind::Idle,  VisitKind::Idle, VisitKind::Strike,
                               VisitKind::Glide, VisitKind::Off,  VisitKind::Cut};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(seen[i].kind, kinds[i]) << i;
    EXPECT_EQ(seen[2].instrument, 3);
    // The glide names instrument 2, which becomes current, but the voice it bends is still
    // instrument 3. Current and sounding are therefore separate state and can differ for many
    // rows.
    EXPECT_EQ(seen[3].current, 2);
    EXPECT_EQ(seen[4].sounding, 3);  // the glide keeps what sounds
    // A visit reports what was sounding when the cell was met, before the cell took effect. The
    // cut's visit therefore still says 3, and only the timeline's own state after the walk shows
    // silence.
    EXPECT_EQ(seen[5].sounding, 3);  // an off leaves it sounding
    EXPECT_EQ(t.sounding()[0], std::nullopt);

    // Empty slots, missing patterns and zero-row patterns walk nothing.
    ParsedSong empty = s;
    // Three ways for a position to have no rows: an empty slot, an index past the pattern list,
    // and pattern 1, which is appended next with zero rows. The callback must not run for any of
    // them.
    empty.orders = {OrderSlot{}, OrderSlot::to(9)};
    empty.patterns.push_back(Pattern::empty(0, 1));
    empty.orders.push_back(OrderSlot::to(1));
    ChannelTimeline e(empty.orders, empty.patterns, columns, F::XM);
    int calls = 0;
    e.walk([&](auto, auto) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(Timeline, HeldWalkIsTheWalkWithoutItsEmptyCells) {
    // Strikes, a volume-only cell, a slide that the memory keeps, a channel-volume command, a
    // bare instrument mid-note and a cut, over columns walked out of order and one past the
    // pattern; the second pattern is narrower and wholly empty in its last row.
    NoteEvent quiet;
    // A cell with a volume and nothing else still counts as held. Skipping it would lose a volume
    // change, so emptiness cannot be judged from note, instrument and effect alone.
    quiet.volume = 20;
    const ParsedSong s = song_of(F::IT, {{{cell(48, 1), cell(0, 0), cell(50, 2, EffectCode::VolumeSlide, 0x20)},
                                          {quiet, cell(0, 2), cell(0, 0, EffectCode::SetChannelVolume, 30)},
                                          {cell(0, 0), cell(0, 0), cell(0, 0)},
                                          {cell(254, 0), cell(52, 1, EffectCode::TonePorta, 4), cell(0, 0)}},
                                         {{cell(0, 0, EffectCode::VolumeSlide, 0), cell(49, 2), cell(0, 0)},
                                          {cell(0, 0), cell(0, 0), cell(0, 0)}}});
    // The song builder makes all patterns equally wide, so the narrow one is put in by hand with
    // only columns 0 and 1. Requested column 2 then lies inside pattern 0 but outside pattern 1,
    // and column 4 lies outside both.
    ParsedSong narrow = s;
    narrow.patterns[1] = Pattern::empty(2, 2);
    for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t c = 0; c < 2; ++c) narrow.patterns[1].at(r, c) = s.patterns[1].at(r, c);
    narrow.orders.push_back(OrderSlot::to(0));
    const auto columns = std::vector<std::size_t>{2, 0, 4, 1};
    ChannelTimeline all(narrow.orders, narrow.patterns, columns, F::IT);
    std::vector<std::vector<Visit>> rows;
    std::vector<std::vector<std::optional<std::uint8_t>>> sounding;
    // The full walk, filtered here by hand, is the reference. Visits and sounding states are
    // copied out because the spans are only views handed to the callback.
    all.walk([&](std::span<const Visit> v, std::span<const std::optional<std::uint8_t>> after) {
        rows.emplace_back();
        for (const Visit& x : v)
            if (!x.event.is_empty()) rows.back().push_back(x);
        sounding.emplace_back(after.begin(), after.end());
    });
    // A fresh timeline over the same song, so that effect memory, faders and sounding state start
    // from nothing, as they did for the reference walk.
    ChannelTimeline held(narrow.orders, narrow.patterns, columns, F::IT);
    std::size_t r = 0, cells = 0;
    held.walk_held([&](std::span<const Visit> v, std::span<const std::optional<std::uint8_t>> after) {
        // Stops before `rows[r]` would be read out of range, should the held walk hand on more
        // rows than the full one.
        ASSERT_LT(r, rows.size());
        SCOPED_TRACE(r);
        ASSERT_EQ(v.size(), rows[r].size());
        for (std::size_t k = 0; k < v.size(); ++k) {
            const Visit &a = v[k], &b = rows[r][k];
            EXPECT_EQ(std::tie(a.position, a.pattern, a.row, a.index, a.column, a.kind, a.instrument),
                      std::tie(b.position, b.pattern, b.row, b.index, b.column, b.kind, b.instrument));
            // The carried state must match too. Skipping an empty cell is allowed only because
            // such a cell changes neither the memory, the fader, the current instrument nor what
            // sounds.
            EXPECT_EQ(std::tie(a.fader, a.memory, a.event, a.current, a.sounding),
                      std::tie(b.fader, b.memory, b.event, b.current, b.sounding));
        }
        // The visits are filtered but the sounding state is not: it still has one entry for each
        // of the four requested columns, so a callback can see voices ringing through a row
        // without cells.
        EXPECT_TRUE(std::ranges::equal(after, sounding[r]));
        cells += v.size();
        ++r;
    });
    EXPECT_EQ(r, rows.size());  // a row of empty cells is still handed on, with no visits
    // The orders are 0, 1, 0, giving 4 + 2 + 4 = 10 rows. Pattern 0 holds 2 + 3 + 0 + 2 = 7 cells
    // and pattern 1 holds 2, among them a volume slide with parameter 0, so 7 + 2 + 7 = 16.
    EXPECT_EQ(r, 10u);
    EXPECT_EQ(cells, 16u);
}

TEST(Timeline, EffectMemoryAndFader) {
    using timeline::EffectMemory;
    using timeline::Fader;
    EffectMemory m;
    // An extended command and a pitch slide in the volume column both carry non-zero values, yet
    // neither touches a memory field, so the memory must still equal a new one.
    NoteEvent e = cell(0, 0, EffectCode::Extended, 0xD3);
    e.vol_cmd = VolCmd::PitchSlideUp;
    e.vol_val = 5;
    m.apply(e, F::IT);
    EXPECT_EQ(m, EffectMemory{});
    // In S3M a high nibble of E makes 0xE5 an extra fine slide, which is not remembered here; 0x1C
    // is an ordinary slide and is. XM has no such split in this command, so the same 0xE5 is
    // stored whole.
    m.apply(cell(0, 0, EffectCode::PortaUp, 0xE5), F::S3M);
    EXPECT_EQ(m.porta_up, 0);
    m.apply(cell(0, 0, EffectCode::PortaUp, 0x1C), F::S3M);
    EXPECT_EQ(m.porta_up, 0x1C);
    m.apply(cell(0, 0, EffectCode::PortaUp, 0xE5), F::XM);
    EXPECT_EQ(m.porta_up, 0xE5);
    EffectMemory it;
    // IT remembers a volume slide only if its nibbles make sense together. 0x23 has two non-zero
    // nibbles and no F, so it is dropped; 0x0F is kept as a plain slide and 0xF3 as a fine one.
    // S3M keeps 0x23.
    it.apply(cell(0, 0, EffectCode::VolumeSlide, 0x23), F::IT);
    EXPECT_EQ(it.volume_slide, 0);
    it.apply(cell(0, 0, EffectCode::VolumeSlide, 0x0F), F::IT);
    EXPECT_EQ(it.volume_slide, 0x0F);
    it.apply(cell(0, 0, EffectCode::VolumeSlide, 0xF3), F::IT);
    EXPECT_EQ(it.volume_slide, 0xF3);
    EffectMemory s3m;
    s3m.apply(cell(0, 0, EffectCode::VolumeSlide, 0x23), F::S3M);
    EXPECT_EQ(s3m.volume_slide, 0x23);

    EffectMemory v;
    // Speed and depth are remembered separately. 0x53 stores speed 5 and depth 3; 0x40 then
    // replaces the speed with 4, and its zero nibble leaves the depth at 3.
    v.apply(cell(0, 0, EffectCode::Vibrato, 0x53), F::XM);
    v.apply(cell(0, 0, EffectCode::Vibrato, 0x40), F::XM);
    EXPECT_EQ(v.vibrato_speed, 4);
    EXPECT_EQ(v.vibrato_depth, 3);
    EffectMemory w;
    w.apply(cell(0, 0, EffectCode::Vibrato, 0x53), F::XM);
    // Resolving fills each zero nibble from the memory by itself: with 5 and 3 stored, 0x00
    // becomes 0x53 and 0x07 becomes 0x57.
    EXPECT_EQ(w.resolve(cell(0, 0, EffectCode::Vibrato, 0x00), F::XM).effect_val, 0x53);
    EXPECT_EQ(w.resolve(cell(0, 0, EffectCode::Vibrato, 0x07), F::XM).effect_val, 0x57);
    EffectMemory slide;
    slide.volume_slide = 0x04;
    EXPECT_EQ(slide.resolve(cell(0, 0, EffectCode::VolumeSlide, 0), F::S3M).effect_val, 0x04);
    // A zero volume slide recalls in S3M but not in MOD, so the stored 0x04 must not leak into the
    // MOD reading.
    EXPECT_EQ(slide.resolve(cell(0, 0, EffectCode::VolumeSlide, 0), F::MOD).effect_val, 0x00);

    // Channel volume runs from 0 to 64. 0x40 is the top and is taken; 0x41 is out of range and
    // leaves the fader as it was. After a slide the fader is marked as sliding and no longer holds
    // a fixed number, whatever the level or parameter was.
    EXPECT_EQ(Fader{}.after(EffectCode::SetChannelVolume, 0x40), Fader::fixed(64));
    EXPECT_EQ(Fader{}.after(EffectCode::SetChannelVolume, 0x41), Fader{});
    EXPECT_EQ(Fader::fixed(3).after(EffectCode::ChannelVolumeSlide, 0), Fader::sliding());
}

// A cell with no parameters leaves every memory as it is, and one with neither a volume-column
// command nor an effect recalls nothing, whatever the memory holds: the walk takes both without
// reading the memory.
TEST(Timeline, EffectMemoryIdleCells) {
    using timeline::EffectMemory;
    EffectMemory full;
    // Each field gets a different value, so a recall that reads the wrong field shows up as a
    // wrong number.
    full.porta_up = 1, full.porta_down = 2, full.tone_porta = 3, full.volume_slide = 4, full.sample_offset = 5;
    full.vibrato_speed = 6, full.vibrato_depth = 7, full.tremolo_speed = 8, full.tremolo_depth = 9;
    full.tremor = 10, full.retrig = 11;
    for (const F format : {F::MOD, F::S3M, F::XM, F::IT}) {
        // Crosses every effect with every volume command, parameters at zero, on both an empty and
        // a full memory. The loops stop at SoundControl and PitchSlideUp, so an enumerator placed
        // after either one is not covered until the bound moves.
        for (int fx = 0; fx <= static_cast<int>(EffectCode::SoundControl); ++fx)
            for (int vol = 0; vol <= static_cast<int>(VolCmd::PitchSlideUp); ++vol) {
                NoteEvent e = cell(48, 1, static_cast<EffectCode>(fx), 0);
                e.vol_cmd = static_cast<VolCmd>(vol);
                for (EffectMemory m : {EffectMemory{}, full}) {
                    const EffectMemory before = m;
                    m.apply(e, format);
                    EXPECT_EQ(m, before) << fx << " " << vol;
                }
            }
        NoteEvent plain = cell(48, 1);
        plain.volume = 20;
        // A parameter without its command, such as 9 in the volume column or 0x40 in the effect
        // column, comes back unchanged. This is what lets the walk skip the memory by looking at
        // the two commands alone.
        for (const std::uint8_t v : {0, 9})
            for (const std::uint8_t p : {0, 0x40}) {
                plain.vol_val = v, plain.effect_val = p;
                EXPECT_EQ(full.recall(plain, format), (EffectMemory::Recalled{v, p}));
                EXPECT_EQ(full.resolve(plain, format), plain);
            }
        // A command with a zero parameter still recalls.
        EXPECT_EQ(full.recall(cell(48, 1, EffectCode::TonePorta, 0), format).effect_val, 3);
        // The same for the volume column: the command is set and its value left at zero, so the
        // answer 7 can only have come from the remembered vibrato depth.
        NoteEvent depth = cell(48, 1);
        depth.vol_cmd = VolCmd::VibratoDepth;
        EXPECT_EQ(full.recall(depth, format).vol_val, 7);
    }
}

TEST(Preprocess, TracksOfChannels) {
    // Channels playing [3], [1, 2], [1] and [2, 5] at one pan.
    const ParsedSong s = song_of(F::XM, {{{cell(48, 3), cell(48, 1), cell(48, 1), cell(48, 2)},
                                          {cell(0, 0), cell(48, 2), cell(0, 0), cell(48, 5)}}});
    const auto merged = preprocess::preprocess(s);
    std::vector<std::vector<std::uint8_t>> order;
    for (const auto& t : merged.tracks) order.push_back(t.instruments.list());
    // Tracks are ordered by how many instruments they hold and then by the numbers themselves: {1}
    // and {3} come before {1, 2} and {2, 5}, although the channel playing 3 comes first in the
    // song.
    EXPECT_EQ(order, (std::vector<std::vector<std::uint8_t>>{{1}, {3}, {1, 2}, {2, 5}}));

    // Equal instruments at pans 0.25 and 0.75 stay apart, ordered by pan key; a surround and a
    // centred channel share a track.
    ParsedSong pans =
        song_of(F::XM, {{{cell(48, 1), cell(48, 1), cell(48, 2), cell(48, 2)}}}, {0.75f, 0.25f, 0.5f, 0.5f});
    // The pan list can only place a channel at a number, so surround is set afterwards. Channels 2
    // and 3 play the same instrument, and a surround channel counts as centred when tracks are
    // formed, so they share one.
    pans.channels[2].pan = ChannelPan{ChannelPan::Surround{}};
    const auto p = preprocess::preprocess(pans);
    ASSERT_EQ(p.tracks.size(), 3u);
    // Channel 1 at 0.25 comes before channel 0 at 0.75: with equal instruments the pan decides the
    // order, and the channel number does not.
    EXPECT_EQ(p.tracks[0].lanes[0].source_channel, 1u);
    EXPECT_EQ(p.tracks[1].lanes[0].source_channel, 0u);
    ASSERT_EQ(p.tracks[2].lanes.size(), 2u);
    EXPECT_EQ(p.tracks[2].lanes[0].default_pan, 0.5f);

    // A channel without instruments rides along only with a song-wide effect.
    const ParsedSong carriers =
        song_of(F::XM, {{{cell(48, 1), cell(0, 0, EffectCode::PatternBreak, 0), cell(0, 0, EffectCode::SetSpeed, 0),
                          cell(0, 0, EffectCode::Extended, 0xE0)}}});
    const auto c = preprocess::preprocess(carriers);
    ASSERT_EQ(c.tracks.size(), 1u);
    // Only the pattern break rides along. Parameter 0 still means something for a break, which
    // goes to row 0, whereas a speed of 0 and a pattern delay of 0 do nothing, so channels 2 and 3
    // are left out.
    ASSERT_EQ(c.tracks[0].lanes.size(), 2u);
    EXPECT_EQ(c.tracks[0].lanes[1].source_channel, 1u);
    // A carrier needs a track to ride on. With no channel playing an instrument there is none, and
    // the result is empty.
    const ParsedSong bare = song_of(F::XM, {{{cell(0, 0, EffectCode::PatternBreak, 0)}}});
    EXPECT_TRUE(preprocess::preprocess(bare).tracks.empty());

    // The count an instrument cut weighs its groups against is the number of tracks cut here,
    // with the carriers riding along and the surround channel sharing the centred one's track.
    for (const ParsedSong* song : std::initializer_list<const ParsedSong*>{&s, &pans, &carriers, &bare})
        EXPECT_EQ(preprocess::track_count(*song), preprocess::preprocess(*song).tracks.size());
}

TEST(Rejoin, FailuresAndChannels) {
    using merged_song::TrackColumns;
    using preprocess::rejoin;
    // Turns the outcome into text, so a case that unexpectedly joins fails with "joined" against
    // the expected message and the error is never read from a success.
    auto message = [](const std::vector<TrackColumns>& tracks) {
        auto r = rejoin(tracks, F::IT);
        return r ? std::string("joined") : r.error().message();
    };
    EXPECT_EQ(message({}), "the song has no tracks");
    const std::vector<OrderSlot> orders{OrderSlot::to(0)}, other{OrderSlot::to(0), OrderSlot{}};
    const std::vector<Pattern> one{Pattern::empty(4, 1)}, two{Pattern::empty(4, 1), Pattern::empty(4, 1)},
        short_rows{Pattern::empty(3, 1)};
    // A lane's first number is its source channel, and the last two are its pan and volume. Lane 3
    // has values of its own so that the successful join below can show them arriving at channel 3.
    const std::vector<song_data::LaneInfo> lane0{{0, 0, 0.5f, 1.0f}}, lane3{{3, 0, 0.25f, 0.5f}},
        lane2{{2, 0, 0.5f, 1.0f}};
    // The second track differs in its order list and also in its pattern count. The order list is
    // compared first, so that is the difference reported.
    EXPECT_EQ(message({{orders, one, lane0}, {other, two, lane3}}), "track 1 carries a different order list");
    EXPECT_EQ(message({{orders, one, lane0}, {orders, two, lane3}}), "track 1 holds 2 patterns against 1");
    EXPECT_EQ(message({{orders, one, lane0}, {orders, short_rows, lane3}}),
              "track 1 reads pattern 0 as 3 rows against 4");
    EXPECT_EQ(message({{orders, one, lane2}, {orders, one, lane2}}), "two lanes name source channel 2");

    auto joined = rejoin(std::vector<TrackColumns>{{orders, one, lane0}, {orders, one, lane3}}, F::S3M);
    ASSERT_TRUE(joined);
    // The highest source channel named is 3, so the joined song has four channels. Channels 1 and
    // 2 come from no lane and are filled in with a default name and centre pan, which keeps
    // channel 3 at its own number.
    ASSERT_EQ(joined->channels.size(), 4u);
    EXPECT_EQ(joined->channels[1].name, "Ch 2");
    EXPECT_EQ(joined->channels[1].pan.position(), 0.5f);
    EXPECT_EQ(joined->channels[3].pan.position(), 0.25f);
    EXPECT_EQ(joined->channels[3].volume, 0.5f);
    EXPECT_EQ(joined->rules, types::SongRules::of(F::S3M));
    EXPECT_EQ(joined->patterns[0].num_channels, 4);
}

// A graph over two one-shot instruments of `frames` frames taking turns in one column.
partition::InstrumentGraph turns(int swaps, std::size_t frames = 1000) {
    std::vector<std::vector<NoteEvent>> rows;
    // One row more than the number of swaps, because a swap lies between two strikes: turns(4)
    // strikes 1, 2, 1, 2, 1.
    for (int i = 0; i <= swaps; ++i) rows.push_back({cell(48, static_cast<std::uint8_t>(1 + i % 2))});
    const ParsedSong s = song_of(F::IT, {rows});
    const auto columns = ChannelTimeline::columns_in_order(1);
    // Every entry has the same shape, so both instruments look alike and differ only in when they
    // play.
    const std::vector<vantel_dsp::gather::SampleShape> shapes(3, {frames, false});
    return partition::InstrumentGraph::build(ChannelTimeline(s.orders, s.patterns, columns, F::IT), shapes);
}

TEST(Partition, GraphAndMerges) {
    const auto g = turns(4);
    EXPECT_EQ(g.instruments(), (std::vector<std::uint8_t>{1, 2}));
    // A weight counts how often a column changes from one instrument to the other, in either
    // direction, so the order of the arguments does not matter. A pair the graph does not know
    // weighs 0.
    EXPECT_EQ(g.weight(2, 1), 4u);
    EXPECT_EQ(g.weight(1, 2), 4u);
    EXPECT_EQ(g.weight(5, 5), 0u);
    EXPECT_EQ(g.facts(1)->shape().first, vantel_dsp::gather::InstrumentShape::Hit);
    EXPECT_EQ(g.facts(1)->register_note(), 48);
    // Two hits of peak 1 that swap 4 times: 1 + 0.08 + 0.05 = 1.13 > 0, they merge.
    const auto merged = partition::partition(g, 2, {});
    ASSERT_TRUE(merged.groups);
    EXPECT_EQ(merged.groups->size(), 1u);
    EXPECT_EQ((*merged.groups)[0].instruments, (std::vector<std::uint8_t>{1, 2}));
    // Cuts count the swaps that cross between groups. With both instruments in one group, none of
    // the four swaps crosses.
    EXPECT_EQ(merged.cuts(g), 0u);
    // Not fewer than the present tracks: declined.
    EXPECT_FALSE(partition::partition(g, 1, {}).groups);
    // Nothing struck: declined.
    EXPECT_FALSE(partition::partition(partition::InstrumentGraph{}, 5, {}).groups);
}

TEST(Partition, CrowdingKeepsBusyClustersApart) {
    // Two instruments sounding five columns each at the same row end swap once: m = 10,
    // P - Qi - Qj = 50, the crowding term alone takes 2.5.
    std::vector<NoteEvent> strike_row, swap_row;
    for (int c = 0; c < 10; ++c) strike_row.push_back(cell(48, c < 5 ? 1 : 2));
    // Only column 0 changes, from instrument 1 to 2. The first row sounds 5 and 5 columns, the
    // second 4 and 6, which is why the peaks below are 5 and 6 while the columns in use stay at
    // 10.
    for (int c = 0; c < 10; ++c) swap_row.push_back(c == 0 ? cell(48, 2) : NoteEvent{});
    const ParsedSong s = song_of(F::IT, {{strike_row, swap_row}});
    const auto columns = ChannelTimeline::columns_in_order(10);
    const auto g = partition::InstrumentGraph::build(ChannelTimeline(s.orders, s.patterns, columns, F::IT), {});
    EXPECT_EQ(g.facts(1)->peak, 5u);
    EXPECT_EQ(g.facts(2)->peak, 6u);
    // m = 10, P - Qi - Qj = 100 - 25 - 36: the one swap cannot pay for the voices.
    const auto apart = partition::partition(g, 3, {});
    ASSERT_TRUE(apart.groups);
    EXPECT_EQ(apart.groups->size(), 2u);
    EXPECT_EQ(apart.cuts(g), 1u);

    // However well it scores, a merge that needs 33 voices at once is never made.
    std::vector<NoteEvent> halves, swap;
    // Both rows sound 34 columns at once, 17 + 17 and then 16 + 18, so a merged group would need
    // 34 voices, past the limit of 32, though each instrument alone stays within it.
    for (int c = 0; c < 34; ++c) halves.push_back(cell(48, c < 17 ? 1 : 2));
    for (int c = 0; c < 34; ++c) swap.push_back(c == 0 ? cell(48, 2) : NoteEvent{});
    const ParsedSong h = song_of(F::IT, {{halves, swap}});
    const auto hc = ChannelTimeline::columns_in_order(34);
    const auto hg = partition::InstrumentGraph::build(ChannelTimeline(h.orders, h.patterns, hc, F::IT), {});
    const auto unmerged = partition::partition(hg, 40, {0.0, 0.02, 0.0});
    ASSERT_TRUE(unmerged.groups);
    EXPECT_EQ(unmerged.groups->size(), 2u);

    // 33 columns sounding one instrument at once: declined before any merging.
    std::vector<NoteEvent> wide(33, cell(48, 1));
    const ParsedSong w = song_of(F::IT, {{wide}});
    const auto wc = ChannelTimeline::columns_in_order(33);
    EXPECT_FALSE(partition::partition(
                     partition::InstrumentGraph::build(ChannelTimeline(w.orders, w.patterns, wc, F::IT), {}), 40, {})
                     .groups);
}

// Two instruments that swap often over rows of the counts given, each row {count of 1, count of 2}
// (0: not sounding), played in the order given.
partition::InstrumentGraph swapping_over(const std::vector<std::pair<int, int>>& rows) {
    partition::InstrumentGraph g;
    for (std::uint8_t i : {1, 2}) {
        auto& f = g.all_facts[i];
        // Equal pitches and equal samples, together with 1000 swaps, make the pair score strongly
        // for merging. Only the voice limit can then keep the two apart.
        f.pitches = {{48, 1}};
        f.sample = {1000, false};
    }
    g.swaps[{1, 2}] = 1000;
    for (const auto& [a, b] : rows) {
        // An instrument that does not sound in a row gets no entry at all, so a row may add two
        // entries, one or none.
        if (a > 0) g.row_counts.emplace_back(1, static_cast<std::uint8_t>(a));
        if (b > 0) g.row_counts.emplace_back(2, static_cast<std::uint8_t>(b));
        g.row_ends.push_back(static_cast<std::uint32_t>(g.row_counts.size()));
        for (std::uint8_t i : {1, 2}) {
            const int n = i == 1 ? a : b;
            auto& f = g.all_facts[i];
            // The peak must agree with the row counts, so it is raised row by row to the largest
            // count seen for that instrument.
            f.peak = std::max<std::size_t>(f.peak, static_cast<std::size_t>(n));
        }
    }
    return g;
}

TEST(Partition, EveryDistinctRowCountsHoweverOftenAnotherRepeats) {
    // A crowded row heard once among thousands of quiet ones (143 distinct, each heard over and
    // again) keeps the two apart, wherever it lies and whether it shares its instruments or its
    // first count with a quiet row.
    std::vector<std::pair<int, int>> quiet;
    // The first count runs from 1 to 13 and the second from 0 to 10, which gives 13 * 11 = 143
    // pairs, and the largest needs 23 voices. No quiet row comes near the limit of 32.
    for (int k = 0; k < 2000; ++k) quiet.emplace_back(1 + k % 13, k % 11);
    // Works on a copy, so each case adds its one extra row to the same quiet list.
    const auto with = [&](std::size_t at, std::pair<int, int> row) {
        auto rows = quiet;
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), row);
        return rows;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> rows;
        std::size_t groups;
    };
    // The extra rows sit on either side of the limit: 17 + 17 = 34, 16 + 17 = 33 and 1 + 32 = 33
    // all exceed 32 and force two groups, while {0, 32} needs exactly 32 and still merges.
    // Position 100 lies within the first 143 distinct rows, position 1001 among the repeats.
    const Case cases[] = {
        {"quiet rows only", quiet, 1},
        {"crowded row last", with(quiet.size(), {17, 17}), 2},
        {"crowded row first", with(0, {17, 17}), 2},
        {"crowded row amid the first hearings", with(100, {16, 17}), 2},
        {"crowded row amid repeats", with(1001, {16, 17}), 2},
        {"a quiet row's first count, crowded by the second", with(700, {1, 32}), 2},
        {"a row of one instrument as crowded as both", with(9, {0, 32}), 1},
    };
    for (const Case& c : cases) {
        const auto p = partition::partition(swapping_over(c.rows), 3, {});
        ASSERT_TRUE(p.groups) << c.what;
        EXPECT_EQ(p.groups->size(), c.groups) << c.what;
    }
}

TEST(Partition, DisagreementOfRegisters) {
    partition::InstrumentFacts a, b, c;
    a.pitches = {{48, 1}, {60, 1}};
    b.pitches = {{60, 2}};
    c.pitches = {{90, 1}};
    // Facts `a` has one strike each at 48 and 60; on such a tie the register note is the lower
    // one.
    EXPECT_EQ(a.register_note(), 48);
    EXPECT_EQ(b.register_note(), 60);
    EXPECT_DOUBLE_EQ(partition::disagreement(a, b), 0.5);
    EXPECT_DOUBLE_EQ(partition::disagreement(b, c), 1.0);
}

TEST(Extract, ChannelChangingGroupLeavesACut) {
    // Channel 0 plays instrument 1, then 2 (another group) with a note delay, then 1 again.
    const ParsedSong s = song_of(F::IT, {{{cell(48, 1), cell(60, 2)},
                                          {cell(50, 2, EffectCode::Extended, 0xD2), cell(0, 0)},
                                          {cell(52, 0), cell(0, 0)}}});
    // The groups are written by hand so the extract is tested without the partition. Channel 0 is
    // listed under both, because it plays instrument 1 and later instrument 2.
    const partition::Groups groups{{{1}, 1, {0}}, {{2}, 1, {0, 1}}};
    const auto e = extract::extract(s, groups);
    ASSERT_EQ(e.song.tracks.size(), 2u);
    const auto& first = e.song.tracks[0];
    ASSERT_EQ(first.patterns.size(), 1u);
    // Instrument 1 would ring on in its own track, since the note that ended it in the channel now
    // lies in the other track. A cut is written where that note stood, with the same delay of two
    // ticks, so the voice ends when the new one starts and not at the head of the row.
    EXPECT_EQ(first.patterns[0].at(1, 0).note, note_cut);
    EXPECT_EQ(first.patterns[0].at(1, 0).effect_val, 0xD2);
    EXPECT_EQ(e.tally.cuts_written, 1u);
    const auto& second = e.song.tracks[1];
    // Channel 1's note 60 is still sounding when channel 0 strikes 50, so the two need a lane
    // each.
    ASSERT_EQ(second.lanes.size(), 2u);
    // The bare note after the change strikes instrument 2 on its new lane, with the number written in.
    EXPECT_EQ(e.tally.cells_seen, 4u);
    EXPECT_EQ(e.tally.cells_moved, 4u);
    EXPECT_EQ(e.song.tracks[1].orders.size(), 1u);
}

TEST(Extract, ARepeatedPatternSharesAGridOnlyWhenCutAlike) {
    // Pattern 1 is a bare note, played after instrument 1, after instrument 2 and then again: the
    // two groups' tracks each cut it into a different grid the second time and the same grid the
    // third, and a pattern's empty grid is the one every empty grid of its size shares.
    ParsedSong s = song_of(F::IT, {{{cell(48, 1)}}, {{cell(50, 0)}}, {{cell(48, 2)}}});
    // Pattern 1 is a bare note, so it sounds with whatever instrument is current: 1 at the second
    // position, 2 at the fourth and fifth.
    s.orders = {OrderSlot::to(0), OrderSlot::to(1), OrderSlot::to(2), OrderSlot::to(1), OrderSlot::to(1)};
    const auto e = extract::extract(s, {{{1}, 1, {0}}, {{2}, 1, {0}}});
    ASSERT_EQ(e.song.tracks.size(), 2u);
    auto indices = [](const merged_song::MergedTrack& t) {
        std::vector<int> out;
        // An empty order slot shows as -1, so it cannot be mistaken for pattern 0.
        for (const auto& o : t.orders) out.push_back(o.ref ? o.ref->index : -1);
        return out;
    };
    const auto& ones = e.song.tracks[0];
    // For instrument 1 the five positions give its strike, the bare note, a cut where instrument 2
    // takes over, and then twice nothing. The last two are the same empty grid and share index 3.
    EXPECT_EQ(indices(ones), (std::vector<int>{0, 1, 2, 3, 3}));
    ASSERT_EQ(ones.patterns.size(), 4u);
    EXPECT_EQ(ones.patterns[1].at(0, 0).note, 50);
    EXPECT_EQ(ones.patterns[2].at(0, 0).note, note_cut);
    EXPECT_TRUE(ones.patterns[3].at(0, 0).is_empty());
    const auto& twos = e.song.tracks[1];
    // For instrument 2 the first two positions are empty and share grid 0, the third is its
    // strike, and the last two are the bare note in grid 2. Sharing depends on the cells that come
    // out and not on the pattern they came from.
    EXPECT_EQ(indices(twos), (std::vector<int>{0, 0, 1, 2, 2}));
    ASSERT_EQ(twos.patterns.size(), 3u);
    EXPECT_TRUE(twos.patterns[0].at(0, 0).is_empty());
    EXPECT_EQ(twos.patterns[2].at(0, 0).note, 50);
}

TEST(Extract, GlobalCellsFindAFreeLane) {
    // Channel 1 plays nothing but holds a pattern break.
    const ParsedSong s =
        song_of(F::XM, {{{cell(48, 1, EffectCode::Vibrato, 0x44), cell(0, 0, EffectCode::PatternBreak, 0)},
                         {cell(0, 0), cell(0, 0, EffectCode::PositionJump, 0)}}});
    // Channel 1 belongs to no group, but dropping its commands would change how the whole song
    // plays, so they have to be placed in the one track there is.
    const auto e = extract::extract(s, {{{1}, 1, {0}}});
    ASSERT_EQ(e.song.tracks.size(), 1u);
    const auto& t = e.song.tracks[0];
    ASSERT_EQ(t.lanes.size(), 2u);  // row 0's lane 0 effect column is taken: a lane is opened
    EXPECT_EQ(t.patterns[0].at(0, 1).effect_cmd, EffectCode::PatternBreak);
    // In row 1 the first lane's effect column is free, so the jump goes there and the lane opened
    // for the break is not needed again. That leaves one new lane and one command off the first
    // lane in the tally.
    EXPECT_EQ(t.patterns[0].at(1, 0).effect_cmd, EffectCode::PositionJump);
    EXPECT_EQ(e.tally.global_cells, 2u);
    EXPECT_EQ(e.tally.globals_new_lanes, 1u);
    EXPECT_EQ(e.tally.globals_off_first_lane, 1u);
    EXPECT_EQ(e.tally.lanes_over_peak, 1u);
    EXPECT_EQ(t.lanes[1].source_channel, 0u);  // a lane no channel held takes the group's first column
}

TEST(Extract, LanesSharedByChannelsKeepEachChannelsVolume) {
    // One instrument, two channels taking turns on one lane: each note must sound at the initial
    // volume of the channel that played it, whichever channel gave the lane its own volume.
    const std::vector<std::vector<NoteEvent>> rows{{cell(48, 1), cell(0, 0)},
                                                   {cell(note_cut, 0), cell(0, 0)},
                                                   {cell(0, 0), cell(50, 1)},
                                                   {cell(0, 0), cell(note_cut, 0)},
                                                   {cell(52, 1), cell(0, 0)}};
    // The lane may take its own volume from either channel, so both unequal orders are tried,
    // along with a pair that needs no correction.
    for (const auto& [first, second] : {std::pair{1.0f, 0.0f}, std::pair{0.0f, 1.0f}, std::pair{0.5f, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "channel volumes " << first << ", " << second);
        ParsedSong s = song_of(F::IT, {rows});
        s.channels[0].volume = first;
        s.channels[1].volume = second;
        const auto e = extract::extract(s, {{{1}, 1, {0, 1}}});
        ASSERT_EQ(e.song.tracks.size(), 1u);
        const auto& t = e.song.tracks[0];
        ASSERT_EQ(t.lanes.size(), 1u);
        ASSERT_EQ(t.patterns.size(), 1u);
        // The level the lane plays each struck note at, as the tracker reads the lane.
        std::vector<int> heard;
        // Follows the lane as a player would: start from its own volume in steps of 64 and change
        // it at each channel volume command. The command is read before the note of the same row,
        // so a restoring command written beside a note already applies to that note.
        int level = static_cast<int>(std::lround(t.lanes[0].default_volume * 64.0f));
        for (std::size_t r = 0; r < t.patterns[0].num_rows; ++r) {
            const NoteEvent& c = t.patterns[0].at(r, 0);
            if (c.effect_cmd == EffectCode::SetChannelVolume) level = c.effect_val;
            // Counts struck notes only; cuts, offs and empty cells fall outside 1 to 119.
            if (c.note >= 1 && c.note <= 119) heard.push_back(level);
        }
        const int a = static_cast<int>(std::lround(first * 64.0f)), b = static_cast<int>(std::lround(second * 64.0f));
        // The notes come from channels 0, 1 and 0 in turn. With volumes 1.0 and 0.0 the levels
        // heard must be 64, 0, 64, whichever of the two the lane started with.
        EXPECT_EQ(heard, (std::vector<int>{a, b, a}));
        // Channels of one volume need nothing written.
        if (first == second) {
            EXPECT_EQ(e.tally.volumes_restored, 0u);
        }
    }
}

TEST(Extract, RecallsWrittenAndUnwritable) {
    // Two channels of one group; channel 1's slide recalls its own memory onto lane 0.
    const ParsedSong s =
        song_of(F::S3M, {{{cell(48, 1, EffectCode::VolumeSlide, 0x02), cell(48, 1, EffectCode::VolumeSlide, 0x05)},
                          {cell(254, 0), cell(0, 0)},
                          {cell(0, 0), cell(0, 0, EffectCode::VolumeSlide, 0)}}});
    const auto e = extract::extract(s, {{{1}, 2, {0, 1}}});
    // No parameter had to be written out: the zero slide already finds the value it needs in the
    // lane it ends up on.
    EXPECT_EQ(e.tally.recalls_written, 0u);
    // A MOD zero slide is no recall at all.
    ParsedSong mod = s;
    mod.rules = types::SongRules::of(F::MOD);
    EXPECT_EQ(extract::extract(mod, {{{1}, 2, {0, 1}}}).tally.recalls_written, 0u);
}

TEST(Recut, RefusesWithoutAGain) {
    // Two channels with one instrument each, sounding together and never swapping. That is already
    // one track per instrument, so regrouping has nothing to win.
    const ParsedSong s = song_of(F::IT, {{{cell(48, 1), cell(60, 2)}}});
    const auto channels = preprocess::preprocess(s);
    std::vector<merged_song::TrackColumns> views;
    for (const auto& t : channels.tracks) views.push_back(merged_song::TrackColumns::of(t));
    auto r = extract::recut(views, F::IT, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "no grouping of these instruments beats the tracks it has");
    auto none = extract::recut({}, F::IT, {});
    ASSERT_FALSE(none);
    // The recut rejoins the tracks before it groups them, so an empty list reports the rejoin's
    // own error.
    EXPECT_EQ(none.error().message(), "the song has no tracks");
    // Cutting by instrument does not fail when no grouping wins: it falls back to the channel
    // tracks, where the recut returns an error.
    EXPECT_EQ(extract::cut(extract::TrackAxis::Instrument, s, {}), channels);
}

TEST(Cut, OneWalkGivesWhatTheGroupingAndTheExtractGiveApart) {
    // Empty rows between the cells, an empty order slot and a pattern played twice, cuts, a note
    // delay, a glide, globals, channel volumes and instruments changing group within a channel.
    ParsedSong mixed = song_of(
        F::IT,
        {{{cell(48, 1), cell(60, 3), {}},
          {{}, {}, {}},
          {cell(50, 2), cell(0, 0, EffectCode::PatternBreak, 0), cell(52, 1)},
          {{}, cell(note_cut, 0), {}},
          {cell(48, 1, EffectCode::VolumeSlide, 0x02), {}, {}},
          {{}, {}, {}}},
         {{cell(50, 2, EffectCode::Extended, 0xD2), cell(62, 3), cell(0, 0, EffectCode::SetChannelVolume, 0x20)},
          {{}, {}, {}},
          {cell(48, 1, EffectCode::TonePorta, 0x10), cell(note_off, 0), cell(49, 2)},
          {cell(0, 1, EffectCode::VolumeSlide, 0), {}, {}}}},
        {0.25f, 0.5f, 0.75f});
    // The repeat of pattern 0 starts from a different state than its first playing, because
    // pattern 1 has changed current instruments and memories in between. A cut that reused its
    // first result for the pattern without checking would differ here.
    mixed.orders = {OrderSlot::to(0), OrderSlot::empty(), OrderSlot::to(1), OrderSlot::to(0)};
    mixed.channels[2].volume = 0.5f;
    const ParsedSong globals =
        song_of(F::XM, {{{cell(48, 1, EffectCode::Vibrato, 0x44), cell(0, 0, EffectCode::PatternBreak, 0)},
                         {cell(50, 2), cell(0, 0, EffectCode::PositionJump, 0)},
                         {cell(0, 0), cell(52, 1)},
                         {cell(48, 1), cell(0, 0)}}});
    const ParsedSong changing = song_of(F::IT, {{{cell(48, 1), cell(60, 2)},
                                                 {cell(50, 2, EffectCode::Extended, 0xD2), cell(0, 0)},
                                                 {cell(0, 0), cell(0, 0)},
                                                 {cell(52, 0), cell(0, 0)}}});
    const std::vector<vantel_dsp::gather::SampleShape> shapes(4, {1000, false});
    for (const auto& [name, song] :
         {std::pair<const char*, const ParsedSong*>{"mixed", &mixed}, {"globals", &globals}, {"changing", &changing}}) {
        SCOPED_TRACE(name);
        const auto channels = preprocess::preprocess(*song);
        const auto groups = extract::into_groups(*song, channels.tracks.size(), shapes);
        // Without a grouping the combined cut would hand back the channel tracks, and the
        // comparison below would no longer concern the extract, so each song has to yield groups.
        ASSERT_TRUE(groups);
        EXPECT_EQ(extract::cut(extract::TrackAxis::Instrument, *song, shapes), extract::extract(*song, *groups).song);

        std::vector<merged_song::TrackColumns> views;
        for (const auto& t : channels.tracks) views.push_back(merged_song::TrackColumns::of(t));
        // The second half starts from tracks and not from the song: the separate path rejoins,
        // groups and extracts, and the recut must give the same tracks and the same tally in one
        // call.
        const auto joined = preprocess::rejoin(views, song->rules.format);
        ASSERT_TRUE(joined);
        const auto regrouped = extract::into_groups(*joined, views.size(), shapes);
        ASSERT_TRUE(regrouped);
        const auto apart = extract::extract(*joined, *regrouped);
        const auto recut = extract::recut(views, song->rules.format, shapes);
        ASSERT_TRUE(recut);
        EXPECT_EQ(recut->tracks, apart.song.tracks);
        EXPECT_EQ(recut->tally, apart.tally);
    }
}

TEST(Highlight, Spans) {
    using namespace vantel_dsp::formats::highlight;
    // Flattens the spans to pairs of text and kind, so a failure prints both. The effect class is
    // not included and is checked separately where it matters.
    auto texts = [](const Spans& s) {
        std::vector<std::pair<std::string, SpanKind>> out;
        for (const auto& span : s.view()) out.emplace_back(std::string(span.text.view()), span.kind);
        return out;
    };
    using K = SpanKind;
    using V = std::vector<std::pair<std::string, SpanKind>>;
    EXPECT_EQ(texts(note_span(0)), (V{{"---", K::Empty}}));
    EXPECT_EQ(texts(note_span(48)), (V{{"C-4", K::Note}}));
    // Notes run from 1 to 119, so 120 is the first number that is neither a note nor an action.
    EXPECT_EQ(texts(note_span(120)), (V{{"???", K::Invalid}}));
    EXPECT_EQ(texts(note_span(254)), (V{{"^^^", K::NoteAction}}));
    EXPECT_EQ(texts(instrument_span(10)), (V{{"0A", K::Instrument}}));
    NoteEvent v;
    v.volume = 64;
    EXPECT_EQ(texts(volume_spans(v, F::XM)), (V{{"40", K::Volume}}));
    // The volume of 64 is still set, but a volume-column command takes its place in the display.
    // Its value is shown in decimal, 32, whereas a plain volume is shown in hex, 64 as 40.
    v.vol_cmd = VolCmd::SetPanning;
    v.vol_val = 32;
    EXPECT_EQ(texts(volume_spans(v, F::IT)), (V{{"p", K::Command}, {"32", K::Value}}));
    EXPECT_EQ(volume_spans(v, F::IT).view()[0].cls, EffectClass::Panning);
    // A command the format has no letter for shows a question mark but keeps its parameter, so the
    // cell's content stays readable.
    EXPECT_EQ(texts(effect_spans(EffectCode::Tremor, 0x12, F::MOD)), (V{{"?12", K::Invalid}}));
    EXPECT_EQ(texts(effect_spans(EffectCode::SoundControl, 0x91, F::IT)), (V{{"S91", K::Invalid}}));
    // The same byte 0xF3 splits in S3M, where the F marks a fine slide, and stays one value in XM,
    // where this command has no fine form.
    EXPECT_EQ(texts(effect_spans(EffectCode::PortaUp, 0xF3, F::S3M)),
              (V{{"F", K::Command}, {"F", K::Fine}, {"3", K::Value}}));
    EXPECT_EQ(texts(effect_spans(EffectCode::PortaUp, 0xF3, F::XM)), (V{{"1", K::Command}, {"F3", K::Value}}));
    EXPECT_EQ(texts(effect_spans(EffectCode::PanningSlide, 0xF0, F::IT)),
              (V{{"P", K::Command}, {"F", K::Fine}, {"0", K::Value}}));
    // For a volume slide 0xF0 is an ordinary slide up by 15, because a fine slide needs the other
    // nibble non-zero. The panning slide just above marks its F as fine even with a zero beside
    // it.
    EXPECT_EQ(texts(effect_spans(EffectCode::VolumeSlide, 0xF0, F::IT)), (V{{"D", K::Command}, {"F0", K::Value}}));
    // Inert marks a parameter that does nothing: a zero slide in MOD, which has no memory for it,
    // and further down 0x34 in IT, whose two nibbles contradict each other.
    EXPECT_EQ(texts(effect_spans(EffectCode::VolumeSlide, 0x00, F::MOD)), (V{{"A", K::Command}, {"00", K::Inert}}));
    EXPECT_EQ(texts(effect_spans(EffectCode::VolumeSlide, 0x3F, F::S3M)),
              (V{{"D", K::Command}, {"3", K::Value}, {"F", K::Fine}}));
    EXPECT_EQ(texts(effect_spans(EffectCode::VolumeSlide, 0x34, F::IT)), (V{{"D", K::Command}, {"34", K::Inert}}));
    // Each vibrato nibble is judged alone: 4 sets the speed, and the 0 is marked as a recall of
    // the remembered depth.
    EXPECT_EQ(texts(effect_spans(EffectCode::Vibrato, 0x40, F::XM)),
              (V{{"4", K::Command}, {"4", K::Value}, {"0", K::Recall}}));
    // Extended commands are stored in the MOD and XM numbering, where 6 is the pattern loop. S3M
    // writes that as SB, so the letter shown differs from the nibble stored; 9, a few lines below,
    // has no S command and shows a question mark.
    EXPECT_EQ(texts(effect_spans(EffectCode::Extended, 0x63, F::S3M)), (V{{"SB", K::Command}, {"3", K::Value}}));
    EXPECT_EQ(effect_spans(EffectCode::Extended, 0x63, F::S3M).view()[0].cls, EffectClass::Transport);
    EXPECT_EQ(texts(effect_spans(EffectCode::Extended, 0x93, F::IT)), (V{{"S?3", K::Invalid}}));
    EXPECT_EQ(texts(effect_spans(EffectCode::ExtraFinePortaDown, 0x25, F::XM)),
              (V{{"X2", K::Command}, {"5", K::Value}}));
    EXPECT_EQ(texts(effect_spans(EffectCode::None, 0x25, F::XM)), (V{{"...", K::Empty}}));
}

// Wraps a song as one track with a lane for each channel. Every lane gets centre pan and full
// volume, so pans and volumes set on the song do not carry over.
vantel_dsp::song_data::SequencerPatternData track_song(const ParsedSong& s) {
    vantel_dsp::song_data::SequencerPatternData d;
    d.patterns = s.patterns;
    d.sequence = s.orders;
    for (std::size_t c = 0; c < s.channels.size(); ++c) d.lanes.push_back({c, c, 0.5f, 1.0f});
    d.format = s.rules.format;
    return d;
}

// Only the frame count is filled in, which is enough for the tests below to tell one sample from
// another and to size it.
vantel_dsp::sample::slot_table::Slot slot_with(std::uint64_t frames) {
    auto data = std::make_shared<vantel_dsp::sample::data::SampleData>();
    data->frames = frames;
    return vantel_dsp::sample::slot_table::Slot::make("s", data);
}

TEST(Gather, SurveyObjections) {
    using vantel_dsp::gather::Objection;
    // Instrument 1: nine strikes at one pitch, one at another; 2: a volume slide; 3: no slot.
    std::vector<std::vector<NoteEvent>> rows;
    for (int i = 0; i < 9; ++i) rows.push_back({cell(48, 1), cell(0, 0)});
    rows.push_back({cell(50, 1), cell(48, 2, EffectCode::VolumeSlide, 1)});
    rows.push_back({cell(0, 0), cell(48, 3)});
    const auto song = track_song(song_of(F::IT, {rows}));
    vantel_dsp::sample::slot_table::SlotTable table;
    // Slots are looked up by instrument number, so slot 0 is just filler ahead of instruments 1
    // and 2, and instrument 3 finds nothing.
    table.slots = {slot_with(0), slot_with(4000), slot_with(4000)};
    const auto c = vantel_dsp::gather::survey(song, table);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].strikes, 10u);
    // Nine of the ten strikes are at note 48. The single strike at 50 is not enough to turn a hit
    // into a pitched instrument.
    EXPECT_EQ(c[0].shape, vantel_dsp::gather::InstrumentShape::Hit);
    EXPECT_EQ(c[0].objection, std::nullopt);
    EXPECT_EQ(c[1].objection, Objection::Expressive);
    EXPECT_EQ(c[2].objection, Objection::NoSample);
    // Without a sample to measure, the instrument is not taken for a hit, even though its one
    // strike gives it only one pitch.
    EXPECT_EQ(c[2].shape, vantel_dsp::gather::InstrumentShape::Pitched);
    EXPECT_FALSE(vantel_dsp::gather::has_muted_positions(song));
    auto muted = song;
    muted.sequence[0].ref->muted = true;
    EXPECT_TRUE(vantel_dsp::gather::has_muted_positions(muted));
}

TEST(Gather, KitFromTwoSources) {
    // Both rows give up instrument 4; the first row's pattern is 4 rows, the second's 2.
    auto a =
        track_song(song_of(F::IT, {{{cell(48, 4, EffectCode::None, 0)}, {cell(0, 0)}, {cell(50, 5)}, {cell(0, 0)}}}));
    // Puts a song-wide speed change on the very cell that gives up its note, so the test can show
    // which side keeps it.
    a.patterns[0].at(0, 0).global_cmd = EffectCode::SetSpeed;
    a.patterns[0].at(0, 0).global_val = 3;
    const auto b = track_song(song_of(F::IT, {{{cell(52, 4)}, {cell(0, 0)}}}));
    // A source pairs the slots it gives up with a pointer to its song, so `a` and `b` have to
    // outlive the call.
    const std::vector<vantel_dsp::gather::Source> sources{{{{4, slot_with(300)}}, &a}, {{{4, slot_with(900)}}, &b}};
    const auto g = vantel_dsp::gather::gather(sources);
    ASSERT_EQ(g.kit_slots.slots.size(), 1u);
    // Both sources use number 4 but with different samples. The kit has one pad for it and keeps
    // the first source's sample of 300 frames.
    EXPECT_EQ(g.kit_slots.slots[0].sample->frames, 300u);
    ASSERT_EQ(g.kit.sequence.size(), 1u);
    const Pattern& kit = g.kit.patterns[0];
    // The kit takes the longer pattern's 4 rows. Both strikes fall on row 0 and must both sound,
    // so it needs two channels.
    EXPECT_EQ(kit.num_rows, 4);
    EXPECT_EQ(kit.num_channels, 2);
    EXPECT_EQ(kit.at(0, 0).note, 48);
    // The speed change stays with the stripped song and is not copied into the kit; taking it
    // along would leave it in two places.
    EXPECT_EQ(kit.at(0, 0).global_cmd, EffectCode::None);
    EXPECT_EQ(kit.at(0, 1).note, 52);
    EXPECT_EQ(g.merged_strikes, 1u);
    EXPECT_EQ(std::get<vantel_dsp::song_data::LaneMeanings::Instrument>(g.kit.lane_meaning).pads.pads,
              (std::vector<std::uint8_t>{4}));
    ASSERT_EQ(g.stripped.size(), 2u);
    EXPECT_EQ(g.stripped[0].patterns[0].at(0, 0).note, 0);
    EXPECT_EQ(g.stripped[0].patterns[0].at(0, 0).global_cmd, EffectCode::SetSpeed);
    // Only the given-up instrument is removed: instrument 5 keeps its note in the same column.
    EXPECT_EQ(g.stripped[0].patterns[0].at(2, 0).note, 50);
}

TEST(ReplayGate, IdenticalReadingsAreClean) {
    const ParsedSong s =
        song_of(F::XM, {{{cell(48, 1), cell(60, 2)}, {cell(0, 0, EffectCode::Vibrato, 0x44), cell(0, 0)}}});
    const auto gate = replay::replay_gate(s, preprocess::preprocess(s));
    EXPECT_TRUE(gate.is_clean());
    // The two strikes are the voices, and the events are those strikes plus the vibrato on the
    // first one.
    EXPECT_EQ(gate.voices, 2u);
    EXPECT_EQ(gate.events, 3u);
    EXPECT_TRUE(gate.losses.empty());
}

TEST(ReplayGate, LostExtraAndRecall) {
    const ParsedSong s =
        song_of(F::XM, {{{cell(48, 1, EffectCode::Vibrato, 0x46)}, {cell(0, 0, EffectCode::Vibrato, 0x00)}}});
    merged_song::MergedSong m = preprocess::preprocess(s);
    // The song's 0x00 recalls the 0x46 of the row before, while the track now spells out 0x47. The
    // voices still match and only a resolved parameter differs, so the gate reports a recall and
    // stays clean.
    m.tracks[0].patterns[0].at(1, 0).effect_val = 0x47;
    auto gate = replay::replay_gate(s, m);
    EXPECT_TRUE(gate.is_clean());
    ASSERT_EQ(gate.count(replay::Class::Recall), 1u);
    EXPECT_EQ(gate.losses[0].message, "Vibrato recalls 46 against 47");
    EXPECT_EQ(gate.losses[0].at.display(), "ord 0 row 1 tick 0");

    // The note itself now differs, so the two voices cannot be paired. The song's 48 counts as
    // lost and the track's 50 as extra, and either reading makes the song sound different.
    m.tracks[0].patterns[0].at(0, 0).note = 50;
    gate = replay::replay_gate(s, m);
    EXPECT_EQ(gate.count(replay::Class::LostVoice), 1u);
    EXPECT_EQ(gate.count(replay::Class::ExtraVoice), 1u);
    EXPECT_FALSE(gate.is_clean());

    // A cut the extract writes at a group change, where the channel lets the voice ring on.
    const ParsedSong rings = song_of(F::XM, {{{cell(48, 1)}, {cell(0, 0)}, {cell(0, 0)}}});
    merged_song::MergedSong cut = preprocess::preprocess(rings);
    // The cut ends the voice at row 1, where the song lets it ring through row 2. That is reported
    // twice, as the cut and as the moved end, and neither makes the gate unclean.
    cut.tracks[0].patterns[0].at(1, 0) = cell(254, 0);
    gate = replay::replay_gate(rings, cut);
    EXPECT_EQ(gate.count(replay::Class::GroupCut), 1u);
    EXPECT_EQ(gate.count(replay::Class::MovedEnd), 1u);
    EXPECT_TRUE(gate.is_clean());
    // An event the channel voice still has after that cut is dropped: unclean.
    const ParsedSong goes_on = song_of(F::XM, {{{cell(48, 1)}, {cell(0, 0)}, {cell(0, 0, EffectCode::Vibrato, 0x12)}}});
    // The tracks are the ones cut from the ringing song. That song matches this one except for the
    // vibrato at row 2, which therefore has no counterpart in the tracks.
    gate = replay::replay_gate(goes_on, cut);
    EXPECT_EQ(gate.count(replay::Class::Changed), 1u);
    EXPECT_FALSE(gate.is_clean());
}

}  // namespace
