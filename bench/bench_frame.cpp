// A full redraw of a 200-panel canvas with cords at 1920 x 1080 through the frame's stages,
// render_to_texture and the present pass (run under xvfb-run): the milliseconds of each part
// (record, rasterise on one thread and in bands on the renderer's pool, from the pictures the
// rasteriser keeps and with nothing kept, upload, present), one whole frame, a frame where one
// small thing changed, the cost of telling a steady scene from the last, and what a steady
// frame draws, uploads, allocates and makes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "harness/patches.hpp"
#include "support/alloc_count.hpp"
#include "support/default_frame.hpp"
#include "support/gl_window.hpp"
#include "vantel/gpu/gl.hpp"
#include "vantel/gpu/renderer.hpp"
#include "vantel/gpu/surface.hpp"
#include "vantel/present/presenter.hpp"
#include "vantel/screens/capture/capture.hpp"
#include "vantel/screens/capture/png.hpp"

namespace {

using namespace vantel;

constexpr std::uint32_t kW = 1920, kH = 1080;
constexpr std::size_t kColumns = 20;

// About 200 panels (sine sources into a mixer tree) on a grid of 20 columns four cells apart,
// all in view at zoom 0.75, with a cord from every source.
project::Project many_panels() {
    project::Project p = vantel_bench::sines(96);
    for (std::size_t i = 0; i < p.modules.size(); ++i)
        p.modules[i].panel_position = {static_cast<std::int32_t>(i % kColumns) * 4,
                                       static_cast<std::int32_t>(i / kColumns) * 4};
    return p;
}

struct Rig {
    test::GlWindow window{kW, kH};
    std::unique_ptr<test::DefaultFrame> frame;
    gpu::Renderer renderer;
    present::Presenter presenter;
    // What the window shows, as the program keeps it: a frame with the same inputs draws nothing.
    present::WindowPicture shown;
    present::BackdropUniform backdrop{};
    // Whether a frame's inputs changed, on a clock of the frames' own.
    frame_stages::Stillness still;
    frame_stages::Stillness::Clock::time_point now = frame_stages::Stillness::Clock::now();

    Rig() : frame(std::make_unique<test::DefaultFrame>(kW, kH, 1.0f, many_panels())) {
        frame->view.zoom = 0.75f;
        frame->view.pan = {-32.0f, -64.0f};
        for (int i = 0; i < 120; ++i) (void)frame->record(1.0f / 60.0f);
        backdrop = frame->record(1.0f / 60.0f).uniform();
    }
    gpu::FrameTexture& texture() { return window.surface().frame(); }
    // As the program renders: a small change goes up to the texture only for a pass that reads it.
    gpu::RenderParams params() { return {.width = kW, .height = kH, .defer_compared = window.surface().puts_pixels()}; }
    // The window's tail: the kept picture presented and shown as the program shows it, waited for.
    void present(const present::BackdropUniform& b) {
        gpu::Surface& s = window.surface();
        const present::WindowPicture::Straight straight{renderer.image(), renderer.last_changes(),
                                                        [this] { renderer.upload_owed(texture()); }};
        const auto how = shown.present(presenter, s.frame(), renderer.last_damage(), renderer.damage_from(), kW, kH,
                                       config::present::DitherPattern::BlueNoise, b, s.shows_rows(),
                                       s.puts_pixels() && renderer.changes_known() ? &straight : nullptr);
        if (present::show(s, shown, how, kH)) glFinish();
    }
};

Rig& rig() {
    static Rig r;
    return r;
}

void counters(benchmark::State& state, Rig& r) {
    state.counters["panels"] = static_cast<double>(r.frame->world.panels.size());
    state.counters["cords"] = static_cast<double>(r.frame->world.cords.signal_count());
    state.counters["panels_listed"] = static_cast<double>(r.frame->kept.draw_list.modules.size());
}

// The processor time of every thread of the process (the bands' and llvmpipe's among them), in
// ms: on a shared machine the wall time follows the load, this does much less.
double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void process_cpu_counter(benchmark::State& state, double from_ms) {
    state.counters["process_cpu_ms"] = (process_cpu_ms() - from_ms) / static_cast<double>(state.iterations());
}

void BM_FrameRecord(benchmark::State& state) {
    Rig& r = rig();
    for (auto _ : state) benchmark::DoNotOptimize(r.frame->record(1.0f / 60.0f));
    state.counters["scene_commands"] = static_cast<double>(r.frame->scene.commands().size());
    counters(state, r);
}
BENCHMARK(BM_FrameRecord)->Unit(benchmark::kMillisecond);

void kept_counters(benchmark::State& state, const graphics::RasterStats& before, const graphics::RasterStats& after) {
    const double n = static_cast<double>(state.iterations());
    state.counters["pieces_kept_per_frame"] = static_cast<double>(after.pieces_kept - before.pieces_kept) / n;
    state.counters["pieces_drawn_per_frame"] = static_cast<double>(after.pieces_drawn - before.pieces_drawn) / n;
    state.counters["kept_mb"] = static_cast<double>(after.kept_bytes) / (1 << 20);
}

// The areas a frame that went on from a start kept by the frame before (the commands
// before the change not drawn again).
void starts_counter(benchmark::State& state, std::uint64_t before, std::uint64_t after) {
    state.counters["starts_kept_per_frame"] =
        static_cast<double>(after - before) / static_cast<double>(state.iterations());
}

// On the calling thread alone, every pixel drawn anew from the pictures the rasteriser keeps
// (a view that moved by whole pixels, or a frame where everything changed but the panels).
void BM_FrameRasterise(benchmark::State& state) {
    Rig& r = rig();
    graphics::Image image(static_cast<int>(kW), static_cast<int>(kH));
    static graphics::Rasterizer raster;
    raster.rasterize(r.frame->scene, image);
    const graphics::RasterStats before = raster.stats();
    for (auto _ : state) {
        image.clear({0, 0, 0, 0});
        raster.rasterize(r.frame->scene, image);
    }
    kept_counters(state, before, raster.stats());
}
BENCHMARK(BM_FrameRasterise)->Unit(benchmark::kMillisecond);

// As above with nothing kept: a rasteriser of its own each frame (a zoom, a new theme).
void BM_FrameRasteriseCold(benchmark::State& state) {
    Rig& r = rig();
    graphics::Image image(static_cast<int>(kW), static_cast<int>(kH));
    for (auto _ : state) {
        graphics::Rasterizer raster;
        image.clear({0, 0, 0, 0});
        raster.rasterize(r.frame->scene, image);
    }
}
BENCHMARK(BM_FrameRasteriseCold)->Unit(benchmark::kMillisecond);

// In bands on a pool of threads (the argument; 0 is the renderer's own count), kept across
// the runs the library makes.
graphics::ParallelRasterizer& pool_of(unsigned threads) {
    static std::map<unsigned, std::unique_ptr<graphics::ParallelRasterizer>> pools;
    auto& p = pools[threads];
    if (!p) p = std::make_unique<graphics::ParallelRasterizer>(threads);
    return *p;
}

void BM_FrameRasteriseBands(benchmark::State& state) {
    Rig& r = rig();
    graphics::ParallelRasterizer& raster = pool_of(static_cast<unsigned>(state.range(0)));
    graphics::Image image(static_cast<int>(kW), static_cast<int>(kH));
    raster.rasterize(r.frame->scene, image, {0, 0, 0, 0});
    const graphics::RasterStats before = raster.stats();
    const double cpu = process_cpu_ms();
    for (auto _ : state) raster.rasterize(r.frame->scene, image, {0, 0, 0, 0});
    process_cpu_counter(state, cpu);
    kept_counters(state, before, raster.stats());
    state.counters["threads"] = raster.threads();
}
BENCHMARK(BM_FrameRasteriseBands)->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// In bands on the renderer's count of threads with nothing to be had from the kept pictures:
// the zoom changes by a little every frame (recorded outside the timing).
void BM_FrameRasteriseBandsCold(benchmark::State& state) {
    Rig& r = rig();
    graphics::ParallelRasterizer& raster = pool_of(0);
    graphics::Image image(static_cast<int>(kW), static_cast<int>(kH));
    static int step = 0;
    const graphics::RasterStats before = raster.stats();
    for (auto _ : state) {
        state.PauseTiming();
        step = (step + 1) % 1000;
        r.frame->view.zoom = 0.75f + 0.0001f * static_cast<float>(step + 1);
        (void)r.frame->record(1.0f / 60.0f);
        state.ResumeTiming();
        raster.rasterize(r.frame->scene, image, {0, 0, 0, 0});
    }
    r.frame->view.zoom = 0.75f;
    (void)r.frame->record(1.0f / 60.0f);
    kept_counters(state, before, raster.stats());
}
BENCHMARK(BM_FrameRasteriseBandsCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameUpload(benchmark::State& state) {
    Rig& r = rig();
    graphics::Image image(static_cast<int>(kW), static_cast<int>(kH));
    graphics::rasterize(r.frame->scene, image);
    for (auto _ : state) {
        r.texture().upload(image);
        glFinish();
    }
}
BENCHMARK(BM_FrameUpload)->Unit(benchmark::kMillisecond);

void BM_FramePresent(benchmark::State& state) {
    Rig& r = rig();
    const double cpu = process_cpu_ms();
    for (auto _ : state) {
        r.presenter.present(r.texture().name(), 0, kW, kH, config::present::DitherPattern::BlueNoise, r.backdrop);
        glFinish();
    }
    process_cpu_counter(state, cpu);
}
BENCHMARK(BM_FramePresent)->Unit(benchmark::kMillisecond);

// The copy of a whole presented picture to the window (the areas shown alone, or the swap),
// after one present outside the timing.
void BM_FrameShow(benchmark::State& state) {
    Rig& r = rig();
    gpu::Surface& s = r.window.surface();
    r.presenter.present(r.texture().name(), 0, kW, kH, config::present::DitherPattern::BlueNoise, r.backdrop);
    glFinish();
    const graphics::Area all{{0, static_cast<int>(kH)}, 0, static_cast<int>(kW)};
    const double cpu = process_cpu_ms();
    for (auto _ : state) {
        if (s.shows_rows())
            s.show_areas({&all, 1}, kH);
        else
            s.swap();
        glFinish();
    }
    process_cpu_counter(state, cpu);
    // The next frame draws the window whole.
    r.shown.forget();
}
BENCHMARK(BM_FrameShow)->Unit(benchmark::kMillisecond);

// Records a frame, hands it to the renderer with the present pass as its tail, and waits for it.
// One frame as the window draws it: recorded only when an input changed, then replayed into the
// texture and presented.
void draw_frame(Rig& r) {
    r.now += std::chrono::microseconds(16667);
    if (r.frame->unchanged(1.0f / 60.0f, r.still, 0, r.now)) return;
    const auto backdrop = r.frame->record(1.0f / 60.0f).uniform();
    (void)gpu::render_to_texture(r.renderer, r.frame->scene, r.texture(), r.params(), [&] { r.present(backdrop); });
    r.still.recorded(frame_stages::only_title_bar(r.renderer.last_damage(), 1.0f));
}

// Every frame draws anew: the view moves by half a unit every other frame, so no two
// frames in a row record the same scene.
void BM_WholeFrame(benchmark::State& state) {
    Rig& r = rig();
    // Kept across the runs the library makes, so that no run starts on the frame the last one drew.
    static float nudge = 0.0f;
    const std::uint64_t drawn = r.renderer.rasterised();
    const double cpu = process_cpu_ms();
    for (auto _ : state) {
        nudge = nudge == 0.0f ? 0.5f : 0.0f;
        r.frame->view.pan.x = -32.0f + nudge;
        draw_frame(r);
    }
    process_cpu_counter(state, cpu);
    r.frame->view.pan.x = -32.0f;
    state.counters["rasterised_per_frame"] =
        static_cast<double>(r.renderer.rasterised() - drawn) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMillisecond);

// A drag across the canvas: the view moves by a third of a unit every frame, never twice to the
// same place; what the rasteriser finds kept and what it makes anew.
void BM_PanFrame(benchmark::State& state) {
    Rig& r = rig();
    static int step = 0;
    const graphics::RasterStats before = r.renderer.rasterizer().stats();
    for (auto _ : state) {
        step = (step + 1) % 3000;
        r.frame->view.pan.x = -32.0f + static_cast<float>(step) / 3.0f;
        draw_frame(r);
    }
    r.frame->view.pan.x = -32.0f;
    kept_counters(state, before, r.renderer.rasterizer().stats());
}
BENCHMARK(BM_PanFrame)->Unit(benchmark::kMillisecond);

// One small thing changes each frame (a knob's worth of panel, at the middle of the window) over
// the recorded frame: the renderer replays and uploads only the rows it touches.
void BM_DamageFrame(benchmark::State& state) {
    Rig& r = rig();
    (void)r.frame->record(1.0f / 60.0f);
    const auto backdrop = r.frame->record(1.0f / 60.0f).uniform();
    graphics::Scene scenes[2];
    for (int k = 0; k < 2; ++k) {
        scenes[k].append(r.frame->scene, {});
        const auto mark = scenes[k].mark();
        scenes[k].rect({940, 520}, {980, 560});
        scenes[k].fill(scenes[k].since(mark), graphics::Color{0.9f, k == 0 ? 0.3f : 0.7f, 0.2f, 1.0f});
    }
    int k = 0, rows = 0, presented = 0;
    const std::uint64_t starts = r.renderer.rasterizer().stats().starts_kept;
    for (auto _ : state) {
        k ^= 1;
        (void)gpu::render_to_texture(r.renderer, scenes[k], r.texture(), r.params(), [&] { r.present(backdrop); });
        rows = r.renderer.last_rows();
        presented = r.shown.last_rows();
    }
    state.counters["rows_per_frame"] = rows;
    state.counters["rows_presented"] = presented;
    starts_counter(state, starts, r.renderer.rasterizer().stats().starts_kept);
}
BENCHMARK(BM_DamageFrame)->Unit(benchmark::kMillisecond);

// One knob turns each frame, through the store the panels read: the whole frame is recorded and
// the renderer replays and uploads only the rows that changed.
void BM_KnobTurnFrame(benchmark::State& state) {
    Rig& r = rig();
    std::optional<std::pair<vantel_core::ids::ModuleId, vantel_core::param::ParamId>> knob;
    for (const auto& [id, panel] : r.frame->world.panels)
        for (const auto& w : panel.widgets)
            if (const auto* k = w.kind.get_if<widgets::knob::RotaryKnob>(); k && !knob) {
                const auto v = r.frame->world.params.get_param({id, k->param});
                if (v && v->is<vantel_core::param::ParamValue::F32>()) knob = {{id, k->param}};
            }
    if (!knob) {
        state.SkipWithError("no knob of a float on the canvas");
        return;
    }
    const auto before = *r.frame->world.params.get_param({knob->first, knob->second});
    const float rest = before.as_float(), turned = rest == 0.0f ? 0.1f : rest * 1.1f;
    draw_frame(r);
    int rows = 0, presented = 0;
    bool moved = false;
    const std::uint64_t starts = r.renderer.rasterizer().stats().starts_kept;
    const double cpu = process_cpu_ms();
    for (auto _ : state) {
        moved = !moved;
        r.frame->world.params.set_param(knob->first, knob->second,
                                        vantel_core::param::ParamValue::F32{moved ? turned : rest});
        draw_frame(r);
        rows = r.renderer.last_rows();
        presented = r.shown.last_rows();
    }
    process_cpu_counter(state, cpu);
    r.frame->world.params.set_param(knob->first, knob->second, before);
    state.counters["rows_per_frame"] = rows;
    state.counters["rows_presented"] = presented;
    starts_counter(state, starts, r.renderer.rasterizer().stats().starts_kept);
}
BENCHMARK(BM_KnobTurnFrame)->Unit(benchmark::kMillisecond);

// The comparison a steady frame costs: the recorded scene against the last one drawn.
void BM_SceneEquality(benchmark::State& state) {
    Rig& r = rig();
    const graphics::Scene copy = r.frame->scene;
    for (auto _ : state) benchmark::DoNotOptimize(copy == r.frame->scene);
    state.counters["path_elements"] = static_cast<double>(r.frame->scene.element_count());
}
BENCHMARK(BM_SceneEquality)->Unit(benchmark::kMicrosecond);

// Nothing moves, and has not for long: each frame finds its inputs unchanged and is neither
// recorded, replayed, uploaded nor presented. Counted over ten such frames: frames recorded,
// frames replayed and uploaded, presents drawn, GL objects made and allocations of this thread.
void BM_SteadyFrame(benchmark::State& state) {
    Rig& r = rig();
    auto frame = [&] { draw_frame(r); };
    // Past the settling time after the last benchmark's changes.
    for (int i = 0; i < 120; ++i) frame();
    const std::uint64_t records = r.frame->records;
    for (auto _ : state) frame();
    const std::uint64_t drawn = r.renderer.rasterised();
    const std::uint64_t made = r.presenter.objects_made();
    const std::uint64_t draws = r.presenter.draws();
    vantel_test_support::count_this_thread(true);
    std::size_t allocations = 0;
    {
        vantel_test_support::AllocationCount count(vantel_test_support::CountedThreads::Marked);
        for (int i = 0; i < 10; ++i) frame();
        allocations = count.allocations();
    }
    vantel_test_support::count_this_thread(false);
    state.counters["recorded"] = static_cast<double>(r.frame->records - records);
    state.counters["rasterised"] = static_cast<double>(r.renderer.rasterised() - drawn);
    state.counters["gl_objects_made"] = static_cast<double>(r.presenter.objects_made() - made);
    state.counters["gl_draws"] = static_cast<double>(r.presenter.draws() - draws);
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_SteadyFrame)->Unit(benchmark::kMillisecond);

// The PNG of a 1920 x 1080 capture made in memory from its read-back rows: the stored blocks,
// the Adler-32 of the image and the CRC-32 of the IDAT chunk.
void BM_CaptureEncode(benchmark::State& state) {
    std::vector<std::uint8_t> rgba(std::size_t{4} * kW * kH);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 131 + i / 4099);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto file = screens::capture::encode_png(kW, kH, rgba);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_mb"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_CaptureEncode)->Unit(benchmark::kMillisecond);

// A whole capture of the drawn frame: the present pass into an offscreen target, the read-back,
// the encoding and the file written beside the others in the temporary folder.
void BM_Capture(benchmark::State& state) {
    Rig& r = rig();
    draw_frame(r);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vantel-bench-capture-" + std::to_string(getpid()) + ".png");
    for (auto _ : state) {
        auto written = screens::capture::write_png(r.presenter, r.texture(), kW, kH, r.backdrop,
                                                   config::present::DitherPattern::BlueNoise, path);
        if (!written) {
            state.SkipWithError(written.error().message.c_str());
            break;
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_Capture)->Unit(benchmark::kMillisecond);

}  // namespace
