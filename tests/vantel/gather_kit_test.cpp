// Gathering the percussion of several sampler rows onto one kit, through the window handler: the
// row a kit lands on, what every other row keeps, the refusals that leave the rows alone, and
// the summary line with its counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "small_song.hpp"
#include "support/captured_log.hpp"
#include "support/manual_clock.hpp"
#include "vantel/cord/store.hpp"
#include "vantel/patch/row_gather.hpp"
#include "vantel/patch/row_inventory.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {

using namespace vantel_test;
namespace rows = vantel::rows;
namespace sd = vantel_dsp::song_data;
namespace st = vantel_dsp::sample::slot_table;
using vantel::keymap::action::Action;
using vantel::keymap::action::Tag;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using Sample = vantel_dsp::sample::data::SharedSample;

Sample sample_of(std::size_t frames, float level) {
    return vantel_dsp::sample::data::SampleData::from_values(std::vector<float>(frames, level), 1, 44'100,
                                                             vantel_dsp::sample::data::BitDepth::F32)
        .into_arc();
}

// How one row stands in the stereo field: straight into the output, through a Pan by its knob
// alone, moved by a Phasor, or moved by the row's own pan lane, as an import cables it.
enum class Placing { Bare, Knob, Cabled, Lane };

// One row of the fixture: its slot player, the instrument struck on each of its song's rows (0:
// none), and what its audio meets on the way to the output.
struct RowSpec {
    K kind = K::Roller;
    std::vector<std::uint8_t> strikes;
    Placing placing = Placing::Bare;
    float pan = 0.0f;
    bool muted = false;
    float rest = 0.5f;  // the lane's own pan, 0 left to 1 right
};

// Rows of one imported-looking song: slot i of a row's table plays instrument i, loaded for the
// instruments the row strikes, each sample shared by every row. Instruments 1 and 2 are short
// one-shot hits, 3 a long tone. Row r is tracker 10r+10 driving slot player 10r+11 on its lane's
// gate, pitch and slot select (a Machine's velocity instead), whose audio reaches Out 1 at half
// gain, through Pan 10r+12 where the row has one (moved by Phasor 10r+13 when cabled).
struct Kit : Clocked, HandlerRig {
    static constexpr std::uint64_t O = 1;
    static std::uint64_t tracker(std::size_t r) { return 10 * r + 10; }
    static std::uint64_t player(std::size_t r) { return 10 * r + 11; }
    static std::uint64_t pan(std::size_t r) { return 10 * r + 12; }
    static std::uint64_t phasor(std::size_t r) { return 10 * r + 13; }

    std::vector<Sample> samples{nullptr, sample_of(1000, 0.5f), sample_of(800, 0.25f), sample_of(20'000, 0.75f)};
    std::vector<RowSpec> specs;

    explicit Kit(std::vector<RowSpec> rows_given)
        : HandlerRig("gather_kit", 2, Serve::Thread, vantel_test_support::kRate, views(), &clock),
          specs(std::move(rows_given)) {
        std::vector<ModSpec> mods{{O, K::Out, 40, 0}};
        for (std::size_t r = 0; r < specs.size(); ++r) {
            const auto y = static_cast<std::int32_t>(8 * r);
            mods.push_back({tracker(r), K::TrackerSequencer, 0, y});
            mods.push_back({player(r), specs[r].kind, 10, y});
            if (specs[r].placing != Placing::Bare) mods.push_back({pan(r), K::Pan, 20, y});
            if (specs[r].placing == Placing::Cabled) mods.push_back({phasor(r), K::Phasor, 30, y});
        }
        handler.load_world(project_of(mods, {}));
        auto& w = world();
        for (std::size_t r = 0; r < specs.size(); ++r) build_row(w, r);
        handler.recompute_graph_for(handler.crew());
        handler.document().dirty_since.reset();
    }

    void build_row(vantel::world::World& w, std::size_t r) {
        const RowSpec& spec = specs[r];
        auto song = std::make_shared<sd::SequencerPatternData>();
        song->lanes.resize(1);
        song->lanes[0].default_pan = spec.rest;
        sd::Pattern p =
            sd::Pattern::empty(static_cast<std::uint16_t>(std::max<std::size_t>(spec.strikes.size(), 1)), 1);
        for (std::size_t k = 0; k < spec.strikes.size(); ++k)
            if (spec.strikes[k] != 0) p.at(k, 0).note = 61, p.at(k, 0).instrument = spec.strikes[k];
        song->patterns.push_back(std::move(p));
        song->sequence.push_back(sd::OrderSlot::to(0));
        if (spec.muted) song->sequence.back().ref->muted = true;
        handler.hand_over_song(M(tracker(r)), std::move(song));

        st::SlotTable table;
        table.slots.resize(samples.size());
        for (std::uint8_t i : spec.strikes)
            if (i != 0) table.slots[i] = st::Slot::make("inst " + std::to_string(i), samples[i]);
        std::vector<ModuleId> departed;
        vantel::world::install_sampler(
            w, M(player(r)), spec.kind,
            st::SlotConfig{st::SlotConfig::Flat{std::make_shared<const st::SlotTable>(std::move(table))}}, {}, departed,
            true);
        for (const auto& slot : w.slot_configs.flat(M(player(r)))->slots)
            if (slot.sample) w.samples.register_slot(M(player(r)), slot.sample, slot.name);

        vantel::world::connect_signal(w, {M(tracker(r)), {rows::kTapGate}}, {M(player(r)), {0}});
        vantel::world::connect_signal(w, {M(tracker(r)), {rows::kTapPitch}}, {M(player(r)), {1}});
        const std::uint64_t third = spec.kind == K::Machine ? 2 : rows::kTapInstrument;
        vantel::world::connect_signal(w, {M(tracker(r)), {third}}, {M(player(r)), {2}});
        if (spec.placing == Placing::Bare) {
            vantel::world::connect_signal(w, {M(player(r)), {0}}, {M(O), {0}}, 0.5f);
            return;
        }
        vantel::world::connect_signal(w, {M(player(r)), {0}}, {M(pan(r)), {0}});
        vantel::world::connect_signal(w, {M(pan(r)), {0}}, {M(O), {0}}, 0.5f);
        w.params.set_param(M(pan(r)), ParamId{0}, ParamValue::F32{spec.pan});
        if (spec.placing == Placing::Cabled) vantel::world::connect_signal(w, {M(phasor(r)), {0}}, {M(pan(r)), {1}});
        if (spec.placing == Placing::Lane)
            vantel::world::connect_signal(w, {M(tracker(r)), {rows::kTapPan}}, {M(pan(r)), {1}});
    }

    vantel::world::World& world() { return handler.world(); }

    // The lines said while `act` ran, their text only.
    std::vector<std::string> told(const std::function<void()>& act) {
        std::istringstream in(logged("vantel::messages", vantel_core::log::Level::Info, act));
        std::vector<std::string> out;
        const std::string target = "vantel::messages: ";
        for (std::string line; std::getline(in, line);) {
            const auto at = line.find(target);
            if (at == std::string::npos) continue;
            const auto text = line.find(": ", at + target.size());
            out.push_back(text == std::string::npos ? line : line.substr(text + 2));
        }
        return out;
    }
    // Gathers the rows given, by selecting their slot players.
    std::vector<std::string> gather(const std::vector<std::size_t>& which) {
        handler.selection().clear();
        for (std::size_t r : which) handler.selection().insert(M(player(r)));
        return told([&] { handler.perform(Action(Tag::GatherIntoKit)); });
    }
    std::vector<std::string> gather_all() {
        std::vector<std::size_t> all(specs.size());
        for (std::size_t r = 0; r < all.size(); ++r) all[r] = r;
        return gather(all);
    }

    std::optional<K> kind(std::size_t r) { return world().registry.discriminant(M(player(r))); }
    st::SharedTable table(std::size_t r) { return world().slot_configs.flat(M(player(r))); }
    sd::SharedSong song(std::size_t r) { return world().song_data.get(M(tracker(r))); }
    // The instrument struck on each row of the song's first pattern, lane by lane.
    std::vector<std::vector<std::uint8_t>> struck(std::size_t r) {
        const auto s = song(r);
        const auto& p = s->patterns.at(s->sequence.at(0).ref->index);
        std::vector<std::vector<std::uint8_t>> out(p.num_channels);
        for (std::size_t c = 0; c < p.num_channels; ++c)
            for (std::size_t k = 0; k < p.num_rows; ++k)
                out[c].push_back(p.at(k, c).note != 0 ? p.at(k, c).instrument : 0);
        return out;
    }
    bool dirty() const { return handler.document().dirty_since.has_value(); }
};

// The slots of a table that hold a sample, by index.
std::vector<std::size_t> loaded(const st::SlotTable& table) {
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < table.slots.size(); ++k)
        if (table.slots[k].sample) out.push_back(k);
    return out;
}

const std::vector<std::uint8_t> kOnes{1, 0, 0, 0, 1, 0, 0, 0};
const std::vector<std::uint8_t> kTwos{0, 0, 2, 0, 0, 0, 2, 0};

TEST(GatherKit, TheHostBecomesAMachineOfPadsAndTheOtherRowLosesWhatItGave) {
    Kit k({{K::Roller, kOnes}, {K::Roller, {0, 0, 2, 0, 3, 0, 2, 0}}});
    auto& w = k.world();
    const auto cell = w.panels.at(M(Kit::player(0))).placement.claimed_cell();
    std::map<std::uint64_t, std::string> entries_before;
    for (const auto& [id, entry] : w.samples.entries()) entries_before.emplace(id.value, entry.name);
    const sd::SharedSong other_before = k.song(1);
    (void)k.handler.take_assignment();

    EXPECT_EQ(k.gather_all(), std::vector<std::string>{"Gathered 2 instruments onto 2 pads"});

    // Row 0 gave up all it plays: its Roller is a Machine under the same id and cell, playing
    // instrument 1 on pad 0 and row 1's instrument 2 on pad 1.
    ASSERT_EQ(k.kind(0), K::Machine);
    EXPECT_EQ(w.panels.at(M(Kit::player(0))).placement.claimed_cell(), cell);
    const auto kit = k.table(0);
    ASSERT_NE(kit, nullptr);
    ASSERT_EQ(kit->slots.size(), 2u);
    EXPECT_EQ(kit->slots[0].sample, k.samples[1]);
    EXPECT_EQ(kit->slots[1].sample, k.samples[2]);
    EXPECT_EQ(kit->slots[1].name, "inst 2");
    const auto* pads = std::get_if<sd::LaneMeanings::Instrument>(&k.song(0)->lane_meaning);
    ASSERT_NE(pads, nullptr);
    EXPECT_EQ(pads->pads.pads, (std::vector<std::uint8_t>{1, 2}));
    // The kit song strikes both rows' hits in time.
    const auto kit_lanes = k.struck(0);
    ASSERT_EQ(kit_lanes.size(), 1u);
    EXPECT_EQ(kit_lanes[0], (std::vector<std::uint8_t>{1, 0, 2, 0, 1, 0, 2, 0}));
    // The Machine is played from the tracker's gate, pitch and velocity, into the output at the
    // Roller's gain.
    const auto wires = rows::wires_of(w, M(Kit::player(0)));
    EXPECT_EQ(wires.driver(0), (OutputAddr{M(Kit::tracker(0)), {rows::kTapGate}}));
    EXPECT_EQ(wires.driver(1), (OutputAddr{M(Kit::tracker(0)), {rows::kTapPitch}}));
    EXPECT_EQ(wires.destinations_of(0), (std::vector<std::pair<InputAddr, float>>{{InputAddr{M(Kit::O), {0}}, 0.5f}}));

    // Row 1 keeps its tone and its own song less the hits it gave.
    EXPECT_EQ(k.kind(1), K::Roller);
    EXPECT_EQ(loaded(*k.table(1)), (std::vector<std::size_t>{3}));
    EXPECT_EQ(k.table(1)->slots[2].volume, 1.0f);
    EXPECT_TRUE(k.table(1)->slots[2].name.empty());
    EXPECT_NE(k.song(1), other_before);
    EXPECT_EQ(k.struck(1), (std::vector<std::vector<std::uint8_t>>{{0, 0, 0, 0, 3, 0, 0, 0}}));
    EXPECT_EQ(rows::wires_of(w, M(Kit::player(1))).driver(2), (OutputAddr{M(Kit::tracker(1)), {rows::kTapInstrument}}));

    // Every sample keeps its entry, and the kit's are held by the Machine.
    std::map<std::uint64_t, std::string> entries_after;
    for (const auto& [id, entry] : w.samples.entries()) {
        entries_after.emplace(id.value, entry.name);
        const auto data = w.samples.sample_by_hash(entry.hash);
        const bool on_kit = data == k.samples[1] || data == k.samples[2];
        EXPECT_EQ(std::count(entry.consumers.begin(), entry.consumers.end(), M(Kit::player(0))), on_kit ? 1 : 0)
            << entry.name;
    }
    EXPECT_EQ(entries_after, entries_before);
    EXPECT_TRUE(k.handler.selection().contains(M(Kit::player(0))));
    EXPECT_TRUE(k.dirty());
    EXPECT_TRUE(k.handler.take_assignment().has_value());
}

TEST(GatherKit, TheLineCountsOnlyWhatHappened) {
    struct Case {
        const char* what;
        std::vector<RowSpec> rows;
        std::string line;
    };
    const Case cases[] = {
        {"each row gives up one hit; the second then plays nothing",
         {{K::Roller, kOnes}, {K::Roller, kTwos}},
         "Gathered 2 instruments onto 2 pads; 1 rows now play nothing"},
        {"a second row keeping a tone still plays",
         {{K::Roller, kOnes}, {K::Roller, {0, 0, 2, 0, 3, 0, 0, 0}}},
         "Gathered 2 instruments onto 2 pads"},
        {"the same hit struck on the same rows merges on one pad",
         {{K::Roller, kOnes}, {K::Roller, kOnes}},
         "Gathered 2 instruments onto 1 pads; 2 strikes merged; 1 rows now play nothing"},
        {"a knob against no Pan takes the kit's position",
         {{K::Roller, kOnes}, {K::Roller, {0, 0, 2, 0, 1, 0, 0, 0}, Placing::Knob, 0.5f}},
         "Gathered 3 instruments onto 2 pads; 2 took the kit's position; 1 strikes merged; 1 rows now play nothing"},
        {"no Pan against a knob at the centre is still another kind",
         {{K::Roller, kOnes, Placing::Knob, 0.0f}, {K::Roller, kTwos}},
         "Gathered 2 instruments onto 2 pads; 1 took the kit's position; 1 rows now play nothing"},
        {"two knobs at one place",
         {{K::Roller, kOnes, Placing::Knob, -0.25f}, {K::Roller, kTwos, Placing::Knob, -0.25f}},
         "Gathered 2 instruments onto 2 pads; 1 rows now play nothing"},
        {"two knobs apart",
         {{K::Roller, kOnes, Placing::Knob, -0.25f}, {K::Roller, kTwos, Placing::Knob, 0.25f}},
         "Gathered 2 instruments onto 2 pads; 1 took the kit's position; 1 rows now play nothing"},
        {"a knob that is no number differs even from itself",
         {{K::Roller, kOnes, Placing::Knob, std::nanf("")}, {K::Roller, kTwos, Placing::Knob, std::nanf("")}},
         "Gathered 2 instruments onto 2 pads; 1 took the kit's position; 1 rows now play nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Kit k(c.rows);
        EXPECT_EQ(k.gather_all(), std::vector<std::string>{c.line});
    }
}

TEST(GatherKit, RefusalsLeaveTheRowsAsTheyWere) {
    struct Case {
        const char* what;
        std::vector<RowSpec> rows;
        std::vector<std::size_t> targets;
        std::vector<std::string> said;
        bool retypes;  // the Machine among the rows is a Roller afterwards
    };
    const Case cases[] = {
        {"one row of slots, a tracker beside it",
         {{K::Machine, kOnes}},
         {},
         {"Gathering wants more than one row of slots"},
         false},
        {"no row gives up all it plays",
         {{K::Roller, {1, 0, 3, 0}}, {K::Machine, {2, 0, 3, 0}}},
         {0, 1},
         {"A kit needs a row to live on: nothing here gives up all it plays"},
         true},
        {"a moving row is left out, and the other cannot host alone",
         {{K::Roller, {1, 0, 3, 0}}, {K::Roller, kTwos, Placing::Cabled, 0.0f}},
         {0, 1},
         {"A row whose position moves cannot be gathered",
          "A kit needs a row to live on: nothing here gives up all it plays"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Kit k(c.rows);
        std::vector<std::pair<st::SharedTable, sd::SharedSong>> before;
        for (std::size_t r = 0; r < c.rows.size(); ++r) before.emplace_back(k.table(r), k.song(r));
        const auto cords = k.world().cords.signal_cords_for_module(M(Kit::player(0)));
        (void)k.handler.take_assignment();
        std::vector<std::string> said;
        if (c.targets.empty()) {
            // The row's slot player and its tracker: only one has slots.
            k.handler.selection().insert(M(Kit::player(0)));
            k.handler.selection().insert(M(Kit::tracker(0)));
            said = k.told([&] { k.handler.perform(Action(Tag::GatherIntoKit)); });
        } else {
            said = k.gather(c.targets);
        }
        EXPECT_EQ(said, c.said);
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(k.song(r), before[r].second);
            if (c.rows[r].kind == K::Machine) {
                EXPECT_EQ(k.kind(r), c.retypes ? K::Roller : K::Machine);
                continue;
            }
            EXPECT_EQ(k.kind(r), K::Roller);
            EXPECT_EQ(k.table(r), before[r].first);
        }
        if (c.rows[0].kind == K::Roller) {
            EXPECT_EQ(k.world().cords.signal_cords_for_module(M(Kit::player(0))), cords);
        }
        // Past the first refusal the graph is made again and the project unsaved, for the sake
        // of any retype before.
        const bool changed = c.targets.size() >= 2;
        EXPECT_EQ(k.dirty(), changed);
        EXPECT_EQ(k.handler.take_assignment().has_value(), changed);
    }
}

// A retyped Machine row hosts the kit over an earlier Roller row that gives up everything too.
TEST(GatherKit, AMachineJustRetypedHostsBeforeAnEarlierRoller) {
    Kit k({{K::Roller, kOnes}, {K::Machine, kTwos}});
    EXPECT_EQ(k.gather_all(), std::vector<std::string>{"Gathered 2 instruments onto 2 pads; 1 rows now play nothing"});
    ASSERT_EQ(k.kind(1), K::Machine);
    EXPECT_EQ(k.kind(0), K::Roller);
    const auto kit = k.table(1);
    ASSERT_EQ(kit->slots.size(), 2u);
    // The host's offer comes first: its own hit is pad 0.
    EXPECT_EQ(kit->slots[0].sample, k.samples[2]);
    EXPECT_EQ(kit->slots[1].sample, k.samples[1]);
    EXPECT_TRUE(loaded(*k.table(0)).empty());
    EXPECT_EQ(k.struck(0), (std::vector<std::vector<std::uint8_t>>{std::vector<std::uint8_t>(8, 0)}));
    // The Machine's velocity comes from the tracker again.
    EXPECT_EQ(rows::wires_of(k.world(), M(Kit::player(1))).driver(2), (OutputAddr{M(Kit::tracker(1)), {2}}));
}

// A muted row is said and left out; the rows around it still make a kit.
TEST(GatherKit, AMutedRowIsLeftOutAndTheOthersGathered) {
    Kit k({{K::Roller, kOnes}, {K::Roller, kTwos, Placing::Bare, 0.0f, true}, {K::Roller, {0, 2, 0, 3}}});
    const auto muted_table = k.table(1);
    const auto muted_song = k.song(1);
    EXPECT_EQ(k.gather_all(), (std::vector<std::string>{"A row with a muted position cannot be gathered",
                                                        "Gathered 2 instruments onto 2 pads"}));
    EXPECT_EQ(k.kind(0), K::Machine);
    EXPECT_EQ(k.table(1), muted_table);
    EXPECT_EQ(k.song(1), muted_song);
    EXPECT_EQ(loaded(*k.table(2)), (std::vector<std::size_t>{3}));
}

// A row that offers nothing sits between the host and a row that offers: the offering row gets its
// own rewritten song and loses only its own taken slot; the one between is untouched.
TEST(GatherKit, ARowThatOffersNothingIsUntouched) {
    Kit k({{K::Roller, kOnes}, {K::Roller, {3, 0, 3, 0}}, {K::Roller, {0, 2, 0, 3}}});
    const auto quiet_table = k.table(1);
    const auto quiet_song = k.song(1);
    EXPECT_EQ(k.gather_all(), std::vector<std::string>{"Gathered 2 instruments onto 2 pads"});
    EXPECT_EQ(k.table(1), quiet_table);
    EXPECT_EQ(k.song(1), quiet_song);
    EXPECT_EQ(loaded(*k.table(2)), (std::vector<std::size_t>{3}));
    EXPECT_EQ(k.struck(2), (std::vector<std::vector<std::uint8_t>>{{0, 0, 0, 3}}));
}

TEST(GatherKit, ARowsPositionIsItsFirstPanWithinFourModules) {
    Kit k({{K::Roller, kOnes, Placing::Knob, 0.25f}, {K::Roller, kOnes, Placing::Cabled, 0.0f}, {K::Roller, kOnes}});
    auto& w = k.world();
    using P = rows::RowPositions;
    EXPECT_EQ(rows::row_position(w, M(Kit::player(0))), rows::RowPosition(P::Constant{0.25f}));
    EXPECT_EQ(rows::row_position(w, M(Kit::player(1))), rows::RowPosition(P::Moving{}));
    EXPECT_EQ(rows::row_position(w, M(Kit::player(2))), rows::RowPosition(P::None{}));

    // A chain of VCAs before row 2's output: a Pan as its fourth module is met, as its fifth not.
    vantel::cord::CordsManipulator(w.cords, w.wiring).remove_signal(cord_id(Kit::player(2), 0, Kit::O, 0));
    OutputAddr from{M(Kit::player(2)), {0}};
    std::vector<ModuleId> chain;
    for (std::uint64_t id = 100; id < 104; ++id) {
        vantel::world::Introduction::of(w, true).introduce(
            vantel_dsp::modules::Module::create(K::Vca, M(id)),
            vantel::world::Landing{vantel::world::Landing::At{{60, static_cast<std::int32_t>(id - 100) * 6}}},
            vantel::world::PortFlow::Forward);
        chain.push_back(M(id));
    }
    auto end_on = [&](std::size_t vcas) {
        for (std::uint64_t id = 100; id < 104; ++id) {
            const auto cords = w.cords.signal_cords_for_module(M(id));
            for (const auto& c : std::vector<CordId>(cords.begin(), cords.end()))
                vantel::cord::CordsManipulator(w.cords, w.wiring).remove_signal(c);
        }
        OutputAddr at = from;
        for (std::size_t v = 0; v < vcas; ++v) {
            vantel::world::connect_signal(w, at, InputAddr{chain[v], {0}});
            at = OutputAddr{chain[v], {0}};
        }
        vantel::world::connect_signal(w, at, InputAddr{M(Kit::pan(0)), {0}});
    };
    end_on(3);
    EXPECT_EQ(rows::row_position(w, M(Kit::player(2))), rows::RowPosition(P::Constant{0.25f}));
    end_on(4);
    EXPECT_EQ(rows::row_position(w, M(Kit::player(2))), rows::RowPosition(P::None{}));
}

// A row's own pan lane cabled into its Pan, as an import cables it, stands the row where the lane
// rests while its song moves no pan; what else cables the position, or a song's pan command the
// song's pan rule honours, moves it.
TEST(GatherKit, ARowsOwnPanLaneAtRestPlacesItWhereTheLaneRests) {
    using P = rows::RowPositions;
    struct Case {
        const char* what;
        float knob;
        std::function<void(Kit&, sd::SequencerPatternData&)> change;
        rows::RowPosition position;
    };
    const auto cell = [](sd::SequencerPatternData & s) -> auto& { return s.patterns[0].at(1, 0); };
    const Case cases[] = {
        {"at rest", 0.25f, {}, P::Constant{0.25f + 0.5f}},
        {"a pan command", 0.25f,
         [&](Kit&, sd::SequencerPatternData& s) {
             cell(s).effect_cmd = vantel_dsp::formats::effect::EffectCode::SetPan;
             cell(s).effect_val = 0x40;
         },
         P::Moving{}},
        {"a pan command the song ignores", 0.25f,
         [&](Kit&, sd::SequencerPatternData& s) {
             cell(s).effect_cmd = vantel_dsp::formats::effect::EffectCode::SetPan;
             s.pan_param = sd::PanParam::Ignored;
         },
         P::Constant{0.25f + 0.5f}},
        {"a volume-column pan slide", 0.25f,
         [&](Kit&, sd::SequencerPatternData& s) {
             cell(s).vol_cmd = vantel_dsp::formats::effect::VolCmd::PanSlideLeft;
         },
         P::Moving{}},
        {"another row's pan lane", 0.25f,
         [](Kit& k, sd::SequencerPatternData&) {
             vantel::world::connect_signal(k.world(), {M(Kit::tracker(1)), {rows::kTapPan}}, {M(Kit::pan(0)), {1}});
         },
         P::Moving{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Kit k({{K::Roller, kOnes, Placing::Lane, c.knob, false, 0.75f}, {K::Roller, kTwos}});
        if (c.change) {
            sd::SequencerPatternData song = k.song(0)->clone();
            c.change(k, song);
            k.handler.hand_over_song(M(Kit::tracker(0)), std::make_shared<sd::SequencerPatternData>(std::move(song)));
        }
        EXPECT_EQ(rows::row_position(k.world(), M(Kit::player(0))), c.position);
    }

    // Rows resting at one place gather without a word of position; a row resting elsewhere takes the
    // kit's.
    for (const float other : {0.25f, 0.75f}) {
        SCOPED_TRACE(other);
        Kit k({{K::Roller, kOnes, Placing::Lane, 0.0f, false, 0.25f},
               {K::Roller, kTwos, Placing::Lane, 0.0f, false, other}});
        EXPECT_EQ(k.gather_all(), std::vector<std::string>{
                                      other == 0.25f ? "Gathered 2 instruments onto 2 pads; 1 rows now play nothing"
                                                     : "Gathered 2 instruments onto 2 pads; 1 took the kit's "
                                                       "position; 1 rows now play nothing"});
        EXPECT_EQ(k.kind(0), K::Machine);
    }
}

// An imported song's rows, as the import cables them: each row's Pan takes its tracker's pan lane,
// and a song that moves no pan stands each row where its channel rests, the first channel left of
// the second.
TEST(GatherKit, AnImportedRowStandsWhereItsChannelRests) {
    HandlerRig rig("gather_kit_imported");
    rig.handler.load_world(std::nullopt);
    const auto file = rig.folder / "tone.mod";
    std::ofstream(file, std::ios::binary) << small_song(true);
    ASSERT_TRUE(rig.handler
                    .import_tracker_file(file, vantel_dsp::formats::extract::TrackAxis::Channel,
                                         vantel_dsp::formats::import::MasterHighPass::Guarded)
                    .ok());
    const auto& w = rig.handler.world();
    std::vector<float> at;
    for (K kind : {K::Sampler, K::Roller, K::Machine})
        for (ModuleId player : w.registry.ids_of(kind)) {
            SCOPED_TRACE(player.value);
            const rows::RowPosition position = rows::row_position(w, player);
            ASSERT_TRUE(std::holds_alternative<rows::RowPositions::Constant>(position)) << position.index();
            at.push_back(std::get<rows::RowPositions::Constant>(position).value);
        }
    ASSERT_EQ(at.size(), 2u);
    EXPECT_LT(at[0], at[1]);
}

}  // namespace
