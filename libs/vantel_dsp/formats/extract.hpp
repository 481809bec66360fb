#pragma once
// What an imported song is cut into tracks along (its instrument groups or its source channels),
// the extract that lays a song out as one track per instrument group, and the re-cut of a song
// that already stands in the patch as tracks.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vantel_core/notation/enum_names.hpp"
#include "vantel_core/result.hpp"
#include "vantel_dsp/formats/merged_song.hpp"
#include "vantel_dsp/formats/partition.hpp"
#include "vantel_dsp/formats/preprocess.hpp"

namespace vantel_dsp::formats::extract {

enum class TrackAxis : std::uint8_t { Instrument, Channel };

inline constexpr std::string_view track_axis_parse_error = "Matching variant not found";

// "instrument" or "channel", ignoring ASCII case and nothing else (no blanks, no abbreviations).
vantel_core::Result<TrackAxis> parse_track_axis(std::string_view text);
// The lower-case name, as log lines show it.
std::string_view to_text(TrackAxis axis) noexcept;

using explode::ParsedSong;
using gather::SampleShape;
using merged_song::MergedSong;
using merged_song::MergedTrack;
using merged_song::TrackColumns;
using partition::Groups;

// What the extract changed and what it cannot keep.
struct ExtractTally {
    std::uint64_t cells_seen = 0;
    std::uint64_t cells_moved = 0;
    std::uint64_t idle_cells = 0;
    std::uint64_t dropped_with_state = 0;
    std::uint64_t global_cells = 0;
    std::uint64_t globals_off_first_lane = 0;
    std::uint64_t globals_new_lanes = 0;
    std::uint64_t globals_with_extra = 0;
    std::uint64_t cuts_written = 0;
    std::uint64_t recalls_written = 0;
    std::uint64_t recalls_unwritable = 0;
    std::uint64_t numbers_restored = 0;
    std::uint64_t volumes_restored = 0;
    std::uint64_t volumes_unrestorable = 0;
    std::uint64_t numbers_stripped = 0;
    std::uint64_t glide_numbers_stripped = 0;
    std::uint64_t pan_mismatches = 0;
    std::uint64_t lanes_over_peak = 0;
    std::uint64_t mixed_pan_tracks = 0;
    bool operator==(const ExtractTally&) const = default;
};

struct Extraction {
    MergedSong song;
    ExtractTally tally;
};

Extraction extract(const ParsedSong& song, const Groups& groups);

// The song's cut along the axis; a partition that cannot beat the channel reading keeps it.
MergedSong cut(TrackAxis axis, const ParsedSong& song, std::span<const SampleShape> shapes);
// The partition's groups, or none when it cannot reach fewer than `present` tracks.
std::optional<Groups> into_groups(const ParsedSong& song, std::size_t present, std::span<const SampleShape> shapes);

// Why a re-cut by instrument is refused.
struct Recut {
    struct NoGrouping {
        bool operator==(const NoGrouping&) const = default;
    };
    std::variant<preprocess::Rejoin, NoGrouping> value;
    std::string message() const;
};

struct RecutOutcome {
    std::vector<MergedTrack> tracks;
    ExtractTally tally;
};

vantel_core::Result<RecutOutcome, Recut> recut(std::span<const TrackColumns> tracks, types::TrackerFormat format,
                                               std::span<const SampleShape> shapes);

}  // namespace vantel_dsp::formats::extract

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::formats::extract::TrackAxis> {
    static constexpr std::string_view name = "TrackAxis";
    static constexpr std::array<std::string_view, 2> variants{"Instrument", "Channel"};
};
