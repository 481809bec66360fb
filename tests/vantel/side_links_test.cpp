/*
 * Couples modules by song and voice-hold cords, removes them again, and checks that the drawn
 * cords and the links behind them change together. A `World` keeps the cords in `cords` and the
 * links in `song_coupling` and `voice_hold_links`; `couple_cross` adds to both sides, while
 * `remove_crossed` and `remove_module` take from both. Each test builds its own world, so the
 * order of calls matters within a test but not between tests.
 */
#include "vantel/patch/side_links.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "patch_fixture.hpp"
#include "support/captured_log.hpp"
#include "vantel/cord/tuning.hpp"
#include "vantel/patch/world_edit.hpp"

namespace {

using namespace vantel_test;
using vantel::cord::CrossedCord;
using vantel::cord::CrossKind;
using vantel::world::World;
using vantel_core::ids::Direction;

// Two trackers, an arranger and a clock taking songs, an envelope holding a key-polyphony's voices,
// and a second envelope, which takes no song.
World side_patch() {
    // The tests go by these ids: 4 and 5 send songs, 6 and 12 take them, and 10 holds the voices
    // of 11. The last row is an ordinary signal cord from 10 to 9; no side cord exists yet.
    Project p = project_of({{4, K::TrackerSequencer, 0, 0},
                            {5, K::TrackerSequencer, 0, 20},
                            {6, K::Arranger, 30, 0},
                            {9, K::Ad, 30, 20},
                            {10, K::Ad, 60, 0},
                            {11, K::KeyPoly, 60, 20},
                            {12, K::Clock, 90, 0}},
                           {{10, 0, 9, 0}});
    vantel::world::LoadContext ctx;
    return vantel::world::build(std::move(p), ctx);
}

CrossEnd E(std::uint64_t m) { return CrossEnd{M(m), 0}; }

TEST(SideLinks, CouplingToAModuleWithoutTheSidePortLeavesNothing) {
    World w = side_patch();
    // Starts as true so that the false expected below can come from the call alone.
    bool kept = true;
    const std::string log = logged("vantel::input::cords", vantel_core::log::Level::Warn,
                                   [&] { kept = vantel::world::couple_cross(w, E(4), E(9), CrossKind::SongData); });
    EXPECT_FALSE(kept);
    EXPECT_NE(log.find("couple_cross: no SongData port for 4:0 -> 9:0"), std::string::npos) << log;
    EXPECT_EQ(w.cords.sd_count(), 0u);
    EXPECT_TRUE(w.song_coupling.empty());

    // A voice hold the wrong way round (into the envelope's output side) is refused alike.
    EXPECT_FALSE(vantel::world::couple_cross(w, E(11), E(10), CrossKind::VoiceHold));
    // The direction counts: the next test couples 10 to 11 and succeeds, while 11 to 10 leaves
    // neither cord nor link.
    EXPECT_EQ(w.cords.vh_count(), 0u);
    EXPECT_TRUE(w.voice_hold_links.empty());
}

TEST(SideLinks, CouplingKeepsOneCordPerPairAndTheSourcesInOrder) {
    World w = side_patch();
    const vantel::cord::RouteTuning tuning;
    // 5 goes before 4 so that coupling order and id order differ. The third call repeats the first
    // pair and still answers true, though it adds nothing.
    EXPECT_TRUE(vantel::world::couple_cross(w, E(5), E(6), CrossKind::SongData, &tuning));
    EXPECT_TRUE(vantel::world::couple_cross(w, E(4), E(6), CrossKind::SongData, &tuning));
    EXPECT_TRUE(vantel::world::couple_cross(w, E(5), E(6), CrossKind::SongData, &tuning));
    EXPECT_EQ(w.cords.sd_count(), 2u);
    // The sources stand in the order they were coupled, not by id, and the repeat does not move 5
    // to the end, which would give 4, 5.
    EXPECT_EQ(w.song_coupling.tracks(E(6)), (std::vector<CrossEnd>{E(5), E(4)}));

    // The cord runs between the two side ports as drawn.
    const auto* sd = w.cords.sd_get({E(4), E(6)});
    ASSERT_NE(sd, nullptr);
    // The ports are worked out from the panels, apart from the cord, so the positions below
    // compare two separate results.
    const auto from = vantel::world::cross_port(w.panels, M(4), 0, CrossKind::SongData, Direction::Out);
    const auto to = vantel::world::cross_port(w.panels, M(6), 0, CrossKind::SongData, Direction::In);
    // Both results are dereferenced next, so the test has to stop here if either is empty.
    ASSERT_TRUE(from && to);
    EXPECT_EQ(sd->start.position, from->end.position);
    EXPECT_EQ(sd->end.position, to->end.position);
    EXPECT_EQ(vantel::world::crossed_ends(w.cords, CrossedCord{CrossedCord::SongData{{E(4), E(6)}}}),
              (std::pair{from->end.position, to->end.position}));

    EXPECT_TRUE(vantel::world::couple_cross(w, E(10), E(11), CrossKind::VoiceHold, &tuning));
    EXPECT_TRUE(vantel::world::couple_cross(w, E(10), E(11), CrossKind::VoiceHold, &tuning));
    EXPECT_EQ(w.cords.vh_count(), 1u);
    EXPECT_EQ(w.voice_hold_links, (std::set<vantel::cord::CrossPair>{{E(10), E(11)}}));
}

TEST(SideLinks, RemovingCrossedCordsTakesTheirLinksAndAnswersTheModulesTouched) {
    World w = side_patch();
    ASSERT_TRUE(vantel::world::couple_cross(w, E(4), E(6), CrossKind::SongData));
    ASSERT_TRUE(vantel::world::couple_cross(w, E(5), E(6), CrossKind::SongData));
    // This cord is left out of the cut below, to show that a module losing one song cord keeps its
    // others.
    ASSERT_TRUE(vantel::world::couple_cross(w, E(4), E(12), CrossKind::SongData));
    ASSERT_TRUE(vantel::world::couple_cross(w, E(10), E(11), CrossKind::VoiceHold));
    const CordId signal = cord_id(10, 0, 9, 0);
    ASSERT_NE(w.cords.signal_get(signal), nullptr);

    // One call takes all three kinds of cord together.
    const std::vector<CrossedCord> cut{CrossedCord{CrossedCord::VoiceHold{{E(10), E(11)}}},
                                       CrossedCord{CrossedCord::SongData{{E(4), E(6)}}},
                                       CrossedCord{CrossedCord::Signal{signal}}};
    // The voice hold gives 10 and 11, the song cord 4 and 6, the signal 10 and 9; the set holds 10
    // once. 5 and 12 are absent, as none of their cords was cut.
    EXPECT_EQ(vantel::world::remove_crossed(w, cut), (std::set<ModuleId>{M(4), M(6), M(9), M(10), M(11)}));
    EXPECT_EQ(w.cords.vh_count(), 0u);
    EXPECT_TRUE(w.voice_hold_links.empty());
    // Three song cords less one: 5 to 6 and 4 to 12 remain.
    EXPECT_EQ(w.cords.sd_count(), 2u);
    EXPECT_EQ(w.song_coupling.tracks(E(6)), std::vector<CrossEnd>{E(5)});
    EXPECT_EQ(w.song_coupling.tracks(E(12)), std::vector<CrossEnd>{E(4)});
    EXPECT_EQ(w.cords.signal_get(signal), nullptr);
    EXPECT_EQ(w.wiring.socket_of(signal.src), std::nullopt) << "the last cord from the output gives up its socket";
    // A cord that is no longer in the world has no ends to give.
    EXPECT_FALSE(vantel::world::crossed_ends(w.cords, cut[1]));

    // Taking a module out takes its drawn side cords with their links.
    std::vector<ModuleId> departed;
    vantel::world::remove_module(w, M(4), departed);
    // 4 to 12 goes with module 4, and 5 to 6 stays because neither of its ends was removed.
    EXPECT_EQ(w.cords.sd_count(), 1u);
    EXPECT_EQ(w.cords.sd_get({E(4), E(12)}), nullptr);
    EXPECT_TRUE(w.song_coupling.tracks(E(12)).empty());
}

}  // namespace
