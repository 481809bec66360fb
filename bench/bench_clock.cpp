// The time keepers per 64-sample block: a Clock on its own tempo, a Clock walking a song's
// transport, and an Arranger stepping the same song from a Clock's line, tick and reset outputs.
// The song is eight tracks of eight lanes at speed 2, so that a block holds line ends on every
// track and the row scans dominate.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "vantel_dsp/modules/clock/clock.hpp"
#include "vantel_dsp/modules/data/arranger.hpp"
#include "vantel_dsp/transport_state.hpp"

namespace {
using namespace vantel_dsp;
using formats::explode::EffectCode;
using formats::explode::OrderSlot;
using formats::explode::Pattern;
using module::processor::NoLaneState;

constexpr std::size_t kBlock = 64;
constexpr float kDt = 1.0f / 44100.0f;

song_data::SharedSong track(std::uint16_t lanes) {
    song_data::SequencerPatternData s;
    s.format = formats::types::TrackerFormat::IT;
    for (std::uint16_t p = 0; p < 16; ++p) {
        Pattern pattern = Pattern::empty(64, lanes);
        pattern.at(0, 0).effect_cmd = EffectCode::SetSpeed;
        pattern.at(0, 0).effect_val = 2;
        // A loop over the last rows of every pattern, and a break before its end.
        pattern.at(48, 1).effect_cmd = EffectCode::Extended;
        pattern.at(48, 1).effect_val = 0x60;
        pattern.at(55, 1).effect_cmd = EffectCode::Extended;
        pattern.at(55, 1).effect_val = 0x61;
        pattern.at(60, 2).effect_cmd = EffectCode::PatternBreak;
        s.patterns.push_back(std::move(pattern));
        s.sequence.push_back(OrderSlot::to(p));
    }
    for (std::uint16_t l = 0; l < lanes; ++l) s.lanes.push_back(song_data::LaneInfo{l, l});
    return std::make_shared<const song_data::SequencerPatternData>(std::move(s));
}

song_data::TrackList song() {
    std::vector<std::optional<song_data::SharedSong>> tracks;
    for (int t = 0; t < 8; ++t) tracks.push_back(track(8));
    return song_data::TrackList::prepared(std::move(tracks));
}

modules::clock::Clock running_clock(bool with_song) {
    modules::clock::Clock c;
    if (with_song) (void)c.set_tracks(song());
    c.state.running = true;
    return c;
}

void BM_ClockBlock(benchmark::State& st) {
    modules::clock::Clock c = running_clock(st.range(0) != 0);
    NoLaneState lane;
    std::array<NoLaneState, 1> lanes{};
    float sink = 0.0f;
    for (auto _ : st) {
        c.pre_block(lanes);
        for (std::size_t i = 0; i < kBlock; ++i) sink += c.tick_mut(lane, {}, kDt)[0];
        benchmark::DoNotOptimize(sink);
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * kBlock));
    st.SetLabel(st.range(0) != 0 ? "song, 8 tracks x 8 lanes" : "own tempo");
}
BENCHMARK(BM_ClockBlock)->Arg(0)->Arg(1);

// The Arranger alone, fed a second of a Clock's outputs over and over.
void BM_ArrangerBlock(benchmark::State& st) {
    modules::clock::Clock c = running_clock(true);
    NoLaneState lane;
    std::vector<std::array<float, 3>> feed(44096);
    for (auto& f : feed) {
        const auto o = c.tick_mut(lane, {}, kDt);
        f = {o[modules::clock::Clock::kLine], o[modules::clock::Clock::kTick], o[modules::clock::Clock::kReset]};
    }
    modules::arranger::Arranger a;
    (void)a.set_tracks(song());
    std::array<NoLaneState, 1> lanes{};
    std::size_t at = 0;
    float sink = 0.0f;
    for (auto _ : st) {
        a.pre_block(lanes);
        for (std::size_t i = 0; i < kBlock; ++i, ++at) {
            const auto& f = feed[at % feed.size()];
            sink += a.tick_mut(lane, {f[0], f[1], f[2]}, kDt)[0];
        }
        benchmark::DoNotOptimize(sink);
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * kBlock));
}
BENCHMARK(BM_ArrangerBlock);

}  // namespace
