// Every real song of the shared tracker corpus through the song model: the explode and both cuts
// finish, the channel reading rejoins to the song's order list and cells, a regrouped song
// replays like its source, and the audio-path steps allocate nothing after `follow`.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/alloc_count.hpp"
#include "vantel_dsp/formats/display.hpp"
#include "vantel_dsp/formats/explode.hpp"
#include "vantel_dsp/formats/extract.hpp"
#include "vantel_dsp/formats/highlight.hpp"
#include "vantel_dsp/formats/it_parser.hpp"
#include "vantel_dsp/formats/mod_parser.hpp"
#include "vantel_dsp/formats/preprocess.hpp"
#include "vantel_dsp/formats/replay.hpp"
#include "vantel_dsp/formats/s3m_parser.hpp"
#include "vantel_dsp/formats/tracker_file.hpp"
#include "vantel_dsp/formats/xm_parser.hpp"
#include "vantel_dsp/transport_state.hpp"

namespace {
using namespace vantel_dsp::formats;
using vantel_dsp::gather::SampleShape;

// Climbs from the source directory towards the root and takes the nearest ancestor that holds the
// corpus. An empty path means none was found, which the tests turn into a skip; the root directory
// itself is not tried.
std::filesystem::path tracker_corpus() {
    for (std::filesystem::path p = VANTEL_SOURCE_DIR; !p.empty() && p != p.root_path(); p = p.parent_path())
        if (std::filesystem::is_directory(p / "shared/corpus/tracker")) return p / "shared/corpus/tracker";
    return {};
}

struct Read {
    explode::ParsedSong song;
    std::vector<SampleShape> shapes;
};

// The song and its sample shapes, or the reader's refusal.
std::optional<Read> read_song(const std::filesystem::path& path, std::string& refusal) {
    // The bytes stay in this local until the function returns, because the span handed to the
    // parsers only refers to them.
    auto bytes = read_tracker_file(path);
    if (!bytes) {
        refusal = bytes.error().message;
        return std::nullopt;
    }
    const auto span = as_bytes(*bytes);
    const auto ext = path.extension().string();
    // Shared tail of the four formats: a refusal becomes text and nullopt, a success is exploded
    // and paired with its sample shapes. The parameters are generic because each parser returns
    // its own type.
    auto take = [&](auto r, auto explode_fn) -> std::optional<Read> {
        if (!r) {
            refusal = r.error().message();
            return std::nullopt;
        }
        return Read{explode_fn(*r), r->sample_shapes()};
    };
    // The extension alone picks the parser, with case taken into account; whatever is not one of
    // these three goes to the MOD parser.
    if (ext == ".it") return take(it_parser::parse_it(span), [](const auto& f) { return explode::explode_it(f); });
    if (ext == ".xm") return take(xm_parser::parse_xm(span), [](const auto& f) { return explode::explode_xm(f); });
    if (ext == ".s3m") return take(s3m_parser::parse_s3m(span), [](const auto& f) { return explode::explode_s3m(f); });
    return take(mod_parser::parse_mod(span), [](const auto& f) { return explode::explode_mod(f); });
}

std::vector<std::filesystem::path> corpus_songs() {
    std::vector<std::filesystem::path> out;
    const auto corpus = tracker_corpus();
    if (corpus.empty()) return out;
    // Both subdirectories must exist once the corpus is found, since directory_iterator throws on
    // a missing one. Nested directories are not entered.
    for (const char* dir : {"songs", "behaviour"})
        for (const auto& e : std::filesystem::directory_iterator(corpus / dir))
            if (e.is_regular_file()) out.push_back(e.path());
    // Directory iteration has no defined order, so sorting keeps runs and their failure traces
    // comparable.
    std::sort(out.begin(), out.end());
    return out;
}

// Songs whose regrouping the gate does not pass, with the reason.
const std::map<std::string, std::string> kGateExceptions = {};

TEST(SongCorpus, ExplodeCutsRejoinAndReplay) {
    const auto songs = corpus_songs();
    if (songs.empty()) GTEST_SKIP() << "no tracker corpus beside the checkout";
    std::size_t regrouped = 0;
    for (const auto& path : songs) {
        SCOPED_TRACE(path.filename().string());
        std::string refusal;
        auto read = read_song(path, refusal);
        // A file its reader refuses (an unsupported version, say) never reaches the song model.
        if (!read) {
            EXPECT_FALSE(refusal.empty());
            continue;
        }
        const auto& song = read->song;
        // The same song is cut twice: the channel cut is checked by rejoining it, the instrument
        // cut by replaying it further down.
        const auto channels = extract::cut(extract::TrackAxis::Channel, song, read->shapes);
        const auto instruments = extract::cut(extract::TrackAxis::Instrument, song, read->shapes);

        // The channel reading rejoins to the song's order list and every kept channel's cells.
        if (!channels.tracks.empty()) {
            std::vector<merged_song::TrackColumns> views;
            for (const auto& t : channels.tracks) views.push_back(merged_song::TrackColumns::of(t));
            auto joined = preprocess::rejoin(views, song.rules.format);
            ASSERT_TRUE(joined) << joined.error().message();
            EXPECT_EQ(joined->orders, song.orders);
            // A lane remembers which song channel it came from, so its cells are looked up under
            // that number on both sides. Channels without a lane are not compared. The row counts
            // are asserted first, which keeps the row index valid in both patterns.
            for (const auto& t : channels.tracks)
                for (const auto& lane : t.lanes)
                    for (std::size_t k = 0; k < song.patterns.size(); ++k) {
                        const auto& src = song.patterns[k];
                        const auto& back = joined->patterns[k];
                        ASSERT_EQ(back.num_rows, src.num_rows);
                        for (std::size_t r = 0; r < src.num_rows; ++r)
                            ASSERT_EQ(back.at(r, lane.source_channel), src.at(r, lane.source_channel))
                                << "pattern " << k << " row " << r << " channel " << lane.source_channel;
                    }
        }

        // When the two cuts are equal, regrouping changed nothing and a replay would prove nothing
        // new, so only songs that differ are counted and replayed.
        if (instruments == channels) continue;
        ++regrouped;
        const auto gate = replay::replay_gate(song, instruments);
        // A listed song has still been replayed and counted by this point; only the verdict on its
        // result is left out.
        const auto exception = kGateExceptions.find(path.filename().string());
        if (exception != kGateExceptions.end()) continue;
        std::string first;
        // Picks one loss to show in the failure message. The verdict itself comes from is_clean,
        // so the text can be empty even when the check fails.
        for (const auto& loss : gate.losses)
            if (loss.cls == replay::Class::Changed || loss.cls == replay::Class::LostVoice ||
                loss.cls == replay::Class::ExtraVoice) {
                first = loss.voice.display() + " at " + loss.at.display() + ": " + loss.message;
                break;
            }
        EXPECT_TRUE(gate.is_clean()) << first;
    }
    // Without this the test would pass even if no song ever reached the replay gate.
    EXPECT_GT(regrouped, 0u);
}

TEST(SongCorpus, AudioPathStepsAllocateNothingAfterFollow) {
    const auto songs = corpus_songs();
    if (songs.empty()) GTEST_SKIP() << "no tracker corpus beside the checkout";
    std::string refusal;
    auto read = read_song(tracker_corpus() / "songs" / "Fight2.it", refusal);
    ASSERT_TRUE(read) << refusal;
    const auto merged = extract::cut(extract::TrackAxis::Instrument, read->song, read->shapes);
    std::vector<std::optional<vantel_dsp::song_data::SharedSong>> tracks;
    // Each track becomes a song of its own, with the row delay taken from the merged song because
    // it is shared by them all.
    for (const auto& t : merged.tracks) {
        auto d = std::make_shared<vantel_dsp::song_data::SequencerPatternData>();
        d->patterns = t.patterns;
        d->sequence = t.orders;
        d->lanes = t.lanes;
        d->format = t.format;
        d->row_delay = merged.rules.row_delay;
        tracks.emplace_back(std::move(d));
    }
    // An empty entry at the end makes the transport steps below also meet a track without a song.
    tracks.emplace_back(std::nullopt);
    vantel_dsp::song_data::TransportState transport;
    transport.reset(merged.tempo, merged.speed, tracks);
    // Must come before the guard: the promise of no allocation holds only for the steps after this
    // call.
    transport.follow(tracks);
    types::AutoVibratoState vibrato;
    const types::AutoVibrato shape{32, 12, types::VibratoShapes::It{types::ItWaveform::Random, 16}};
    std::size_t text = 0;
    {
        // The inner block starts counting here, so building the tracks and the transport is left
        // out of the count.
        vantel_test_support::AllocationGuard guard;
        for (int row = 0; row < 4000; ++row) {
            transport.consume_pending_tick0(tracks);
            // The speed is read anew for each row, so the number of vibrato steps follows whatever
            // the transport currently holds.
            for (int tick = 0; tick < transport.speed; ++tick) vibrato.advance(shape);
            const auto& song = **tracks[0];
            // Goes from the transport's position to a sequence entry and from there to the pattern
            // it refers to; with no playing position the row is not formatted. Only the first
            // track is read, so the cut must yield at least one.
            if (auto p = song.playing_position_from(transport.position)) {
                const auto& pattern = song.patterns[song.sequence[*p].ref->index];
                if (transport.row < pattern.num_rows)
                    for (std::size_t c = 0; c < pattern.num_channels; ++c) {
                        const auto& cell = pattern.at(transport.row, c);
                        // Adding up the lengths gives the formatting results a use and leaves a
                        // trace that the final check can test.
                        text += highlight::note_span(cell.note).count +
                                highlight::instrument_span(cell.instrument).count +
                                highlight::volume_spans(cell, song.format).count +
                                highlight::effect_spans(cell.effect_cmd, cell.effect_val, song.format).count +
                                display::format_volume(cell.volume, cell.vol_cmd, cell.vol_val, song.format).len;
                    }
            }
            // The argument is evaluated first, so the effects are scanned on the current row
            // before the transport moves on.
            transport.advance_line(transport.scan_global_effects(tracks), tracks);
        }
        EXPECT_EQ(guard.allocations(), 0u);
    }
    // A count of zero allocations would mean little if no cell had been formatted; a positive sum
    // shows that the display code ran.
    EXPECT_GT(text, 0u);
}

}  // namespace
