#pragma once
// Note gathering: which notes a song strikes, instrument by instrument (the survey of a row),
// and the merge of the instruments several rows give up into one kit played through pads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vantel_dsp/formats/explode.hpp"
#include "vantel_dsp/gather.hpp"
#include "vantel_dsp/sample/slot_table.hpp"
#include "vantel_dsp/song_data.hpp"

namespace vantel_dsp::gather {

using formats::explode::NoteEvent;
using sample::slot_table::Slot;
using sample::slot_table::SlotTable;
using song_data::SequencerPatternData;

struct Note {
    std::size_t position = 0;
    std::size_t pattern = 0;
    std::size_t row = 0;
    std::size_t column = 0;
    std::uint8_t instrument = 0;  // the cell's own, or the column's last
    std::uint8_t pitch = 0;       // 1..119
    NoteEvent event;
    bool operator==(const Note&) const = default;
};

enum class Objection : std::uint8_t { NotHit, Expressive, Ambiguous, NoSample };

struct Candidate {
    std::size_t strikes = 0;
    std::size_t expressive = 0;
    std::uint8_t instrument = 0;
    std::optional<Objection> objection;  // none: the kit can take it
    InstrumentShape shape = InstrumentShape::Pitched;
    bool operator==(const Candidate&) const = default;
};

// One row's offer: the instruments it gives up with the slots that play them, and its song.
struct Source {
    std::vector<std::pair<std::uint8_t, Slot>> slots;
    const SequencerPatternData* song = nullptr;
};

struct Gathered {
    SequencerPatternData kit;
    SlotTable kit_slots;
    std::vector<SequencerPatternData> stripped;  // one per source, in source order
    std::size_t merged_strikes = 0;
};

// Strikes and glides in walk order: by order position, then row, then lane.
std::vector<Note> notes_of(const SequencerPatternData& song);
// One candidate per struck instrument, ascending; slot i of the flat table plays instrument i.
std::vector<Candidate> survey(const SequencerPatternData& song, const SlotTable& table);
bool has_muted_positions(const SequencerPatternData& song);
// The sources give up at least one slot in all.
Gathered gather(std::span<const Source> sources);
SequencerPatternData strip(const Source& source);

}  // namespace vantel_dsp::gather
