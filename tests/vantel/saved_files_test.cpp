// The handler's saved files: one write-back pass at most every 2 seconds, writing only the
// dirty files, and everything dirty at shut-down.
#include "vantel/app/saved_files.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "settings_folder.hpp"
#include "vantel/config/file.hpp"
#include "vantel_core/paths.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = vantel::saved::WriteBack::Clock;

class HandlerFiles : public vantel::test_support::SettingsFolder {
protected:
    // The files of the folder as start-up loads them (a first run's key and mouse maps are
    // dirty: their loaders leave the writing to the first pass).
    vantel::SavedFiles files(Clock::time_point created) {
        const auto paths = vantel_core::paths::Paths::rooted(dir);
        return vantel::SavedFiles(
            vantel::config::load_settings(paths.config_file()), vantel::app_state::load(paths),
            vantel::cord::load_tuning(paths.cord_tuning_file()),
            vantel::saved::Saved<vantel::elevation::tuning::ShadowTuning>::load(paths.shadow_tuning_file()),
            vantel::saved::Saved<vantel::usage::Usage>::load(paths.usage_file()),
            vantel::keymap::persist::load_or_create(paths), vantel::mousemap::persist::load_or_create(paths), created);
    }
    bool written(const char* name) const { return fs::exists(dir / name); }
};

TEST_F(HandlerFiles, APassWaitsMoreThanTwoSecondsAfterTheLastAndWritesOnlyTheDirtyFiles) {
    const Clock::time_point t0{std::chrono::seconds(500)};
    auto f = files(t0);
    f.settings.edit().general.autosave = false;
    f.cord_tuning.edit().thresholds.k_min = 0.1f;
    f.shadow_tuning.edit().intensity = 0.5f;
    EXPECT_FALSE(f.write_back(t0 + std::chrono::seconds(2)));
    EXPECT_FALSE(written("vantel-config.vset"));
    EXPECT_TRUE(f.write_back(t0 + std::chrono::seconds(2) + std::chrono::nanoseconds(1)));
    EXPECT_TRUE(written("vantel-config.vset"));
    EXPECT_TRUE(written("vantel-cord-tuning.vset"));
    EXPECT_TRUE(written("vantel-shadow-tuning.vset"));
    EXPECT_TRUE(written("vantel-keymap.vset"));
    EXPECT_TRUE(written("vantel-mousemap.vset"));
    EXPECT_FALSE(written("vantel-state.vset")) << "a clean file is not written";
    EXPECT_FALSE(written("vantel-usage.vset"));
    EXPECT_FALSE(f.settings.dirty() || f.cord_tuning.dirty());
    EXPECT_FALSE(f.started.general.autosave == f.settings.value().general.autosave);

    // The next change waits for 2 seconds after that pass; shut-down does not wait.
    const Clock::time_point pass = t0 + std::chrono::seconds(2) + std::chrono::nanoseconds(1);
    EXPECT_FALSE(f.write_back(pass + std::chrono::seconds(60))) << "nothing dirty, no pass";
    f.app_state.edit().recent.push_back("/x.vntl");
    EXPECT_FALSE(f.write_back(pass + std::chrono::seconds(1)));
    f.shutdown();
    EXPECT_TRUE(written("vantel-state.vset"));
    EXPECT_FALSE(f.app_state.dirty());

    auto again = files(t0);
    EXPECT_FALSE(again.settings.value().general.autosave);
    EXPECT_EQ(again.cord_tuning.value().thresholds.k_min, 0.1f);
}

// A settings, usage or app-state file that is there but does not read gives the defaults with one
// line naming it, and is kept aside before the first write replaces it.
TEST_F(HandlerFiles, AFileThatDoesNotReadIsSaidAndKeptAside) {
    const Clock::time_point t0{std::chrono::seconds(500)};
    struct File {
        const char* name;
        std::function<void(vantel::SavedFiles&)> change;
    };
    const File files_[] = {
        {"vantel-config.vset", [](vantel::SavedFiles& f) { f.settings.edit().general.autosave = false; }},
        {"vantel-usage.vset", [](vantel::SavedFiles& f) { f.usage.mark_dirty(); }},
        {"vantel-state.vset", [](vantel::SavedFiles& f) { f.app_state.edit().recent.push_back("/x.vntl"); }},
    };
    const std::string body = "(\xff\xfe)";
    for (const File& c : files_) {
        for (bool folder : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (folder ? " as a folder" : " not UTF-8"));
            const fs::path p = file(c.name);
            if (folder) {
                fs::create_directory(p);
            } else {
                put(p, body);
            }
            std::optional<vantel::SavedFiles> f;
            const std::string log = logged([&] { f.emplace(files(t0)); });
            const std::string line = "can't read " + p.string() + ": " +
                                     (folder ? "it is not a regular file" : "it is not UTF-8 text (line 1, column 2)") +
                                     "; using defaults\n";
            EXPECT_EQ(count(log, line), 1) << log;
            c.change(*f);
            const std::string kept = logged([&] { f->shutdown(); });
            if (folder) {
                EXPECT_TRUE(fs::is_directory(p)) << "a folder is never replaced";
                EXPECT_NE(kept.find("Can't keep the unreadable file " + p.string()), std::string::npos) << kept;
            } else {
                EXPECT_EQ(slurp(p.string() + ".unreadable"), body);
                EXPECT_NE(slurp(p), body);
            }
            f.reset();
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
    }
}

}  // namespace
