// The song-data transport end to end: the operations a rebuilt world sends, and what applying
// them does to the consumers on the audio side.
#include <gtest/gtest.h>

#include <memory>
#include <variant>
#include <vector>

#include "patch_fixture.hpp"
#include "support/alloc_count.hpp"
#include "vantel/engine/run/garbage.hpp"
#include "vantel/engine/run/worker.hpp"
#include "vantel/patch/recompute.hpp"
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
vantel::world::World grouped_world() {
    Project p = project_of({{1, K::TrackerSequencer}, {2, K::Clock}, {4, K::Arranger}, {7, K::Arranger}}, {});
    for (std::uint64_t consumer : {7u, 4u, 2u})
        p.song_data_links.push_back(vantel::project::CrossLink{CrossEnd{M(1), 0}, CrossEnd{M(consumer), 0}});
    return vantel::world::from_project(std::move(p), {});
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
    w.song_coupling.unlink(CrossEnd{M(1), 0}, CrossEnd{M(7), 0});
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
        // New operations replace both; the replaced values wait for the garbage thread.
        w.song_data.set(M(1), std::make_shared<const vantel_dsp::song_data::SequencerPatternData>());
        w.song_state.cues.clear();
        for (auto& op : song_ops(w))
            if (op.target() == M(2)) vantel::engine::apply_song_data_op(&clock, std::move(op), bins[0]);
        EXPECT_NE(processor.cue, first_cue.lock());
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

}  // namespace
