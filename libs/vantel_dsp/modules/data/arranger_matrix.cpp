/*
 * Turns the tracks' song data into what the arrangement matrix draws: a grid of cells and a list
 * of jumps. Both results take their length from the first present track's order list, so columns
 * and jump positions line up. Cells come from reading each track's own patterns, while jumps come
 * from scanning all tracks together, row by row, with a TransportState. Nothing is kept between
 * calls.
 */
#include "vantel_dsp/modules/data/arranger_matrix.hpp"

#include "vantel_dsp/transport_state.hpp"

namespace vantel_dsp::modules::arranger {

namespace {
// Null covers three cases: a position past the order, an empty slot, and a reference to a pattern
// the song does not have. Callers may therefore use the slot's `ref` once this returns non-null.
const formats::explode::Pattern* pattern_at(const song_data::SequencerPatternData& song, std::size_t position) {
    if (position >= song.sequence.size()) return nullptr;
    const auto& ref = song.sequence[position].ref;
    if (!ref || ref->index >= song.patterns.size()) return nullptr;
    return &song.patterns[ref->index];
}

const song_data::SequencerPatternData* first_present(const std::vector<Track>& tracks) {
    for (const auto& t : tracks)
        if (t && *t) return t->get();
    return nullptr;
}
}  // namespace

ArrangementCell cell_at(const song_data::SequencerPatternData& song, std::size_t position) {
    const formats::explode::Pattern* p = pattern_at(song, position);
    if (p == nullptr) return ArrangementCells::Blank{};
    const auto& ref = *song.sequence[position].ref;
    ArrangementCells::Pattern cell{ref.index, ref.muted, p->icon, CellFills::Silent{}};
    if (p->num_rows == 0 || song.lanes.empty()) return cell;
    std::size_t notes = 0;
    bool events = false;
    for (std::size_t r = 0; r < p->num_rows; ++r) {
        for (const auto& lane : song.lanes) {
            // A lane whose column the pattern lacks would otherwise read a cell of the next row.
            if (lane.lane_column >= p->num_channels) continue;
            const std::size_t at = r * p->num_channels + lane.lane_column;
            // A pattern short of its cells reads as empty where the cells are missing.
            if (at >= p->cells.size()) continue;
            const auto& e = p->cells[at];
            if (e.note >= 1 && e.note <= 119) ++notes;
            if (!e.is_empty()) events = true;
        }
    }
    // Notes win over other events. The density divides by every lane, even those the pattern has
    // no column for: 32 notes in 4 lanes of 64 rows give 32 / 256 = 0.125.
    if (notes > 0) {
        cell.fill = CellFills::Notes{
            static_cast<float>(static_cast<double>(notes) / (static_cast<double>(song.lanes.size()) * p->num_rows))};
    } else if (events) {
        cell.fill = CellFills::Events{};
    }
    return cell;
}

std::vector<ArrangementCell> arrangement_row(const song_data::SequencerPatternData& song, std::size_t count) {
    std::vector<ArrangementCell> row;
    row.reserve(count);
    for (std::size_t p = 0; p < count; ++p) row.push_back(cell_at(song, p));
    return row;
}

std::vector<std::vector<ArrangementCell>> arrangement_rows(const std::vector<Track>& tracks) {
    const auto* first = first_present(tracks);
    const std::size_t length = first ? first->sequence.size() : 0;
    std::vector<std::vector<ArrangementCell>> rows;
    for (const auto& t : tracks) {
        // An absent track still gets a row of blanks, so a row's index stays the track's index.
        if (t && *t)
            rows.push_back(arrangement_row(**t, length));
        else
            rows.emplace_back(length, ArrangementCells::Blank{});
    }
    return rows;
}

std::vector<ArrangementJump> arrangement_jumps(const std::vector<Track>& tracks) {
    const auto* first = first_present(tracks);
    const std::size_t length = first ? first->sequence.size() : 0;
    std::vector<ArrangementJump> jumps;
    const song_data::TransportState scanner;
    for (std::size_t p = 0; p < length; ++p) {
        // The first track with a pattern here sets the row count for all; 64 stands in when no
        // track has one.
        std::size_t rows = 64;
        for (const auto& t : tracks)
            if (t && *t)
                if (const auto* pattern = pattern_at(**t, p)) {
                    rows = pattern->num_rows;
                    break;
                }
        std::optional<std::size_t> target;
        // The scan stops at the first row that jumps or breaks, as later rows would not be
        // reached. In one row a jump takes precedence over a break.
        for (std::size_t r = 0; r < rows && !target; ++r) {
            const auto scan = scanner.scan_at(p, r, tracks);
            if (scan.jump) {
                target = *scan.jump;
            } else if (scan.break_row) {
                target = p + 1;
            }
        }
        if (!target) continue;
        // A target past the end wraps to 0, as does the natural successor of the last position.
        // With 8 positions, a break at 7 aims at 8, becomes 0, equals the natural next and is not
        // listed.
        if (*target >= length) target = 0;
        const std::size_t natural = p + 1 < length ? p + 1 : 0;
        if (*target != natural)
            jumps.push_back(ArrangementJump{static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(*target)});
    }
    return jumps;
}

}  // namespace vantel_dsp::modules::arranger
