/*
 * Declares the records that a comparison of two songs works with. Cells become events stamped with
 * a place in the song, a note's events gather in an episode, and each difference is kept in a gate
 * as a loss under its class. Most comparisons are defaulted, so the order in which members are
 * declared is part of the behaviour.
 */
#pragma once
// The replay gate: a regrouped song read voice by voice against the song it came from, every
// difference tallied under a class. Three classes make the gate unclean. Nothing in the program
// path depends on it; it is the regrouping's own check.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "vantel_dsp/formats/explode.hpp"
#include "vantel_dsp/formats/merged_song.hpp"

namespace vantel_dsp::formats::replay {

using effect::EffectCode;
using effect::VolCmd;

// Ordered by position, then row, then tick, as declared: position 1, row 63, tick 5 sorts before
// position 2, row 0, tick 0. Reordering the members would change that.
struct Stamp {
    std::size_t position = 0;
    std::size_t row = 0;
    std::uint8_t tick = 0;  // the cell's note delay
    auto operator<=>(const Stamp&) const = default;
    std::string display() const;
    std::string debug() const;
};

struct Event {
    std::uint8_t instrument = 0;
    std::uint8_t note = 0;
    // An event left at its defaults carries 255 here, so it doesn't equal one whose volume was set
    // to 0.
    std::uint8_t volume = 255;
    VolCmd vol_cmd = VolCmd::None;
    std::uint8_t vol_val = 0;
    EffectCode effect_cmd = EffectCode::None;
    std::uint8_t effect_val = 0;
    bool operator==(const Event&) const = default;
    std::string debug() const;
};

struct Anchor {
    enum class Kind : std::uint8_t { Untouched, Set, Instrument };
    Kind kind = Kind::Untouched;
    std::uint8_t value = 0;
    // The value is ignored when both sides are Untouched: Untouched with 3 equals Untouched with
    // 9, while Set 3 and Set 9 differ. Level's defaulted equality relies on this.
    bool operator==(const Anchor& o) const noexcept {
        return kind == o.kind && (kind == Kind::Untouched || value == o.value);
    }
};

struct Level {
    Anchor anchor;
    std::uint64_t slid = 0;
    bool operator==(const Level&) const = default;
    std::string debug() const;
};

struct Episode {
    Stamp start;
    std::uint8_t instrument = 0;
    std::uint8_t note = 0;
    Level level;
    std::vector<std::pair<Stamp, Event>> events;
    // Empty when no end is recorded, which differs from a default stamp, since that names position
    // 0, row 0, tick 0.
    std::optional<Stamp> end;
};

struct Voice {
    Stamp start;
    std::uint8_t instrument = 0;
    std::uint8_t note = 0;
    auto operator<=>(const Voice&) const = default;
    std::string display() const;
};

enum class Class : std::uint8_t {
    GroupCut,
    CarriedCommand,
    DroppedInstrument,
    ChangedInstrument,
    RestoredFader,
    Recall,
    LevelShift,
    LostVoice,
    ExtraVoice,
    MovedEnd,
    Changed,
};

struct Loss {
    std::string message;
    Stamp at;
    Voice voice;
    Class cls = Class::Changed;
};

struct Gate {
    std::vector<Loss> losses;
    std::size_t voices = 0;
    std::size_t events = 0;
    // Keyed by class, so iteration follows the order of the enumerators.
    std::map<Class, std::size_t> counts;

    void record(Class cls, Stamp at, Voice voice, std::string message);
    std::size_t count(Class cls) const;
    void absorb(const Gate& other);
    bool is_clean() const;
};

std::vector<Episode> episodes(std::span<const explode::OrderSlot> orders, std::span<const explode::Pattern> patterns,
                              std::span<const std::size_t> columns, types::TrackerFormat format);
std::uint64_t pairing_cost(const Episode& a, const Episode& b);
Gate replay_gate(const explode::ParsedSong& song, const merged_song::MergedSong& merged);

}  // namespace vantel_dsp::formats::replay
