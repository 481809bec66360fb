// The re-cut by instrument: finding the one song of a patch, the refusals that leave it as it
// was, and what an imported song of two rows becomes once regrouped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <variant>

#include "handler_fixture.hpp"
#include "support/captured_log.hpp"
#include "vantel/patch/recompute.hpp"
#include "vantel/patch/recut.hpp"
#include "vantel/patch/row_inventory.hpp"
#include "vantel/patch/world_edit.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {
using vantel::recut::counted;
using vantel::recut::single_song;
using vantel_core::ids::InputAddr;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;
using K = vantel_dsp::modules::ModuleDiscriminants;
using vantel_dsp::formats::extract::TrackAxis;
using vantel_dsp::formats::import::MasterHighPass;
namespace rows = vantel::rows;

ModuleId id(std::uint64_t n) { return ModuleId{n}; }

TEST(Recut, OnlyOneSongOnceOverlapsAreFolded) {
    using Songs = std::vector<std::vector<ModuleId>>;
    struct Case {
        const char* what;
        Songs songs;
        std::optional<std::vector<ModuleId>> song;
    };
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"only empty songs", {{}, {}}, std::nullopt},
        {"one", {{id(3), id(5)}}, std::vector{id(3), id(5)}},
        {"two separate songs", {{id(3)}, {id(5)}}, std::nullopt},
        {"a larger overlapping song replaces the smaller", {{id(3)}, {}, {id(3), id(5)}}, std::vector{id(3), id(5)}},
        {"a smaller overlapping one is dropped", {{id(3), id(5)}, {id(5)}}, std::vector{id(3), id(5)}},
        {"an equal overlapping one is dropped", {{id(3), id(5)}, {id(5), id(7)}}, std::vector{id(3), id(5)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(single_song(c.songs), c.song);
    }
    // A row's song is the longest holding it, the later of equally long ones.
    const Songs songs = {{id(3), id(5)}, {id(5), id(7)}, {id(9)}};
    EXPECT_EQ(vantel::recut::song_rows_of(songs, id(5)), (std::vector{id(5), id(7)}));
    EXPECT_EQ(vantel::recut::song_rows_of(songs, id(4)), std::nullopt);
}

TEST(Recut, CountsTakeThePluralUnlessOne) {
    EXPECT_EQ(counted(0, "module"), "0 modules");
    EXPECT_EQ(counted(1, "lane"), "1 lane");
    EXPECT_EQ(counted(2, "lane"), "2 lanes");
}

TEST(Recut, OperationTargetsPreferTheSelection) {
    EXPECT_EQ(rows::operation_targets({id(9), id(3), id(5)}, id(7), id(8)), (std::vector{id(3), id(5), id(9)}));
    EXPECT_EQ(rows::operation_targets({}, id(7), id(8)), std::vector{id(7)});
    EXPECT_EQ(rows::operation_targets({}, std::nullopt, id(8)), std::vector{id(8)});
    EXPECT_TRUE(rows::operation_targets({}, std::nullopt, std::nullopt).empty());
}

// A 4-channel ProTracker song with one looped 2000-frame sample at full volume, struck on
// channel 0 every 16 rows and on channel 1 eight rows later: along the channel axis it comes in
// as two rows of one instrument.
std::string two_channel_song(int volume = 64) {
    std::string b(1084 + 1024 + 2000, '\0');
    b.replace(1080, 4, "M.K.");
    b.replace(20, 4, "tone");
    b[20 + 22] = 1000 >> 8, b[20 + 23] = static_cast<char>(1000 & 0xFF), b[20 + 25] = static_cast<char>(volume);
    b[20 + 28] = static_cast<char>(1000 >> 8), b[20 + 29] = static_cast<char>(1000 & 0xFF);
    b[950] = 1;
    for (int row = 0; row < 64; row += 16) {
        char* c = &b[1084 + row * 16];
        c[0] = 0x01, c[1] = static_cast<char>(0xAC), c[2] = 0x10;
        char* d = &b[1084 + (row + 8) * 16 + 4];
        d[0] = 0x01, d[1] = static_cast<char>(0x1D), d[2] = 0x10;
    }
    for (int i = 0; i < 2000; ++i) b[2108 + i] = static_cast<char>((i % 40) < 20 ? 0x60 : 0xA0);
    return b;
}

struct Song : vantel_test::HandlerRig {
    explicit Song(TrackAxis axis = TrackAxis::Channel, std::string bytes = two_channel_song()) : HandlerRig("recut") {
        const auto path = folder / "song.mod";
        std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_TRUE(handler.import_tracker_file(path, axis, MasterHighPass::Guarded).ok());
        rows = handler.world().registry.ids_of(K::TrackerSequencer);
    }
    vantel::world::World& world() { return handler.world(); }
    std::string refusal(const std::vector<ModuleId>& targets = {}) {
        auto planned = vantel::recut::plan(world(), targets);
        if (auto* r = std::get_if<vantel::recut::Refusal>(&planned)) return r->text;
        return "";
    }
    // A new module of `kind`, its input `input` fed from the output that feeds row `r`'s Sampler
    // gate.
    ModuleId driven_by_row(K kind, std::size_t r, std::uint64_t input) {
        const ModuleId m = *world().registry.next_id();
        vantel::world::Introduction::of(world(), true)
            .introduce(vantel_dsp::modules::Module::create(kind, m),
                       vantel::world::Landing{vantel::world::Landing::At{{200, 200}}},
                       vantel::world::PortFlow::Forward);
        const auto gate = rows::wires_of(world(), sampler_of(r)).driver(0);
        vantel::world::connect_signal(world(), *gate, InputAddr{m, {input}});
        return m;
    }
    ModuleId sampler_of(std::size_t r) { return rows::row_samplers(world(), rows.at(r)).at(0); }
    std::vector<ModuleId> rows;
};

TEST(Recut, RefusalsLeaveThePatchAsItWas) {
    const std::string no_song = "Point at a row of the song to re-cut: this patch holds no one song";
    {
        vantel_test::HandlerRig rig("recut_default");
        rig.handler.load_world(std::nullopt);
        auto planned = vantel::recut::plan(rig.handler.world());
        ASSERT_TRUE(std::holds_alternative<vantel::recut::Refusal>(planned));
        EXPECT_EQ(std::get<vantel::recut::Refusal>(planned).text, no_song);
    }
    {
        Song one(TrackAxis::Instrument);
        ASSERT_EQ(one.rows.size(), 1u);
        EXPECT_EQ(one.refusal(), "A song of one row has nothing to re-cut");
    }
    struct Case {
        const char* what;
        std::function<std::vector<ModuleId>(Song&)> change;  // answers the targets
        std::string text;
    };
    const Case cases[] = {
        {"a row without a song",
         [](Song& s) {
             s.world().song_data.remove(s.rows[1]);
             return std::vector<ModuleId>{};
         },
         "A row here holds no song yet"},
        {"rows of two formats",
         [](Song& s) {
             auto other =
                 std::make_shared<vantel_dsp::song_data::SequencerPatternData>(*s.world().song_data.get(s.rows[1]));
             other->format = vantel_dsp::song_data::TrackerFormat::XM;
             s.world().song_data.set(s.rows[1], other);
             return std::vector<ModuleId>{};
         },
         "These rows come from songs of different formats"},
        {"a sampler into a VCA below full level",
         [](Song& s) {
             const auto to = rows::wires_of(s.world(), s.sampler_of(1)).destinations_of(0).at(0).first;
             EXPECT_TRUE(s.world().registry.is(to.module_id, K::Vca));
             s.world().params.set_param(to.module_id, vantel_core::param::ParamId{0},
                                        vantel_core::param::ParamValue::F32{0.99f});
             return std::vector<ModuleId>{};
         },
         "A row here plays at a level of its own, which a re-cut cannot move yet"},
        {"a sampler with no sample",
         [](Song& s) {
             s.world().samples.remove_consumer(s.sampler_of(0));
             return std::vector<ModuleId>{};
         },
         "A row here holds no sample to move"},
        {"a Roller with no slot table",
         [](Song& s) {
             s.driven_by_row(K::Roller, 1, 0);
             return std::vector<ModuleId>{};
         },
         "This song plays a keymapped instrument, which a re-cut cannot place yet"},
        {"a flat table of more slots than instrument numbers",
         [](Song& s) {
             const ModuleId roller = s.driven_by_row(K::Roller, 1, 0);
             auto table = std::make_shared<vantel_dsp::sample::slot_table::SlotTable>();
             table->slots.resize(257);
             table->slots.back().name = "past the last number";
             table->slots.back().sample = s.world().samples.sample_for_module(s.sampler_of(0));
             s.world().slot_configs.set(roller, vantel_dsp::sample::slot_table::SlotConfig{
                                                    vantel_dsp::sample::slot_table::SlotConfig::Flat{table}});
             return std::vector<ModuleId>{};
         },
         "Too many slots to name by instrument"},
        {"an envelope a row drives",
         [](Song& s) {
             s.driven_by_row(K::RetroMseg, 0, 1);
             return std::vector<ModuleId>{};
         },
         "This song's instruments carry envelopes, which a re-cut cannot move yet"},
        {"a second target outside the song",
         [](Song& s) {
             const ModuleId lone = *s.world().registry.next_id();
             vantel::world::Introduction::of(s.world(), true)
                 .introduce(vantel_dsp::modules::Module::create(K::TrackerSequencer, lone),
                            vantel::world::Landing{vantel::world::Landing::At{{300, 300}}},
                            vantel::world::PortFlow::Forward);
             return std::vector<ModuleId>{s.rows[0], lone};
         },
         "{} plays a different song; re-cut one song at a time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Song s;
        ASSERT_EQ(s.rows.size(), 2u);
        const auto targets = c.change(s);
        std::string text = c.text;
        if (auto at = text.find("{}"); at != std::string::npos)
            text.replace(at, 2, std::to_string(targets.back().value));
        const auto before = s.world().registry.kinds();
        const auto departed = s.handler.departed().size();
        EXPECT_EQ(s.refusal(targets), text);
        // The handler takes one target; a second one is the plan's to judge.
        if (targets.size() <= 1)
            s.handler.extract_by_instrument(targets.empty() ? std::nullopt : std::optional(targets.front()));
        EXPECT_EQ(s.world().registry.kinds(), before);
        EXPECT_EQ(s.handler.departed().size(), departed);
    }
}

TEST(Recut, TargetsChooseTheSongAndFullLevelPasses) {
    Song s;
    // A sampler names its row's song; so does a VCA at exactly full level.
    const auto to = rows::wires_of(s.world(), s.sampler_of(0)).destinations_of(0).at(0).first;
    EXPECT_EQ(rows::knob(s.world(), to.module_id, 0), std::optional(1.0f));
    for (const std::vector<ModuleId>& targets : {std::vector<ModuleId>{}, {s.sampler_of(1)}, {to.module_id}}) {
        auto planned = vantel::recut::plan(s.world(), targets);
        ASSERT_TRUE(std::holds_alternative<vantel::recut::Plan>(planned))
            << std::get<vantel::recut::Refusal>(planned).text;
        const auto& plan = std::get<vantel::recut::Plan>(planned);
        EXPECT_EQ(plan.rows, s.rows);
        EXPECT_EQ(plan.outcome.tracks.size(), 1u);
        EXPECT_EQ(plan.summary, "2 rows became 1 track of 2 lanes; 8 cells moved, 0 cuts written");
        // Both rows strike instrument 1; the first row's sampler gives its slot.
        ASSERT_EQ(plan.pool.size(), 1u);
        EXPECT_EQ(plan.pool.begin()->first, 1u);
        EXPECT_EQ(plan.pool.begin()->second.sample, s.world().samples.sample_for_module(s.sampler_of(0)));
        // The two rows overlap the track alike: the later one hosts it.
        EXPECT_EQ(plan.hosts, std::vector{s.rows[1]});
    }
}

TEST(Recut, RowsOwnWhatTheyReachAndStopAtTheHubs) {
    Song s;
    const auto owners = rows::modules_by_row(s.world(), s.rows);
    for (std::size_t r = 0; r < 2; ++r) {
        EXPECT_EQ(owners.at(s.rows[r]), s.rows[r]);
        EXPECT_EQ(owners.at(s.sampler_of(r)), s.rows[r]);
    }
    for (K hub : {K::Mixer, K::Clock, K::Arranger})
        for (ModuleId m : s.world().registry.ids_of(hub)) EXPECT_FALSE(owners.contains(m)) << m.value;
    EXPECT_FALSE(owners.contains(*s.world().output_module));
}

// Follows a cord into `input` back to what really makes it.
std::optional<OutputAddr> fed(const vantel::world::World& w, ModuleId m, std::uint64_t input) {
    auto d = rows::wires_of(w, m).driver(input);
    if (!d) return std::nullopt;
    return rows::effective_source(w, *d);
}

TEST(Recut, TwoRowsOfOneInstrumentBecomeOneRollerRow) {
    Song s;
    auto& w = s.world();
    const ModuleId host = s.rows[1], gone = s.rows[0];
    const ModuleId sampler = s.sampler_of(1), old_sampler = s.sampler_of(0);
    const auto vca = rows::wires_of(w, sampler).destinations_of(0).at(0);
    const auto holders = vantel::recompute::voice_hold_writers(w.voice_hold_links, sampler);
    ASSERT_FALSE(holders.empty());
    const auto sample = w.samples.sample_for_module(sampler);
    const auto gone_rows = rows::modules_by_row(w, s.rows);
    std::vector<ModuleId> taken;
    // The engine retires what ran in it; a teleport end only ever lived on this side.
    std::size_t retired = 0;
    for (const auto& [m, row] : gone_rows)
        if (row == gone) {
            taken.push_back(m);
            if (!vantel_dsp::modules::residence(*w.registry.discriminant(m))) ++retired;
        }
    const std::size_t departed = s.handler.departed().size();
    s.requests.clear();

    s.handler.extract_by_instrument();

    // The other row is gone, module by module, and named for the engine.
    EXPECT_EQ(w.registry.ids_of(K::TrackerSequencer), std::vector{host});
    for (ModuleId m : taken) EXPECT_FALSE(w.registry.contains(m)) << m.value;
    EXPECT_EQ(s.handler.departed().size() - departed, retired + 1);  // the host's Sampler went too
    EXPECT_FALSE(w.registry.contains(old_sampler));
    EXPECT_FALSE(w.output_module == std::nullopt);

    // The host's song is the track's: two voice lanes.
    const auto song = w.song_data.get(host);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->lanes.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<vantel_dsp::song_data::LaneMeanings::Voice>(song->lane_meaning));
    EXPECT_EQ(song->format, vantel_dsp::song_data::TrackerFormat::MOD);
    EXPECT_TRUE(std::any_of(s.requests.begin(), s.requests.end(), [&](const vantel::engine::EngineReq& r) {
        const auto* p = std::get_if<vantel::engine::EngineReq::PatternData>(&r.req);
        return p && p->target == host;
    }));

    // The Sampler became a Roller of the same id playing instrument 1 from a flat table.
    EXPECT_TRUE(w.registry.is(sampler, K::Roller));
    EXPECT_TRUE(w.registry.ids_of(K::Sampler).empty());
    const auto table = w.slot_configs.flat(sampler);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->slots.size(), 2u);
    EXPECT_EQ(table->slots[0].sample, nullptr);
    EXPECT_EQ(table->slots[1].sample, sample);
    // The slot's sample is kept for the Roller, so that a save stores it.
    EXPECT_TRUE(std::any_of(w.samples.entries().begin(), w.samples.entries().end(), [&](const auto& e) {
        const auto& consumers = e.second.consumers;
        return std::find(consumers.begin(), consumers.end(), sampler) != consumers.end();
    }));

    // Its lane's gate, pitch and instrument feed it, the instrument through a new bus channel;
    // its audio goes where the Sampler's went, and its voices are held as the Sampler's were.
    EXPECT_EQ(fed(w, sampler, 0), (OutputAddr{host, {rows::kTapGate}}));
    EXPECT_EQ(fed(w, sampler, 1), (OutputAddr{host, {rows::kTapPitch}}));
    EXPECT_EQ(fed(w, sampler, 2), (OutputAddr{host, {rows::kTapInstrument}}));
    EXPECT_EQ(rows::wires_of(w, sampler).destinations_of(0), (std::vector{vca}));
    EXPECT_EQ(vantel::recompute::voice_hold_writers(w.voice_hold_links, sampler), holders);
    EXPECT_EQ(rows::row_samplers(w, host), std::vector{sampler});

    EXPECT_TRUE(s.handler.document().dirty_since.has_value());
    EXPECT_TRUE(s.handler.has_pending());
}

// Two samples played on two channels in turn: along the channel axis each channel is a row whose
// one sampler plays both instruments, a Roller for looped samples, a drum Machine for short
// unlooped ones.
std::string two_instrument_song(bool looped) {
    std::string b(1084 + 1024 + 4000, '\0');
    b.replace(1080, 4, "M.K.");
    for (int s = 0; s < 2; ++s) {
        char* h = &b[20 + 30 * s];
        std::memcpy(h, s == 0 ? "bass" : "lead", 4);
        h[22] = 1000 >> 8, h[23] = static_cast<char>(1000 & 0xFF), h[25] = 64;
        if (looped) h[28] = static_cast<char>(1000 >> 8), h[29] = static_cast<char>(1000 & 0xFF);
    }
    b[950] = 1;
    for (int row = 0; row < 64; row += 8) {
        const int ins = (row / 8) % 2 + 1;
        char* c = &b[1084 + row * 16];
        c[0] = 0x01, c[1] = static_cast<char>(0xAC), c[2] = static_cast<char>(ins << 4);
        char* d = &b[1084 + (row + 4) * 16 + 4];
        d[0] = 0x01, d[1] = static_cast<char>(0x1D), d[2] = static_cast<char>((3 - ins) << 4);
    }
    for (int i = 0; i < 4000; ++i) b[2108 + i] = static_cast<char>((i % 40) < 20 ? 0x60 : 0xA0);
    return b;
}

TEST(Recut, TheHostsTableSamplerBecomesARollerOfTheTracksInstruments) {
    for (const bool looped : {true, false}) {
        SCOPED_TRACE(looped ? "a Roller row" : "a Machine row");
        Song s(TrackAxis::Channel, two_instrument_song(looped));
        auto& w = s.world();
        ASSERT_EQ(s.rows.size(), 2u);
        const ModuleId player = s.sampler_of(1);
        EXPECT_EQ(w.registry.discriminant(player), looped ? K::Roller : K::Machine);
        const auto velocity = rows::wires_of(w, player).driver(2);
        const auto destinations = rows::wires_of(w, player).destinations_of(0);
        // Each row holds its own copies of the samples; the first row's are the ones kept. A
        // Roller's table is laid out by instrument number, a kit's packed by pad.
        const auto first = w.slot_configs.flat(s.sampler_of(0));
        ASSERT_NE(first, nullptr);
        const std::size_t at = looped ? 1 : 0;
        const auto bass = first->slots.at(at).sample;
        const auto lead = first->slots.at(at + 1).sample;
        ASSERT_NE(bass, w.slot_configs.flat(player)->slots.at(at).sample);

        s.handler.extract_by_instrument();

        ASSERT_EQ(w.registry.ids_of(K::TrackerSequencer), std::vector{s.rows[1]});
        const ModuleId host = s.rows[1];
        EXPECT_EQ(rows::row_samplers(w, host), std::vector{player});
        EXPECT_TRUE(w.registry.is(player, K::Roller));
        const auto table = w.slot_configs.flat(player);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->slots.size(), 3u);
        EXPECT_EQ(table->slots[0].sample, nullptr);
        EXPECT_EQ(table->slots[1].sample, bass);
        EXPECT_EQ(table->slots[2].sample, lead);
        EXPECT_EQ(fed(w, player, 0), (OutputAddr{host, {rows::kTapGate}}));
        EXPECT_EQ(fed(w, player, 2), (OutputAddr{host, {rows::kTapInstrument}}));
        const auto after = rows::wires_of(w, player).destinations_of(0);
        if (looped || !velocity) {
            EXPECT_EQ(after, destinations);
            continue;
        }
        // A Machine's level source moves to a VCA after the Roller, which takes its old cords.
        ASSERT_EQ(after.size(), 1u);
        const ModuleId vca = after[0].first.module_id;
        EXPECT_TRUE(w.registry.is(vca, K::Vca));
        EXPECT_EQ(rows::wires_of(w, vca).driver(1), velocity);
        EXPECT_EQ(rows::wires_of(w, vca).destinations_of(0), destinations);
    }
}

}  // namespace

namespace {

// The action re-cuts the song its targets point at: the panel under the pointer when nothing is
// selected, the selection before it.
TEST(Recut, TheActionTakesThePanelUnderThePointerUnlessThereIsASelection) {
    Song s;
    auto& h = s.handler;
    const ModuleId lone = *s.world().registry.next_id();
    vantel::world::Introduction::of(s.world(), true)
        .introduce(vantel_dsp::modules::Module::create(K::TrackerSequencer, lone),
                   vantel::world::Landing{vantel::world::Landing::At{{300, 300}}}, vantel::world::PortFlow::Forward);
    h.view().pan = {0, 0};
    h.view().pointer = {300 * 32 + 4, 300 * 32 + 4};
    const auto before = s.world().registry.kinds();
    const std::string refused = vantel_test::logged("vantel::messages", vantel_core::log::Level::Info, [&] {
        h.perform(vantel::keymap::action::Action(vantel::keymap::action::Tag::ExtractByInstrument));
    });
    EXPECT_NE(refused.find("Point at a row of the song to re-cut"), std::string::npos) << refused;
    EXPECT_EQ(s.world().registry.kinds(), before);

    h.selection().insert(s.sampler_of(0));
    h.perform(vantel::keymap::action::Action(vantel::keymap::action::Tag::ExtractByInstrument));
    EXPECT_EQ(s.world().registry.ids_of(K::TrackerSequencer).size(), 2u) << "one row left, and the lone tracker";
}

}  // namespace
