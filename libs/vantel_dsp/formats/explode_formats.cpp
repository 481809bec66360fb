// The S3M, XM and IT expansions: the common course of every explode with each format's order
// list, song values, cell conversion and channel pan.
#include <algorithm>

#include "vantel_dsp/formats/explode.hpp"
#include "vantel_dsp/formats/it_parser.hpp"
#include "vantel_dsp/formats/s3m_parser.hpp"
#include "vantel_dsp/formats/xm_parser.hpp"

namespace vantel_dsp::formats::explode {

using types::BareInstrument;
using types::RowDelay;
using types::SlideTable;
using types::VolumeRamp;

namespace {

NoteEvent with_effect(NoteEvent e, EffectCode code, std::uint8_t value) {
    e.effect_cmd = code;
    e.effect_val = value;
    return e;
}

// The S commands S3M and IT share, as Extended with the MOD-numbered sub-command.
std::optional<std::uint8_t> s_command(std::uint8_t x) {
    // Sub-commands 0x and Fx have no Extended counterpart here and return nothing, as do 5, 6, 7
    // and A below. The sub-command's number changes while its low digit carries over: 0x34 gives
    // 0x40 + 4 = 0x44.
    if (x < 0x10 || x > 0xEF) return std::nullopt;
    const std::uint8_t y = x & 15;
    switch (x >> 4) {
        case 0x1: return 0x30 + y;
        case 0x2: return 0x50 + y;
        case 0x3: return 0x40 + y;
        case 0x4: return 0x70 + y;
        case 0x8: return 0x80 + y;
        case 0x9: return 0x90 + y;
        case 0xB: return 0x60 + y;
        case 0xC: return 0xC0 + y;
        case 0xD: return 0xD0 + y;
        case 0xE: return 0xE0 + y;
        default: return std::nullopt;
    }
}

// The letters S3M and IT read alike (1 = A).
std::optional<EffectCode> shared_letter(std::uint8_t command) {
    // Both callers run their own switch first, so the letters whose meaning or limits they treat
    // themselves (1, 19, 20 and 22 in both) are absent here. A letter found in neither place
    // leaves the cell without an effect but keeps its note, instrument and volume.
    switch (command) {
        case 2: return EffectCode::PositionJump;
        case 3: return EffectCode::PatternBreak;
        case 4: return EffectCode::VolumeSlide;
        case 5: return EffectCode::PortaDown;
        case 6: return EffectCode::PortaUp;
        case 7: return EffectCode::TonePorta;
        case 8: return EffectCode::Vibrato;
        case 9: return EffectCode::Tremor;
        case 10: return EffectCode::Arpeggio;
        case 11: return EffectCode::VibratoVolSlide;
        case 12: return EffectCode::TonePortaVolSlide;
        case 15: return EffectCode::SampleOffset;
        case 17: return EffectCode::RetrigVolSlide;
        case 18: return EffectCode::Tremolo;
        case 21: return EffectCode::FineVibrato;
        case 24: return EffectCode::SetPan;
        default: return std::nullopt;
    }
}

// S3M and IT orders: 254 a skip, 255 the end, a missing pattern an empty slot.
void byte_orders(ParsedSong& song, const std::vector<std::uint8_t>& orders, std::size_t length,
                 std::vector<Pattern>& converted, PatternInterner& interner) {
    SourceInterner by_source(converted, interner);
    // Both the song length and the list's real size bound the walk, so a length larger than the
    // list reads nothing past its end.
    for (std::size_t i = 0; i < length && i < orders.size(); ++i) {
        const std::uint8_t o = orders[i];
        if (o == 255) break;
        // A skip or a missing pattern still takes a slot, so later orders keep their positions: 0,
        // 254, 1, 255, 2 becomes pattern 0, empty, pattern 1. The test for 254 stands on its own
        // because a song with 255 or more patterns would otherwise play pattern 254 there.
        // Patterns that no order reaches are never handed to the interner.
        song.orders.push_back(o != 254 && o < converted.size() ? OrderSlot::to(by_source(o)) : OrderSlot::empty());
    }
}

}  // namespace

NoteEvent s3m_cell_to_note_event(const s3m_parser::S3mCell& cell) {
    NoteEvent e;
    if (cell.note == note_cut) {
        e.note = note_cut;
    } else if (cell.note != 255 && (cell.note & 15) <= 11) {
        // The high digit is the octave and the low digit the semitone, which is why low digits
        // above 11 are refused: 0x4A gives 4 * 12 + 10 = 58.
        const unsigned n = (cell.note >> 4) * 12u + (cell.note & 15u);
        // 0x9B gives 119, the highest note kept; 0xA0 would give 120 and becomes 0.
        e.note = n < 120 ? static_cast<std::uint8_t>(n) : 0;
    }
    e.instrument = cell.instrument;
    e.volume = cell.volume <= 64 ? cell.volume : no_volume;
    const std::uint8_t x = cell.param;
    switch (cell.command) {
        // Speed and tempo both become SetSpeed and are told apart by value alone, so a speed is
        // held to 31 lest it land among the tempos. A zero parameter sets nothing.
        case 1: return x == 0 ? e : with_effect(e, EffectCode::SetSpeed, std::min<std::uint8_t>(x, 31));
        case 19:
            if (auto sub = s_command(x)) return with_effect(e, EffectCode::Extended, *sub);
            return e;
        // Tempos start at 33 here, so 32 and below leave no effect, while the IT conversion
        // already takes 32 as a tempo.
        case 20: return x >= 33 ? with_effect(e, EffectCode::SetSpeed, x) : e;
        // A value above 64 drops the effect instead of being clamped, unlike the XM and IT
        // conversions, which lower it to their ceiling.
        case 22: return x <= 64 ? with_effect(e, EffectCode::SetGlobalVolume, x) : e;
        default: break;
    }
    if (auto code = shared_letter(cell.command)) return with_effect(e, *code, x);
    return e;
}

ChannelPan s3m_default_panning(const s3m_parser::RawS3mFile& file, std::size_t channel) {
    // The played channel is first mapped to its stored one, as the settings are kept by stored
    // channel; without a mapping the channel's own number serves. Callers must therefore pass the
    // played channel.
    const std::size_t s = channel < file.channels.size() ? file.channels[channel] : channel;
    const std::uint8_t settings = s < file.channel_settings.size() ? file.channel_settings[s] : 0;
    // Settings 0 to 7 lie left and 8 to 15 right, and the top bit is ignored: 3 and 0x83 give
    // 0.25, 9 gives 0.75. A channel without a setting reads as 0 and goes left.
    return {ChannelPan::Placed{(settings & 0x78) != 0 ? 0.75f : 0.25f}};
}

// S3M and IT keep their cells by stored channel; `channels` maps each played channel to its
// stored one, and a pattern keeps as many rows as `rows_of` gives it.
template <class Patterns, class RowsOf, class Convert>
std::vector<Pattern> convert_patterns(const Patterns& patterns, const std::vector<std::uint8_t>& channels,
                                      std::uint16_t c, RowsOf rows_of, Convert convert) {
    std::vector<Pattern> converted;
    for (const auto& sp : patterns) {
        const std::uint16_t rows = rows_of(sp);
        // The grid starts empty, so rows or channels the source does not hold stay blank; an S3M
        // pattern with 10 stored rows still gets 64, the last 54 of them empty.
        Pattern p = Pattern::empty(rows, c);
        for (std::size_t r = 0; r < sp.rows.size() && r < rows; ++r)
            for (std::size_t i = 0; i < c && i < channels.size(); ++i)
                if (channels[i] < sp.rows[r].size()) p.at(r, i) = convert(sp.rows[r][channels[i]]);
        // One pattern is pushed for each source pattern, in order, so an index into the result is
        // the source pattern's number. The order lists look patterns up by that number.
        converted.push_back(std::move(p));
    }
    return converted;
}

ParsedSong explode_s3m(const s3m_parser::RawS3mFile& file) {
    const std::uint16_t c = file.channel_count;
    std::vector<Pattern> converted = convert_patterns(
        file.patterns, file.channels, c, [](const auto&) { return std::uint16_t{64}; },
        [](const auto& cell) { return s3m_cell_to_note_event(cell); });
    ParsedSong song;
    PatternInterner interner;
    // The order slots refer to patterns held by the interner, so the orders have to be read before
    // `take` moves the patterns out of it.
    byte_orders(song, file.orders, file.song_length, converted, interner);
    song.patterns = std::move(interner).take();
    finish_channels(
        song, c,
        [&file](std::size_t i) {
            const std::size_t s = i < file.channels.size() ? file.channels[i] : i;
            if (file.has_channel_pan && s < file.channel_pan.size())
                return ChannelPan{
                    // Stored pans run from 0 to 15 and are scaled by 15 so that 15 reaches exactly
                    // 1.0; larger bytes are capped first.
                    ChannelPan::Placed{static_cast<float>(std::min<std::uint8_t>(file.channel_pan[s], 15)) / 15.0f}};
            // This passes `i` and not `s`, because s3m_default_panning maps the channel itself and
            // would otherwise map it twice.
            return s3m_default_panning(file, i);
        },
        [](std::size_t) { return 1.0f; });
    song.name = file.name;
    song.tempo = file.initial_tempo;
    song.speed = file.initial_speed;
    song.restart = 0;
    song.rules = SongRules::of(TrackerFormat::S3M);
    return song;
}

// Notes 1 to 96 move down by one to 0 to 95 and 97 is the note off; other values leave the note as
// a fresh NoteEvent has it. The volume column and the effect column fill separate fields, so one
// cell can carry a command in each.
NoteEvent xm_cell_to_note_event(const xm_parser::XmCell& cell) {
    NoteEvent e;
    if (cell.note == 97)
        e.note = note_off;
    else if (cell.note >= 1 && cell.note <= 96)
        e.note = static_cast<std::uint8_t>(cell.note - 1);
    e.instrument = cell.instrument;
    const std::uint8_t v = cell.volume, y = v & 15;
    // Bytes 0x10 to 0x50 are plain volumes 0 to 64, so 0x40 sets 48. The rest are commands chosen
    // by the high digit; those below 0x10 and 0x51 to 0x5F match no case and set nothing.
    if (v >= 0x10 && v <= 0x50) {
        e.volume = static_cast<std::uint8_t>(v - 16);
    } else {
        switch (v >> 4) {
            case 0x6: e.vol_cmd = VolCmd::VolSlideDown, e.vol_val = y; break;
            case 0x7: e.vol_cmd = VolCmd::VolSlideUp, e.vol_val = y; break;
            case 0x8: e.vol_cmd = VolCmd::FineVolDown, e.vol_val = y; break;
            case 0x9: e.vol_cmd = VolCmd::FineVolUp, e.vol_val = y; break;
            case 0xA: e.vol_cmd = VolCmd::VibratoSpeed, e.vol_val = y; break;
            case 0xB: e.vol_cmd = VolCmd::VibratoDepth, e.vol_val = y; break;
            // Multiplying by 17 spreads the digit over the whole byte: 0 stays 0, 8 becomes 136
            // and 15 becomes 255.
            case 0xC: e.vol_cmd = VolCmd::SetPanning, e.vol_val = static_cast<std::uint8_t>(y * 17); break;
            case 0xD: e.vol_cmd = VolCmd::PanSlideLeft, e.vol_val = y; break;
            case 0xE: e.vol_cmd = VolCmd::PanSlideRight, e.vol_val = y; break;
            case 0xF: e.vol_cmd = VolCmd::TonePorta, e.vol_val = static_cast<std::uint8_t>(y * 16); break;
            default: break;
        }
    }
    const std::uint8_t x = cell.param;
    switch (cell.effect) {
        // Effect 0 with parameter 0 is how an empty effect column reads, so it must not become an
        // arpeggio.
        case 0: return x != 0 ? with_effect(e, EffectCode::Arpeggio, x) : e;
        case 1: return with_effect(e, EffectCode::PortaUp, x);
        case 2: return with_effect(e, EffectCode::PortaDown, x);
        case 13: return with_effect(e, EffectCode::PatternBreak, x);
        // The parameter passes unchanged, since XM already uses the MOD numbering that `s_command`
        // translates the S commands into.
        case 14: return with_effect(e, EffectCode::Extended, x);
        case 15: return with_effect(e, EffectCode::SetSpeed, x);
        case 16: return with_effect(e, EffectCode::SetGlobalVolume, std::min<std::uint8_t>(x, 64));
        case 17: return with_effect(e, EffectCode::GlobalVolumeSlide, x);
        case 20: return with_effect(e, EffectCode::KeyOff, x);
        case 21: return with_effect(e, EffectCode::SetEnvelopePosition, x);
        case 25: return with_effect(e, EffectCode::PanningSlide, x);
        case 27: return with_effect(e, EffectCode::RetrigVolSlide, x);
        case 29: return with_effect(e, EffectCode::Tremor, x);
        case 33:
            // The high digit picks the sub-command and the low digit is its amount: 0x13 is an
            // extra fine slide up by 3. Other high digits leave no effect.
            if ((x >> 4) == 1) return with_effect(e, EffectCode::ExtraFinePortaUp, x & 15);
            if ((x >> 4) == 2) return with_effect(e, EffectCode::ExtraFinePortaDown, x & 15);
            return e;
        default: break;
    }
    if (cell.effect >= 3 && cell.effect <= 12) {
        // Effects 3 to 12 share MOD's numbers and are looked up there. The fatal stop guards that
        // agreement: it fires only if the lookup stops covering this range.
        const auto code = effect::from_mod_index(cell.effect);
        if (!code) vantel_core::fatal("indices 3..=12 are inside MOD's effect column");
        return with_effect(e, *code, x);
    }
    return e;
}

ParsedSong explode_xm(const xm_parser::RawXmFile& file) {
    const std::uint16_t c = file.channel_count;
    std::vector<Pattern> converted;
    for (const auto& xp : file.patterns) {
        Pattern p = Pattern::empty(static_cast<std::uint16_t>(xp.rows.size()), c);
        for (std::size_t r = 0; r < xp.rows.size(); ++r)
            for (std::size_t i = 0; i < c && i < xp.rows[r].size(); ++i)
                p.at(r, i) = xm_cell_to_note_event(xp.rows[r][i]);
        converted.push_back(std::move(p));
    }
    ParsedSong song;
    PatternInterner interner;
    // An order naming a pattern the file does not hold plays 64 blank rows here, whereas S3M and
    // IT orders give it an empty slot. The blank goes through the same interner as the real
    // patterns, so its index belongs to the same list.
    const Pattern blank = Pattern::empty(64, c);
    SourceInterner by_source(converted, interner);
    for (const std::uint8_t o : file.orders)
        song.orders.push_back(OrderSlot::to(o < converted.size() ? by_source(o) : interner.intern(blank)));
    song.patterns = std::move(interner).take();
    finish_channels(
        song, c, [](std::size_t) { return ChannelPan{ChannelPan::Placed{0.5f}}; }, [](std::size_t) { return 1.0f; });
    song.name = file.name;
    song.tempo = file.bpm;
    song.speed = static_cast<std::uint8_t>(file.speed & 0xFF);
    // XM supplies its own restart position, while the S3M and IT expansions set 0.
    song.restart = file.restart;
    song.rules = SongRules{(file.flags & 1) != 0 ? SlideTable::Linear : SlideTable::Period,
                           file.ft2 ? VolumeRamp::FastTracker2 : VolumeRamp::Mixer, RowDelay::Stretches,
                           TrackerFormat::XM, BareInstrument::Ignored};
    return song;
}

NoteEvent it_cell_to_note_event(const it_parser::ItCell& cell) {
    NoteEvent e;
    // Notes up to 119 pass, and so do the special values from `note_cut` upward; what lies between
    // becomes 0.
    e.note = cell.note <= 119 || cell.note >= note_cut ? cell.note : 0;
    e.instrument = cell.instrument;
    const std::uint8_t v = cell.volume;
    // The volume column stores only a step from 0 to 9 for tone portamento, and this table turns
    // it into a speed: byte 198 is step 5 and gives 32.
    static constexpr std::uint8_t porta[10] = {0, 1, 4, 8, 16, 32, 64, 96, 128, 255};
    // The bands are tested in rising order, so each branch relies on the earlier ones having taken
    // the lower values: 70 is past 64 and within 74, a fine volume up of 5. Bytes 125 to 127 and
    // those above 212 match no band and set nothing.
    if (v <= 64) {
        e.volume = v;
    } else if (v <= 74) {
        e.vol_cmd = VolCmd::FineVolUp, e.vol_val = static_cast<std::uint8_t>(v - 65);
    } else if (v <= 84) {
        e.vol_cmd = VolCmd::FineVolDown, e.vol_val = static_cast<std::uint8_t>(v - 75);
    } else if (v <= 94) {
        e.vol_cmd = VolCmd::VolSlideUp, e.vol_val = static_cast<std::uint8_t>(v - 85);
    } else if (v <= 104) {
        e.vol_cmd = VolCmd::VolSlideDown, e.vol_val = static_cast<std::uint8_t>(v - 95);
    } else if (v <= 114) {
        // Pitch slides are stored in quarter steps, so 108 gives (108 - 105) * 4 = 12.
        e.vol_cmd = VolCmd::PitchSlideDown, e.vol_val = static_cast<std::uint8_t>((v - 105) * 4);
    } else if (v <= 124) {
        e.vol_cmd = VolCmd::PitchSlideUp, e.vol_val = static_cast<std::uint8_t>((v - 115) * 4);
    } else if (v >= 128 && v <= 192) {
        // The pan keeps IT's scale of 0 to 64, whereas XM cells put 0 to 255 under the same
        // command.
        e.vol_cmd = VolCmd::SetPanning, e.vol_val = static_cast<std::uint8_t>(v - 128);
    } else if (v >= 193 && v <= 202) {
        e.vol_cmd = VolCmd::TonePorta, e.vol_val = porta[v - 193];
    } else if (v >= 203 && v <= 212) {
        e.vol_cmd = VolCmd::VibratoDepth, e.vol_val = static_cast<std::uint8_t>(v - 203);
    }
    const std::uint8_t x = cell.param;
    switch (cell.command) {
        case 1: return x == 0 ? e : with_effect(e, EffectCode::SetSpeed, std::min<std::uint8_t>(x, 31));
        case 13: return with_effect(e, EffectCode::SetChannelVolume, std::min<std::uint8_t>(x, 64));
        case 14: return with_effect(e, EffectCode::ChannelVolumeSlide, x);
        case 16: return with_effect(e, EffectCode::PanningSlide, x);
        case 19:
            // This has to come before `s_command`, which also accepts 0x90 to 0x9F and would turn
            // them into Extended, as it does for S3M.
            if (x >= 0x90 && x <= 0x9F) return with_effect(e, EffectCode::SoundControl, x);
            if (auto sub = s_command(x)) return with_effect(e, EffectCode::Extended, *sub);
            return e;
        case 20:
            // One letter holds two commands: 32 and above set the tempo, 1 to 31 slide it, and 0
            // does nothing.
            if (x > 31) return with_effect(e, EffectCode::SetSpeed, x);
            return x >= 1 ? with_effect(e, EffectCode::TempoSlide, x) : e;
        // IT's global volume reaches 128, twice the ceiling used for S3M and XM.
        case 22: return with_effect(e, EffectCode::SetGlobalVolume, std::min<std::uint8_t>(x, 128));
        case 23: return with_effect(e, EffectCode::GlobalVolumeSlide, x);
        case 25: return with_effect(e, EffectCode::Panbrello, x);
        default: break;
    }
    if (auto code = shared_letter(cell.command)) return with_effect(e, *code, x);
    return e;
}

ChannelPan it_default_panning(const it_parser::RawItFile& file, std::size_t channel) {
    const std::size_t s = channel < file.channels.size() ? file.channels[channel] : channel;
    const std::uint8_t d = s < file.channel_pan.size() ? file.channel_pan[s] : 32;
    // Surround is tested before the clamp below, which would turn 100 into 64 and place the
    // channel hard right. The mask removes the top bit first, so 228 is surround too.
    if ((d & 0x7F) == 100) return {ChannelPan::Surround{}};
    // The 0 to 64 scale becomes 0 to 1: 48 gives 0.75, and the 32 used for a channel without a
    // stored pan gives the centre.
    return {ChannelPan::Placed{static_cast<float>(std::min<std::uint8_t>(d & 0x7F, 64)) / 64.0f}};
}

ParsedSong explode_it(const it_parser::RawItFile& file) {
    const std::uint16_t c = file.channel_count;
    std::vector<Pattern> converted = convert_patterns(
        file.patterns, file.channels, c, [](const auto& ip) { return static_cast<std::uint16_t>(ip.rows.size()); },
        [](const auto& cell) { return it_cell_to_note_event(cell); });
    ParsedSong song;
    PatternInterner interner;
    // As with S3M, the orders must be resolved before the interner gives up its patterns.
    byte_orders(song, file.orders, file.song_length, converted, interner);
    song.patterns = std::move(interner).take();
    finish_channels(
        song, c,
        [&file](std::size_t i) {
            const std::size_t s = i < file.channels.size() ? file.channels[i] : i;
            const std::uint8_t d = s < file.channel_pan.size() ? file.channel_pan[s] : 32;
            if ((d & 0x7F) == 100) return ChannelPan{ChannelPan::Surround{}};
            // Bit 0x40 means 64 or more, so 70 gives 1.0, the same result as the clamp in
            // it_default_panning. As 100 has that bit as well, the surround test has to stay ahead
            // of this line.
            const float v = (d & 0x40) != 0 ? 64.0f : static_cast<float>(d & 0x7F);
            return ChannelPan{ChannelPan::Placed{v / 64.0f}};
        },
        [&file](std::size_t i) {
            const std::size_t s = i < file.channels.size() ? file.channels[i] : i;
            // A channel with no stored volume plays at the full 64, which the next line scales to
            // 1.0.
            const std::uint8_t v = s < file.channel_volume.size() ? file.channel_volume[s] : 64;
            return static_cast<float>(std::min<std::uint8_t>(v, 64)) / 64.0f;
        });
    song.name = file.name;
    song.tempo = file.initial_tempo;
    song.speed = file.initial_speed;
    song.restart = 0;
    // Bit 3 of the flags selects linear slides here, where XM uses bit 0.
    song.rules = SongRules{(file.flags & 8) != 0 ? SlideTable::Linear : SlideTable::Period, VolumeRamp::Mixer,
                           RowDelay::Repeats, TrackerFormat::IT, BareInstrument::Retriggers};
    return song;
}

}  // namespace vantel_dsp::formats::explode
