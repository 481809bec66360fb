#pragma once
// The one row-by-row reading of a song that the analyses share: chosen pattern columns walked
// through the order list, with the little state a tracker channel carries from row to row. The
// walk does not play the song: jumps, breaks, loops and delays are cells like any other.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "vantel_core/fatal.hpp"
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
    // The bytes at once: the extract compares two memories for every cell it moves.
    bool operator==(const EffectMemory& o) const noexcept { return std::memcmp(this, &o, sizeof o) == 0; }

private:
    void keep(const NoteEvent& event, TrackerFormat format) noexcept;
    Recalled filled(const NoteEvent& event, TrackerFormat format) const noexcept;
};
static_assert(std::has_unique_object_representations_v<EffectMemory>, "a memory's bytes are its value");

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
    ChannelTimeline(std::span<const OrderSlot> orders, std::span<const Pattern> patterns,
                    std::span<const std::size_t> columns, TrackerFormat format);
    static std::vector<std::size_t> columns_in_order(std::size_t n);
    // Once per walked row, with the row's visits and every column's sounding instrument after it.
    // A template, as every import walks each song more than once and a call through a type-erased
    // function each row showed in its profile.
    template <class RowFn>
    void walk(RowFn&& f);
    // As `walk`, with only the visits of the cells that hold something (possibly none): an empty
    // cell reads as idle and leaves its column as it was, and most cells of a wide song are empty.
    template <class RowFn>
    void walk_held(RowFn&& f);

    std::span<const std::optional<std::uint8_t>> sounding() const noexcept { return sounding_; }

private:
    // Column i's cell: the visit's kind, instrument and the state before it, then the column's
    // state after it. The caller places the visit.
    void step(std::size_t i, const NoteEvent& event, Visit& v) noexcept {
        v.sounding = sounding_[i];
        v.memory = memories_[i];
        v.fader = faders_[i];
        memories_[i].apply(event, format_);
        faders_[i] = faders_[i].after(event.effect_cmd, event.effect_val);
        if (event.instrument != 0) instruments_[i] = event.instrument;
        const bool is_note = event.note >= 1 && event.note <= 119;
        if (is_note && instruments_[i]) {
            const bool glide =
                event.effect_cmd == EffectCode::TonePorta || event.effect_cmd == EffectCode::TonePortaVolSlide;
            v.kind = glide ? VisitKind::Glide : VisitKind::Strike;
            if (!glide) sounding_[i] = instruments_[i];
        } else if (event.note == explode::note_cut) {
            v.kind = VisitKind::Cut;
            sounding_[i].reset();
        } else if (event.note == explode::note_off) {
            v.kind = VisitKind::Off;
        } else {
            v.kind = VisitKind::Idle;
        }
        v.instrument = instruments_[i].value_or(0);
        v.event = event;
        v.current = instruments_[i];
    }
    // The two walks in one: `HeldOnly` hands on only the visits of the cells that hold something.
    template <bool HeldOnly, class RowFn>
    void walk_rows(RowFn& f);
    // The walked pattern of an order position, or none.
    const Pattern* walked(std::size_t position) const {
        const auto& ref = orders_[position].ref;
        if (!ref || ref->index >= patterns_.size()) return nullptr;
        const Pattern& pattern = patterns_[ref->index];
        if (pattern.num_rows == 0) return nullptr;
        if (!pattern.is_whole()) vantel_core::fatal("a walked pattern holds its rows x columns cells");
        return &pattern;
    }

    std::span<const OrderSlot> orders_;
    std::span<const Pattern> patterns_;
    std::span<const std::size_t> columns_;
    TrackerFormat format_;
    std::vector<std::optional<std::uint8_t>> instruments_;
    std::vector<std::optional<std::uint8_t>> sounding_;
    std::vector<EffectMemory> memories_;
    std::vector<Fader> faders_;
};

template <class RowFn>
void ChannelTimeline::walk(RowFn&& f) {
    walk_rows<false>(f);
}

template <class RowFn>
void ChannelTimeline::walk_held(RowFn&& f) {
    walk_rows<true>(f);
}

template <bool HeldOnly, class RowFn>
void ChannelTimeline::walk_rows(RowFn& f) {
    // Every field of a visit is written before each row is handed on, so the row's visits are
    // laid out once and overwritten in place; in the whole walk the column of each stays put.
    std::vector<Visit> visits(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        visits[i].index = i;
        visits[i].column = columns_[i];
    }
    const NoteEvent empty;
    for (std::size_t position = 0; position < orders_.size(); ++position) {
        const Pattern* pattern = walked(position);
        if (pattern == nullptr) continue;
        const std::size_t index = orders_[position].ref->index;
        for (std::size_t row = 0; row < pattern->num_rows; ++row) {
            std::size_t held = 0;
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                const std::size_t c = columns_[i];
                const NoteEvent& event = c < pattern->num_channels ? pattern->at(row, c) : empty;
                if constexpr (HeldOnly)
                    if (event.is_empty()) continue;
                Visit& v = visits[HeldOnly ? held++ : i];
                if constexpr (HeldOnly) {
                    v.index = i;
                    v.column = c;
                }
                v.position = position;
                v.pattern = index;
                v.row = row;
                step(i, event, v);
            }
            f(std::span<const Visit>(visits.data(), HeldOnly ? held : visits.size()),
              std::span<const std::optional<std::uint8_t>>(sounding_));
        }
    }
}

}  // namespace vantel_dsp::formats::timeline
