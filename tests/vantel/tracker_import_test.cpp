// A tracker file imported into the window handler's patch: what replaces the old patch, where
// its output goes, and that a file that fails to parse changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "handler_fixture.hpp"
#include "vantel/app/my_window_handler.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace {
using namespace vantel_test;
using K = vantel_dsp::modules::ModuleDiscriminants;
using vantel_core::ids::ModuleId;
using vantel_dsp::formats::extract::TrackAxis;
using vantel_dsp::formats::import::MasterHighPass;

// Two channels, each with its own sample: the instrument cut gives two tracks.
std::string two_track_mod() {
    std::string b(1084 + 1024 + 4000, '\0');
    b.replace(1080, 4, "M.K.");
    for (int s = 0; s < 2; ++s) {
        char* h = &b[20 + 30 * s];
        std::memcpy(h, s == 0 ? "bass" : "lead", 4);
        h[22] = 1000 >> 8, h[23] = static_cast<char>(1000 & 0xFF), h[25] = 64;
    }
    b[950] = 1;
    for (int ch = 0; ch < 2; ++ch) {
        char* c = &b[1084 + ch * 4];
        c[0] = 0x01, c[1] = static_cast<char>(0xAC), c[2] = static_cast<char>((ch + 1) << 4);
    }
    for (int i = 0; i < 4000; ++i) b[2108 + i] = static_cast<char>(i * 3);
    return b;
}

struct Fixture : HandlerRig {
    Fixture() : HandlerRig("tracker_import") {}
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto p = folder / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
};

TEST(TrackerImport, ReplacesThePatchAndPlacesTheOutputBesideTheAttenuator) {
    Fixture f;
    f.handler.load_world(std::nullopt);
    const std::uint64_t old_largest = f.handler.world().registry.entries().rbegin()->first.value;
    const auto song = f.write("Song.MOD", two_track_mod());
    ASSERT_TRUE(f.handler.import_tracker_file(song, TrackAxis::Instrument, MasterHighPass::Guarded).ok());

    const auto& w = f.handler.world();
    // Every old module is gone and named for retirement; the new ids start above the old ones.
    EXPECT_EQ(f.handler.departed().size(), old_largest + 1);
    EXPECT_EQ(w.registry.entries().begin()->first.value, old_largest + 1);
    EXPECT_EQ(f.handler.pending_title(), std::optional<std::string>("Song"));
    EXPECT_TRUE(f.handler.document().dirty_since.has_value());
    EXPECT_TRUE(f.handler.has_pending());

    EXPECT_EQ(w.registry.ids_of(K::TrackerSequencer).size(), 2u);
    const auto samplers = w.registry.ids_of(K::Sampler);
    ASSERT_EQ(samplers.size(), 2u);
    for (ModuleId s : samplers) EXPECT_NE(w.samples.sample_for_module(s), nullptr) << s.value;

    // Each receiver listens to its transmitter; every receiver of the patch is tuned.
    const auto receivers = w.registry.ids_of(K::TeleRx);
    EXPECT_FALSE(receivers.empty());
    for (ModuleId rx : receivers) {
        const auto tuned = w.receptions.map().find(rx);
        ASSERT_NE(tuned, w.receptions.map().end()) << rx.value;
        EXPECT_TRUE(w.registry.is(tuned->second, K::TeleTx));
    }

    // The Out goes right of the attenuator (the master Scope already stands there, so it settles
    // on the nearest free cell of that column) and takes its output 0.
    ASSERT_TRUE(w.output_module.has_value());
    const ModuleId attn = w.registry.ids_of(K::Attn).at(0);
    const auto& attn_panel = w.panels.at(attn);
    const auto& out_panel = w.panels.at(*w.output_module);
    ASSERT_TRUE(attn_panel.placement.claimed_cell() && out_panel.placement.claimed_cell());
    EXPECT_EQ(out_panel.placement.claimed_cell()->x,
              attn_panel.placement.claimed_cell()->x + static_cast<std::int32_t>(attn_panel.footprint.w));
    EXPECT_EQ(w.output_module->value, w.registry.entries().rbegin()->first.value);
    const vantel_core::ids::CordId to_out{vantel_core::ids::OutputAddr{attn, {0, {}}},
                                          vantel_core::ids::InputAddr{*w.output_module, {0, {}}}};
    const auto& into_out = w.cords.signal_cords_for_module(*w.output_module);
    EXPECT_NE(std::find(into_out.begin(), into_out.end(), to_out), into_out.end());
    // The song reaches the arranger and the clock through the song teleports.
    EXPECT_FALSE(w.song_coupling.links().empty());
    EXPECT_FALSE(w.voice_hold_links.empty());
}

TEST(TrackerImport, AFileThatDoesNotParseChangesNothing) {
    Fixture f;
    f.handler.load_world(std::nullopt);
    const auto before = f.handler.world().registry.entries().size();
    const std::size_t sent = f.sent.size();
    const auto broken = f.write("broken.xm", "Extended Module: nothing more");
    auto r = f.handler.import_tracker_file(broken, TrackAxis::Channel, MasterHighPass::Open);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message.rfind("Failed to import XM file: XM parse error: ", 0), 0u) << r.error().message;
    EXPECT_EQ(f.handler.world().registry.entries().size(), before);
    EXPECT_TRUE(f.handler.departed().empty());
    EXPECT_FALSE(f.handler.document().dirty_since.has_value());
    EXPECT_FALSE(f.handler.pending_title().has_value());
    EXPECT_FALSE(f.handler.has_pending());
    EXPECT_EQ(f.sent.size(), sent);

    auto missing = f.handler.import_tracker_file(f.folder / "none.it", TrackAxis::Channel, MasterHighPass::Open);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message,
              "Failed to read tracker file: No such file or directory (" + (f.folder / "none.it").string() + ")");
}

TEST(TrackerImport, EmptyingDropsTheOldSamplesAndSlotConfigurations) {
    Fixture f;
    const auto song = f.write("a.mod", two_track_mod());
    ASSERT_TRUE(f.handler.import_tracker_file(song, TrackAxis::Instrument, MasterHighPass::Guarded).ok());
    const auto first_samplers = f.handler.world().registry.ids_of(K::Sampler);
    ASSERT_FALSE(first_samplers.empty());
    // A second import keeps none of the first song's samples as consumers of the registry.
    ASSERT_TRUE(f.handler.import_tracker_file(song, TrackAxis::Channel, MasterHighPass::Guarded).ok());
    for (ModuleId s : first_samplers) EXPECT_EQ(f.handler.world().samples.sample_for_module(s), nullptr) << s.value;
    for (ModuleId s : first_samplers) EXPECT_EQ(f.handler.world().slot_configs.get(s), nullptr);
}

// A render that only plays its import builds no panel: nothing the engine is handed, and nothing
// a save writes of the modules, their cords and links, comes from one.
TEST(TrackerImport, WithoutPanelsTheEngineAndASaveGetTheSame) {
    struct Imported {
        vantel::project::SaveSnapshot saved;
        std::optional<vantel::engine::FullAssignment> assignment;
        std::size_t panels = 0;
    };
    const auto import = [](vantel::world::Panels panels, TrackAxis axis) {
        Fixture f;
        f.handler.load_world(std::nullopt);
        auto parsed = vantel_dsp::formats::import::parse_tracker_file(f.write("Song.MOD", two_track_mod()));
        EXPECT_TRUE(parsed.ok());
        f.handler.install_tracker_file(std::move(parsed).value(), axis, MasterHighPass::Guarded, panels);
        return Imported{f.handler.snapshot(), f.handler.take_assignment(), f.handler.world().panels.size()};
    };
    for (const TrackAxis axis : {TrackAxis::Instrument, TrackAxis::Channel}) {
        SCOPED_TRACE(vantel_dsp::formats::extract::to_text(axis));
        const Imported shown = import(vantel::world::Panels::LaidOut, axis);
        const Imported bare = import(vantel::world::Panels::None, axis);
        EXPECT_GT(shown.panels, 0u);
        EXPECT_EQ(bare.panels, 0u);

        ASSERT_EQ(bare.saved.module_dumps.size(), shown.saved.module_dumps.size());
        for (std::size_t i = 0; i < shown.saved.module_dumps.size(); ++i) {
            EXPECT_EQ(bare.saved.module_dumps[i].module, shown.saved.module_dumps[i].module);
            EXPECT_EQ(bare.saved.module_dumps[i].write(), shown.saved.module_dumps[i].write());
        }
        EXPECT_EQ(bare.saved.cordmans, shown.saved.cordmans);
        EXPECT_EQ(bare.saved.teleports, shown.saved.teleports);
        EXPECT_EQ(bare.saved.voice_hold_links, shown.saved.voice_hold_links);
        EXPECT_EQ(bare.saved.song_data_links, shown.saved.song_data_links);
        EXPECT_TRUE(bare.saved.panel_positions.empty());

        ASSERT_TRUE(shown.assignment && bare.assignment);
        EXPECT_EQ(bare.assignment->module_order, shown.assignment->module_order);
        EXPECT_EQ(bare.assignment->socket_shapes, shown.assignment->socket_shapes);
        EXPECT_EQ(bare.assignment->logical_sockets, shown.assignment->logical_sockets);
        EXPECT_EQ(bare.assignment->output_module, shown.assignment->output_module);
        EXPECT_EQ(bare.assignment->mixdown_source, shown.assignment->mixdown_source);
        EXPECT_EQ(bare.assignment->arrivals.size(), shown.assignment->arrivals.size());
    }
}

}  // namespace

// A dropped file goes by its kind: a song is imported, a project opened, anything else changes
// nothing.
TEST(DroppedFile, ASongImportsAProjectOpensAndTheRestChangesNothing) {
    Fixture f;
    const auto song = f.write("Song.MOD", two_track_mod());
    f.handler.drop_track_axis = TrackAxis::Channel;
    f.handler.on_file_dropped(song);
    EXPECT_EQ(f.handler.pending_title(), std::optional<std::string>("Song"));
    const auto after_song = f.handler.generation();

    f.handler.on_file_dropped(f.folder / "notes.txt");
    f.handler.on_file_dropped(f.folder / "Beat.WAV");
    EXPECT_EQ(f.handler.generation(), after_song);

    ASSERT_TRUE(vantel::saved::save_to_file(vantel::world::default_patch(), f.folder / "p.vntl"));
    f.handler.document().dirty_since.reset();
    f.handler.on_file_dropped(f.folder / "p.vntl");
    ASSERT_TRUE(f.handler.document().path);
    EXPECT_EQ(f.handler.document().path->path(), f.folder / "p.vntl");
    EXPECT_GT(f.handler.generation(), after_song);
}
