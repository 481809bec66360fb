// Delay lines are made on the UI thread in the hand-over, for the rate the engine runs at: the
// fixture's three voices come out exactly a quarter second late, a delay of 3 s at 2x
// oversampling sounds at 3 s, and lines for a Delay already on a worker travel with the
// assignment when the rate changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "handler_fixture.hpp"
#include "patch_fixture.hpp"
#include "run_vantel.hpp"
#include "support/alloc_count.hpp"
#include "vantel/app/engine_source.hpp"
#include "vantel/engine/engine.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/render/render.hpp"

using namespace vantel_test;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = VANTEL_SOURCE_DIR "/tests/vantel/fixtures";

// The interleaved stereo samples of a WAV file the render wrote.
std::vector<float> samples_of(const fs::path& wav) {
    std::ifstream in(wav, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_GE(bytes.size(), 68u);
    std::vector<float> out((bytes.size() - 68) / sizeof(float));
    std::memcpy(out.data(), bytes.data() + 68, out.size() * sizeof(float));
    return out;
}

// The power of one frequency in the left channel of frames [from, to) at 44.1 kHz (Goertzel).
double power_at(const std::vector<float>& stereo, std::size_t from, std::size_t to, double hz) {
    const double k = 2.0 * std::cos(2.0 * std::numbers::pi * hz / 44100.0);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t f = from; f < to; ++f) {
        const double s0 = stereo[2 * f] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / static_cast<double>((to - from) * (to - from));
}

// Renders `project` in this process through the engine, as the headless render drives it.
std::vector<float> render_here(const Project& project, bool oversampling, std::size_t frames,
                               std::size_t* worker_allocations = nullptr) {
    vantel::engine::EngineSettings settings;
    settings.threads = vantel::engine::count::WorkerCount::of(2);
    settings.oversampling = oversampling;
    auto [requests, receiver] = vantel::engine::engine_req_queue();
    auto [engine, ui] = vantel::engine::Engine::create(std::move(receiver), settings);
    HandlerRig rig("delay_render", 2, Serve::Thread, oversampling ? 88200.0f : 44100.0f,
                   vantel::MyWindowHandler::ViewLinks{ui.callback_size, ui.view_buffers, std::move(ui.controls)});
    rig.handler.load_world(project);
    for (auto& p : rig.sent)
        EXPECT_TRUE(requests.send(vantel::engine::EngineReq{vantel::engine::EngineReq::Assign{std::move(p)}}).ok());
    vantel::engine_source::EngineSource source(*engine, rig.handler);
    std::vector<float> out;
    std::vector<float> block(vantel::render::block_frames * 2);
    std::size_t allocations = 0;
    while (out.size() < frames * 2) {
        const std::size_t left = frames - out.size() / 2;
        // Past the installation, the render is steady: the workers allocate nothing.
        const bool steady = out.size() > 4096 * 2;
        std::optional<vantel::test_support::WorkerAllocationWindow> window;
        if (steady) window.emplace();
        const std::size_t n = std::min(source.fill(block, left), left);
        if (window) allocations += window->allocations() + window->frees();
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n * 2));
    }
    if (worker_allocations) *worker_allocations = allocations;
    return out;
}

Project fixture(const std::string& name) {
    auto p = vantel::saved::load_from_file<Project>(kFixtures / name);
    EXPECT_TRUE(p) << name;
    return p ? std::move(*p) : Project{};
}

}  // namespace

TEST(DelayHandOver, TheFixtureSoundsExactlyAQuarterSecondLate) {
    auto folder = fresh_folder("delay-fixture");
    auto delayed = run_vantel({"--render", "delayed.wav:1", (kFixtures / "delay-three-voices.vntl").string()}, folder);
    auto plain = run_vantel({"--render", "plain.wav:1", (kFixtures / "three-voices.vntl").string()}, folder);
    ASSERT_EQ(delayed.status, 0) << delayed.err;
    ASSERT_EQ(plain.status, 0) << plain.err;
    const auto d = samples_of(folder / "delayed.wav");
    const auto p = samples_of(folder / "plain.wav");
    ASSERT_EQ(d.size(), 2u * 44100u);
    ASSERT_EQ(p.size(), d.size());

    constexpr std::size_t shift = 11025;
    for (std::size_t i = 0; i < 2 * shift; ++i) ASSERT_EQ(d[i], 0.0f) << "frame " << i / 2;
    for (std::size_t i = 2 * shift; i < d.size(); ++i) ASSERT_EQ(d[i], p[i - 2 * shift]) << "frame " << i / 2;

    // All three voices sound: 220 Hz and a quarter and a half octave above it.
    const double quiet = power_at(d, shift, 44100, 400.0);
    for (double hz : {220.0, 220.0 * std::pow(2.0, 0.25), 220.0 * std::pow(2.0, 0.5)})
        EXPECT_GT(power_at(d, shift, 44100, hz), 100.0 * quiet) << hz << " Hz";
}

TEST(DelayHandOver, AtTwiceTheRateThreeSecondsSoundAtThreeSeconds) {
    Project delayed = fixture("delay-three-voices.vntl");
    for (auto& m : delayed.modules)
        if (m.module_state.discriminant == K::Delay)
            m.module_state.state = "(delay_time:3.0,feedback:0.0,dry_wet:1.0,soft_clip:true)";
    constexpr std::size_t shift = 3 * 44100;
    constexpr std::size_t frames = shift + 4096;
    std::size_t allocations = 99;
    const auto d = render_here(delayed, true, frames, &allocations);
    const auto p = render_here(fixture("three-voices.vntl"), true, frames - shift);
    ASSERT_TRUE(std::any_of(p.begin(), p.end(), [](float v) { return v != 0.0f; })) << "the voices sound";
    for (std::size_t i = 0; i < 2 * shift; ++i) ASSERT_EQ(d[i], 0.0f) << "frame " << i / 2;
    for (std::size_t i = 2 * shift; i < d.size(); ++i) ASSERT_EQ(d[i], p[i - 2 * shift]) << "frame " << i / 2;
    EXPECT_EQ(allocations, 0u);
}

TEST(DelayHandOver, ADelayOnAWorkerGetsNewLinesWhenTheRateChanges) {
    HandlerRig rig("delay_rate", 2);
    rig.handler.load_world(fixture("delay-three-voices.vntl"));
    ASSERT_EQ(rig.sent.size(), 1u);
    // Shipped with its lines: one per voice at the engine's rate.
    std::size_t delays = 0;
    for (const auto& m : rig.sent[0]->arrivals)
        if (const auto* d = m.as<vantel_dsp::modules::DelayPack>()) {
            ASSERT_EQ(d->processor().voices.size(), 3u);
            EXPECT_EQ(d->processor().voices[0].line.size(), 176402u);
            ++delays;
        }
    EXPECT_EQ(delays, 1u);
    auto lines_sent = [&](std::size_t i) {
        std::vector<std::pair<ModuleId, std::size_t>> out;
        for (const auto& w : rig.sent[i]->workers)
            for (const auto& [id, lines] : w->delay_lines) {
                EXPECT_EQ(lines.rate, rig.handler.engine_rate());
                out.emplace_back(id, lines.voices.size());
            }
        return out;
    };

    // Nothing changed: no lines travel.
    rig.handler.recompute_graph_for(rig.handler.crew());
    rig.handler.send_assignment();
    EXPECT_TRUE(lines_sent(1).empty());

    // The device plays at 48 kHz: the Delay on its worker gets lines for it, once.
    rig.handler.set_engine_rate(48000.0f);
    ASSERT_EQ(rig.sent.size(), 3u);
    EXPECT_EQ(lines_sent(2), (std::vector<std::pair<ModuleId, std::size_t>>{{M(3), 3}}));
    for (const auto& w : rig.sent[2]->workers)
        for (const auto& [id, lines] : w->delay_lines) EXPECT_EQ(lines.voices[0].line.size(), 192002u);
    rig.handler.set_engine_rate(48000.0f);
    EXPECT_EQ(rig.sent.size(), 3u);
}
