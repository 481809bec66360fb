#pragma once
// The checking and planning half of a re-cut by instrument: which song of the patch is re-cut,
// whether its rows can be moved, the regrouped tracks, the summary line and the row each new
// track goes onto. It only reads the world.
#include <string>
#include <variant>
#include <vector>

#include "vantel/patch/world.hpp"
#include "vantel_dsp/formats/extract.hpp"

namespace vantel::recut {

using vantel_core::ids::ModuleId;

// The song-data providers feeding each consuming end that is not a transmitter, in the order of
// the consuming ends; each list is the rows of one song.
std::vector<std::vector<ModuleId>> songs(const world::World& world);

// The one song of the patch when there is exactly one once overlapping songs are folded (a larger
// one replaces the first it overlaps), else none.
std::optional<std::vector<ModuleId>> single_song(const std::vector<std::vector<ModuleId>>& songs);

// "1 cut", "0 modules", "2 lanes".
std::string counted(std::uint64_t n, std::string_view noun);

struct Plan {
    std::vector<ModuleId> rows;
    vantel_dsp::formats::extract::RecutOutcome outcome;
    std::vector<ModuleId> hosts;  // one per new track
    std::string summary;
};
// A refusal is the plain sentence to say.
struct Refusal {
    std::string text;
};

// Plans the re-cut of the patch's single song.
std::variant<Plan, Refusal> plan(const world::World& world);

}  // namespace vantel::recut
