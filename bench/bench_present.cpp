// The present pass under the virtual display (run with xvfb-run): building the blue-noise tile,
// one upload and present of a 1920 x 1080 frame, what a steady present makes and allocates, and
// what an idle window costs the processor a second.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/alloc_count.hpp"
#include "support/gl_window.hpp"
#include "vantel/gpu/gl.hpp"
#include "vantel/gpu/renderer.hpp"
#include "vantel/graphics/raster.hpp"
#include "vantel/present/backdrop.hpp"
#include "vantel/present/dither.hpp"
#include "vantel/present/presenter.hpp"

namespace {

using vantel::config::present::DitherPattern;

void BM_BlueNoiseTile(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vantel::present::tile(DitherPattern::BlueNoise));
}
BENCHMARK(BM_BlueNoiseTile)->Unit(benchmark::kMillisecond);

// A lattice backdrop, so the pass does its whole per-pixel work.
vantel::present::BackdropUniform lattice() {
    vantel::present::BackdropUniform u{};
    u.bg[0] = 0.1f, u.bg[1] = 0.1f, u.bg[2] = 0.12f, u.bg[3] = 1.0f;
    u.ink[0] = u.ink[1] = u.ink[2] = 0.8f, u.ink[3] = 1.0f;
    u.scale = 1.0f, u.pitch = 32.0f, u.origin = -4.0f, u.step = 1, u.stride = 1;
    u.line_half = 0.5f, u.line_opacity = 0.1f, u.dot_radius = 1.5f, u.dot_opacity = 0.4f;
    u.flags = vantel::present::kLines | vantel::present::kDots | vantel::present::kRound;
    return u;
}

// Upload of a finished 1920 x 1080 frame and its present, waited for (glFinish) so the figure is
// the whole GPU cost on this machine's software renderer.
void BM_UploadAndPresent1080p(benchmark::State& state) {
    vantel::test::GlWindow window(1920, 1080);
    vantel::present::Presenter presenter;
    vantel::graphics::Image image(1920, 1080);
    image.clear({0.2f, 0.3f, 0.4f, 0.5f});
    auto& frame = window.surface().frame();
    const auto backdrop = lattice();
    const auto pattern = static_cast<DitherPattern>(state.range(0));
    for (auto _ : state) {
        frame.upload(image);
        presenter.present(frame.name(), 0, 1920, 1080, pattern, backdrop);
        glFinish();
    }
    // Steady presents: the GL objects made and the heap allocations of 10 more.
    const auto made = presenter.objects_made();
    vantel_test_support::count_this_thread(true);
    std::size_t allocations = 0;
    {
        vantel_test_support::AllocationCount count(vantel_test_support::CountedThreads::Marked);
        for (int i = 0; i < 10; ++i) presenter.present(frame.name(), 0, 1920, 1080, pattern, backdrop);
        allocations = count.allocations();
    }
    vantel_test_support::count_this_thread(false);
    glFinish();
    state.counters["gl_objects_made"] = static_cast<double>(presenter.objects_made() - made);
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_UploadAndPresent1080p)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Processor time of a process from /proc, in milliseconds.
double cpu_ms(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::stod(f);
        if (i == 15) {
            stime = std::stod(f);
            break;
        }
    }
    return (utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The program's window with the default patch, left alone: its processor time over 3 seconds,
// after 2 seconds to settle.
void BM_IdleWindowCpu(benchmark::State& state) {
    const std::filesystem::path app =
        std::filesystem::temp_directory_path() / ("vantel-bench-idle-" + std::to_string(getpid()));
    for (auto _ : state) {
        std::filesystem::remove_all(app);
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            const std::string program = VANTEL_BENCH_BINARY_DIR "/src/vantel/vantel";
            execl(program.c_str(), program.c_str(), "--app-dir", app.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double before = cpu_ms(pid);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double used = cpu_ms(pid) - before;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        state.counters["cpu_ms_per_s"] = used / 3.0;
    }
    std::filesystem::remove_all(app);
}
BENCHMARK(BM_IdleWindowCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
