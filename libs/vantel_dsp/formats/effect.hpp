#pragma once
// The format-neutral effect vocabulary of the song model: every effect is one EffectCode with an
// 8-bit parameter, every volume-column command one VolCmd with an 8-bit value, and these are the
// conversions to and from each format's notation.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "vantel_dsp/formats/cell_text.hpp"
#include "vantel_dsp/formats/types.hpp"

namespace vantel_dsp::formats::effect {

using types::TrackerFormat;

enum class EffectCode : std::uint8_t {
    None,
    Arpeggio,
    PortaUp,
    PortaDown,
    TonePorta,
    Vibrato,
    TonePortaVolSlide,
    VibratoVolSlide,
    Tremolo,
    SetPan,
    SampleOffset,
    VolumeSlide,
    PositionJump,
    SetVolume,
    PatternBreak,
    Extended,
    SetSpeed,
    ExtraFinePortaUp,
    ExtraFinePortaDown,
    Tremor,
    FineVibrato,
    SetGlobalVolume,
    RetrigVolSlide,
    GlobalVolumeSlide,
    PanningSlide,
    SetEnvelopePosition,
    KeyOff,
    SetChannelVolume,
    ChannelVolumeSlide,
    TempoSlide,
    Panbrello,
    SoundControl,
};
inline constexpr std::size_t effect_code_count = 32;

enum class VolCmd : std::uint8_t {
    None,
    VolSlideDown,
    VolSlideUp,
    FineVolDown,
    FineVolUp,
    VibratoSpeed,
    VibratoDepth,
    SetPanning,
    PanSlideLeft,
    PanSlideRight,
    TonePorta,
    PitchSlideDown,
    PitchSlideUp,
};
inline constexpr std::size_t vol_cmd_count = 13;

std::string_view name_of(EffectCode code) noexcept;
std::string_view name_of(VolCmd cmd) noexcept;

// The character that names `code` in the format; the parameter matters for SetSpeed in S3M and
// IT and for Extended and SoundControl in IT.
std::optional<char> symbol(EffectCode code, std::uint8_t param, TrackerFormat format) noexcept;
// The first code (in declaration order) whose symbol is `c`, a lower-case letter read as upper.
std::optional<EffectCode> from_symbol(char c, std::uint8_t param, TrackerFormat format) noexcept;
// A symbol typed in the pattern editor: with the cell's parameter, then 0x00, then 0x20.
std::optional<EffectCode> for_typed_symbol(char c, std::uint8_t param, TrackerFormat format) noexcept;
bool accepts_symbol(char c, TrackerFormat format) noexcept;
// The digit under which the format names the sub-command of this cell.
std::optional<std::uint8_t> naming_nibble(EffectCode code, std::uint8_t param, TrackerFormat format) noexcept;
// The digit under which the format writes an internal (MOD-numbered) extended sub-command.
std::optional<std::uint8_t> extended_sub_from_internal(std::uint8_t sub, TrackerFormat format) noexcept;
// The code whose MOD symbol is the hexadecimal digit of `index`.
std::optional<EffectCode> from_mod_index(std::uint8_t index) noexcept;
// The three-character effect cell text.
CellText format_cell(EffectCode code, std::uint8_t param, TrackerFormat format);
// An effect that acts on the whole song rather than its channel: jumps and breaks, the global
// volume and its slide, a nonzero speed, a pattern loop and a nonzero pattern delay.
bool is_song_wide(EffectCode code, std::uint8_t param) noexcept;

// One digit of a panning-slide parameter read.
struct PanSlide {
    struct Step {
        float per_tick = 0.0f;  // on the -1..+1 pan scale
        bool operator==(const Step&) const = default;
    };
    struct FineMark {
        bool operator==(const FineMark&) const = default;
    };
    struct Still {
        bool operator==(const Still&) const = default;
    };
    std::variant<Step, FineMark, Still> value = Still{};

    static PanSlide from_column_left(std::uint8_t digit, TrackerFormat format) noexcept;
    static PanSlide from_column_right(std::uint8_t digit, TrackerFormat format) noexcept;
    bool operator==(const PanSlide&) const = default;
};

}  // namespace vantel_dsp::formats::effect

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::formats::effect::EffectCode> {
    static constexpr std::string_view name = "EffectCode";
    static constexpr std::array<std::string_view, 32> variants{"None",
                                                               "Arpeggio",
                                                               "PortaUp",
                                                               "PortaDown",
                                                               "TonePorta",
                                                               "Vibrato",
                                                               "TonePortaVolSlide",
                                                               "VibratoVolSlide",
                                                               "Tremolo",
                                                               "SetPan",
                                                               "SampleOffset",
                                                               "VolumeSlide",
                                                               "PositionJump",
                                                               "SetVolume",
                                                               "PatternBreak",
                                                               "Extended",
                                                               "SetSpeed",
                                                               "ExtraFinePortaUp",
                                                               "ExtraFinePortaDown",
                                                               "Tremor",
                                                               "FineVibrato",
                                                               "SetGlobalVolume",
                                                               "RetrigVolSlide",
                                                               "GlobalVolumeSlide",
                                                               "PanningSlide",
                                                               "SetEnvelopePosition",
                                                               "KeyOff",
                                                               "SetChannelVolume",
                                                               "ChannelVolumeSlide",
                                                               "TempoSlide",
                                                               "Panbrello",
                                                               "SoundControl"};
};
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::formats::effect::VolCmd> {
    static constexpr std::string_view name = "VolCmd";
    static constexpr std::array<std::string_view, 13> variants{
        "None",       "VolSlideDown", "VolSlideUp",    "FineVolDown", "FineVolUp",      "VibratoSpeed", "VibratoDepth",
        "SetPanning", "PanSlideLeft", "PanSlideRight", "TonePorta",   "PitchSlideDown", "PitchSlideUp"};
};
