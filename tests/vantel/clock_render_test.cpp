// A saved running Clock rendered by the real binary: its line clock reaches the file at the tempo.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "patch_fixture.hpp"
#include "run_vantel.hpp"
#include "vantel/files/saved.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantel_test;

TEST(ClockRender, ARunningClockWritesALineEvery125BpmLine) {
    const fs::path folder = fresh_folder("clock-render");
    const std::string running =
        "(bpm:125.0,speed:6,swing:0.0,running:true,play_on_space:true,reset_on_run:true,reset_on_stop:false)";
    vantel::saved::save_to_file(project_of({{1, K::Clock, 0, 0, running}, {2, K::Out}}, {{1, 0, 2, 0}}),
                                folder / "clock.vntl");
    const vantel_test::Run run = run_vantel({"--app-dir", "app", "--render", "clock.wav:1", "clock.vntl"}, folder);
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    std::ifstream in(folder / "clock.wav", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(bytes.size(), 68u);
    std::vector<float> samples((bytes.size() - 68) / sizeof(float));
    std::memcpy(samples.data(), bytes.data() + 68, samples.size() * sizeof(float));
    ASSERT_EQ(samples.size(), 2u * 44100u);

    // Rising edges of the left channel: 125 BPM at speed 6 is a line of 0.12 s, 5,292 frames.
    std::vector<std::size_t> edges;
    for (std::size_t f = 1; f < samples.size() / 2; ++f)
        if (samples[2 * f] > 0.5f && samples[2 * (f - 1)] <= 0.5f) edges.push_back(f);
    ASSERT_GE(edges.size(), 8u);
    for (std::size_t i = 1; i < edges.size(); ++i) EXPECT_EQ(edges[i] - edges[i - 1], 5292u) << i;
}

}  // namespace
