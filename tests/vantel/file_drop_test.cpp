// Dropped files are routed by their extension, without regard to case, and named by their file
// name.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <limits>
#include <string>

#include "support/child_process.hpp"
#include "vantel/app/logging.hpp"
#include "vantel/file_drop/file_drop.hpp"

using vantel::file_drop::Route;
namespace fs = std::filesystem;

TEST(FileDrop, RoutesByTheLowerCasedExtension) {
    // Only the last extension counts, so archive.wav.zip is no audio file. The match is exact
    // apart from case: .aiff is audio while .aif is not, and an extension that is not valid UTF-8
    // falls through to Other.
    const std::pair<const char*, Route> cases[] = {
        {"/music/Song.XM", Route::Tracker},
        {"a.it", Route::Tracker},
        {"b.Mod", Route::Tracker},
        {"c.s3m", Route::Tracker},
        {"live.vntl", Route::Project},
        {"Beat.WAV", Route::Audio},
        {"x.ogg", Route::Audio},
        {"x.mp3", Route::Audio},
        {"x.FLAC", Route::Audio},
        {"x.aiff", Route::Audio},
        {"voice.aif", Route::Other},
        {"README", Route::Other},
        {"archive.wav.zip", Route::Other},
        {"x.\xff", Route::Other},
    };
    for (const auto& [path, route] : cases) EXPECT_EQ(vantel::file_drop::route_dropped(path), route) << path;
}

TEST(FileDrop, ASongIsLaidOutFromTheCellUnderTheDrop) {
    using Cell = std::array<std::int32_t, 2>;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A cell is 32 units: 320 / 32 is 10, 100 / 32 = 3.125 gives 3 and 16 / 32 = 0.5 gives 1.
    // Values beyond the integer range stop at its ends, and a NaN coordinate becomes 0 without
    // spoiling the other one.
    const std::pair<vantel::graphics::Point, Cell> cases[] = {
        {{0.0f, 0.0f}, {0, 0}},      {{15.9f, 16.0f}, {0, 1}},  // a half cell rounds away from zero
        {{-16.0f, -15.9f}, {-1, 0}},                            // on both sides of it
        {{320.0f, 100.0f}, {10, 3}}, {{1e12f, -1e12f}, {INT32_MAX, INT32_MIN}},
        {{nan, 48.0f}, {0, 2}},
    };
    for (const auto& [at, cell] : cases) EXPECT_EQ(vantel::file_drop::song_anchor(at), cell) << at.x << ", " << at.y;
}

TEST(FileDrop, NamesASampleByItsFileName) {
    EXPECT_EQ(vantel::file_drop::file_name("/samples/Kick 01.wav"), "Kick 01.wav");
    // A path without a last component and a name that is not valid UTF-8 both get the fixed name.
    EXPECT_EQ(vantel::file_drop::file_name("/samples/"), "sample");
    EXPECT_EQ(vantel::file_drop::file_name("/samples/k\xff.wav"), "sample");
}

TEST(FileDrop, ADropThatGoesNowhereIsOnlyLogged) {
    // The environment variable and the started logger belong to the whole process, so this runs in
    // a child and leaves the other tests' logging alone.
    auto outcome = vantel_test::run_in_child([] {
        ::setenv("VANTEL_LOG", "vantel::file_drop=info", 1);
        vantel::logging::start();
        vantel::file_drop::log_over_nothing("/tmp/Beat.WAV", 12.5f, -3.0f);
        vantel::file_drop::log_not_audio("/tmp/voice.aif");
    });
    ASSERT_TRUE(outcome.exited(0)) << outcome.err;
    const std::string& log = outcome.out;
    // The prefix and the messages are searched for separately, which keeps the source position
    // between them out of the test.
    EXPECT_NE(log.find("INFO vantel::file_drop: file_drop.cpp:"), std::string::npos) << log;
    EXPECT_NE(log.find(": Dropped /tmp/Beat.WAV over nothing at [12.5, -3]\n"), std::string::npos) << log;
    EXPECT_NE(log.find(": Dropped file is not audio Vantel reads: /tmp/voice.aif\n"), std::string::npos) << log;
}
