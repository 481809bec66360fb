// The module displays in the program's own window: a panel of each display kind at rest, the
// default patch's Scope tracing its sine, and a file dropped on one cell of a Machine's pad grid
// landing in that cell's slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <set>

#include "support/golden.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/layout/panel_draw.hpp"
#include "vantel/patch_fixture.hpp"
#include "vantel/widgets/display.hpp"
#include "vantel/widgets/envelope_display.hpp"
#include "vantel/widgets/module_ui/factory.hpp"
#include "vantel_dsp/sample/codec.hpp"
#include "vantel_dsp/sample/registry.hpp"
#include "vantel_dsp/sample/slot_table.hpp"
#include "vantel_dsp/sample/storage.hpp"
#include "window_run.hpp"

using vantel_test::fresh_folder;

using namespace vantel;
using namespace vantel::window_test;
using K = vantel_dsp::modules::ModuleDiscriminants;

namespace {

// The canvas rectangle of a panel's first display: top-left corner and size.
struct Area {
    graphics::Point corner;
    std::array<float, 2> size;
};

Area display_area(const layout::module_panel::ModulePanel& panel) {
    for (const auto& w : panel.widgets)
        if (const auto* d = w.kind.get_if<widgets::display::DisplayKind>())
            return {layout::module_panel::display_origin(w, *panel.pos()), d->size()};
    ADD_FAILURE() << "the panel has a display";
    return {};
}

// The project's panels laid out in rows of the canvas's cells, none covering another.
void lay_out(project::Project& p) {
    const test::DefaultFrame frame(800, 500, 1.0f, p);
    constexpr float kCell = 32.0f;
    std::int32_t x = 0, y = 0, row = 0;
    for (auto& m : p.modules) {
        std::array<float, 2> size{kCell, kCell};
        for (const auto& [pid, panel] : frame.world.panels)
            if (panel.kind == m.module_state.discriminant) size = panel.size;
        const auto w = static_cast<std::int32_t>(std::ceil(size[0] / kCell)) + 1;
        const auto h = static_cast<std::int32_t>(std::ceil(size[1] / kCell)) + 1;
        if (x > 0 && x + w > 40) {
            x = 0;
            y += row;
            row = 0;
        }
        m.panel_position = {x, y};
        x += w;
        row = std::max(row, h);
    }
}

// A decaying tone, so that a waveform has a shape a wrong scale or an empty draw would lose.
vantel_dsp::sample::data::SampleData decaying_tone(float hz, vantel_dsp::sample::data::BitDepth depth) {
    std::vector<float> values(4410);
    for (std::size_t f = 0; f < values.size(); ++f)
        values[f] = 0.9f * std::exp(-static_cast<float>(f) / 1500.0f) *
                    std::sin(2.0f * 3.14159265f * hz * static_cast<float>(f) / 44100.0f);
    return vantel_dsp::sample::data::SampleData::from_values(std::move(values), 1, 44100, depth);
}

project::ProjectModule& module_of(project::Project& p, K kind) {
    for (auto& m : p.modules)
        if (m.module_state.discriminant == kind) return m;
    ADD_FAILURE() << "the project has a module of that kind";
    return p.modules.front();
}

// One panel of the first kind of each display the kinds' backdrops make: the envelopes' and the
// Clipper's sections open (their displays live there), a tone in the Sampler and two pads in the
// Machine, the samples stored in the file itself.
project::Project every_display() {
    namespace ui = widgets::module_ui;
    namespace smp = vantel_dsp::sample;
    std::vector<vantel_test::ModSpec> mods;
    std::set<ui::BackdropHook> seen;
    std::uint64_t id = 0;
    for (const ui::KindEntry& e : ui::kind_table())
        if (e.backdrop != ui::BackdropHook::None && seen.insert(e.backdrop).second)
            mods.push_back({id++, e.kind, 0, 0});
    project::Project p = vantel_test::project_of(mods, {});
    for (auto& m : p.modules) {
        const K kind = m.module_state.discriminant;
        if (kind != K::Ad && kind != K::Adsr && kind != K::Clipper) continue;
        auto module = vantel_dsp::modules::Module::create(kind, m.module_state.id());
        EXPECT_TRUE(module.load(m.module_state.state).ok());
        module.set_layout_param(vantel_core::param::LayoutParamId{0}, vantel_core::param::ParamValue::U8{3});
        m.module_state.state = module.dump();
    }
    // The Sampler names the file its sample came from, as a loaded one does.
    auto& sampler = module_of(p, K::Sampler);
    sampler.module_state.state = "(mode:Gate,interp:Linear,file_path:Some(\"tone\"))";
    smp::registry::SampleRegistry samples;
    samples.register_sample(sampler.module_state.id(), decaying_tone(110.0f, smp::data::BitDepth::I16).into_arc(),
                            "tone", std::nullopt);
    auto& machine = module_of(p, K::Machine);
    auto pads = std::make_shared<smp::slot_table::SlotTable>();
    pads->slots.push_back(
        smp::slot_table::Slot::make("low", decaying_tone(80.0f, smp::data::BitDepth::I16).into_arc()));
    pads->slots.push_back(
        smp::slot_table::Slot::make("high", decaying_tone(880.0f, smp::data::BitDepth::I16).into_arc()));
    for (const auto& slot : pads->slots) samples.register_slot(machine.module_state.id(), slot.sample, slot.name);
    machine.slot_config = smp::slot_table::SlotConfig{smp::slot_table::SlotConfig::Flat{pads}}.to_dto(
        [&](const smp::data::SampleData& d) { return samples.hash_of(d); });
    auto stored = samples.entries_for_save();
    for (auto& [entry, data] : stored) entry.storage_mode = smp::storage::StorageMode::Embed;
    p.sample_entries = smp::storage::store_samples(fresh_folder("displays-fixture-samples"), std::move(stored));
    lay_out(p);
    p.scale = 0.5f;
    return p;
}

// A running Clock, whose line clock gates an envelope several times a second.
const std::string kRunningClock =
    "(bpm:125.0,speed:6,swing:0.0,running:true,play_on_space:true,reset_on_run:true,reset_on_stop:false)";

bool near(graphics::Pixel p, graphics::Color c, float tolerance) {
    return std::abs(p.r / 255.0f - c.r) <= tolerance && std::abs(p.g / 255.0f - c.g) <= tolerance &&
           std::abs(p.b / 255.0f - c.b) <= tolerance;
}

}  // namespace

// The Sin at full scale fills the Scope's band from near its top to near its bottom once the
// readings are heard.
TEST(WindowDisplays, TheDefaultPatchsScopeTracesItsSineFromTopToBottom) {
    const DefaultView view;
    const Area area = display_area(view.panel_of(K::Scope));
    auto folder = fresh_folder("displays-default-scope");
    app_folder(folder);
    vantel_test::Run run;
    const auto shot = capture({}, folder, &run, window_env(), 1500, true);
    ASSERT_TRUE(shot);
    const graphics::Color ink = view.frame.theme.current.yellow;
    const auto a = view.pixel(area.corner);
    const auto b = view.pixel({area.corner.x + area.size[0], area.corner.y + area.size[1]});
    std::optional<int> first, last;
    for (int y = a[1]; y < b[1]; ++y)
        for (int x = a[0] + 2; x < b[0] - 2; ++x)
            if (near(shot->pixel(x, y - kTop), ink, 0.1f)) {
                if (!first) first = y;
                last = y;
                break;
            }
    ASSERT_TRUE(first) << "no trace in the scope's area\n" << run.out << run.err;
    const float h = static_cast<float>(b[1] - a[1]);
    EXPECT_LE(static_cast<float>(*first - a[1]), 0.1f * h);
    EXPECT_LE(static_cast<float>(b[1] - 1 - *last), 0.1f * h);
}

// An empty Machine shows "Drop samples" over its whole grid; a file dropped on the grid's second
// cell of the first row lands in slot 1, with slot 0 left empty, and the saved project holds it.
TEST(WindowDisplays, AFileDroppedOnAMachinesCellLandsInThatCellsSlot) {
    namespace fs = std::filesystem;
    auto folder = fresh_folder("displays-machine-drop");
    app_folder(folder);
    project::Project start = vantel_test::project_of({{1, K::Machine, 0, 0}}, {});
    ASSERT_TRUE(saved::save_to_file(start, folder / "m.vntl"));
    const test::DefaultFrame frame(800, 500, 1.0f, project_from(folder / "m.vntl"));
    const auto seat = std::find_if(frame.world.panels.begin(), frame.world.panels.end(),
                                   [](const auto& p) { return p.second.kind == K::Machine; });
    ASSERT_NE(seat, frame.world.panels.end());
    std::optional<graphics::Point> cell;
    for (const auto& w : seat->second.widgets)
        if (const auto* grid = w.kind.get_if<widgets::machine::MachineWidget>()) {
            ASSERT_GE(grid->columns(), 2) << "a grid of two columns at least";
            const graphics::Point at = layout::module_panel::display_origin(w, *seat->second.pos());
            const float cw = grid->width() / grid->columns(), ch = grid->height() / grid->rows();
            cell = graphics::Point{at.x + 1.5f * cw, at.y + 0.5f * ch};
        }
    ASSERT_TRUE(cell) << "the Machine's panel has a pad grid";
    ASSERT_EQ(seat->second.machine_cell_at(*cell), 1u);
    const auto tone = vantel_dsp::sample::codec::encode_wav(vantel_dsp::sample::data::SampleData::from_values(
        std::vector<float>(4410, 0.5f), 1, 44100, vantel_dsp::sample::data::BitDepth::I16));
    std::ofstream(folder / "tone.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size()));

    const int x = static_cast<int>((cell->x - frame.view.pan.x) * frame.view.zoom);
    const int y = static_cast<int>((cell->y - frame.view.pan.y) * frame.view.zoom);
    std::vector<std::string> args{"--app-dir", "app", "m.vntl"};
    for (const std::string& step : {"Event(Move(" + std::to_string(x) + ".0," + std::to_string(y) + ".0))",
                                    std::string("Event(Drop(\"tone.wav\"))"), std::string("Wait(1000)"),
                                    std::string("Event(Action(SaveProject))"), std::string("Wait(100)")})
        args.insert(args.end(), {"--input", step});
    args.insert(args.end(), {"--capture", "shot.png:3000"});
    vantel_test::Running vantel(args, folder, window_env());
    const auto run = vantel.stop(0);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const project::Project saved = project_from(folder / "m.vntl");
    ASSERT_EQ(saved.modules.size(), 1u);
    const auto& config = saved.modules[0].slot_config;
    ASSERT_TRUE(config) << run.out;
    const auto* table = std::get_if<vantel_dsp::sample::slot_table::SlotConfigDto::Flat>(&config->v);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->slots.size(), 2u) << run.out;
    EXPECT_FALSE(table->slots[0].sample);
    EXPECT_EQ(table->slots[1].name, "tone.wav");
    EXPECT_TRUE(table->slots[1].sample);
}

// A panel of each display kind at rest, opened from its file. VANTEL_UPDATE_GOLDEN=1 writes the
// file anew with the golden.
TEST(WindowDisplays, APanelOfEachDisplayKindAtRest) {
    const std::filesystem::path file = fixture("displays.vntl");
    if (const char* up = std::getenv("VANTEL_UPDATE_GOLDEN"); up && std::string(up) == "1") {
        ASSERT_TRUE(saved::save_to_file(every_display(), file));
    }
    const project::Project p = project_from(file);
    std::set<widgets::module_ui::BackdropHook> kinds;
    for (const auto& m : p.modules)
        for (const auto& e : widgets::module_ui::kind_table())
            if (e.kind == m.module_state.discriminant) kinds.insert(e.backdrop);
    kinds.erase(widgets::module_ui::BackdropHook::None);
    const std::set<widgets::module_ui::BackdropHook> all = [] {
        std::set<widgets::module_ui::BackdropHook> s;
        for (const auto& e : widgets::module_ui::kind_table()) s.insert(e.backdrop);
        s.erase(widgets::module_ui::BackdropHook::None);
        return s;
    }();
    EXPECT_EQ(kinds, all) << "the fixture holds a panel of each display kind";

    auto folder = fresh_folder("displays-every-kind");
    app_folder(folder);
    vantel_test::Run run;
    const auto shot = capture({file.string()}, folder, &run);
    ASSERT_TRUE(shot);
    EXPECT_EQ(run.err.find("rror"), std::string::npos) << run.err;
    test::expect_golden(*shot, "window_displays_every_kind");
}

// A Spectrum fed a 220 Hz sine on its logarithmic axis (20 Hz to 20 kHz) peaks at that
// frequency's column: the trace's highest point sits within 2 pixels of it.
TEST(WindowDisplays, ASpectrumFedASinePeaksAtItsFrequencysColumn) {
    auto folder = fresh_folder("displays-spectrum-peak");
    app_folder(folder);
    project::Project p = vantel_test::project_of(
        {{0, K::Phasor, 0, 0, "(freq:220.0,random_phase:false)"}, {1, K::Sin, 0, 0}, {2, K::Spectrum, 0, 0}},
        {{0, 0, 1, 0}, {1, 0, 2, 0}});
    lay_out(p);
    p.scale = 1.0f;
    ASSERT_TRUE(saved::save_to_file(p, folder / "s.vntl"));
    const DefaultView view(project_from(folder / "s.vntl"));
    const Area area = display_area(view.panel_of(K::Spectrum));
    vantel_test::Run run;
    const auto shot = capture({"s.vntl"}, folder, &run, window_env(), 2500, true);
    ASSERT_TRUE(shot);
    const graphics::Color ink = view.frame.theme.current.cyan;
    const auto a = view.pixel(area.corner);
    const auto b = view.pixel({area.corner.x + area.size[0], area.corner.y + area.size[1]});
    std::optional<std::array<int, 2>> highest;
    for (int y = std::max(a[1], kTop); y < b[1] && !highest; ++y)
        for (int x = a[0] + 1; x < b[0] - 1; ++x)
            if (near(shot->pixel(x, y - kTop), ink, 0.15f)) {
                highest = std::array<int, 2>{x, y};
                break;
            }
    ASSERT_TRUE(highest) << "no trace in the spectrum's area\n" << run.out << run.err;
    const float along = std::log10(220.0f / 20.0f) / std::log10(20'000.0f / 20.0f);
    const int want = view.pixel({area.corner.x + along * area.size[0], area.corner.y})[0];
    EXPECT_NEAR((*highest)[0], want, 2) << "the peak at y " << (*highest)[1] << ", the area " << a[0] << "," << a[1]
                                        << " to " << b[0] << "," << b[1];
}

// A file dropped over an empty Sampler loads into it: the saved project holds the sample's entry
// for the Sampler, and the display draws its waveform.
TEST(WindowDisplays, AFileDroppedOnAnEmptySamplerShowsItsWaveform) {
    auto folder = fresh_folder("displays-sampler-drop");
    app_folder(folder);
    project::Project start = vantel_test::project_of({{1, K::Sampler, 0, 0}}, {});
    ASSERT_TRUE(saved::save_to_file(start, folder / "s.vntl"));
    const DefaultView view(project_from(folder / "s.vntl"));
    const Area area = display_area(view.panel_of(K::Sampler));
    const auto tone =
        vantel_dsp::sample::codec::encode_wav(decaying_tone(110.0f, vantel_dsp::sample::data::BitDepth::I16));
    std::ofstream(folder / "tone.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size()));

    const auto at = view.pixel({area.corner.x + area.size[0] / 2.0f, area.corner.y + area.size[1] / 2.0f});
    std::vector<std::string> extra{"s.vntl"};
    for (const std::string& step : {"Event(Move(" + std::to_string(at[0]) + ".0," + std::to_string(at[1]) + ".0))",
                                    std::string("Event(Drop(\"tone.wav\"))"), std::string("Wait(1500)"),
                                    std::string("Event(Action(SaveProject))"), std::string("Wait(100)")})
        extra.insert(extra.end(), {"--input", step});
    vantel_test::Run run;
    const auto shot = capture(extra, folder, &run, window_env(), 3500);
    ASSERT_TRUE(shot);

    const project::Project saved = project_from(folder / "s.vntl");
    ASSERT_EQ(saved.modules.size(), 1u);
    const auto entry = std::find_if(saved.sample_entries.begin(), saved.sample_entries.end(),
                                    [](const auto& e) { return e.name == "tone.wav"; });
    ASSERT_NE(entry, saved.sample_entries.end()) << run.out << run.err;
    EXPECT_EQ(entry->frames, 4410u);
    EXPECT_NE(std::find(entry->consumers.begin(), entry->consumers.end(), saved.modules[0].module_state.id()),
              entry->consumers.end());
    test::expect_golden(*shot, "window_displays_sampler_dropped_tone");
}

// The ADSR's attack end on the fixture, dragged 20 pixels right: the saved attack is longer, the
// rest of the project is as opened, and the envelope, gated by a Clock into the Out, sounds
// otherwise. The Clock and the Out join a copy of the fixture so that it stays at rest.
TEST(WindowDisplays, TheADSRsAttackEndDraggedRightLengthensItsAttack) {
    project::Project opened = project_from(fixture("displays.vntl"));
    std::int32_t below = 0;
    for (const auto& m : opened.modules) below = std::max(below, m.panel_position.y + 4);
    project::ProjectModule& adsr = module_of(opened, K::Adsr);
    const std::uint64_t id = adsr.module_state.id().value;
    project::Project gated = vantel_test::project_of(
        {{id, K::Adsr, 0, 0, adsr.module_state.state}, {20, K::Clock, 0, below, kRunningClock}, {21, K::Out, 8, below}},
        {{20, 0, id, 0}, {id, 0, 21, 0}});
    adsr.module_state = gated.modules[0].module_state;
    opened.modules.insert(opened.modules.end(), gated.modules.begin() + 1, gated.modules.end());
    auto folder = fresh_folder("displays-adsr-drag");
    app_folder(folder);
    ASSERT_TRUE(saved::save_to_file(opened, folder / "p.vntl"));
    project::Project start = project_from(folder / "p.vntl");
    const std::vector<float> before = render_left(folder, folder / "p.vntl");

    const DefaultView view(start);
    const Area area = display_area(view.panel_of(K::Adsr));
    namespace ed = widgets::envelope_display;
    const ed::Timeline shape =
        ed::Timeline::of(true, {{0.1f, 0.1f, 0.2f}, {0.0f, -0.5f, -0.5f}, 0.8f}, area.size[0], area.size[1]);
    const graphics::Point end = shape.centre(widgets::display::EnvelopeGrip::Part::End, 0);
    const auto from = view.pixel({area.corner.x + end.x, area.corner.y + end.y});
    vantel_test::Run run;
    const auto shot = drag_then_save(folder, from, {from[0] + 20, from[1]}, run);
    ASSERT_TRUE(shot) << run.out << run.err;

    project::Project saved = project_from(folder / "p.vntl");
    ASSERT_EQ(saved.modules.size(), start.modules.size()) << run.out << run.err;
    const project::ProjectModule& after = module_of(saved, K::Adsr);
    auto want = vantel_dsp::modules::Module::create(K::Adsr, after.module_state.id());
    ASSERT_TRUE(want.load(module_of(start, K::Adsr).module_state.state).ok());
    auto got = vantel_dsp::modules::Module::create(K::Adsr, after.module_state.id());
    ASSERT_TRUE(got.load(after.module_state.state).ok());
    const auto attack = got.param_setting(vantel_core::param::ParamId{0});
    ASSERT_TRUE(attack && attack->get_if<vantel_core::param::ParamValue::F32>());
    EXPECT_GT(attack->get_if<vantel_core::param::ParamValue::F32>()->value,
              want.param_setting(vantel_core::param::ParamId{0})->get_if<vantel_core::param::ParamValue::F32>()->value)
        << run.out << run.err;
    // Nothing else changed: the saved ADSR is the opened one with the saved attack, and every
    // other module is as opened.
    want.set_param(vantel_core::param::ParamId{0}, *attack);
    EXPECT_EQ(after.module_state.state, want.dump());
    EXPECT_EQ(after.module_state.cordman, module_of(start, K::Adsr).module_state.cordman);
    for (const auto& m : start.modules) {
        if (m.module_state.discriminant == K::Adsr) continue;
        const auto same = std::find_if(saved.modules.begin(), saved.modules.end(),
                                       [&](const auto& s) { return s.module_state.id() == m.module_state.id(); });
        ASSERT_NE(same, saved.modules.end());
        EXPECT_EQ(*same, m) << "module " << m.module_state.id().value;
    }
    EXPECT_EQ(saved.sample_entries, start.sample_entries);
    EXPECT_NE(render_left(folder, folder / "p.vntl"), before);
}
