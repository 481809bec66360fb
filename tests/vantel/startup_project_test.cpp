// The project a run opens: one named on the command line is read or refused with status 2; without
// one the last run's project file, or the default patch when there is none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "patch_fixture.hpp"
#include "run_vantel.hpp"
#include "vantel/files/saved.hpp"
#include "vantel/files/startup_project.hpp"

using vantel_test::fresh_folder;
using vantel_test::run_vantel;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

vantel_test::Project small_project() {
    using namespace vantel_test;
    return project_of({{1, K::Sin}, {2, K::Out}}, {{1, 0, 2, 0}});
}

}  // namespace

TEST(StartupProject, AProjectThatDoesNotReadEndsTheRunWithStatusTwo) {
    struct Case {
        const char* what;
        const char* file;  // written into the folder, when set
        const char* text;
        const char* given;                                             // the command line's project path
        const char* named;                                             // the file the message names
        const char* says = " is not a project this build can read\n";  // after the file
        const char* before = "";                                       // before the file
    };
    const std::vector<Case> cases{
        {"not the notation", "broken.vntl", "this is not a project", "broken.vntl", "broken.vntl"},
        {"no modules field", "empty.vntl", "(scale: Some(1.0))", "empty.vntl", "empty.vntl"},
        {"two modules under one id", "twice.vntl", nullptr, "twice.vntl", "twice.vntl"},
        // A data folder whose project file is missing.
        {"data folder alone", "song/samples/a.wav", "RIFF", "song", "song.vntl", "\n", "there is no project file "},
        {"not UTF-8", "odd.vntl", "(modules: [\xff])", "odd.vntl", "odd.vntl",
         ": it is not UTF-8 text (line 1, column 12)\n", "can't read "},
    };
    for (const Case& c : cases) {
        auto folder = fresh_folder(std::string("unreadable-project-") + c.file);
        std::string text = c.text ? c.text : "";
        if (!c.text) {
            auto p = small_project();
            p.modules.push_back(p.modules.front());
            text = *vantel_core::notation::to_text(p);
        }
        write(folder / c.file, text);
        auto run = run_vantel({"--app-dir", "app", "--render", "out.wav:0.01", c.given}, folder);
        const fs::path named = fs::canonical(folder) / c.named;
        EXPECT_EQ(run.status, 2) << c.what;
        EXPECT_EQ(run.err, "vantel: " + std::string(c.before) + named.string() + c.says) << c.what;
        EXPECT_FALSE(fs::exists(folder / "out.wav")) << c.what;
    }
}

TEST(StartupProject, APathThatLinksToADeviceNamesTheFileLookedFor) {
    // The path is resolved first, so a link to /dev/zero is looked for as /dev/zero.vntl.
    auto folder = fresh_folder("linked-to-a-device");
    fs::create_symlink("/dev/zero", folder / "song.vntl");
    auto run = run_vantel({"--app-dir", "app", "--render", "out.wav:0.01", "song.vntl"}, folder);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vantel: there is no project file /dev/zero.vntl\n");
}

TEST(StartupProject, ANamedProjectOrItsDataFolderOpensAndRenders) {
    for (const char* given : {"song.vntl", "song"}) {
        auto folder = fresh_folder(std::string("named-project-") + given);
        ASSERT_TRUE(vantel::saved::save_to_file(small_project(), folder / "song.vntl"));
        fs::create_directories(folder / "song");
        auto run = run_vantel({"--app-dir", "app", "--render", "out.wav:0.01", given}, folder);
        EXPECT_EQ(run.status, 0) << given << ": " << run.err;
        EXPECT_TRUE(fs::exists(folder / "out.wav")) << given;
    }
}

TEST(StartupProject, WithoutAPathTheLastRunsProjectOrTheDefaultPatchIsTaken) {
    auto folder = fresh_folder("last-run-project");
    const fs::path app = folder / "app";
    const vantel_core::paths::Paths paths = vantel_core::paths::Paths::rooted(app);

    // No project file: nothing to open, so the default patch is built.
    auto none = vantel::choose_startup_project(std::nullopt, paths);
    ASSERT_TRUE(none.ok());
    ASSERT_TRUE(std::holds_alternative<vantel::StartupProject::LastRun>(none->which));
    EXPECT_FALSE(std::get<vantel::StartupProject::LastRun>(none->which).project);

    ASSERT_TRUE(vantel::saved::save_to_file(small_project(), paths.project_file()));
    auto last = vantel::choose_startup_project(std::nullopt, paths);
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(std::get<vantel::StartupProject::LastRun>(last->which).project, small_project());

    // A last-run file that does not read is no reason to refuse the run.
    write(paths.project_file(), "(modules: [oops");
    auto broken = vantel::choose_startup_project(std::nullopt, paths);
    ASSERT_TRUE(broken.ok());
    EXPECT_FALSE(std::get<vantel::StartupProject::LastRun>(broken->which).project);
    auto run = run_vantel({"--app-dir", "app", "--render", "out.wav:0.01"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(folder / "out.wav"));
}

TEST(StartupProject, AFreshInstallRendersTheDefaultPatchsTone) {
    auto folder = fresh_folder("default-patch-render");
    auto run = run_vantel({"--app-dir", "app", "--render", "out.wav:1"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream file(folder / "out.wav", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 68u + 44100u * 8u);
    std::vector<float> left;
    for (std::size_t at = 68; at < bytes.size(); at += 8) {
        float l = 0.0f;
        std::memcpy(&l, bytes.data() + at, sizeof l);
        left.push_back(l);
    }
    // 220 Hz at half amplitude: 220 upward zero crossings in one second, give or take the edges.
    std::size_t rising = 0;
    for (std::size_t i = 1; i < left.size(); ++i) rising += left[i - 1] < 0.0f && left[i] >= 0.0f;
    EXPECT_NEAR(static_cast<double>(rising), 220.0, 1.0);
    EXPECT_NEAR(*std::max_element(left.begin(), left.end()), 0.5f, 1e-3f);
    EXPECT_NEAR(*std::min_element(left.begin(), left.end()), -0.5f, 1e-3f);
}
