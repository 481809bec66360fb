#pragma once
// A sampler row as the gathering onto a kit reads it: the notes its song strikes, which of them
// the kit can take, and where the row stands in the stereo field. Only reads the world; the
// rebuild that moves the taken notes onto a kit is the handler's.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vantel/patch/world.hpp"
#include "vantel_dsp/gather_notes.hpp"
#include "vantel_dsp/sample/slot_table.hpp"
#include "vantel_dsp/song_data.hpp"

namespace vantel::rows {

using vantel_core::ids::ModuleId;

// Where a row's sound is placed: by no Pan, by a Pan's knob (with where the row's own pan lane
// rests, when that lane is cabled in and its song never moves it), or by a Pan whose position a
// cord moves.
struct RowPositions {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Constant {
        float value = 0.0f;
        bool operator==(const Constant&) const = default;
    };
    struct Moving {
        bool operator==(const Moving&) const = default;
    };
};
using RowPosition = std::variant<RowPositions::None, RowPositions::Constant, RowPositions::Moving>;

// The first Pan met along the first cord out of each module's output 0, from the sampler's own
// output 0, at most four modules deep.
RowPosition row_position(const world::World& world, ModuleId sampler);

// Whether a row at `other` sounds elsewhere than one at `host`: a moving row always does, two
// constants unless they are the same number.
bool placed_apart(const RowPosition& host, const RowPosition& other);

struct GatherRow {
    std::vector<vantel_dsp::gather::Candidate> candidates;
    vantel_dsp::song_data::SharedSong song;
    vantel_dsp::sample::slot_table::SharedTable table;
    ModuleId sampler;
    ModuleId tracker;
    RowPosition position;

    // The slots of the candidates the kit takes, in candidate order.
    std::vector<std::uint8_t> taking() const;
    // The taken slots that lie inside the table, each with a copy of its slot, and the row's
    // song, which the offer points at (it lives as long as this row).
    vantel_dsp::gather::Source source() const;
    // At least one candidate, and the kit takes them all.
    bool gives_up_everything() const;
};

// A sampler surveyed: its row, or the plain sentence of why it cannot be gathered; neither when
// it is no row of a song (no tracker drives it, no song, no flat table).
struct Survey {
    std::optional<GatherRow> row;
    std::string refusal;
};
Survey survey_row(const world::World& world, ModuleId sampler);

}  // namespace vantel::rows
