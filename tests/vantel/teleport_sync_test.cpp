// The teleport map derived from a world: labels numbered per transmitter, each channel described
// by the output that really makes it, chains of teleports the engine never sees, and side
// channels followed back through receivers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "patch_fixture.hpp"
#include "vantel/patch/recompute.hpp"
#include "vantel/patch/teleport.hpp"
#include "vantel/patch/teleport_sync.hpp"
#include "vantel/patch/world.hpp"
#include "vantel_dsp/layout_ctx.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

using namespace vantel_test;
using vantel::world::World;
using vantel_dsp::layout_ctx::ChannelSource;

namespace {

World world_of(Project p) { return vantel::world::from_project(std::move(p), {}); }

std::vector<std::string> labels_of(const World& w, std::uint64_t tx) {
    std::vector<std::string> out;
    if (const auto* carried = w.teleports.carrying(M(tx)))
        for (const auto& [channel, source] : carried->signals) out.push_back(source.label);
    return out;
}

TEST(TeleportSync, CollidingLabelsAreNumberedInChannelOrder) {
    struct Case {
        std::map<std::uint8_t, std::string> before;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases{
        {{{0, "Out"}, {1, "L"}, {3, "Out"}, {5, "Out"}}, {"Out1", "L", "Out2", "Out3"}},
        {{{0, "A"}, {1, "B"}}, {"A", "B"}},
        // A numbered label is never compared again, even when it equals another.
        {{{0, "O"}, {1, "O1"}, {2, "O"}}, {"O1", "O1", "O2"}},
    };
    for (const Case& c : cases) {
        std::map<std::uint8_t, ChannelSource> signals;
        for (const auto& [channel, label] : c.before) signals[channel].label = label;
        vantel::teleport::number_collisions(signals);
        std::vector<std::string> got;
        for (const auto& [channel, source] : signals) got.push_back(source.label);
        EXPECT_EQ(got, c.after);
    }
}

TEST(TeleportSync, TwoSineOutputsIntoOneTransmitterBecomeO1AndO2WithTheirHints) {
    // 1 and 2 Sin feed 5 TX inputs 0 and 1; 6 RX listens to 5; 7 TX carries nothing.
    Project p = project_of({{1, K::Sin}, {2, K::Sin}, {5, K::TeleTx}, {6, K::TeleRx}, {7, K::TeleTx}},
                           {{1, 0, 5, 0}, {2, 0, 5, 1}});
    p.teleports = {ModulePair{M(6), M(5)}};
    World w = world_of(std::move(p));

    EXPECT_EQ(labels_of(w, 5), (std::vector<std::string>{"O1", "O2"}));
    EXPECT_EQ(labels_of(w, 6), labels_of(w, 5)) << "the receiver carries what its transmitter does";
    const std::string title(vantel_dsp::modules::name(K::Sin));
    const ChannelSource* first = w.teleports.source(M(6), vantel_dsp::layout_ctx::PortKind::Signal, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->hint_text(), title + ": O1\nSine wave shaped from the phase input.");
    EXPECT_FALSE(first->flag);

    const auto* empty = w.teleports.carrying(M(7));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->signals.empty());
    EXPECT_TRUE(empty->voice_holds.empty());
    EXPECT_TRUE(empty->song_data.empty());
}

TEST(TeleportSync, ChainedTeleportsAreUnseenByTheEngine) {
    // 1 Phasor -> 5 TX; 6 RX (on 5) -> 2 Scope "I"; its pass-through "O" -> 7 TX; 8 RX (on 7) -> 3 Sin.
    Project p = project_of(
        {{1, K::Phasor}, {2, K::Scope}, {3, K::Sin}, {5, K::TeleTx}, {6, K::TeleRx}, {7, K::TeleTx}, {8, K::TeleRx}},
        {{1, 0, 5, 0}, {6, 0, 2, 0}, {2, 0, 7, 2}, {8, 2, 3, 0, 0.5f}});
    p.teleports = {ModulePair{M(6), M(5)}, ModulePair{M(8), M(7)}};
    World w = world_of(std::move(p));

    // The second transmitter's channel names the phasor behind both the receiver and the Scope.
    const ChannelSource* behind = w.teleports.source(M(8), vantel_dsp::layout_ctx::PortKind::Signal, 2);
    ASSERT_NE(behind, nullptr);
    EXPECT_EQ(behind->module, std::string(vantel_dsp::modules::name(K::Phasor)));

    const auto a = vantel::recompute::recompute_graph(vantel::recompute::PatchView::of(w), 1);
    std::vector<CordId> seen;
    for (const auto& op : a.cords) seen.push_back(CordId{op.cord().src, op.cord().drawn.cord.dst});
    EXPECT_EQ(seen, (std::vector<CordId>{cord_id(1, 0, 2, 0), cord_id(1, 0, 3, 0)}));
    EXPECT_EQ(a.cords.back().cord().coef, 0.5f);
}

TEST(TeleportSync, BehindFollowsSideChannelsThroughReceiversAndStopsOnALoop) {
    // 1 Sampler writes into 5 TX channel 0; 6 RX (on 5) writes into 7 TX channel 0; 8 RX (on 7)
    // hands the writer on. 9 RX listens to 10 TX, whose channel 0 is written by 9 itself.
    Project p = project_of({{1, K::Sampler},
                            {2, K::KeyPoly},
                            {5, K::TeleTx},
                            {6, K::TeleRx},
                            {7, K::TeleTx},
                            {8, K::TeleRx},
                            {9, K::TeleRx},
                            {10, K::TeleTx}},
                           {});
    p.teleports = {ModulePair{M(6), M(5)}, ModulePair{M(8), M(7)}, ModulePair{M(9), M(10)}};
    p.voice_hold_links = {
        {{M(1), 0}, {M(5), 0}}, {{M(6), 0}, {M(7), 0}}, {{M(8), 0}, {M(2), 0}}, {{M(9), 0}, {M(10), 0}}};
    World w = world_of(std::move(p));
    const vantel::teleport::SideLinks links{w.registry, w.teleports, w.voice_hold_links, w.song_coupling};
    const auto vh = vantel::cord::CrossKind::VoiceHold;

    EXPECT_EQ(vantel::teleport::behind(links, {M(8), 0}, vh), (std::vector<CrossEnd>{{M(1), 0}}));
    EXPECT_EQ(vantel::teleport::behind(links, {M(2), 0}, vh), (std::vector<CrossEnd>{{M(2), 0}}))
        << "an ordinary end is its own source";
    EXPECT_TRUE(vantel::teleport::behind(links, {M(9), 0}, vh).empty());
    // Nothing song-data behind the end: the provider is the end's own module.
    EXPECT_EQ(vantel::teleport::resolve_provider(links, {M(2), 0}), M(2));
    // Both transmitters carry the sampler's writer as their one voice-hold channel.
    ASSERT_NE(w.teleports.carrying(M(7)), nullptr);
    ASSERT_EQ(w.teleports.carrying(M(7))->voice_holds.size(), 1u);
    EXPECT_EQ(w.teleports.carrying(M(7))->voice_holds[0].module, std::string(vantel_dsp::modules::name(K::Sampler)));
}

TEST(TeleportSync, TheOffsetRunsAlongTheStrokeAndVanishesWithoutALength) {
    struct Case {
        vantel::cord::Point start, end, offset;
    };
    const std::vector<Case> cases{
        {{0, 0}, {300, 400}, {84, 112}},
        {{50, 50}, {50, 50}, {0, 0}},
        {{10, 0}, {0, 0}, {-140, 0}},
    };
    for (const Case& c : cases) {
        const vantel::cord::Point got = vantel::teleport::teleport_offset(c.start, c.end);
        EXPECT_NEAR(got.x, c.offset.x, 1e-3f);
        EXPECT_NEAR(got.y, c.offset.y, 1e-3f);
    }
}

}  // namespace
