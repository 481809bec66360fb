// Without --render the program plays the project through the audio device until SIGINT or
// SIGTERM, then stops as a quit does. SDL's `dummy` and `disk` drivers stand in for a sound card;
// the `disk` driver's file holds what the device was given.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "run_vantel.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/patch/world.hpp"

using namespace vantel_test;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<float> floats(const std::string& bytes, std::size_t skip) {
    std::vector<float> out((bytes.size() - std::min(skip, bytes.size())) / sizeof(float));
    std::memcpy(out.data(), bytes.data() + skip, out.size() * sizeof(float));
    return out;
}

// Waits until `file` holds at least `bytes` bytes; false when the program ends first, or when
// nothing near that much arrives in a time far beyond playing it.
bool wait_for_size(const Running& vantel, const fs::path& file, std::uintmax_t bytes) {
    using namespace std::chrono;
    const auto give_up = steady_clock::now() + minutes(2);
    std::error_code ec;
    while (!(fs::exists(file, ec) && fs::file_size(file, ec) >= bytes)) {
        if (!vantel.running() || steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}

std::size_t first_sound(const std::vector<float>& stereo) {
    std::size_t i = 0;
    while (i < stereo.size() && stereo[i] == 0.0f) ++i;
    return i / 2;
}

}  // namespace

TEST(PlayThroughDevice, PlaysUntilASignalThenStopsAsAQuitDoes) {
    for (int signal : {SIGTERM, SIGINT}) {
        auto folder = fresh_folder("play-" + std::to_string(signal));
        ASSERT_TRUE(vantel::saved::save_to_file(vantel::world::default_patch(), folder / "tone.vntl"));
        Running vantel({"--app-dir", "app", "tone.vntl"}, folder, {"SDL_AUDIODRIVER=dummy"});
        ASSERT_TRUE(vantel.read_until("Audio playback resumed"));
        const vantel_test::Run run = vantel.stop(signal);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        // Said once: there is no window to play in.
        EXPECT_EQ(run.err,
                  "vantel: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); playing without a window\n");
        // The quit wrote the app state back: the opened project heads the recent list.
        const std::string state = slurp(folder / "app" / "vantel-state.vset");
        EXPECT_NE(state.find((folder / "tone.vntl").string()), std::string::npos) << state;
        EXPECT_FALSE(fs::exists(folder / "app" / "vantel-project.vntl")) << "nothing asked for a save";
    }
}

TEST(PlayThroughDevice, TheDiskDriverGetsWhatTheHeadlessRenderWrites) {
    auto folder = fresh_folder("play-disk");
    ASSERT_TRUE(vantel::saved::save_to_file(vantel::world::default_patch(), folder / "tone.vntl"));
    auto render = run_vantel({"--render", "tone.wav:1", "tone.vntl"}, folder);
    ASSERT_EQ(render.status, 0) << render.err;
    const std::vector<float> rendered = floats(slurp(folder / "tone.wav"), 68);

    // The device plays at the render's rate. It starts before the patch arrives, so the file
    // begins with silence; a second of sound after that is enough.
    const fs::path raw = folder / "device.raw";
    Running vantel({"--app-dir", "app", "tone.vntl"}, folder,
                   {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string(), "SDL_FREQUENCY=44100"});
    ASSERT_TRUE(vantel.read_until("Audio playback resumed"));
    std::vector<float> played;
    std::uintmax_t want = 2 * 44100 * 2 * sizeof(float);
    // The disk driver writes faster than real time: a device that never sounds would otherwise
    // fill the disk while the wait grows with the file.
    const std::uintmax_t most = 60 * 44100 * 2 * sizeof(float);
    for (;;) {
        std::error_code ec;
        ASSERT_TRUE(wait_for_size(vantel, raw, want)) << "the device file holds " << fs::file_size(raw, ec) << " bytes";
        played = floats(slurp(raw), 0);
        if (played.size() >= 2 * (first_sound(played) + 44100)) break;
        want = 2 * (first_sound(played) + 44100) * sizeof(float);
        ASSERT_LE(want, most) << "a minute of the device's output and no second of sound";
    }
    const vantel_test::Run run = vantel.stop(SIGTERM);
    EXPECT_EQ(run.status, 0) << run.out << run.err;

    const std::size_t onset = first_sound(played), rendered_onset = first_sound(rendered);
    ASSERT_LT(rendered_onset, 44100u);
    for (std::size_t f = 0; f + rendered_onset < 44100; ++f) {
        ASSERT_EQ(played[2 * (onset + f)], rendered[2 * (rendered_onset + f)]) << "frame " << f;
        ASSERT_EQ(played[2 * (onset + f) + 1], rendered[2 * (rendered_onset + f) + 1]) << "frame " << f;
    }
}
