// The row and tick work of the tracker's effect column and volume column, per format and slide
// table, and the instruments' automatic vibrato.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "vantel_dsp/modules/data/tracker_effects.hpp"

namespace {
using namespace vantel_dsp::modules::tracker_sequencer;
using E = EffectCode;
using V = VolCmd;
using F = TrackerFormat;
using vantel_dsp::formats::types::Ft2Waveform;
using vantel_dsp::formats::types::ItWaveform;
using vantel_dsp::formats::types::VibratoShapes;

// Pitches are in octaves, so a semitone is a twelfth. Linear slides below are written in 768ths of
// an octave, which makes 64 units a semitone.
constexpr float kSemitone = 1.0f / 12.0f;
constexpr float kTol = 1e-6f;

// One lane of a song in one format, with the row and tick calls the sequencer makes.
struct Lane {
    EffectLane lane = EffectLane::fresh(1.0f, 0.5f);
    EffectContext ctx;
    E effect = E::None;
    std::uint8_t effect_value = 0;
    V vol = V::None;
    std::uint8_t vol_value = 0;
    std::uint8_t t = 0;

    explicit Lane(F format, std::optional<SlideTable> table = std::nullopt) {
        ctx.format = format;
        // Without an explicit table, XM and IT slide in linear pitch units, while MOD and S3M
        // slide in periods.
        ctx.slide_table = table.value_or(format == F::XM || format == F::IT ? SlideTable::Linear : SlideTable::Period);
        ctx.pan_command_scale = format == F::S3M ? 1 : 0;
    }
    // Plays the row itself. begin_row must come first because it clears offsets left by the
    // previous row. The volume column then runs before the effect column, and both commands are
    // stored so that tick() can continue them. The returned requests come from the effect column.
    LaneRequests row(E code, std::uint8_t value, V vc = V::None, std::uint8_t vv = 0) {
        begin_row(lane);
        vol = vc;
        vol_value = vv;
        vol_cmd_row(lane, ctx, vc, vv);
        const LaneRequests r = effect_row(lane, ctx, code, value);
        effect = code;
        effect_value = value;
        // Tick numbers start again on each row, so the first tick() call after it is tick 1.
        t = 0;
        return r;
    }
    // The count goes up before the effect runs, since commands such as retrigger and note cut
    // compare their value with it. On ticks the effect column goes before the volume column, the
    // reverse of the row.
    LaneRequests tick() {
        ++t;
        const LaneRequests r = effect_tick(lane, ctx, effect, effect_value, t);
        vol_cmd_tick(lane, ctx, vol, vol_value);
        return r;
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }
};

TEST(TrackerEffects, PitchSlidesPerTableAndFormat) {
    {
        Lane l(F::XM);
        // A plain slide waits for the ticks. Its value counts four units each: 0x10 is 16, and 16
        // x 4 / 768 is one semitone per tick.
        l.row(E::PortaUp, 0x10);
        EXPECT_FLOAT_EQ(l.lane.output_pitch, 0.0f);
        l.tick();
        EXPECT_NEAR(l.lane.output_pitch, kSemitone, kTol);
        l.tick();
        EXPECT_NEAR(l.lane.output_pitch, 2 * kSemitone, kTol);
        // The slide moves the base pitch along with the output, so it lasts beyond the row.
        EXPECT_NEAR(l.lane.base_pitch, 2 * kSemitone, kTol);
    }
    {
        // Period units: the slide acts on the period the slide reference and base pitch give.
        Lane l(F::MOD);
        l.row(E::PortaUp, 1);
        l.tick();
        // This is the period at base pitch 0 with the default slide reference. A value of 1 takes
        // 4 off it, which raises the pitch by about 0.0114 octaves.
        const double p = 508.9806;
        EXPECT_NEAR(l.lane.output_pitch, -std::log2((p - 4.0) / p), 1e-6);
        const float after_one = l.lane.base_pitch;
        l.tick();
        // The second step starts from the period the first one reached. Equal period steps
        // therefore give slightly larger pitch steps as the pitch rises.
        const double p1 = p * std::exp2(-static_cast<double>(after_one));
        EXPECT_NEAR(l.lane.output_pitch, after_one - std::log2((p1 - 4.0) / p1), 1e-6);
    }
    {
        // A period slide never passes period 1.
        Lane l(F::MOD);
        // 255 x 4 = 1020 is more than the whole period, so the first tick already reaches the
        // limit. Period 1 lies log2(508.98), almost 9 octaves, above the start.
        l.row(E::PortaUp, 0xFF);
        l.ticks(4);
        EXPECT_NEAR(l.lane.output_pitch, std::log2(508.9806), 1e-4);
    }
    {
        // XM keeps its two memories apart; the other formats share them.
        Lane xm(F::XM);
        xm.row(E::PortaUp, 0x08);
        // A value of 0 repeats the remembered one. XM has no downward slide stored yet and stays
        // put, while IT reuses the 8 from the upward slide and goes down by 8 x 4 = 32 units.
        xm.row(E::PortaDown, 0x00);
        xm.tick();
        EXPECT_NEAR(xm.lane.output_pitch, 0.0f, kTol);
        Lane it(F::IT);
        it.row(E::PortaUp, 0x08);
        it.row(E::PortaDown, 0x00);
        it.tick();
        EXPECT_NEAR(it.lane.output_pitch, -32.0f / 768, kTol);
    }
    {
        // S3M and IT fine and extra-fine forms slide once at the row.
        Lane fine(F::IT);
        // A high digit of F is a fine slide, where 3 counts 3 x 4 = 12 units. A high digit of E,
        // below, is an extra-fine slide, where 3 counts just 3 units.
        fine.row(E::PortaUp, 0xF3);
        EXPECT_NEAR(fine.lane.output_pitch, 12.0f / 768, kTol);
        fine.ticks(3);
        EXPECT_NEAR(fine.lane.output_pitch, 12.0f / 768, kTol);
        Lane extra(F::IT);
        extra.row(E::PortaDown, 0xE3);
        extra.ticks(2);
        EXPECT_NEAR(extra.lane.output_pitch, -3.0f / 768, kTol);
        // XM reads 0xF3 as a plain slide value.
        Lane xm(F::XM);
        xm.row(E::PortaUp, 0xF3);
        EXPECT_FLOAT_EQ(xm.lane.output_pitch, 0.0f);
    }
    {
        Lane l(F::XM);
        // The high digit picks the subcommand and the low digit is its value, so 4 gives 4 x 4 =
        // 16 units up. The extra-fine slide after it takes 4 units back, leaving 12.
        l.row(E::Extended, 0x14);  // fine porta up
        EXPECT_NEAR(l.lane.output_pitch, 16.0f / 768, kTol);
        l.row(E::ExtraFinePortaDown, 0x04);
        EXPECT_NEAR(l.lane.output_pitch, 12.0f / 768, kTol);
        l.ticks(2);
        EXPECT_NEAR(l.lane.output_pitch, 12.0f / 768, kTol);
    }
}

TEST(TrackerEffects, VolumeSlidesPerFormat) {
    struct Case {
        F format;
        std::optional<std::uint8_t> before;  // an earlier row's value
        std::uint8_t value;
        float at_row;    // in 64ths
        float per_tick;  // in 64ths
    };
    // The high digit slides up and the low digit down. With both set, S3M takes the low digit, MOD
    // the high one, and IT neither. In S3M and IT an F beside a non-zero digit makes a fine slide
    // at the row: 0x4F is up 4 and 0xF3 is down 3. A value of 0 repeats the earlier value in XM
    // and S3M but does nothing in MOD.
    const Case cases[] = {
        {F::S3M, {}, 0x0F, 0, -15},
        {F::S3M, {}, 0xF0, 0, 15},
        {F::S3M, {}, 0xFF, 15, 0},
        {F::S3M, {}, 0x82, 0, -2},
        {F::IT, {}, 0x82, 0, 0},
        {F::S3M, {}, 0x80, 0, 8},
        {F::IT, {}, 0x4F, 4, 0},
        {F::IT, {}, 0xF3, -3, 0},
        {F::XM, {}, 0x30, 0, 3},
        {F::XM, {}, 0x05, 0, -5},
        {F::MOD, {}, 0x52, 0, 5},
        {F::MOD, 0x02, 0x00, 0, 0},
        {F::XM, 0x02, 0x00, 0, -2},
        {F::S3M, 0xF2, 0x00, -2, 0},
        // IT ignores both digits set and keeps the earlier slide for a later value of 0.
        {F::IT, 0x03, 0x82, 0, 0},
    };
    for (const Case& c : cases) {
        Lane l(c.format);
        if (c.before) l.row(E::VolumeSlide, *c.before);
        // Set after the earlier row, because a fine slide there, such as 0xF2, has already changed
        // the volume.
        l.lane.volume = 0.5f;
        l.row(E::VolumeSlide, c.value);
        const std::string what =
            "format " + std::to_string(static_cast<int>(c.format)) + " value " + std::to_string(c.value);
        EXPECT_NEAR(l.lane.volume, 0.5f + c.at_row / 64, kTol) << what;
        l.tick();
        EXPECT_NEAR(l.lane.volume, 0.5f + (c.at_row + c.per_tick) / 64, kTol) << what;
    }
    {
        Lane it(F::IT);
        it.row(E::VolumeSlide, 0x03);
        // The refused 0x82 must not replace the stored 0x03, which the value of 0 two lines down
        // repeats.
        it.row(E::VolumeSlide, 0x82);
        it.lane.volume = 0.5f;
        it.row(E::VolumeSlide, 0x00);
        it.tick();
        EXPECT_NEAR(it.lane.volume, 0.5f - 3.0f / 64, kTol);
    }
    {
        Lane l(F::XM);
        l.lane.volume = 0.9f;
        // Each tick adds 15/64, so 0.9 passes full volume on the first tick and is held at 1.
        l.row(E::VolumeSlide, 0xF0);
        l.ticks(3);
        EXPECT_FLOAT_EQ(l.lane.volume, 1.0f);
    }
}

TEST(TrackerEffects, CombinedSlidesKeepTheirPitchWorkWithAFineValue) {
    {
        Lane l(F::S3M);
        l.lane.volume = 0.5f;
        l.lane.porta_target_set = true;
        l.lane.porta_target = 1.0f;
        // This row stores the portamento speed. The combined command below has no room for one, as
        // its value belongs to the volume slide, so it takes the speed from memory.
        l.row(E::TonePorta, 0x10);
        l.row(E::TonePortaVolSlide, 0xF2);  // fine down 2
        EXPECT_NEAR(l.lane.volume, 0.5f - 2.0f / 64, kTol);
        const float before = l.lane.output_pitch;
        l.tick();
        EXPECT_GT(l.lane.output_pitch, before);
        EXPECT_NEAR(l.lane.volume, 0.5f - 2.0f / 64, kTol);
    }
    {
        Lane l(F::IT);
        l.lane.volume = 0.5f;
        // The high digit is the speed and the low digit the depth: the position moves by 8 a tick
        // and the wave is scaled by 4. The combined rows below reuse both.
        l.row(E::Vibrato, 0x84);
        l.row(E::VibratoVolSlide, 0x2F);  // fine up 2
        EXPECT_NEAR(l.lane.volume, 0.5f + 2.0f / 64, kTol);
        l.tick();
        EXPECT_NEAR(l.lane.vibrato_offset, 4 * vibrato_sine(8) * kVibratoScale, kTol);
        EXPECT_NEAR(l.lane.volume, 0.5f + 2.0f / 64, kTol);
        // A per-tick value slides at every tick beside the vibrato.
        l.row(E::VibratoVolSlide, 0x20);
        l.tick();
        // The fine slide gave 2/64 at its row and this tick adds another 2/64. The vibrato
        // meanwhile goes on from position 8 to 16 without starting again.
        EXPECT_NEAR(l.lane.volume, 0.5f + 4.0f / 64, kTol);
        EXPECT_NEAR(l.lane.vibrato_offset, 4 * vibrato_sine(16) * kVibratoScale, kTol);
    }
}

TEST(TrackerEffects, TonePortamentoAndGlissando) {
    for (F format : {F::MOD, F::XM}) {
        Lane l(format, SlideTable::Linear);
        l.lane.porta_target_set = true;
        // The target is 192 units away and two ticks would cover 256, so the second one stops at
        // the target exactly.
        l.lane.porta_target = 3 * kSemitone;
        l.row(E::TonePorta, 0x20);  // 128/768 per tick: past the target in two ticks
        l.tick();
        EXPECT_NEAR(l.lane.output_pitch, 128.0f / 768, kTol);
        l.tick();
        EXPECT_FLOAT_EQ(l.lane.output_pitch, 3 * kSemitone);
        EXPECT_FLOAT_EQ(l.lane.base_pitch, 3 * kSemitone);
        // MOD drops the target on arrival, while XM keeps it set.
        EXPECT_EQ(l.lane.porta_target_set, format != F::MOD);
        // Once there, a later portamento row without a note does nothing more.
        l.row(E::TonePorta, 0x00);
        l.ticks(3);
        EXPECT_FLOAT_EQ(l.lane.output_pitch, 3 * kSemitone);
    }
    {
        Lane l(F::XM);
        l.lane.porta_target_set = true;
        // The direction comes from the target and not from the command: this one lies below, so
        // the pitch falls by 8 x 4 = 32 units.
        l.lane.porta_target = -1.0f;
        l.row(E::TonePorta, 0x08);
        l.tick();
        EXPECT_NEAR(l.lane.output_pitch, -32.0f / 768, kTol);
    }
    {
        // Below half a semitone per tick the rounded pitch never moves.
        Lane l(F::XM);
        l.row(E::Extended, 0x31);
        EXPECT_TRUE(l.lane.glissando);
        l.lane.porta_target_set = true;
        l.lane.porta_target = 1.0f;
        // 2 x 4 = 8 units a tick rounds back to 0 because a semitone is 64. The rounded pitch is
        // the start of the next tick, so the small steps do not add up.
        l.row(E::TonePorta, 0x02);
        l.ticks(8);
        EXPECT_FLOAT_EQ(l.lane.output_pitch, 0.0f);
        // Above it the pitch moves in whole semitones.
        l.row(E::TonePorta, 0x30);  // 192/768 = 3 semitones a tick
        l.tick();
        EXPECT_NEAR(l.lane.output_pitch, 3 * kSemitone, kTol);
        l.row(E::Extended, 0x30);
        EXPECT_FALSE(l.lane.glissando);
    }
    {
        // A pitch slide carries a set target along.
        Lane l(F::XM);
        l.lane.porta_target_set = true;
        l.lane.porta_target = 1.0f;
        l.row(E::PortaUp, 0x10);
        l.tick();
        // The target becomes the pitch just reached, 1/12, and is not shifted by the same amount,
        // which would have given 1 + 1/12.
        EXPECT_NEAR(l.lane.porta_target, kSemitone, kTol);
    }
}

TEST(TrackerEffects, StartNoteResetsTheModulations) {
    Lane s3m(F::S3M);
    // Three ticks at speed 4 move the vibrato position to 12, so the 0 expected after the note
    // start shows a real reset.
    s3m.row(E::Vibrato, 0x44);
    s3m.ticks(3);
    s3m.lane.panbrello_offset = 0.3f;
    start_note(s3m.lane, s3m.ctx, 0.25f, 400.0f);
    EXPECT_EQ(s3m.lane.memory.vibrato_position, 0);
    EXPECT_FLOAT_EQ(s3m.lane.panbrello_offset, 0.0f);
    EXPECT_FLOAT_EQ(s3m.lane.base_pitch, 0.25f);
    EXPECT_FLOAT_EQ(s3m.lane.output_pitch, 0.25f);
    EXPECT_FLOAT_EQ(s3m.lane.slide_reference, 400.0f);
    // Starting a note leaves a portamento target set in S3M but not in XM.
    EXPECT_TRUE(s3m.lane.porta_target_set);
    Lane xm(F::XM);
    start_note(xm.lane, xm.ctx, 0.25f, 400.0f);
    EXPECT_FALSE(xm.lane.porta_target_set);
}

TEST(TrackerEffects, Arpeggio) {
    {
        Lane l(F::XM);
        // The ticks cycle through the two digits and the base pitch: tick 1 adds 3 semitones, tick
        // 2 adds 7, tick 3 adds none, and tick 4 is like tick 1.
        l.row(E::Arpeggio, 0x37);
        std::vector<float> seen;
        for (int i = 0; i < 4; ++i) {
            l.tick();
            seen.push_back(l.lane.output_pitch);
        }
        EXPECT_NEAR(seen[0], 3 * kSemitone, kTol);
        EXPECT_NEAR(seen[1], 7 * kSemitone, kTol);
        EXPECT_NEAR(seen[2], 0.0f, kTol);
        EXPECT_NEAR(seen[3], 3 * kSemitone, kTol);
        // The next row ends the arpeggio at the base pitch; XM's 000 leaves it off.
        l.row(E::Arpeggio, 0x00);
        l.tick();
        EXPECT_FLOAT_EQ(l.lane.output_pitch, 0.0f);
    }
    {
        // S3M takes its semitones from the period table and repeats them for a value of 0.
        Lane l(F::S3M);
        l.row(E::Arpeggio, 0x4C);
        l.row(E::Arpeggio, 0x00);
        l.tick();
        // The sum is about 0.3363 octaves, a little over the exact 4/12 for four semitones. Twelve
        // semitones on the next tick come to a full octave.
        EXPECT_NEAR(l.lane.output_pitch, -1.413674f + 1.75f, kTol);
        l.tick();
        EXPECT_NEAR(l.lane.output_pitch, 1.0f, kTol);
    }
}

TEST(TrackerEffects, Modulations) {
    {
        Lane l(F::XM);
        l.row(E::Vibrato, 0x10 | 0x08);  // speed 1, depth 8
        EXPECT_FLOAT_EQ(l.lane.vibrato_offset, 0.0f);
        // A zero digit keeps its stored part, so the speed becomes 15 and the depth stays 8. No
        // tick has run before this, so the first one moves the position from 0 to 15.
        l.row(E::Vibrato, 0xF0);  // speed 15, depth kept
        l.tick();
        EXPECT_NEAR(l.lane.vibrato_offset, 8 * vibrato_sine(15) * kVibratoScale, kTol);
        // Fine vibrato has a quarter of the depth. Its row reads the wave where it stands, at 15,
        // without moving it, and the tick then goes on to 30.
        l.row(E::FineVibrato, 0x00);
        EXPECT_NEAR(l.lane.vibrato_offset, 8 * vibrato_sine(15) * kVibratoScale * 0.25f, kTol);
        l.tick();
        EXPECT_NEAR(l.lane.vibrato_offset, 8 * vibrato_sine(30) * kVibratoScale * 0.25f, kTol);
        // Positions run modulo 64; a new row clears the offset before its own command.
        l.ticks(3);
        // Five ticks at speed 15 have run since the start, giving 75, which wraps to 11.
        EXPECT_EQ(l.lane.memory.vibrato_position, (15 * 5) % 64);
        l.row(E::None, 0);
        EXPECT_FLOAT_EQ(l.lane.vibrato_offset, 0.0f);
    }
    {
        Lane l(F::IT);
        // Speed 8 brings the position to 8 of 64, an eighth of a cycle, where the sine is 0.7071.
        // The depth is 15.
        l.row(E::Tremolo, 0x8F);
        l.tick();
        EXPECT_NEAR(l.lane.tremolo_offset, 15 * 0.70710677f * 0.062255859375f, 1e-5f);
        // A row keeps the tremolo offset.
        l.row(E::None, 0);
        EXPECT_NEAR(l.lane.tremolo_offset, 15 * 0.70710677f * 0.062255859375f, 1e-5f);
    }
    {
        Lane l(F::IT);
        l.row(E::Panbrello, 0x48);  // the row already steps: offset at position 0, then position 4
        EXPECT_FLOAT_EQ(l.lane.panbrello_offset, 0.0f);
        l.tick();
        // Panbrello reads the wave before moving, the opposite of vibrato, so the offset belongs
        // to position 4 while the stored position is already 8.
        EXPECT_NEAR(l.lane.panbrello_offset, 8 * panbrello_sine(4) * kPanbrelloScale, kTol);
        EXPECT_EQ(l.lane.memory.panbrello_position, 8);
        l.row(E::SetPan, 0x80);
        EXPECT_FLOAT_EQ(l.lane.panbrello_offset, 0.0f);
    }
    {
        // Tremor sounds for x + 1 ticks and rests for y + 1; the row follows the earlier ticks.
        Lane l(F::IT);
        l.row(E::Tremor, 0x11);
        std::vector<bool> sounding;
        for (int i = 0; i < 6; ++i) {
            l.tick();
            sounding.push_back(l.lane.memory.tremor_sounding);
        }
        // With both digits at 1 the lane sounds for two ticks and rests for two. The seventh tick,
        // run below, starts the second rest.
        EXPECT_EQ(sounding, (std::vector<bool>{true, true, false, false, true, true}));
        EXPECT_FALSE(tremor_silenced(l.lane, E::Tremor));
        l.tick();
        EXPECT_TRUE(tremor_silenced(l.lane, E::Tremor));
        // A resting lane is silenced only while the current command is still Tremor.
        EXPECT_FALSE(tremor_silenced(l.lane, E::None));
        // A new row with 0 neither restarts the pattern nor ends the rest.
        l.row(E::Tremor, 0x00);
        EXPECT_FALSE(l.lane.memory.tremor_sounding);
    }
}

TEST(TrackerEffects, ExtendedCommands) {
    {
        // E9y retriggers every y ticks, never with y = 0; ECy cuts at tick y, never with y = 0.
        Lane e90(F::MOD);
        Lane e93(F::MOD);
        e90.row(E::Extended, 0x90);
        e93.row(E::Extended, 0x93);
        std::vector<int> retriggered;
        for (int i = 0; i < 12; ++i) {
            EXPECT_FALSE(e90.tick().retrigger);
            if (e93.tick().retrigger) retriggered.push_back(e93.t);
        }
        EXPECT_EQ(retriggered, (std::vector<int>{3, 6, 9, 12}));
        Lane ec0(F::XM);
        Lane ec2(F::XM);
        ec0.row(E::Extended, 0xC0);
        ec2.row(E::Extended, 0xC2);
        ec2.tick();
        // The cut sets the volume to 0 when its tick arrives, so tick 1 still has full volume.
        EXPECT_FLOAT_EQ(ec2.lane.volume, 1.0f);
        ec2.tick();
        EXPECT_FLOAT_EQ(ec2.lane.volume, 0.0f);
        ec0.ticks(20);
        EXPECT_FLOAT_EQ(ec0.lane.volume, 1.0f);
    }
    {
        Lane l(F::XM);
        l.lane.volume = 0.5f;
        l.row(E::Extended, 0xA4);
        EXPECT_NEAR(l.lane.volume, 0.5f + 4.0f / 64, kTol);
        l.row(E::Extended, 0xBF);
        l.row(E::Extended, 0xBF);
        // From 32/64, up 4 and twice down 15 leaves 6/64. A third step of 15 would go below zero
        // and is held at silence.
        EXPECT_NEAR(l.lane.volume, 0.5f + 4.0f / 64 - 30.0f / 64, kTol);
        l.row(E::Extended, 0xBF);
        EXPECT_FLOAT_EQ(l.lane.volume, 0.0f);
        l.row(E::Extended, 0x5F);
        // The low digit reads as a signed four-bit number: 15 is -1, and 7 stays 7.
        EXPECT_EQ(l.lane.finetune, -1);
        l.row(E::Extended, 0x57);
        EXPECT_EQ(l.lane.finetune, 7);
        l.row(E::Extended, 0x8F);
        EXPECT_FLOAT_EQ(l.lane.pan, 1.0f);
        l.row(E::Extended, 0x80);
        // Digit 0 ends at about -0.9958, just short of full left, whereas digit 15 reaches full
        // right exactly.
        const float left = 8.0f / 15.0f / 256.0f * 2.0f - 1.0f;
        EXPECT_FLOAT_EQ(l.lane.pan, left);
        // With this scale the pan commands are ignored, so the pan keeps its last value.
        l.ctx.pan_command_scale = 2;
        l.row(E::Extended, 0x8F);
        EXPECT_FLOAT_EQ(l.lane.pan, left);
    }
}

TEST(TrackerEffects, RetriggerVolumeKinds) {
    // v in 64ths from 32, after one retrigger of each kind.
    const float expected[16] = {32, 31, 30, 28, 24, 16, 64.0f / 3, 16, 32, 33, 34, 36, 40, 48, 48, 64};
    for (std::uint8_t kind = 0; kind < 16; ++kind) {
        Lane l(F::IT);
        l.lane.volume = 0.5f;
        // The high digit is the volume kind and the low digit the interval, so the first tick does
        // nothing and the second retriggers.
        l.row(E::RetrigVolSlide, static_cast<std::uint8_t>(kind << 4 | 2));
        EXPECT_FALSE(l.tick().retrigger);
        EXPECT_FLOAT_EQ(l.lane.volume, 0.5f);
        EXPECT_TRUE(l.tick().retrigger) << "kind " << int(kind);
        EXPECT_NEAR(l.lane.volume, expected[kind] / 64, kTol) << "kind " << int(kind);
    }
    {
        // Clamped to full volume and silence; a value of 0 keeps the running count.
        Lane l(F::S3M);
        l.lane.volume = 0.75f;
        l.row(E::RetrigVolSlide, 0xF1);
        l.tick();
        EXPECT_FLOAT_EQ(l.lane.volume, 1.0f);
        // Kind 5 takes off 16/64 every third tick. One tick runs on this row and two on the next,
        // so the count must carry over the row with value 0. At the third tick 0.1 - 0.25 is held
        // at 0.
        l.row(E::RetrigVolSlide, 0x53);
        l.lane.volume = 0.1f;
        l.tick();
        l.row(E::RetrigVolSlide, 0x00);
        l.tick();
        EXPECT_FLOAT_EQ(l.lane.volume, 0.1f);
        EXPECT_TRUE(l.tick().retrigger);
        EXPECT_FLOAT_EQ(l.lane.volume, 0.0f);
    }
}

TEST(TrackerEffects, PanAndChannelVolume) {
    {
        Lane it(F::IT);
        it.lane.pan = -0.5f;
        // With F in the high digit and 0 in the low one, IT does not move the pan.
        it.row(E::PanningSlide, 0xF0);
        it.ticks(3);
        EXPECT_FLOAT_EQ(it.lane.pan, -0.5f);
        // In IT the low digit moves right and the high digit left, in 32nds. XM, below, has them
        // the other way round and counts in 128ths: left 4, then right 3, leaves -1/128. MOD has
        // no panning slide.
        it.row(E::PanningSlide, 0x0F);
        it.tick();
        EXPECT_NEAR(it.lane.pan, -0.5f + 15.0f / 32, kTol);
        it.row(E::PanningSlide, 0x4F);  // fine left 4 at the row
        EXPECT_NEAR(it.lane.pan, -0.5f + 11.0f / 32, kTol);
        it.tick();
        EXPECT_NEAR(it.lane.pan, -0.5f + 11.0f / 32, kTol);
        it.row(E::PanningSlide, 0x20);
        it.tick();
        EXPECT_NEAR(it.lane.pan, -0.5f + 9.0f / 32, kTol);
        Lane xm(F::XM);
        xm.row(E::PanningSlide, 0x04);
        xm.tick();
        EXPECT_NEAR(xm.lane.pan, -4.0f / 128, kTol);
        xm.row(E::PanningSlide, 0x30);
        xm.tick();
        EXPECT_NEAR(xm.lane.pan, -1.0f / 128, kTol);
        Lane mod(F::MOD);
        mod.row(E::PanningSlide, 0x30);
        mod.ticks(2);
        EXPECT_FLOAT_EQ(mod.lane.pan, 0.0f);
    }
    {
        struct Case {
            std::uint8_t scale, value;
            float pan;
        };
        // Scale 0 has its centre at 0x80. Scale 1 has it at 0x40 and full right at 0x80, and also
        // sends 0xA4 to the centre. 0x90 is out of range there and leaves the 0.5 set beforehand,
        // and scale 2 ignores the command.
        for (const Case& c : {Case{0, 0x00, -1.0f}, Case{0, 0x80, 0.0f}, Case{1, 0x80, 1.0f}, Case{1, 0x40, 0.0f},
                              Case{1, 0xA4, 0.0f}, Case{1, 0x90, 0.5f}, Case{2, 0x00, 0.5f}}) {
            Lane l(F::MOD);
            l.lane.pan = 0.5f;
            l.ctx.pan_command_scale = c.scale;
            l.row(E::SetPan, c.value);
            EXPECT_FLOAT_EQ(l.lane.pan, c.pan) << int(c.scale) << " " << int(c.value);
        }
    }
    {
        struct Case {
            F format;
            std::uint8_t value;
            float at_row, per_tick;  // in 64ths
        };
        // The digits work as in the volume slide: 0x2F is fine up 2 and 0xF3 fine down 3. For
        // 0x23, S3M slides down 3, IT does nothing and XM slides up 2.
        const Case cases[] = {
            {F::S3M, 0x0F, 0, -15}, {F::IT, 0xF0, 0, 15},  {F::IT, 0xFF, 15, 0}, {F::S3M, 0xF3, -3, 0},
            {F::IT, 0x2F, 2, 0},    {F::S3M, 0x23, 0, -3}, {F::IT, 0x23, 0, 0},  {F::XM, 0x23, 0, 2},
            {F::MOD, 0x03, 0, -3},  {F::IT, 0x20, 0, 2},
        };
        for (const Case& c : cases) {
            Lane l(c.format);
            l.lane.channel_volume = 0.5f;
            l.row(E::ChannelVolumeSlide, c.value);
            EXPECT_NEAR(l.lane.channel_volume, 0.5f + c.at_row / 64, kTol) << int(c.value);
            l.tick();
            EXPECT_NEAR(l.lane.channel_volume, 0.5f + (c.at_row + c.per_tick) / 64, kTol) << int(c.value);
        }
        Lane l(F::IT);
        l.lane.channel_volume = 0.5f;
        l.row(E::ChannelVolumeSlide, 0x00);  // nothing remembered yet
        l.tick();
        EXPECT_FLOAT_EQ(l.lane.channel_volume, 0.5f);
        l.row(E::SetChannelVolume, 0x20);
        EXPECT_FLOAT_EQ(l.lane.channel_volume, 0.5f);
        // 0x41 is 65, one more than the maximum of 64, and is ignored. SetVolume, by contrast,
        // limits a value that is too large.
        l.row(E::SetChannelVolume, 0x41);
        EXPECT_FLOAT_EQ(l.lane.channel_volume, 0.5f);
        l.row(E::SetChannelVolume, 0x10);
        EXPECT_FLOAT_EQ(l.lane.channel_volume, 0.25f);
        reset_levels(l.lane);
        EXPECT_FLOAT_EQ(l.lane.channel_volume, 1.0f);
    }
}

TEST(TrackerEffects, RowOnlyCommandsAndRequests) {
    Lane l(F::XM);
    // 0x50 is 80 and is held to 64, which is full volume.
    l.row(E::SetVolume, 0x50);
    EXPECT_FLOAT_EQ(l.lane.volume, 1.0f);
    l.row(E::SetVolume, 0x10);
    EXPECT_FLOAT_EQ(l.lane.volume, 0.25f);
    l.row(E::SampleOffset, 0x12);
    l.row(E::SampleOffset, 0x00);
    EXPECT_EQ(l.lane.memory.sample_offset, 0x12);
    l.row(E::SetEnvelopePosition, 0x30);
    // The requested position, 0x30 = 48, stands for the row alone. The first tick puts back -1,
    // which means no request.
    EXPECT_FLOAT_EQ(l.lane.envelope_position, 48.0f);
    l.tick();
    EXPECT_FLOAT_EQ(l.lane.envelope_position, -1.0f);
    // The value is the tick on which the key is released: 0 acts at the row itself, and 2 acts on
    // tick 2 and not again on tick 3.
    EXPECT_TRUE(l.row(E::KeyOff, 0x00).gate_off);
    EXPECT_FALSE(l.row(E::KeyOff, 0x02).gate_off);
    EXPECT_FALSE(l.tick().gate_off);
    EXPECT_TRUE(l.tick().gate_off);
    EXPECT_FALSE(l.tick().gate_off);
    // The song-wide commands are the clock's and the arranger's.
    const EffectLane before = l.lane;
    for (E code : {E::PositionJump, E::PatternBreak, E::SetSpeed, E::SetGlobalVolume, E::GlobalVolumeSlide,
                   E::TempoSlide, E::SoundControl, E::None}) {
        l.row(code, 0x12);
        l.ticks(2);
    }
    EXPECT_EQ(l.lane, before);
}

TEST(TrackerEffects, VolumeColumn) {
    struct Case {
        F format;
        V cmd;
        std::uint8_t value;
        float volume_at_row, volume_after_tick;
        float pan_at_row, pan_after_tick;
        float pitch_after_tick;
    };
    const float v = 0.5f;
    // IT panning runs to 64, so 48 gives 0.5 and 70 is held at full right. The slides match a
    // PanningSlide byte with the left value in the low digit and the right value in the high one:
    // 0x04 lowers the pan in XM but raises it in IT, and 0xF0 does nothing in IT.
    const Case cases[] = {
        {F::XM, V::None, 0x10, v, v, 0, 0, 0},
        {F::XM, V::VolSlideDown, 4, v, v - 4.0f / 64, 0, 0, 0},
        {F::XM, V::VolSlideUp, 4, v, v + 4.0f / 64, 0, 0, 0},
        {F::XM, V::FineVolDown, 4, v - 4.0f / 64, v - 4.0f / 64, 0, 0, 0},
        {F::XM, V::FineVolUp, 4, v + 4.0f / 64, v + 4.0f / 64, 0, 0, 0},
        {F::XM, V::VibratoSpeed, 4, v, v, 0, 0, 0},
        {F::IT, V::SetPanning, 48, v, v, 0.5f, 0.5f, 0},
        {F::IT, V::SetPanning, 70, v, v, 1.0f, 1.0f, 0},
        {F::XM, V::SetPanning, 255, v, v, 1.0f, 1.0f, 0},
        {F::XM, V::PanSlideLeft, 4, v, v, 0, -4.0f / 128, 0},
        {F::IT, V::PanSlideLeft, 4, v, v, 0, 4.0f / 32, 0},
        {F::MOD, V::PanSlideLeft, 4, v, v, 0, 0, 0},
        {F::XM, V::PanSlideRight, 4, v, v, 0, 4.0f / 128, 0},
        {F::IT, V::PanSlideRight, 4, v, v, 0, -4.0f / 32, 0},
        {F::IT, V::PanSlideRight, 15, v, v, 0, 0, 0},
        {F::XM, V::PitchSlideUp, 4, v, v, 0, 0, 16.0f / 768},
        {F::XM, V::PitchSlideDown, 4, v, v, 0, 0, -16.0f / 768},
    };
    for (const Case& c : cases) {
        Lane l(c.format);
        l.lane.volume = v;
        // The effect column stays empty, so the changes come from the volume column alone.
        l.row(E::None, 0, c.cmd, c.value);
        const std::string what = std::string(vantel_dsp::formats::effect::name_of(c.cmd)) + " in format " +
                                 std::to_string(static_cast<int>(c.format));
        EXPECT_NEAR(l.lane.volume, c.volume_at_row, kTol) << what;
        EXPECT_NEAR(l.lane.pan, c.pan_at_row, kTol) << what;
        l.tick();
        EXPECT_NEAR(l.lane.volume, c.volume_after_tick, kTol) << what;
        EXPECT_NEAR(l.lane.pan, c.pan_after_tick, kTol) << what;
        EXPECT_NEAR(l.lane.output_pitch, c.pitch_after_tick, kTol) << what;
    }
    {
        // Speed and depth come from two cells; the depth cell runs the vibrato.
        Lane l(F::XM);
        l.row(E::None, 0, V::VibratoSpeed, 8);
        EXPECT_EQ(l.lane.memory.vibrato_speed, 8);
        l.row(E::None, 0, V::VibratoDepth, 6);
        EXPECT_FLOAT_EQ(l.lane.vibrato_offset, 0.0f);
        l.tick();
        EXPECT_NEAR(l.lane.vibrato_offset, 6 * vibrato_sine(8) * kVibratoScale, kTol);
    }
    {
        Lane l(F::XM);
        l.lane.porta_target_set = true;
        l.lane.porta_target = 1.0f;
        l.row(E::None, 0, V::TonePorta, 0x10);
        l.tick();
        // Volume column portamento also counts four units per value: 16 x 4 = 64.
        EXPECT_NEAR(l.lane.output_pitch, 64.0f / 768, kTol);
        // The volume column's pitch slides share the effect column's memories.
        l.row(E::None, 0, V::PitchSlideUp, 0);
        // Nothing but 0 has been given for an upward slide so far, so there is nothing to repeat
        // and the pitch stays.
        l.row(E::PortaUp, 0x00);
        const float before = l.lane.output_pitch;
        l.tick();
        EXPECT_NEAR(l.lane.output_pitch, before, kTol);
        // This row gets no tick, so it stores the 2 without moving the pitch. The effect column's
        // 0 then repeats it for 2 x 4 = 8 units.
        l.row(E::None, 0, V::PitchSlideUp, 2);
        l.row(E::PortaUp, 0x00);
        l.tick();
        EXPECT_NEAR(l.lane.output_pitch, before + 8.0f / 768, kTol);
    }
}

TEST(TrackerEffects, AutomaticVibratoShapes) {
    const std::vector<AutoVibrato> table{
        AutoVibrato{},
        AutoVibrato{8, 64, VibratoShapes::Ft2{Ft2Waveform::Sine, 0}},
        AutoVibrato{4, 64, VibratoShapes::It{ItWaveform::Sine, 255}},
    };
    {
        // FT2: full depth at once; the phase moves before the wave is read.
        EffectLane lane;
        std::vector<float> seen;
        for (int i = 0; i < 4; ++i) seen.push_back(step_auto_vibrato(lane, table, 1));
        // The phase moves a quarter cycle per step, so the wave reads peak, zero, trough, zero.
        // The depth of 8 gives 8/768 = 1/96.
        EXPECT_EQ(seen, (std::vector<float>{1.0f / 96, 0.0f, -1.0f / 96, 0.0f}));
        EXPECT_FLOAT_EQ(lane.auto_vibrato.output, 0.0f);
    }
    {
        // IT: the depth grows by the sweep; the wave is read before the phase moves.
        EffectLane lane;
        std::vector<float> seen;
        for (int i = 0; i < 4; ++i) seen.push_back(step_auto_vibrato(lane, table, 2));
        // The growing depth fits 255 x step / 256 rounded down: 510 / 256 gives 1 at the second
        // step and 1020 / 256 gives 3 at the fourth. The odd steps fall on the wave's zeros.
        EXPECT_EQ(seen, (std::vector<float>{0.0f, 1.0f / 768, 0.0f, -3.0f / 768}));
    }
    {
        // An instrument past the table has none; a note start begins the shape again.
        EffectLane lane;
        // The instrument number indexes the table directly. With three entries 3 is the first
        // number past the end, and entry 0 is a blank one that gives no vibrato either.
        EXPECT_FLOAT_EQ(step_auto_vibrato(lane, table, 3), 0.0f);
        EXPECT_FLOAT_EQ(step_auto_vibrato(lane, table, 0), 0.0f);
        // Moves the phase on by one step. Without the reset in start_note the last call would give
        // the second value, 0, and not the peak.
        step_auto_vibrato(lane, table, 1);
        EffectContext ctx;
        start_note(lane, ctx, 0.0f, kDefaultSlideReference);
        EXPECT_FLOAT_EQ(step_auto_vibrato(lane, table, 1), 1.0f / 96);
    }
}

TEST(TrackerEffects, WaveTables) {
    EXPECT_FLOAT_EQ(vibrato_sine(0), 0.0f);
    EXPECT_FLOAT_EQ(vibrato_sine(16), 1.0f);
    EXPECT_FLOAT_EQ(vibrato_sine(48), -1.0f);
    // Positions past 63 wrap, so 80 reads the same as 16. The vibrato wave has 64 positions, the
    // panbrello wave 256.
    EXPECT_FLOAT_EQ(vibrato_sine(64 + 16), 1.0f);
    EXPECT_FLOAT_EQ(panbrello_sine(64), 1.0f);
    EXPECT_FLOAT_EQ(panbrello_sine(128), 0.0f);
    for (int p = 1; p < 256; ++p) {
        // Left out because the computed sine of pi is a tiny non-zero number, which the exact
        // comparison below could not match with the 0 expected above.
        if (p == 128) continue;
        EXPECT_EQ(panbrello_sine(static_cast<std::uint8_t>(p)),
                  static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * p / 256.0)))
            << p;
    }
    EXPECT_EQ(kVibratoScale, static_cast<float>(85.0 / 12288.0));
}

}  // namespace
