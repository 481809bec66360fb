#pragma once
// The channel reading of a song (channels that play the same instruments at the same pan become
// one track) and its reverse, the rejoin of existing tracks into one song.
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "vantel_core/result.hpp"
#include "vantel_dsp/formats/explode.hpp"
#include "vantel_dsp/formats/merged_song.hpp"

namespace vantel_dsp::formats::preprocess {

using explode::ParsedSong;
using merged_song::MergedSong;
using merged_song::TrackColumns;

// Why the tracks of a song could not be joined back into one song.
struct Rejoin {
    struct NoTracks {
        bool operator==(const NoTracks&) const = default;
    };
    struct OrderList {
        std::size_t track = 0;
        bool operator==(const OrderList&) const = default;
    };
    struct PatternCount {
        std::size_t track = 0, count = 0, first_count = 0;
        bool operator==(const PatternCount&) const = default;
    };
    struct RowCount {
        std::size_t track = 0, pattern = 0;
        std::uint16_t rows = 0, first_rows = 0;
        bool operator==(const RowCount&) const = default;
    };
    struct SharedChannel {
        std::uint64_t channel = 0;
        bool operator==(const SharedChannel&) const = default;
    };
    std::variant<NoTracks, OrderList, PatternCount, RowCount, SharedChannel> value;

    std::string message() const;
    bool operator==(const Rejoin&) const = default;
};

MergedSong preprocess(const ParsedSong& song);
// How many tracks `preprocess` cuts the song into, without cutting them: an import along the
// instrument axis needs only the count, unless the partition declines.
std::size_t track_count(const ParsedSong& song);
vantel_core::Result<ParsedSong, Rejoin> rejoin(std::span<const TrackColumns> tracks, types::TrackerFormat format);

}  // namespace vantel_dsp::formats::preprocess
