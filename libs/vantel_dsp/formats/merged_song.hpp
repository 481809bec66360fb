#pragma once
// A song cut into tracks, and the borrowed view of one existing track that a rejoin reads.
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "vantel_dsp/formats/explode.hpp"
#include "vantel_dsp/song_data.hpp"

namespace vantel_dsp::formats::merged_song {

using explode::OrderSlot;
using explode::Pattern;
using song_data::LaneInfo;
using types::SongRules;
using types::TrackerFormat;

// The instrument numbers that define a track: one, or several in ascending order.
struct TrackInstruments {
    struct One {
        std::uint8_t instrument = 0;
        bool operator==(const One&) const = default;
    };
    struct Many {
        std::vector<std::uint8_t> instruments;
        bool operator==(const Many&) const = default;
    };
    std::variant<One, Many> value = Many{};

    static TrackInstruments of(std::vector<std::uint8_t> instruments) {
        if (instruments.size() == 1) return {One{instruments[0]}};
        return {Many{std::move(instruments)}};
    }
    std::vector<std::uint8_t> list() const {
        if (const auto* one = std::get_if<One>(&value)) return {one->instrument};
        return std::get<Many>(value).instruments;
    }
    bool operator==(const TrackInstruments&) const = default;
};

struct MergedTrack {
    std::vector<LaneInfo> lanes;
    std::vector<Pattern> patterns;  // one column per lane
    std::vector<OrderSlot> orders;
    TrackInstruments instruments;
    TrackerFormat format = TrackerFormat::MOD;
    bool operator==(const MergedTrack&) const = default;
};

struct MergedSong {
    std::string name;
    std::vector<MergedTrack> tracks;
    float tempo = 125.0f;
    std::uint16_t restart = 0;
    SongRules rules;
    std::uint8_t speed = 6;
    bool operator==(const MergedSong&) const = default;
};

// A borrowed view of one existing track.
struct TrackColumns {
    std::span<const OrderSlot> orders;
    std::span<const Pattern> patterns;
    std::span<const LaneInfo> lanes;

    static TrackColumns of(const song_data::SequencerPatternData& song) {
        return {song.sequence, song.patterns, song.lanes};
    }
    static TrackColumns of(const MergedTrack& track) { return {track.orders, track.patterns, track.lanes}; }
};

}  // namespace vantel_dsp::formats::merged_song
