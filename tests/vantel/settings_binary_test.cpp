// The settings file on the real program's start-up path: a headless render reads it, takes its
// engine section and theme, and writes nothing back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <map>

#include "run_vantel.hpp"

namespace {

namespace fs = std::filesystem;
using vantel_test::fresh_folder;
using vantel_test::run_vantel;

// A file that cannot be opened reads as an empty string, so a run that wrote no sound gives an
// empty `wav`.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Keyed by relative path in a sorted map, so two snapshots compare alike whatever order the
    // folder walk takes.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = slurp(e.path());
    return out;
}

struct Rendered {
    vantel_test::Run run;
    std::string wav;
};

// One second rendered with `settings` as the app folder's settings file (none when empty).
Rendered render_with(const std::string& name, const std::string& settings) {
    const fs::path folder = fresh_folder(name);
    const fs::path app = folder / "app";
    fs::create_directories(app);
    // Empty settings leave no file at all, which is how the `plain` run gets the defaults.
    if (!settings.empty()) {
        // The stream closes at the end of this block, so its bytes are written out before the
        // snapshot and the run read them.
        std::ofstream out(app / "vantel-config.vset", std::ios::binary);
        out << settings;
    }
    // Taken once the settings file is there, so that file is part of the baseline; out.wav lands
    // beside `app`, outside the compared folder.
    const auto before = snapshot(app);
    ::setenv("VANTEL_LOG", "vantel::render=debug", 1);
    Rendered r{run_vantel({"--app-dir", "app", "--render", "out.wav:1"}, folder), ""};
    ::unsetenv("VANTEL_LOG");
    r.wav = slurp(folder / "out.wav");
    // gtest's ASSERT checks return without a value, so a function that returns one has to use
    // EXPECT.
    EXPECT_EQ(snapshot(app), before) << name << ": a headless run writes no saved file back";
    return r;
}

TEST(SettingsAtStartUp, TheEngineSectionShapesTheHeadlessRender) {
    const Rendered plain = render_with("plain", "");
    ASSERT_EQ(plain.run.status, 0) << plain.run.err;
    EXPECT_NE(plain.run.out.find("rendering on 4 workers in sub-blocks of 64 samples"), std::string::npos)
        << plain.run.out;
    // Guards the comparison with `two.wav` below: two missing sounds would both read as empty and
    // pass as equal.
    ASSERT_GT(plain.wav.size(), 68u);

    const Rendered two = render_with("two", "(engine: (threads: 2))");
    ASSERT_EQ(two.run.status, 0) << two.run.err;
    EXPECT_NE(two.run.out.find("rendering on 2 workers"), std::string::npos) << two.run.out;
    EXPECT_EQ(two.wav, plain.wav) << "the worker count does not change the sound";

    const Rendered big = render_with("big", "(engine: (sub_block: Samples256))");
    ASSERT_EQ(big.run.status, 0) << big.run.err;
    EXPECT_NE(big.run.out.find("in sub-blocks of 256 samples"), std::string::npos) << big.run.out;

    // The older layout has `threads` and `theme` at the top level, with no `engine` section around
    // them.
    const Rendered older = render_with("older", "(threads: 3, theme: Some(\"Aura\"))");
    ASSERT_EQ(older.run.status, 0) << older.run.err;
    EXPECT_NE(older.run.out.find("rendering on 3 workers"), std::string::npos) << older.run.out;
}

TEST(SettingsAtStartUp, ABadFileOrAnUnknownThemeIsToldAndTheRenderGoesOn) {
    const Rendered bad = render_with("bad", "(engine: (threads: 17, sub_block: Samples256))");
    ASSERT_EQ(bad.run.status, 0) << bad.run.err;
    EXPECT_NE(bad.run.out.find("vantel-config.vset, engine.threads does not read (1:20: DSP worker count must be in "
                               "1..=16); using defaults for that field"),
              std::string::npos)
        << bad.run.out;
    // The fallback is per field: the workers return to 4 while the good 256 beside them is kept.
    EXPECT_NE(bad.run.out.find("rendering on 4 workers in sub-blocks of 256 samples"), std::string::npos)
        << bad.run.out;

    const Rendered nope = render_with("nope", "(look: (theme: \"Nope\"))");
    ASSERT_EQ(nope.run.status, 0) << nope.run.err;
    EXPECT_NE(nope.run.out.find("config names a theme that is not in the registry: Nope"), std::string::npos)
        << nope.run.out;

    // 40 is out of range too, but here the check stops at the colon and leaves the reason after it
    // open.
    const Rendered older = render_with("older-bad", "(threads: 40)");
    ASSERT_EQ(older.run.status, 0) << older.run.err;
    EXPECT_NE(older.run.out.find("is in the older layout but does not read: "), std::string::npos) << older.run.out;
}

}  // namespace
