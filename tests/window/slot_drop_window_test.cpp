// An audio file dropped on a Roller in the program's own window under the virtual display: the
// loader's table reaches the Roller, the saved project names the file in slot 0 with its sample
// entry, and the saved project renders the sample at every strike of the Clock gating the Roller.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/default_frame.hpp"
#include "vantel/app/app_state.hpp"
#include "vantel/files/project.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/run_vantel.hpp"
#include "vantel_dsp/sample/codec.hpp"
#include "window_run.hpp"

namespace fs = std::filesystem;
using vantel_test::fresh_folder;

namespace {

using namespace vantel;
using K = vantel_dsp::modules::ModuleDiscriminants;

using window_test::fixture;
using window_test::peak;
using window_test::render_left;
using window_test::project_from;

const project::ProjectModule* module_of(const project::Project& p, K kind) {
    const auto found = std::find_if(p.modules.begin(), p.modules.end(), [&](const project::ProjectModule& m) {
        return m.module_state.discriminant == kind;
    });
    return found == p.modules.end() ? nullptr : &*found;
}

}  // namespace

// A Clock's line clock gates a Roller holding no slot into the output. "kick.wav", dropped over
// the Roller, lands in its slot 0 within a second; saved, the project names it there with its
// entry, and renders it at every line where the project as it was renders silence.
TEST(WindowSlotDrops, AFileDroppedOnARollerIsSavedAndPlaysAtEveryStrike) {
    const fs::path source = fixture("clock-gates-an-empty-roller.vntl");
    const vantel::test::DefaultFrame frame(800, 500, 1.0f, project_from(source));
    const auto roller = std::find_if(frame.world.panels.begin(), frame.world.panels.end(),
                                     [](const auto& p) { return p.second.kind == K::Roller; });
    ASSERT_NE(roller, frame.world.panels.end());
    const auto r = *roller->second.rect();
    const int x = static_cast<int>((r.x + r.w / 2.0f - frame.view.pan.x) * frame.view.zoom);
    const int y = static_cast<int>((r.y + r.h / 2.0f - frame.view.pan.y) * frame.view.zoom);

    auto folder = fresh_folder("window-slot-drop");
    fs::create_directories(folder / "app");
    app_state::AppState state;
    state.window_size = window_size::WindowSize{800, 500};
    ASSERT_TRUE(saved::save_to_file(state, folder / "app" / "vantel-state.vset"));
    fs::copy_file(source, folder / "f.vntl");
    // A tenth of a second at half scale.
    const auto kick = vantel_dsp::sample::codec::encode_wav(vantel_dsp::sample::data::SampleData::from_values(
        std::vector<float>(4410, 0.5f), 1, 44100, vantel_dsp::sample::data::BitDepth::I16));
    std::ofstream(folder / "kick.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(kick.data()), static_cast<std::streamsize>(kick.size()));

    std::vector<std::string> args{"--app-dir", "app", "f.vntl"};
    for (const std::string& step : {"Event(Move(" + std::to_string(x) + ".0," + std::to_string(y) + ".0))",
                                    std::string("Event(Drop(\"kick.wav\"))"), std::string("Wait(1000)"),
                                    std::string("Event(Action(SaveProject))"), std::string("Wait(100)")})
        args.insert(args.end(), {"--input", step});
    args.insert(args.end(), {"--capture", "shot.png:3000"});
    const char* display = std::getenv("DISPLAY");
    vantel_test::Running vantel(args, folder,
                                {std::string("DISPLAY=") + (display ? display : ""), "SDL_AUDIODRIVER=dummy"});
    const auto run = vantel.stop(0);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const project::Project saved = project_from(folder / "f.vntl");
    const project::ProjectModule* m = module_of(saved, K::Roller);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->slot_config) << run.out;
    const auto* table = std::get_if<vantel_dsp::sample::slot_table::SlotConfigDto::Flat>(&m->slot_config->v);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->slots.size(), 1u) << run.out;
    EXPECT_EQ(table->slots[0].name, "kick.wav");
    ASSERT_TRUE(table->slots[0].sample);
    const auto entry = std::find_if(saved.sample_entries.begin(), saved.sample_entries.end(),
                                    [&](const auto& e) { return e.hash == *table->slots[0].sample; });
    ASSERT_NE(entry, saved.sample_entries.end()) << run.out;
    EXPECT_EQ(entry->name, "kick.wav");
    EXPECT_EQ(entry->frames, 4410u);
    EXPECT_NE(std::find(entry->consumers.begin(), entry->consumers.end(), m->module_state.id()),
              entry->consumers.end());

    // 120 BPM at speed 6: a line, and a strike of the line clock, every 0.125 s.
    const std::vector<float> before = render_left(folder, source);
    const std::vector<float> after = render_left(folder, folder / "f.vntl");
    ASSERT_EQ(before.size(), 88200u);
    ASSERT_EQ(after.size(), 88200u);
    EXPECT_EQ(peak(before, 0, before.size()), 0.0f);
    for (std::size_t line = 0; line < 16; ++line) {
        const auto strike = static_cast<std::size_t>(static_cast<double>(line) * 5512.5);
        EXPECT_GT(peak(after, strike, strike + 2000), 0.25f) << "line " << line;
    }
}
