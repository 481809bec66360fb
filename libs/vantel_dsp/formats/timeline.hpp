#pragma once
// The one row-by-row reading of a song that the analyses share: chosen pattern columns walked
// through the order list, with the little state a tracker channel carries from row to row. The
// walk does not play the song: jumps, breaks, loops and delays are cells like any other.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vantel_dsp/formats/explode.hpp"

namespace vantel_dsp::formats::timeline {

using effect::EffectCode;
using effect::VolCmd;
using explode::NoteEvent;
using explode::OrderSlot;
using explode::Pattern;
using types::TrackerFormat;

// The last non-zero parameter of each effect that recalls its parameter; nibble slots hold the
// nibble's value.
struct EffectMemory {
    std::uint8_t porta_up = 0;
    std::uint8_t porta_down = 0;
    std::uint8_t tone_porta = 0;
    std::uint8_t volume_slide = 0;
    std::uint8_t sample_offset = 0;
    std::uint8_t vibrato_speed = 0;
    std::uint8_t vibrato_depth = 0;
    std::uint8_t tremolo_speed = 0;
    std::uint8_t tremolo_depth = 0;
    std::uint8_t tremor = 0;
    std::uint8_t retrig = 0;

    // The two parameters a recall can fill: a cell's volume-column value and effect parameter.
    struct Recalled {
        std::uint8_t vol_val = 0;
        std::uint8_t effect_val = 0;
        bool operator==(const Recalled&) const = default;
    };

    // Inline, as every walked cell asks: the memory keeps only non-zero parameters, so a cell
    // with none (most of a song) leaves it as it is.
    void apply(const NoteEvent& event, TrackerFormat format) noexcept {
        if ((event.vol_val | event.effect_val) != 0) keep(event, format);
    }
    // The event with its zero parameters filled from the memory.
    NoteEvent resolve(const NoteEvent& event, TrackerFormat format) const noexcept;
    // Only the parameters of `resolve`: the extract compares them cell by cell, and copying the
    // whole event back costs more than the recall itself. Only a volume-column command or an
    // effect recalls anything; a cell with neither keeps its own.
    Recalled recall(const NoteEvent& event, TrackerFormat format) const noexcept {
        if (event.vol_cmd == VolCmd::None && event.effect_cmd == EffectCode::None)
            return {event.vol_val, event.effect_val};
        return filled(event, format);
    }
    bool operator==(const EffectMemory&) const = default;

private:
    void keep(const NoteEvent& event, TrackerFormat format) noexcept;
    Recalled filled(const NoteEvent& event, TrackerFormat format) const noexcept;
};

// What the channel-volume commands have done to a column's channel volume.
struct Fader {
    enum class State : std::uint8_t { Unset, Fixed, Sliding };
    State state = State::Unset;
    std::uint8_t level = 0;  // Fixed: 0..64

    static Fader fixed(std::uint8_t level) noexcept { return {State::Fixed, level}; }
    static Fader sliding() noexcept { return {State::Sliding, 0}; }
    // The fader after a cell's effect column; inline, as every walked cell and extracted cell asks.
    Fader after(EffectCode code, std::uint8_t value) const noexcept {
        if (code == EffectCode::ChannelVolumeSlide) return sliding();
        if (code == EffectCode::SetChannelVolume && value <= 64) return fixed(value);
        return *this;
    }
    bool operator==(const Fader&) const = default;
};

enum class VisitKind : std::uint8_t { Strike, Glide, Cut, Off, Idle };

struct Visit {
    std::size_t position = 0;
    std::size_t pattern = 0;
    std::size_t row = 0;
    std::size_t index = 0;   // the walked column's place in the column list
    std::size_t column = 0;  // the pattern column read
    VisitKind kind = VisitKind::Idle;
    std::uint8_t instrument = 0;  // the struck instrument (Strike, Glide)
    Fader fader;                  // before the cell
    EffectMemory memory;          // before the cell
    NoteEvent event;
    std::optional<std::uint8_t> current;   // last instrument after the cell
    std::optional<std::uint8_t> sounding;  // sounding instrument before the cell
};

inline bool is_note_delay(const NoteEvent& e) noexcept {
    return e.effect_cmd == EffectCode::Extended && e.effect_val >= 0xD1 && e.effect_val <= 0xDF;
}

class ChannelTimeline {
public:
    using RowFn = std::function<void(std::span<const Visit>, std::span<const std::optional<std::uint8_t>>)>;

    ChannelTimeline(std::span<const OrderSlot> orders, std::span<const Pattern> patterns,
                    std::span<const std::size_t> columns, TrackerFormat format);
    static std::vector<std::size_t> columns_in_order(std::size_t n);
    // Once per walked row, with the row's visits and every column's sounding instrument after it.
    void walk(const RowFn& f);

    std::span<const std::optional<std::uint8_t>> sounding() const noexcept { return sounding_; }

private:
    std::span<const OrderSlot> orders_;
    std::span<const Pattern> patterns_;
    std::span<const std::size_t> columns_;
    TrackerFormat format_;
    std::vector<std::optional<std::uint8_t>> instruments_;
    std::vector<std::optional<std::uint8_t>> sounding_;
    std::vector<EffectMemory> memories_;
    std::vector<Fader> faders_;
};

}  // namespace vantel_dsp::formats::timeline
