// The handler's saved files: one write-back pass at most every 2 seconds, writing only the
// dirty files, and everything dirty at shut-down.
#include "vantel/files/saved_files.hpp"

#include <gtest/gtest.h>

#include "run_vantel.hpp"
#include "vantel/config/file.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = vantel::saved::WriteBack::Clock;

class HandlerFiles : public ::testing::Test {
protected:
    void SetUp() override { dir_ = vantel_test::fresh_folder(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    vantel::SavedFiles files(Clock::time_point created) {
        return vantel::SavedFiles(vantel::config::load_settings(dir_ / "vantel-config.vset"),
                                  vantel::saved::Saved<vantel::app_state::AppState>::load(dir_ / "vantel-state.vset"),
                                  vantel::cord::load_tuning(dir_ / "vantel-cord-tuning.vset"),
                                  vantel::saved::Saved<vantel::elevation::tuning::ShadowTuning>::load(
                                      dir_ / "vantel-shadow-tuning.vset"),
                                  created);
    }
    bool written(const char* name) const { return fs::exists(dir_ / name); }
    fs::path dir_;
};

TEST_F(HandlerFiles, APassWaitsMoreThanTwoSecondsAfterTheLastAndWritesOnlyTheDirtyFiles) {
    const Clock::time_point t0{std::chrono::seconds(500)};
    auto f = files(t0);
    EXPECT_FALSE(f.write_back(t0 + std::chrono::seconds(10))) << "nothing dirty, no pass";

    f.settings.edit().general.autosave = false;
    f.cord_tuning.edit().thresholds.k_min = 0.1f;
    f.shadow_tuning.edit().intensity = 0.5f;
    EXPECT_FALSE(f.write_back(t0 + std::chrono::seconds(2)));
    EXPECT_FALSE(written("vantel-config.vset"));
    EXPECT_TRUE(f.write_back(t0 + std::chrono::seconds(2) + std::chrono::nanoseconds(1)));
    EXPECT_TRUE(written("vantel-config.vset"));
    EXPECT_TRUE(written("vantel-cord-tuning.vset"));
    EXPECT_TRUE(written("vantel-shadow-tuning.vset"));
    EXPECT_FALSE(written("vantel-state.vset")) << "a clean file is not written";
    EXPECT_FALSE(f.settings.dirty() || f.cord_tuning.dirty());
    EXPECT_FALSE(f.started.general.autosave == f.settings.value().general.autosave);

    // The next change waits for 2 seconds after that pass; shut-down does not wait.
    const Clock::time_point pass = t0 + std::chrono::seconds(2) + std::chrono::nanoseconds(1);
    f.app_state.edit().recent.push_back("/x.vntl");
    EXPECT_FALSE(f.write_back(pass + std::chrono::seconds(1)));
    f.shutdown();
    EXPECT_TRUE(written("vantel-state.vset"));
    EXPECT_FALSE(f.app_state.dirty());

    auto again = files(t0);
    EXPECT_FALSE(again.settings.value().general.autosave);
    EXPECT_EQ(again.cord_tuning.value().thresholds.k_min, 0.1f);
}

}  // namespace
