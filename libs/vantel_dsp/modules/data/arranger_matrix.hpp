#pragma once
// What the arrangement matrix shows: one cell per track and order position, and the positions
// whose pattern ends in a jump elsewhere than the next position. Built on the UI thread each time
// the song-data operations are rebuilt, never per frame.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vantel_dsp/song_data.hpp"

namespace vantel_dsp::modules::arranger {

struct CellFills {
    // Notes over (lanes x rows): in (0, 1].
    struct Notes {
        float density = 0.0f;
        bool operator==(const Notes&) const = default;
    };
    // Some event that is not empty, but no note.
    struct Events {
        bool operator==(const Events&) const = default;
    };
    struct Silent {
        bool operator==(const Silent&) const = default;
    };
};
using CellFill = std::variant<CellFills::Notes, CellFills::Events, CellFills::Silent>;

struct ArrangementCells {
    struct Blank {
        bool operator==(const Blank&) const = default;
    };
    struct Pattern {
        std::uint16_t pattern = 0;
        bool muted = false;
        std::optional<std::string> icon;
        CellFill fill = CellFills::Silent{};
        bool operator==(const Pattern&) const = default;
    };
};
using ArrangementCell = std::variant<ArrangementCells::Blank, ArrangementCells::Pattern>;

// The pattern at `from` ends by jumping to `to` rather than going on to the next position.
struct ArrangementJump {
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    bool operator==(const ArrangementJump&) const = default;
};

using Track = std::optional<song_data::SharedSong>;

ArrangementCell cell_at(const song_data::SequencerPatternData& song, std::size_t position);
std::vector<ArrangementCell> arrangement_row(const song_data::SequencerPatternData& song, std::size_t count);
// One row per track, each as long as the first present track's order list.
std::vector<std::vector<ArrangementCell>> arrangement_rows(const std::vector<Track>& tracks);
// In ascending position, at most one per position.
std::vector<ArrangementJump> arrangement_jumps(const std::vector<Track>& tracks);

}  // namespace vantel_dsp::modules::arranger
