/*
 * Drives a CordStore and its Wiring through CordsManipulator, which has to change the two
 * together. The store keeps signal, voice hold and song data cords apart and indexes the signal
 * cords by module; the wiring keeps sockets for outputs and gains for signal cords. Cords are
 * built with a tag as their position, so a coordinate tells which insertion a test sees or which
 * end moved. The last tests refresh the ends from FakePanel, whose ports lie at places derived
 * from their role.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/splitmix.hpp"
#include "vantel/cord/store.hpp"
#include "vantel/cord/tuning.hpp"
#include "vantel/cord/wiring.hpp"

using namespace vantel::cord;
using vantel::cord::wiring::Wiring;
using vantel_core::ids::Direction;
using vantel_core::ids::InputAddr;
using vantel_core::ids::OutputAddr;
using vantel_dsp::rail::RailSocket;
namespace ph = vantel::widgets::port_handle;

namespace {

// Built once on first use and shared, so cord_at does not set up a coefficient table for each
// cord.
const RouteTuning& tuning() {
    static const RouteTuning t;
    return t;
}

// A cord at a recognisable place: both ends carry `tag`, so a test can tell whether an end moved.
Cord cord_at(float tag) { return Cord::make({{tag, tag}, {1, 0}}, {{tag + 200, tag}, {-1, 0}}, tuning()); }

OutputAddr out(std::uint64_t m, std::uint64_t p) { return OutputAddr{ModuleId{m}, {p}}; }
InputAddr in(std::uint64_t m, std::uint64_t p) { return InputAddr{ModuleId{m}, {p}}; }
// The arguments run source module, source port, destination module, destination port. Ids sort by
// their source first, which the walk tests rely on.
CordId cord(std::uint64_t sm, std::uint64_t sp, std::uint64_t dm, std::uint64_t dp) {
    return CordId{out(sm, sp), in(dm, dp)};
}
CrossPair ends(std::uint64_t from, std::uint8_t fc, std::uint64_t to, std::uint8_t tc) {
    return {CrossEnd{ModuleId{from}, fc}, CrossEnd{ModuleId{to}, tc}};
}

struct Patch {
    CordStore store = CordStore::make();
    Wiring wiring;
    // Hands out a short-lived editor over both halves. The state stays in store and wiring, so
    // successive edit() calls continue from one another.
    CordsManipulator edit() { return CordsManipulator{store, wiring}; }
};

// Answers every port at a place that encodes its role, and remembers what it was asked.
struct FakePanel {
    // Without an origin the panel counts as not yet placed, and its ports are not asked for.
    std::optional<Point> at;
    std::set<std::uint64_t> multi_inputs;
    // Mutable because motion_for is const yet has to log its calls.
    mutable std::vector<PortHandle> asked;

    // Declared last so that the three-value initialisers below leave it at 0. Changing it tells
    // the store that the ports may have moved within the panel.
    std::uint64_t revision = 0;

    std::optional<Point> origin() const { return at; }
    std::uint64_t ends_revision() const { return revision; }
    bool input_is_multi(std::uint64_t input) const { return multi_inputs.count(input) > 0; }
    // Places are relative to the panel, and the store adds the origin. Output port 2 on a panel at
    // 100, 200 thus ends up at 150, 202.
    CordPort motion_for(const PortHandle& h) const {
        asked.push_back(h);
        struct Place {
            CordPort operator()(const ph::SignalOut& o) const { return {{50, float(o.port)}, {1, 0}}; }
            CordPort operator()(const ph::SignalIn& i) const { return {{-5, float(i.port)}, {-1, 0}}; }
            // The sign of the direction tells out from in, so a handle asked for the wrong way
            // round shows in the cord's end.
            CordPort operator()(const ph::VoiceHold& v) const {
                return {{7, float(v.channel)}, {0, v.direction == Direction::Out ? 1.0f : -1.0f}};
            }
            CordPort operator()(const ph::SongData& s) const {
                return {{9, float(s.channel)}, {0, s.direction == Direction::Out ? 1.0f : -1.0f}};
            }
        };
        return std::visit(Place{}, h.role);
    }
};

void expect_at(const CordPort& p, Point position, Point direction) {
    EXPECT_EQ(p.position, position);
    EXPECT_EQ(p.direction, direction);
}

}  // namespace

TEST(CordStore, SignalCordsShareTheirOutputsSocketUntilTheLastLeaves) {
    Patch p;
    const CordId first = cord(1, 0, 2, 0), second = cord(1, 0, 3, 1), other = cord(4, 2, 2, 1);
    // other goes in between the two cords of output 1.0. Sockets 0 and 1 then show that sockets go
    // by first use, and drawn, which lists second ahead of other, does not go by insertion order.
    p.edit().insert_signal(first, cord_at(1), 0.5f, false);
    p.edit().insert_signal(other, cord_at(2), 0.75f, false);
    p.edit().insert_signal(second, cord_at(3), 2.0f, false);
    EXPECT_EQ(p.wiring.socket_of(out(1, 0)), RailSocket{0});
    EXPECT_EQ(p.wiring.socket_of(out(4, 2)), RailSocket{1});
    EXPECT_EQ(p.store.signal_get(second)->start.position.x, 3.0f);

    using Drawn = std::vector<std::pair<CordId, float>>;
    EXPECT_EQ(p.store.drawn(p.wiring), (Drawn{{first, 0.5f}, {second, 2.0f}, {other, 0.75f}}));

    // second still leaves the output, so the socket stays, while the gain of first falls back to
    // the default of 1.
    p.edit().remove_signal(first);
    EXPECT_EQ(p.wiring.socket_of(out(1, 0)), RailSocket{0});
    EXPECT_EQ(p.wiring.coef_of(first), 1.0f);
    EXPECT_EQ(p.store.signal_get(first), nullptr);
    EXPECT_TRUE(p.store.signal_cords_for_module(ModuleId{1}) == std::vector<CordId>{second});

    p.edit().remove_signal(second);
    EXPECT_EQ(p.wiring.socket_of(out(1, 0)), std::nullopt);
    EXPECT_TRUE(p.store.signal_cords_for_module(ModuleId{1}).empty());
    EXPECT_TRUE(p.store.signal_cords_for_module(ModuleId{3}).empty());
    EXPECT_EQ(p.store.indexed_module_count(), 2u);  // modules 4 and 2, through `other`
    // The released socket is the next output's.
    p.edit().insert_signal(cord(5, 0, 2, 2), cord_at(4), 1.0f, false);
    EXPECT_EQ(p.wiring.socket_of(out(5, 0)), RailSocket{0});
}

// Through inserts below the largest id, replacements and removals, the walk of the signal cords
// stays in id order and matches the stored cords, and an output keeps its socket exactly while
// some cord still leaves it.
TEST(CordStore, SignalWalkAndSocketsFollowScrambledEdits) {
    Patch p;
    std::map<CordId, float> model;
    vantel_test::SplitMix64 next{4242};
    for (int step = 0; step < 600; ++step) {
        // There are 6 * 2 * 6 * 2 = 144 possible ids for 600 steps, so insertions often replace a
        // stored cord, and removals also hit absent ones.
        const CordId id = cord(next() % 6, next() % 2, next() % 6, next() % 2);
        if (next() % 3 == 0) {
            p.edit().remove_signal(id);
            model.erase(id);
        } else {
            // The step number is a gain no other insertion has, so one left over from a replaced
            // cord shows.
            const float gain = static_cast<float>(step);
            p.edit().insert_signal(id, cord_at(gain), gain, false);
            model[id] = gain;
        }
        // Now and then the walk comes between the edits, as a rebuild does, now and then not.
        if (next() % 2 == 0) continue;
        std::vector<CordId> walked, stored;
        p.store.for_each_signal([&](const CordId& c) { walked.push_back(c); });
        for (const auto& [c, gain] : model) stored.push_back(c);
        ASSERT_EQ(walked, stored) << "step " << step;
        // Goes through the 12 outputs that can occur, so a socket kept after its last cord fails
        // as well as one released too early.
        for (std::uint64_t m = 0; m < 6; ++m)
            for (std::uint64_t port = 0; port < 2; ++port) {
                const bool used =
                    std::any_of(model.begin(), model.end(), [&](const auto& e) { return e.first.src == out(m, port); });
                ASSERT_EQ(p.wiring.socket_of(out(m, port)).has_value(), used)
                    << "step " << step << ", output " << m << "." << port;
            }
        for (const auto& [c, gain] : model) ASSERT_EQ(p.wiring.coef_of(c), gain) << "step " << step;
    }
}

TEST(CordStore, RemovingAnAbsentCordLeavesTheWiringAlone) {
    Patch p;
    const CordId absent = cord(1, 0, 2, 0);
    // The wiring is set by hand and the store has no such cord. A removal that went ahead without
    // finding it would free socket 0 and reset the gain to 1.
    p.wiring.claim_port(absent.src);
    p.wiring.set_new_coef(absent, 0.25f);
    p.edit().remove_signal(absent);
    EXPECT_EQ(p.wiring.socket_of(absent.src), RailSocket{0});
    EXPECT_EQ(p.wiring.coef_of(absent), 0.25f);
}

TEST(CordStore, RelayingOutputsClaimNoSocket) {
    Patch p;
    const CordId relayed = cord(1, 0, 2, 0);
    // The last argument marks the source as relaying: the gain is recorded but no socket is
    // claimed. Removal then has none to release, and the next claim still gets socket 0.
    p.edit().insert_signal(relayed, cord_at(1), 0.5f, true);
    EXPECT_TRUE(p.wiring.sockets().empty());
    EXPECT_EQ(p.wiring.coef_of(relayed), 0.5f);
    p.edit().remove_signal(relayed);
    EXPECT_EQ(p.wiring.claim_port(out(3, 0)), RailSocket{0});
}

TEST(CordStore, ACordIntoItsOwnModuleIsListedTwiceAndMovesEachEndOnce) {
    Patch p;
    const CordId loop = cord(5, 0, 5, 1);
    p.edit().insert_signal(loop, cord_at(10), 1.0f, false);
    EXPECT_EQ(p.store.signal_cords_for_module(ModuleId{5}), (std::vector<CordId>{loop, loop}));

    // The index lists the loop once for each end. Moving the whole cord for each entry would shift
    // it twice, to 16, 6; moving one end at a time gives 10 + 3 = 13 and 10 - 2 = 8.
    p.store.offset_module_cords(ModuleId{5}, 3.0f, -2.0f);
    expect_at(p.store.signal_get(loop)->start, {13, 8}, {1, 0});
    expect_at(p.store.signal_get(loop)->end, {213, 8}, {-1, 0});

    p.edit().remove_signal(loop);
    EXPECT_EQ(p.store.indexed_module_count(), 0u);
    EXPECT_TRUE(p.wiring.sockets().empty());
}

TEST(CordStore, ReinsertingAnIdReplacesItsCordAndGain) {
    Patch p;
    const CordId c = cord(1, 0, 2, 0);
    p.edit().insert_signal(c, cord_at(1), 0.5f, false);
    p.edit().insert_signal(c, cord_at(2), 0.25f, false);
    EXPECT_EQ(p.store.signal_count(), 1u);
    EXPECT_EQ(p.store.signal_get(c)->start.position.x, 2.0f);
    EXPECT_EQ(p.wiring.coef_of(c), 0.25f);
    EXPECT_EQ(p.wiring.sockets().size(), 1u);
    // The second insertion adds another index entry, so the id is listed twice under module 1
    // although one cord is stored. The single removal below has to clear both, or the module count
    // would not reach 0.
    EXPECT_EQ(p.store.signal_cords_for_module(ModuleId{1}).size(), 2u);
    p.edit().remove_signal(c);
    EXPECT_EQ(p.store.indexed_module_count(), 0u);
}

TEST(CordStore, OffsetMovesOnlyTheEndsOnTheModule) {
    Patch p;
    const CordId leaving = cord(5, 0, 6, 0), arriving = cord(7, 0, 5, 2);
    p.edit().insert_signal(leaving, cord_at(1), 1.0f, false);
    p.edit().insert_signal(arriving, cord_at(2), 1.0f, false);
    p.edit().insert_vh(ends(5, 0, 8, 1), cord_at(3));
    p.edit().insert_sd(ends(8, 0, 5, 3), cord_at(4));
    p.edit().insert_sd(ends(8, 1, 9, 0), cord_at(5));
    // An end on module 5 gains 10, 1 and the opposite end stays: leaving starts at 1, 1 and goes
    // to 11, 2, while its end remains at 201, 1. Voice hold and song data cords follow too, though
    // the module index does not count them.
    p.store.offset_module_cords(ModuleId{5}, 10.0f, 1.0f);
    EXPECT_EQ(p.store.signal_get(leaving)->start.position, (Point{11, 2}));
    EXPECT_EQ(p.store.signal_get(leaving)->end.position, (Point{201, 1}));
    EXPECT_EQ(p.store.signal_get(arriving)->start.position, (Point{2, 2}));
    EXPECT_EQ(p.store.signal_get(arriving)->end.position, (Point{212, 3}));
    EXPECT_EQ(p.store.vh_get(ends(5, 0, 8, 1))->start.position, (Point{13, 4}));
    EXPECT_EQ(p.store.vh_get(ends(5, 0, 8, 1))->end.position, (Point{203, 3}));
    EXPECT_EQ(p.store.sd_get(ends(8, 0, 5, 3))->start.position, (Point{4, 4}));
    EXPECT_EQ(p.store.sd_get(ends(8, 0, 5, 3))->end.position, (Point{214, 5}));
    EXPECT_EQ(p.store.sd_get(ends(8, 1, 9, 0))->start.position, (Point{5, 5}));
}

TEST(CordStore, SideChannelCordsLiveInTheStoreAlone) {
    Patch p;
    const CrossPair a = ends(1, 0, 2, 0);
    p.edit().insert_vh(a, cord_at(1));
    p.edit().insert_vh(a, cord_at(2));
    EXPECT_EQ(p.store.vh_count(), 1u);
    EXPECT_EQ(p.store.vh_get(a)->start.position.x, 2.0f);
    EXPECT_EQ(p.store.sd_get(a), nullptr);
    // A pair is directed, so the reversed one names no cord, and the same pair under song data is
    // a separate key. Neither removal touches the stored voice hold cord.
    p.edit().remove_vh(ends(2, 0, 1, 0));
    p.edit().remove_sd(a);
    EXPECT_EQ(p.store.vh_count(), 1u);
    p.edit().insert_sd(a, cord_at(3));
    EXPECT_TRUE(p.wiring.sockets().empty());
    EXPECT_EQ(p.store.indexed_module_count(), 0u);
    p.edit().remove_vh(a);
    EXPECT_EQ(p.store.vh_get(a), nullptr);
    EXPECT_EQ(p.store.sd_get(a)->start.position.x, 3.0f);
    EXPECT_STREQ(to_string(CrossKind::VoiceHold), "VoiceHold");
    EXPECT_STREQ(to_string(CrossKind::SongData), "SongData");
}

TEST(CordStore, WalksSignalThenVoiceHoldThenSongDataInKeyOrder) {
    Patch p;
    // The tags number the insertions, so the order of the walk reads straight from them: 6, 5, 3
    // are the signal cords by source module and then port, 4, 2 the voice hold cords by channel,
    // and 1 the song data cord.
    p.edit().insert_sd(ends(1, 0, 2, 0), cord_at(1));
    p.edit().insert_vh(ends(3, 1, 1, 0), cord_at(2));
    p.edit().insert_signal(cord(9, 0, 1, 0), cord_at(3), 1.0f, false);
    p.edit().insert_vh(ends(3, 0, 4, 0), cord_at(4));
    p.edit().insert_signal(cord(2, 1, 1, 0), cord_at(5), 1.0f, false);
    p.edit().insert_signal(cord(2, 0, 7, 0), cord_at(6), 1.0f, false);

    std::vector<CrossedCord> walked;
    std::vector<float> tags;
    p.store.iter_all([&](const CordRef& ref, const Cord& c) {
        walked.push_back(CrossedCord::of(ref));
        tags.push_back(c.start.position.x);
    });
    const std::vector<CrossedCord> want{
        {CrossedCord::Signal{cord(2, 0, 7, 0)}},    {CrossedCord::Signal{cord(2, 1, 1, 0)}},
        {CrossedCord::Signal{cord(9, 0, 1, 0)}},    {CrossedCord::VoiceHold{ends(3, 0, 4, 0)}},
        {CrossedCord::VoiceHold{ends(3, 1, 1, 0)}}, {CrossedCord::SongData{ends(1, 0, 2, 0)}}};
    EXPECT_EQ(walked, want);
    EXPECT_EQ(tags, (std::vector<float>{6, 5, 3, 4, 2, 1}));

    std::vector<float> drawn;
    // The callback gets the stored cord itself, so the fade set here is what vh_get sees
    // afterwards.
    p.store.iter_draw_mut([&](Cord& c) {
        drawn.push_back(c.start.position.x);
        c.fade = 0.0f;
    });
    EXPECT_EQ(drawn, tags);
    EXPECT_EQ(p.store.vh_get(ends(3, 0, 4, 0))->fade, 0.0f);
}

TEST(CordStore, ClearEmptiesEverythingAndRestartsSockets) {
    Patch p;
    p.edit().insert_signal(cord(1, 0, 2, 0), cord_at(1), 0.5f, false);
    p.edit().insert_signal(cord(3, 0, 2, 1), cord_at(1), 0.5f, false);
    p.edit().insert_vh(ends(1, 0, 2, 0), cord_at(1));
    p.edit().insert_sd(ends(1, 0, 2, 0), cord_at(1));
    p.edit().clear();
    EXPECT_EQ(p.store.signal_count() + p.store.vh_count() + p.store.sd_count(), 0u);
    EXPECT_EQ(p.store.indexed_module_count(), 0u);
    EXPECT_EQ(p.wiring.coef_of(cord(1, 0, 2, 0)), 1.0f);
    // Output 3.0 held socket 1 before the clear; getting 0 now shows that the numbering starts
    // over.
    p.edit().insert_signal(cord(3, 0, 2, 1), cord_at(1), 0.5f, false);
    EXPECT_EQ(p.wiring.socket_of(out(3, 0)), RailSocket{0});
}

TEST(CordStore, WhichHandlesAreConnected) {
    Patch p;
    p.edit().insert_signal(cord(1, 0, 2, 3), cord_at(1), 1.0f, false);
    p.edit().insert_vh(ends(1, 2, 2, 4), cord_at(1));
    p.edit().insert_sd(ends(2, 1, 1, 5), cord_at(1));
    struct Case {
        const char* name;
        PortHandle handle;
        bool connected;
    };
    const ModuleId m1{1}, m2{2};
    // The refused cases name a wrong port, direction, channel, kind or module. For inputs the
    // source part of the role has no say: port 3 of module 2 counts as connected even for a slot
    // of output 9.0, which has no cord.
    const std::vector<Case> cases{
        {"output with a cord", {m1, ph::SignalOut{0}}, true},
        {"other output", {m1, ph::SignalOut{1}}, false},
        {"the cord's input named as an output", {m2, ph::SignalOut{3}}, false},
        {"single-source input", {m2, ph::SignalIn{3, ph::SingleSource{}}}, true},
        {"slot of another source", {m2, ph::SignalIn{3, ph::MultiSlot{out(9, 0)}}}, true},
        {"vacancy of a fed input", {m2, ph::SignalIn{3, ph::Vacancy{}}}, true},
        {"other input", {m2, ph::SignalIn{2, ph::SingleSource{}}}, false},
        {"an output's port number named as an input", {m1, ph::SignalIn{0, ph::SingleSource{}}}, false},
        {"voice hold out", {m1, ph::VoiceHold{Direction::Out, 2}}, true},
        {"voice hold in", {m2, ph::VoiceHold{Direction::In, 4}}, true},
        {"voice hold of the wrong direction", {m1, ph::VoiceHold{Direction::In, 2}}, false},
        {"voice hold of another channel", {m1, ph::VoiceHold{Direction::Out, 3}}, false},
        {"song data out", {m2, ph::SongData{Direction::Out, 1}}, true},
        {"song data in", {m1, ph::SongData{Direction::In, 5}}, true},
        {"song data where only voice hold runs", {m1, ph::SongData{Direction::Out, 2}}, false},
        {"module without cords", {ModuleId{7}, ph::SignalOut{0}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(p.store.is_handle_connected(c.handle), c.connected) << c.name;
}

TEST(CordStore, RefreshPutsEveryEndOnItsPanelsPort) {
    Patch p;
    // single and multi share an output and differ in the kind of input they reach. The other two
    // end on a module without an origin and on one without a panel.
    const CordId single = cord(1, 2, 2, 0), multi = cord(1, 2, 2, 1), to_unplaced = cord(1, 0, 3, 0),
                 to_missing = cord(1, 1, 4, 0);
    for (const CordId& c : {single, multi, to_unplaced, to_missing}) p.edit().insert_signal(c, cord_at(1), 1.0f, false);
    p.edit().insert_vh(ends(2, 3, 1, 4), cord_at(1));
    p.edit().insert_sd(ends(1, 5, 2, 6), cord_at(1));

    std::map<ModuleId, FakePanel> panels;
    panels[ModuleId{1}] = FakePanel{Point{100, 200}, {}, {}};
    panels[ModuleId{2}] = FakePanel{Point{-32, 64}, {1}, {}};
    panels[ModuleId{3}] = FakePanel{std::nullopt, {}, {}};
    p.store.refresh_endpoints(panels);

    // An end is the origin plus the port's place: 100 + 50 and 200 + 2 for output 2, and -32 - 5 =
    // -37 for the inputs of module 2. The direction is taken over unchanged.
    expect_at(p.store.signal_get(single)->start, {150, 202}, {1, 0});
    expect_at(p.store.signal_get(single)->end, {-37, 64}, {-1, 0});
    expect_at(p.store.signal_get(multi)->end, {-37, 65}, {-1, 0});
    expect_at(p.store.signal_get(to_unplaced)->start, {150, 200}, {1, 0});
    // Without an origin or a panel the end keeps the place cord_at(1) gave it, 201, 1, while the
    // start of the same cord still moves to its own panel.
    expect_at(p.store.signal_get(to_unplaced)->end, {201, 1}, {-1, 0});
    expect_at(p.store.signal_get(to_missing)->end, {201, 1}, {-1, 0});
    expect_at(p.store.vh_get(ends(2, 3, 1, 4))->start, {-25, 67}, {0, 1});
    expect_at(p.store.vh_get(ends(2, 3, 1, 4))->end, {107, 204}, {0, -1});
    expect_at(p.store.sd_get(ends(1, 5, 2, 6))->start, {109, 205}, {0, 1});
    expect_at(p.store.sd_get(ends(1, 5, 2, 6))->end, {-23, 70}, {0, -1});

    // The handles asked for, module 2's in store order: a multi-cord input names its source.
    const std::vector<PortHandle> want2{
        {ModuleId{2}, ph::SignalIn{0, ph::SingleSource{}}},
        {ModuleId{2}, ph::SignalIn{1, ph::MultiSlot{out(1, 2)}}},
        {ModuleId{2}, ph::VoiceHold{Direction::Out, 3}},
        {ModuleId{2}, ph::SongData{Direction::In, 6}},
    };
    EXPECT_EQ(panels[ModuleId{2}].asked, want2);
    EXPECT_TRUE(panels[ModuleId{3}].asked.empty());
}

// A refresh walks the cords only after something that can move an end; each change below is
// made on a settled store, and the end it moved lands where the panel now shows its port.
TEST(CordStore, RefreshWalksTheCordsOnlyAfterAnEndCouldMove) {
    // This cord ends on input 0 of module 2. With that panel at 32, 0 the end belongs at 32 - 5 =
    // 27, which the cases expect unless they move the panel.
    const CordId c = cord(1, 0, 2, 0);
    struct Case {
        const char* name;
        std::function<void(Patch&, std::map<ModuleId, FakePanel>&)> change;
        bool walks;
        Point end;
    };
    // A walk is due when an end could have moved, not when one did: a new panel without cords or a
    // changed revision costs a walk even though the end stays at 27, 0.
    const std::vector<Case> cases{
        {"nothing", [](Patch&, auto&) {}, false, {27, 0}},
        {"the panel moved",
         [](Patch&, auto& panels) {
             panels[ModuleId{2}].at = Point{40, 8};
         },
         true,
         {35, 8}},
        {"its ports moved", [](Patch&, auto& panels) { panels[ModuleId{2}].revision = 7; }, true, {27, 0}},
        {"a panel came",
         [](Patch&, auto& panels) {
             panels[ModuleId{3}] = FakePanel{Point{0, 0}, {}, {}};
         },
         true,
         {27, 0}},
        {"a panel went", [](Patch&, auto& panels) { panels.erase(ModuleId{1}); }, true, {27, 0}},
        {"a cord came",
         [](Patch& p, auto&) { p.edit().insert_signal(cord(2, 0, 1, 0), cord_at(5), 1.0f, false); },
         true,
         {27, 0}},
        {"the cord was set anew",
         [c](Patch& p, auto&) {
             // Writing through the mutable cord takes the end off its port, and the walk must
             // bring it back to 27, 0. The drag in the next case does the same, from 30, 3.
             p.store.signal_get_mut(c)->end.position = {0, 0};
         },
         true,
         {27, 0}},
        {"its ends were dragged along",
         [](Patch& p, auto&) { p.store.offset_module_cords(ModuleId{2}, 3, 3); },
         true,
         {27, 0}},
    };
    for (const Case& k : cases) {
        Patch p;
        p.edit().insert_signal(c, cord_at(1), 1.0f, false);
        std::map<ModuleId, FakePanel> panels;
        panels[ModuleId{1}] = FakePanel{Point{100, 200}, {}, {}};
        panels[ModuleId{2}] = FakePanel{Point{32, 0}, {}, {}};
        p.store.refresh_endpoints(panels);
        // The second refresh finds nothing changed, so the count is still 1. This is the settled
        // state from which each case makes its change.
        p.store.refresh_endpoints(panels);
        EXPECT_EQ(p.store.endpoint_walks(), 1u) << k.name;
        panels[ModuleId{2}].asked.clear();

        k.change(p, panels);
        p.store.refresh_endpoints(panels);
        EXPECT_EQ(p.store.endpoint_walks(), k.walks ? 2u : 1u) << k.name;
        EXPECT_EQ(panels[ModuleId{2}].asked.empty(), !k.walks) << k.name;
        EXPECT_EQ(p.store.signal_get(c)->end.position, k.end) << k.name;
    }
}
