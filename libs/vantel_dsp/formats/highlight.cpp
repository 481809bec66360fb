/*
 * Cuts the text of one field of a pattern cell into runs, each tagged with a kind and, for
 * commands and values, an effect family. Note and instrument fields give one run; volume and
 * effect fields can split into a command and the digits after it. The texts come from the display
 * and effect formatters and are cut here by character position, so a change in the formatters'
 * layout has to be matched in these functions.
 */
#include "vantel_dsp/formats/highlight.hpp"

#include "vantel_dsp/formats/display.hpp"

namespace vantel_dsp::formats::highlight {

// The modulo keeps the index inside the table even for an enum value cast from a stray number.
std::string_view label(EffectClass c) noexcept {
    constexpr std::array<std::string_view, 6> labels{"Pitch", "Volume", "Panning", "Transport", "Playback", "Timing"};
    return labels[static_cast<std::size_t>(c) % labels.size()];
}

// Copies the characters into the span's own storage, so the view may point into a temporary, as it
// does in note_span.
Span Span::make(std::string_view text, SpanKind kind, std::optional<EffectClass> cls) {
    Span s;
    for (char c : text) s.text.push(c, "a run is at most a column wide");
    s.kind = kind;
    s.cls = cls;
    return s;
}

void Spans::push(const Span& s) {
    if (count >= items.size()) vantel_core::fatal("a field has at most three runs");
    items[count++] = s;
}

// The parameter counts only for Extended, where its high nibble picks the sub-command: 0xA5 gives
// 10 and so Volume, 0xD2 gives 13 and so Timing. Codes not listed fall to Playback.
EffectClass class_of(EffectCode code, std::uint8_t param) noexcept {
    using C = EffectCode;
    switch (code) {
        case C::Arpeggio:
        case C::PortaUp:
        case C::PortaDown:
        case C::TonePorta:
        case C::Vibrato:
        case C::TonePortaVolSlide:
        case C::VibratoVolSlide:
        case C::ExtraFinePortaUp:
        case C::ExtraFinePortaDown:
        case C::FineVibrato:
        case C::SoundControl: return EffectClass::Pitch;
        case C::Tremolo:
        case C::VolumeSlide:
        case C::SetVolume:
        case C::SetChannelVolume:
        case C::ChannelVolumeSlide: return EffectClass::Volume;
        case C::SetPan:
        case C::PanningSlide:
        case C::Panbrello: return EffectClass::Panning;
        case C::PositionJump:
        case C::PatternBreak:
        case C::SetSpeed:
        case C::SetGlobalVolume:
        case C::GlobalVolumeSlide:
        case C::TempoSlide: return EffectClass::Transport;
        case C::Tremor:
        case C::RetrigVolSlide: return EffectClass::Timing;
        case C::Extended:
            switch (param >> 4) {
                case 1:
                case 2:
                case 3:
                case 4:
                case 5: return EffectClass::Pitch;
                case 7:
                case 0xA:
                case 0xB: return EffectClass::Volume;
                case 8: return EffectClass::Panning;
                case 6:
                case 0xE: return EffectClass::Transport;
                case 9:
                case 0xC:
                case 0xD: return EffectClass::Timing;
                default: return EffectClass::Playback;
            }
        default: return EffectClass::Playback;
    }
}

EffectClass class_of(VolCmd cmd) noexcept {
    switch (cmd) {
        case VolCmd::VibratoSpeed:
        case VolCmd::VibratoDepth:
        case VolCmd::TonePorta:
        case VolCmd::PitchSlideDown:
        case VolCmd::PitchSlideUp: return EffectClass::Pitch;
        case VolCmd::VolSlideDown:
        case VolCmd::VolSlideUp:
        case VolCmd::FineVolDown:
        case VolCmd::FineVolUp: return EffectClass::Volume;
        case VolCmd::SetPanning:
        case VolCmd::PanSlideLeft:
        case VolCmd::PanSlideRight: return EffectClass::Panning;
        default: return EffectClass::Playback;
    }
}

// The ranges are tested in rising order: 0 is empty, 1 to 119 are notes, 120 to 252 are invalid
// and 253 to 255 are note actions.
Spans note_span(std::uint8_t note) {
    const SpanKind kind = note == 0     ? SpanKind::Empty
                          : note <= 119 ? SpanKind::Note
                          : note <= 252 ? SpanKind::Invalid
                                        : SpanKind::NoteAction;
    Spans s;
    s.push(Span::make(display::format_note(note).view(), kind));
    return s;
}

Spans instrument_span(std::uint8_t instrument) {
    Spans s;
    s.push(Span::make(display::format_instrument(instrument).view(),
                      instrument == 0 ? SpanKind::Empty : SpanKind::Instrument));
    return s;
}

Spans volume_spans(const explode::NoteEvent& e, TrackerFormat format) {
    Spans s;
    const CellText t = display::format_volume(e.volume, e.vol_cmd, e.vol_val, format);
    // Without a command the column holds a plain volume, where 255 marks an empty field; 0 is a
    // real volume and shows as one.
    if (e.vol_cmd == VolCmd::None) {
        s.push(Span::make(t.view(), e.volume == 255 ? SpanKind::Empty : SpanKind::Volume));
        return s;
    }
    const EffectClass c = class_of(e.vol_cmd);
    s.push(Span::make(t.view().substr(0, 1), SpanKind::Command, c));
    s.push(Span::make(t.view().substr(1), SpanKind::Value, c));
    return s;
}

Spans effect_spans(EffectCode code, std::uint8_t p, TrackerFormat format) {
    Spans s;
    if (code == EffectCode::None) {
        s.push(Span::make("...", SpanKind::Empty));
        return s;
    }
    const CellText cell = effect::format_cell(code, p, format);
    const std::string_view text = cell.view();
    // A question mark in the formatted text, or a SoundControl code, makes the whole cell one
    // invalid run without a family.
    if (code == EffectCode::SoundControl || text.find('?') != std::string_view::npos) {
        s.push(Span::make(text, SpanKind::Invalid));
        return s;
    }
    const EffectClass c = class_of(code, p);
    // When the first parameter digit helps to name the effect it joins the command run, and the
    // value starts one character later.
    const std::size_t command = effect::naming_nibble(code, p, format) ? 2 : 1;
    s.push(Span::make(text.substr(0, command), SpanKind::Command, c));
    const std::string_view rest = text.substr(command);
    const std::uint8_t h = p >> 4, l = p & 15;
    const bool s3m_or_it = format == TrackerFormat::S3M || format == TrackerFormat::IT;
    auto one = [&](SpanKind k) {
        s.push(Span::make(rest, k, k == SpanKind::Value || k == SpanKind::Fine ? std::optional{c} : std::nullopt));
    };
    // Splits the rest after its first character, so that each digit can have its own kind. Fine
    // and Value take the effect's family, Recall and Inert none.
    auto two = [&](SpanKind a, SpanKind b) {
        auto cls = [&](SpanKind k) {
            return k == SpanKind::Value || k == SpanKind::Fine ? std::optional{c} : std::nullopt;
        };
        s.push(Span::make(rest.substr(0, 1), a, cls(a)));
        s.push(Span::make(rest.substr(1), b, cls(b)));
    };
    using C = EffectCode;
    switch (code) {
        case C::Arpeggio:
        case C::TonePorta:
        case C::Tremor:
        case C::RetrigVolSlide: one(p == 0 ? SpanKind::Recall : SpanKind::Value); break;
        // In S3M and IT a parameter from 0xE0 up keeps its first digit for the fine form: 0xF4
        // gives Fine then Value, while in XM it is one Value.
        case C::PortaUp:
        case C::PortaDown:
            if (p == 0)
                one(SpanKind::Recall);
            else if (s3m_or_it && p >= 0xE0)
                two(SpanKind::Fine, SpanKind::Value);
            else
                one(SpanKind::Value);
            break;
        case C::SetSpeed: one(p == 0 ? SpanKind::Inert : SpanKind::Value); break;
        case C::Vibrato:
        case C::Tremolo:
        case C::FineVibrato:
        case C::Panbrello:
            // Each digit is judged alone: 0x40 sets the first and recalls the second, so it gives
            // Value then Recall.
            two(h == 0 ? SpanKind::Recall : SpanKind::Value, l == 0 ? SpanKind::Recall : SpanKind::Value);
            break;
        case C::TonePortaVolSlide:
        case C::VibratoVolSlide:
        case C::VolumeSlide:
        case C::GlobalVolumeSlide:
        case C::ChannelVolumeSlide:
            // The order of the tests settles the overlaps in S3M and IT. 0x3F is Value then Fine,
            // 0xF3 is Fine then Value, and 0xFF takes the second form because the first wants a
            // high digit of at most 14. 0xF0 matches neither and stays one Value. 0x35, with both
            // digits set and no F, is Inert in IT and a Value elsewhere.
            if (p == 0)
                one(format == TrackerFormat::MOD ? SpanKind::Inert : SpanKind::Recall);
            else if (s3m_or_it && h >= 1 && h <= 14 && l == 15)
                two(SpanKind::Value, SpanKind::Fine);
            else if (s3m_or_it && h == 15 && l >= 1)
                two(SpanKind::Fine, SpanKind::Value);
            else if (format == TrackerFormat::IT && h != 0 && l != 0)
                one(SpanKind::Inert);
            else
                one(SpanKind::Value);
            break;
        case C::PanningSlide:
            if (format == TrackerFormat::IT) {
                if (h >= 1 && h <= 14 && l == 15)
                    two(SpanKind::Value, SpanKind::Fine);
                else if (h == 15)
                    two(SpanKind::Fine, SpanKind::Value);
                else if (p == 0 || (h != 0 && l != 0))
                    one(SpanKind::Inert);
                else
                    one(SpanKind::Value);
            } else {
                one(p == 0 ? SpanKind::Inert : SpanKind::Value);
            }
            break;
        default: one(SpanKind::Value); break;
    }
    return s;
}

}  // namespace vantel_dsp::formats::highlight
