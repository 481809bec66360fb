#pragma once
// The checking and planning half of a re-cut by instrument: which song of the patch is re-cut,
// whether its rows can be moved, the slot each instrument plays, the regrouped tracks, the
// summary line and the row each new track goes onto. It only reads the world; applying the plan
// is the handler's.
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "vantel/patch/world.hpp"
#include "vantel_dsp/formats/extract.hpp"
#include "vantel_dsp/sample/slot_table.hpp"

namespace vantel::recut {

using vantel_core::ids::ModuleId;

// The song-data providers feeding each consuming end that is not a transmitter, in the order of
// the consuming ends; each list is the rows of one song.
std::vector<std::vector<ModuleId>> songs(const world::World& world);

// The songs that have a row.
std::vector<std::vector<ModuleId>> the_only_song(std::vector<std::vector<ModuleId>> songs);

// The module that provides the song behind a song-data end: through receivers, what their
// transmitters take in on that channel.
ModuleId provider(const world::World& world, vantel_core::ids::CrossEnd end);

// The one song of the patch when there is exactly one once overlapping songs are folded (a larger
// one replaces the first it overlaps), else none.
std::optional<std::vector<ModuleId>> single_song(const std::vector<std::vector<ModuleId>>& songs);

// Of the songs holding the module, the one with the most rows, the last of equally long ones.
std::optional<std::vector<ModuleId>> song_rows_of(const std::vector<std::vector<ModuleId>>& songs, ModuleId module);

// "1 cut", "0 modules", "2 lanes".
std::string counted(std::uint64_t n, std::string_view noun);

struct Plan {
    std::vector<ModuleId> rows;
    // Each row's pattern data as it stood, in row order.
    std::vector<vantel_dsp::song_data::SharedSong> row_songs;
    // The slot each instrument number plays, gathered from the rows' samplers.
    std::map<std::uint8_t, vantel_dsp::sample::slot_table::Slot> pool;
    vantel_dsp::formats::extract::RecutOutcome outcome;
    std::vector<ModuleId> hosts;  // one per new track
    std::string summary;
};
// A refusal is the plain sentence to say.
struct Refusal {
    std::string text;
};

// Plans the re-cut of the song the targets point at (the patch's single song when none does).
std::variant<Plan, Refusal> plan(const world::World& world, const std::vector<ModuleId>& targets = {});

// The slot table a track plays: one slot per instrument number up to its highest, each a copy of
// the pooled slot for that number or empty, none in a choke group.
vantel_dsp::sample::slot_table::SlotTable track_table(
    const vantel_dsp::formats::merged_song::MergedTrack& track,
    const std::map<std::uint8_t, vantel_dsp::sample::slot_table::Slot>& pool);

}  // namespace vantel::recut
