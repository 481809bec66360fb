/*
 * Groups a parsed song's channels into tracks, and joins track columns back into one parsed song.
 * `preprocess` keys the channels that carry instruments by instrument bytes and pan key, gives
 * each distinct key a track and copies the channels' columns into it as lanes. `track_count`
 * builds the same keys without the patterns, so a change to the key must be made in both. `rejoin`
 * goes the other way: it checks that the tracks agree, claims a source channel for each lane, then
 * builds the patterns and, from those, the channels. The first disagreement ends it with a
 * `Rejoin`, which `message` puts into words.
 */
#include "vantel_dsp/formats/preprocess.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>

namespace vantel_dsp::formats::preprocess {

using explode::ChannelPan;
using explode::NoteEvent;
using explode::Pattern;
using merged_song::MergedTrack;
using merged_song::TrackInstruments;
using song_data::LaneInfo;

// `std::visit` needs an overload for each alternative, so a new reason added to the variant fails
// to compile until it has a sentence here. Track and pattern numbers are the loop indices of
// `rejoin`, counted from 0: "track 1" is the second track.
std::string Rejoin::message() const {
    struct Text {
        std::string operator()(const NoTracks&) const { return "the song has no tracks"; }
        std::string operator()(const OrderList& e) const {
            return "track " + std::to_string(e.track) + " carries a different order list";
        }
        std::string operator()(const PatternCount& e) const {
            return "track " + std::to_string(e.track) + " holds " + std::to_string(e.count) + " patterns against " +
                   std::to_string(e.first_count);
        }
        std::string operator()(const RowCount& e) const {
            return "track " + std::to_string(e.track) + " reads pattern " + std::to_string(e.pattern) + " as " +
                   std::to_string(e.rows) + " rows against " + std::to_string(e.first_rows);
        }
        std::string operator()(const SharedChannel& e) const {
            return "two lanes name source channel " + std::to_string(e.channel);
        }
    };
    return std::visit(Text{}, value);
}

namespace {

// Patterns may differ in width, so one too narrow for the channel is passed over rather than read
// out of range. A single song-wide command anywhere is enough.
bool carries_song_wide(const ParsedSong& song, std::size_t channel) {
    for (const auto& p : song.patterns) {
        if (p.num_rows == 0 || p.num_channels <= channel) continue;
        for (std::size_t r = 0; r < p.num_rows; ++r)
            if (const NoteEvent& e = p.at(r, channel); effect::is_song_wide(e.effect_cmd, e.effect_val)) return true;
    }
    return false;
}

LaneInfo lane_of(const explode::ParsedChannel& ch, std::size_t source, std::size_t column) {
    return LaneInfo{source, column, ch.pan.position(), ch.volume};
}

}  // namespace

namespace {

using Key = std::pair<std::vector<std::uint8_t>, std::int16_t>;

// The order of std::pair's own comparison (instrument bytes, then the pan key), compared byte by
// byte: the library's vector comparison becomes a memcmp whose length GCC 12 at -O3 cannot bound.
struct KeyLess {
    // A shorter list that is a prefix of the other sorts first: {1, 9} comes before {2}, and {1,
    // 2} before {1, 2, 5}. The pan key decides only between equal lists.
    bool operator()(const Key& a, const Key& b) const noexcept {
        const std::span<const std::uint8_t> x = a.first, y = b.first;
        const std::size_t n = std::min(x.size(), y.size());
        for (std::size_t i = 0; i < n; ++i)
            if (x[i] != y[i]) return x[i] < y[i];
        if (x.size() != y.size()) return x.size() < y.size();
        return a.second < b.second;
    }
};

}  // namespace

std::size_t track_count(const ParsedSong& song) {
    // A track per distinct key of the channels that carry instruments; the song-wide carriers
    // join the last of them.
    std::set<Key, KeyLess> keys;
    for (const auto& ch : song.channels)
        if (!ch.instruments.empty()) keys.insert(Key{ch.instruments, ch.pan.key()});
    return keys.size();
}

MergedSong preprocess(const ParsedSong& song) {
    // The map holds channel indices in ascending order under each key, so `front()` is the key's
    // lowest channel. A channel without instruments is kept only if it carries a song-wide
    // command; otherwise it reaches no track.
    std::map<Key, std::vector<std::size_t>, KeyLess> entries;
    std::vector<std::size_t> carriers;
    for (std::size_t i = 0; i < song.channels.size(); ++i) {
        const auto& ch = song.channels[i];
        if (!ch.instruments.empty())
            entries[Key{ch.instruments, ch.pan.key()}].push_back(i);
        else if (carries_song_wide(song, i))
            carriers.push_back(i);
    }
    // These point at the map's own nodes, so `entries` must stay unchanged until `order` has
    // copied them.
    std::vector<const std::pair<const Key, std::vector<std::size_t>>*> singles, others;
    for (const auto& e : entries) (e.first.first.size() == 1 ? singles : others).push_back(&e);
    // Single-instrument tracks keep the map's order, by instrument and then pan key; the rest
    // follow by their lowest channel. With channel 0 playing {3}, channel 1 {1, 2} and channel 2
    // {1}, the tracks come from channels 2, 0, 1.
    std::stable_sort(others.begin(), others.end(),
                     [](auto* a, auto* b) { return a->second.front() < b->second.front(); });
    std::vector<std::pair<std::vector<std::uint8_t>, std::vector<std::size_t>>> order;
    for (auto* e : singles) order.emplace_back(e->first.first, e->second);
    for (auto* e : others) order.emplace_back(e->first.first, e->second);
    // Carriers go in after the sorting, as further lanes of the last track, so they neither add a
    // track nor move one. That keeps the number of tracks equal to `track_count`.
    if (!order.empty()) order.back().second.insert(order.back().second.end(), carriers.begin(), carriers.end());

    MergedSong out;
    for (auto& [instruments, channels] : order) {
        MergedTrack t;
        const auto lanes = static_cast<std::uint16_t>(channels.size());
        for (std::size_t j = 0; j < channels.size(); ++j)
            t.lanes.push_back(lane_of(song.channels[channels[j]], channels[j], j));
        for (const auto& sp : song.patterns) {
            Pattern p = Pattern::empty(sp.num_rows, lanes);
            p.icon = sp.icon;
            // A channel beyond this pattern's width leaves its lane as `Pattern::empty` made it,
            // so the lanes of a track line up across all its patterns.
            for (std::size_t r = 0; r < sp.num_rows; ++r)
                for (std::size_t j = 0; j < channels.size(); ++j)
                    if (channels[j] < sp.num_channels) p.at(r, j) = sp.at(r, channels[j]);
            t.patterns.push_back(std::move(p));
        }
        t.orders = song.orders;
        t.instruments = TrackInstruments::of(instruments);
        t.format = song.rules.format;
        out.tracks.push_back(std::move(t));
    }
    out.name = song.name;
    out.tempo = song.tempo;
    out.restart = song.restart;
    out.rules = song.rules;
    out.speed = song.speed;
    return out;
}

vantel_core::Result<ParsedSong, Rejoin> rejoin(std::span<const TrackColumns> tracks, types::TrackerFormat format) {
    if (tracks.empty()) return vantel_core::err(Rejoin{Rejoin::NoTracks{}});
    const TrackColumns& first = tracks[0];
    // Track 0 is the reference. The pattern counts must be compared before the row counts, because
    // the inner loop indexes both lists by the first track's length.
    for (std::size_t t = 1; t < tracks.size(); ++t) {
        const TrackColumns& tr = tracks[t];
        if (!std::equal(tr.orders.begin(), tr.orders.end(), first.orders.begin(), first.orders.end()))
            return vantel_core::err(Rejoin{Rejoin::OrderList{t}});
        if (tr.patterns.size() != first.patterns.size())
            return vantel_core::err(Rejoin{Rejoin::PatternCount{t, tr.patterns.size(), first.patterns.size()}});
        for (std::size_t k = 0; k < first.patterns.size(); ++k)
            if (tr.patterns[k].num_rows != first.patterns[k].num_rows)
                return vantel_core::err(
                    Rejoin{Rejoin::RowCount{t, k, tr.patterns[k].num_rows, first.patterns[k].num_rows}});
    }
    // The channel count is the highest source channel named plus one. For the largest 64-bit value
    // the sum wraps to 0 and raises nothing, and the claiming loop then refuses that lane as out
    // of range.
    std::uint64_t columns = 0;
    for (const auto& tr : tracks)
        for (const auto& l : tr.lanes) columns = std::max(columns, l.source_channel + 1);
    // The channel count is a pattern's column count: a lane naming a channel past it is refused
    // like a clash rather than building a pattern too wide to address.
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> claims(
        static_cast<std::size_t>(std::min<std::uint64_t>(columns, 65535)));
    for (std::size_t t = 0; t < tracks.size(); ++t)
        for (std::size_t j = 0; j < tracks[t].lanes.size(); ++j) {
            const std::uint64_t s = tracks[t].lanes[j].source_channel;
            // The range test must come first, since it guards the index into `claims`. With the
            // cap at 65535 entries, 65534 is the highest channel a lane can name.
            if (s >= claims.size() || claims[s]) return vantel_core::err(Rejoin{Rejoin::SharedChannel{s}});
            claims[s] = std::pair{t, j};
        }
    const auto c = static_cast<std::uint16_t>(claims.size());
    ParsedSong song;
    for (std::size_t k = 0; k < first.patterns.size(); ++k) {
        Pattern p = Pattern::empty(first.patterns[k].num_rows, c);
        p.icon = first.patterns[k].icon;
        for (std::size_t n = 0; n < claims.size(); ++n) {
            // A channel number that no lane names stays as an empty column, so the others keep
            // their source positions: lanes naming 0 and 3 give a song of four channels.
            if (!claims[n]) continue;
            const auto [t, j] = *claims[n];
            const Pattern& src = tracks[t].patterns[k];
            const std::uint64_t column = tracks[t].lanes[j].lane_column;
            // A lane column outside its pattern, or a pattern that fails `is_whole`, leaves the
            // channel empty here instead of failing the whole join.
            if (column >= src.num_channels || !src.is_whole()) continue;
            for (std::size_t r = 0; r < p.num_rows && r < src.num_rows; ++r) p.at(r, n) = src.at(r, column);
        }
        song.patterns.push_back(std::move(p));
    }
    for (std::size_t n = 0; n < claims.size(); ++n) {
        // The instruments are collected from `song.patterns`, so this loop has to run after the
        // patterns are built. A channel without a claim keeps pan 0.5 and volume 1.
        explode::ParsedChannel ch{explode::channel_name(n), explode::collect_used_instruments(song.patterns, n),
                                  ChannelPan{ChannelPan::Placed{0.5f}}, 1.0f};
        if (claims[n]) {
            const LaneInfo& lane = tracks[claims[n]->first].lanes[claims[n]->second];
            ch.pan = ChannelPan{ChannelPan::Placed{lane.default_pan}};
            ch.volume = lane.default_volume;
        }
        song.channels.push_back(std::move(ch));
    }
    song.orders.assign(first.orders.begin(), first.orders.end());
    // The join takes no tempo, restart or speed from the tracks: all three are zero in the result,
    // and a caller that needs real values has to set them.
    song.tempo = 0.0f;
    song.restart = 0;
    song.speed = 0;
    song.rules = types::SongRules::of(format);
    return song;
}

}  // namespace vantel_dsp::formats::preprocess
