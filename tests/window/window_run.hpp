#pragma once
// What the window tests share: the program run in a folder of its own under the virtual display,
// its capture below the title bar, the fixtures opened from their files, and where the window
// shows a canvas point of a project.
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
#include <vector>

#include "support/default_frame.hpp"
#include "support/png_decode.hpp"
#include "vantel/app/app_state.hpp"
#include "vantel/config/config.hpp"
#include "vantel/files/project.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/layout/panel_draw.hpp"
#include "vantel/run_vantel.hpp"
#include "vantel/widgets/display.hpp"
#include "vantel/widgets/knob.hpp"
#include "vantel_dsp/modules/module.hpp"

namespace vantel::window_test {

// A two-second headless render of the project with the settings in `app_dir`: interleaved
// samples, channels and rate, and the size of the file written.
struct Render {
    std::vector<float> samples;
    unsigned channels = 1;
    unsigned rate = 44100;
    std::size_t bytes = 0;
};
inline Render rendered(const std::filesystem::path& folder, const std::string& project,
                       const std::string& app_dir = "app") {
    const auto run = vantel_test::run_vantel({"--app-dir", app_dir, project, "--render", "out.wav:2"}, folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::ifstream in(folder / "out.wav", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Render out;
    out.bytes = bytes.size();
    if (bytes.size() < 68) return out;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])); };
    out.channels = byte(22) | byte(23) << 8;
    out.rate = byte(24) | byte(25) << 8 | byte(26) << 16 | byte(27) << 24;
    out.samples.resize((bytes.size() - 68) / sizeof(float));
    std::memcpy(out.samples.data(), bytes.data() + 68, out.samples.size() * sizeof(float));
    return out;
}

// The loudest sample of the saved project rendered for two seconds.
inline float rendered_peak(const std::filesystem::path& folder, const std::string& project) {
    const Render r = rendered(folder, project);
    EXPECT_GE(r.bytes, 68u);
    float peak = 0.0f;
    for (float s : r.samples) peak = std::max(peak, std::abs(s));
    return peak;
}

inline std::vector<std::string> window_env() {
    const char* display = std::getenv("DISPLAY");
    return {std::string("DISPLAY=") + (display ? display : ""), "SDL_AUDIODRIVER=dummy"};
}

// An 800 x 500 window, with the settings `edit` makes.
inline void app_folder(const std::filesystem::path& folder, void (*edit)(config::Config&) = nullptr) {
    const std::filesystem::path app = folder / "app";
    std::filesystem::create_directories(app);
    app_state::AppState state;
    state.window_size = window_size::WindowSize{800, 500};
    EXPECT_TRUE(saved::save_to_file(state, app / "vantel-state.vset"));
    if (edit) {
        config::Config settings;
        edit(settings);
        EXPECT_TRUE(saved::save_to_file(settings, app / "vantel-config.vset"));
    }
}

// The rows of the title bar, which a capture leaves out.
constexpr int kTop = 30;

// A Scope traces its signal live, its phase standing on whichever crossing the readings heard by
// the capture's instant give: a capture compared against a golden sees each Scope's display of
// the project (the default patch without one) as one flat box instead (below the title bar's
// rows).
inline void still_displays(graphics::Image& img, int top, std::optional<project::Project> project,
                           vantel_dsp::modules::ModuleDiscriminants kind) {
    const test::DefaultFrame frame(800, 500, 1.0f, std::move(project));
    for (const auto& [id, panel] : frame.world.panels) {
        if (panel.kind != kind || !panel.pos()) continue;
        for (const auto& w : panel.widgets) {
            const auto* d = w.kind.get_if<widgets::display::DisplayKind>();
            if (!d) continue;
            const graphics::Point at = layout::module_panel::display_origin(w, *panel.pos());
            const auto px = [&](float x, float y) {
                return std::array<int, 2>{static_cast<int>((x - frame.view.pan.x) * frame.view.zoom),
                                          static_cast<int>((y - frame.view.pan.y) * frame.view.zoom) - top};
            };
            const auto a = px(at.x, at.y), b = px(at.x + d->size()[0], at.y + d->size()[1]);
            for (int y = std::max(a[1], 0); y <= std::min(b[1], img.height() - 1); ++y)
                for (int x = std::max(a[0], 0); x <= std::min(b[0], img.width() - 1); ++x)
                    img.set_pixel(x, y, {0, 0, 0, 255});
        }
    }
}

inline void still_scopes(graphics::Image& img, int top, std::optional<project::Project> project) {
    still_displays(img, top, std::move(project), vantel_dsp::modules::ModuleDiscriminants::Scope);
}

// A capture after `settle_ms` (2.5 seconds unless told), below the title bar; `said` gets the
// run's output. The project's Scopes are stilled unless `live_scope` is set.
inline std::optional<graphics::Image> capture(const std::vector<std::string>& extra,
                                              const std::filesystem::path& folder, vantel_test::Run* said = nullptr,
                                              const std::vector<std::string>& env = window_env(), int settle_ms = 2500,
                                              bool live_scope = false) {
    std::vector<std::string> args{"--app-dir", "app"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("--capture");
    args.push_back("shot.png:" + std::to_string(settle_ms));
    vantel_test::Running vantel(args, folder, env);
    const auto run = vantel.stop(0);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    if (said) *said = run;
    const auto png = test::decode_png(folder / "shot.png");
    if (!png) return std::nullopt;
    // The canvas below the title bar: the bar's output meter and load read-out move with the sound.
    if (static_cast<int>(png->height) <= kTop) return std::nullopt;
    graphics::Image img(static_cast<int>(png->width), static_cast<int>(png->height) - kTop);
    for (auto y = static_cast<std::uint32_t>(kTop); y < png->height; ++y)
        for (std::uint32_t x = 0; x < png->width; ++x) {
            const std::uint8_t* p = &png->rgba[4 * (y * png->width + x)];
            img.set_pixel(static_cast<int>(x), static_cast<int>(y) - kTop, {p[0], p[1], p[2], p[3]});
        }
    if (!live_scope) {
        // The project named, as it stands after the run (a project saved under a new name holds
        // the default patch it started from).
        std::optional<project::Project> project;
        for (const std::string& a : extra) {
            if (a.size() <= 5 || a.compare(a.size() - 5, 5, ".vntl") != 0) continue;
            const std::filesystem::path file =
                std::filesystem::path(a).is_absolute() ? std::filesystem::path(a) : folder / a;
            if (std::filesystem::exists(file)) project = saved::load_from_file<project::Project>(file);
        }
        still_scopes(img, kTop, std::move(project));
    }
    return img;
}

// The left button pressed at `from`, dragged to `to` and released, then the project (p.vntl in
// `folder`) saved: the window's capture, and what the run printed in `run`.
inline std::optional<graphics::Image> drag_then_save(const std::filesystem::path& folder, std::array<int, 2> from,
                                                     std::array<int, 2> to, vantel_test::Run& run) {
    const auto move = [](std::array<int, 2> p) {
        return "Event(Move(" + std::to_string(p[0]) + ".0," + std::to_string(p[1]) + ".0))";
    };
    std::vector<std::string> args{"p.vntl"};
    for (const std::string& step :
         {move(from), std::string("Event(Mouse(Left,Pressed))"), std::string("Wait(30)"), move(to),
          std::string("Wait(30)"), std::string("Event(Mouse(Left,Released))"), std::string("Wait(30)"),
          std::string("Event(Action(SaveProject))"), std::string("Wait(30)")})
        args.insert(args.end(), {"--input", step});
    return capture(args, folder, &run, window_env(), 3000);
}

// The left channel of a headless render of `project` (2 seconds, 44,100 frames a second), in a
// settings folder of its own.
inline std::vector<float> render_left(const std::filesystem::path& folder, const std::filesystem::path& project) {
    const std::vector<float> both = rendered(folder, project.string(), "render-app").samples;
    std::vector<float> left(both.size() / 2);
    for (std::size_t f = 0; f < left.size(); ++f) left[f] = both[2 * f];
    return left;
}

// The largest magnitude of the samples from `from` up to `to`.
inline float peak(const std::vector<float>& s, std::size_t from, std::size_t to) {
    float p = 0.0f;
    for (std::size_t f = from; f < std::min(to, s.size()); ++f) p = std::max(p, std::abs(s[f]));
    return p;
}

inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(VANTEL_SOURCE_DIR) / "tests" / "window" / "fixtures" / name;
}

inline project::Project project_from(const std::filesystem::path& file) {
    auto p = saved::load_from_file<project::Project>(file);
    EXPECT_TRUE(p) << file;
    return p ? std::move(*p) : project::Project{};
}

// A window pixel as `--hover` takes it.
inline std::string as_text(std::array<int, 2> p) { return std::to_string(p[0]) + "," + std::to_string(p[1]); }

// Where the window shows a canvas point of a project (the default patch when none is given): its
// view is the one the frame drawn without a window takes.
struct DefaultView {
    test::DefaultFrame frame;

    explicit DefaultView(std::optional<project::Project> project = std::nullopt)
        : frame(800, 500, 1.0f, std::move(project)) {
        // As the window opens a project: its saved zoom becomes the view's, around the same focus.
        if (!frame.world.scale) return;
        auto& v = frame.view;
        const graphics::Point focus{v.pan.x + (v.canvas.x + v.canvas.w / 2.0f) / v.zoom,
                                    v.pan.y + (v.canvas.y + v.canvas.h / 2.0f) / v.zoom};
        v.zoom = *frame.world.scale;
        v.pan = {focus.x - (v.canvas.x + v.canvas.w / 2.0f) / v.zoom,
                 focus.y - (v.canvas.y + v.canvas.h / 2.0f) / v.zoom};
    }

    const layout::module_panel::ModulePanel& panel_of(vantel_dsp::modules::ModuleDiscriminants kind) const {
        for (const auto& [id, panel] : frame.world.panels)
            if (panel.kind == kind) return panel;
        ADD_FAILURE() << "the project has a panel of that kind";
        return frame.world.panels.begin()->second;
    }
    // The window pixel (in the whole window, title bar included) of a canvas point.
    std::array<int, 2> pixel(graphics::Point canvas) const {
        return {static_cast<int>((canvas.x - frame.view.pan.x) * frame.view.zoom),
                static_cast<int>((canvas.y - frame.view.pan.y) * frame.view.zoom)};
    }

    // The window pixel of the ring's centre of a panel's knob; none when the widget is no knob.
    std::optional<std::array<int, 2>> knob_ring(const layout::module_panel::ModulePanel& panel,
                                                const widgets::widget::Widget& knob) const {
        const auto* k = knob.kind.get_if<widgets::knob::RotaryKnob>();
        if (k == nullptr) return std::nullopt;
        const graphics::Point at = *panel.pos();
        return pixel({at.x + knob.centre.x, at.y + knob.centre.y - k->ring_offset});
    }

    const layout::module_panel::ModulePanel& sin() const {
        return panel_of(vantel_dsp::modules::ModuleDiscriminants::Sin);
    }
    std::string on_window(graphics::Point canvas) const { return as_text(pixel(canvas)); }
    std::array<int, 2> sin_input_pixel() const {
        const auto& panel = sin();
        const graphics::Point at = *panel.pos();
        for (const auto& port : panel.ports)
            if (port.rest_edge == vantel_panel_decl::orient::Edge::Head)
                return pixel({at.x + port.rest.x, at.y + port.rest.y});
        ADD_FAILURE() << "the Sin has an input on its left";
        return pixel(at);
    }
    std::string sin_input() const { return as_text(sin_input_pixel()); }
    std::string sin_middle() const {
        const auto& panel = sin();
        const graphics::Point at = *panel.pos();
        return on_window({at.x + panel.size[0] / 2.0f, at.y + panel.size[1] / 2.0f});
    }
};

}  // namespace vantel::window_test
