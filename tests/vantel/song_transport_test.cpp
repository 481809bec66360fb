// The song-data transport end to end: the operations a rebuilt world sends, and what applying
// them does to the consumers on the audio side.
#include <gtest/gtest.h>

#include <memory>
#include <variant>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/alloc_count.hpp"
#include "vantel/engine/run/garbage.hpp"
#include "vantel/engine/run/worker.hpp"
#include "vantel/patch/recompute.hpp"
#include "vantel/patch/song_ops.hpp"
#include "vantel/patch/world.hpp"
#include "vantel_dsp/modules/clock/clock.hpp"
#include "vantel_dsp/modules/data/arranger.hpp"
#include "vantel_dsp/modules/module.hpp"
#include "vantel_dsp/transport_state.hpp"

using namespace vantel_test;
using vantel::engine::SongDataOp;
using vantel_core::ids::CrossEnd;
using vantel_dsp::modules::Module;

namespace {

// A tracker (1) feeding Arrangers 7 and 4 and Clock 2 over song-data links, in that link order.
Project grouped_project() {
    Project p = project_of({{1, K::TrackerSequencer}, {2, K::Clock}, {4, K::Arranger}, {7, K::Arranger}}, {});
    for (std::uint64_t consumer : {7u, 4u, 2u})
        p.song_data_links.push_back(vantel::project::CrossLink{CrossEnd{M(1), 0}, CrossEnd{M(consumer), 0}});
    return p;
}

vantel::world::World grouped_world() { return vantel::world::from_project(grouped_project(), {}); }

using vantel_dsp::song_data::SequencerPatternData;
using vantel_dsp::song_data::SharedSong;

SharedSong song_of(std::uint16_t lanes) {
    SequencerPatternData s;
    for (std::uint16_t l = 0; l < lanes; ++l) s.lanes.push_back(vantel_dsp::song_data::LaneInfo{l, l});
    return std::make_shared<const SequencerPatternData>(std::move(s));
}

std::vector<SongDataOp> song_ops(vantel::world::World& w) {
    return vantel::recompute::recompute_graph(vantel::recompute::PatchView::of(w), 1).song_data;
}

TEST(SongTransport, OneGroupOneCueAndTheSmallestArrangerDrives) {
    auto w = grouped_world();
    const auto ops = song_ops(w);
    ASSERT_EQ(ops.size(), 6u);
    std::shared_ptr<vantel_dsp::song_data::TransportCue> cue;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& tracks = std::get<SongDataOp::SetTracks>(ops[i].op);
        EXPECT_EQ(tracks.target, (std::vector<ModuleId>{M(2), M(4), M(7)})[i]);
        ASSERT_EQ(tracks.tracks.size(), 1u);
        EXPECT_TRUE(tracks.tracks[0].has_value());
    }
    for (std::size_t i = 3; i < 6; ++i) {
        const auto& c = std::get<SongDataOp::SetTransportCue>(ops[i].op);
        EXPECT_EQ(c.target, (std::vector<ModuleId>{M(2), M(4), M(7)})[i - 3]);
        EXPECT_EQ(c.passive, c.target != M(4));
        if (!cue) cue = c.cue;
        EXPECT_EQ(c.cue, cue);
    }
    ASSERT_NE(cue, nullptr);
    // A rebuild without a change keeps the cue; a consumer no longer fed gets no tracks.
    const auto again = song_ops(w);
    EXPECT_EQ(std::get<SongDataOp::SetTransportCue>(again[3].op).cue, cue);
    w.song_coupling.detach(CrossEnd{M(1), 0}, CrossEnd{M(7), 0});
    const auto after = song_ops(w);
    const auto& gone = std::get<SongDataOp::SetTracks>(after[0].op);
    EXPECT_EQ(gone.target, M(7));
    EXPECT_TRUE(gone.tracks.empty());
}

TEST(SongTransport, AppliedOperationsRetireWhatTheyReplace) {
    auto w = grouped_world();
    auto ops = song_ops(w);
    std::weak_ptr<vantel_dsp::song_data::TransportCue> first_cue;
    auto clock = Module::create(K::Clock, M(2));
    {
        std::vector<vantel::engine::garbage::Bin> bins = vantel::engine::garbage::collector(1);
        for (auto& op : ops) {
            if (op.target() != M(2)) continue;
            if (auto* c = std::get_if<SongDataOp::SetTransportCue>(&op.op)) first_cue = c->cue;
            vantel::engine::apply_song_data_op(&clock, std::move(op), bins[0]);
        }
        auto& processor = clock.as<vantel_dsp::modules::ClockPack>()->processor();
        EXPECT_EQ(processor.cue, first_cue.lock());
        // New operations replace both; the replaced values wait for the garbage thread. The
        // operations bring the loop lists of the grown lanes along: applying them on the audio
        // path allocates nothing.
        vantel_dsp::song_data::SequencerPatternData wider;
        for (std::uint16_t l = 0; l < 64; ++l) wider.lanes.push_back(vantel_dsp::song_data::LaneInfo{l, l});
        w.song_data.set(M(1), std::make_shared<const vantel_dsp::song_data::SequencerPatternData>(std::move(wider)));
        w.song_state.cues.clear();
        auto next = song_ops(w);
        {
            vantel_test_support::AllocationGuard count;
            for (auto& op : next)
                if (op.target() == M(2)) vantel::engine::apply_song_data_op(&clock, std::move(op), bins[0]);
            EXPECT_EQ(count.allocations(), 0u);
        }
        EXPECT_NE(processor.cue, first_cue.lock());
        EXPECT_NE(processor.transport.loop_of(0, 63), nullptr);
        // A steady block with song data allocates nothing.
        processor.state.running = true;
        vantel_dsp::module::processor::NoLaneState lane;
        std::array<float, 4> out{};
        {
            vantel_test_support::AllocationGuard count;
            for (int i = 0; i < 44100; ++i) out = processor.tick_mut(lane, {}, 1.0f / 44100.0f);
            EXPECT_EQ(count.allocations(), 0u);
        }
        (void)out;
        ops.clear();
    }
    // The collector is joined: everything it was handed is gone.
    EXPECT_TRUE(first_cue.expired());
}

// An edited song goes to the engine as the tracker's pattern data, followed by the operations
// that hand it to every consumer, with loop lists made for its lanes.
TEST(SongTransport, AShippedSongReachesTheRegistryTheEngineAndEveryConsumer) {
    HandlerRig rig("ship_song", 1, Serve::Test);
    rig.handler.load_world(grouped_project());
    ASSERT_FALSE(rig.handler.document().dirty_since.has_value());
    rig.requests.clear();

    const SharedSong edited = song_of(5);
    rig.handler.ship_song(M(1), edited);
    EXPECT_EQ(rig.handler.world().song_data.get(M(1)), edited);
    ASSERT_EQ(rig.requests.size(), 2u);
    const auto& pattern = std::get<vantel::engine::EngineReq::PatternData>(rig.requests[0].req);
    EXPECT_EQ(pattern.target, M(1));
    EXPECT_EQ(pattern.swap.song, edited);
    const auto& song = std::get<vantel::engine::EngineReq::SongData>(rig.requests[1].req);
    std::vector<ModuleId> fed;
    for (const auto& op : song.ops)
        if (const auto* t = std::get_if<SongDataOp::SetTracks>(&op.op)) {
            fed.push_back(t->target);
            ASSERT_EQ(t->tracks.size(), 1u);
            EXPECT_EQ(t->tracks[0], edited);
            ASSERT_EQ(t->loops.size(), 1u);
            EXPECT_EQ(t->loops[0].lanes.size(), 5u);
        }
    EXPECT_EQ(fed, (std::vector<ModuleId>{M(2), M(4), M(7)}));
    EXPECT_TRUE(rig.handler.document().dirty_since.has_value());
}

TEST(SongTransport, ASongIsFittedToItsTrackersVoicePool) {
    using vantel_dsp::module::PoolRule;
    const struct {
        bool pools;
        std::uint16_t lanes;
        bool instruments;
        std::uint64_t pool;
    } cases[] = {
        {false, 4, false, 0}, {true, 4, false, 32}, {true, 20, false, 24},
        {true, 32, false, 0}, {true, 40, false, 0}, {true, 4, true, 0},
    };
    for (const auto& c : cases) {
        SequencerPatternData s = *song_of(c.lanes);
        if (c.instruments) s.lane_meaning = vantel_dsp::song_data::LaneMeanings::Instrument{};
        const SharedSong given = std::make_shared<const SequencerPatternData>(s);
        const SharedSong fitted = vantel::song_ops::counted(PoolRule{c.pools}, given);
        EXPECT_EQ(fitted->extra_voices, c.pool) << c.pools << " " << c.lanes;
        // Nothing changes a song that is shared: one that fits is handed on, else a copy.
        EXPECT_EQ(fitted == given, c.pool == 0);
        EXPECT_EQ(given->extra_voices, 0u);
        EXPECT_EQ(fitted->lanes.size(), c.lanes);
    }
}

}  // namespace

// Each rebuild of the song data hands an Arranger's matrix what its tracks now play.
TEST(SongTransport, AnArrangersMatrixShowsTheShippedSong) {
    HandlerRig rig("ship_song_matrix", 1, Serve::Test);
    rig.handler.load_world(grouped_project());
    const auto shipped = [&](std::size_t slots) {
        SequencerPatternData s;
        s.lanes.push_back(vantel_dsp::song_data::LaneInfo{0, 0});
        auto pattern = vantel_dsp::formats::explode::Pattern::empty(4, 1);
        pattern.cells[0].note = 49;
        s.patterns.push_back(std::move(pattern));
        for (std::size_t i = 0; i < slots; ++i) s.sequence.push_back(vantel_dsp::formats::explode::OrderSlot::to(0));
        rig.handler.ship_song(M(1), std::make_shared<const SequencerPatternData>(std::move(s)));
        return rig.handler.world().panels.at(M(4)).view.matrix;
    };
    const auto first = shipped(3);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->track_count(), 1);
    EXPECT_EQ(first->total_positions(), 3);
    const auto* cell = std::get_if<vantel_dsp::modules::arranger::ArrangementCells::Pattern>(&first->cells[0][2]);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->fill,
              (vantel_dsp::modules::arranger::CellFill{vantel_dsp::modules::arranger::CellFills::Notes{0.25f}}));
    EXPECT_EQ(first->density_scale, 4.0f);
    EXPECT_EQ(shipped(5)->total_positions(), 5);
    // A tracker's own strip takes no arranger snapshot.
    EXPECT_TRUE(rig.handler.world().panels.at(M(1)).view.matrix->cells.empty());
}
