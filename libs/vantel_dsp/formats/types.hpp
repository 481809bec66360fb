#pragma once
// The format tag of a tracker song, the song-wide playback rules that differ between the four
// formats, and the per-instrument behaviours (new-note action, duplicate check, automatic
// vibrato) that XM and IT attach to their instruments.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "vantel_core/notation/enum_names.hpp"

namespace vantel_dsp::formats::types {

enum class TrackerFormat : std::uint8_t { MOD, S3M, XM, IT };
enum class SlideTable : std::uint8_t { Period, Linear };
enum class VolumeRamp : std::uint8_t { Mixer, FastTracker2 };
enum class RowDelay : std::uint8_t { Repeats, Stretches };
enum class BareInstrument : std::uint8_t { Ignored, SwapsProTracker, SwapsScreamTracker, Retriggers };
enum class NewNoteAction : std::uint8_t { Cut, Continue, NoteOff, NoteFade };
enum class DuplicateAction : std::uint8_t { Cut, NoteOff, NoteFade };
enum class Ft2Waveform : std::uint8_t { Sine, Square, RampUp, RampDown };
// In the order of the IT sample's vibrato type numbers, which is not FastTracker 2's.
enum class ItWaveform : std::uint8_t { Sine, RampDown, Square, Random, RampUp };

struct SongRules {
    SlideTable slide_table = SlideTable::Period;
    VolumeRamp volume_ramp = VolumeRamp::Mixer;
    RowDelay row_delay = RowDelay::Repeats;
    TrackerFormat format = TrackerFormat::MOD;
    BareInstrument bare_instrument = BareInstrument::SwapsProTracker;

    // A format's rules before the file's own flags are looked at.
    static SongRules of(TrackerFormat format) noexcept;
    bool operator==(const SongRules&) const = default;
};

struct DuplicateMatch {
    struct Note {
        static constexpr std::string_view variant_name = "Note";
        bool operator==(const Note&) const = default;
    };
    // The instrument's note-to-sample column: the sample number each note plays.
    struct Sample {
        static constexpr std::string_view variant_name = "Sample";
        std::vector<std::uint8_t> column;
        template <class V>
        void items(V& v) {
            v(column);
        }
        bool operator==(const Sample&) const = default;
    };
    struct Instrument {
        static constexpr std::string_view variant_name = "Instrument";
        bool operator==(const Instrument&) const = default;
    };
};
using DuplicateCheck = std::variant<DuplicateMatch::Note, DuplicateMatch::Sample, DuplicateMatch::Instrument>;

// An instrument without duplicate check has no rule at all, never a rule with an empty match.
struct DuplicateRule {
    DuplicateCheck check = DuplicateMatch::Note{};
    DuplicateAction action = DuplicateAction::Cut;

    static std::optional<DuplicateRule> from_it_bytes(std::uint8_t check_type, std::uint8_t action,
                                                      const std::vector<std::uint8_t>& note_samples);
    template <class V>
    void fields(V& v) {
        v.required("check", check);
        v.required("action", this->action);
    }
    bool operator==(const DuplicateRule&) const = default;
};

struct VibratoShapes {
    struct Ft2 {
        static constexpr std::string_view variant_name = "Ft2";
        Ft2Waveform waveform = Ft2Waveform::Sine;
        std::uint8_t sweep = 0;  // ticks to full depth
        template <class V>
        void fields(V& v) {
            v.required("waveform", waveform);
            v.required("sweep", sweep);
        }
        bool operator==(const Ft2&) const = default;
    };
    struct It {
        static constexpr std::string_view variant_name = "It";
        ItWaveform waveform = ItWaveform::Sine;
        std::uint8_t sweep = 0;  // depth gained per tick, in 1/256 of the depth
        template <class V>
        void fields(V& v) {
            v.required("waveform", waveform);
            v.required("sweep", sweep);
        }
        bool operator==(const It&) const = default;
    };
};
using VibratoShape = std::variant<VibratoShapes::Ft2, VibratoShapes::It>;

// All zero means no vibrato.
struct AutoVibrato {
    std::uint8_t depth = 0;
    std::uint8_t rate = 0;
    VibratoShape shape = VibratoShapes::Ft2{};
    template <class V>
    void fields(V& v) {
        v.required("depth", depth);
        v.required("rate", rate);
        v("shape", shape);
    }
    bool operator==(const AutoVibrato&) const = default;
};

inline constexpr std::uint32_t vibrato_random_seed = 0x7F4A7C15u;

// One lane's running vibrato. A note started on the lane sets sweep_level, output and phase back
// to 0; the random generator runs on.
struct AutoVibratoState {
    std::uint32_t sweep_level = 0;
    std::uint32_t random_state = vibrato_random_seed;
    float output = 0.0f;
    std::uint8_t phase = 0;

    // One tick; the pitch offset in octaves, also kept in `output`. Audio path: touches only
    // this state.
    float advance(const AutoVibrato& vibrato) noexcept;
    void restart() noexcept {
        sweep_level = 0;
        output = 0.0f;
        phase = 0;
    }
    bool operator==(const AutoVibratoState&) const = default;
};

// The note whose Amiga period (finetune 0) is nearest; none for period 0.
std::optional<std::uint8_t> period_to_note(std::uint16_t period) noexcept;
// Whether `period` is one of that table's periods, as trackers store notes in MOD patterns.
bool is_table_period(std::uint16_t period) noexcept;

}  // namespace vantel_dsp::formats::types

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::formats::types::TrackerFormat> {
    static constexpr std::string_view name = "TrackerFormat";
    static constexpr std::array<std::string_view, 4> variants{"MOD", "S3M", "XM", "IT"};
};
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::formats::types::SlideTable> {
    static constexpr std::string_view name = "SlideTable";
    static constexpr std::array<std::string_view, 2> variants{"Period", "Linear"};
};
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::formats::types::VolumeRamp> {
    static constexpr std::string_view name = "VolumeRamp";
    static constexpr std::array<std::string_view, 2> variants{"Mixer", "FastTracker2"};
};
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::formats::types::RowDelay> {
    static constexpr std::string_view name = "RowDelay";
    static constexpr std::array<std::string_view, 2> variants{"Repeats", "Stretches"};
};
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::formats::types::BareInstrument> {
    static constexpr std::string_view name = "BareInstrument";
    static constexpr std::array<std::string_view, 4> variants{"Ignored", "SwapsProTracker", "SwapsScreamTracker",
                                                              "Retriggers"};
};
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::formats::types::NewNoteAction> {
    static constexpr std::string_view name = "NewNoteAction";
    static constexpr std::array<std::string_view, 4> variants{"Cut", "Continue", "NoteOff", "NoteFade"};
};
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::formats::types::DuplicateAction> {
    static constexpr std::string_view name = "DuplicateAction";
    static constexpr std::array<std::string_view, 3> variants{"Cut", "NoteOff", "NoteFade"};
};
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::formats::types::Ft2Waveform> {
    static constexpr std::string_view name = "Ft2Waveform";
    static constexpr std::array<std::string_view, 4> variants{"Sine", "Square", "RampUp", "RampDown"};
};
template <>
struct vantel_core::notation::EnumNames<vantel_dsp::formats::types::ItWaveform> {
    static constexpr std::string_view name = "ItWaveform";
    static constexpr std::array<std::string_view, 5> variants{"Sine", "RampDown", "Square", "Random", "RampUp"};
};
