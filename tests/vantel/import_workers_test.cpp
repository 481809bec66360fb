// Songs the test writes itself, one of each format, imported and rendered by the real binary on
// one worker and on four: the renders are the same bytes, and they sound. The songs use what
// their formats offer (envelopes of volume, pan and pitch, auto-vibrato, random volume and pan,
// every new-note action), so that voices start, end and pile up, and every kind that leaves out
// silent voices is crossed by voices falling silent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_vantel.hpp"
#include "support/generated_songs.hpp"

namespace {
namespace fs = std::filesystem;
namespace songs = vantel_test::songs;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The largest magnitude among a render's samples (32-bit float, after the "data" chunk's header).
float peak_of(const std::string& wav) {
    const auto data = wav.find("data");
    float peak = 0.0f;
    if (data == std::string::npos) return peak;
    for (std::size_t at = data + 8; at + 4 <= wav.size(); at += 4) {
        float v = 0.0f;
        std::memcpy(&v, wav.data() + at, 4);
        peak = std::max(peak, std::fabs(v));
    }
    return peak;
}

std::string render_on(const fs::path& folder, const std::string& song, unsigned workers) {
    const fs::path app = folder / ("app" + std::to_string(workers));
    fs::create_directories(app);
    std::ofstream(app / "vantel-config.vset", std::ios::binary) << "(engine: (threads: " << workers << "))";
    const std::string out = "out" + std::to_string(workers) + ".wav";
    const auto run =
        vantel_test::run_vantel({"--app-dir", app.filename().string(), "--import", song, "--render", out + ":4"},
                                folder, {"VANTEL_LOG=vantel::render=debug"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("rendering on " + std::to_string(workers) + " worker"), std::string::npos) << run.out;
    return slurp(folder / out);
}

TEST(ImportWorkers, EveryFormatRendersTheSameBytesOnOneWorkerAndOnFour) {
    const struct {
        const char* name;
        songs::Recipe recipe;
    } cases[] = {
        {"mod-8ch", {songs::Format::Mod, 8, 31, 5, 0.5, 40}},
        {"s3m-12ch", {songs::Format::S3m, 12, 20, 6, 0.5, 40}},
        {"xm-12ch", {songs::Format::Xm, 12, 24, 7, 0.5, 40}},
        // Continued notes pile up on few tracks.
        {"it-32ch", {songs::Format::It, 32, 12, 8, 0.5, 40}},
        // Heavy enough that, on a machine with a processor idle for each worker, the four-worker
        // render runs the tracks and the chains of their dispatchers side by side.
        {"it-64ch", {songs::Format::It, 64, 64, 42, 0.5, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = vantel_test::fresh_folder(std::string("import_workers_") + c.name);
        const std::string file = std::string(c.name) + "." + songs::extension(c.recipe.format);
        {
            std::ofstream out(folder / file, std::ios::binary);
            out << songs::song(c.recipe);
        }
        const std::string one = render_on(folder, file, 1);
        const std::string four = render_on(folder, file, 4);
        ASSERT_GT(one.size(), 4u * 44100u * 8u);
        EXPECT_GT(peak_of(one), 0.01f) << "the song sounds";
        EXPECT_TRUE(one == four) << "the worker count does not change the render";
    }
}

}  // namespace
