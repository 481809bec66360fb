// What a headless render maps, on the real binary: the libraries only a window, drawing, text,
// the search, the audio device or a sample file's codec call are opened on their first call, and
// a render of a song whose samples are in memory makes none. fmt and spdlog are built in.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "run_vantel.hpp"
#include "small_song.hpp"

namespace {

using vantel_test::fresh_folder;
using vantel_test::run_vantel;

TEST(RenderLibraries, ARenderMapsNoLibraryItDoesNotCall) {
    const auto folder = fresh_folder("render_libraries");
    std::ofstream(folder / "song.mod", std::ios::binary) << vantel_test::small_song(true);
    const std::vector<std::vector<std::string>> runs = {
        {"--app-dir", "app", "--render", "out.wav:0.2"},
        {"--app-dir", "app", "--import", "song.mod", "--render", "out.wav:0.2"},
        {"--app-dir", "app", "--import", "song.mod", "--extract", "--render", "out.wav:0.2"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args[3]);
        // The dynamic loader names every file it maps on the error stream.
        const auto run = run_vantel(args, folder, {"LD_DEBUG=files"});
        ASSERT_EQ(run.status, 0) << run.err.substr(run.err.size() > 4000 ? run.err.size() - 4000 : 0);
        // The loader did report: the C library is linked.
        ASSERT_NE(run.err.find("file=libc.so"), std::string::npos);
        for (const char* library : {"libSDL2", "libcairo", "libfreetype", "libharfbuzz", "libunibreak", "libepoxy",
                                    "libX11", "libicuuc", "libfontconfig", "libGL", "libpulse", "libwayland", "libzstd",
                                    "libFLAC", "libvorbis", "libogg", "libfmt", "libspdlog"})
            EXPECT_EQ(run.err.find(std::string("file=") + library), std::string::npos) << library << " was mapped";
    }
}

}  // namespace
