// The row operations on slot players and lane meanings through the window handler: a Machine
// retyped into a Roller and back with its velocity, refusals, the kit a tracker's lanes name,
// and the application rows around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "support/captured_log.hpp"
#include "support/manual_clock.hpp"
#include "vantel/cord/store.hpp"
#include "vantel/files/project.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/patch/row_inventory.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantel_test;
namespace rows = vantel::rows;
namespace sd = vantel_dsp::song_data;
namespace st = vantel_dsp::sample::slot_table;
using vantel::keymap::action::Action;
using vantel::keymap::action::Tag;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using Flow = vantel_panel_decl::orient::PortFlow;

// A mono sample of one constant level; different levels keep the samples of a row apart.
vantel_dsp::sample::data::SharedSample tone(float level, std::size_t frames = 64) {
    return vantel_dsp::sample::data::SampleData::from_values(std::vector<float>(frames, level), 1, 44'100,
                                                             vantel_dsp::sample::data::BitDepth::F32)
        .into_arc();
}

// A table of `slots` slots, slot k playing one of `samples` (k modulo their number), or none
// where `loaded` says so.
st::SlotTable table_of(std::size_t slots, const std::vector<vantel_dsp::sample::data::SharedSample>& samples,
                       bool loaded = true) {
    // With three samples, slot 3 plays sample 0 again and slot 256 plays sample 1, so large tables
    // need no more audio. Called with an empty list, the check on `samples` also keeps the modulo
    // from dividing by zero.
    st::SlotTable t;
    t.slots.resize(slots);
    for (std::size_t k = 0; k < slots; ++k) {
        t.slots[k].name = "slot " + std::to_string(k);
        if (loaded && !samples.empty()) t.slots[k].sample = samples[k % samples.size()];
    }
    return t;
}

// One tracker row: tracker 1 on lane 0 drives slot player 2 (gate, pitch; with `velocity` the
// Machine's VEL from the velocity output), whose audio reaches Out 4 at half gain, or through
// VCA 3 for a Roller. Every slot sample is registered for the player.
struct Row : Clocked, HandlerRig {
    // Module ids within the row. V is placed only for a Roller with velocity; a VCA that a retype
    // adds gets an id of its own and has to be found by following the cords.
    static constexpr std::uint64_t T = 1, P = 2, V = 3, O = 4;
    std::vector<vantel_dsp::sample::data::SharedSample> samples{tone(0.25f), tone(0.5f), tone(0.75f)};

    explicit Row(const std::string& name, K kind = K::Machine, std::size_t slots = 3, bool velocity = true)
        : HandlerRig(name, 2, Serve::Thread, vantel_test_support::kRate, views(), &clock) {
        std::vector<ModSpec> mods{{T, K::TrackerSequencer, 0, 0}, {P, kind, 10, 0}, {O, K::Out, 30, 0}};
        const bool roller_vca = kind == K::Roller && velocity;
        if (roller_vca) mods.push_back({V, K::Vca, 20, 0});
        // The project is loaded without cords. Song, slot table and wiring are then added through
        // the calls an edit would use.
        handler.load_world(project_of(mods, {}));
        auto& w = world();
        auto song = std::make_shared<sd::SequencerPatternData>();
        song->lanes.resize(1);
        sd::Pattern p = sd::Pattern::empty(4, 1);
        // The four rows name instruments 0, 1, 2, 0, so the song uses exactly three. Tests that
        // read pads from the cells expect {0, 1, 2} for this reason.
        for (std::uint16_t r = 0; r < 4; ++r) p.at(r, 0).instrument = static_cast<std::uint8_t>(r % 3);
        song->patterns.push_back(std::move(p));
        song->sequence.push_back(sd::OrderSlot::to(0));
        handler.hand_over_song(M(T), std::move(song));
        // Other kinds, such as a Sampler, get no table, which the refusal tests rely on.
        if (kind == K::Machine || kind == K::Roller) {
            std::vector<ModuleId> departed;
            vantel::world::install_sampler(
                w, M(P), kind,
                st::SlotConfig{st::SlotConfig::Flat{std::make_shared<const st::SlotTable>(table_of(slots, samples))}},
                {}, departed, true);
            // Walks the table the world now holds and skips empty slots, so a table without
            // samples would register nothing.
            for (const auto& slot : w.slot_configs.flat(M(P))->slots)
                if (slot.sample) w.samples.register_slot(M(P), slot.sample, slot.name);
        }
        vantel::world::connect_signal(w, {M(T), {rows::kTapGate}}, {M(P), {0}});
        vantel::world::connect_signal(w, {M(T), {rows::kTapPitch}}, {M(P), {1}});
        // Input 2 means different things for the two kinds: velocity on a Machine, slot select on
        // a Roller. A retype therefore cannot simply leave this cord in place.
        if (kind == K::Machine && velocity) vantel::world::connect_signal(w, {M(T), {2}}, {M(P), {2}});
        // The Roller takes its slot from the instrument output instead, and the velocity drives
        // input 1 of the VCA that its audio passes through. The half gain sits on the last cord,
        // into Out, in both layouts.
        if (roller_vca) {
            vantel::world::connect_signal(w, {M(T), {rows::kTapInstrument}}, {M(P), {2}});
            vantel::world::connect_signal(w, {M(P), {0}}, {M(V), {0}});
            vantel::world::connect_signal(w, {M(T), {2}}, {M(V), {1}});
            vantel::world::connect_signal(w, {M(V), {0}}, {M(O), {0}}, 0.5f);
        } else {
            vantel::world::connect_signal(w, {M(P), {0}}, {M(O), {0}}, 0.5f);
        }
        // Building the row counts as editing, so the mark is cleared and dirty() reports only what
        // the test does.
        handler.document().dirty_since.reset();
    }
    vantel::world::World& world() { return handler.world(); }
    // Answers the output cabled directly to an input, or nothing for an open one. A receiver is
    // answered as itself; rows::effective_source follows it further back.
    std::optional<OutputAddr> into(std::uint64_t module, std::uint64_t input) {
        return rows::wires_of(world(), M(module)).driver(input);
    }
    // Runs `act` and answers what was logged for the user meanwhile, empty if nothing was said.
    std::string told(const std::function<void()>& act) {
        return logged("vantel::messages", vantel_core::log::Level::Info, act);
    }
    bool dirty() const { return handler.document().dirty_since.has_value(); }
};

TEST(RowOps, AMachineWithItsVelocityBecomesARollerAndComesBack) {
    Row r("rows_retype_velocity");
    auto& w = r.world();
    // Set away from the state the row starts in, so a retype that built a fresh panel without
    // copying the flow would be noticed.
    w.panels.at(M(Row::P)).port_flow = Flow::Reversed;
    const auto cell = w.panels.at(M(Row::P)).placement.claimed_cell();
    // Lists the samples by entry id and name, sorted so that the order of the snapshot does not
    // matter. Equal lists mean that no entry was renumbered, renamed, added or dropped.
    auto entries = [&] {
        std::vector<std::pair<std::uint64_t, std::string>> out;
        for (const auto& [entry, data] : r.handler.snapshot().samples)
            out.emplace_back(entry.entry_id.value, entry.name);
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto before = entries();
    ASSERT_EQ(before.size(), 3u);

    r.handler.retype_slot_sampler(M(Row::P));
    // The module keeps its id and changes its kind, so the same address works before and after.
    ASSERT_TRUE(w.registry.is(M(Row::P), K::Roller));
    EXPECT_EQ(w.panels.at(M(Row::P)).port_flow, Flow::Reversed);
    EXPECT_EQ(w.panels.at(M(Row::P)).placement.claimed_cell(), cell);
    // Slot select from the tracker's instrument output; the level goes to a new VCA after it.
    EXPECT_EQ(r.into(Row::P, 2), (OutputAddr{M(Row::T), {rows::kTapInstrument}}));
    EXPECT_EQ(r.into(Row::P, 0), (OutputAddr{M(Row::T), {rows::kTapGate}}));
    // The new VCA's id is chosen by the handler, so it is found at the far end of the Roller's
    // audio output.
    const auto to = rows::wires_of(w, M(Row::P)).destinations_of(0);
    ASSERT_EQ(to.size(), 1u);
    const ModuleId vca = to[0].first.module_id;
    ASSERT_TRUE(w.registry.is(vca, K::Vca));
    // The velocity output that drove input 2 of the Machine now drives the VCA.
    EXPECT_EQ(r.into(vca.value, 1), (OutputAddr{M(Row::T), {2}}));
    // The cord into Out keeps its gain of 0.5 and merely starts at the VCA now; applied on both
    // cords, the level would drop to a quarter.
    EXPECT_EQ(rows::wires_of(w, vca).destinations_of(0),
              (std::vector<std::pair<InputAddr, float>>{{InputAddr{M(Row::O), {0}}, 0.5f}}));
    // The kit's three pads go back to slots 0 to 2; the tracker plays voices again.
    const auto table = w.slot_configs.flat(M(Row::P));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->slots.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(table->slots[k].sample, r.samples[k]) << k;
    EXPECT_TRUE(std::holds_alternative<sd::LaneMeanings::Voice>(w.song_data.get(M(Row::T))->lane_meaning));
    EXPECT_EQ(entries(), before);

    r.handler.retype_slot_sampler(M(Row::P));
    ASSERT_TRUE(w.registry.is(M(Row::P), K::Machine));
    // On the way back the VCA has to go: the Machine takes velocity itself, and a VCA left in
    // place would apply it twice.
    EXPECT_FALSE(w.registry.contains(vca));
    EXPECT_EQ(r.into(Row::P, 2), (OutputAddr{M(Row::T), {2}}));
    EXPECT_EQ(rows::wires_of(w, M(Row::P)).destinations_of(0),
              (std::vector<std::pair<InputAddr, float>>{{InputAddr{M(Row::O), {0}}, 0.5f}}));
    const auto* named = std::get_if<sd::LaneMeanings::Instrument>(&w.song_data.get(M(Row::T))->lane_meaning);
    ASSERT_NE(named, nullptr);
    // The way back also changes how the tracker's lanes are read: pad k is named by instrument k.
    EXPECT_EQ(named->pads.pads, (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(entries(), before);
}

TEST(RowOps, RetypeRefusalsAndWhatItLeavesAlone) {
    struct Case {
        const char* what;
        K kind;
        std::size_t slots;
        bool loaded;
        std::string said;      // empty: nothing said
        std::optional<K> now;  // the kind afterwards
    };
    const Case cases[] = {
        {"a Roller of 256 slots becomes a Machine", K::Roller, 256, true, "", K::Machine},
        {"a Machine of 256 slots becomes a Roller", K::Machine, 256, true, "", K::Roller},
        {"257 slots have no pads to go on", K::Roller, 257, true, "Too many slots to lay out as pads", K::Roller},
        {"300 slots neither", K::Machine, 300, true, "Too many slots to lay out as pads", K::Machine},
        {"a table with no sample makes no kit", K::Roller, 4, false, "No loaded slots to make a kit of", K::Roller},
        {"a Sampler is no slot player", K::Sampler, 0, true, "", K::Sampler},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built without velocity, so no VCA takes part and the cords can be compared as they are.
        Row r("rows_retype_refusals", c.kind, c.slots, false);
        // Row fills its slots with samples, so the unloaded case swaps in a table of the same size
        // with none.
        if (!c.loaded) {
            r.world().slot_configs.set(
                M(Row::P),
                st::SlotConfig{st::SlotConfig::Flat{std::make_shared<const st::SlotTable>(table_of(c.slots, {}))}});
        }
        // Taken before the attempt, because a refusal must leave every cord of the module as it
        // was.
        const auto cords = r.world().cords.signal_cords_for_module(M(Row::P));
        // Called directly, a Sampler is passed over in silence; through the RetypeSlotSampler
        // action the user is told instead, as TheApplicationRows checks.
        const std::string said = r.told([&] { r.handler.retype_slot_sampler(M(Row::P)); });
        if (c.said.empty())
            EXPECT_EQ(said, "");
        else
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_TRUE(r.world().registry.is(M(Row::P), *c.now));
        // Pads are numbered in one byte, 0 to 255, so 256 slots are the most that fit and 257 must
        // be refused.
        if (*c.now == c.kind) {
            EXPECT_EQ(r.world().cords.signal_cords_for_module(M(Row::P)), cords);
        } else {
            // All 256 slots come across although they share three samples, so slots are not merged
            // by what they play.
            EXPECT_EQ(r.world().slot_configs.flat(M(Row::P))->slots.size(), c.slots);
        }
    }
}

TEST(RowOps, TheInterpolationCarriesOverAndTheSelectionKeepsItsTargets) {
    Row r("rows_retype_carry");
    r.world().params.set_param(M(Row::P), ParamId{1}, ParamValue::U8{3});
    // No module is passed to the action below, so it acts on the selection.
    r.handler.selection().insert(M(Row::P));
    r.handler.perform(Action(Tag::RetypeSlotSampler));
    ASSERT_TRUE(r.world().registry.is(M(Row::P), K::Roller));
    // The value is looked up under the same parameter id on the new kind, so losing it to the
    // Roller's defaults would show.
    EXPECT_EQ(r.world().params.get_param({M(Row::P), ParamId{1}}), std::optional(ParamValue{ParamValue::U8{3}}));
    EXPECT_TRUE(r.handler.selection().contains(M(Row::P)));
    EXPECT_TRUE(r.dirty());
}

}  // namespace

namespace {

// Counts the requests that send a pattern to this one module. Other kinds of request, and patterns
// for other modules, are ignored.
std::size_t pattern_requests(const std::vector<vantel::engine::EngineReq>& requests, ModuleId module) {
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [&](const auto& r) {
        const auto* p = std::get_if<vantel::engine::EngineReq::PatternData>(&r.req);
        return p && p->target == module;
    }));
}

TEST(RowOps, TheTrackerReadsItsLanesAsTheKitsPadsOrItsInstruments) {
    struct Case {
        const char* what;
        K kind;
        std::size_t slots;
        std::optional<std::vector<std::uint8_t>> pads;  // none: the lanes stay voices
        std::string said;
    };
    // 256 entries use the whole range of a byte, and the last pad is 255.
    std::vector<std::uint8_t> all(256);
    for (std::size_t k = 0; k < all.size(); ++k) all[k] = static_cast<std::uint8_t>(k);
    // A kit with no slots still switches the lanes to instruments, with an empty pad list, which
    // differs from the refusal at 257, where they stay voices. With a Roller there is no kit, and
    // the pads come from the instruments used in the cells.
    const Case cases[] = {
        {"a kit of 256 slots gives 256 pads", K::Machine, 256, all, ""},
        {"a kit of 257 has no pad for the last", K::Machine, 257, std::nullopt,
         "The kit on this track has no slot table to pick a pad on"},
        {"a kit of no slots gives no pads", K::Machine, 0, std::vector<std::uint8_t>{}, ""},
        {"without a kit the cells name the instruments", K::Roller, 3, std::vector<std::uint8_t>{0, 1, 2}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Row r("rows_lanes", c.kind, c.slots, false);
        // Setting up the row has already handed over a song, so earlier requests are dropped
        // before counting.
        r.requests.clear();
        const std::string said = r.told([&] { r.handler.perform(Action(Tag::InstrumentPicksLane), true, M(Row::T)); });
        const auto& meaning = r.world().song_data.get(M(Row::T))->lane_meaning;
        if (c.pads) {
            const auto* named = std::get_if<sd::LaneMeanings::Instrument>(&meaning);
            ASSERT_NE(named, nullptr);
            EXPECT_EQ(named->pads.pads, *c.pads);
            EXPECT_EQ(pattern_requests(r.requests, M(Row::T)), 1u);
        } else {
            EXPECT_TRUE(std::holds_alternative<sd::LaneMeanings::Voice>(meaning));
            EXPECT_EQ(pattern_requests(r.requests, M(Row::T)), 0u);
        }
        if (c.said.empty())
            EXPECT_EQ(said, "");
        else
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // Checked for every case, so the project is marked even where the lanes stayed voices.
        EXPECT_TRUE(r.dirty());
        // Lanes that already name instruments are left as they are.
        r.requests.clear();
        // Asking a second time must not send the pattern again, as nothing about the lanes
        // changes.
        if (c.pads) {
            r.handler.perform(Action(Tag::InstrumentPicksLane), true, M(Row::T));
            EXPECT_EQ(pattern_requests(r.requests, M(Row::T)), 0u);
        }
    }
}

TEST(RowOps, VoicesOverVoicesSendNothingYetRecomputeAndMark) {
    Row r("rows_voices", K::Roller, 3, false);
    (void)r.handler.take_assignment();
    r.requests.clear();
    r.handler.perform(Action(Tag::InstrumentPicksSample), true, M(Row::T));
    // The lanes are voices already, so the pattern itself is not sent.
    EXPECT_EQ(pattern_requests(r.requests, M(Row::T)), 0u);
    // The assignment left over from setup was taken at the start, so one found here was caused by
    // the action.
    EXPECT_TRUE(r.handler.take_assignment().has_value());
    EXPECT_TRUE(r.dirty());
    // Nothing that plays a pattern: said, and nothing else.
    r.handler.document().dirty_since.reset();
    const std::string said = r.told([&] { r.handler.perform(Action(Tag::InstrumentPicksSample), true, M(Row::O)); });
    EXPECT_NE(said.find("Nothing here plays a pattern"), std::string::npos) << said;
    EXPECT_FALSE(r.dirty());
    // The check above emptied the pending assignment, so a refused action that recomputed the
    // graph would show here.
    EXPECT_FALSE(r.handler.take_assignment().has_value());
}

TEST(RowOps, TheApplicationRows) {
    Row r("rows_app", K::Sampler, 0, false);
    auto& h = r.handler;
    // Escape with a stroke held and a menu open ends the stroke only; with neither it says how to quit.
    h.open_menu_at_cursor({vantel::widgets::menu::MenuItemBuilder("Row")
                               .app_action({vantel::widgets::menu::app::SaveProject{}})
                               .build()});
    // The stroke is begun while the menu is open, so both are there when CloseOverlay is first
    // performed. Each further call undoes one layer, and the third finds nothing left to close.
    h.perform(Action(Tag::CutCords));
    ASSERT_TRUE(h.stroke.has_value());
    h.perform(Action(Tag::CloseOverlay));
    EXPECT_FALSE(h.stroke.has_value());
    EXPECT_NE(h.live_menu(), nullptr);
    h.perform(Action(Tag::CloseOverlay));
    EXPECT_EQ(h.live_menu(), nullptr);
    EXPECT_NE(r.told([&] { h.perform(Action(Tag::CloseOverlay)); }).find("Quit: Cmd+Q / Ctrl+Q"), std::string::npos);
    EXPECT_FALSE(r.dirty());

    // Nothing here plays a slot table: said, the project stays clean.
    h.selection().insert(M(Row::P));
    // The selected module is a Sampler, which has no slot table to retype.
    EXPECT_NE(r.told([&] { h.perform(Action(Tag::RetypeSlotSampler)); }).find("Nothing here plays a slot table"),
              std::string::npos);
    EXPECT_FALSE(r.dirty());

    // The themes wrap around both ways, and the settings keep the one shown.
    h.theme().show(0);
    h.perform(Action(Tag::ThemePrev));
    // One step back from index 0 lands on the last entry, and the step forward below returns to 0,
    // so neither end is a dead stop.
    EXPECT_EQ(h.theme().index(), h.theme().entries().size() - 1);
    EXPECT_EQ(h.files().settings.value().look.theme, h.theme().name());
    h.perform(Action(Tag::ThemeNext));
    EXPECT_EQ(h.theme().index(), 0u);

    // Ports reversed on the selection, unsaved, with no new graph.
    (void)h.take_assignment();
    h.perform(Action(Tag::ReversePorts));
    EXPECT_EQ(r.world().panels.at(M(Row::P)).port_flow, Flow::Reversed);
    EXPECT_TRUE(r.dirty());
    // An assignment left from earlier actions was taken just before, so none here means that
    // turning the ports around did not touch the audio graph.
    EXPECT_FALSE(h.take_assignment().has_value());

    // The frame capture goes to the project data folder and leaves the program running.
    h.perform(Action(Tag::CaptureFrame));
    // The action leaves a request in `capture`; its path and flag can be checked without any
    // picture being drawn.
    ASSERT_TRUE(h.capture.has_value());
    EXPECT_EQ(h.capture->path.parent_path(), r.paths.project_data_dir());
    // Finding the prefix at position 0 is a starts-with test; the rest of the name is left open.
    EXPECT_EQ(h.capture->path.filename().string().rfind("capture-", 0), 0u);
    EXPECT_FALSE(h.capture->quit_after);

    // Compared with the value read before, so the check holds whichever way the setting starts.
    const auto before = h.files().settings.value().engine.oversampling;
    h.perform(Action(Tag::ToggleOversampling));
    EXPECT_NE(h.files().settings.value().engine.oversampling, before);

    // A grid's action never belongs here.
    try {
        // perform_app has to throw for this tag. Returning normally is reported as a failure, and
        // the message is compared whole so that another fatal error does not pass for this one.
        h.perform_app(Action(Tag::MatrixMakeUnique));
        ADD_FAILURE() << "a grid action was performed";
    } catch (const vantel_core::FatalError& e) {
        EXPECT_EQ(e.message(), "MatrixMakeUnique is a grid's, and was routed to one");
    }
}

}  // namespace

namespace {

// A Machine whose gate comes through a receiver: with a free transmitter input the Roller's slot
// select is cabled through it; with every input taken it stays open.
TEST(RowOps, AGateThroughAFullTransmitterLeavesTheSlotSelectOpen) {
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "with room");
        Row r("rows_retype_teleport");
        auto& w = r.world();
        constexpr std::uint64_t TX = 5, RX = 6, PH = 7;
        // Input 0 of the player has to be freed first, because the receiver is cabled into it
        // further down.
        vantel::cord::CordsManipulator(w.cords, w.wiring).remove_signal(cord_id(Row::T, rows::kTapGate, Row::P, 0));
        std::int32_t x = 40;
        // Placed at x = 50, 60 and 70, clear of the row, which ends with Out at 30. The ids 5 to 7
        // likewise follow the row's own 1 to 4.
        for (auto [id, kind] : {std::pair{TX, K::TeleTx}, {RX, K::TeleRx}, {PH, K::Phasor}})
            vantel::world::Introduction::of(w, true).introduce(
                vantel_dsp::modules::Module::create(kind, M(id)),
                vantel::world::Landing{vantel::world::Landing::At{{x += 10, 0}}}, Flow::Forward);
        vantel::world::connect_signal(w, {M(Row::T), {rows::kTapGate}}, {M(TX), {0}});
        // The gate already takes input 0 of the transmitter. The loop cables the Phasor into each
        // input still free and ends when free_transmitter_input finds no more.
        if (full)
            while (auto in = vantel::world::free_transmitter_input(w, M(TX)))
                vantel::world::connect_signal(w, {M(PH), {0}}, {M(TX), {*in}});
        r.handler.recompute_graph_for(r.handler.crew());
        r.handler.send_assignment();
        r.handler.tune_teleport(M(RX), M(TX));
        // From here on the gate reaches the player only by way of the transmitter and the receiver
        // tuned to it.
        vantel::world::connect_signal(w, {M(RX), {0}}, {M(Row::P), {0}});

        r.handler.retype_slot_sampler(M(Row::P));
        ASSERT_TRUE(w.registry.is(M(Row::P), K::Roller));
        const auto select = r.into(Row::P, 2);
        if (full) {
            // The retype leaves the input open and does not fall back to a direct cord from the
            // tracker.
            EXPECT_EQ(select, std::nullopt);
        } else {
            ASSERT_TRUE(select.has_value());
            // The direct driver is the receiver; followed back through the transmitter, the signal
            // must come from the tracker's instrument output.
            EXPECT_EQ(select->module_id, M(RX));
            EXPECT_EQ(rows::effective_source(w, *select), (OutputAddr{M(Row::T), {rows::kTapInstrument}}));
        }
        // The gate's own route has to survive the retype in both cases.
        EXPECT_EQ(rows::effective_source(w, *r.into(Row::P, 0)), (OutputAddr{M(Row::T), {rows::kTapGate}}));
    }
}

// A row request from a module names the tracker of that track: itself for a tracker, the provider
// of its channel's track otherwise; a lane without a track drops it.
TEST(RowOps, ARowRequestReachesTheTrackerOfItsTrack) {
    Row r("rows_row_request", K::Roller, 3, false);
    // The song has a single lane, yet lane 7 is accepted: a tracker answers for itself without
    // looking at the lane.
    EXPECT_EQ(r.handler.row_module(M(Row::T), 7), std::optional(M(Row::T)));
    // Nothing is coupled to Out yet, so its channel 0 has no provider.
    EXPECT_EQ(r.handler.row_module(M(Row::O), 0), std::nullopt);
    const vantel_core::ids::CrossEnd source{M(Row::T), 0}, consumer{M(Row::O), 0};
    // Couples channel 0 of the tracker to channel 0 of Out. Channel 1 stays uncoupled and is used
    // for the request that gets dropped.
    r.world().song_coupling.attach(source, consumer);
    EXPECT_EQ(r.handler.row_module(M(Row::O), 0), std::optional(M(Row::T)));
    EXPECT_EQ(r.handler.row_module(M(Row::O), 1), std::nullopt);

    namespace rq = vantel::widgets::menu::request;
    // The outer request holds the inner one by shared pointer, and the same inner request is used
    // for both lanes below.
    const auto inner = std::make_shared<const vantel::widgets::menu::WidgetRequest>(
        vantel::widgets::menu::WidgetRequest{rq::SetParam{ParamId{2}, ParamValue{ParamValue::U16{1}}}});
    r.handler.carry_out(M(Row::O), {rq::OnRowModule{0, inner}});
    // Out sent the request, but parameter 2 is set on the tracker.
    EXPECT_EQ(r.world().params.get_param({M(Row::T), ParamId{2}}), std::optional(ParamValue{ParamValue::U16{1}}));
    // Lane 1 leads to no track. Nothing is checked afterwards; the call just has to return without
    // a fatal error.
    r.handler.carry_out(M(Row::O), {rq::OnRowModule{1, inner}});
}

}  // namespace

namespace {

// A retyped kit saved and opened again still names each of its samples under its entry id.
TEST(RowOps, RetypeSaveAndReloadKeepEveryEntry) {
    Row r("rows_retype_save");
    // Reduces entries to sorted pairs of id and name, so the live snapshot and the list read from
    // the file can be compared whatever their order.
    auto ids = [](const std::vector<vantel_dsp::sample::registry::SampleEntry>& entries) {
        std::vector<std::pair<std::uint64_t, std::string>> out;
        for (const auto& e : entries) out.emplace_back(e.entry_id.value, e.name);
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<vantel_dsp::sample::registry::SampleEntry> held;
    for (const auto& [entry, data] : r.handler.snapshot().samples) held.push_back(entry);
    const auto before = ids(held);
    ASSERT_EQ(before.size(), 3u);

    r.handler.perform(Action(Tag::RetypeSlotSampler), true, M(Row::P));
    ASSERT_TRUE(r.world().registry.is(M(Row::P), K::Roller));
    const fs::path file = r.folder / "kit.vntl";
    // The document gets its path before saving, so save_project writes to this file.
    r.handler.document().path = vantel::document::DocumentPath(file);
    r.handler.save_project();
    // The file is read only after settle, so that a save still in progress is not read half done.
    r.handler.settle();
    const auto saved = vantel::saved::load_from_file<vantel::project::Project>(file);
    ASSERT_TRUE(saved);
    // Compares the file itself first; a difference here lies in the saving, one after the
    // reopening in the loading.
    EXPECT_EQ(ids(saved->sample_entries), before);

    r.handler.open_document(vantel::document::DocumentPath(file));
    r.handler.settle();
    ASSERT_TRUE(r.world().registry.is(M(Row::P), K::Roller));
    // `held` still has the entries from before the save, and adding to them would list each twice.
    held.clear();
    for (const auto& [entry, data] : r.handler.snapshot().samples) held.push_back(entry);
    EXPECT_EQ(ids(held), before);
    EXPECT_EQ(r.world().slot_configs.flat(M(Row::P))->slots.size(), 3u);
}

}  // namespace

namespace {

// A kit whose tracker names its pads by instrument goes back to a table laid out by those numbers.
TEST(RowOps, AKitGoesBackToTheSlotsItsTrackersPadsName) {
    Row r("rows_retype_pads");
    // A copy of the song is changed and handed over as a new one, so the data the world already
    // holds is not altered behind its back.
    auto song = std::make_shared<sd::SequencerPatternData>(*r.world().song_data.get(M(Row::T)));
    // Pad 0 is named by instrument 4, pad 1 by 0 and pad 2 by 1, an order that differs from the
    // pads' own.
    song->lane_meaning = sd::LaneMeanings::Instrument{sd::PadMap::from({4, 0, 1})};
    r.handler.hand_over_song(M(Row::T), std::move(song));
    r.handler.retype_slot_sampler(M(Row::P));
    const auto table = r.world().slot_configs.flat(M(Row::P));
    ASSERT_NE(table, nullptr);
    // The highest number named is 4, so the table needs five slots, although the kit has three
    // pads.
    ASSERT_EQ(table->slots.size(), 5u);
    EXPECT_EQ(table->slots[4].sample, r.samples[0]);
    EXPECT_EQ(table->slots[0].sample, r.samples[1]);
    EXPECT_EQ(table->slots[1].sample, r.samples[2]);
    // No pad is named 2, so that slot stays empty and the samples are not moved together to close
    // the gap.
    EXPECT_EQ(table->slots[2].sample, nullptr);
}

}  // namespace
