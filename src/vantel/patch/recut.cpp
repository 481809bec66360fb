/*
 * Plans how the rows of one song could be cut again into tracks, without changing the world. It
 * finds the song through the song couplings, following teleports back to the modules that provide
 * the rows, and collects the samples those rows play into a pool keyed by instrument number. The
 * extractor then recuts the rows, and each resulting track is given an existing row as its host.
 * Anything that cannot be carried over ends the planning early with a refusal that holds the
 * message. A track's own slot table is later cut from the pool.
 */
#include "vantel/patch/recut.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <map>

#include "vantel/patch/row_inventory.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::recut {

namespace kinds = vantel_dsp::modules;
namespace extract = vantel_dsp::formats::extract;
using kinds::ModuleDiscriminants;
using vantel_dsp::gather::SampleShape;
using vantel_dsp::sample::slot_table::Slot;
using vantel_dsp::sample::slot_table::SlotTable;

// Follows a receiver to its transmitter and on to the first track coupled there, keeping the
// channel. If receiver 7 is tuned to transmitter 3 and the first track behind 3 comes from module
// 2, the answer is 2. Where the trail stops, with an untuned receiver or nothing behind the
// transmitter, the module reached so far is returned, so the result can itself be a receiver.
ModuleId provider(const world::World& world, vantel_core::ids::CrossEnd end) {
    // Each step crosses one teleport; a tuning loop cannot hold the walk longer than the patch.
    for (std::size_t step = 0; step <= world.registry.entries().size(); ++step) {
        if (!world.registry.is(end.module, ModuleDiscriminants::TeleRx)) return end.module;
        auto tx = world.receptions.map().find(end.module);
        if (tx == world.receptions.map().end()) return end.module;
        const auto& behind = world.song_coupling.tracks(vantel_core::ids::CrossEnd{tx->second, end.channel});
        if (behind.empty()) return end.module;
        end = behind.front();
    }
    return end.module;
}

std::vector<std::vector<ModuleId>> songs(const world::World& world) {
    std::vector<std::vector<ModuleId>> out;
    for (const auto& [consumer, sources] : world.song_coupling.by_consumer()) {
        // A transmitter only passes tracks on. Its sources show up under the real consumers
        // through the provider walk, so listing it as well would repeat them as a song of its own.
        if (world.registry.is(consumer.module, ModuleDiscriminants::TeleTx)) continue;
        std::vector<ModuleId> rows;
        rows.reserve(sources.size());
        for (const auto& end : sources) rows.push_back(provider(world, end));
        out.push_back(std::move(rows));
    }
    return out;
}

// Removes the empty songs and keeps the others in order; several may remain, and the caller does
// the choosing.
std::vector<std::vector<ModuleId>> the_only_song(std::vector<std::vector<ModuleId>> songs) {
    std::erase_if(songs, [](const std::vector<ModuleId>& s) { return s.empty(); });
    return songs;
}

// Songs that share a row count as one, represented by the longer, or by the earlier on equal
// length. {1,2} and {1,2,3} leave {1,2,3}; adding {4} leaves two songs and so no answer.
std::optional<std::vector<ModuleId>> single_song(const std::vector<std::vector<ModuleId>>& all) {
    std::vector<std::vector<ModuleId>> kept;
    auto shares = [](const std::vector<ModuleId>& a, const std::vector<ModuleId>& b) {
        return std::any_of(a.begin(), a.end(), [&](ModuleId m) { return std::find(b.begin(), b.end(), m) != b.end(); });
    };
    for (const auto& song : the_only_song(all)) {
        auto overlap = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return shares(song, k); });
        if (overlap == kept.end())
            kept.push_back(song);
        else if (song.size() > overlap->size())
            *overlap = song;
    }
    if (kept.size() != 1) return std::nullopt;
    return kept.front();
}

// Only exactly one takes the singular, so zero reads "0 rows".
std::string counted(std::uint64_t n, std::string_view noun) {
    return fmt::format("{} {}{}", n, noun, n == 1 ? "" : "s");
}

namespace {

// A typical text is "4 rows became 3 tracks of 5 lanes; 12 cells moved, 1 cut written". The
// clauses after that are added only when their count is not zero.
std::string summary_of(std::size_t rows, const extract::RecutOutcome& outcome) {
    std::uint64_t lanes = 0;
    for (const auto& t : outcome.tracks) lanes += t.lanes.size();
    const auto& tally = outcome.tally;
    std::string text = fmt::format("{} became {} of {}; {} moved, {} written", counted(rows, "row"),
                                   counted(outcome.tracks.size(), "track"), counted(lanes, "lane"),
                                   counted(tally.cells_moved, "cell"), counted(tally.cuts_written, "cut"));
    if (tally.numbers_stripped != 0) text += fmt::format("; {} stripped", counted(tally.numbers_stripped, "number"));
    if (tally.recalls_unwritable != 0)
        text += fmt::format("; {} it cannot write down", counted(tally.recalls_unwritable, "recall"));
    if (tally.dropped_with_state != 0)
        text += fmt::format("; {} dropped that set state", counted(tally.dropped_with_state, "cell"));
    return text;
}

}  // namespace

// Of the songs that contain the module the longest wins, and on equal length the later one, unlike
// single_song, which keeps the earlier. No song with the module gives no answer.
std::optional<std::vector<ModuleId>> song_rows_of(const std::vector<std::vector<ModuleId>>& all, ModuleId module) {
    const std::vector<ModuleId>* best = nullptr;
    for (const auto& song : all) {
        if (std::find(song.begin(), song.end(), module) == song.end()) continue;
        if (best == nullptr || song.size() >= best->size()) best = &song;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

namespace {

constexpr std::string_view kNoSample = "A row here holds no sample to move";

// The first instrument number a cell of the song names, pattern by pattern, row by row, lane by
// lane.
std::optional<std::uint8_t> first_instrument(const vantel_dsp::song_data::SequencerPatternData& song) {
    // Instrument 0 means the cell names none. A song without any named instrument gives no answer,
    // which the caller turns into a refusal.
    for (const auto& pattern : song.patterns)
        for (const auto& cell : pattern.cells)
            if (cell.instrument != 0) return cell.instrument;
    return std::nullopt;
}

// A single-sample Sampler into a VCA turned below full level plays at a level a slot has no
// room for.
bool plays_at_own_level(const world::World& world, const rows::Wires& wires) {
    for (const auto& [to, gain] : wires.destinations_of(0)) {
        if (to.port_idx.value != 0 || !world.registry.is(to.module_id, ModuleDiscriminants::Vca)) continue;
        auto level = rows::knob(world, to.module_id, 0);
        return level && *level < 1.0f;
    }
    return false;
}

}  // namespace

// The checks run from cheap to costly: which song is meant, whether its rows have data of one
// format, whether their samples can be pooled, and only then the recut itself. Since the world is
// const here, a refusal at any point leaves nothing to undo.
std::variant<Plan, Refusal> plan(const world::World& world, const std::vector<ModuleId>& targets) {
    std::vector<ModuleId> sequencers;
    for (ModuleId target : targets) {
        // A target stands for itself if it is a sequencer, otherwise for the sequencer that drives
        // it. One without either is passed over, and several targets on one row count once.
        std::optional<ModuleId> seq;
        if (world.registry.is(target, ModuleDiscriminants::TrackerSequencer))
            seq = target;
        else
            seq = rows::driving_sequencer(world, target);
        if (seq && std::find(sequencers.begin(), sequencers.end(), *seq) == sequencers.end())
            sequencers.push_back(*seq);
    }
    const auto all = songs(world);
    // Without a sequencer to go by, the patch must hold exactly one song. Otherwise the first
    // sequencer picks the song, and the loop below requires the others to belong to it.
    auto song = sequencers.empty() ? single_song(all) : song_rows_of(all, sequencers.front());
    if (!song) return Refusal{"Point at a row of the song to re-cut: this patch holds no one song"};
    for (ModuleId seq : sequencers)
        if (std::find(song->begin(), song->end(), seq) == song->end())
            return Refusal{fmt::format("{} plays a different song; re-cut one song at a time", seq.value)};
    if (song->size() < 2) return Refusal{"A song of one row has nothing to re-cut"};

    // Stays parallel to the song's rows: entry r is the data of row r, and the loops below index
    // both with the same r.
    std::vector<vantel_dsp::song_data::SharedSong> row_songs;
    for (ModuleId row : *song) {
        auto data = world.song_data.get(row);
        if (!data) return Refusal{"A row here holds no song yet"};
        row_songs.push_back(std::move(data));
    }
    // The song has at least two rows by now, so there is a first one to compare with.
    const auto format = row_songs.front()->format;
    for (const auto& s : row_songs)
        if (s->format != format) return Refusal{"These rows come from songs of different formats"};

    // The slot each instrument number plays; the first found for a number is kept.
    std::map<std::uint8_t, Slot> pool;
    for (std::size_t r = 0; r < song->size(); ++r) {
        for (ModuleId sampler : rows::row_samplers(world, (*song)[r])) {
            if (world.registry.is(sampler, ModuleDiscriminants::Sampler)) {
                if (plays_at_own_level(world, rows::wires_of(world, sampler)))
                    return Refusal{"A row here plays at a level of its own, which a re-cut cannot move yet"};
                // A plain Sampler has no slot table, so its sample is filed under the first
                // instrument its row names. The number and the sample are required even when the
                // pool already holds that number.
                const auto number = first_instrument(*row_songs[r]);
                auto sample = world.samples.sample_for_module(sampler);
                if (!number || !sample) return Refusal{std::string(kNoSample)};
                if (pool.contains(*number)) continue;
                Slot slot;
                if (const auto* entry = world.samples.get_entry_for_module(sampler)) slot.name = entry->name;
                slot.sample = std::move(sample);
                pool.emplace(*number, std::move(slot));
                continue;
            }
            auto table = world.slot_configs.flat(sampler);
            if (!table) return Refusal{"This song plays a keymapped instrument, which a re-cut cannot place yet"};
            // A kit whose row names its pads by instrument keeps slot k for the instrument pad k
            // plays: its slots are packed by pad, not laid out by instrument number.
            const std::vector<std::uint8_t>* pads = nullptr;
            if (world.registry.is(sampler, ModuleDiscriminants::Machine))
                if (const auto* named =
                        std::get_if<vantel_dsp::song_data::LaneMeanings::Instrument>(&row_songs[r]->lane_meaning))
                    pads = &named->pads.pads;
            // A slot past 255 has no instrument number to stand for: moving the table would lose it.
            if (table->slots.size() > 256) return Refusal{"Too many slots to name by instrument"};
            for (std::size_t i = 0; i < table->slots.size(); ++i) {
                const Slot& slot = table->slots[i];
                if (!slot.playable()) continue;
                // Without pads the slot index is the instrument number, and the size check above
                // keeps it within a byte. With pads {5, 9}, slot 1 goes to instrument 9 instead,
                // and slots beyond the pads are skipped. In both cases an instrument already in
                // the pool keeps its earlier slot.
                if (pads == nullptr)
                    pool.try_emplace(static_cast<std::uint8_t>(i), slot);
                else if (i < pads->size())
                    pool.try_emplace((*pads)[i], slot);
            }
        }
    }
    if (rows::rows_carry_an_envelope(world, *song))
        return Refusal{"This song's instruments carry envelopes, which a re-cut cannot move yet"};

    // Indexed directly by instrument number, so it reaches up to the greatest key, which an
    // ordered map holds last. A pool with 2 and 5 gives six entries, and those without a sample
    // keep the default shape.
    std::vector<SampleShape> shapes(pool.empty() ? 0 : std::size_t{pool.rbegin()->first} + 1);
    for (const auto& [number, slot] : pool) {
        if (!slot.sample) continue;
        const bool looped = slot.sample->loop.has_value() || slot.sample->sustain_loop.has_value();
        shapes[number] = SampleShape{static_cast<std::size_t>(slot.sample->frames), looped};
    }

    std::vector<vantel_dsp::formats::merged_song::TrackColumns> columns;
    columns.reserve(row_songs.size());
    for (const auto& s : row_songs) columns.push_back(vantel_dsp::formats::merged_song::TrackColumns::of(*s));
    // The columns are in row order and the shapes in instrument order; an error from the extractor
    // is passed on inside the refusal text.
    auto outcome = extract::recut(columns, format, shapes);
    if (!outcome) return Refusal{fmt::format("Cannot re-cut these rows: {}", outcome.error().message())};

    Plan plan;
    plan.rows = *song;
    plan.summary = summary_of(song->size(), *outcome);
    // Hosts are handed out track by track, each row at most once, so an earlier track can take a
    // row that a later one also matches.
    std::vector<bool> chosen(song->size(), false);
    for (const auto& track : outcome->tracks) {
        std::vector<std::uint64_t> channels;
        for (const auto& lane : track.lanes) channels.push_back(lane.source_channel);
        std::optional<std::size_t> best;
        std::size_t best_overlap = 0;
        for (std::size_t r = 0; r < song->size(); ++r) {
            // The row sharing the most source channels with the track wins. Free rows with
            // overlaps 1, 2 and 2 give the third. A track that shares nothing still gets a row,
            // the last free one.
            if (chosen[r]) continue;
            std::size_t overlap = 0;
            for (const auto& lane : row_songs[r]->lanes)
                if (std::find(channels.begin(), channels.end(), lane.source_channel) != channels.end()) ++overlap;
            // Ties go to the later row.
            if (!best || overlap >= best_overlap) {
                best = r;
                best_overlap = overlap;
            }
        }
        if (!best) return Refusal{"More tracks than rows to play them on"};
        chosen[*best] = true;
        // hosts runs parallel to the outcome's tracks: entry i is the row that is to play track i.
        plan.hosts.push_back((*song)[*best]);
    }
    // Moved only now, because the summary and the choice of hosts above still read the outcome and
    // the row data.
    plan.outcome = std::move(outcome).value();
    plan.row_songs = std::move(row_songs);
    plan.pool = std::move(pool);
    return plan;
}

// Slots sit at their instrument numbers, so the table is as long as the greatest number plus one.
// A track using 2 and 5 gets six slots; if the pool has only 5, slot 2 stays empty like the unused
// ones. A track that names no instruments gets an empty table.
SlotTable track_table(const vantel_dsp::formats::merged_song::MergedTrack& track,
                      const std::map<std::uint8_t, Slot>& pool) {
    const std::vector<std::uint8_t> numbers = track.instruments.list();
    SlotTable table;
    if (numbers.empty()) return table;
    table.slots.resize(std::size_t{*std::max_element(numbers.begin(), numbers.end())} + 1);
    for (std::uint8_t n : numbers) {
        auto pooled = pool.find(n);
        if (pooled == pool.end()) continue;
        table.slots[n] = pooled->second;
        // Cleared on the track's copy only; the pooled slot keeps its choke.
        table.slots[n].choke.reset();
    }
    return table;
}

}  // namespace vantel::recut
