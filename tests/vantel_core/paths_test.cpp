/*
 * Checks how the config and data folders are chosen and which file names go under them. The lookup
 * takes its config, data and home values as arguments, so each case spells out its own
 * environment. An absolute config or data value is used directly, and otherwise the folder is
 * derived from home. If either folder can't be settled, both become the current folder and a
 * warning is logged.
 */
#include "vantel_core/paths.hpp"

#include <gtest/gtest.h>

using vantel_core::paths::Paths;
namespace fs = std::filesystem;

TEST(Paths, FileNamesUnderTheirFolders) {
    Paths p = Paths::from_environment("/x/conf", "/x/share", "/home/u");
    // Settings files belong under the config folder; the project, its data and the crash reports
    // go under the data folder.
    const fs::path c = "/x/conf/fenwa/Vantel", d = "/x/share/fenwa/Vantel";
    struct Case {
        fs::path got, want;
    } cases[] = {
        {p.state_file(), c / "vantel-state.vset"},
        {p.usage_file(), c / "vantel-usage.vset"},
        {p.config_file(), c / "vantel-config.vset"},
        {p.keymap_file(), c / "vantel-keymap.vset"},
        {p.mousemap_file(), c / "vantel-mousemap.vset"},
        {p.cord_tuning_file(), c / "vantel-cord-tuning.vset"},
        {p.shadow_tuning_file(), c / "vantel-shadow-tuning.vset"},
        {p.project_file(), d / "vantel-project.vntl"},
        {p.project_data_dir(), d / "vantel-project"},
        {p.crash_reports_dir(), d / "crash-reports"},
    };
    for (const auto& k : cases) EXPECT_EQ(k.got, k.want);
}

TEST(Paths, FolderLookup) {
    // The two folders fall back together. In the last row "/c" would do for config, but data has
    // no absolute home to build on, so both become ".". With both values absolute, a missing home
    // doesn't matter.
    struct Case {
        std::optional<std::string> config, data, home;
        fs::path want_config, want_data;
    } cases[] = {
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.config/fenwa/Vantel", "/home/u/.local/share/fenwa/Vantel"},
        {"/c", std::nullopt, "/home/u", "/c/fenwa/Vantel", "/home/u/.local/share/fenwa/Vantel"},
        // A relative XDG value is not a per-user folder.
        {"rel/conf", "/d", "/home/u", "/home/u/.config/fenwa/Vantel", "/d/fenwa/Vantel"},
        {"/c", "/d", std::nullopt, "/c/fenwa/Vantel", "/d/fenwa/Vantel"},
        // Nothing to go by: the current folder for both.
        {std::nullopt, std::nullopt, std::nullopt, ".", "."},
        {"/c", std::nullopt, "not/absolute", ".", "."},
    };
    for (const auto& k : cases) {
        Paths p = Paths::from_environment(k.config, k.data, k.home);
        EXPECT_EQ(p.config_dir(), k.want_config);
        EXPECT_EQ(p.data_dir(), k.want_data);
    }
}

TEST(Paths, FallingBackToTheCurrentFolderIsNotSilent) {
    // Capturing has to start before the lookup, because the warning is printed during that call.
    // Reading the captured text also ends the capture, which lets a second one start below.
    testing::internal::CaptureStdout();
    Paths p = Paths::from_environment(std::nullopt, std::nullopt, std::nullopt);
    std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p.config_file(), fs::path(".") / "vantel-config.vset");
    EXPECT_NE(logged.find("WARN"), std::string::npos) << logged;
    // The warning must name the full path, since "." alone wouldn't tell the user where the files
    // went.
    EXPECT_NE(logged.find(fs::current_path().string()), std::string::npos) << logged;

    // A lookup that succeeds prints nothing at all.
    testing::internal::CaptureStdout();
    (void)Paths::from_environment(std::nullopt, std::nullopt, "/home/u");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Paths, RootedPutsEverythingInOneFolder) {
    // The given root is used as it stands, with no fenwa/Vantel below it, and config and data
    // files share it.
    Paths p = Paths::rooted("/tmp/D");
    EXPECT_EQ(p.config_file(), fs::path("/tmp/D/vantel-config.vset"));
    EXPECT_EQ(p.project_file(), fs::path("/tmp/D/vantel-project.vntl"));
    EXPECT_EQ(p.crash_reports_dir(), fs::path("/tmp/D/crash-reports"));
}
