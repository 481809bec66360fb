// Cords dragged between ports in the program's own window under the virtual display: a cord
// joining the default patch's Phasor to its Sin again renders what the default patch renders,
// an input dragged onto another output moves to it, one let go over empty canvas changes
// nothing, and the drag cord is drawn while the button is held.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/golden.hpp"
#include "vantel/canvas/cord_target.hpp"
#include "vantel/layout/port_positioner.hpp"
#include "window_run.hpp"

namespace fs = std::filesystem;
using vantel_test::fresh_folder;

using namespace vantel;
using namespace vantel::window_test;

namespace {

namespace ph = widgets::port_handle;
using vantel_core::ids::ModuleId;
using vantel_core::ids::OutputAddr;

const ph::PortHandle kPhasorOut{ModuleId{0}, ph::SignalOut{0}};
const ph::PortHandle kSinIn{ModuleId{1}, ph::SignalIn{0, ph::SingleSource{}}};
const ph::PortHandle kScopeIn{ModuleId{2}, ph::SignalIn{0, ph::SingleSource{}}};

// A window wide enough for the whole default patch.
constexpr int kWidth = 1280, kHeight = 500;

void wide_app_folder(const fs::path& folder) {
    fs::create_directories(folder / "app");
    app_state::AppState state;
    state.window_size = window_size::WindowSize{kWidth, kHeight};
    EXPECT_TRUE(saved::save_to_file(state, folder / "app" / "vantel-state.vset"));
}

// Where the window shows a project's ports, placed as the first frames place them.
struct View {
    test::DefaultFrame frame;
    explicit View(project::Project project) : frame(kWidth, kHeight, 1.0f, std::move(project)) {
        layout::port_positioner::Positioner positioner;
        positioner.recompute_positions(frame.world.panels, frame.world.cords, nullptr);
        for (auto& [id, panel] : frame.world.panels) panel.settle_ports();
    }
    std::array<int, 2> operator()(const ph::PortHandle& port) const {
        const auto end = canvas::cord_target::drawn_end(frame.world.panels.at(port.module), port);
        EXPECT_TRUE(end);
        const graphics::Point at = end ? end->position : graphics::Point{};
        return {static_cast<int>((at.x - frame.view.pan.x) * frame.view.zoom),
                static_cast<int>((at.y - frame.view.pan.y) * frame.view.zoom)};
    }
};

// SDL's dummy device plays the patch.
std::vector<std::string> dummy_audio() {
    const char* display = std::getenv("DISPLAY");
    return {std::string("DISPLAY=") + (display ? display : ""), "SDL_AUDIODRIVER=dummy"};
}

std::string move(std::array<int, 2> p) {
    return "Event(Move(" + std::to_string(p[0]) + ".0," + std::to_string(p[1]) + ".0))";
}

// A Left drag from `from` to `to` by way of a point between them; held (no release) when
// `release` is false. The project is saved after it.
std::vector<std::string> drag_args(std::array<int, 2> from, std::array<int, 2> to, bool release = true) {
    const std::array<int, 2> mid{(from[0] + to[0]) / 2, (from[1] + to[1]) / 2 + 30};
    std::vector<std::string> steps{
        move(from), "Event(Mouse(Left,Pressed))", "Wait(30)", move(mid), "Wait(30)", move(to), "Wait(30)"};
    if (release) steps.insert(steps.end(), {"Event(Mouse(Left,Released))", "Wait(30)"});
    steps.insert(steps.end(), {"Event(Action(SaveProject))", "Wait(100)"});
    std::vector<std::string> args{"f.vntl"};
    for (const auto& step : steps) args.insert(args.end(), {"--input", step});
    return args;
}

// The bytes of a 2-second render of `project`.
std::string render(const fs::path& folder, const fs::path& project) {
    fs::remove(folder / "out.wav");
    const auto run =
        vantel_test::run_vantel({"--app-dir", "render-app", project.string(), "--render", "out.wav:2"}, folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::ifstream in(folder / "out.wav", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

float peak(const std::string& wav) {
    float p = 0.0f;
    for (std::size_t at = 68; at + sizeof(float) <= wav.size(); at += sizeof(float)) {
        float v = 0.0f;
        std::memcpy(&v, wav.data() + at, sizeof(float));
        p = std::max(p, std::abs(v));
    }
    return p;
}

const project::CordmanDto& cordman(const project::Project& p, std::uint64_t module) {
    for (const auto& m : p.modules)
        if (m.module_state.id() == ModuleId{module}) return m.module_state.cordman;
    ADD_FAILURE() << "the project holds module " << module;
    return p.modules.front().module_state.cordman;
}

bool bare(const std::vector<std::vector<vantel_core::ids::InputAddr>>& outputs) {
    return std::all_of(outputs.begin(), outputs.end(), [](const auto& o) { return o.empty(); });
}

// A drag run in the window over the project saved as f.vntl in a folder of its own, the project
// saved after it; `ends` picks the drag's two pixels from where the window shows the ports.
struct Dragged {
    fs::path folder;
    vantel_test::Run run;
    std::optional<graphics::Image> shot;
};
template <class Ends>
Dragged drag_in_window(const project::Project& patch, const std::string& name, Ends ends, bool release = true) {
    const View port_pixel(patch);
    Dragged out{fresh_folder(name), {}, std::nullopt};
    wide_app_folder(out.folder);
    EXPECT_TRUE(saved::save_to_file(patch, out.folder / "f.vntl"));
    const auto [from, to] = ends(port_pixel);
    out.shot = capture(drag_args(from, to, release), out.folder, &out.run, dummy_audio(), 3000);
    return out;
}

}  // namespace

// The default patch less its Phasor -> Sin cord is silent; a Left drag from the Phasor's output
// onto the Sin's input joins them again at the input's gain of 1, saved as the default patch
// saves it, and the saved project renders the default patch's sound bit for bit.
TEST(WindowCords, ADragFromThePhasorOntoTheSinConnectsThem) {
    const fs::path source = fixture("default-patch-less-phasor-to-sin.vntl");
    const auto [folder, run, shot] = drag_in_window(project_from(source), "window-cord-connect", [](const View& at) {
        return std::pair{at(kPhasorOut), at(kSinIn)};
    });
    ASSERT_TRUE(shot) << run.out;

    const auto saved = project_from(folder / "f.vntl");
    ASSERT_EQ(cordman(saved, 1).inputs.size(), 1u) << run.out;
    ASSERT_EQ(cordman(saved, 1).inputs[0].size(), 1u);
    // Saved as the default patch saves it: (src: (module_id: (0), port_idx: (0, ())), coef: 1.0).
    EXPECT_EQ(cordman(saved, 1).inputs[0][0].src, (OutputAddr{ModuleId{0}, {0}}));
    EXPECT_EQ(cordman(saved, 1).inputs[0][0].coef, 1.0f);
    EXPECT_EQ(cordman(saved, 1).inputs, cordman(world::default_patch(), 1).inputs);

    ASSERT_TRUE(saved::save_to_file(world::default_patch(), folder / "default.vntl"));
    const std::string before = render(folder, source);
    EXPECT_EQ(peak(before), 0.0f) << "without the cord the patch is silent";
    const std::string want = render(folder, folder / "default.vntl");
    const std::string got = render(folder, folder / "f.vntl");
    ASSERT_GT(got.size(), 68u);
    EXPECT_TRUE(got == want) << "the saved project renders the default patch's sound";
    test::expect_golden(*shot, "window_cords_phasor_to_sin");
}

// The Scope's input dragged onto the Phasor's output moves to it: the Scope is fed by the Phasor
// and the Sin's output is left bare. The Sin's input let go over empty canvas changes nothing.
TEST(WindowCords, AnInputMovesToTheOutputItIsDroppedOnAndStaysOverEmptyCanvas) {
    const project::Project patch = world::default_patch();
    {
        const auto [folder, run, shot] = drag_in_window(patch, "window-cord-move", [](const View& at) {
            return std::pair{at(kScopeIn), at(kPhasorOut)};
        });
        ASSERT_TRUE(shot) << run.out;
        const auto saved = project_from(folder / "f.vntl");
        ASSERT_EQ(cordman(saved, 2).inputs.size(), 1u) << run.out;
        ASSERT_EQ(cordman(saved, 2).inputs[0].size(), 1u);
        EXPECT_EQ(cordman(saved, 2).inputs[0][0].src, (OutputAddr{ModuleId{0}, {0}}));
        EXPECT_TRUE(bare(cordman(saved, 1).outputs));
        test::expect_golden(*shot, "window_cords_scope_onto_phasor");
    }
    {
        const auto [folder, run, shot] = drag_in_window(patch, "window-cord-nowhere", [](const View& at) {
            const auto from = at(kSinIn);
            return std::pair{from, std::array<int, 2>{from[0], from[1] + 150}};
        });
        ASSERT_TRUE(shot) << run.out;
        const auto saved = project_from(folder / "f.vntl");
        for (std::uint64_t m = 0; m < 5; ++m) {
            EXPECT_EQ(cordman(saved, m).inputs, cordman(patch, m).inputs) << "module " << m;
            EXPECT_EQ(cordman(saved, m).outputs, cordman(patch, m).outputs) << "module " << m;
        }
        test::expect_golden(*shot, "window_cords_dropped_on_nothing");
    }
}

// While the button is held the drag cord hangs from the Phasor's output to the pointer, and the
// Sin's input under it shows hovered.
TEST(WindowCords, TheDragCordIsDrawnWhileHeld) {
    const auto [folder, run, shot] = drag_in_window(
        project_from(fixture("default-patch-less-phasor-to-sin.vntl")), "window-cord-held",
        [](const View& at) {
            return std::pair{at(kPhasorOut), at(kSinIn)};
        },
        false);
    ASSERT_TRUE(shot) << run.out;
    test::expect_golden(*shot, "window_cords_held");
}
