#include "vantel/patch/recut.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <map>

#include "vantel_dsp/modules/module.hpp"

namespace vantel::recut {

namespace kinds = vantel_dsp::modules;
namespace extract = vantel_dsp::formats::extract;
using kinds::ModuleDiscriminants;
using vantel_dsp::gather::SampleShape;
using vantel_dsp::sample::slot_table::Slot;

namespace {

// The module at the head of the chain behind a song-data end: a receiver stands for what its
// transmitter takes in on the same channel.
ModuleId head_of(const world::World& world, vantel_core::ids::CrossEnd end) {
    // Each step crosses one teleport; a tuning loop cannot hold the walk longer than the patch.
    for (std::size_t step = 0; step <= world.registry.entries().size(); ++step) {
        if (!world.registry.is(end.module, ModuleDiscriminants::TeleRx)) return end.module;
        auto tx = world.receptions.map().find(end.module);
        if (tx == world.receptions.map().end()) return end.module;
        const auto& behind = world.song_coupling.sources(vantel_core::ids::CrossEnd{tx->second, end.channel});
        if (behind.empty()) return end.module;
        end = behind.front();
    }
    return end.module;
}

}  // namespace

std::vector<std::vector<ModuleId>> songs(const world::World& world) {
    std::vector<std::vector<ModuleId>> out;
    for (const auto& [consumer, sources] : world.song_coupling.by_consumer()) {
        if (world.registry.is(consumer.module, ModuleDiscriminants::TeleTx)) continue;
        std::vector<ModuleId> rows;
        rows.reserve(sources.size());
        for (const auto& end : sources) rows.push_back(head_of(world, end));
        out.push_back(std::move(rows));
    }
    return out;
}

std::optional<std::vector<ModuleId>> single_song(const std::vector<std::vector<ModuleId>>& all) {
    std::vector<std::vector<ModuleId>> kept;
    auto shares = [](const std::vector<ModuleId>& a, const std::vector<ModuleId>& b) {
        return std::any_of(a.begin(), a.end(), [&](ModuleId m) { return std::find(b.begin(), b.end(), m) != b.end(); });
    };
    for (const auto& song : all) {
        if (song.empty()) continue;
        auto overlap = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return shares(song, k); });
        if (overlap == kept.end())
            kept.push_back(song);
        else if (song.size() > overlap->size())
            *overlap = song;
    }
    if (kept.size() != 1) return std::nullopt;
    return kept.front();
}

std::string counted(std::uint64_t n, std::string_view noun) {
    return fmt::format("{} {}{}", n, noun, n == 1 ? "" : "s");
}

namespace {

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

std::variant<Plan, Refusal> plan(const world::World& world) {
    auto song = single_song(songs(world));
    if (!song) return Refusal{"Point at a row of the song to re-cut: this patch holds no one song"};
    if (song->size() < 2) return Refusal{"A song of one row has nothing to re-cut"};

    std::vector<vantel_dsp::song_data::SharedSong> row_songs;
    for (ModuleId row : *song) {
        auto data = world.song_data.get(row);
        if (!data) return Refusal{"A row here holds no song yet"};
        row_songs.push_back(std::move(data));
    }
    const auto format = row_songs.front()->format;
    for (const auto& s : row_songs)
        if (s->format != format) return Refusal{"These rows come from songs of different formats"};

    // The slot each instrument number plays, from every sampler's flat table; the first found
    // for a number is kept. A keymapped sampler cannot be placed on a flat table.
    std::map<std::uint8_t, Slot> pool;
    for (const auto& [id, kind] : world.registry.kinds()) {
        if (kind != ModuleDiscriminants::Roller && kind != ModuleDiscriminants::Machine) continue;
        auto table = world.slot_configs.flat(id);
        if (!table) return Refusal{"This song plays a keymapped instrument, which a re-cut cannot place yet"};
        // Positions past 255 have no instrument number to stand for.
        const std::size_t count = std::min<std::size_t>(table->slots.size(), 256);
        for (std::size_t i = 0; i < count; ++i) {
            const Slot& slot = table->slots[i];
            if (slot.sample && slot.sample->frames >= 1) pool.try_emplace(static_cast<std::uint8_t>(i), slot);
        }
    }
    std::vector<SampleShape> shapes(pool.empty() ? 0 : std::size_t{pool.rbegin()->first} + 1);
    for (const auto& [number, slot] : pool) {
        const bool looped = slot.sample->loop.has_value() || slot.sample->sustain_loop.has_value();
        shapes[number] = SampleShape{static_cast<std::size_t>(slot.sample->frames), looped};
    }

    std::vector<vantel_dsp::formats::merged_song::TrackColumns> columns;
    columns.reserve(row_songs.size());
    for (const auto& s : row_songs) columns.push_back(vantel_dsp::formats::merged_song::TrackColumns::of(*s));
    auto outcome = extract::recut(columns, format, shapes);
    if (!outcome) return Refusal{fmt::format("Cannot re-cut these rows: {}", outcome.error().message())};

    Plan plan;
    plan.rows = *song;
    plan.summary = summary_of(song->size(), *outcome);
    std::vector<bool> chosen(song->size(), false);
    for (const auto& track : outcome->tracks) {
        std::vector<std::uint64_t> channels;
        for (const auto& lane : track.lanes) channels.push_back(lane.source_channel);
        std::optional<std::size_t> best;
        std::size_t best_overlap = 0;
        for (std::size_t r = 0; r < song->size(); ++r) {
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
        plan.hosts.push_back((*song)[*best]);
    }
    plan.outcome = std::move(outcome).value();
    return plan;
}

}  // namespace vantel::recut
