// A world built from a project: modules with their settings and cords, the cords in the store and
// the wiring, teleports and links, what is dropped and told, and the embedded default patch.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "patch_fixture.hpp"
#include "support/scoped_log_filter.hpp"
#include "support/temp_dir.hpp"
#include "vantel/patch/side_links.hpp"
#include "vantel/patch/world.hpp"
#include "vantel_dsp/modules/module.hpp"

using namespace vantel_test;
using vantel::world::LoadContext;
using vantel::world::ModulePanel;
using vantel::world::World;
using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using vantel_panel_decl::orient::PortFlow;

namespace {

// Where a module's panel settled and how its ports face.
using Seat = std::pair<vantel_panel_decl::grid::GridPos, PortFlow>;
Seat seat(const World& w, std::uint64_t id) {
    const ModulePanel& p = w.panels.at(ModuleId{id});
    return {p.placement.claimed_cell().value_or(vantel_panel_decl::grid::GridPos{-999, -999}), p.port_flow};
}

struct Built {
    World world;
    std::vector<std::string> notices;
};

Built build_from(std::optional<Project> p, bool headless = false) {
    Built b;
    auto [sender, receiver] = vantel::pump::ui_msg_queue();
    LoadContext ctx;
    ctx.ui_sender = &sender;
    ctx.headless = headless;
    b.world = vantel::world::build(std::move(p), ctx);
    // Every notice of a load is an error notice.
    while (auto msg = receiver.try_recv()) {
        const auto& notice = std::get<vantel::pump::UiMsg::Notice>(msg->v);
        EXPECT_EQ(notice.tone, vantel::pump::kErrorTone);
        b.notices.push_back(notice.text);
    }
    return b;
}

std::vector<std::pair<ModuleId, ModuleDiscriminants>> kinds_of(const World& w) { return w.registry.kinds(); }

float f32_param(World& w, std::uint64_t id, std::uint64_t param) {
    auto* module = w.registry.staged_mut(M(id));
    EXPECT_NE(module, nullptr);
    auto value = module->param_setting(ParamId{param});
    EXPECT_TRUE(value.has_value());
    return std::get<ParamValue::F32>(value->v).value;
}

}  // namespace

TEST(WorldFromProject, ModulesCordsSocketsAndSeatsFollowTheProject) {
    // 0 Phasor -> 1 Sin -> 3 Scope, whose pass-through output feeds 4 Attn -> 2 Out.
    Project p = project_of(
        {{0, K::Phasor, 3, 12}, {1, K::Sin, 9, 12}, {2, K::Out, 37, 12}, {3, K::Scope, 15, 12}, {4, K::Attn, 28, 12}},
        {{0, 0, 1, 0, 0.8f}, {1, 0, 3, 0}, {3, 0, 4, 0}, {4, 0, 2, 0}});
    p.modules[1].port_flow = PortFlow::Reversed;
    auto b = build_from(std::move(p));
    World& w = b.world;

    EXPECT_TRUE(b.notices.empty());
    EXPECT_EQ(kinds_of(w), (std::vector<std::pair<ModuleId, ModuleDiscriminants>>{
                               {M(0), K::Phasor}, {M(1), K::Sin}, {M(2), K::Out}, {M(3), K::Scope}, {M(4), K::Attn}}));
    for (const auto& [id, entry] : w.registry.entries())
        EXPECT_NE(w.registry.staged_mut(id), nullptr) << "module " << id.value << " waits for its first assignment";
    EXPECT_EQ(w.output_module, M(2));
    EXPECT_EQ(seat(w, 0), (Seat{{3, 12}, PortFlow::Forward}));
    EXPECT_EQ(seat(w, 1), (Seat{{9, 12}, PortFlow::Reversed}));
    EXPECT_TRUE(w.positions_dirty);
    EXPECT_EQ(w.shape_rules.size(), 5u);

    EXPECT_EQ(w.cords.signal_count(), 4u);
    EXPECT_FLOAT_EQ(w.wiring.coef_of(cord_id(0, 0, 1, 0)), 0.8f);
    EXPECT_FLOAT_EQ(w.wiring.coef_of(cord_id(1, 0, 3, 0)), 1.0f);
    // The scope only hands its input on, so its output claims no socket of its own.
    EXPECT_TRUE(w.wiring.socket_of(OutputAddr{M(0), {0}}));
    EXPECT_TRUE(w.wiring.socket_of(OutputAddr{M(1), {0}}));
    EXPECT_TRUE(w.wiring.socket_of(OutputAddr{M(4), {0}}));
    EXPECT_FALSE(w.wiring.socket_of(OutputAddr{M(3), {0}}));
    EXPECT_EQ(w.wiring.socket_count(), 3u);

    // The module objects carry their saved cords.
    EXPECT_EQ(w.registry.staged_mut(M(1))->get_input_cords(), std::vector<CordId>{cord_id(0, 0, 1, 0)});
}

TEST(WorldFromProject, WhatCannotBeUsedIsDroppedAndTold) {
    Project p = project_of({{1, K::Sin}, {2, K::Out}, {3, K::Attn, 0, 0, "(amp: [1])"}, {5, K::TeleTx}, {6, K::TeleRx}},
                           {
                               {9, 0, 1, 0},  // from a module the project lacks
                               {1, 0, 2, 4},  // into an input Out does not have
                               {1, 0, 3, 0},  // fine, into the module that kept its defaults
                               {3, 0, 2, 0, 1.0f, Saved::OnlyDestination},  // the source does not list it
                           });
    // One pair the right way round, one reversed.
    p.teleports = {ModulePair{M(6), M(5)}, ModulePair{M(5), M(6)}};
    auto b = build_from(std::move(p));
    World& w = b.world;

    // The cord into a missing input is told from both its ends.
    ASSERT_EQ(b.notices.size(), 4u);
    auto told = [&](const std::string& part) {
        return std::any_of(b.notices.begin(), b.notices.end(),
                           [&](const std::string& n) { return n.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(told("the cord from 9:0 to 1:0 names a module the project does not hold; it is dropped"));
    EXPECT_TRUE(told("module 2 (Out) has cords saved on inputs it does not have; they are dropped"));
    EXPECT_TRUE(told("the cord from 1:0 to 2:4 names an input its module does not have; it is dropped"));
    EXPECT_TRUE(told("Attn #3 kept its defaults: "));

    // The module that kept its defaults is there with its default settings and its cords.
    EXPECT_TRUE(w.registry.is(M(3), K::Attn));
    EXPECT_FLOAT_EQ(f32_param(w, 3, 0), 0.5f);
    EXPECT_EQ(w.registry.staged_mut(M(3))->get_input_cords(), std::vector<CordId>{cord_id(1, 0, 3, 0)});

    // Only the cord both ends list is drawn; the half-saved one stays with its destination only.
    EXPECT_EQ(w.cords.signal_count(), 1u);
    EXPECT_NE(w.cords.signal_get(cord_id(1, 0, 3, 0)), nullptr);
    EXPECT_EQ(w.registry.staged_mut(M(2))->get_input_cords(), std::vector<CordId>{cord_id(3, 0, 2, 0)});

    EXPECT_EQ(w.receptions.links(), (std::vector<std::pair<ModuleId, ModuleId>>{{M(6), M(5)}}));
    EXPECT_EQ(w.teleports.transmitter_of(M(6)), M(5));
    EXPECT_TRUE(w.registry.is_ui_resident(M(5)));
    EXPECT_TRUE(w.registry.is_ui_resident(M(6)));
}

TEST(WorldFromProject, TransmittersCarryWhatArrivesAndLinksAreKept) {
    Project p = project_of({{0, K::Phasor},
                            {1, K::Sin},
                            {5, K::TeleTx},
                            {6, K::TeleRx},
                            {7, K::Sampler},
                            {8, K::KeyPoly},
                            {9, K::TrackerSequencer}},
                           {{0, 0, 5, 2}, {1, 0, 5, 67}, {6, 2, 1, 0}});
    p.teleports = {ModulePair{M(6), M(5)}};
    p.voice_hold_links = {{{M(7), 0}, {M(5), 0}}, {{M(7), 0}, {M(8), 0}}};
    // The older pairs are read only when there are no links.
    p.voice_holds = {ModulePair{M(1), M(2)}};
    // A song-data channel is carried for a source that declares a song-data output.
    p.song_data = {ModulePair{M(9), M(5)}};
    auto b = build_from(std::move(p));
    World& w = b.world;

    // Input 67 does not exist on a transmitter: that cord is dropped first, told from both ends,
    // so only channel 2 is carried.
    EXPECT_EQ(b.notices.size(), 2u);
    const auto* carrying = w.teleports.carrying(M(5));
    ASSERT_NE(carrying, nullptr);
    std::vector<std::uint8_t> channels;
    for (const auto& [ch, source] : carrying->signals) channels.push_back(ch);
    EXPECT_EQ(channels, std::vector<std::uint8_t>{2});
    EXPECT_EQ(carrying->voice_holds.size(), 1u);
    EXPECT_EQ(carrying->song_data.size(), 1u);
    EXPECT_EQ(w.teleports.carrying(M(6)), carrying) << "a receiver resolves to its transmitter";

    EXPECT_EQ(w.voice_hold_links, (std::set<vantel::cord::CrossPair>{{{M(7), 0}, {M(5), 0}}, {{M(7), 0}, {M(8), 0}}}));
    EXPECT_EQ(w.song_coupling.links(), (std::vector<vantel::cord::CrossPair>{{{M(9), 0}, {M(5), 0}}}));
    // The cord out of the receiver hands on a signal made elsewhere: no socket of its own.
    EXPECT_NE(w.cords.signal_get(cord_id(6, 2, 1, 0)), nullptr);
    EXPECT_FALSE(w.wiring.socket_of(OutputAddr{M(6), {2}}));
    EXPECT_TRUE(w.voice_hold_cells.contains(M(8)));
    EXPECT_TRUE(w.voice_hold_cells.contains(M(7)));
}

TEST(WorldFromProject, ACarriedChannelIsAnEventChannelWhenItsSourceIsOne) {
    // Clock 1's line clock and Phasor 0 feed transmitter 5; receiver 6 listens to 5 and hands
    // its channel 3 on into transmitter 9, which receiver 10 listens to.
    Project p =
        project_of({{0, K::Phasor}, {1, K::Clock}, {5, K::TeleTx}, {6, K::TeleRx}, {9, K::TeleTx}, {10, K::TeleRx}},
                   {{0, 0, 5, 2}, {1, 0, 5, 3}, {6, 3, 9, 0}, {6, 2, 9, 1}});
    p.teleports = {ModulePair{M(6), M(5)}, ModulePair{M(10), M(9)}};
    auto b = build_from(std::move(p));
    World& w = b.world;

    const auto flags = [&](std::uint64_t tx) {
        std::vector<std::pair<std::uint8_t, bool>> out;
        for (const auto& [ch, source] : w.teleports.carrying(M(tx))->signals) out.emplace_back(ch, source.flag);
        return out;
    };
    EXPECT_EQ(flags(5), (std::vector<std::pair<std::uint8_t, bool>>{{2, false}, {3, true}}));
    EXPECT_EQ(flags(9), (std::vector<std::pair<std::uint8_t, bool>>{{0, true}, {1, false}}));
}

TEST(WorldFromProject, ScaleIsClampedAndTheViewKept) {
    struct Case {
        std::optional<float> saved;
        std::optional<float> shown;
    };
    for (const Case& c : {Case{100.0f, 16.0f}, Case{0.1f, 0.25f}, Case{2.0f, 2.0f}, Case{std::nullopt, std::nullopt}}) {
        Project p;
        p.scale = c.saved;
        p.view = vantel::project::ViewPoint{10.0f, -4.0f};
        auto b = build_from(std::move(p));
        EXPECT_EQ(b.world.scale, c.shown);
        EXPECT_EQ(b.world.view, (vantel::project::ViewPoint{10.0f, -4.0f}));
        EXPECT_TRUE(b.world.registry.entries().empty());
        EXPECT_EQ(b.world.cords.signal_count(), 0u);
        EXPECT_FALSE(b.world.output_module);
    }
}

TEST(WorldFromProject, AHeadlessRunStartsEveryClock) {
    for (bool headless : {false, true}) {
        auto b = build_from(project_of({{1, K::Clock}, {2, K::Sin}}, {}), headless);
        const std::string clock = b.world.registry.staged_mut(M(1))->dump();
        EXPECT_NE(clock.find(headless ? "running:true" : "running:false"), std::string::npos) << clock;
        EXPECT_EQ(b.world.registry.staged_mut(M(2))->dump(), vantel_dsp::modules::Module::create(K::Sin, M(2)).dump());
    }
}

TEST(DefaultPatch, IsAToneThroughAScopeAndAnAttenuatorToTheOutput) {
    auto b = build_from(std::nullopt);
    World& w = b.world;

    EXPECT_TRUE(b.notices.empty());
    EXPECT_EQ(kinds_of(w), (std::vector<std::pair<ModuleId, ModuleDiscriminants>>{
                               {M(0), K::Phasor}, {M(1), K::Sin}, {M(2), K::Scope}, {M(3), K::Attn}, {M(4), K::Out}}));
    const std::vector<std::int32_t> columns{3, 9, 15, 28, 37};
    for (std::uint64_t id = 0; id < 5; ++id) EXPECT_EQ(seat(w, id), (Seat{{columns[id], 12}, PortFlow::Forward}));
    EXPECT_FLOAT_EQ(f32_param(w, 0, 0), 220.0f);
    EXPECT_FLOAT_EQ(f32_param(w, 3, 0), 0.5f);
    EXPECT_EQ(w.cords.signal_count(), 4u);
    for (const CordId& id : {cord_id(0, 0, 1, 0), cord_id(1, 0, 2, 0), cord_id(2, 0, 3, 0), cord_id(3, 0, 4, 0)})
        EXPECT_NE(w.cords.signal_get(id), nullptr);
    EXPECT_EQ(w.output_module, M(4));
    EXPECT_FALSE(w.view);
    EXPECT_FALSE(w.scale);
}

TEST(WorldFromProject, SlotConfigurationsAreInstalledSilentAndRefilledAsSamplesArrive) {
    namespace st = vantel_dsp::sample::slot_table;
    namespace reg = vantel_dsp::sample::registry;
    const auto kick = vantel_dsp::sample::data::SampleData::from_values(std::vector<float>(64, 0.5f), 1, 44100,
                                                                        vantel_dsp::sample::data::BitDepth::I16)
                          .into_arc();
    const reg::ContentHash h = reg::hash_sample_data(kick->samples);
    Project p = project_of({{1, K::Machine}, {2, K::KeyzoneSampler}, {3, K::Roller}}, {});
    st::SlotDto slot{"kick", h, 1.0f, 0.0f, std::nullopt, false};
    p.modules[0].slot_config = st::SlotConfigDto{st::SlotConfigDto::Flat{{slot, slot}, {}}};
    p.modules[1].slot_config = st::SlotConfigDto{st::SlotConfigDto::Flat{{slot}, {}}};  // the wrong shape
    reg::SampleEntry entry = reg::SampleEntry::from_sample(reg::EntryId{12}, h, "kick", *kick);
    entry.consumers = {M(1)};
    p.sample_entries = {entry};
    auto b = build_from(std::move(p));
    World& w = b.world;

    const auto* machine = w.slot_configs.get(M(1));
    ASSERT_NE(machine, nullptr);
    EXPECT_FALSE(machine->slots()[0].playable());
    EXPECT_EQ(w.slot_configs.get(M(2)), nullptr);
    EXPECT_TRUE(w.saved_slot_configs.contains(M(1)));
    EXPECT_GT(w.samples.next_id().value, 12u);  // saved ids are reserved before they arrive

    EXPECT_TRUE(w.refill_slot_configs().empty());  // nothing arrived yet
    w.samples.restore_entry(entry, kick);
    const auto refilled = w.refill_slot_configs();
    ASSERT_EQ(refilled.size(), 1u);
    EXPECT_EQ(refilled[0].first, M(1));
    EXPECT_EQ(refilled[0].second.slots()[1].sample, kick);
    EXPECT_EQ(w.slot_configs.get(M(1))->slots()[0].sample, kick);
    EXPECT_FALSE(w.saved_slot_configs.contains(M(1)));
}

TEST(WorldFromProject, ASamplersOwnFileIsReadBesideTheProjectAndAMissingOneIsTold) {
    vantel_test::TempDir dir;
    dir.write("kick.wav", "RIFF");
    std::filesystem::create_symlink("nowhere.wav", dir.path() / "gone.wav");
    const std::filesystem::path here = dir.path();
    struct Case {
        std::string file_path;
        std::filesystem::path queued;  // empty: nothing is queued
        std::string notice;            // empty: none
    };
    const Case cases[] = {
        // Relative to the project's folder, wherever the program was started.
        {"kick.wav", here / "kick.wav", ""},
        {(here / "kick.wav").string(), here / "kick.wav", ""},
        {"missing.wav",
         {},
         "Sampler #7 plays silence: its sample file " + (here / "missing.wav").string() + " is missing"},
        {"gone.wav",
         {},
         "Sampler #7 plays silence: its sample file " + (here / "gone.wav").string() +
             " is a link to nowhere.wav, which is missing"},
    };
    for (const Case& c : cases) {
        auto sampler = vantel_dsp::modules::Module::create(K::Sampler, M(7));
        sampler.set_param(ParamId{2}, ParamValue{ParamValue::Str{c.file_path}});
        Project p = project_of({{7, K::Sampler, 0, 0, sampler.dump()}}, {});
        auto [sender, receiver] = vantel::pump::ui_msg_queue();
        LoadContext ctx;
        ctx.ui_sender = &sender;
        ctx.data_dir = here / "song";
        World w = vantel::world::build(std::move(p), ctx);
        std::vector<std::string> notices;
        while (auto msg = receiver.try_recv()) notices.push_back(std::get<vantel::pump::UiMsg::Notice>(msg->v).text);

        std::vector<std::filesystem::path> queued;
        for (const auto& task : w.pending_tasks)
            if (const auto* load = std::get_if<vantel::tasks::Task::LoadSample>(&task.v))
                if (const auto* file = std::get_if<vantel::tasks::SampleSource::Path>(&load->source.v))
                    queued.push_back(file->path);
        EXPECT_EQ(queued, c.queued.empty() ? std::vector<std::filesystem::path>{}
                                           : std::vector<std::filesystem::path>{c.queued})
            << c.file_path;
        EXPECT_EQ(notices, c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice})
            << c.file_path;
    }
}

namespace {

namespace ph = vantel::widgets::port_handle;
using vantel::cord::CordPort;

// Where a cord meets a drawn port of its module's panel now.
CordPort drawn_end(const ModulePanel& p, const vantel::widgets::port::VisualInstance& port) {
    const auto origin = p.origin();
    EXPECT_TRUE(origin.has_value());
    const CordPort at = p.motion_for(p.handle_for(port));
    return {{origin->x + at.position.x, origin->y + at.position.y}, at.direction};
}

void expect_on(const CordPort& end, const CordPort& port, const std::string& what) {
    EXPECT_FLOAT_EQ(end.position.x, port.position.x) << what;
    EXPECT_FLOAT_EQ(end.position.y, port.position.y) << what;
    EXPECT_FLOAT_EQ(end.direction.x, port.direction.x) << what;
    EXPECT_FLOAT_EQ(end.direction.y, port.direction.y) << what;
}

// Every signal cord of the store starts on its source's output port and ends on the port of its
// destination that shows it.
void expect_cords_on_their_ports(const World& w) {
    w.cords.for_each_signal([&](const CordId& id) {
        const auto* c = w.cords.signal_get(id);
        const ModulePanel& from = w.panels.at(id.src.module_id);
        const ModulePanel& to = w.panels.at(id.dst.module_id);
        const auto out = from.get_port(vantel_core::ids::Direction::Out, id.src.port_idx.value);
        const auto in = to.port_for_cord(id);
        ASSERT_TRUE(out && in) << fmt::format("{}", id);
        expect_on(c->start, drawn_end(from, *out->port), fmt::format("start of {}", id));
        expect_on(c->end, drawn_end(to, *in->port), fmt::format("end of {}", id));
    });
}

}  // namespace

TEST(WorldPanels, TheDefaultPatchSettlesFivePanelsWithEachCordOnItsPorts) {
    auto b = build_from(std::nullopt);
    const World& w = b.world;
    ASSERT_EQ(w.panels.size(), 5u);
    const std::vector<std::int32_t> columns{3, 9, 15, 28, 37};
    for (std::uint64_t id = 0; id < 5; ++id) {
        const ModulePanel& p = w.panels.at(M(id));
        const auto* settled = std::get_if<vantel::layout::module_panel::PanelPlacement::Settled>(&p.placement.v);
        ASSERT_NE(settled, nullptr) << id;
        EXPECT_EQ(settled->cell, (vantel_panel_decl::grid::GridPos{columns[id], 12}));
        EXPECT_TRUE(p.layout.has_value());
    }
    expect_cords_on_their_ports(w);
}

// Phasors 0, 1, 2 into the VCA's multi-input CV (three cords, 2 twice); an AD's voice hold into
// a Sampler; a tracker's song data into a Clock; transmitter 20 fed by Phasor 0 on channel 4 and
// heard by receiver 21, whose channel 4 drives Sin 23; the untuned receiver 22 drives Sin 24.
TEST(WorldPanels, EveryCordIsDrawnOnItsPortsAndAnUndrawableOneStaysWithItsModule) {
    Project p = project_of({{0, K::Phasor, 0, 0},
                            {1, K::Phasor, 0, 6},
                            {2, K::Phasor, 0, 12},
                            {5, K::Vca, 10, 0},
                            {10, K::Ad, 20, 0},
                            {11, K::Sampler, 30, 0},
                            {12, K::TrackerSequencer, 0, 20},
                            {13, K::Clock, 30, 20},
                            {20, K::TeleTx, 10, 12},
                            {21, K::TeleRx, 20, 12},
                            {22, K::TeleRx, 40, 12},
                            {23, K::Sin, 30, 12},
                            {24, K::Sin, 50, 12}},
                           {{0, 0, 5, 1}, {2, 0, 5, 1}, {1, 0, 5, 1}, {0, 0, 20, 4}, {21, 4, 23, 0}, {22, 0, 24, 0}});
    p.teleports = {ModulePair{M(21), M(20)}};
    p.voice_hold_links = {{{M(10), 0}, {M(11), 0}}};
    p.song_data_links = {{{M(12), 0}, {M(13), 0}}};
    vantel_core::log::Filter filter;
    filter.set({"vantel::world", vantel_core::log::Level::Warn});
    std::optional<Built> built;
    {
        const ScopedLogFilter warnings(filter);
        ::testing::internal::CaptureStdout();
        built = build_from(std::move(p));
        std::fflush(stdout);
    }
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find(fmt::format("Cord {} missing position: input=true output=false", cord_id(22, 0, 24, 0))),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(fmt::format("Port lookup failed for output cord {}", cord_id(22, 0, 24, 0))), std::string::npos)
        << log;
    World& w = built->world;

    // The three cords on the VCA's CV each have their slot, in source order.
    std::vector<std::uint64_t> sources;
    for (const auto& port : w.panels.at(M(5)).ports)
        if (const auto* in = std::get_if<ph::SignalIn>(&port.role))
            if (const auto* s = std::get_if<ph::MultiSlot>(&in->slot)) sources.push_back(s->source.module_id.value);
    EXPECT_EQ(sources, (std::vector<std::uint64_t>{0, 1, 2}));

    // The tuned receiver shows its transmitter's channel, and its cord is drawn from there.
    EXPECT_TRUE(w.panels.at(M(21)).get_port(vantel_core::ids::Direction::Out, 4).has_value());
    EXPECT_EQ(w.cords.signal_count(), 5u);
    EXPECT_EQ(w.cords.signal_get(cord_id(22, 0, 24, 0)), nullptr) << "the untuned receiver shows no channel";
    EXPECT_EQ(w.registry.staged_mut(M(24))->get_input_cords(), std::vector<CordId>{cord_id(22, 0, 24, 0)});
    expect_cords_on_their_ports(w);

    // The crossed cords run between their side ports.
    using vantel_core::ids::Direction;
    using enum vantel::cord::CrossKind;
    const auto* vh = w.cords.vh_get({{M(10), 0}, {M(11), 0}});
    ASSERT_NE(vh, nullptr);
    expect_on(vh->start, vantel::world::cross_port(w.panels, M(10), 0, VoiceHold, Direction::Out)->end,
              "voice hold start");
    expect_on(vh->end, vantel::world::cross_port(w.panels, M(11), 0, VoiceHold, Direction::In)->end, "voice hold end");
    const auto* sd = w.cords.sd_get({{M(12), 0}, {M(13), 0}});
    ASSERT_NE(sd, nullptr);
    expect_on(sd->end, vantel::world::cross_port(w.panels, M(13), 0, SongData, Direction::In)->end, "song data end");
    EXPECT_EQ(w.voice_hold_links.size(), 1u);
    EXPECT_EQ(w.song_coupling.links().size(), 1u);

    // No side port of that sort, channel or module: nothing.
    EXPECT_FALSE(vantel::world::cross_port(w.panels, M(10), 0, SongData, Direction::Out));
    EXPECT_FALSE(vantel::world::cross_port(w.panels, M(10), 9, VoiceHold, Direction::Out));
    EXPECT_FALSE(vantel::world::cross_port(w.panels, M(99), 0, VoiceHold, Direction::Out));
}
