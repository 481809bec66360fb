// Teleports through the window handler: tuning a receiver (refused when it would feed itself),
// the transmitter a new receiver takes, and the teleport stroke's rewiring.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/captured_log.hpp"
#include "support/manual_clock.hpp"
#include "vantel/cord/wiring.hpp"
#include "vantel/patch/registry.hpp"
#include "vantel/patch/side_links.hpp"
#include "vantel/patch/teleport.hpp"
#include "vantel/widgets/module_ui/menus.hpp"

namespace {

using namespace vantel_test;
using vantel::cord::CrossedCord;
using Stroke = vantel::MyWindowHandler::Stroke;

// A base rather than a member of Rig, because bases are built in the order they are listed: the
// clock exists before HandlerRig's constructor takes its address, and it outlives HandlerRig on
// the way down.
struct Clocked {
    ManualClock clock;
};

struct Rig : Clocked, HandlerRig {
    explicit Rig(Project p) : HandlerRig("handler_teleport", 2, Serve::Thread, vantel_test_support::kRate, {}, &clock) {
        handler.load_world(std::move(p));
        // Cleared after the load, so that a mark found later was set by the act under test.
        handler.document().dirty_since.reset();
    }
    static std::string told(const std::function<void()>& act) {
        return logged("vantel::messages", vantel_core::log::Level::Info, act);
    }
};

// The cords into `module`'s inputs, each with its gain.
std::vector<std::pair<CordId, float>> into(const vantel::world::World& w, std::uint64_t module) {
    // The pairs come out in the order for_each_signal visits the cords, and the five-cord test
    // compares them as a vector, so that order matters there. The gain is read from the wiring,
    // not from the cord.
    std::vector<std::pair<CordId, float>> out;
    w.cords.for_each_signal([&](const CordId& c) {
        if (c.dst.module_id == M(module)) out.emplace_back(c, w.wiring.coef_of(c));
    });
    return out;
}

TEST(HandlerTeleport, TuningIsRefusedWhenTheReceiverFeedsTheTransmitterThroughPassThroughsOnly) {
    struct Case {
        const char* what;
        std::vector<ModSpec> between;
        std::vector<CordSpec> cords;
        // Also decides the expected transmitter: a refused receiver stays on 9 TX, an accepted one
        // moves to 5 TX.
        bool refused;
    };
    // 8 RX, tuned to 9 TX so that it has an output to feed with, is what gets tuned, to 5 TX;
    // 1 Phasor feeds both transmitters' input 0.
    const std::vector<Case> cases{
        {"directly", {}, {{8, 0, 5, 1}}, true},
        {"through two Scopes", {{2, K::Scope}, {3, K::Scope}}, {{8, 0, 2, 0}, {2, 0, 3, 0}, {3, 0, 5, 1}}, true},
        {"through a filter", {{2, K::Attn}}, {{8, 0, 2, 0}, {2, 0, 5, 1}}, false},
    };
    for (const Case& c : cases) {
        std::vector<ModSpec> mods{{1, K::Phasor}, {5, K::TeleTx, 10, 0}, {8, K::TeleRx, 20, 0}, {9, K::TeleTx, 30, 0}};
        mods.insert(mods.end(), c.between.begin(), c.between.end());
        std::vector<CordSpec> cords{{1, 0, 5, 0}, {1, 0, 9, 0}};
        cords.insert(cords.end(), c.cords.begin(), c.cords.end());
        Project p = project_of(mods, cords);
        // Receiver first, then transmitter. The pair has to be in the project before the load,
        // since the cords out of 8 RX depend on the output it gives.
        p.teleports = {ModulePair{M(8), M(9)}};
        Rig rig(std::move(p));
        vantel::MyWindowHandler& h = rig.handler;
        vantel::world::World& w = h.world();
        // Only 5 TX gets a title, so the title read for the receiver tells the outcomes apart:
        // "Bus" once tuned to 5, empty while it stays on 9.
        w.params.set_layout_param(M(5), vantel_core::param::LayoutParamId{0},
                                  vantel_core::param::ParamValue::Str{"Bus"});

        // The two Phasor cords plus the case's own: 3, 5 and 4 in turn. Had the load dropped one,
        // there would be no loop to refuse and the case would prove nothing.
        ASSERT_EQ(w.cords.signal_count(), cords.size()) << c.what << ": every cord is drawn";
        const std::string log = rig.told([&] { h.tune_teleport(M(8), M(5)); });
        EXPECT_EQ(log.find("That transmitter is fed by this receiver") != std::string::npos, c.refused) << c.what;
        // The reception map and the teleports both answer which transmitter a receiver takes, and
        // they must agree after a refusal as well as after a tuning.
        EXPECT_EQ(w.receptions.map().at(M(8)), c.refused ? M(9) : M(5)) << c.what;
        EXPECT_EQ(w.teleports.transmitter_of(M(8)), c.refused ? M(9) : M(5)) << c.what;
        EXPECT_EQ(vantel::widgets::module_ui::teleport_title_in(w.params, M(8)), c.refused ? "" : "Bus") << c.what;
    }
}

TEST(HandlerTeleport, ANewReceiverTakesTheSelectedTransmitterOrThePatchsOnlyOne) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> transmitters;
        std::vector<std::uint64_t> selected;
        // Empty when there is no single answer: no transmitter at all, or several with none or
        // more than one of them selected.
        std::optional<std::uint64_t> chosen;
    };
    // Selected modules that are no transmitters don't count: with 6 and 1 selected, 1 is the Sin,
    // which leaves 6 as the one choice.
    const std::vector<Case> cases{
        {"only one, nothing selected", {5}, {}, 5},
        {"one of three selected", {5, 6, 7}, {6, 1}, 6},
        {"two of three selected", {5, 6, 7}, {5, 6}, std::nullopt},
        {"three, nothing selected", {5, 6, 7}, {}, std::nullopt},
        {"none", {}, {1}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<ModSpec> mods{{1, K::Sin}};
        for (std::uint64_t tx : c.transmitters) mods.push_back({tx, K::TeleTx, static_cast<std::int32_t>(tx * 10), 0});
        Rig rig(project_of(mods, {}));
        vantel::MyWindowHandler& h = rig.handler;
        h.recompute_graph_for(2);
        for (std::uint64_t m : c.selected) h.selection().insert(M(m));
        const auto chosen = h.default_transmitter();
        EXPECT_EQ(chosen, c.chosen ? std::optional<ModuleId>(M(*c.chosen)) : std::nullopt) << c.what;
        EXPECT_EQ(h.is_transmitter(M(1)), false);
    }
}

TEST(HandlerTeleport, AStrokeAcrossFiveCordsFromTwoOutputsGoesThroughOnePair) {
    // 1 Sin feeds 3, 4, 5 Attn; 2 Phasor feeds 6 and 7 Attn; each cord has its own gain.
    Project p = project_of(
        {{1, K::Sin, 0, 0},
         {2, K::Phasor, 0, 8},
         {3, K::Attn, 20, 0},
         {4, K::Attn, 20, 4},
         {5, K::Attn, 20, 8},
         {6, K::Attn, 20, 12},
         {7, K::Attn, 20, 16}},
        {{1, 0, 3, 0, 0.1f}, {1, 0, 4, 0, 0.2f}, {2, 0, 6, 0, 0.4f}, {1, 0, 5, 0, 0.3f}, {2, 0, 7, 0, 0.5f}});
    Rig rig(std::move(p));
    vantel::MyWindowHandler& h = rig.handler;
    const vantel::world::World& w = h.world();
    // In stroke order: the Phasor's first cord comes before the Sin's last.
    std::vector<CrossedCord> crossed;
    // The two outputs are interleaved on purpose, so cords of one source must be gathered even
    // when they are not crossed one after the other.
    for (const CordId& c :
         {cord_id(1, 0, 3, 0), cord_id(2, 0, 6, 0), cord_id(1, 0, 4, 0), cord_id(1, 0, 5, 0), cord_id(2, 0, 7, 0)})
        crossed.push_back(CrossedCord{CrossedCord::Signal{c}});
    // The finished stroke is put in place directly, without pointer events; apply_instrument then
    // acts on it.
    h.stroke = Stroke{{0, 0}, Stroke::Kind::Teleport, crossed};
    h.apply_instrument();

    // The patch uses ids 1 to 7, so the pair takes the next two, the transmitter first.
    const ModuleId tx = M(8), rx = M(9);
    ASSERT_TRUE(w.registry.is(tx, K::TeleTx));
    ASSERT_TRUE(w.registry.is(rx, K::TeleRx));
    EXPECT_EQ(w.teleports.transmitter_of(rx), tx);
    // Five crossed cords become two here, one per distinct output: the Sin on channel 0, the
    // Phasor on channel 1, both at gain 1.
    EXPECT_EQ(into(w, 8),
              (std::vector<std::pair<CordId, float>>{{cord_id(1, 0, 8, 0), 1.0f}, {cord_id(2, 0, 8, 1), 1.0f}}));
    // Each crossed cord's gain moves to the cord that leaves the receiver on its source's channel.
    // Were it applied on both sides of the pair, the 0.5 into 7 would be heard as 0.25.
    const std::vector<std::pair<CordId, float>> handed{{cord_id(9, 0, 3, 0), 0.1f},
                                                       {cord_id(9, 0, 4, 0), 0.2f},
                                                       {cord_id(9, 0, 5, 0), 0.3f},
                                                       {cord_id(9, 1, 6, 0), 0.4f},
                                                       {cord_id(9, 1, 7, 0), 0.5f}};
    for (const auto& [c, gain] : handed) {
        EXPECT_NE(w.cords.signal_get(c), nullptr) << vantel_core::ids::debug_string(c);
        EXPECT_FLOAT_EQ(w.wiring.coef_of(c), gain) << vantel_core::ids::debug_string(c);
    }
    // Two cords into the transmitter and five out of the receiver; with the crossed ones left in
    // place there would be 12.
    EXPECT_EQ(w.cords.signal_count(), 7u) << "the five crossed cords are gone";
    EXPECT_TRUE(h.document().dirty_since);
}

TEST(HandlerTeleport, AStrokeAcrossSideCordsOnlyHandsThemOnWithoutASignalChannel) {
    // A tracker's song into an arranger, an envelope holding a key-polyphony's voices.
    Rig rig(project_of(
        {{4, K::TrackerSequencer, 0, 0}, {6, K::Arranger, 40, 0}, {10, K::Ad, 0, 20}, {11, K::KeyPoly, 40, 20}}, {}));
    vantel::MyWindowHandler& h = rig.handler;
    vantel::world::World& w = h.world();
    const CrossEnd tracker{M(4), 0}, arranger{M(6), 0}, envelope{M(10), 0}, voices{M(11), 0};
    // The side cords are not part of the project above, so they are coupled here, provider first
    // and consumer second. The stroke below names the same pairs.
    ASSERT_TRUE(vantel::world::couple_cross(w, envelope, voices, vantel::cord::CrossKind::VoiceHold));
    ASSERT_TRUE(vantel::world::couple_cross(w, tracker, arranger, vantel::cord::CrossKind::SongData));
    h.stroke = Stroke{{0, 0},
                      Stroke::Kind::Teleport,
                      {CrossedCord{CrossedCord::SongData{{tracker, arranger}}},
                       CrossedCord{CrossedCord::VoiceHold{{envelope, voices}}}}};
    h.apply_instrument();

    // The highest id in the patch is 11, so the pair is 12 and 13.
    const ModuleId tx = M(12), rx = M(13);
    ASSERT_TRUE(w.registry.is(tx, K::TeleTx));
    ASSERT_TRUE(w.registry.is(rx, K::TeleRx));
    // The one link is split in two at the pair: the envelope now holds the transmitter, and the
    // receiver holds the voices.
    EXPECT_EQ(w.voice_hold_links, (std::set<vantel::cord::CrossPair>{{envelope, {tx, 0}}, {{rx, 0}, voices}}));
    // Consumers in ascending id: the arranger before the new transmitter.
    EXPECT_EQ(w.song_coupling.links(), (std::vector<vantel::cord::CrossPair>{{{rx, 0}, arranger}, {tracker, {tx, 0}}}));
    EXPECT_EQ(w.cords.vh_count(), 2u) << "both new voice-hold cords are drawn";
    EXPECT_EQ(w.cords.sd_count(), 2u) << "both new song-data cords are drawn";
    EXPECT_EQ(w.cords.signal_count(), 0u);
    // The pair is on record even though no signal passes through it; each side cord is listed
    // under its own kind and takes no signal channel.
    const auto* carried = w.teleports.carrying(rx);
    ASSERT_NE(carried, nullptr);
    EXPECT_TRUE(carried->signals.empty());
    EXPECT_EQ(carried->voice_holds.size(), 1u);
    EXPECT_EQ(carried->song_data.size(), 1u);
    // The engine still sees the envelope hold the voices, and the arranger's song comes from the tracker.
    const vantel::teleport::SideLinks links = h.side_links();
    // Both lookups start at the receiver's end and must pass back through the pair to the real
    // source, 10 for the hold and 4 for the song, rather than stop at the transmitter.
    EXPECT_EQ(vantel::teleport::behind(links, {rx, 0}, vantel::cord::CrossKind::VoiceHold),
              (std::vector<CrossEnd>{envelope}));
    EXPECT_EQ(vantel::teleport::resolve_provider(links, {rx, 0}), M(4));
}

TEST(HandlerTeleport, AStrokeOverSixteenSourcesIsRefusedAndLeavesTheDocumentUnmarked) {
    std::vector<ModSpec> mods;
    std::vector<CordSpec> cords;
    std::vector<CrossedCord> crossed;
    // Sources get the odd ids 1 to 33 and their Attns the even ids 2 to 34, one cord each. That
    // makes 17 distinct outputs, one more than a pair carries; 17 cords from a single output would
    // need just one channel.
    for (std::uint64_t i = 0; i < 17; ++i) {
        mods.push_back({i * 2 + 1, K::Sin, 0, static_cast<std::int32_t>(i * 4)});
        mods.push_back({i * 2 + 2, K::Attn, 20, static_cast<std::int32_t>(i * 4)});
        cords.push_back({i * 2 + 1, 0, i * 2 + 2, 0});
        crossed.push_back(CrossedCord{CrossedCord::Signal{cord_id(i * 2 + 1, 0, i * 2 + 2, 0)}});
    }
    Rig rig(project_of(mods, cords));
    vantel::MyWindowHandler& h = rig.handler;
    h.stroke = Stroke{{0, 0}, Stroke::Kind::Teleport, crossed};
    const std::string log = rig.told([&] { h.apply_instrument(); });
    EXPECT_NE(log.find("A teleport carries 16 channels; that stroke crossed 17"), std::string::npos) << log;
    // The refusal is whole: no cord is rewired up to the limit, and no transmitter is left behind.
    EXPECT_EQ(h.world().cords.signal_count(), 17u);
    EXPECT_TRUE(h.world().registry.ids_of(K::TeleTx).empty());
    // The counterpart of the five-cord stroke, which does set the mark: a refused stroke changed
    // nothing that would need saving.
    EXPECT_FALSE(h.document().dirty_since);
}

}  // namespace
